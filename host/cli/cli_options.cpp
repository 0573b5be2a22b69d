// SPDX-License-Identifier: MIT
// Parsers for the option texts of `segora build` and `segora settings`.
#include "cli_options.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "colour_names.h"
#include "image/palette.h"
#include "transitions/transition.h"

namespace segora::cli {
namespace {

// An empty string is no number, so callers may hand the text to std::stoi or std::stoll once they
// have also limited its length; signs and spaces fail too.
bool IsDigits(const std::string& text) {
  if (text.empty()) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

// Works on ASCII letters alone and ignores the locale; the bytes of a UTF-8 name pass through
// unchanged.
char LowerCase(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The lengths are compared first, so the loop stays inside both strings and a mere prefix is no
// match.
bool SameIgnoringCase(const char* a, const std::string& b) {
  if (std::strlen(a) != b.size()) return false;
  for (size_t i = 0; i < b.size(); ++i)
    if (LowerCase(a[i]) != LowerCase(b[i])) return false;
  return true;
}

// Decimal digits with an optional minus sign, at most 4294967295 in size; 1 on success.
int ParseWholeNumber(const std::string& text, int64_t* value) {
  // A lone "-" leaves no digits and fails below; a leading "+" is not accepted.
  const bool negative = !text.empty() && text[0] == '-';
  const std::string digits = negative ? text.substr(1) : text;
  // Ten digits at most keep n far below the limit of int64_t, so the loop cannot overflow.
  if (!IsDigits(digits) || digits.size() > 10) return 0;
  int64_t n = 0;
  for (char c : digits) n = n * 10 + (c - '0');
  // The two limits differ because the result ends up in 32 bits: a positive number may use the
  // whole unsigned range, a negative one the signed range. So 4294967295 and -2147483648 pass,
  // while 4294967296 and -2147483649 fail.
  if (n > 0xFFFFFFFFll || (negative && n > 0x80000000ll)) return 0;
  *value = negative ? -n : n;
  return 1;
}

// Gives 0 to 15, or -1 for anything that is no hex digit in either case.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = LowerCase(c);
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Turns 0xRRGGBB into the settings' colour word, which holds red in the low byte. The colour
// 0xFF8000 has red FF, green 80 and blue 00, and becomes 0x0080FF, or 33023 in decimal.
uint32_t ColourWord(uint32_t rgb) {
  const uint32_t red = rgb >> 16, green = (rgb >> 8) & 0xFF, blue = rgb & 0xFF;
  return red | green << 8 | blue << 16;
}

// The hex digits of text from start as a number, when there are count of them and nothing
// else; -1 otherwise.
int64_t HexNumber(const std::string& text, size_t start, size_t count) {
  // The length must match exactly, so #12345 and #1234567 are refused rather than padded or cut.
  // The callers ask for 3 or 6 digits, which leaves the negative results free to mean failure.
  if (text.size() != start + count) return -1;
  int64_t n = 0;
  for (size_t i = start; i < text.size(); ++i) {
    const int d = HexDigit(text[i]);
    if (d < 0) return -1;
    n = n << 4 | d;
  }
  return n;
}

// #RGB, #RRGGBB or 0xRRGGBB as 0xRRGGBB; -1 when text is none of them.
int64_t HexColour(const std::string& text) {
  // In the short form each digit stands for a doubled one, and multiplying by 0x11 doubles it. For
  // #F80 the loop takes F, 8 and 0 from the top down and builds 0xFF, 0xFF88, then 0xFF8800.
  if (text.size() == 4 && text[0] == '#') {
    const int64_t short_form = HexNumber(text, 1, 3);
    if (short_form < 0) return -1;
    int64_t rgb = 0;
    for (int shift = 8; shift >= 0; shift -= 4)
      rgb = rgb << 8 | ((short_form >> shift) & 0xF) * 0x11;
    return rgb;
  }
  // Four characters with a # were dealt with above, so here a # calls for six digits.
  if (!text.empty() && text[0] == '#') return HexNumber(text, 1, 6);
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
    return HexNumber(text, 2, 6);
  return -1;
}

// One more than the number of semicolons, so "a;b;c" gives 3 and an empty text still counts as one
// choice. It has to split as ChoiceNames does: SettingRange takes its upper limit from this count,
// while the names are looked up by their index.
int ChoiceCount(const char* choices) {
  int n = 1;
  for (const char* p = choices; *p != '\0'; ++p) n += *p == ';';
  return n;
}

// Sets the message and returns 0, so that a parser can report and leave in one statement.
int Fail(std::string* error, const std::string& why) {
  *error = why;
  return 0;
}

// The choices of a choice row, in order.
std::vector<std::string> ChoiceNames(const char* choices) {
  // Starts with one empty name, and each semicolon opens another. Empty names are kept, since
  // dropping one would shift the values of the names after it.
  std::vector<std::string> names(1);
  for (const char* p = choices; *p != '\0'; ++p) {
    if (*p == ';') {
      names.emplace_back();
    } else {
      names.back() += *p;
    }
  }
  return names;
}

// The names a row's values have, value k at index k; empty for rows of plain numbers.
std::vector<std::string> ValueNames(const SettingDescriptor& row) {
  // The index is the value stored in the setting, so the order must stay that of the row's choices
  // or of the transition and palette tables. A yes/no row without choices gets no names and is set
  // by number.
  std::vector<std::string> names;
  if ((row.flags & kSettingChoice) != 0 && row.choices != nullptr) return ChoiceNames(row.choices);
  if (std::strcmp(row.key, "TransitionType") == 0) {
    for (int i = 0; i < kTransitionCount; ++i) names.push_back(kTransitionTable[i].name);
  } else if (std::strcmp(row.key, "TransitionPalette") == 0) {
    for (int i = 0; i < kNamedPaletteCount; ++i) names.push_back(PaletteName(i));
  }
  return names;
}

// The first match wins, and its index serves as the setting's value; -1 means that no name
// matches.
int IndexOfName(const std::vector<std::string>& names, const std::string& text) {
  for (size_t i = 0; i < names.size(); ++i)
    if (SameIgnoringCase(names[i].c_str(), text)) return static_cast<int>(i);
  return -1;
}

// ", did you mean "NAME"?" when one of names is close to text; empty otherwise.
std::string Suggestion(const std::string& text, const std::vector<std::string>& names) {
  // The text goes at the end of an error message, so having nothing close enough to offer adds
  // nothing to it.
  const std::string closest = ClosestName(text, names);
  return closest.empty() ? "" : "; did you mean \"" + closest + "\"?";
}

std::string LowerText(const std::string& text) {
  std::string out = text;
  for (char& c : out) c = LowerCase(c);
  return out;
}

// Edits (insertions, deletions, substitutions and swaps of neighbours) from a to b.
size_t EditDistance(const std::string& a, const std::string& b) {
  // d[i][j] is the number of edits between the first i bytes of a and the first j bytes of b. The
  // first row and column are the cost of building from, or cutting down to, an empty text.
  std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
  for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    for (size_t j = 1; j <= b.size(); ++j) {
      d[i][j] = std::min(
          {d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
      // Two neighbours typed in the wrong order count as one edit instead of two substitutions:
      // "wepb" against "webp" reaches d[4][4] as d[2][2] + 1, which is 1. The tests on i and j
      // keep the indexes two back within the table.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  }
  return d[a.size()][b.size()];
}

}  // namespace

// The tests run from the most specific to the least, and the first that fits decides, so a row
// held to its own range keeps it even if it is also a choice or a colour. On false no limit is
// known: *low is 0 but *high is left as it was, so a caller must look at the result before using
// either.
bool SettingRange(const SettingDescriptor& row, int64_t* low, int64_t* high) {
  *low = 0;
  if (SettingHeldToRange(row)) {
    // The advanced dialog's range, which the plug-in holds the setting to wherever it is read.
    *low = row.minimum;
    *high = row.maximum;
  } else if ((row.flags & kSettingYesNo) != 0) {
    *high = 1;
  } else if ((row.flags & kSettingChoice) != 0 && row.choices != nullptr) {
    *high = ChoiceCount(row.choices) - 1;
  } else if (IsColourSetting(row)) {
    *high = 0xFFFFFF;
  } else if (std::strcmp(row.key, "TransitionType") == 0) {
    *high = kTransitionCount - 1;
  } else if (std::strcmp(row.key, "TransitionPalette") == 0) {
    *high = kNamedPaletteCount - 1;
  } else if (std::strcmp(row.key, "TransitionPause") == 0 ||
             std::strcmp(row.key, "TransitionDelay") == 0) {
    // What --pause and --delay take: the longest a GIF frame holds. The values are unsigned,
    // so a negative one would stand for a pause of over a year.
    *high = kLongestDelay;
  } else {
    return false;
  }
  return true;
}

// Walks the text line by line and notes, for each known row, whether its last line there gives a
// number. The rows come back in the order of those last lines.
std::vector<const SettingDescriptor*> RowsWithoutNumbers(const std::string& text) {
  std::vector<std::pair<const SettingDescriptor*, bool>> last;  // row, value was a number
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    if (line.empty() || line[0] == ';') continue;
    // Cuts the line at its first control character, which also takes off the carriage return of a
    // CR LF line ending.
    for (size_t i = 0; i < line.size(); ++i) {
      if (static_cast<unsigned char>(line[i]) < ' ') {
        line.resize(i);
        break;
      }
    }
    // The key ends at the first space or equals sign. With neither, the whole line is the key and
    // the value is empty, which counts as no number.
    const size_t key_end = line.find_first_of(" =");
    const SettingDescriptor* row = FindSetting(line.substr(0, key_end));
    if (row == nullptr || (row->flags & kSettingWriteOnly) != 0) continue;
    size_t at = key_end == std::string::npos ? line.size() : key_end;
    while (at < line.size() && line[at] == ' ') ++at;
    while (at < line.size() && line[at] == '=') ++at;
    while (at < line.size() && line[at] == ' ') ++at;
    // One digit after an optional sign is enough, so "12abc" counts as a number while "-" and
    // "abc" do not.
    if (at < line.size() && (line[at] == '-' || line[at] == '+')) ++at;
    const bool number = at < line.size() && line[at] >= '0' && line[at] <= '9';
    // A later line for the same row replaces the earlier one: "abc" followed further down by 5 is
    // not reported, but 5 followed by "abc" is.
    std::erase_if(last, [row](const auto& seen) { return seen.first == row; });
    last.emplace_back(row, number);
  }
  std::vector<const SettingDescriptor*> rows;
  for (const auto& [row, number] : last)
    if (!number) rows.push_back(row);
  return rows;
}

// Compares without regard to ASCII case but returns the candidate in its own spelling. On equal
// distances the earlier candidate stays, because only a smaller distance replaces it.
std::string ClosestName(const std::string& text, const std::vector<std::string>& candidates) {
  const std::string wanted = LowerText(text);
  std::string best;
  size_t best_distance = std::string::npos;
  for (const std::string& candidate : candidates) {
    const size_t d = EditDistance(wanted, LowerText(candidate));
    if (d < best_distance) {
      best_distance = d;
      best = candidate;
    }
  }
  // A typo is a letter or two off (three in long names); more is another word.
  const size_t allowed = wanted.size() < 4 ? 1 : (wanted.size() < 12 ? 2 : 3);
  // With no candidates the distance is still npos, which is above every allowance, so the result
  // is empty. "wepb" has four letters and may be two edits off; "webp" is one away and is
  // returned.
  return best_distance <= allowed ? best : "";
}

// Empty for a row without names, and also for a stored value outside them, so a negative or too
// large number in the settings cannot index past the list.
std::string SettingValueName(const SettingDescriptor& row) {
  const std::vector<std::string> names = ValueNames(row);
  const int32_t value = *row.value;
  return value >= 0 && static_cast<size_t>(value) < names.size() ? names[value] : "";
}

int ParseTransition(const std::string& text, int32_t* index, std::string* error) {
  // Text made of digits is settled here as an index and is not tried as a name. The length test
  // comes first, as it keeps std::stoi from throwing on a long run of digits.
  if (IsDigits(text)) {
    if (text.size() > 2 || std::stoi(text) >= kTransitionCount) {
      return Fail(error, "transition index " + text + " is out of range (0.." +
                             std::to_string(kTransitionCount - 1) + ")");
    }
    *index = std::stoi(text);
    return 1;
  }
  // FindTransition goes first; the table is searched without regard to case only when it finds
  // nothing.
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
  std::vector<std::string> names;
  for (int i = 0; i < kTransitionCount; ++i) names.push_back(kTransitionTable[i].name);
  return Fail(error, "unknown transition \"" + text + "\"" + Suggestion(text, names) +
                         " ('segora transitions' lists them)");
}

// The upper limit is the largest int32_t, so callers such as ParseOverride can cast the result to
// a signed number without loss.
int ParseCount(const std::string& text, uint32_t* value, std::string* error) {
  return ParseNumberIn(text, 0, 0x7FFFFFFF, value, error);
}

int ParseNumberIn(const std::string& text, uint32_t low, uint32_t high, uint32_t* value,
                  std::string* error) {
  // Ten digits fit a long long, so std::stoll cannot throw. The comparisons below are also made in
  // long long, where 4294967296 is seen as too large instead of wrapping to 0.
  const bool digits = IsDigits(text) && text.size() <= 10;
  const long long n = digits ? std::stoll(text) : -1;
  if (!digits || n < low || n > high) {
    return Fail(error, "\"" + text + "\" is not a whole number from " + std::to_string(low) +
                           " to " + std::to_string(high));
  }
  *value = static_cast<uint32_t>(n);
  return 1;
}

// Splits POSITION:TRANSITION:PAUSE:DELAY[:EASING] at the colons and parses each field with the
// parser for its kind. "2:0:100:20" means entry 2, transition index 0, pause 100 and delay 20.
// Fields are stored as they are parsed, so after a failure *wanted may be partly filled and should
// not be used.
int ParseOverride(const std::string& text, OverrideSpec* wanted, std::string* error) {
  const std::string usage = "bad override \"" + text + "\"";
  // Starting with one field and adding one at each colon keeps empty fields, so "2::100:20" has
  // four fields and is refused for its transition, not for its count.
  std::vector<std::string> fields(1);
  for (char c : text) {
    if (c == ':') {
      fields.emplace_back();
    } else {
      fields.back() += c;
    }
  }
  // No transition name holds a colon, nor does a curve, so the fields are the colons' own.
  if (fields.size() != 4 && fields.size() != 5) {
    return Fail(error, usage + ": " + std::to_string(fields.size()) +
                           (fields.size() == 1 ? " field" : " fields") +
                           " where 4 or 5 are expected: POSITION:TRANSITION:PAUSE:DELAY[:EASING]");
  }
  // The fifth field, the entry's own curve, is no part of the entry: the build gets it beside.
  if (fields.size() == 5) {
    if (!ParseEasing(fields[4], &wanted->easing))
      return Fail(error, usage + ": easing: \"" + fields[4] +
                             "\" is not linear, in, out, in-out or cubic-bezier(a,b,c,d) with a "
                             "and c in 0..1");
    wanted->has_easing = true;
  }
  uint32_t pos = 0;
  // The inner parser's reason is kept apart so that the message can name the whole override and
  // the field at fault.
  std::string why;
  if (!ParseCount(fields[0], &pos, &why)) return Fail(error, usage + ": position: " + why);
  if (!ParseTransition(fields[1], &wanted->transition, &why))
    return Fail(error, usage + ": transition: " + why);
  if (!ParseDelay(fields[2], &wanted->pause, &why)) return Fail(error, usage + ": pause: " + why);
  if (!ParseDelay(fields[3], &wanted->delay, &why)) return Fail(error, usage + ": delay: " + why);
  // Whether the list has such an entry is not known yet; CheckOverridePositions tests that once
  // the dialog is up.
  wanted->position = static_cast<int32_t>(pos);
  return 1;
}

// The notations use different byte orders: hex forms and names are 0xRRGGBB and go through
// ColourWord, while a decimal number is stored as it stands. So #FF0000 and 255 both mean red, and
// 16711680 means blue.
int ParseColour(const std::string& text, int32_t* value, std::string* error) {
  int64_t rgb = HexColour(text);
  if (rgb < 0) rgb = NamedColour(text);
  if (rgb >= 0) {
    *value = static_cast<int32_t>(ColourWord(static_cast<uint32_t>(rgb)));
    return 1;
  }
  // A decimal number is the colour word itself, as the settings file holds it.
  int64_t word = 0;
  // Hex forms and names were tried first, so digits without a prefix are read as decimal: "000010"
  // is the word ten, not a hex colour.
  if (ParseWholeNumber(text, &word)) {
    if (word < 0 || word > 0xFFFFFF)
      return Fail(error, "colour word " + text + " is out of range (0..16777215)");
    *value = static_cast<int32_t>(word);
    return 1;
  }
  return Fail(error, "bad colour \"" + text +
                         "\": expected #RGB, #RRGGBB, 0xRRGGBB, a colour name such as "
                         "\"black\" or \"lightgray\", or a colour word 0..16777215");
}

// TransitionMattcolour is known by its key, so it is treated as a colour whether or not its flags
// say so. ParseSettingAssignment, SettingRange and FormatSettingLine all ask here, which keeps
// reading and printing in step.
bool IsColourSetting(const SettingDescriptor& row) {
  return (row.flags & kSettingColour) != 0 || std::strcmp(row.key, "TransitionMattcolour") == 0;
}

int ParseSettingAssignment(const std::string& text, SettingAssignment* assignment,
                           std::string* error) {
  // The first equals sign divides key from value, so a value may hold more of them. An empty key
  // is refused, while an empty value is left to the row's own parser.
  const size_t equals = text.find('=');
  if (equals == std::string::npos || equals == 0)
    return Fail(error, "bad setting \"" + text + "\": expected KEY=VALUE");
  const std::string key = text.substr(0, equals);
  const std::string value_text = text.substr(equals + 1);
  const SettingDescriptor* row = FindSetting(key);
  if (row == nullptr) {
    if (const ExtraSettingDescriptor* extra = FindExtraSetting(key)) {
      // The value is tried out on a scratch copy, so parsing an assignment leaves the settings in
      // use alone. What is kept is the text, with a null row to show that the assignment is for an
      // extra setting.
      ExtraSettings scratch;
      if (!SetExtraSetting(*extra, value_text, &scratch)) {
        return Fail(error, "bad value \"" + value_text + "\" for " + key + ": expected one of " +
                               extra->choices);
      }
      *assignment = {nullptr, 0, extra, value_text};
      return 1;
    }
    // Both tables supply candidates, so a mistyped key of either kind gets a suggestion.
    std::vector<std::string> keys;
    for (int32_t r = 0; r < kSettingsCount; ++r) keys.push_back(kSettingsTable[r].key);
    for (const ExtraSettingDescriptor& extra : kExtraSettingsTable) keys.push_back(extra.key);
    return Fail(error, "unknown setting \"" + key + "\"" + Suggestion(key, keys) +
                           " ('segora settings' lists them)");
  }
  if ((row->flags & kSettingWriteOnly) != 0)
    return Fail(error, "setting \"" + key + "\" is kept by the plug-in itself and cannot be set");

  int32_t value = 0;
  if (IsColourSetting(*row)) {
    std::string why;
    if (!ParseColour(value_text, &value, &why)) return Fail(error, why + " for " + key);
  } else {
    int64_t number = 0;
    // Names are tried before numbers. A row without names has an empty list and goes straight to
    // the number.
    const std::vector<std::string> names = ValueNames(*row);
    const int named = names.empty() ? -1 : IndexOfName(names, value_text);
    if (named >= 0) {
      number = named;
    } else if (!ParseWholeNumber(value_text, &number)) {
      if (!names.empty()) {
        return Fail(error, "bad value \"" + value_text + "\" for " + key +
                               ": expected a number or a name" + Suggestion(value_text, names));
      }
      return Fail(error, "bad value \"" + value_text + "\" for " + key + ": expected a number");
    }
    // A row with no known range accepts whatever ParseWholeNumber does, from -2147483648 to
    // 4294967295. The test must come before the cast below, which makes -1 and 4294967295 the same
    // stored value.
    int64_t low = 0, high = 0;
    if (SettingRange(*row, &low, &high) && (number < low || number > high)) {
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

// The value comes from g_extra_settings, the extra settings in use, since the descriptor passed in
// serves as its description.
std::string FormatExtraSettingLine(const ExtraSettingDescriptor& row) {
  char value[160];
  (void)FormatExtraSettingValue(row, g_extra_settings, value, sizeof value);
  return std::string(row.key) + " = " + value;
}

std::string FormatSettingLine(const SettingDescriptor& row) {
  // Printed as unsigned, the form the settings file uses: a stored -1 appears as 4294967295.
  const uint32_t value = static_cast<uint32_t>(*row.value);
  std::string line = std::string(row.key) + " = " + std::to_string(value);
  if (IsColourSetting(row)) {
    // The low byte is red, so it is printed first to give the usual #RRGGBB: the word 33023 is
    // shown as #FF8000. This undoes ColourWord.
    char hex[16];
    std::snprintf(hex, sizeof hex, "  ; #%02X%02X%02X", value & 0xFF, (value >> 8) & 0xFF,
                  (value >> 16) & 0xFF);
    line += hex;
  }
  const std::string name = SettingValueName(row);
  if (!name.empty()) line += "  ; " + name;
  return line;
}

int ParseDelay(const std::string& text, uint32_t* value, std::string* error) {
  // Digits past the limit get the reason the limit is there.
  if (IsDigits(text) && (text.size() > 5 || std::stol(text) > kLongestDelay)) {
    return Fail(error, "\"" + text + "\" is longer than a GIF frame can show: at most " +
                           std::to_string(kLongestDelay) + " hundredths of a second (655.35 s)");
  }
  // Whatever is not made of digits, the empty text included, gets the ordinary message about a
  // whole number.
  return ParseNumberIn(text, 0, kLongestDelay, value, error);
}

int ParsePalette(const std::string& text, int32_t* palette, std::string* error) {
  std::vector<std::string> names;
  for (int i = 0; i < kNamedPaletteCount; ++i) names.push_back(PaletteName(i));
  // At most two digits go to std::stoi. A number past the last palette is not refused at once but
  // falls through to the message below, which lists the names and the valid numbers.
  if (IsDigits(text) && text.size() <= 2 && std::stoi(text) < kNamedPaletteCount) {
    *palette = std::stoi(text);
    return 1;
  }
  const int named = IndexOfName(names, text);
  if (named >= 0) {
    *palette = named;
    return 1;
  }
  std::string list;
  for (const std::string& n : names) list += (list.empty() ? "" : ", ") + n;
  return Fail(error, "unknown palette \"" + text + "\"" + Suggestion(text, names) +
                         " (the palettes: " + list + ", or their numbers 0.." +
                         std::to_string(kNamedPaletteCount - 1) + ")");
}

int ParseSize(const std::string& text, int32_t* width, int32_t* height, std::string* error) {
  const std::string usage = "bad size \"" + text + "\": expected WIDTHxHEIGHT, e.g. 800x600";
  // The first x divides the sides, so "800x600" is cut at 3 into 800 and 600. In "800x600x2" the
  // height would be "600x2", which is not all digits and fails.
  size_t cut = text.find_first_of("xX");
  size_t skip = 1;
  if (cut == std::string::npos) {
    cut = text.find("\xC3\x97");  // the multiplication sign, in UTF-8
    // The sign takes two bytes in UTF-8, and both must be skipped for the height to begin at its
    // first digit.
    skip = 2;
  }
  if (cut == std::string::npos) return Fail(error, usage);
  const std::string w = text.substr(0, cut), h = text.substr(cut + skip);
  // A missing side is empty and fails as no digits; five digits at most always fit the int that
  // std::stoi returns.
  if (!IsDigits(w) || !IsDigits(h) || w.size() > 5 || h.size() > 5) return Fail(error, usage);
  const int32_t wv = std::stoi(w), hv = std::stoi(h);
  if (wv < 1 || hv < 1 || wv > 16384 || hv > 16384)
    return Fail(error, "bad size \"" + text + "\": each side must be 1..16384 pixels");
  *width = wv;
  *height = hv;
  return 1;
}

int ParseFit(const std::string& text, host::FitMode* mode, std::string* error) {
  static const struct {
    const char* name;
    host::FitMode mode;
  } kModes[] = {{"none", host::FitMode::kNone},
                {"contain", host::FitMode::kContain},
                {"cover", host::FitMode::kCover},
                {"stretch", host::FitMode::kStretch}};
  // Names are collected while they are compared, so if no mode matches, the list is complete for
  // the suggestion.
  std::vector<std::string> names;
  for (const auto& m : kModes) {
    if (SameIgnoringCase(m.name, text)) {
      *mode = m.mode;
      return 1;
    }
    names.push_back(m.name);
  }
  return Fail(error, "unknown --fit \"" + text + "\"" + Suggestion(text, names) +
                         " (contain, cover, stretch or none)");
}

// Two sources are weighed, the --format text and the name itself; either is enough, but they must
// not disagree. The output fields are filled before the checks, so the options are usable only
// when 1 is returned.
int ResolveOutput(const std::string& output, const std::string& format, BuildOptions* options,
                  std::string* error) {
  using host::OutputKind;
  OutputKind wanted = OutputKind::kNone;
  if (!format.empty()) {
    if (SameIgnoringCase("gif", format)) {
      wanted = OutputKind::kGif;
    } else if (SameIgnoringCase("webp", format)) {
      wanted = OutputKind::kWebp;
    } else if (SameIgnoringCase("frames", format)) {
      wanted = OutputKind::kFolder;
    } else {
      return Fail(error, "unknown --format \"" + format + "\"" +
                             Suggestion(format, {"gif", "webp", "frames"}) +
                             " (gif, webp or frames)");
    }
  }
  // output_name keeps the text as given, while output may lose its trailing slashes below.
  options->output_name = output;
  options->output = output;
  options->to_stdout = output == "-";
  // A trailing slash is what makes a name ask for a folder. It overrides any ending, so "out.gif/"
  // with --format gif is refused as a conflict.
  const bool slash = !output.empty() && output.back() == '/';
  const OutputKind named = host::OutputKindForPath(output);
  OutputKind by_name = named == OutputKind::kFolder ? OutputKind::kNone : named;
  if (slash) by_name = OutputKind::kFolder;
  // Standard output has no name to judge by, so the format must be stated, and a folder cannot be
  // sent down a single stream. This returns before the checks that concern names.
  if (options->to_stdout) {
    if (wanted == OutputKind::kNone)
      return Fail(error, "-o - needs the format: add --format gif or --format webp");
    if (wanted == OutputKind::kFolder)
      return Fail(error, "a folder of frames cannot go to standard output");
    options->output_kind = wanted;
    return 1;
  }
  if (output.empty()) return Fail(error, "-o needs a file or folder name");
  if (wanted != OutputKind::kNone && by_name != OutputKind::kNone && wanted != by_name) {
    return Fail(error,
                "the name " + output + " and --format " + format + " ask for different formats");
  }
  // When both are given they are equal by now, so preferring the stated format loses nothing.
  options->output_kind = wanted != OutputKind::kNone ? wanted : by_name;
  if (options->output_kind == OutputKind::kNone) {
    return Fail(error, "cannot tell the format of " + output +
                           ": end the name in .gif or .webp, or give --format gif|webp|frames "
                           "(a folder of frames may also be named with a trailing /)");
  }
  // The writers take the folder's name without the slash.
  if (options->output_kind == OutputKind::kFolder) {
    while (options->output.size() > 1 && options->output.back() == '/') options->output.pop_back();
  }
  return 1;
}

}  // namespace segora::cli
