// SPDX-License-Identifier: MIT
// The template of the About box (8900).
#include <iterator>

#include "resources/dialog_templates.h"

namespace segora {
namespace {

// Describes the About box as constant data: six controls in dialog units, and the dialog record
// that points at them for a view to build from.
const ControlTemplate kAboutControls[] = {
    {101, ControlKind::kStatic, "", 12, 8, 216, 20, kStyleAlignCentre | kStyleNoPrefix},
    {102, ControlKind::kStatic, "", 8, 36, 220, 144, kStyleNoPrefix},
    {1, ControlKind::kDefaultButton, "Close", 244, 12, 50, 14, 0},
    {205, ControlKind::kPushButton, "Web page", 244, 52, 50, 14, 0},
    {9, ControlKind::kPushButton, "Help", 244, 72, 50, 14, 0},
    {106, ControlKind::kOwnerDrawButton, "", 250, 120, 38, 32, 0},
};

}  // namespace

// Addressed by number, so name stays null. The count is taken from the array, so a control added
// above is included without a second edit.
const DialogTemplate kAboutBoxTemplate = {
    .name = nullptr,
    .id = 8900,
    .caption = "About",
    .x = 0,
    .y = 0,
    .width = 308,
    .height = 185,
    .font_face = "MS Sans Serif",
    .font_size = 8,
    .controls = kAboutControls,
    .control_count = static_cast<int32_t>(std::size(kAboutControls)),
};

}  // namespace segora
