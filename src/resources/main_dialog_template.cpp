// SPDX-License-Identifier: MIT
// The template of the main dialog (1000): the image list, its buttons, the defaults and colour
// options, and the command buttons.
#include <iterator>

#include "resources/dialog_templates.h"

namespace segora {
namespace {

// Lays the main dialog out as constant data, with no code that runs. An array holds one row per
// control, giving id, kind, text, position, size and style, and the exported template points at
// that array and takes its count from it. Ids come from the shared header, so the dialog's logic
// and this layout meet only through those constants. Labels carry -1 because they have no constant
// to be addressed by.
constexpr uint32_t kEditStyle = kStyleDigitsOnly | kStyleBorder;

// Each up-down sits flush against its edit (228 + 27 = 255) and has the edit's id plus 10000, as
// 104 and 10104, so move and renumber them together. The letters after the ampersands all differ
// (A B C D P R S T U V), so a new label needs another one.
const ControlTemplate kMainControls[] = {
    {kMainImageList, ControlKind::kListBox, "", 8, 8, 180, 296,
     kStyleOwnerDraw | kStyleNotify | kStyleVScroll | kStyleBorder},
    {kMainAdd, ControlKind::kPushButton, "&Add", 8, 312, 50, 14, 0},
    {kMainPaste, ControlKind::kPushButton, "&Paste", 74, 312, 50, 14, 0},
    {kMainRemove, ControlKind::kPushButton, "&Remove", 138, 312, 50, 14, 0},
    {-1, ControlKind::kStatic, "Delay:", 200, 10, 25, 8, kStyleAlignRight},
    {kMainDelayEdit, ControlKind::kEdit, "", 228, 8, 27, 12, kEditStyle},
    {kMainDelayUpDown, ControlKind::kUpDown, "", 255, 8, 8, 12, kStyleNoThousands},
    {-1, ControlKind::kStatic, "Pause:", 195, 26, 30, 8, kStyleAlignRight},
    {kMainPauseEdit, ControlKind::kEdit, "", 228, 24, 27, 12, kEditStyle},
    {kMainPauseUpDown, ControlKind::kUpDown, "", 255, 24, 8, 12, kStyleNoThousands},
    {kMainDither, ControlKind::kCheckBox, "&Dither", 204, 40, 64, 12, 0},
    {kMainCustomPalette, ControlKind::kCheckBox, "&Custom palette", 204, 52, 64, 12, 0},
    {kMainTrueColour, ControlKind::kCheckBox, "Tr&ue color", 204, 64, 64, 12, 0},
    {kMainSupercompress, ControlKind::kCheckBox, "&Supercompress", 204, 76, 64, 12, 0},
    {-1, ControlKind::kStatic, "Palette:", 196, 92, 128, 8, 0},
    {kMainPalette, ControlKind::kComboBox, "", 196, 101, 131, 92, 0},
    {-1, ControlKind::kStatic, "Default transition:", 196, 116, 128, 8, 0},
    {kMainDefaultTransition, ControlKind::kComboBox, "", 196, 124, 131, 260, 0},
    {-1, ControlKind::kStatic, "Matt color:", 204, 147, 64, 8, kStyleAlignRight},
    {kMainMattColour, ControlKind::kOwnerDrawButton, "", 276, 145, 50, 14, 0},
    {kMainAdvanced, ControlKind::kPushButton, "Ad&vanced", 276, 165, 50, 14, 0},
    {kMainBuild, ControlKind::kDefaultButton, "Build", 276, 8, 50, 14, 0},
    {kMainCancel, ControlKind::kPushButton, "Cancel", 276, 28, 50, 14, 0},
    {kMainHelp, ControlKind::kPushButton, "Help", 276, 48, 50, 14, 0},
    {kMainTest, ControlKind::kPushButton, "&Test", 276, 68, 50, 14, 0},
    {kMainEmblem, ControlKind::kOwnerDrawButton, "", 224, 292, 38, 32, 0},
    {kMainAbout, ControlKind::kPushButton, "A&bout", 276, 312, 50, 14, 0},
};

}  // namespace

// Found by number, hence the null name. The count follows the array, so adding a row above needs
// no change here.
const DialogTemplate kMainDialogTemplate = {
    .name = nullptr,
    .id = 1000,
    .caption = "Segora #3",
    .x = 0,
    .y = 0,
    .width = 334,
    .height = 338,
    .font_face = "MS Sans Serif",
    .font_size = 8,
    .controls = kMainControls,
    .control_count = static_cast<int32_t>(std::size(kMainControls)),
};

}  // namespace segora
