// A batch build: the main dialog's work played on a headless dialog — its controls filled from
// the settings, one Add per image in command-line order, the override dialog's OK for each
// --override, then Build or Test — with the reference host answering every request.
#pragma once

#include <string>
#include <vector>

#include "cli_options.h"

namespace segora::cli {

// Exit statuses of the command line.
inline constexpr int kExitBuilt = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;

// The settings a run works with: the built-in defaults, then the file ini (which must be
// readable) or, when ini is empty, the per-user configuration file when there is one, then the
// assignments in order. Nothing is ever written back. 1, or 0 with *error set.
[[nodiscard]] int LoadRunSettings(const std::string& ini,
                                  const std::vector<SettingAssignment>& assignments,
                                  std::string* error);

// Runs the build with the settings loaded; messages go to standard error. Returns kExitBuilt
// when the animation was written, kExitFailed when the build or the host failed, kExitUsage
// when the options ask for something this build cannot do (a transition whose effect is not
// built yet, an override of an entry that does not exist, true colour into a GIF).
[[nodiscard]] int RunBuild(const BuildOptions& options);

}  // namespace segora::cli
