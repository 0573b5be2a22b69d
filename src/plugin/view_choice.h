// SPDX-License-Identifier: MIT
// Which view the plug-in shows its dialogs with when its host has not made one current.
#pragma once

#include "ui/view.h"

namespace segora {

// The environment variable that picks the view: "headless" forces the headless view (scripts
// and CI never block on a window); "qt" the Qt view (said on standard error when there is
// none, and the headless view runs); "auto" or unset picks the toolkit view when there is one.
inline constexpr const char* kViewVariable = "SEGORA_VIEW";
// The user script the plug-in's view plays (docs/user-script.md): the headless view with its
// player, the Qt view as real Qt events.
inline constexpr const char* kScriptVariable = "SEGORA_SCRIPT";

// For one run of the plug-in: when no view is current, makes current the toolkit view for the
// run (StartToolkitRun, ui/toolkit_view.h) unless the environment forces the headless one or no
// window can be shown, else the plug-in's own headless view. The toolkit view plays the script
// SEGORA_SCRIPT names where it can (the Qt view does; the Win32 dialogs take theirs from the
// Windows test host). The headless view plays it too, or closes every dialog at once when there
// is none; its messages go to standard error when it was forced, else to the platform's modal
// message as well. When the scope ends, the toolkit's run is ended (EndToolkitRun), a script
// that went wrong is reported on standard error and the previous view is current again.
class PluginViewScope {
 public:
  PluginViewScope();
  ~PluginViewScope();
  PluginViewScope(const PluginViewScope&) = delete;
  PluginViewScope& operator=(const PluginViewScope&) = delete;

 private:
  const View* previous_;
  bool own_headless_ = false;
  bool own_toolkit_ = false;
  bool toolkit_run_ = false;  // StartToolkitRun was called and EndToolkitRun is owed
};

}  // namespace segora
