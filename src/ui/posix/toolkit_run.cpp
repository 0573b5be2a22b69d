// SPDX-License-Identifier: MIT
// One run of the dialogs on the Qt view in any POSIX host: in the host's own Qt application
// when it runs one, else in one the plug-in makes for the run when there is a display to show it
// on. While the run lasts, the platform's clipboard and Shift key are asked of Qt.
#include <netdb.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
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

// Whether a stream socket at address takes a connection (closed again at once).
bool Connects(const sockaddr* address, socklen_t size) {
  const int fd = socket(address->sa_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const bool connected = connect(fd, address, size) == 0;
  close(fd);
  return connected;
}

bool UnixSocketConnects(const std::string& path, bool abstract) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const size_t offset = abstract ? 1 : 0;
  if (path.empty() || path.size() + offset >= sizeof(address.sun_path)) return false;
  std::memcpy(address.sun_path + offset, path.data(), path.size());
  const auto size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + path.size() +
                                           (abstract ? 0 : 1));
  return Connects(reinterpret_cast<const sockaddr*>(&address), size);
}

// An X server answers at DISPLAY: "[host]:N[.S]", by its local socket (named or abstract) when
// the host is empty or "unix", else by TCP at port 6000 + N. Qt ends the whole process when it
// cannot open the display, so a stale DISPLAY (a server gone, a closed ssh tunnel) must be
// found out before Qt is started in someone else's process.
bool XDisplayAnswers(const std::string& display) {
  const size_t colon = display.rfind(':');
  if (colon == std::string::npos) return false;
  const std::string host = display.substr(0, colon);
  const std::string rest = display.substr(colon + 1);
  const std::string number = rest.substr(0, rest.find('.'));
  if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) return false;
  if (!host.empty() && host[0] == '/') return UnixSocketConnects(host + ":" + rest, false);
  if (host.empty() || host == "unix") {
    const std::string path = "/tmp/.X11-unix/X" + number;
    return UnixSocketConnects(path, false) || UnixSocketConnects(path, true);
  }
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const std::string port = std::to_string(6000 + std::atoi(number.c_str()));
  if (getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0) return false;
  bool answers = false;
  for (addrinfo* a = found; a != nullptr && !answers; a = a->ai_next)
    answers = Connects(a->ai_addr, a->ai_addrlen);
  freeaddrinfo(found);
  return answers;
}

// A Wayland compositor answers at WAYLAND_DISPLAY: a socket path, or a name in the runtime
// folder.
bool WaylandDisplayAnswers(const std::string& name) {
  if (name[0] == '/') return UnixSocketConnects(name, false);
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime == nullptr || *runtime == '\0') return false;
  return UnixSocketConnects(std::string(runtime) + "/" + name, false);
}

// A window system that answers, or a Qt platform chosen outright: offscreen, for one, needs no
// display at all, and the window systems are asked as above.
bool DisplayAvailable() {
  const char* display = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  const bool x_answers = IsSet("DISPLAY") && XDisplayAnswers(display);
  const bool wayland_answers = IsSet("WAYLAND_DISPLAY") && WaylandDisplayAnswers(wayland);
  if (IsSet("QT_QPA_PLATFORM")) {
    const std::string platform = std::getenv("QT_QPA_PLATFORM");
    const bool wants_x = platform.rfind("xcb", 0) == 0;
    const bool wants_wayland = platform.rfind("wayland", 0) == 0;
    if (wants_x) return x_answers;
    if (wants_wayland)
      return wayland_answers || (platform.find(";xcb") != std::string::npos && x_answers);
    return true;
  }
  // Left to itself, Qt takes Wayland only in a session that says it is one, else X.
  const char* session = std::getenv("XDG_SESSION_TYPE");
  const bool wayland_session = session != nullptr && std::strcmp(session, "wayland") == 0;
  return x_answers || (wayland_session && wayland_answers);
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
