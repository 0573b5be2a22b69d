// SPDX-License-Identifier: MIT
// A batch build: the plug-in run the way a host runs it (RunPluginBuild over a headless view),
// with a scripted user at its main dialog — the defaults typed from the options, the image list
// file read, one Add per image in command-line order, the override dialog's OK for each
// --override, then Build or Test — and the reference host answering every request.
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

// Reports on standard error each setting whose value (as read from file, whose text is given)
// is no number, or lies outside its row's range; the build goes on, and the plug-in applies its
// own rule to such a value.
void ReportSettingsOutOfRange(const std::string& file, const std::string& text);

// 1 when path names a file that can be opened for reading (an image list file for --list), or
// 0 with *error set.
[[nodiscard]] int CheckListFile(const std::string& path, std::string* error);

// Runs the build with the settings loaded; messages go to standard error. The plug-in's own
// start and close of its main dialog read and write nothing of the user's: they see a private
// configuration folder, removed afterwards, and Shift held while the dialog opens. Returns
// kExitBuilt when the animation was written, kExitFailed when the build or the host failed,
// kExitUsage when the options ask for something this build cannot do (a transition whose effect
// is not built yet, an override of an entry that does not exist, true colour into a GIF).
[[nodiscard]] int RunBuild(const BuildOptions& options);

}  // namespace segora::cli
