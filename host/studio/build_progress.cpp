// SPDX-License-Identifier: MIT
// The progress window and the input it holds off while the plug-in builds.
#include "build_progress.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

namespace studio {
namespace {

// The events a user makes; any of these for another window during a build is dropped.
bool IsUserInput(QEvent::Type type) {
  switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
    case QEvent::Close:
      return true;
    default:
      return false;
  }
}

}  // namespace

BuildProgress::BuildProgress(QWidget* fallback) : fallback_(fallback), watch_(new QTimer(this)) {
  // The build holds the thread until it is done and only lets the loop run from the progress
  // requests; a tick that arrives outside them means the plug-in is waiting for the user
  // again (its message box, or its dialog after the build), so the build is over.
  watch_->setInterval(100);
  QObject::connect(watch_, &QTimer::timeout, this, [this] {
    if (!pumping_) End();
  });
}

BuildProgress::~BuildProgress() {
  End();
}

void BuildProgress::Begin() {
  End();
  cancel_requested_ = false;
  QWidget* owner = QApplication::activeModalWidget();
  if (owner == nullptr) owner = fallback_;
  window_ = new QDialog(owner);
  window_->setObjectName(QStringLiteral("build-progress"));
  window_->setWindowTitle(QStringLiteral("Building"));
  window_->setModal(false);
  window_->setAttribute(Qt::WA_DeleteOnClose, false);
  stage_ = new QLabel(QStringLiteral("Starting"), window_);
  stage_->setObjectName(QStringLiteral("build-stage"));
  count_ = new QLabel(window_);
  count_->setObjectName(QStringLiteral("build-count"));
  count_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  bar_ = new QProgressBar(window_);
  bar_->setRange(0, 0);
  bar_->setTextVisible(false);
  cancel_ = new QPushButton(QStringLiteral("Cancel"), window_);
  cancel_->setObjectName(QStringLiteral("build-cancel"));
  cancel_->setAutoDefault(false);
  QObject::connect(cancel_, &QPushButton::clicked, this, [this] { RequestCancel(); });
  // Escape and the close box reach QDialog::reject.
  QObject::connect(window_, &QDialog::rejected, this, [this] {
    RequestCancel();
    if (window_ != nullptr) window_->show();
  });
  auto* labels = new QHBoxLayout;
  labels->addWidget(stage_, 1);
  labels->addWidget(count_);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(cancel_);
  auto* layout = new QVBoxLayout(window_);
  layout->addLayout(labels);
  layout->addWidget(bar_);
  layout->addLayout(buttons);
  window_->setMinimumWidth(window_->fontMetrics().averageCharWidth() * 48);
  window_->adjustSize();
  // Over the middle of the dialog it belongs to.
  if (owner != nullptr) {
    const QRect area = owner->frameGeometry();
    window_->move(area.center() - window_->rect().center());
  }
  window_->show();
  window_->raise();
  qApp->installEventFilter(this);
  filtering_ = true;
  watch_->start();
  Pump();
}

void BuildProgress::ShowStage(const QString& stage) {
  if (window_ == nullptr) return;
  stage_->setText(cancel_requested_ ? QStringLiteral("Cancelling...") : stage);
  count_->clear();
  bar_->setRange(0, 0);
  Pump();
}

void BuildProgress::ShowStep(int32_t position, int32_t total) {
  if (window_ == nullptr) return;
  if (total > 0) {
    const QLocale locale;
    count_->setText(QStringLiteral("%1 of %2")
                        .arg(locale.toString(std::min(position, total)), locale.toString(total)));
    bar_->setRange(0, total);
    bar_->setValue(std::min(position, total));
  } else {
    count_->clear();  // the stage is done
  }
  Pump();
}

void BuildProgress::RequestCancel() {
  if (window_ == nullptr || cancel_requested_) return;
  cancel_requested_ = true;
  stage_->setText(QStringLiteral("Cancelling..."));
  cancel_->setEnabled(false);
}

void BuildProgress::End() {
  watch_->stop();
  if (filtering_) {
    qApp->removeEventFilter(this);
    filtering_ = false;
  }
  if (window_ != nullptr) {
    QDialog* w = window_;
    window_ = nullptr;
    w->hide();
    w->deleteLater();
    if (cancel_requested_ && on_cancelled) on_cancelled();
  }
}

void BuildProgress::Pump() {
  // The build calls from inside the dialog's handler; events for the progress window are
  // handled here, everything the user aimed elsewhere is dropped by the filter.
  pumping_ = true;
  QApplication::processEvents(QEventLoop::AllEvents);
  pumping_ = false;
}

bool BuildProgress::IsOwnWindow(QObject* object) const {
  if (window_ == nullptr) return false;
  for (QObject* o = object; o != nullptr; o = o->parent()) {
    if (o == window_) return true;
  }
  // The top-level QWindow of the progress window itself.
  return window_->windowHandle() != nullptr && object == window_->windowHandle();
}

bool BuildProgress::eventFilter(QObject* watched, QEvent* event) {
  if (!filtering_ || !IsUserInput(event->type())) return false;
  if (event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
    RequestCancel();
    return true;
  }
  if (IsOwnWindow(watched)) return false;
  // Only widgets and windows get input; a Close of some other object is no user's doing.
  if (event->type() == QEvent::Close && !watched->isWidgetType()) return false;
  event->ignore();
  return true;
}

}  // namespace studio
