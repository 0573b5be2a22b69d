// Parsers for the option texts of `segora build` and `segora settings`.
#include "cli_options.h"

#include <cstdio>
#include <cstring>

#include "image/palette.h"
#include "transitions/transition.h"

namespace segora::cli {
namespace {

bool IsDigits(const std::string& text) {
  if (text.empty()) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

char LowerCase(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameIgnoringCase(const char* a, const std::string& b) {
  if (std::strlen(a) != b.size()) return false;
  for (size_t i = 0; i < b.size(); ++i)
    if (LowerCase(a[i]) != LowerCase(b[i])) return false;
  return true;
}

// Decimal digits with an optional minus sign, at most 4294967295 in size; 1 on success.
int ParseWholeNumber(const std::string& text, int64_t* value) {
  const bool negative = !text.empty() && text[0] == '-';
  const std::string digits = negative ? text.substr(1) : text;
  if (!IsDigits(digits) || digits.size() > 10) return 0;
  int64_t n = 0;
  for (char c : digits) n = n * 10 + (c - '0');
  if (n > 0xFFFFFFFFll || (negative && n > 0x80000000ll)) return 0;
  *value = negative ? -n : n;
  return 1;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = LowerCase(c);
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// #RRGGBB as a colour word 0x00BBGGRR; 1 on success.
int ParseHexColour(const std::string& text, int32_t* value) {
  if (text.size() != 7 || text[0] != '#') return 0;
  uint32_t rgb = 0;
  for (size_t i = 1; i < 7; ++i) {
    const int d = HexDigit(text[i]);
    if (d < 0) return 0;
    rgb = rgb << 4 | static_cast<uint32_t>(d);
  }
  const uint32_t red = rgb >> 16, green = (rgb >> 8) & 0xFF, blue = rgb & 0xFF;
  *value = static_cast<int32_t>(red | green << 8 | blue << 16);
  return 1;
}

int ChoiceCount(const char* choices) {
  int n = 1;
  for (const char* p = choices; *p != '\0'; ++p) n += *p == ';';
  return n;
}

int Fail(std::string* error, const std::string& why) {
  *error = why;
  return 0;
}

// The range a row's value must lie in, or false when any 32-bit value will do.
bool RowRange(const SettingDescriptor& row, int64_t* low, int64_t* high) {
  *low = 0;
  if ((row.flags & kSettingYesNo) != 0) {
    *high = 1;
  } else if ((row.flags & kSettingChoice) != 0 && row.choices != nullptr) {
    *high = ChoiceCount(row.choices) - 1;
  } else if (IsColourSetting(row)) {
    *high = 0xFFFFFF;
  } else if (std::strcmp(row.key, "TransitionType") == 0) {
    *high = kTransitionCount - 1;
  } else if (std::strcmp(row.key, "TransitionPalette") == 0) {
    *high = kNamedPaletteCount - 1;
  } else {
    return false;
  }
  return true;
}

}  // namespace

int ParseTransition(const std::string& text, int32_t* index, std::string* error) {
  if (IsDigits(text)) {
    if (text.size() > 2 || std::stoi(text) >= kTransitionCount) {
      return Fail(error, "transition index " + text + " is out of range (0.." +
                             std::to_string(kTransitionCount - 1) + ")");
    }
    *index = std::stoi(text);
    return 1;
  }
  const int exact = FindTransition(text.c_str());
  if (exact >= 0) {
    *index = exact;
    return 1;
  }
  for (int i = 0; i < kTransitionCount; ++i) {
    if (SameIgnoringCase(kTransitionTable[i].name, text)) {
      *index = i;
      return 1;
    }
  }
  return Fail(error, "unknown transition \"" + text + "\" ('segora transitions' lists them)");
}

int ParseCount(const std::string& text, uint32_t* value, std::string* error) {
  if (!IsDigits(text) || text.size() > 10 || std::stoll(text) > 0x7FFFFFFFll)
    return Fail(error, "\"" + text + "\" is not a whole number from 0 to 2147483647");
  *value = static_cast<uint32_t>(std::stoll(text));
  return 1;
}

int ParseOverride(const std::string& text, OverrideSpec* wanted, std::string* error) {
  const std::string usage =
      "bad override \"" + text + "\": expected POSITION:TRANSITION:PAUSE:DELAY";
  const size_t first = text.find(':');
  const size_t last = text.rfind(':');
  const size_t middle =
      last == std::string::npos || last == 0 ? std::string::npos : text.rfind(':', last - 1);
  if (first == std::string::npos || middle == std::string::npos || middle <= first)
    return Fail(error, usage);
  const std::string position = text.substr(0, first);
  const std::string transition = text.substr(first + 1, middle - first - 1);
  const std::string pause = text.substr(middle + 1, last - middle - 1);
  const std::string delay = text.substr(last + 1);
  uint32_t pos = 0;
  std::string why;
  if (!ParseCount(position, &pos, &why)) return Fail(error, usage + " (position: " + why + ")");
  if (!ParseTransition(transition, &wanted->transition, &why))
    return Fail(error, usage + " (" + why + ")");
  if (!ParseCount(pause, &wanted->pause, &why)) return Fail(error, usage + " (pause: " + why + ")");
  if (!ParseCount(delay, &wanted->delay, &why)) return Fail(error, usage + " (delay: " + why + ")");
  wanted->position = static_cast<int32_t>(pos);
  return 1;
}

bool IsColourSetting(const SettingDescriptor& row) {
  return (row.flags & kSettingColour) != 0 || std::strcmp(row.key, "TransitionMattcolour") == 0;
}

int ParseSettingAssignment(const std::string& text, SettingAssignment* assignment,
                           std::string* error) {
  const size_t equals = text.find('=');
  if (equals == std::string::npos || equals == 0)
    return Fail(error, "bad setting \"" + text + "\": expected KEY=VALUE");
  const std::string key = text.substr(0, equals);
  const std::string value_text = text.substr(equals + 1);
  const SettingDescriptor* row = FindSetting(key);
  if (row == nullptr)
    return Fail(error, "unknown setting \"" + key + "\" ('segora settings' lists them)");
  if ((row->flags & kSettingWriteOnly) != 0)
    return Fail(error, "setting \"" + key + "\" is kept by the plug-in itself and cannot be set");

  int32_t value = 0;
  if (IsColourSetting(*row) && !value_text.empty() && value_text[0] == '#') {
    if (!ParseHexColour(value_text, &value))
      return Fail(error, "bad colour \"" + value_text + "\" for " + key + ": expected #RRGGBB");
  } else {
    int64_t number = 0;
    if (!ParseWholeNumber(value_text, &number)) {
      return Fail(error, "bad value \"" + value_text + "\" for " + key + ": expected a number" +
                             (IsColourSetting(*row) ? " or #RRGGBB" : ""));
    }
    int64_t low = 0, high = 0;
    if (RowRange(*row, &low, &high) && (number < low || number > high)) {
      return Fail(error, "value " + value_text + " for " + key + " is out of range (" +
                             std::to_string(low) + ".." + std::to_string(high) + ")");
    }
    // The file's convention: values past 2^31 are the unsigned form of a negative number.
    value = static_cast<int32_t>(static_cast<uint32_t>(number));
  }
  assignment->row = row;
  assignment->value = value;
  return 1;
}

std::string FormatSettingLine(const SettingDescriptor& row) {
  const uint32_t value = static_cast<uint32_t>(*row.value);
  std::string line = std::string(row.key) + " = " + std::to_string(value);
  if (IsColourSetting(row)) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "  ; #%02X%02X%02X", value & 0xFF, (value >> 8) & 0xFF,
                  (value >> 16) & 0xFF);
    line += hex;
  }
  return line;
}

}  // namespace segora::cli
