// SPDX-License-Identifier: MIT
// The toolkit view of the Windows DLL: real Win32 dialogs.
#include "ui/toolkit_view.h"

#include "ui/win32/win32_view.h"

namespace segora {

const View* ToolkitView() {
  return win32::Win32View();
}

}  // namespace segora
