// The template of the plug-in's message box.
#include <iterator>

#include "resources/dialog_templates.h"

namespace segora {
namespace {

const ControlTemplate kMessageBoxControls[] = {
    {101, ControlKind::kStatic, "", 8, 36, 196, 64, kStyleNoPrefix},
    {1, ControlKind::kDefaultButton, "Ok", 212, 4, 50, 14, 0},
};

}  // namespace

const DialogTemplate kMessageBoxTemplate = {
    "MessageBox", 0, "Message", 68, 57, 268, 106, "MS Sans Serif", 8,
    kMessageBoxControls, static_cast<int32_t>(std::size(kMessageBoxControls))};

}  // namespace segora
