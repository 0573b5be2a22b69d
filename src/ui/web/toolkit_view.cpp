// SPDX-License-Identifier: MIT
// The toolkit view of the browser build: none of its own yet. The page runs the plug-in with
// the headless view and a user script it writes from what the person arranged on the page, the
// way the command line does.
#include "ui/toolkit_view.h"

namespace segora {

const View* ToolkitView() {
  return nullptr;
}

}  // namespace segora
