// SPDX-License-Identifier: MIT
// The opt-in settings' table, their values' texts and their section of the configuration file.
#include "settings/extra_settings.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "settings/settings_file.h"

namespace segora {

// Turns the opt-in settings into text and back, driven by one table whose rows point at the fields
// of ExtraSettings. Reading cuts the file's text into pieces, finds the section and the row for
// each key, and stores the value by the row's kind. Writing walks the same table, and yields
// nothing while all values are at their defaults. The formatters return the full length even when
// the buffer is too small, so a caller detects truncation by a result not below the capacity.
ExtraSettings g_extra_settings;

namespace {

struct NamedCurve {
  const char* name;
  EasingKind kind;
};

constexpr NamedCurve kNamedCurves[] = {
    {"linear", EasingKind::kLinear},
    {"in", EasingKind::kIn},
    {"out", EasingKind::kOut},
    {"in-out", EasingKind::kInOut},
};

constexpr std::string_view kBezierOpen = "cubic-bezier(";

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// A finite decimal number filling the whole (trimmed) text.
int ParseNumber(std::string_view text, double* value) {
  text = TrimBlanks(text);
  // The copy is needed because strtod wants a terminating zero, which a string_view does not
  // promise. The limit of 40 keeps text and zero inside the 48 bytes.
  if (text.empty() || text.size() > 40) return 0;
  char buffer[48];
  std::memcpy(buffer, text.data(), text.size());
  buffer[text.size()] = '\0';
  char* end = nullptr;
  const double v = std::strtod(buffer, &end);
  if (end != buffer + text.size() || !std::isfinite(v)) return 0;
  *value = v;
  return 1;
}

int ParseBezier(std::string_view text, EasingCurve* curve) {
  // A matching prefix proves the text is not empty before back() is called. As the prefix ends in
  // "(", a final ")" must lie beyond it, so the subtraction below cannot wrap.
  if (text.substr(0, kBezierOpen.size()) != kBezierOpen || text.back() != ')') return 0;
  text = text.substr(kBezierOpen.size(), text.size() - kBezierOpen.size() - 1);
  double v[4];
  for (int i = 0; i < 4; ++i) {
    const size_t comma = text.find(',');
    // The first three numbers must be followed by a comma and the fourth must not, so "0,0,1"
    // fails at the third number and "0,0,1,1,1" at the fourth.
    if ((i < 3) != (comma != std::string_view::npos)) return 0;
    if (!ParseNumber(text.substr(0, comma), &v[i])) return 0;
    text = i < 3 ? text.substr(comma + 1) : std::string_view{};
  }
  // With x outside 0..1 the curve would go back in time and give two progresses for one moment.
  if (v[0] < 0 || v[0] > 1 || v[2] < 0 || v[2] > 1) return 0;
  *curve = {EasingKind::kCubicBezier, v[0], v[1], v[2], v[3]};
  return 1;
}

size_t CopyText(const char* text, char* out, size_t capacity) {
  const int n = std::snprintf(out, capacity, "%s", text);
  return n < 0 ? 0 : static_cast<size_t>(n);
}

// Control points count only for a Bezier curve; two curves of the same named kind are equal
// whatever their points hold.
bool SameCurve(const EasingCurve& a, const EasingCurve& b) {
  if (a.kind != b.kind) return false;
  return a.kind != EasingKind::kCubicBezier ||
         (a.x1 == b.x1 && a.y1 == b.y1 && a.x2 == b.x2 && a.y2 == b.y2);
}

bool EndsKey(char c) {
  return c == ' ' || c == '=' || static_cast<unsigned char>(c) < 0x20;
}

}  // namespace

// For "Easing = in" the key ends at 6, the value starts at 9 and "in" is stored. The caller keeps
// in_section between calls, since only a header line changes it. A repeated key overwrites the
// earlier value.
int ApplyExtraSettingsLine(std::string_view line, bool* in_section, ExtraSettings* settings) {
  if (!line.empty() && line[0] == ';') return 0;
  size_t end = 0;
  while (end < line.size() && static_cast<unsigned char>(line[end]) >= 0x20) ++end;
  line = line.substr(0, end);
  if (!line.empty() && line[0] == '[') {
    *in_section = TrimBlanks(line) == kExtraSettingsSection;
    return 0;
  }
  if (!*in_section) return 0;
  size_t key_end = 0;
  while (key_end < line.size() && !EndsKey(line[key_end])) ++key_end;
  if (key_end == 0) return 0;
  const ExtraSettingDescriptor* row = FindExtraSetting(line.substr(0, key_end));
  if (row == nullptr) return 0;
  size_t v = key_end;
  while (v < line.size() && line[v] == ' ') ++v;
  while (v < line.size() && line[v] == '=') ++v;
  while (v < line.size() && line[v] == ' ') ++v;
  return ApplyExtraSetting(*row, line.substr(v), settings);
}

// The curve is written only once the whole text is accepted, so a bad value keeps the previous
// one. A named curve also resets the control points to their defaults.
int ParseEasing(std::string_view text, EasingCurve* curve) {
  text = TrimBlanks(text);
  for (const NamedCurve& named : kNamedCurves) {
    if (text == named.name) {
      *curve = EasingCurve{};
      curve->kind = named.kind;
      return 1;
    }
  }
  return text.empty() ? 0 : ParseBezier(text, curve);
}

size_t FormatEasing(const EasingCurve& curve, char* out, size_t capacity) {
  if (capacity > 0) out[0] = '\0';
  for (const NamedCurve& named : kNamedCurves)
    if (named.kind == curve.kind) return CopyText(named.name, out, capacity);
  // Each number with the fewest digits that read back as the same double, so a written curve
  // stays the curve and reads as it was typed.
  char text[160] = "cubic-bezier(";
  const double values[4] = {curve.x1, curve.y1, curve.x2, curve.y2};
  for (int i = 0; i < 4; ++i) {
    char number[40] = "";
    // 17 significant digits are enough for any double, so the loop always ends on an exact text.
    // For 0.25 one digit gives 0.2, which reads back differently, and two digits give 0.25.
    for (int digits = 1; digits <= 17; ++digits) {
      std::snprintf(number, sizeof number, "%.*g", digits, values[i]);
      if (std::strtod(number, nullptr) == values[i]) break;
    }
    std::strncat(text, number, sizeof text - std::strlen(text) - 2);
    std::strncat(text, i < 3 ? "," : ")", sizeof text - std::strlen(text) - 1);
  }
  return CopyText(text, out, capacity);
}

const ExtraSettingDescriptor* FindExtraSetting(std::string_view name) {
  for (const ExtraSettingDescriptor& row : kExtraSettingsTable)
    if (name == row.key) return &row;
  return nullptr;
}

int ApplyExtraSetting(const ExtraSettingDescriptor& row, std::string_view text,
                      ExtraSettings* settings) {
  switch (row.kind) {
    case ExtraSettingKind::kYesNo:
      // Counts as a store whatever the text was, unlike a curve row, which can refuse it.
      settings->*row.number = ParseSettingValue(text);
      return 1;
    case ExtraSettingKind::kEasing:
      return ParseEasing(text, &(settings->*row.curve));
  }
  return 0;
}

int SetExtraSetting(const ExtraSettingDescriptor& row, std::string_view text,
                    ExtraSettings* settings) {
  // Checked before the shared store, which would take any number. Curve rows need no extra check
  // because ParseEasing is already strict.
  if (row.kind == ExtraSettingKind::kYesNo && text != "0" && text != "1") return 0;
  return ApplyExtraSetting(row, text, settings);
}

size_t FormatExtraSettingValue(const ExtraSettingDescriptor& row, const ExtraSettings& settings,
                               char* out, size_t capacity) {
  if (capacity > 0) out[0] = '\0';
  switch (row.kind) {
    case ExtraSettingKind::kYesNo: {
      const int n = std::snprintf(
          out, capacity, "%u", static_cast<unsigned>(static_cast<uint32_t>(settings.*row.number)));
      return n < 0 ? 0 : static_cast<size_t>(n);
    }
    case ExtraSettingKind::kEasing:
      return FormatEasing(settings.*row.curve, out, capacity);
  }
  return 0;
}

// A new setting must be compared here as well as added to the table; otherwise changing it alone
// leaves the section unwritten and the value is lost.
bool ExtraSettingsAreDefault(const ExtraSettings& settings) {
  const ExtraSettings defaults;
  return settings.PlannedPalette == defaults.PlannedPalette &&
         settings.DitherChangesOnly == defaults.DitherChangesOnly &&
         SameCurve(settings.Easing, defaults.Easing);
}

int ParseExtraSettings(std::string_view text, ExtraSettings* settings) {
  // Cut into the pieces the file reader hands over: after a line feed, or when full.
  bool in_section = false;
  int stores = 0;
  while (!text.empty()) {
    size_t n = 0;
    // The line feed stays with its piece. The rest of an overlong line becomes a piece of its own
    // and is read as a new line.
    while (n < text.size() && n < kSettingsPieceChars) {
      if (text[n++] == '\n') break;
    }
    stores += ApplyExtraSettingsLine(text.substr(0, n), &in_section, settings);
    text.remove_prefix(n);
  }
  return stores;
}

size_t FormatExtraSettings(char* out, size_t capacity, const ExtraSettings& settings) {
  if (capacity > 0) out[0] = '\0';
  if (ExtraSettingsAreDefault(settings)) return 0;
  size_t length = 0;
  // Copies what fits and keeps the zero at the end, but always counts the full piece. With
  // capacity 10 the header takes 8 characters, then only the CR of the line end fits, while length
  // goes on to 10.
  auto append = [&](const char* piece, size_t n) {
    if (capacity > 0 && length < capacity - 1) {
      const size_t room = capacity - 1 - length;
      std::memcpy(out + length, piece, n < room ? n : room);
      out[length + (n < room ? n : room)] = '\0';
    }
    length += n;
  };
  append(kExtraSettingsSection, std::strlen(kExtraSettingsSection));
  append("\r\n", 2);
  for (const ExtraSettingDescriptor& row : kExtraSettingsTable) {
    char value[160];
    const size_t n = FormatExtraSettingValue(row, settings, value, sizeof value);
    append(row.key, std::strlen(row.key));
    append(" = ", 3);
    // n is the full length of the value, which may exceed what the buffer holds, so it is limited
    // to the characters really written.
    append(value, n < sizeof value ? n : sizeof value - 1);
    append("\r\n", 2);
  }
  return length;
}

}  // namespace segora
