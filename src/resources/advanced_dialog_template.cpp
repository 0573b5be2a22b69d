// SPDX-License-Identifier: MIT
// The template of the advanced settings dialog (1002). Its 55 bound controls are listed once,
// as rows of position, kind and label (the up-downs' texts come from the settings table's
// ranges), and the controls (label, edit, up-down;
// label and colour button; label and combo; check box) are laid out from them at compile time
// by the fixed rules of the dialog's grid.
#include <array>
#include <iterator>

#include "resources/dialog_templates.h"
#include "settings/settings_table.h"

namespace segora {
namespace {

// Expands a compact table of rows into the flat control array of the advanced dialog, all during
// compilation. The range texts are built first from the settings table; the layout pass then walks
// the rows, turns each into one to three controls and points the up-downs at those texts. Rows and
// range texts share an index, so both follow the same order. The array's size comes from a
// separate count per kind, which has to agree with what the layout emits.
enum class RowKind { kNumber, kColour, kChoice, kCheck };

// For numbers, x and y place the edit field, and its label and up-down are offset from it. For the
// other kinds they place the button, combo or check box itself.
struct AdvancedRow {
  int32_t id;  // the settings table's control id
  int16_t x, y;
  RowKind kind;
  const char* label;  // a check box's own text
};

// Array order becomes template order, which is not always top to bottom: 143 at y 46 comes before
// 141 at y 18.
constexpr AdvancedRow kRows[] = {
    {144, 80, 4, RowKind::kNumber, "Alpha bar count:"},
    {143, 80, 46, RowKind::kNumber, "Alpha bar/tile step:"},
    {141, 80, 18, RowKind::kNumber, "Alpha tile count:"},
    {142, 80, 32, RowKind::kNumber, "Alpha tile size:"},
    {131, 80, 74, RowKind::kNumber, "Backscatter size:"},
    {132, 80, 60, RowKind::kNumber, "Backscatter step:"},
    {116, 80, 102, RowKind::kNumber, "Distortion gravity:"},
    {117, 80, 88, RowKind::kNumber, "Distortion horizontal:"},
    {115, 80, 116, RowKind::kNumber, "Distortion step:"},
    {118, 80, 130, RowKind::kNumber, "Distortion vertical:"},
    {100, 80, 144, RowKind::kNumber, "Dither brightness:"},
    {101, 80, 158, RowKind::kNumber, "Dither contrast:"},
    {149, 80, 172, RowKind::kNumber, "Framework cycles:"},
    {150, 80, 186, RowKind::kNumber, "Framework energy:"},
    {151, 200, 4, RowKind::kNumber, "Framework step:"},
    {127, 200, 18, RowKind::kNumber, "Hurricane angle:"},
    {128, 200, 32, RowKind::kNumber, "Hurricane radius:"},
    {129, 200, 46, RowKind::kNumber, "Hurricane step:"},
    {110, 200, 60, RowKind::kNumber, "Iris blur:"},
    {111, 200, 74, RowKind::kNumber, "Iris step:"},
    {136, 200, 88, RowKind::kNumber, "Liquid metal center X:"},
    {137, 200, 102, RowKind::kNumber, "Liquid metal center Y:"},
    {134, 200, 116, RowKind::kNumber, "Liquid metal step:"},
    {135, 200, 130, RowKind::kNumber, "Liquid metal viscosity:"},
    {147, 200, 158, RowKind::kNumber, "Paintball perturb:"},
    {148, 200, 144, RowKind::kNumber, "Paintball size:"},
    {156, 200, 172, RowKind::kNumber, "Quad step:"},
    {106, 200, 186, RowKind::kNumber, "Random seed:"},
    {154, 320, 4, RowKind::kNumber, "Raster size:"},
    {155, 320, 18, RowKind::kNumber, "Raster step:"},
    {153, 320, 32, RowKind::kNumber, "Rollerblind step:"},
    {113, 320, 46, RowKind::kNumber, "Silent movie blur:"},
    {114, 320, 60, RowKind::kNumber, "Silent movie step:"},
    {123, 320, 74, RowKind::kNumber, "Slide blur:"},
    {124, 320, 88, RowKind::kNumber, "Slide step:"},
    {125, 320, 102, RowKind::kNumber, "Solarize intensity:"},
    {126, 320, 116, RowKind::kNumber, "Solarize step:"},
    {120, 320, 130, RowKind::kNumber, "Spike blur:"},
    {122, 320, 144, RowKind::kNumber, "Spike count:"},
    {121, 320, 158, RowKind::kNumber, "Spike step:"},
    {139, 320, 172, RowKind::kNumber, "Submerge step:"},
    {146, 320, 186, RowKind::kNumber, "Unplugged TV step:"},
    {140, 68, 206, RowKind::kColour, "Alpha color:"},
    {130, 68, 222, RowKind::kColour, "Backscatter color:"},
    {112, 68, 238, RowKind::kColour, "Silent movie back:"},
    {138, 68, 254, RowKind::kColour, "Submerge color:"},
    {119, 200, 206, RowKind::kChoice, "Distortion track:"},
    {133, 200, 224, RowKind::kChoice, "Spiral step:"},
    {103, 156, 240, RowKind::kCheck, "Add comment block"},
    {102, 156, 252, RowKind::kCheck, "Fast color remapping"},
    {105, 284, 216, RowKind::kCheck, "Preserve list contents"},
    {152, 284, 252, RowKind::kCheck, "Rollerblind shading"},
    {104, 284, 228, RowKind::kCheck, "Show list labels"},
    {145, 284, 240, RowKind::kCheck, "Unplugged TV afterglow"},
    {157, 284, 204, RowKind::kCheck, "Maximum spiral quality"},
};
// 42 numbers, 4 colours, 2 choices and 7 check boxes. Adding or removing a row means changing this
// figure, while the array sizes below follow by themselves.
static_assert(std::size(kRows) == 55);

// An up-down's text "minimum,maximum,start", written at compile time from the settings table's
// row of the control, so the dialog offers exactly the range that the settings' readers hold to.
struct RangeText {
  // Three 32-bit numbers of at most 11 characters, two commas and the terminator need 36 bytes.
  // The zero fill supplies the terminator, since the writers below add none.
  char text[40] = {};
};

// Writes the decimal digits at out and returns the position after them, so that calls can be
// chained.
constexpr char* AppendNumber(char* out, int32_t value) {
  if (value < 0) *out++ = '-';
  // Widened before negating, because the magnitude of the smallest int32_t does not fit in 32
  // bits.
  int64_t magnitude = value < 0 ? -static_cast<int64_t>(value) : value;
  char digits[12] = {};
  int n = 0;
  // Digits come out lowest first and are copied back in reverse: 120 is stored as 0, 2, 1. The
  // test sits at the end so that zero still yields one digit.
  do {
    digits[n++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  while (n > 0) *out++ = digits[--n];
  return out;
}

// A control with no ranged row in the settings table gets an empty text.
constexpr RangeText MakeRangeText(int32_t control) {
  RangeText range;
  for (const SettingDescriptor& row : kSettingsTable) {
    if (row.control != control || (row.flags & kSettingRanged) == 0) continue;
    char* out = AppendNumber(range.text, row.minimum);
    *out++ = ',';
    out = AppendNumber(out, row.maximum);
    *out++ = ',';
    // The end position is not needed here, as the rest of the buffer is already zero.
    AppendNumber(out, row.start);
  }
  return range;
}

// Entries of rows that are not numbers stay empty, which keeps the index equal to the row's index
// in kRows.
constexpr std::array<RangeText, std::size(kRows)> MakeRangeTexts() {
  std::array<RangeText, std::size(kRows)> texts{};
  for (size_t i = 0; i < std::size(kRows); ++i)
    if (kRows[i].kind == RowKind::kNumber) texts[i] = MakeRangeText(kRows[i].id);
  return texts;
}

// Must have static storage: the constant control array keeps pointers into these texts.
constexpr std::array<RangeText, std::size(kRows)> kRangeTexts = MakeRangeTexts();

// Has to match the cases of LayOutControls. Too small a figure stops compilation with a write past
// the array; too large a one leaves blank controls at the end.
constexpr int ControlsOf(RowKind kind) {
  switch (kind) {
    case RowKind::kNumber:
      return 3;
    case RowKind::kColour:
    case RowKind::kChoice:
      return 2;
    case RowKind::kCheck:
      return 1;
  }
  return 0;
}

constexpr int kButtonCount = 3;

// 3 buttons + 42 * 3 + 4 * 2 + 2 * 2 + 7 gives 148 controls.
constexpr int CountControls() {
  int n = kButtonCount;
  for (const AdvancedRow& row : kRows) n += ControlsOf(row.kind);
  return n;
}

// Sums of int16_t values are int, and brace initialisation refuses to narrow them without a cast.
constexpr int16_t Short(int v) {
  return static_cast<int16_t>(v);
}

constexpr std::array<ControlTemplate, CountControls()> LayOutControls() {
  std::array<ControlTemplate, CountControls()> controls{};
  int n = 0;
  controls[n++] = {1, ControlKind::kPushButton, "OK", 368, 4, 50, 14, 0};
  controls[n++] = {2, ControlKind::kPushButton, "Cancel", 368, 24, 50, 14, 0};
  controls[n++] = {9, ControlKind::kPushButton, "Help", 368, 44, 50, 14, 0};
  for (size_t r = 0; r < std::size(kRows); ++r) {
    const AdvancedRow& row = kRows[r];
    switch (row.kind) {
      // With x at 80 the label spans 4 to 77, the edit 80 to 107 and the up-down 107 to 116, clear
      // of the next column's labels at 124.
      case RowKind::kNumber:
        // Label right-aligned in the 73 units left of the edit, up-down right of it.
        controls[n++] = {
            -1, ControlKind::kStatic, row.label, Short(row.x - 76), Short(row.y + 2), 73,
            8,  kStyleAlignRight};
        controls[n++] = {
            row.id, ControlKind::kEdit, "", row.x, row.y, 27, 12, kStyleDigitsOnly | kStyleBorder};
        // Must directly follow its edit, because an up-down attaches to the control before it.
        controls[n++] = {row.id + kUpDownIdOffset,
                         ControlKind::kUpDown,
                         kRangeTexts[r].text,
                         Short(row.x + 27),
                         row.y,
                         9,
                         12,
                         kStyleNoThousands};
        break;
      case RowKind::kColour:
        // The label's x is fixed, so moving a colour row sideways moves just its button. The 3
        // units down centre 8 units of text on a 14-unit button.
        controls[n++] = {-1, ControlKind::kStatic, row.label, 4, Short(row.y + 3), 60, 8, 0};
        controls[n++] = {row.id, ControlKind::kOwnerDrawButton, "", row.x, row.y, 50, 14, 0};
        break;
      case RowKind::kChoice:
        controls[n++] = {-1, ControlKind::kStatic, row.label, 138, Short(row.y + 2), 56, 8, 0};
        // The height of 120 leaves room for the drop-down list: from y 206 it would reach 326,
        // beyond the dialog's 272.
        controls[n++] = {row.id, ControlKind::kComboBox, "", row.x, row.y, 76, 120, 0};
        break;
      case RowKind::kCheck:
        // The check box carries its own text, so no separate label is emitted.
        controls[n++] = {row.id, ControlKind::kCheckBox, row.label, row.x, row.y, 120, 12, 0};
        break;
    }
  }
  return controls;
}

constexpr std::array<ControlTemplate, CountControls()> kAdvancedControls = LayOutControls();

}  // namespace

// The width of 428 leaves 10 units to the right of the OK, Cancel and Help buttons, which end at
// 418.
const DialogTemplate kAdvancedDialogTemplate = {
    .name = nullptr,
    .id = 1002,
    .caption = "Advanced",
    .x = 0,
    .y = 0,
    .width = 428,
    .height = 272,
    .font_face = "MS Sans Serif",
    .font_size = 8,
    .controls = kAdvancedControls.data(),
    .control_count = static_cast<int32_t>(kAdvancedControls.size()),
};

}  // namespace segora
