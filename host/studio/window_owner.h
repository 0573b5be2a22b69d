// SPDX-License-Identifier: MIT
// Windows that must stay usable while a plug-in dialog is modal (the help viewer, a Test
// build's preview). A modal dialog blocks every window but its own children, so such a window
// is made a child window of the dialog, and when that dialog is hidden (it ends) the window
// moves to the window beneath it, rather than being blocked or destroyed with the dialog.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

namespace studio {

class WindowOwner : public QObject {
 public:
  // window: the window to keep usable; home: where it goes when no dialog is left.
  WindowOwner(QWidget* window, QWidget* home);
  // Makes window a child window of owner (home when null), keeping its place and whether it
  // is shown.
  void Adopt(QWidget* owner);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* window_;
  QPointer<QWidget> home_;
  QPointer<QWidget> owner_;
};

}  // namespace studio
