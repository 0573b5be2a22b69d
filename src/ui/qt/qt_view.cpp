// SPDX-License-Identifier: MIT
// The Qt view's table of operations: each call of the dialogs' logic on a window or control done
// on the widgets, the modal loop, the message box, timers, cursors and the mouse capture.
#include "ui/qt/qt_view.h"

#include <QApplication>
#include <QBitmap>
#include <QCheckBox>
#include <QDesktopServices>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScreen>
#include <QUrl>
#include <algorithm>
#include <cstring>

#include "ui/qt/qt_view_internal.h"

namespace segora::qtview {

QtViewState& State() {
  static QtViewState state;
  return state;
}

QtDialog* FindDialog(WindowId id) {
  for (QtDialog* d : State().dialogs)
    if (d->id == id) return d;
  return nullptr;
}

QColor ToQColor(uint32_t colour) {
  return QColor(static_cast<int>(colour & 0xFF), static_cast<int>((colour >> 8) & 0xFF),
                static_cast<int>((colour >> 16) & 0xFF));
}

int64_t ReadUnsigned(const QString& text) {
  int64_t value = 0;
  for (QChar ch : text.trimmed()) {
    if (ch < '0' || ch > '9') break;
    value = std::min<int64_t>(value * 10 + (ch.unicode() - '0'), 0xFFFFFFFFll);
  }
  return value;
}

namespace {

// The first of the families that is installed; the last one stands in when none is.
QString InstalledFamily(std::initializer_list<const char*> families) {
  for (const char* f : families) {
    if (QFontDatabase::hasFamily(QString::fromUtf8(f))) return QString::fromUtf8(f);
  }
  return QString::fromUtf8(*(families.end() - 1));
}

}  // namespace

QFont ViewFont(int32_t font) {
  // The templates' fonts where they are installed, else metric-compatible stand-ins.
  static const QString dialog =
      InstalledFamily({"MS Sans Serif", "Liberation Sans", "DejaVu Sans"});
  static const QString label = InstalledFamily({"Arial", "Liberation Sans", "DejaVu Sans"});
  static const QString title =
      InstalledFamily({"Times New Roman", "Liberation Serif", "DejaVu Serif"});
  QFont f;
  switch (font) {
    case kFontLabel:
      f.setFamily(label);
      f.setPixelSize(13);
      break;
    case kFontTitle:
      f.setFamily(title);
      f.setPixelSize(28);
      f.setBold(true);
      break;
    default:
      f.setFamily(dialog);
      f.setPixelSize(11);  // 8 points at 96 dots per inch
      break;
  }
  f.setStyleStrategy(QFont::PreferAntialias);
  return f;
}

namespace {

QtControl* Control(WindowId dialog, int32_t control) {
  QtDialog* d = FindDialog(dialog);
  return d != nullptr ? d->Find(control) : nullptr;
}

QtControl* ControlOfKind(WindowId dialog, int32_t control, ControlKind kind) {
  QtDialog* d = FindDialog(dialog);
  return d != nullptr ? d->FindKind(control, kind) : nullptr;
}

int32_t CopyText(const QString& from, char* text, int32_t capacity) {
  if (text == nullptr || capacity <= 0) return 0;
  const QByteArray bytes = from.toUtf8();
  const int32_t n = std::min<int32_t>(static_cast<int32_t>(bytes.size()), capacity - 1);
  std::memcpy(text, bytes.constData(), static_cast<size_t>(n));
  text[n] = '\0';
  return n;
}

QWidget* OwnerWidget(WindowId owner) {
  if (owner == 0) return QApplication::activeModalWidget();
  if (QtDialog* d = FindDialog(owner)) return d;
  return QWidget::find(static_cast<WId>(owner));
}

// ---- Dialogs and windows ---------------------------------------------------------------------

int32_t RunModalOp(void* /*self*/, WindowId owner, const DialogClass* dialog, void* state) {
  if (dialog == nullptr || dialog->dialog_template == nullptr) return -1;
  QtViewState& view = State();
  const WindowId id = view.next_id++;
  QPointer<QtDialog> d = new QtDialog(OwnerWidget(owner), id, dialog, state);
  d->setModal(true);
  view.dialogs.push_back(d);
  DialogEvent init{};
  init.kind = DialogEventKind::kInit;
  d->Send(init);
  if (d.isNull()) return -1;
  // Labels and check boxes are transparent over the dialog's ground where the logic says so,
  // else on the face colour.
  for (QtControl& c : d->controls) {
    if (c.kind != ControlKind::kStatic && c.kind != ControlKind::kCheckBox) continue;
    DialogEvent ask{};
    ask.kind = DialogEventKind::kControlColour;
    ask.control = c.id;
    ask.control_kind = c.kind;
    c.widget->setAutoFillBackground(d->Send(ask) == 0);
  }
  if (!d->ended) {
    d->in_loop = true;
    d->exec();
    d->in_loop = false;
  }
  if (d.isNull()) return -1;
  if (!d->ended) d->End(0);
  d->hide();
  DialogEvent destroy{};
  destroy.kind = DialogEventKind::kDestroy;
  d->Send(destroy);
  const int32_t result = d->result;
  delete d.data();
  return result;
}

int EndDialogOp(void* /*self*/, WindowId dialog, int32_t result) {
  QtDialog* d = FindDialog(dialog);
  if (d == nullptr) return 0;
  d->End(result);
  return 1;
}

int32_t ShowMessageOp(void* self, WindowId owner, const char* text) {
  const DialogClass* box = State().services.message_box;
  if (box == nullptr) return 1;
  return RunModalOp(self, owner, box, const_cast<char*>(text != nullptr ? text : ""));
}

int HasControlOp(void* /*self*/, WindowId dialog, int32_t control) {
  return Control(dialog, control) != nullptr ? 1 : 0;
}

int GetWindowRectOp(void* /*self*/, WindowId window, ViewRect* rect) {
  QtDialog* d = FindDialog(window);
  if (d == nullptr) return 0;
  const QRect r = d->isVisible() ? d->frameGeometry() : d->geometry();
  *rect = ViewRect{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
  return 1;
}

int MoveWindowOp(void* /*self*/, WindowId window, int32_t x, int32_t y) {
  QtDialog* d = FindDialog(window);
  if (d == nullptr) return 0;
  d->move(x, y);
  return 1;
}

int GetScreenSizeOp(void* /*self*/, int32_t* width, int32_t* height) {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return 0;
  *width = screen->size().width();
  *height = screen->size().height();
  return 1;
}

int RepaintOp(void* /*self*/, WindowId dialog, int32_t control, int now) {
  QtDialog* d = FindDialog(dialog);
  if (d == nullptr) return 0;
  QWidget* w = d;
  if (control == 0) {
    d->InvalidateBackground();
  } else {
    QtControl* c = d->Find(control);
    if (c == nullptr) return 0;
    w = c->widget;
    if (auto* list = dynamic_cast<ListControl*>(w)) w = list->viewport();
  }
  if (now != 0 && w->isVisible()) {
    w->repaint();
  } else {
    w->update();
  }
  return 1;
}

int SetTimerOp(void* /*self*/, WindowId dialog, int32_t timer, uint32_t period_ms) {
  QtDialog* d = FindDialog(dialog);
  if (d == nullptr) return 0;
  d->StartTimer(timer, period_ms);
  return 1;
}

int KillTimerOp(void* /*self*/, WindowId dialog, int32_t timer) {
  QtDialog* d = FindDialog(dialog);
  if (d == nullptr) return 0;
  d->StopTimer(timer);
  return 1;
}

int SetWaitCursorOp(void* /*self*/, int on) {
  QtViewState& view = State();
  if ((on != 0) == view.wait_cursor) return 1;
  view.wait_cursor = on != 0;
  if (view.wait_cursor) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
  } else {
    QApplication::restoreOverrideCursor();
  }
  return 1;
}

int SetFocusOp(void* /*self*/, WindowId dialog, int32_t control) {
  QtControl* c = Control(dialog, control);
  if (c == nullptr) return 0;
  c->widget->setFocus(Qt::OtherFocusReason);
  return 1;
}

int32_t GetFocusOp(void* /*self*/, WindowId dialog) {
  QtDialog* d = FindDialog(dialog);
  if (d == nullptr) return 0;
  QtControl* c = d->FindWidget(d->focusWidget());
  return c != nullptr ? c->id : 0;
}

// ---- Every control ---------------------------------------------------------------------------

int32_t GetTextOp(void* /*self*/, WindowId dialog, int32_t control, char* text, int32_t capacity) {
  if (text != nullptr && capacity > 0) text[0] = '\0';
  QtDialog* d = FindDialog(dialog);
  if (d == nullptr) return 0;
  if (control == 0) return CopyText(d->windowTitle(), text, capacity);
  QtControl* c = d->Find(control);
  if (c == nullptr) return 0;
  switch (c->kind) {
    case ControlKind::kStatic:
      return CopyText(static_cast<QLabel*>(c->widget)->text(), text, capacity);
    case ControlKind::kEdit:
      return CopyText(static_cast<QLineEdit*>(c->widget)->text(), text, capacity);
    case ControlKind::kComboBox:
      return CopyText(static_cast<QComboBox*>(c->widget)->currentText(), text, capacity);
    case ControlKind::kCheckBox:
    case ControlKind::kPushButton:
    case ControlKind::kDefaultButton:
    case ControlKind::kOwnerDrawButton:
      return CopyText(static_cast<QAbstractButton*>(c->widget)->text(), text, capacity);
    case ControlKind::kUpDown:
      return CopyText(QString::fromUtf8(c->text.c_str()), text, capacity);
    case ControlKind::kListBox:
      return 0;
  }
  return 0;
}

int SetTextOp(void* /*self*/, WindowId dialog, int32_t control, const char* text) {
  QtDialog* d = FindDialog(dialog);
  if (d == nullptr || text == nullptr) return 0;
  const QString value = QString::fromUtf8(text);
  if (control == 0) {
    d->setWindowTitle(value);
    return 1;
  }
  QtControl* c = d->Find(control);
  if (c == nullptr) return 0;
  switch (c->kind) {
    case ControlKind::kStatic:
      static_cast<QLabel*>(c->widget)->setText(value);
      return 1;
    case ControlKind::kEdit:
      static_cast<QLineEdit*>(c->widget)->setText(value);
      return 1;
    case ControlKind::kComboBox:
      static_cast<QComboBox*>(c->widget)->setEditText(value);
      return 1;
    case ControlKind::kCheckBox:
    case ControlKind::kPushButton:
    case ControlKind::kDefaultButton:
    case ControlKind::kOwnerDrawButton:
      static_cast<QAbstractButton*>(c->widget)->setText(value);
      return 1;
    case ControlKind::kUpDown:
      c->text = text;
      return 1;
    case ControlKind::kListBox:
      return 0;
  }
  return 0;
}

int GetCheckOp(void* /*self*/, WindowId dialog, int32_t control) {
  QtControl* c = ControlOfKind(dialog, control, ControlKind::kCheckBox);
  return c != nullptr && static_cast<QCheckBox*>(c->widget)->isChecked() ? 1 : 0;
}

int SetCheckOp(void* /*self*/, WindowId dialog, int32_t control, int checked) {
  QtControl* c = ControlOfKind(dialog, control, ControlKind::kCheckBox);
  if (c == nullptr) return 0;
  static_cast<QCheckBox*>(c->widget)->setChecked(checked != 0);
  return 1;
}

int IsEnabledOp(void* /*self*/, WindowId dialog, int32_t control) {
  QtControl* c = Control(dialog, control);
  return c != nullptr && c->widget->isEnabledTo(c->widget->window()) ? 1 : 0;
}

int EnableOp(void* /*self*/, WindowId dialog, int32_t control, int enabled) {
  QtControl* c = Control(dialog, control);
  if (c == nullptr) return 0;
  c->widget->setEnabled(enabled != 0);
  return 1;
}

int ShowOp(void* /*self*/, WindowId dialog, int32_t control, int visible) {
  QtControl* c = Control(dialog, control);
  if (c == nullptr) return 0;
  c->widget->setVisible(visible != 0);
  return 1;
}

// ---- Combo boxes -----------------------------------------------------------------------------

QComboBox* Combo(WindowId dialog, int32_t control) {
  QtControl* c = ControlOfKind(dialog, control, ControlKind::kComboBox);
  return c != nullptr ? static_cast<QComboBox*>(c->widget) : nullptr;
}

int ComboResetOp(void* /*self*/, WindowId dialog, int32_t control) {
  QComboBox* combo = Combo(dialog, control);
  if (combo == nullptr) return 0;
  combo->clear();
  return 1;
}

int32_t ComboAddOp(void* /*self*/, WindowId dialog, int32_t control, const char* text) {
  QComboBox* combo = Combo(dialog, control);
  if (combo == nullptr || text == nullptr) return -1;
  // Adding to an empty combo must not select the entry, as the system's combo does not.
  const int before = combo->currentIndex();
  combo->addItem(QString::fromUtf8(text));
  if (before == -1) combo->setCurrentIndex(-1);
  return combo->count() - 1;
}

int32_t ComboCountOp(void* /*self*/, WindowId dialog, int32_t control) {
  QComboBox* combo = Combo(dialog, control);
  return combo != nullptr ? combo->count() : -1;
}

int32_t ComboItemTextOp(void* /*self*/, WindowId dialog, int32_t control, int32_t index, char* text,
                        int32_t capacity) {
  if (text != nullptr && capacity > 0) text[0] = '\0';
  QComboBox* combo = Combo(dialog, control);
  if (combo == nullptr || index < 0 || index >= combo->count()) return 0;
  return CopyText(combo->itemText(index), text, capacity);
}

int32_t ComboGetSelectionOp(void* /*self*/, WindowId dialog, int32_t control) {
  QComboBox* combo = Combo(dialog, control);
  return combo != nullptr ? combo->currentIndex() : -1;
}

int ComboSetSelectionOp(void* /*self*/, WindowId dialog, int32_t control, int32_t index) {
  QComboBox* combo = Combo(dialog, control);
  if (combo == nullptr || index < -1 || index >= combo->count()) return 0;
  combo->setCurrentIndex(index);
  return 1;
}

// ---- List boxes ------------------------------------------------------------------------------

ListControl* List(WindowId dialog, int32_t control) {
  QtControl* c = ControlOfKind(dialog, control, ControlKind::kListBox);
  return c != nullptr ? static_cast<ListControl*>(c->widget) : nullptr;
}

bool ValidIndex(const ListControl* list, int32_t index) {
  return index >= 0 && index < static_cast<int32_t>(list->entries.size());
}

int32_t ListInsertOp(void* /*self*/, WindowId dialog, int32_t control, int32_t index,
                     const char* text) {
  ListControl* list = List(dialog, control);
  if (list == nullptr || text == nullptr) return -1;
  const int32_t count = static_cast<int32_t>(list->entries.size());
  if (index == -1) index = count;
  if (index < 0 || index > count) return -1;
  list->entries.insert(list->entries.begin() + index, ListEntry{text, 0, false});
  if (list->caret >= index) list->caret++;
  list->EntriesChanged();
  return index;
}

int32_t ListDeleteOp(void* /*self*/, WindowId dialog, int32_t control, int32_t index) {
  ListControl* list = List(dialog, control);
  if (list == nullptr || !ValidIndex(list, index)) return -1;
  list->entries.erase(list->entries.begin() + index);
  const int32_t count = static_cast<int32_t>(list->entries.size());
  if (list->caret > index) list->caret--;
  if (list->caret >= count) list->caret = count - 1;
  list->EntriesChanged();
  return count;
}

int32_t ListCountOp(void* /*self*/, WindowId dialog, int32_t control) {
  ListControl* list = List(dialog, control);
  return list != nullptr ? static_cast<int32_t>(list->entries.size()) : -1;
}

int32_t ListGetTextOp(void* /*self*/, WindowId dialog, int32_t control, int32_t index, char* text,
                      int32_t capacity) {
  if (text != nullptr && capacity > 0) text[0] = '\0';
  ListControl* list = List(dialog, control);
  if (list == nullptr || !ValidIndex(list, index)) return 0;
  return CopyText(QString::fromUtf8(list->entries[static_cast<size_t>(index)].text.c_str()), text,
                  capacity);
}

int ListGetDataOp(void* /*self*/, WindowId dialog, int32_t control, int32_t index, uint32_t* data) {
  ListControl* list = List(dialog, control);
  if (list == nullptr || !ValidIndex(list, index)) return 0;
  *data = list->entries[static_cast<size_t>(index)].data;
  return 1;
}

int ListSetDataOp(void* /*self*/, WindowId dialog, int32_t control, int32_t index, uint32_t data) {
  ListControl* list = List(dialog, control);
  if (list == nullptr || !ValidIndex(list, index)) return 0;
  list->entries[static_cast<size_t>(index)].data = data;
  list->viewport()->update();
  return 1;
}

int32_t ListGetSelectionOp(void* /*self*/, WindowId dialog, int32_t control) {
  ListControl* list = List(dialog, control);
  if (list == nullptr) return -1;
  if ((static_cast<const QtControl*>(Control(dialog, control))->style & kStyleMultiSelect) != 0) {
    return ValidIndex(list, list->caret) && list->entries[static_cast<size_t>(list->caret)].selected
               ? list->caret
               : -1;
  }
  for (size_t i = 0; i < list->entries.size(); ++i)
    if (list->entries[i].selected) return static_cast<int32_t>(i);
  return -1;
}

int ListSetSelectionOp(void* /*self*/, WindowId dialog, int32_t control, int32_t index) {
  ListControl* list = List(dialog, control);
  if (list == nullptr || (index != -1 && !ValidIndex(list, index))) return 0;
  list->SelectOnly(index);
  return 1;
}

int ListIsSelectedOp(void* /*self*/, WindowId dialog, int32_t control, int32_t index) {
  ListControl* list = List(dialog, control);
  if (list == nullptr || !ValidIndex(list, index)) return 0;
  return list->entries[static_cast<size_t>(index)].selected ? 1 : 0;
}

int ListSelectOp(void* self, WindowId dialog, int32_t control, int32_t index, int selected) {
  ListControl* list = List(dialog, control);
  if (list == nullptr || !ValidIndex(list, index)) return 0;
  if ((Control(dialog, control)->style & kStyleMultiSelect) == 0 && selected != 0)
    return ListSetSelectionOp(self, dialog, control, index);
  list->entries[static_cast<size_t>(index)].selected = selected != 0;
  list->viewport()->update();
  return 1;
}

int32_t ListGetCaretOp(void* /*self*/, WindowId dialog, int32_t control) {
  ListControl* list = List(dialog, control);
  return list != nullptr && ValidIndex(list, list->caret) ? list->caret : -1;
}

int ListSetCaretOp(void* /*self*/, WindowId dialog, int32_t control, int32_t index) {
  ListControl* list = List(dialog, control);
  if (list == nullptr || !ValidIndex(list, index)) return 0;
  list->caret = index;
  list->viewport()->update();
  return 1;
}

int ListSetItemHeightOp(void* /*self*/, WindowId dialog, int32_t control, int32_t height) {
  ListControl* list = List(dialog, control);
  if (list == nullptr || height <= 0) return 0;
  list->item_height = height;
  list->EntriesChanged();
  return 1;
}

// ---- Up-downs --------------------------------------------------------------------------------

int UpDownGetRangeOp(void* /*self*/, WindowId dialog, int32_t control, int32_t* minimum,
                     int32_t* maximum) {
  QtControl* c = ControlOfKind(dialog, control, ControlKind::kUpDown);
  if (c == nullptr) return 0;
  *minimum = c->minimum;
  *maximum = c->maximum;
  return 1;
}

int UpDownSetRangeOp(void* /*self*/, WindowId dialog, int32_t control, int32_t minimum,
                     int32_t maximum) {
  QtControl* c = ControlOfKind(dialog, control, ControlKind::kUpDown);
  if (c == nullptr) return 0;
  c->minimum = minimum;
  c->maximum = maximum;
  return 1;
}

int UpDownGetPositionOp(void* /*self*/, WindowId dialog, int32_t control, int32_t* position) {
  QtControl* c = ControlOfKind(dialog, control, ControlKind::kUpDown);
  if (c == nullptr) return 0;
  *position = c->position;
  return 1;
}

int UpDownSetPositionOp(void* /*self*/, WindowId dialog, int32_t control, int32_t position) {
  QtControl* c = ControlOfKind(dialog, control, ControlKind::kUpDown);
  if (c == nullptr) return 0;
  c->position = position;
  return 1;
}

// ---- Drawing services ------------------------------------------------------------------------

int SetOwnerDrawOp(void* /*self*/, WindowId dialog, int32_t control, int on) {
  QtControl* c = Control(dialog, control);
  if (c == nullptr) return 0;
  c->owner_draw = on != 0;
  c->widget->update();
  return 1;
}

int GetControlRectOp(void* /*self*/, WindowId dialog, int32_t control, ViewRect* rect) {
  QtControl* c = Control(dialog, control);
  if (c == nullptr) return 0;
  const QRect r = c->widget->geometry();
  *rect = ViewRect{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
  return 1;
}

int SetControlSizeOp(void* /*self*/, WindowId dialog, int32_t control, int32_t width,
                     int32_t height) {
  QtControl* c = Control(dialog, control);
  if (c == nullptr || width < 0 || height < 0) return 0;
  c->widget->resize(width, height);
  return 1;
}

int GetControlDataOp(void* /*self*/, WindowId dialog, int32_t control, uint32_t* data) {
  QtControl* c = Control(dialog, control);
  if (c == nullptr) return 0;
  *data = c->data;
  return 1;
}

int SetControlDataOp(void* /*self*/, WindowId dialog, int32_t control, uint32_t data) {
  QtControl* c = Control(dialog, control);
  if (c == nullptr) return 0;
  c->data = data;
  return 1;
}

int SetControlFontOp(void* /*self*/, WindowId dialog, int32_t control, int32_t font) {
  QtControl* c = Control(dialog, control);
  if (c == nullptr || font < kFontDialog || font > kFontTitle) return 0;
  c->font = font;
  c->widget->setFont(font == kFontDialog ? FindDialog(dialog)->font() : ViewFont(font));
  return 1;
}

int SystemColourOp(void* /*self*/, int32_t index, uint32_t* colour) {
  if (index < 0 || index >= kSystemColourCount) return 0;
  *colour = kDefaultSystemColours[index];
  return 1;
}

int DrawTextOp(void* /*self*/, WindowId /*dialog*/, const OwnerDrawRequest* request,
               const OwnerDrawText* text) {
  QtViewState& view = State();
  // Texts belong to the item being drawn; outside a drawing there is nothing to draw them on.
  if (view.painting == nullptr || request == nullptr || text == nullptr || text->text == nullptr)
    return 0;
  view.texts.push_back({text->text, text->rect, text->colour, text->format, text->font});
  return 1;
}

int MeasureTextOp(void* /*self*/, WindowId /*dialog*/, int32_t font, const char* text,
                  int32_t* width, int32_t* height) {
  if (font < kFontDialog || font > kFontTitle || text == nullptr) return 0;
  const QFontMetrics metrics(ViewFont(font));
  if (width != nullptr) *width = metrics.horizontalAdvance(QString::fromUtf8(text));
  if (height != nullptr) *height = metrics.height();
  return 1;
}

int PostCommandOp(void* /*self*/, WindowId dialog, int32_t control, int32_t notification) {
  QtDialog* d = FindDialog(dialog);
  if (d == nullptr) return 0;
  // Queued on the dialog: it arrives once the current event is handled, and never after the
  // dialog has gone.
  QMetaObject::invokeMethod(
      d, [d, control, notification] { d->SendCommand(control, notification); },
      Qt::QueuedConnection);
  return 1;
}

int OpenWebPageOp(void* /*self*/, const char* address) {
  if (address == nullptr) return 0;
  return QDesktopServices::openUrl(QUrl(QString::fromUtf8(address))) ? 1 : 0;
}

// ---- Mouse tracking --------------------------------------------------------------------------

int32_t ListItemFromPointOp(void* /*self*/, WindowId dialog, int32_t control, int32_t screen_x,
                            int32_t screen_y, int autoscroll) {
  ListControl* list = List(dialog, control);
  if (list == nullptr) return -1;
  const QPoint client = list->viewport()->mapFromGlobal(QPoint(screen_x, screen_y));
  const int height = list->viewport()->height();
  if (client.y() < 0 || client.y() >= height) {
    if (autoscroll != 0) list->SetTopIndex(list->TopIndex() + (client.y() < 0 ? -1 : 1));
    return -1;
  }
  return list->ItemAt(client);
}

int ListGetItemRectOp(void* /*self*/, WindowId dialog, int32_t control, int32_t index,
                      ViewRect* rect) {
  ListControl* list = List(dialog, control);
  if (list == nullptr || !ValidIndex(list, index)) return 0;
  *rect = list->ItemRect(index);
  return 1;
}

int SetCaptureOp(void* /*self*/, WindowId dialog, int32_t control) {
  if (Control(dialog, control) == nullptr) return 0;
  // While the button is held Qt sends every mouse event to the pressed widget already.
  State().capture_dialog = dialog;
  State().capture_control = control;
  return 1;
}

int ReleaseCaptureOp(void* /*self*/) {
  State().capture_dialog = 0;
  State().capture_control = 0;
  return 1;
}

int HasCaptureOp(void* /*self*/, WindowId dialog, int32_t control) {
  return State().capture_dialog == dialog && State().capture_control == control ? 1 : 0;
}

QCursor ResourceCursor(const CursorResource& resource) {
  QImage bits(resource.width, resource.height, QImage::Format_ARGB32);
  bits.fill(Qt::transparent);
  for (int y = 0; y < resource.height; ++y) {
    const char* row = resource.rows[y];
    for (int x = 0; x < resource.width && row[x] != '\0'; ++x) {
      if (row[x] == '#') bits.setPixel(x, y, qRgba(0, 0, 0, 255));
      if (row[x] == 'o') bits.setPixel(x, y, qRgba(255, 255, 255, 255));
    }
  }
  return QCursor(QPixmap::fromImage(bits), resource.hot_x, resource.hot_y);
}

int SetCursorOp(void* /*self*/, int32_t cursor) {
  QtViewState& view = State();
  if (view.cursor_override) {
    QApplication::restoreOverrideCursor();
    view.cursor_override = false;
  }
  view.cursor = cursor;
  if (cursor == kCursorArrow) return 1;
  const CursorResource* drag = view.services.drag_cursor;
  if (cursor == kCursorNotAllowed) {
    QApplication::setOverrideCursor(Qt::ForbiddenCursor);
  } else if (drag != nullptr && cursor == drag->id) {
    QApplication::setOverrideCursor(ResourceCursor(*drag));
  } else {
    return 0;
  }
  view.cursor_override = true;
  return 1;
}

const ViewOps kQtOps = SEGORA_VIEW_TABLE;

}  // namespace
}  // namespace segora::qtview

extern "C" const segora::View* SegoraQtView(const segora::QtViewServices* services) {
  using segora::qtview::State;
  if (services == nullptr || services->size < sizeof(segora::QtViewServices) ||
      services->create_canvas == nullptr || services->lock_block == nullptr ||
      services->unlock_block == nullptr || services->free_block == nullptr)
    return nullptr;
  // Widgets need a widget application; a console or GUI-only Qt application gets none.
  if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) return nullptr;
  State().services = *services;
  State().view = segora::View{&segora::qtview::kQtOps, &State()};
  return &State().view;
}

namespace segora {

QWidget* QtDialogWidget(WindowId dialog) {
  return qtview::FindDialog(dialog);
}

QWidget* QtControlWidget(WindowId dialog, int32_t control) {
  qtview::QtDialog* d = qtview::FindDialog(dialog);
  qtview::QtControl* c = d != nullptr ? d->Find(control) : nullptr;
  return c != nullptr ? c->widget : nullptr;
}

WindowId QtTopDialog() {
  const auto& dialogs = qtview::State().dialogs;
  return dialogs.empty() ? 0 : dialogs.back()->id;
}

int32_t QtDialogTemplateId(WindowId dialog) {
  qtview::QtDialog* d = qtview::FindDialog(dialog);
  return d != nullptr ? d->dialog_class->dialog_template->id : -1;
}

int QtListItemRect(WindowId dialog, int32_t control, int32_t index, ViewRect* rect) {
  return qtview::ListGetItemRectOp(nullptr, dialog, control, index, rect);
}

int32_t QtCurrentCursor() {
  return qtview::State().cursor;
}

}  // namespace segora
