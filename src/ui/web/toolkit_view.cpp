// SPDX-License-Identifier: MIT
// The toolkit view of the browser build: none. The page's host makes the headless view current
// itself and drives it, either showing its dialogs in the page (ui/web/web_dialogs.h) or playing
// the user script the page wrote, as the command line does.
#include "ui/toolkit_view.h"

namespace segora {

const View* ToolkitView() {
  return nullptr;
}

}  // namespace segora
