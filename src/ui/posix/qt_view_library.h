// SPDX-License-Identifier: MIT
// The Qt view's library as the POSIX toolkit view loads it: its entry points, looked up once.
#pragma once

#include <string>

#include "ui/qt/qt_app_guard.h"
#include "ui/qt/qt_desktop_state.h"
#include "ui/qt/qt_view.h"

namespace segora {

struct QtViewLibrary {
  QtViewEntry view = nullptr;
  QtStartApplicationEntry start_application = nullptr;
  QtEndApplicationEntry end_application = nullptr;
  QtDesktopQuery clipboard_has_image = nullptr;
  QtDesktopQuery shift_key_down = nullptr;
  std::string error;  // why the library is not there, when it is not
};

// The library beside the plug-in, loaded on the first call and kept for the life of the
// process (Qt's libraries do not survive being unloaded). Entry points it lacks are nullptr.
[[nodiscard]] const QtViewLibrary& LoadedQtViewLibrary();

// True when the host runs a Qt application (one whose Qt the process sees globally).
[[nodiscard]] bool QtApplicationRuns();

}  // namespace segora
