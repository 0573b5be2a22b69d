// SPDX-License-Identifier: MIT
// The help viewer beside the dialogs.
#include "help_window.h"

#include <QEvent>
#include <QKeySequence>
#include <QPushButton>
#include <QShortcut>
#include <QTextBrowser>
#include <QVBoxLayout>

#include "shortcuts.h"

namespace studio {

HelpWindow::HelpWindow(QWidget* home)
    : QWidget(home, Qt::Window), home_(home), browser_(new QTextBrowser(this)) {
  setObjectName(QStringLiteral("help-window"));
  setWindowTitle(QStringLiteral("Segora #3 Help"));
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
  Adopt(owner);
  browser_->setSource(url);
  if (!url.fragment().isEmpty()) browser_->scrollToAnchor(url.fragment());
  show();
  raise();
  activateWindow();
}

void HelpWindow::Adopt(QWidget* owner) {
  if (owner == nullptr) owner = home_;
  if (owner == owner_ && parentWidget() == owner) return;
  if (owner_ != nullptr) owner_->removeEventFilter(this);
  owner_ = owner;
  const bool shown = isVisible();
  const QRect where = geometry();
  setParent(owner, Qt::Window);  // hides it
  if (!where.isNull()) setGeometry(where);
  if (owner != nullptr && owner != home_) owner->installEventFilter(this);
  if (shown) show();
}

bool HelpWindow::eventFilter(QObject* watched, QEvent* event) {
  // The dialog is hidden before it is destroyed: the viewer goes to the window beneath.
  if (watched == owner_ && event->type() == QEvent::Hide) {
    QWidget* below = owner_->parentWidget() != nullptr ? owner_->parentWidget()->window() : nullptr;
    Adopt(below != nullptr ? below : home_.data());
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace studio
