// SPDX-License-Identifier: MIT
// The toolkit view of the browser build: none. The page's host makes the headless view current
// itself and drives it, either showing its dialogs in the page (ui/web/web_dialogs.h) or playing
// the user script the page wrote, as the command line does.
#include "ui/toolkit_view.h"

namespace segora {

const View* ToolkitView() {
  return nullptr;
}

// Nothing to get ready: with no toolkit the plug-in's own headless view is the one.
const View* StartToolkitRun() {
  return nullptr;
}

void EndToolkitRun() {}

}  // namespace segora
