// SPDX-License-Identifier: MIT
// The windowing toolkit's view of the platform the plug-in runs on: the Win32 view in the
// Windows DLL, the Qt view on Linux when a Qt application runs in the host process.
#pragma once

#include "ui/view.h"

namespace segora {

// The toolkit view, ready to be made current; nullptr when the process has no toolkit the
// plug-in can show windows with (the plug-in then falls back to its headless view).
[[nodiscard]] const View* ToolkitView();

// For one run of the plug-in's dialogs: the toolkit view as ToolkitView gives it, after getting
// the process ready for it. On Linux that is the plug-in's own Qt application when the host runs
// none and a display is there, and the desktop's clipboard and Shift key reported from the
// toolkit; when no window can be shown it says why to the person at the machine and gives
// nullptr. EndToolkitRun undoes all of it; call it once for every call, whatever it gave.
[[nodiscard]] const View* StartToolkitRun();
void EndToolkitRun();

}  // namespace segora
