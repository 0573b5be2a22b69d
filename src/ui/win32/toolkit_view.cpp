// The toolkit view of the Windows DLL: real Win32 dialogs. Until that view is written there is
// none, and the plug-in falls back to its headless view.
#include "ui/toolkit_view.h"

namespace segora {

const View* ToolkitView() {
  return nullptr;
}

}  // namespace segora
