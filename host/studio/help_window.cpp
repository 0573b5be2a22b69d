// SPDX-License-Identifier: MIT
// The help viewer beside the dialogs.
#include "help_window.h"

#include <QKeySequence>
#include <QPushButton>
#include <QShortcut>
#include <QTextBrowser>
#include <QVBoxLayout>

#include "shortcuts.h"

namespace studio {

// Shows a help document in a text browser inside a top-level window. ShowAt hands the window to
// the dialog that asked, loads the document, scrolls to the topic and brings the window forward.
// The Close button and the shortcuts only hide it, as it is not set to delete itself, so ShowAt
// can be called again.
HelpWindow::HelpWindow(QWidget* home)
    : QWidget(home, Qt::Window),
      owner_(new WindowOwner(this, home)),
      browser_(new QTextBrowser(this)) {
  setObjectName(QStringLiteral("help-window"));
  setWindowTitle(QStringLiteral("Segora #3 Help"));
  // Web links open in the desktop's browser instead of replacing the help text.
  browser_->setOpenExternalLinks(true);
  auto* close = new QPushButton(QStringLiteral("Close"), this);
  QObject::connect(close, &QPushButton::clicked, this, &QWidget::close);
  for (const QKeySequence& key :
       StandardKeys(QKeySequence::Close, QKeySequence(QStringLiteral("Ctrl+W")))) {
    QObject::connect(new QShortcut(key, this), &QShortcut::activated, this, &QWidget::close);
  }
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(browser_, 1);
  layout->addWidget(close, 0, Qt::AlignRight);
  resize(720, 560);
}

void HelpWindow::ShowAt(const QUrl& url, QWidget* owner) {
  owner_->Adopt(owner);
  browser_->setSource(url);
  if (!url.fragment().isEmpty()) browser_->scrollToAnchor(url.fragment());
  show();
  raise();
  activateWindow();
}

}  // namespace studio
