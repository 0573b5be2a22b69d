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
#include <cmath>
#include <cstring>

#include "ui/qt/qt_view_internal.h"

namespace segora::qtview {

// The single state behind all operations, made on first use. The operations reach it here and
// ignore their self argument, and nothing locks it, so they belong on the thread of the Qt
// application.
QtViewState& State() {
  static QtViewState state;
  return state;
}

// Null when no listed dialog has the id. Ids come from a counter in RunModalOp and not from
// addresses, so an id kept after its dialog has gone does not name a newer dialog.
QtDialog* FindDialog(WindowId id) {
  for (QtDialog* d : State().dialogs)
    if (d->id == id) return d;
  return nullptr;
}

// Red is in the lowest byte, then green, then blue: 0x000080FF becomes red 255, green 128, blue 0.
// The top byte is ignored.
QColor ToQColor(uint32_t colour) {
  return QColor(static_cast<int>(colour & 0xFF), static_cast<int>((colour >> 8) & 0xFF),
                static_cast<int>((colour >> 16) & 0xFF));
}

// Reads the leading digits and stops at the first other character: "12a" gives 12, while "-5" and
// an empty text give 0. The cap of 4294967295 is applied at each digit, so the 64-bit value cannot
// overflow however long the text is.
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
  // Needs a list with at least one family, since it reads the entry before the end.
  return QString::fromUtf8(*(families.end() - 1));
}

}  // namespace

// The families are looked up once and kept, so the first call must come when the Qt application
// runs. Sizes are in pixels, so they do not follow the desktop's dots per inch: 8 points are 8 *
// 96 / 72 = 10.67, rounded to 11. An unknown font number gets the dialog font.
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

// Points into the dialog itself, so it must not be kept past a call that could delete the dialog.
ModelDialog* Model(WindowId dialog) {
  QtDialog* d = FindDialog(dialog);
  return d != nullptr ? &d->model : nullptr;
}

// Shows what an operation changed in the model; passes its result on.
int Synced(WindowId dialog, int32_t control, int result) {
  // The model has already been changed by now, as the call that changes it is evaluated as the
  // argument. The dialog is looked up afresh and skipped if it has gone. A failed change is synced
  // too, which shows the unchanged model again.
  if (QtDialog* d = FindDialog(dialog)) d->Sync(control);
  return result;
}

// Copies at most capacity - 1 bytes and ends them with a zero, returning the bytes copied: "hello"
// into 4 bytes gives "hel" and 3. When from is null the buffer is left untouched, so callers empty
// it beforehand.
int32_t CopyText(const std::string* from, char* text, int32_t capacity) {
  if (text == nullptr || capacity <= 0 || from == nullptr) return 0;
  const int32_t n = std::min<int32_t>(static_cast<int32_t>(from->size()), capacity - 1);
  std::memcpy(text, from->data(), static_cast<size_t>(n));
  text[n] = '\0';
  return n;
}

// Length and capacity count UTF-8 bytes, not characters: an e with an acute accent takes two.
int32_t CopyText(const QString& from, char* text, int32_t capacity) {
  if (text == nullptr || capacity <= 0) return 0;
  const QByteArray bytes = from.toUtf8();
  const int32_t n = std::min<int32_t>(static_cast<int32_t>(bytes.size()), capacity - 1);
  std::memcpy(text, bytes.constData(), static_cast<size_t>(n));
  text[n] = '\0';
  return n;
}

// No owner means the modal dialog now in front, if there is one, so a nested dialog still gets a
// parent. Ids of the view's own dialogs are tried before the value is taken for a native window;
// that search finds only Qt widgets of this process and gives null for other windows.
QWidget* OwnerWidget(WindowId owner) {
  if (owner == 0) return QApplication::activeModalWidget();
  if (QtDialog* d = FindDialog(owner)) return d;
  return QWidget::find(static_cast<WId>(owner));
}

// ---- Dialogs and windows ---------------------------------------------------------------------

int32_t RunModalOp(void* /*self*/, WindowId owner, const DialogClass* dialog, void* state) {
  // Returns -1 when the dialog cannot be run or is deleted under way, else the dialog's result.
  if (dialog == nullptr || dialog->dialog_template == nullptr) return -1;
  QtViewState& view = State();
  const WindowId id = view.next_id++;
  // Guarded because the logic's handlers, or the end of the parent widget, can delete the dialog
  // while this function is still at work on it.
  QPointer<QtDialog> d = new QtDialog(OwnerWidget(owner), id, dialog, state);
  d->setModal(true);
  // Listed before kInit is sent: the handler fills the controls through operations that find the
  // dialog by its id.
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
  if (!d.isNull()) d->Sync(0);
  if (!d.isNull() && d->devicePixelRatioF() != 1) d->FitCaptions();
  // The logic may have ended the dialog during kInit; then no play is queued. The play itself
  // starts only once exec runs the loop.
  if (!d.isNull() && !d->ended) StartScriptPlay(d);
  if (!d->ended) {
    d->in_loop = true;
    d->exec();
    d->in_loop = false;
  }
  if (d.isNull()) return -1;
  // The loop can be left without EndDialogOp having been called; that counts as ending with 0.
  if (!d->ended) d->End(0);
  // The dialog is hidden first, but kDestroy is sent while it is still alive and listed, so the
  // logic can read its controls one last time.
  d->hide();
  DialogEvent destroy{};
  destroy.kind = DialogEventKind::kDestroy;
  d->Send(destroy);
  // Taken out before the delete, as the result is stored in the dialog.
  const int32_t result = d->result;
  delete d.data();
  return result;
}

// Does not delete the dialog: RunModalOp, further up the call stack, still needs it for the result
// and does that itself.
int EndDialogOp(void* /*self*/, WindowId dialog, int32_t result) {
  QtDialog* d = FindDialog(dialog);
  if (d == nullptr) return 0;
  d->End(result);
  return 1;
}

// The message box is an ordinary dialog class run through RunModalOp, with the text passed as its
// state; the const_cast is there only because state is an untyped pointer. The call returns after
// the box has closed, so the text need not live longer. Without a message box class it answers 1
// and shows nothing.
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
  // The frame with its title bar is known only once the dialog is shown; before that the inner
  // area has to do. Right and bottom are exclusive: left 10 and width 100 give 110, where
  // QRect::right() would say 109.
  const QRect r = d->isVisible() ? d->frameGeometry() : d->geometry();
  *rect = ViewRect{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
  return 1;
}

// Places the corner of the frame, which matches the left and top that GetWindowRectOp gives for a
// visible dialog.
int MoveWindowOp(void* /*self*/, WindowId window, int32_t x, int32_t y) {
  QtDialog* d = FindDialog(window);
  if (d == nullptr) return 0;
  d->move(x, y);
  return 1;
}

// The whole primary screen, with any space taken by desktop panels included.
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
    // A list box draws its entries on its viewport, so updating the outer widget would not redraw
    // them.
    if (auto* list = dynamic_cast<ListControl*>(w)) w = list->viewport();
  }
  // repaint draws before it returns; update only queues a paint, and Qt merges several of those
  // into one. A hidden widget has nothing to draw at once, so it takes the second way even when
  // now is set.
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
  // Qt stacks override cursors. Without this test, two calls with on and one with off would leave
  // a wait cursor behind, so only a change of state touches the stack.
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
  return Synced(dialog, control, SetModelFocus(Model(dialog), control));
}

// The focus as the model has it, not Qt's own focus widget, so it answers even while the window is
// inactive. 0 means no control or no such dialog.
int32_t GetFocusOp(void* /*self*/, WindowId dialog) {
  const ModelDialog* model = Model(dialog);
  return model != nullptr ? model->focus : 0;
}

// ---- Every control ---------------------------------------------------------------------------

int32_t GetTextOp(void* /*self*/, WindowId dialog, int32_t control, char* text, int32_t capacity) {
  // Emptied first, so the caller has a terminated string on every failure below.
  if (text != nullptr && capacity > 0) text[0] = '\0';
  QtDialog* d = FindDialog(dialog);
  if (d == nullptr) return 0;
  if (control == 0) return CopyText(d->windowTitle(), text, capacity);
  const ModelControl* c = d->Model(control);
  // A list box has entries instead of a text; ListGetTextOp reads those.
  if (c == nullptr || c->kind == ControlKind::kListBox) return 0;
  return CopyText(ModelText(&d->model, control), text, capacity);
}

int SetTextOp(void* /*self*/, WindowId dialog, int32_t control, const char* text) {
  QtDialog* d = FindDialog(dialog);
  if (d == nullptr || text == nullptr) return 0;
  if (control == 0) {
    d->setWindowTitle(QString::fromUtf8(text));
    return 1;
  }
  const ModelControl* c = d->Model(control);
  if (c == nullptr || c->kind == ControlKind::kListBox) return 0;
  // Setting a text reports the change to the logic through the sink, and the logic may delete the
  // dialog in answer. The result is returned either way, but the widgets are synced only if the
  // dialog is still there.
  QPointer<QtDialog> alive(d);
  const int done = SetModelText(&d->model, control, text, d->Sink());
  if (!alive.isNull()) d->Sync(control);
  return done;
}

// Getters like this one read the model alone; setters change the model and let Synced bring the
// widget into line, so the widget is never the source of a value.
int GetCheckOp(void* /*self*/, WindowId dialog, int32_t control) {
  return ModelCheck(Model(dialog), control);
}

int SetCheckOp(void* /*self*/, WindowId dialog, int32_t control, int checked) {
  return Synced(dialog, control, SetModelCheck(Model(dialog), control, checked));
}

int IsEnabledOp(void* /*self*/, WindowId dialog, int32_t control) {
  return ModelEnabled(Model(dialog), control);
}

int EnableOp(void* /*self*/, WindowId dialog, int32_t control, int enabled) {
  return Synced(dialog, control, EnableModelControl(Model(dialog), control, enabled));
}

int ShowOp(void* /*self*/, WindowId dialog, int32_t control, int visible) {
  return Synced(dialog, control, ShowModelControl(Model(dialog), control, visible));
}

// ---- Combo boxes -----------------------------------------------------------------------------

int ComboResetOp(void* /*self*/, WindowId dialog, int32_t control) {
  return Synced(dialog, control, ModelComboReset(Model(dialog), control));
}

int32_t ComboAddOp(void* /*self*/, WindowId dialog, int32_t control, const char* text) {
  return Synced(dialog, control, ModelComboAdd(Model(dialog), control, text));
}

int32_t ComboCountOp(void* /*self*/, WindowId dialog, int32_t control) {
  return ModelComboCount(Model(dialog), control);
}

int32_t ComboItemTextOp(void* /*self*/, WindowId dialog, int32_t control, int32_t index, char* text,
                        int32_t capacity) {
  if (text != nullptr && capacity > 0) text[0] = '\0';
  // An item the model does not have comes back as null, and CopyText turns that into 0 with the
  // buffer left empty.
  return CopyText(ModelComboItem(Model(dialog), control, index), text, capacity);
}

int32_t ComboGetSelectionOp(void* /*self*/, WindowId dialog, int32_t control) {
  return ModelComboSelection(Model(dialog), control);
}

int ComboSetSelectionOp(void* /*self*/, WindowId dialog, int32_t control, int32_t index) {
  return Synced(dialog, control, ModelComboSelect(Model(dialog), control, index));
}

// ---- List boxes ------------------------------------------------------------------------------

int32_t ListInsertOp(void* /*self*/, WindowId dialog, int32_t control, int32_t index,
                     const char* text) {
  return Synced(dialog, control, ModelListInsert(Model(dialog), control, index, text));
}

int32_t ListDeleteOp(void* /*self*/, WindowId dialog, int32_t control, int32_t index) {
  return Synced(dialog, control, ModelListDelete(Model(dialog), control, index));
}

int32_t ListCountOp(void* /*self*/, WindowId dialog, int32_t control) {
  return ModelListCount(Model(dialog), control);
}

int32_t ListGetTextOp(void* /*self*/, WindowId dialog, int32_t control, int32_t index, char* text,
                      int32_t capacity) {
  if (text != nullptr && capacity > 0) text[0] = '\0';
  const ModelListEntry* e = ModelListItem(Model(dialog), control, index);
  // A missing entry and an entry with an empty text both give 0 and an empty buffer; ListGetDataOp
  // can tell them apart, as it fails for a missing entry.
  return e != nullptr ? CopyText(&e->text, text, capacity) : 0;
}

int ListGetDataOp(void* /*self*/, WindowId dialog, int32_t control, int32_t index, uint32_t* data) {
  const ModelListEntry* e = ModelListItem(Model(dialog), control, index);
  // On failure the caller's value stays as it was.
  if (e == nullptr) return 0;
  *data = e->data;
  return 1;
}

int ListSetDataOp(void* /*self*/, WindowId dialog, int32_t control, int32_t index, uint32_t data) {
  return Synced(dialog, control, ModelListSetData(Model(dialog), control, index, data));
}

int32_t ListGetSelectionOp(void* /*self*/, WindowId dialog, int32_t control) {
  return ModelListSelection(Model(dialog), control);
}

int ListSetSelectionOp(void* /*self*/, WindowId dialog, int32_t control, int32_t index) {
  return Synced(dialog, control, ModelListSetSelection(Model(dialog), control, index));
}

int ListIsSelectedOp(void* /*self*/, WindowId dialog, int32_t control, int32_t index) {
  const ModelListEntry* e = ModelListItem(Model(dialog), control, index);
  // An entry that does not exist counts as not selected.
  return e != nullptr && e->selected ? 1 : 0;
}

int ListSelectOp(void* /*self*/, WindowId dialog, int32_t control, int32_t index, int selected) {
  return Synced(dialog, control, ModelListSelect(Model(dialog), control, index, selected));
}

int32_t ListGetCaretOp(void* /*self*/, WindowId dialog, int32_t control) {
  return ModelListCaret(Model(dialog), control);
}

int ListSetCaretOp(void* /*self*/, WindowId dialog, int32_t control, int32_t index) {
  return Synced(dialog, control, ModelListSetCaret(Model(dialog), control, index));
}

int ListSetItemHeightOp(void* /*self*/, WindowId dialog, int32_t control, int32_t height) {
  return Synced(dialog, control, ModelListSetItemHeight(Model(dialog), control, height));
}

// ---- Up-downs --------------------------------------------------------------------------------

int UpDownGetRangeOp(void* /*self*/, WindowId dialog, int32_t control, int32_t* minimum,
                     int32_t* maximum) {
  return ModelUpDownRange(Model(dialog), control, minimum, maximum);
}

// The range and position of an up-down are changed in the model only; unlike the setters above,
// these do not sync a widget afterwards.
int UpDownSetRangeOp(void* /*self*/, WindowId dialog, int32_t control, int32_t minimum,
                     int32_t maximum) {
  return ModelUpDownSetRange(Model(dialog), control, minimum, maximum);
}

int UpDownGetPositionOp(void* /*self*/, WindowId dialog, int32_t control, int32_t* position) {
  return ModelUpDownPosition(Model(dialog), control, position);
}

int UpDownSetPositionOp(void* /*self*/, WindowId dialog, int32_t control, int32_t position) {
  return ModelUpDownSetPosition(Model(dialog), control, position);
}

// ---- Drawing services ------------------------------------------------------------------------

int SetOwnerDrawOp(void* /*self*/, WindowId dialog, int32_t control, int on) {
  return Synced(dialog, control, SetModelOwnerDraw(Model(dialog), control, on));
}

// Relative to the widget's parent, whereas GetWindowRectOp answers in screen coordinates. Right
// and bottom are exclusive here too.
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
  // A size of zero is allowed; a negative one is refused before anything changes.
  if (c == nullptr || width < 0 || height < 0) return 0;
  c->widget->resize(width, height);
  c->pixel_sized = true;
  return 1;
}

int GetControlDataOp(void* /*self*/, WindowId dialog, int32_t control, uint32_t* data) {
  const ModelControl* c = FindModelControl(Model(dialog), control);
  if (c == nullptr) return 0;
  *data = c->data;
  return 1;
}

// A number the logic keeps with a control. It lives in the model only and changes nothing on
// screen, so no sync is needed.
int SetControlDataOp(void* /*self*/, WindowId dialog, int32_t control, uint32_t data) {
  ModelControl* c = FindModelControl(Model(dialog), control);
  if (c == nullptr) return 0;
  c->data = data;
  return 1;
}

int SetControlFontOp(void* /*self*/, WindowId dialog, int32_t control, int32_t font) {
  QtControl* q = Control(dialog, control);
  ModelControl* c = FindModelControl(Model(dialog), control);
  // The range test relies on the font numbers running without gaps from kFontDialog to kFontTitle;
  // a font added outside that range would be refused here and in MeasureTextOp.
  if (q == nullptr || c == nullptr || font < kFontDialog || font > kFontTitle) return 0;
  c->font = font;
  // The dialog font is taken from the dialog itself, so the control matches its window whatever
  // font that has.
  q->widget->setFont(font == kFontDialog ? FindDialog(dialog)->font() : ViewFont(font));
  return 1;
}

// The colours come from a fixed table, not from the desktop's palette, so they are the same under
// every Qt style.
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
  // Queued with the drawing in progress, not painted here. The request is only tested for null;
  // place, colour and font come from the text record.
  view.texts.push_back({text->text, text->rect, text->colour, text->format, text->font});
  return 1;
}

int MeasureTextOp(void* /*self*/, WindowId /*dialog*/, int32_t font, const char* text,
                  int32_t* width, int32_t* height) {
  // Either output may be null when the caller wants only the other one.
  if (font < kFontDialog || font > kFontTitle || text == nullptr) return 0;
  const double ratio = State().painting_ratio;
  if (ratio == 1) {
    const QFontMetrics metrics(ViewFont(font));
    if (width != nullptr) *width = metrics.horizontalAdvance(QString::fromUtf8(text));
    if (height != nullptr) *height = metrics.height();
    return 1;
  }
  // While an item is drawn at device pixels its texts are measured in them too.
  const QFontMetricsF metrics(ViewFont(font));
  if (width != nullptr)
    *width =
        static_cast<int32_t>(std::ceil(metrics.horizontalAdvance(QString::fromUtf8(text)) * ratio));
  // Rounded up, so the text never needs more room than the answer says: a height of 40.2 at a
  // ratio of 1.5 is 60.3 and is reported as 61.
  if (height != nullptr) *height = static_cast<int32_t>(std::ceil(metrics.height() * ratio));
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
  // Says that the command was queued, not that it has been handled.
  return 1;
}

int OpenWebPageOp(void* /*self*/, const char* address) {
  if (address == nullptr) return 0;
  // 1 means that the desktop took the request; whether the page then loads is not known here.
  return QDesktopServices::openUrl(QUrl(QString::fromUtf8(address))) ? 1 : 0;
}

// ---- Mouse tracking --------------------------------------------------------------------------

ListControl* List(WindowId dialog, int32_t control) {
  QtDialog* d = FindDialog(dialog);
  // FindKind accepts only a list box, which is what makes the cast below valid.
  QtControl* c = d != nullptr ? d->FindKind(control, ControlKind::kListBox) : nullptr;
  return c != nullptr ? static_cast<ListControl*>(c->widget) : nullptr;
}

// The point comes in screen coordinates and is turned into the viewport's. Above or below the
// viewport the answer is -1, and with autoscroll the list also moves one entry that way: in a
// viewport 100 high, y 100 is already outside, and a top index of 3 is set to 4. Called again and
// again during a drag, this keeps the list scrolling.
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
  // The index is checked against the model first, so rect is left alone for an entry that does not
  // exist.
  if (list == nullptr || ModelListItem(Model(dialog), control, index) == nullptr) return 0;
  *rect = list->ItemRect(index);
  return 1;
}

// Only notes which control holds the capture, so that HasCaptureOp can answer; a new holder
// replaces the one before.
int SetCaptureOp(void* /*self*/, WindowId dialog, int32_t control) {
  if (Control(dialog, control) == nullptr) return 0;
  // While the button is held Qt sends every mouse event to the pressed widget already.
  State().capture_dialog = dialog;
  State().capture_control = control;
  return 1;
}

// Succeeds whether or not a control held the capture.
int ReleaseCaptureOp(void* /*self*/) {
  State().capture_dialog = 0;
  State().capture_control = 0;
  return 1;
}

int HasCaptureOp(void* /*self*/, WindowId dialog, int32_t control) {
  return State().capture_dialog == dialog && State().capture_control == control ? 1 : 0;
}

// Each character of a row is one pixel: '#' black, 'o' white, anything else transparent, so "#o."
// is one of each. A row shorter than the width ends at its terminator and the rest of the line
// stays transparent; there must be a row for each line of the height.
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
  // The override set by an earlier call is taken off before a new one goes on, so these calls
  // never pile up on Qt's stack. The arrow is simply having no override.
  if (view.cursor_override) {
    QApplication::restoreOverrideCursor();
    view.cursor_override = false;
  }
  // Noted before the number is checked, so QtCurrentCursor reports the last cursor asked for even
  // when it is unknown and the call returns 0.
  view.cursor = cursor;
  if (cursor == kCursorArrow) return 1;
  // The drag cursor is drawn by the plug-in's resource and known by that resource's id; when the
  // services carry none, its number is treated as unknown.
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

// A constant of the library, so the view handed out below can point to it for as long as the
// library is loaded.
const ViewOps kQtOps = SEGORA_VIEW_TABLE;

}  // namespace
}  // namespace segora::qtview

extern "C" const segora::View* SegoraQtView(const segora::QtViewServices* services) {
  using segora::qtview::State;
  // A size smaller than this library's own structure means the caller lacks fields read here, so
  // it is refused; a larger one passes. The message box and the drag cursor may be null, since
  // ShowMessageOp and SetCursorOp deal with that.
  if (services == nullptr || services->size < sizeof(segora::QtViewServices) ||
      services->create_canvas == nullptr || services->lock_block == nullptr ||
      services->unlock_block == nullptr || services->free_block == nullptr)
    return nullptr;
  // Widgets need a widget application; a console or GUI-only Qt application gets none.
  if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) return nullptr;
  // The structure is copied, so the caller's own may go, but the functions and resources it points
  // to must stay valid while the view is used. Every call returns the same view, which belongs to
  // the state and is not for the caller to free.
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

// RunModalOp adds each dialog at the end of the list, so the last one is the innermost. 0 when
// none is open.
WindowId QtTopDialog() {
  const auto& dialogs = qtview::State().dialogs;
  return dialogs.empty() ? 0 : dialogs.back()->id;
}

int32_t QtDialogTemplateId(WindowId dialog) {
  qtview::QtDialog* d = qtview::FindDialog(dialog);
  // The template needs no null check, as RunModalOp refuses a class without one. -1 means no such
  // dialog.
  return d != nullptr ? d->dialog_class->dialog_template->id : -1;
}

int QtListItemRect(WindowId dialog, int32_t control, int32_t index, ViewRect* rect) {
  // The operation ignores its self argument, so null will do.
  return qtview::ListGetItemRectOp(nullptr, dialog, control, index, rect);
}

int32_t QtCurrentCursor() {
  return qtview::State().cursor;
}

}  // namespace segora
