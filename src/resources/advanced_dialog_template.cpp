// The template of the advanced settings dialog (1002). Its 55 bound controls are listed once,
// as rows of position, kind, label and up-down text, and the controls (label, edit, up-down;
// label and colour button; label and combo; check box) are laid out from them at compile time
// by the fixed rules of the dialog's grid.
#include <array>
#include <iterator>

#include "resources/dialog_templates.h"

namespace segora {
namespace {

enum class RowKind { kNumber, kColour, kChoice, kCheck };

struct AdvancedRow {
  int32_t id;  // the settings table's control id
  int16_t x, y;
  RowKind kind;
  const char* label;  // a check box's own text
  const char* range;  // numbers: "minimum,maximum,start" of the up-down
};

constexpr AdvancedRow kRows[] = {
    {144, 80, 4, RowKind::kNumber, "Alpha bar count:", "4,256,20"},
    {143, 80, 46, RowKind::kNumber, "Alpha bar/tile step:", "2,50,5"},
    {141, 80, 18, RowKind::kNumber, "Alpha tile count:", "4,50,20"},
    {142, 80, 32, RowKind::kNumber, "Alpha tile size:", "2,128,16"},
    {131, 80, 74, RowKind::kNumber, "Backscatter size:", "3,100,10"},
    {132, 80, 60, RowKind::kNumber, "Backscatter step:", "2,50,5"},
    {116, 80, 102, RowKind::kNumber, "Distortion gravity:", "10,250,100"},
    {117, 80, 88, RowKind::kNumber, "Distortion horizontal:", "30,70,50"},
    {115, 80, 116, RowKind::kNumber, "Distortion step:", "1,25,5"},
    {118, 80, 130, RowKind::kNumber, "Distortion vertical:", "30,70,50"},
    {100, 80, 144, RowKind::kNumber, "Dither brightness:", "1,50,20"},
    {101, 80, 158, RowKind::kNumber, "Dither contrast:", "1,50,20"},
    {149, 80, 172, RowKind::kNumber, "Framework cycles:", "4,40,20"},
    {150, 80, 186, RowKind::kNumber, "Framework energy:", "200,4000,500"},
    {151, 200, 4, RowKind::kNumber, "Framework step:", "2,64,10"},
    {127, 200, 18, RowKind::kNumber, "Hurricane angle:", "0,359,45"},
    {128, 200, 32, RowKind::kNumber, "Hurricane radius:", "5,300,50"},
    {129, 200, 46, RowKind::kNumber, "Hurricane step:", "2,20,5"},
    {110, 200, 60, RowKind::kNumber, "Iris blur:", "2,400,20"},
    {111, 200, 74, RowKind::kNumber, "Iris step:", "2,20,5"},
    {136, 200, 88, RowKind::kNumber, "Liquid metal center X:", "50,150,100"},
    {137, 200, 102, RowKind::kNumber, "Liquid metal center Y:", "50,150,100"},
    {134, 200, 116, RowKind::kNumber, "Liquid metal step:", "2,50,5"},
    {135, 200, 130, RowKind::kNumber, "Liquid metal viscosity:", "200,600,400"},
    {147, 200, 158, RowKind::kNumber, "Paintball perturb:", "0,99,90"},
    {148, 200, 144, RowKind::kNumber, "Paintball size:", "2,128,16"},
    {156, 200, 172, RowKind::kNumber, "Quad step:", "2,50,10"},
    {106, 200, 186, RowKind::kNumber, "Random seed:", "100,32760,10000"},
    {154, 320, 4, RowKind::kNumber, "Raster size:", "2,64,8"},
    {155, 320, 18, RowKind::kNumber, "Raster step:", "2,50,10"},
    {153, 320, 32, RowKind::kNumber, "Rollerblind step:", "2,50,10"},
    {113, 320, 46, RowKind::kNumber, "Silent movie blur:", "2,400,20"},
    {114, 320, 60, RowKind::kNumber, "Silent movie step:", "2,20,5"},
    {123, 320, 74, RowKind::kNumber, "Slide blur:", "2,400,20"},
    {124, 320, 88, RowKind::kNumber, "Slide step:", "2,50,5"},
    {125, 320, 102, RowKind::kNumber, "Solarize intensity:", "10,100,50"},
    {126, 320, 116, RowKind::kNumber, "Solarize step:", "2,64,5"},
    {120, 320, 130, RowKind::kNumber, "Spike blur:", "2,400,20"},
    {122, 320, 144, RowKind::kNumber, "Spike count:", "1,16,6"},
    {121, 320, 158, RowKind::kNumber, "Spike step:", "2,20,5"},
    {139, 320, 172, RowKind::kNumber, "Submerge step:", "2,50,5"},
    {146, 320, 186, RowKind::kNumber, "Unplugged TV step:", "2,50,5"},
    {140, 68, 206, RowKind::kColour, "Alpha color:", nullptr},
    {130, 68, 222, RowKind::kColour, "Backscatter color:", nullptr},
    {112, 68, 238, RowKind::kColour, "Silent movie back:", nullptr},
    {138, 68, 254, RowKind::kColour, "Submerge color:", nullptr},
    {119, 200, 206, RowKind::kChoice, "Distortion track:", nullptr},
    {133, 200, 224, RowKind::kChoice, "Spiral step:", nullptr},
    {103, 156, 240, RowKind::kCheck, "Add comment block", nullptr},
    {102, 156, 252, RowKind::kCheck, "Fast color remapping", nullptr},
    {105, 284, 216, RowKind::kCheck, "Preserve list contents", nullptr},
    {152, 284, 252, RowKind::kCheck, "Rollerblind shading", nullptr},
    {104, 284, 228, RowKind::kCheck, "Show list labels", nullptr},
    {145, 284, 240, RowKind::kCheck, "Unplugged TV afterglow", nullptr},
    {157, 284, 204, RowKind::kCheck, "Maximum spiral quality", nullptr},
};
static_assert(std::size(kRows) == 55);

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

constexpr int CountControls() {
  int n = kButtonCount;
  for (const AdvancedRow& row : kRows) n += ControlsOf(row.kind);
  return n;
}

constexpr int16_t Short(int v) {
  return static_cast<int16_t>(v);
}

constexpr std::array<ControlTemplate, CountControls()> LayOutControls() {
  std::array<ControlTemplate, CountControls()> controls{};
  int n = 0;
  controls[n++] = {1, ControlKind::kPushButton, "OK", 368, 4, 50, 14, 0};
  controls[n++] = {2, ControlKind::kPushButton, "Cancel", 368, 24, 50, 14, 0};
  controls[n++] = {9, ControlKind::kPushButton, "Help", 368, 44, 50, 14, 0};
  for (const AdvancedRow& row : kRows) {
    switch (row.kind) {
      case RowKind::kNumber:
        // Label right-aligned in the 73 units left of the edit, up-down right of it.
        controls[n++] = {
            -1, ControlKind::kStatic, row.label, Short(row.x - 76), Short(row.y + 2), 73,
            8,  kStyleAlignRight};
        controls[n++] = {
            row.id, ControlKind::kEdit, "", row.x, row.y, 27, 12, kStyleDigitsOnly | kStyleBorder};
        controls[n++] = {row.id + kUpDownIdOffset,
                         ControlKind::kUpDown,
                         row.range,
                         Short(row.x + 27),
                         row.y,
                         9,
                         12,
                         kStyleNoThousands};
        break;
      case RowKind::kColour:
        controls[n++] = {-1, ControlKind::kStatic, row.label, 4, Short(row.y + 3), 60, 8, 0};
        controls[n++] = {row.id, ControlKind::kOwnerDrawButton, "", row.x, row.y, 50, 14, 0};
        break;
      case RowKind::kChoice:
        controls[n++] = {-1, ControlKind::kStatic, row.label, 138, Short(row.y + 2), 56, 8, 0};
        controls[n++] = {row.id, ControlKind::kComboBox, "", row.x, row.y, 76, 120, 0};
        break;
      case RowKind::kCheck:
        controls[n++] = {row.id, ControlKind::kCheckBox, row.label, row.x, row.y, 120, 12, 0};
        break;
    }
  }
  return controls;
}

constexpr std::array<ControlTemplate, CountControls()> kAdvancedControls = LayOutControls();

}  // namespace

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
