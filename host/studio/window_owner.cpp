// SPDX-License-Identifier: MIT
// Moving a window along with the modal dialogs it must stay usable beside.
#include "window_owner.h"

#include <QEvent>

namespace studio {

WindowOwner::WindowOwner(QWidget* window, QWidget* home)
    : QObject(window), window_(window), home_(home) {}

void WindowOwner::Adopt(QWidget* owner) {
  if (owner == nullptr) owner = home_;
  if (owner == owner_ && window_->parentWidget() == owner) return;
  if (owner_ != nullptr) owner_->removeEventFilter(this);
  owner_ = owner;
  const bool shown = window_->isVisible();
  const QRect where = window_->geometry();
  window_->setParent(owner, Qt::Window);  // this hides it
  if (shown) window_->setGeometry(where);
  if (owner != nullptr && owner != home_) owner->installEventFilter(this);
  if (shown) window_->show();
}

bool WindowOwner::eventFilter(QObject* watched, QEvent* event) {
  // A dialog is hidden before it is destroyed: the window goes to the one beneath.
  if (watched == owner_ && event->type() == QEvent::Hide) {
    QWidget* parent = owner_->parentWidget();
    Adopt(parent != nullptr ? parent->window() : home_.data());
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace studio
