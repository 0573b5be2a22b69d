// What a `segora build` run is asked to do, and the parsers that turn the option texts into it.
// Every parser returns 1 on success, or 0 with *error set to a one-line reason for the user.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "settings/settings_table.h"

namespace segora::cli {

// --override POS:TRANSITION:PAUSE:DELAY, what the override dialog's OK stores into entry POS.
struct OverrideSpec {
  int32_t position;    // 0-based entry, in command-line order
  int32_t transition;  // row of the transition table
  uint32_t pause;
  uint32_t delay;
};

// --set KEY=VALUE against a row of the settings table.
struct SettingAssignment {
  const SettingDescriptor* row;
  int32_t value;
};

struct BuildOptions {
  std::vector<std::string> images;
  std::string output;
  bool has_transition = false;
  int32_t transition = 0;
  bool has_pause = false;
  uint32_t pause = 0;
  bool has_delay = false;
  uint32_t delay = 0;
  std::vector<OverrideSpec> overrides;
  std::vector<SettingAssignment> settings;
  std::string ini;   // empty: the per-user configuration file
  std::string list;  // an image list file read before the images; empty: none
  bool test = false;
  bool refuse_create = false;
  int32_t refuse_add = -1;
  bool quiet = false;
};

// A transition by display name (exact, or ignoring letter case) or by table index 0..32. Rows
// whose effect is not built yet are accepted here; the build refuses them once it knows which
// rows it uses.
[[nodiscard]] int ParseTransition(const std::string& text, int32_t* index, std::string* error);

// A whole decimal number 0..2147483647 (what the digits-only edits of the dialogs hold).
[[nodiscard]] int ParseCount(const std::string& text, uint32_t* value, std::string* error);

// POS:TRANSITION:PAUSE:DELAY; the transition is everything between the first colon and the
// last two, so a name may hold any character.
[[nodiscard]] int ParseOverride(const std::string& text, OverrideSpec* wanted, std::string* error);

// KEY=VALUE with KEY a row of the settings table (exact case) that the configuration file
// reads (not write-only), and VALUE a decimal number valid for the row: 0 or 1 for yes/no rows,
// an index of the choices for choice rows, a colour 0..16777215 or #RRGGBB for colour rows, a
// table row for TransitionType and a palette number 0..8 for TransitionPalette.
[[nodiscard]] int ParseSettingAssignment(const std::string& text, SettingAssignment* assignment,
                                         std::string* error);

// Colour rows: the advanced dialog's colour rows, and the matt colour, which the main dialog
// picks with its own chooser and so carries no colour flag in the table.
[[nodiscard]] bool IsColourSetting(const SettingDescriptor& row);

// The value as the configuration file writes it ("KEY = VALUE", unsigned), followed for colour
// rows by "  ; #RRGGBB", which the file reader ignores.
[[nodiscard]] std::string FormatSettingLine(const SettingDescriptor& row);

// Whether the effect of table row index is built in this version.

}  // namespace segora::cli
