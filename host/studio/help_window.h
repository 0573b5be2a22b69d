// SPDX-License-Identifier: MIT
// The help document when no browser takes it: a window of its own that stays usable while a
// plug-in dialog is modal. A modal dialog blocks every window but its own children, so the
// viewer is made a child window of the dialog that asked, and moves to the next window up when
// that dialog goes, rather than being destroyed with it.
#pragma once

#include <QPointer>
#include <QUrl>
#include <QWidget>

class QTextBrowser;

namespace studio {

class HelpWindow : public QWidget {
 public:
  // home: the window it falls back to when every dialog has gone.
  explicit HelpWindow(QWidget* home);
  // Shows the document at url's fragment (the topic), over owner.
  void ShowAt(const QUrl& url, QWidget* owner);
  [[nodiscard]] QTextBrowser* browser() const { return browser_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Adopt(QWidget* owner);

  QPointer<QWidget> home_;
  QPointer<QWidget> owner_;
  QTextBrowser* browser_;
};

}  // namespace studio
