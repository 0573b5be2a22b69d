// The toolkit view on POSIX systems. The Qt view lives in a library of its own, loaded only when
// a Qt application runs in the host process; until it is there, there is none.
#include "ui/toolkit_view.h"

namespace segora {

const View* ToolkitView() {
  return nullptr;
}

}  // namespace segora
