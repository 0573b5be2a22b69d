// SPDX-License-Identifier: MIT
// The clipboard's formats and the keyboard's modifiers from the running Qt application.
#include "ui/qt/qt_desktop_state.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QStringList>

extern "C" int SegoraQtClipboardHasImage() {
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) return 0;
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  if (data == nullptr) return 0;
  if (data->hasImage()) return 1;
  // Desktops offer pictures under many types (PNG, BMP, JPEG, ...); the host converts whichever
  // it takes when it answers the paste.
  const QStringList formats = data->formats();
  for (const QString& format : formats)
    if (format.startsWith(QLatin1String("image/"))) return 1;
  return 0;
}

extern "C" int SegoraQtShiftKeyDown() {
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) return 0;
  // Asked of the window system at this moment, not taken from the last event: the key may have
  // been pressed before any of the plug-in's windows had the focus.
  return (QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier) != 0 ? 1 : 0;
}
