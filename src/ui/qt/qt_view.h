// SPDX-License-Identifier: MIT
// The Qt view: the dialogs' templates built as Qt widgets in a library of its own
// (libsegora-qtview.so), so the plug-in needs Qt only when a Qt application runs in its host.
//
// The library links no part of the plug-in: the blocks the dialogs draw into belong to the
// plug-in's block layer, so the plug-in hands the few calls the view needs over in a table
// (QtViewServices). Everything the view does happens on the thread of the Qt application.
#pragma once

#include <cstdint>

#include "image/dib.h"
#include "resources/bitmaps.h"
#include "ui/view.h"

class QWidget;

namespace segora {

// What the view borrows from the plug-in that loads it.
struct QtViewServices {
  uint32_t size;  // sizeof(QtViewServices)
  // A new 24-bit image of that size (owned by the caller), 0 when memory runs out.
  ImageHandle (*create_canvas)(int32_t width, int32_t height);
  void* (*lock_block)(BlockHandle block);
  int (*unlock_block)(BlockHandle block);
  void (*free_block)(BlockHandle block);
  // The message box as dialog logic: ShowViewMessage runs it over its template.
  const DialogClass* message_box;
  // The drag cursor's picture.
  const CursorResource* drag_cursor;
};

// The name the loader looks the entry point up by.
inline constexpr const char* kQtViewEntryName = "SegoraQtView";
inline constexpr const char* kQtViewLibraryName = "libsegora-qtview.so";

using QtViewEntry = const View* (*)(const QtViewServices* services);

// The services the plug-in hands the Qt view (defined with the POSIX toolkit view, in the
// plug-in's core; the view library itself never calls it).
[[nodiscard]] const QtViewServices& PluginQtViewServices();

}  // namespace segora

// The view, ready to be made current; nullptr when no QApplication (widgets) runs in the process
// or services is unusable. The view lives as long as the library; each call hands back the same
// one with the new services.
extern "C" __attribute__((visibility("default"))) const segora::View* SegoraQtView(
    const segora::QtViewServices* services);

namespace segora {

// ---- For tests and screenshots: the widgets behind the view's windows ------------------------

// The dialog window of a view window id, nullptr when it is not open.
[[nodiscard]] __attribute__((visibility("default"))) QWidget* QtDialogWidget(WindowId dialog);
// The widget of a dialog's control, nullptr when there is none.
[[nodiscard]] __attribute__((visibility("default"))) QWidget* QtControlWidget(WindowId dialog,
                                                                              int32_t control);
// The innermost modal dialog the view runs now, 0 when none.
[[nodiscard]] __attribute__((visibility("default"))) WindowId QtTopDialog();
// The template id of an open dialog (0 for templates named by name), -1 when it is not open.
[[nodiscard]] __attribute__((visibility("default"))) int32_t QtDialogTemplateId(WindowId dialog);
// Entry index's rectangle in a list box's client area (its viewport); 0 when there is none.
[[nodiscard]] __attribute__((visibility("default"))) int QtListItemRect(WindowId dialog,
                                                                        int32_t control,
                                                                        int32_t index,
                                                                        ViewRect* rect);
// The cursor the logic set last (kCursor* or a cursor resource id).
[[nodiscard]] __attribute__((visibility("default"))) int32_t QtCurrentCursor();

}  // namespace segora
