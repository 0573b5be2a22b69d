// SPDX-License-Identifier: MIT
// The template of the plug-in's message box.
#include <iterator>

#include "resources/dialog_templates.h"

namespace segora {
namespace {

// Describes a box with one text and one button as constant data, found by name, so its number
// stays 0. The text starts empty, and kStyleNoPrefix keeps an ampersand in a message from becoming
// an underline.
const ControlTemplate kMessageBoxControls[] = {
    {101, ControlKind::kStatic, "", 8, 36, 196, 64, kStyleNoPrefix},
    {1, ControlKind::kDefaultButton, "Ok", 212, 4, 50, 14, 0},
};

}  // namespace

const DialogTemplate kMessageBoxTemplate = {
    .name = "MessageBox",
    .id = 0,
    .caption = "Message",
    .x = 68,
    .y = 57,
    .width = 268,
    .height = 106,
    .font_face = "MS Sans Serif",
    .font_size = 8,
    .controls = kMessageBoxControls,
    .control_count = static_cast<int32_t>(std::size(kMessageBoxControls)),
};

}  // namespace segora
