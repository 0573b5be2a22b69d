// SPDX-License-Identifier: MIT
// One run of the dialogs on the Qt view in any POSIX host: in the host's own Qt application
// when it runs one, else in one the plug-in makes for the run when there is a display to show it
// on. While the run lasts, the platform's clipboard and Shift key are asked of Qt.
#include <cstdlib>
#include <string>

#include "platform/clipboard.h"
#include "platform/key_state.h"
#include "platform/message_box.h"
#include "ui/posix/qt_view_library.h"
#include "ui/toolkit_view.h"

namespace segora {
namespace {

constexpr char kNoDisplayMessage[] =
    "no display for the dialog; SEGORA_VIEW=headless and SEGORA_SCRIPT run it without one";

// What the current run changed, so that its end undoes exactly that.
struct ToolkitRunState {
  bool own_application = false;
};

ToolkitRunState g_run;

bool IsSet(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

// A window system to connect to, or a Qt platform chosen outright (offscreen, for one, needs
// no display at all).
bool DisplayAvailable() {
  return IsSet("DISPLAY") || IsSet("WAYLAND_DISPLAY") || IsSet("QT_QPA_PLATFORM");
}

void TellNoView(const std::string& why) {
  const std::string text = "no Qt view for the dialog (" + why +
                           "); SEGORA_VIEW=headless and SEGORA_SCRIPT run it "
                           "without one";
  ShowPlatformMessage(text.c_str());
}

const View* StartView() {
  if (QtApplicationRuns()) {
    const View* view = ToolkitView();
    if (view == nullptr) {
      const QtViewLibrary& qt = LoadedQtViewLibrary();
      TellNoView(!qt.error.empty() ? qt.error : "the host's Qt application has no widgets");
    }
    return view;
  }
  if (!DisplayAvailable()) {
    ShowPlatformMessage(kNoDisplayMessage);
    return nullptr;
  }
  const QtViewLibrary& qt = LoadedQtViewLibrary();
  if (qt.view == nullptr || qt.start_application == nullptr || qt.end_application == nullptr) {
    TellNoView(!qt.error.empty() ? qt.error : "an older view library");
    return nullptr;
  }
  g_run.own_application = qt.start_application() != 0;
  const View* view = qt.view(&PluginQtViewServices());
  if (view == nullptr) TellNoView("the view did not start");
  return view;
}

}  // namespace

const View* StartToolkitRun() {
  g_run = ToolkitRunState{};
  const View* view = StartView();
  if (view == nullptr) return nullptr;
  const QtViewLibrary& qt = LoadedQtViewLibrary();
  SetClipboardImageQuery(qt.clipboard_has_image);
  SetShiftKeyQuery(qt.shift_key_down);
  return view;
}

void EndToolkitRun() {
  SetClipboardImageQuery(nullptr);
  SetShiftKeyQuery(nullptr);
  if (g_run.own_application) LoadedQtViewLibrary().end_application();
  g_run = ToolkitRunState{};
}

}  // namespace segora
