// SPDX-License-Identifier: MIT
// What a `segora build` run is asked to do, and the parsers that turn the option texts into it.
// Every parser returns 1 on success, or 0 with *error set to a one-line reason for the user.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "image_fit.h"
#include "settings/extra_settings.h"
#include "settings/settings_table.h"
#include "task_writer.h"

namespace segora::cli {

// --override POS:TRANSITION:PAUSE:DELAY[:EASING], what the override dialog's OK stores into entry
// POS; the curve is no part of the entry (the list file keeps none) and goes to the build beside
// the entries.
struct OverrideSpec {
  int32_t position;    // 0-based entry, in command-line order
  int32_t transition;  // row of the transition table
  uint32_t pause;
  uint32_t delay;
  bool has_easing = false;
  EasingCurve easing;
};

// --set KEY=VALUE against a row of the settings table, or (row nullptr) of the opt-in
// settings' table, whose value is kept as its text.
struct SettingAssignment {
  const SettingDescriptor* row;
  int32_t value;
  const ExtraSettingDescriptor* extra = nullptr;
  std::string text = {};
};

// The longest pause or delay a GIF frame holds: 65535 hundredths of a second (655.35 s).
inline constexpr uint32_t kLongestDelay = 65535;

struct BuildOptions {
  std::vector<std::string> images;  // every --files and @FILE list expanded, in order
  std::string stdin_picture;        // the copy of standard input that "-" stands for; empty: none
  int32_t threads = 0;              // -j: the threads the stages and writers use; 0: SEGORA_THREADS
  std::string output;       // where the writer writes: the file or folder, or a temporary file
  std::string output_name;  // the output as the user named it, for messages
  host::OutputKind output_kind = host::OutputKind::kNone;
  bool to_stdout = false;   // -o -: the finished file goes to standard output
  bool no_clobber = false;  // refuse to replace an existing output
  host::TaskOptions task;   // WebP coding, looping, the frame folder's kind
  host::FitOptions fit;     // --max-size, --size, --fit; the matt colour is the run's setting
  bool verbose = false;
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
  std::string trace_copy;  // (for tests) the host's trace is also written there, whatever the end
  bool quiet = false;
  int64_t max_bytes = 0;  // --max-bytes: 0 for none, else the size the output must fit in
};

// A transition by display name (exact, or ignoring letter case) or by table index 0..32. Rows
// whose effect is not built yet are accepted here; the build refuses them once it knows which
// rows it uses.
[[nodiscard]] int ParseTransition(const std::string& text, int32_t* index, std::string* error);

// A whole decimal number 0..2147483647 (what the digits-only edits of the dialogs hold).
[[nodiscard]] int ParseCount(const std::string& text, uint32_t* value, std::string* error);
// A whole decimal number low..high; the error names that range.
[[nodiscard]] int ParseNumberIn(const std::string& text, uint32_t low, uint32_t high,
                                uint32_t* value, std::string* error);
// A colour as a colour word 0x00BBGGRR: #RGB, #RRGGBB, 0xRRGGBB, a CSS/X11 colour name, or the
// colour word itself as a decimal number 0..16777215 (as the settings file holds it).
[[nodiscard]] int ParseColour(const std::string& text, int32_t* value, std::string* error);

// POS:TRANSITION:PAUSE:DELAY, four fields (no transition name holds a colon), each checked and
// reported on its own; pause and delay as ParseDelay takes them.
[[nodiscard]] int ParseOverride(const std::string& text, OverrideSpec* wanted, std::string* error);

// KEY=VALUE with KEY a row of the settings table (exact case) that the configuration file
// reads (not write-only), and VALUE a decimal number valid for the row: 0 or 1 for yes/no rows,
// an index of the choices for choice rows, a colour as ParseColour takes it for colour rows, a
// table row for TransitionType, a palette number 0..8 for TransitionPalette and 0..65535 for
// TransitionPause and TransitionDelay. Where the
// values have names (choices, transitions, palettes) VALUE may be the name, letter case
// ignored. KEY may also be an opt-in setting (extra_settings.h): 0 or 1 for its yes/no rows, a
// curve ParseEasing reads for Easing.
[[nodiscard]] int ParseSettingAssignment(const std::string& text, SettingAssignment* assignment,
                                         std::string* error);

// Colour rows: the advanced dialog's colour rows, and the matt colour, which the main dialog
// picks with its own chooser and so carries no colour flag in the table.
[[nodiscard]] bool IsColourSetting(const SettingDescriptor& row);

// The value as the configuration file writes it ("KEY = VALUE", unsigned), followed for colour
// rows by "  ; #RRGGBB" and for rows whose values have names by "  ; NAME", which the file
// reader ignores.
[[nodiscard]] std::string FormatSettingLine(const SettingDescriptor& row);
// "KEY = VALUE" of an opt-in setting's current value in g_extra_settings.
[[nodiscard]] std::string FormatExtraSettingLine(const ExtraSettingDescriptor& row);

// The output from -o and --format: the writer, and for "-" a temporary file whose bytes go to
// standard output once the build succeeds. The format comes from --format or else from the
// name's extension (.gif, .webp, any letter case); a folder of frames is asked for with
// --format frames or a name ending in "/". Anything else is a usage error. Fills output,
// output_name, output_kind and to_stdout.
[[nodiscard]] int ResolveOutput(const std::string& output, const std::string& format,
                                BuildOptions* options, std::string* error);

// WxH with both sides 1..16384 (also "W×H" and "WXH").
[[nodiscard]] int ParseSize(const std::string& text, int32_t* width, int32_t* height,
                            std::string* error);
// contain, cover, stretch or none.
[[nodiscard]] int ParseFit(const std::string& text, host::FitMode* mode, std::string* error);
// A pause or delay for a GIF frame: 0..kLongestDelay hundredths of a second.
[[nodiscard]] int ParseDelay(const std::string& text, uint32_t* value, std::string* error);
// A standard palette by name (as the advanced dialog lists them, letter case ignored) or by
// number 0..8.
[[nodiscard]] int ParsePalette(const std::string& text, int32_t* palette, std::string* error);

// The rows whose value in a settings file's text is no number (the reader takes those as 0), by
// the reader's rules: the key up to the first space or "=", then spaces, "=" and spaces; the
// last line of a key decides.
[[nodiscard]] std::vector<const SettingDescriptor*> RowsWithoutNumbers(const std::string& text);

// The range a row's value must lie in, or false when any 32-bit value will do.
[[nodiscard]] bool SettingRange(const SettingDescriptor& row, int64_t* low, int64_t* high);
// The name of a row's current value where the value has one (a choice, a transition, a
// palette); empty otherwise.
[[nodiscard]] std::string SettingValueName(const SettingDescriptor& row);

// The closest of candidates to text by edit distance, when it is close enough to be a likely
// typo (letter case ignored); empty otherwise.
[[nodiscard]] std::string ClosestName(const std::string& text,
                                      const std::vector<std::string>& candidates);

}  // namespace segora::cli
