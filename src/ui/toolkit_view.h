// SPDX-License-Identifier: MIT
// The windowing toolkit's view of the platform the plug-in runs on: the Win32 view in the
// Windows DLL, the Qt view on Linux when a Qt application runs in the host process.
#pragma once

#include "ui/view.h"

namespace segora {

// The toolkit view, ready to be made current; nullptr when the process has no toolkit the
// plug-in can show windows with (the plug-in then falls back to its headless view).
[[nodiscard]] const View* ToolkitView();

}  // namespace segora
