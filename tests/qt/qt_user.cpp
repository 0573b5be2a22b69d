// SPDX-License-Identifier: MIT
// The Qt tests' user: the view made current with the plug-in's services, the step runner and
// the mouse and keyboard actions.
#include "qt/qt_user.h"

#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <algorithm>

#include "image/dib.h"
#include "platform/memory.h"
#include "resources/bitmaps.h"
#include "ui/messages.h"
#include "ui/qt/qt_view.h"

namespace segora::qttest {
namespace {

constexpr int kPollMs = 10;
constexpr int kPatienceMs = 5000;

}  // namespace

ScopedQtView::ScopedQtView()
    : view_(SegoraQtView(&PluginQtViewServices())), previous_(CurrentView()) {
  SetCurrentView(view_);
}

ScopedQtView::~ScopedQtView() {
  SetCurrentView(previous_);
}

void User::Start() {
  QTimer::singleShot(kPollMs, &context_, [this] { Poll(); });
}

void User::Poll() {
  const WindowId top = QtTopDialog();
  QWidget* shown = top != 0 ? QtDialogWidget(top) : nullptr;
  const bool ready = shown != nullptr && shown->isVisible();
  if (!steps_.empty() && ready && QtDialogTemplateId(top) == steps_.front().template_id) {
    Pending next = std::move(steps_.front());
    steps_.pop_front();
    waited_ms_ = 0;
    // The next poll is its own timer, so it fires inside a dialog this step opens.
    QTimer::singleShot(kPollMs, &context_, [this] { Poll(); });
    running_.push_back(top);
    next.step(top);
    running_.pop_back();
    return;
  }
  if (!steps_.empty() && waited_ms_ < kPatienceMs) {
    waited_ms_ += kPollMs;
    QTimer::singleShot(kPollMs, &context_, [this] { Poll(); });
    return;
  }
  if (!steps_.empty()) timed_out_ = true;
  // Nothing left to do: close what is open, innermost first, but never a dialog whose step is
  // still running (its button may be at work, as Build is while it builds).
  const bool busy = std::find(running_.begin(), running_.end(), top) != running_.end();
  if (ready && !busy) {
    CloseBox(top);
    QTimer::singleShot(kPollMs, &context_, [this] { Poll(); });
  } else if (top != 0) {
    QTimer::singleShot(kPollMs, &context_, [this] { Poll(); });
  }
}

QWidget* Widget(WindowId dialog, int32_t control) {
  return QtControlWidget(dialog, control);
}

void Click(WindowId dialog, int32_t control) {
  QWidget* w = Widget(dialog, control);
  if (w == nullptr) return;
  // A check box takes clicks on its box; a button anywhere.
  const QPoint at =
      qobject_cast<QCheckBox*>(w) != nullptr ? QPoint(6, w->height() / 2) : w->rect().center();
  QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, at);
}

void Type(WindowId dialog, int32_t control, const std::string& text) {
  auto* edit = qobject_cast<QLineEdit*>(Widget(dialog, control));
  if (edit == nullptr) return;
  QTest::mouseClick(edit, Qt::LeftButton);
  QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(edit, Qt::Key_Delete);
  QTest::keyClicks(edit, QString::fromStdString(text));
}

void Choose(WindowId dialog, int32_t control, int32_t index) {
  auto* combo = qobject_cast<QComboBox*>(Widget(dialog, control));
  if (combo == nullptr) return;
  // A click into its field gives the combo the focus; its list opens as the arrow opens it
  // (a click on the arrow would make the list ignore the next click for a double-click's time).
  QTest::mouseClick(combo, Qt::LeftButton, Qt::NoModifier, QPoint(4, combo->height() / 2));
  combo->showPopup();
  QAbstractItemView* list = combo->view();
  const QModelIndex item = combo->model()->index(index, 0);
  list->scrollTo(item);
  QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                    list->visualRect(item).center());
}

QPoint EntryCentre(WindowId dialog, int32_t list, int32_t index) {
  ViewRect r{0, 0, 0, 0};
  if (!QtListItemRect(dialog, list, index, &r)) return QPoint(-1, -1);
  return QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
}

namespace {
QWidget* ListViewport(WindowId dialog, int32_t list) {
  auto* area = qobject_cast<QAbstractScrollArea*>(Widget(dialog, list));
  return area != nullptr ? area->viewport() : nullptr;
}
}  // namespace

void ClickEntry(WindowId dialog, int32_t list, int32_t index) {
  QWidget* viewport = ListViewport(dialog, list);
  if (viewport == nullptr) return;
  QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, EntryCentre(dialog, list, index));
}

void DoubleClickEntry(WindowId dialog, int32_t list, int32_t index) {
  QWidget* viewport = ListViewport(dialog, list);
  if (viewport == nullptr) return;
  QTest::mouseDClick(viewport, Qt::LeftButton, Qt::NoModifier, EntryCentre(dialog, list, index));
}

void DragEntry(WindowId dialog, int32_t list, int32_t from, int32_t to) {
  QWidget* viewport = ListViewport(dialog, list);
  if (viewport == nullptr) return;
  // Pressed above the middle and released below it, so that the next drag's press is no double
  // click of this one's release.
  const QPoint start = EntryCentre(dialog, list, from) - QPoint(0, 20);
  QPoint end = EntryCentre(dialog, list, to) + QPoint(0, 20);
  if (to < 0) {
    // Below the last entry, inside the list where it has room.
    ViewRect last{0, 0, 0, 0};
    (void)QtListItemRect(dialog, list, ListCount(dialog, list) - 1, &last);
    end = QPoint(viewport->width() / 2, std::min(last.bottom + 10, viewport->height() - 2));
  }
  QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, start);
  for (int i = 1; i <= 4; ++i) QTest::mouseMove(viewport, start + (end - start) * i / 4);
  QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, end);
}

void ClickArrow(WindowId dialog, int32_t updown, int delta) {
  QWidget* w = Widget(dialog, updown);
  if (w == nullptr) return;
  const QList<QToolButton*> arrows = w->findChildren<QToolButton*>();
  for (QToolButton* arrow : arrows) {
    if (arrow->arrowType() == (delta > 0 ? Qt::UpArrow : Qt::DownArrow))
      QTest::mouseClick(arrow, Qt::LeftButton);
  }
}

void CloseBox(WindowId dialog) {
  if (auto* d = qobject_cast<QDialog*>(QtDialogWidget(dialog))) d->close();
}

std::string WindowTitle(WindowId dialog) {
  QWidget* w = QtDialogWidget(dialog);
  return w != nullptr ? w->windowTitle().toStdString() : std::string();
}

namespace {

// One look for the file chooser; the next one is a timer of its own while it is not open yet.
void TryAnswerFileChooser(const std::string& path, int left) {
  QFileDialog* chooser = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    auto* dialog = qobject_cast<QFileDialog*>(w);
    if (dialog != nullptr && dialog->isVisible()) chooser = dialog;
  }
  if (chooser == nullptr) {
    if (left > 0)
      QTimer::singleShot(kPollMs, [path, left] { TryAnswerFileChooser(path, left - 1); });
    return;
  }
  const QFileInfo file(QString::fromStdString(path));
  chooser->setDirectory(file.absolutePath());
  // What the user types into the file name field (selectFile leaves a focused field alone).
  auto* name = chooser->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  if (name != nullptr) {
    name->setText(file.fileName());
  } else {
    chooser->selectFile(file.fileName());
  }
  static_cast<QDialog*>(chooser)->accept();
}

}  // namespace

void AnswerFileChooser(const std::string& path) {
  QTimer::singleShot(kPollMs, [path] { TryAnswerFileChooser(path, kPatienceMs / kPollMs); });
}

}  // namespace segora::qttest
