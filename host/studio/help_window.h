// SPDX-License-Identifier: MIT
// The help document when no browser takes it: a window of its own that stays usable while a
// plug-in dialog is modal (a child window of the dialog that asked, see window_owner.h).
#pragma once

#include <QUrl>
#include <QWidget>

#include "window_owner.h"

class QTextBrowser;

namespace studio {

class HelpWindow : public QWidget {
 public:
  // home: the window it falls back to when every dialog has gone.
  explicit HelpWindow(QWidget* home);
  // Shows the document at url's fragment (the topic), over owner.
  void ShowAt(const QUrl& url, QWidget* owner);
  [[nodiscard]] QTextBrowser* browser() const { return browser_; }

 private:
  WindowOwner* owner_;
  QTextBrowser* browser_;
};

}  // namespace studio
