// SPDX-License-Identifier: MIT
// The template of the transition override dialog (1001).
#include <iterator>

#include "resources/dialog_templates.h"

namespace segora {
namespace {

constexpr uint32_t kEditStyle = kStyleDigitsOnly | kStyleBorder;

// The up-downs' texts are "minimum,maximum,start"; unlike the main dialog's they are never
// rewritten, so these ranges hold whatever the host's flags.
const ControlTemplate kOverrideControls[] = {
    {1, ControlKind::kPushButton, "OK", 160, 4, 50, 14, 0},
    {2, ControlKind::kPushButton, "Cancel", 160, 24, 50, 14, 0},
    {9, ControlKind::kPushButton, "Help", 160, 44, 50, 14, 0},
    {101, ControlKind::kOwnerDrawButton, "", 4, 4, 74, 72, kStyleDisabled},
    {-1, ControlKind::kStatic, "Delay:", 88, 6, 25, 8, kStyleAlignRight},
    {103, ControlKind::kEdit, "", 116, 4, 27, 12, kEditStyle},
    {10103, ControlKind::kUpDown, "1,1000,100", 143, 4, 9, 12, kStyleNoThousands},
    {-1, ControlKind::kStatic, "Pause:", 83, 22, 30, 8, kStyleAlignRight},
    {104, ControlKind::kEdit, "", 116, 20, 27, 12, kEditStyle},
    {10104, ControlKind::kUpDown, "0,1000,100", 143, 20, 9, 12, kStyleNoThousands},
    {-1, ControlKind::kStatic, "Transition:", 4, 80, 128, 8, 0},
    {102, ControlKind::kComboBox, "", 4, 88, 127, 300, 0},
};

}  // namespace

const DialogTemplate kOverrideDialogTemplate = {
    .name = nullptr,
    .id = 1001,
    .caption = "Transition override [ %s ]",
    .x = 0,
    .y = 0,
    .width = 216,
    .height = 104,
    .font_face = "MS Sans Serif",
    .font_size = 8,
    .controls = kOverrideControls,
    .control_count = static_cast<int32_t>(std::size(kOverrideControls)),
};

}  // namespace segora
