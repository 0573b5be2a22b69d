// SPDX-License-Identifier: MIT
// The dialogs' host, help, colour choice, choice combos, ranged edits, static colouring and
// small text helpers.
#include "ui/dialog_services.h"

#include <cstdio>
#include <cstring>

#include "image/palette.h"
#include "settings/settings.h"
#include "ui/edit_number.h"
#include "ui/messages.h"

namespace segora {
namespace {

// The context and look value of the running dialog chain (process-wide, one chain at a time).
const HostContext* g_host = nullptr;
// Kept apart from g_host, so SetButtonLookValue can select a look while no host is set. The next
// SetDialogHost overwrites it, with 0 for a null host.
int32_t g_button_look = 0;

constexpr size_t kChoiceEntryChars = 260;

// Reads up to three numbers as "%d,%d,%d" does: blanks before each number, an optional sign,
// digits, and a comma right after the first two. Stores what it reads (clamped to 32 bits) and
// returns how many it read.
int ReadThreeNumbers(const char* text, int32_t values[3]) {
  // Slots past the returned count are left untouched, and the callers rely on that: they preset
  // all three with defaults. "5,-7" stores 5 and -7, returns 2 and keeps the caller's third value.
  // "5 ,7" stops after the 5, because a blank may follow a comma but not precede it.
  const char* p = text;
  for (int i = 0; i < 3; ++i) {
    if (i > 0) {
      if (*p != ',') return i;
      ++p;
    }
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r') ++p;
    bool negative = false;
    // The sign is consumed here even when no digit follows. In that case the number counts as not
    // read and its slot keeps the preset.
    if (*p == '-' || *p == '+') negative = *p++ == '-';
    if (*p < '0' || *p > '9') return i;
    // Accumulation stops once v passes INT32_MAX, while the loop still consumes the remaining
    // digits. A number of any length therefore cannot overflow the 64-bit value, and parsing
    // resumes at the comma behind it. "5000000000" ends up clamped to 2147483647.
    int64_t v = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
      if (v <= INT32_MAX) v = v * 10 + (*p - '0');
    if (negative) v = -v;
    values[i] = static_cast<int32_t>(v < INT32_MIN ? INT32_MIN : (v > INT32_MAX ? INT32_MAX : v));
  }
  return 3;
}

// Drops the count from ReadThreeNumbers, so the caller must fill values with its defaults
// beforehand. Those presets are what tells a missing number from one that was given.
void ReadUpDownText(WindowId dialog, int32_t updown, int32_t values[3]) {
  char text[64];
  GetControlText(dialog, updown, text, sizeof text);
  ReadThreeNumbers(text, values);
}

// A signed number in an edit: blanks, an optional minus, digits, blanks; anything else, or a
// value beyond 32 bits, reads 0.
int32_t ParseSignedEditNumber(const char* text) {
  const char* p = text;
  while (*p == ' ' || *p == '\t') ++p;
  const bool negative = *p == '-';
  if (negative) ++p;
  if (*p < '0' || *p > '9') return 0;
  int64_t v = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    v = v * 10 + (*p - '0');
    // One more than INT32_MAX is let through because -2147483648 needs that magnitude. Leaving at
    // once also keeps v from overflowing on a long run of digits.
    if (v > int64_t{INT32_MAX} + 1) return 0;
  }
  while (*p == ' ' || *p == '\t') ++p;
  if (*p != 0) return 0;
  if (negative) v = -v;
  // Without a minus sign, 2147483648 got past the check in the loop and is turned into 0 here.
  return v > INT32_MAX ? 0 : static_cast<int32_t>(v);
}

}  // namespace

void SetDialogHost(const HostContext* host) {
  // The pointer is stored, not the context, but button_look is copied. A later change to the
  // context's button_look has no effect until this is called again.
  g_host = host;
  g_button_look = host != nullptr ? host->button_look : 0;
}

const HostContext* DialogHost() {
  return g_host;
}

int32_t ButtonLookValue() {
  return g_button_look;
}

void SetButtonLookValue(int32_t look) {
  g_button_look = look;
}

int ShowHelp(WindowId owner, const char* topic) {
  char reference[kHelpReferenceChars + 1];
  const bool has_topic = topic != nullptr && topic[0] != '\0';
  // A missing topic becomes an empty string, since passing a null pointer to %s is undefined. The
  // "#" is left out along with it.
  std::snprintf(reference, sizeof reference, "%s%s%s", kHelpDocument, has_topic ? "#" : "",
                has_topic ? topic : "");
  // The reference lives in this function's stack frame, so the pointer handed to the host is valid
  // only until the callback returns.
  if (g_host != nullptr && g_host->callback != nullptr &&
      g_host->callback(nullptr, kOpenHelp, 0, reinterpret_cast<intptr_t>(reference)) != 0)
    return 1;
  ShowMessage(owner, kHelpErrorText);
  return 0;
}

void FormatColourText(uint32_t colour, char* text, size_t capacity) {
  // The lowest byte is red, so 0x000080FF gives "255,128,0". Text that does not fit capacity is
  // cut, still with a terminator.
  std::snprintf(text, capacity, "%d,%d,%d", static_cast<int>(colour & 0xFF),
                static_cast<int>((colour >> 8) & 0xFF), static_cast<int>((colour >> 16) & 0xFF));
}

int ChooseColourFromHost(const HostContext* host, WindowId owner, uint32_t reference,
                         uint32_t* colour) {
  if (host == nullptr || host->callback == nullptr) return 0;
  uint8_t palette[kPaletteBytes];
  StandardPalette(palette, nullptr, g_settings.TransitionPalette);
  // Value initialisation zeroes any field that is not assigned below.
  ColourRequest request{};
  request.size = static_cast<int32_t>(sizeof request);
  request.version = static_cast<int32_t>(kPluginInterfaceVersion);
  request.palette = palette;
  request.depth = 24;
  request.reference = reference;
  // *colour is input as well as output: the caller must set it before the call, as it is sent
  // along as the current colour.
  request.colour = *colour;
  request.owner = owner;
  if (host->callback(nullptr, kChooseColour, 0, reinterpret_cast<intptr_t>(&request)) == 0)
    return 0;
  *colour = request.colour;
  return 1;
}

int ColourStaticControl(const DialogEvent& event) {
  if (event.kind != DialogEventKind::kControlColour) return 0;
  return event.control_kind == ControlKind::kStatic || event.control_kind == ControlKind::kCheckBox
             ? 1
             : 0;
}

int32_t FillChoiceCombo(WindowId dialog, int32_t combo, const char* choices) {
  ComboReset(dialog, combo);
  if (choices == nullptr) return 0;
  int32_t count = 0;
  const char* p = choices;
  while (*p != '\0') {
    // For "Red;;Blue;" the entries are Red, an empty one that is skipped, and Blue. The last ";"
    // leaves p on the terminator, which ends the loop, and the result is 2.
    const char* end = std::strchr(p, ';');
    const size_t length = end != nullptr ? static_cast<size_t>(end - p) : std::strlen(p);
    if (length > 0) {
      char entry[kChoiceEntryChars + 1];
      const size_t kept = length < kChoiceEntryChars ? length : kChoiceEntryChars;
      std::memcpy(entry, p, kept);
      entry[kept] = '\0';
      // An entry counts only if the combo accepted it, so the result can be lower than the number
      // of non-empty entries.
      if (ComboAdd(dialog, combo, entry) >= 0) count++;
    }
    if (end == nullptr) break;
    p = end + 1;
  }
  return count;
}

void ApplyUpDownText(WindowId dialog, int32_t updown) {
  // These presets double as "not given" marks. "0,50,10" sets the range 0 to 50 and position 10.
  // "5" sets nothing, because the maximum still holds its mark. A literal -32767 as the minimum is
  // likewise taken as absent.
  int32_t values[3] = {-32767, 32767, -32767};
  ReadUpDownText(dialog, updown, values);
  if (values[0] != -32767 && values[1] != 32767)
    UpDownSetRange(dialog, updown, values[0], values[1]);
  if (values[2] != -32767) UpDownSetPosition(dialog, updown, values[2]);
}

void ClampRangeOf(WindowId dialog, int32_t edit, int32_t* minimum, int32_t* maximum) {
  // Text that holds just "10" gives the range 10 to 100. The third number is parsed but not used
  // here.
  int32_t values[3] = {0, 100, 0};
  ReadUpDownText(dialog, edit + 10000, values);
  *minimum = values[0];
  *maximum = values[1];
}

int SetClampedEditValue(WindowId dialog, int32_t edit, int32_t value) {
  int32_t minimum = 0;
  int32_t maximum = 0;
  ClampRangeOf(dialog, edit, &minimum, &maximum);
  // The maximum is applied last, so it wins if the range is reversed: with 50 to 10, a value of 5
  // becomes 50 and then 10.
  if (value < minimum) value = minimum;
  if (value > maximum) value = maximum;
  char text[16];
  std::snprintf(text, sizeof text, "%u", static_cast<unsigned>(value));
  return SetControlText(dialog, edit, text);
}

int32_t ClampedEditValue(WindowId dialog, int32_t edit) {
  int32_t minimum = 0;
  int32_t maximum = 0;
  ClampRangeOf(dialog, edit, &minimum, &maximum);
  char text[64];
  GetControlText(dialog, edit, text, sizeof text);
  // Compared in 64 bits, so an unsigned number above 2^31 counts as large, not negative.
  int64_t value =
      minimum < 0 ? int64_t{ParseSignedEditNumber(text)} : int64_t{ParseEditNumber(text)};
  if (value < minimum) value = minimum;
  if (value > maximum) value = maximum;
  // The cast loses nothing, because after clamping the value lies within limits that are
  // themselves 32-bit.
  return static_cast<int32_t>(value);
}

const char* FileNamePart(const char* path) {
  // The result points into path, so it lives no longer than path does. A path without separators
  // comes back whole, and one that ends in a separator gives an empty string. path must not be
  // null.
  const char* name = path;
  for (const char* p = path; *p != '\0'; ++p)
    if (*p == '\\' || *p == '/' || *p == ':') name = p + 1;
  return name;
}

}  // namespace segora
