// SPDX-License-Identifier: MIT
// The toolkit view on POSIX systems: the Qt view, from its own library beside the plug-in,
// when a Qt widget application runs in the host process. The plug-in itself never links Qt: it
// looks for a running Qt application among the symbols the process has already loaded.
#include "ui/toolkit_view.h"

#include <dlfcn.h>

#include <cstring>
#include <string>

#include "resources/bitmaps.h"
#include "ui/messages.h"
#include "ui/posix/qt_view_library.h"

namespace segora {
namespace {

// The application object's static pointer of Qt's core library, when that library is loaded.
constexpr const char* kQtApplicationSymbol = "_ZN16QCoreApplication4selfE";

ImageHandle CreateCanvas(int32_t width, int32_t height) {
  return CreateImage(width, height, nullptr, 24);
}

// The folder of the binary this code is part of (the plug-in, or a program linking its core).
std::string OwnFolder() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&CreateCanvas), &info) == 0 || info.dli_fname == nullptr)
    return std::string();
  const char* slash = std::strrchr(info.dli_fname, '/');
  return slash != nullptr ? std::string(info.dli_fname, slash) : std::string(".");
}

template <typename Entry>
Entry LookUp(void* library, const char* name) {
  return reinterpret_cast<Entry>(dlsym(library, name));
}

QtViewLibrary LoadQtViewLibrary() {
  QtViewLibrary qt;
  const std::string folder = OwnFolder();
  const std::string path = (folder.empty() ? std::string(".") : folder) + "/" + kQtViewLibraryName;
  // Kept loaded for the life of the process: Qt's libraries do not survive being unloaded.
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    const char* why = dlerror();
    qt.error = why != nullptr ? why : path;
    return qt;
  }
  qt.view = LookUp<QtViewEntry>(library, kQtViewEntryName);
  qt.start_application = LookUp<QtStartApplicationEntry>(library, kQtStartApplicationName);
  qt.end_application = LookUp<QtEndApplicationEntry>(library, kQtEndApplicationName);
  qt.clipboard_has_image = LookUp<QtDesktopQuery>(library, kQtClipboardHasImageName);
  qt.shift_key_down = LookUp<QtDesktopQuery>(library, kQtShiftKeyDownName);
  if (qt.view == nullptr) qt.error = path + " has no " + kQtViewEntryName;
  return qt;
}

}  // namespace

const QtViewLibrary& LoadedQtViewLibrary() {
  static const QtViewLibrary library = LoadQtViewLibrary();
  return library;
}

bool QtApplicationRuns() {
  void* symbol = dlsym(RTLD_DEFAULT, kQtApplicationSymbol);
  return symbol != nullptr && *static_cast<void**>(symbol) != nullptr;
}

const View* ToolkitView() {
  if (!QtApplicationRuns()) return nullptr;
  const QtViewLibrary& qt = LoadedQtViewLibrary();
  if (qt.view == nullptr) return nullptr;
  return qt.view(&PluginQtViewServices());
}

const QtViewServices& PluginQtViewServices() {
  static const QtViewServices services = {
      .size = sizeof(QtViewServices),
      .create_canvas = CreateCanvas,
      .lock_block = LockBlock,
      .unlock_block = UnlockBlock,
      .free_block = FreeBlock,
      .message_box = &MessageBoxDialog(),
      .drag_cursor = &kDragCursor,
  };
  return services;
}

}  // namespace segora
