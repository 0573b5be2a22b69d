// SPDX-License-Identifier: MIT
// The opt-in settings beyond the 67 of the settings table: a table of their own and a section
// of their own at the end of the configuration file. A reader that knows only the 67 skips the
// section (its header and keys match none of its rows), a file without the section reads as it
// always has, and the 67's part of the file is written byte for byte as before; the section is
// written only while one of these settings differs from its default. Every default is today's
// behaviour, so a build with all of them at their defaults makes the bytes it always made.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace segora {

// The header line that opens the section.
inline constexpr char kExtraSettingsSection[] = "[Extras]";

// The curve an effect's progress runs through. kCubicBezier is the curve from (0,0) to (1,1)
// with control points (x1,y1) and (x2,y2), x1 and x2 in 0..1 so that it is a function of time.
enum class EasingKind : int32_t { kLinear, kIn, kOut, kInOut, kCubicBezier };

struct EasingCurve {
  EasingKind kind = EasingKind::kLinear;
  double x1 = 0, y1 = 0, x2 = 1, y2 = 1;  // kCubicBezier only
};

// "linear", "in", "out", "in-out" or "cubic-bezier(a,b,c,d)" (blanks allowed around the numbers,
// a and c in 0..1, b and d finite). Returns 1 and fills *curve, or 0 leaving it as it was.
[[nodiscard]] int ParseEasing(std::string_view text, EasingCurve* curve);
// The canonical text of a curve, which ParseEasing reads back to the same curve. Writes at most
// capacity - 1 characters and a zero; returns the full length.
size_t FormatEasing(const EasingCurve& curve, char* out, size_t capacity);

struct ExtraSettings {
  int32_t PlannedPalette = 0;     // one palette planned from what is shown and for how long
  int32_t DitherChangesOnly = 0;  // pixels unchanged from the frame before keep its index
  EasingCurve Easing;             // the effects' default progress curve
};

// The process's values, read and written with the configuration file like g_settings.
extern ExtraSettings g_extra_settings;

enum class ExtraSettingKind : int32_t {
  kYesNo,   // 0 or 1, read and written as the 67's numbers are
  kEasing,  // a curve, written as FormatEasing's text
};

struct ExtraSettingDescriptor {
  const char* key;  // exact case, as in the file and for --set
  ExtraSettingKind kind;
  int32_t ExtraSettings::*number;     // kYesNo
  EasingCurve ExtraSettings::*curve;  // kEasing
  const char* choices;                // what --set and `segora settings` name
};

inline constexpr ExtraSettingDescriptor kExtraSettingsTable[] = {
    {"PlannedPalette", ExtraSettingKind::kYesNo, &ExtraSettings::PlannedPalette, nullptr, "0;1"},
    {"DitherChangesOnly", ExtraSettingKind::kYesNo, &ExtraSettings::DitherChangesOnly, nullptr,
     "0;1"},
    {"Easing", ExtraSettingKind::kEasing, nullptr, &ExtraSettings::Easing,
     "linear;in;out;in-out;cubic-bezier(a,b,c,d)"},
};
inline constexpr int32_t kExtraSettingsCount =
    static_cast<int32_t>(sizeof(kExtraSettingsTable) / sizeof(kExtraSettingsTable[0]));

// The row whose key equals name exactly, or nullptr.
[[nodiscard]] const ExtraSettingDescriptor* FindExtraSetting(std::string_view name);

// Stores a value text into the row's field of *settings by the configuration file's rules: a
// yes/no row takes ParseSettingValue's number as it is (readers treat non-zero as on), a curve
// row only a text ParseEasing accepts. Returns 1 when something was stored.
int ApplyExtraSetting(const ExtraSettingDescriptor& row, std::string_view text,
                      ExtraSettings* settings);
// The command line's stricter form: a yes/no row takes exactly "0" or "1". 1, or 0 with nothing
// stored.
[[nodiscard]] int SetExtraSetting(const ExtraSettingDescriptor& row, std::string_view text,
                                  ExtraSettings* settings);
// The row's value text ("1", "in-out"). Writes at most capacity - 1 characters and a zero;
// returns the full length.
size_t FormatExtraSettingValue(const ExtraSettingDescriptor& row, const ExtraSettings& settings,
                               char* out, size_t capacity);

[[nodiscard]] bool ExtraSettingsAreDefault(const ExtraSettings& settings);

// Applies the lines of the section (from its header to the next line starting with "[") of a
// whole file's text, each line read as the 67's reader reads one: ";" lines skipped, cut at the
// first control character, key up to a space or "=", exact case, value after spaces, "=" signs
// and spaces again. Everything outside the section is left alone. Returns the number of stores.
int ParseExtraSettings(std::string_view text, ExtraSettings* settings);

// One line (a piece of at most kSettingsPieceChars characters) by the same rules; a line
// starting with "[" opens a section, and *in_section says whether it is this one. The file
// reader feeds every piece of the file through here beside the 67's reader.
int ApplyExtraSettingsLine(std::string_view line, bool* in_section, ExtraSettings* settings);

// The section's text: the header and "KEY = VALUE" per row, lines ended by CR LF; nothing (0)
// when every value is its default. Writes at most capacity - 1 characters and a zero; returns
// the full length.
size_t FormatExtraSettings(char* out, size_t capacity, const ExtraSettings& settings);

}  // namespace segora
