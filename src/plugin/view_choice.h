// Which view the plug-in shows its dialogs with when its host has not made one current.
#pragma once

#include "ui/view.h"

namespace segora {

// The environment variable that picks the view: "headless" forces the headless view (scripts
// and CI never block on a window); "auto" or unset picks the toolkit view when there is one.
inline constexpr const char* kViewVariable = "SEGORA_VIEW";

// The view for one run of the plug-in: the toolkit view (ui/toolkit_view.h) unless the
// environment forces the headless one or there is no toolkit, else the plug-in's own headless
// view, which plays the user script named by SEGORA_SCRIPT (or closes every dialog at once when
// there is none). Never nullptr.
[[nodiscard]] const View* ChoosePluginView();

}  // namespace segora
