// SPDX-License-Identifier: MIT
// A run of the Win32 view needs nothing beyond the view: the system's dialogs, clipboard and
// keyboard are there in every process.
#include "ui/toolkit_view.h"

namespace segora {

const View* StartToolkitRun() {
  return ToolkitView();
}

void EndToolkitRun() {}

}  // namespace segora
