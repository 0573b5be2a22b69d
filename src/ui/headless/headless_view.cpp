// SPDX-License-Identifier: MIT
// The headless view's windows and controls in memory and its ViewOps table; what the user does
// to them is in headless_user.cpp.
#include "ui/headless/headless_view.h"

#include <algorithm>
#include <cstring>

#include "ui/headless/headless_internal.h"
#include "ui/messages.h"

namespace segora {
namespace {

// Dialog units to pixels for the templates' 8-point "MS Sans Serif": the Win32 base units of
// that font at 96 dots per inch (6 x 13 pixels), a quarter and an eighth of them per unit.
constexpr int32_t kBaseUnitX = 6;
constexpr int32_t kBaseUnitY = 13;

// The table's functions get the view as an untyped pointer; HeadlessViewOf puts it there.
HeadlessView* Self(void* self) {
  return static_cast<HeadlessView*>(self);
}

HeadlessControl* Find(void* self, WindowId window, int32_t id) {
  return HeadlessFindControl(Self(self), window, id);
}

// Gives null for an unknown window. Many operations below pass the result on unchecked, so the
// model functions they call have to accept a null dialog.
ModelDialog* Model(void* self, WindowId window) {
  HeadlessWindow* w = HeadlessFindWindow(Self(self), window);
  return w != nullptr ? &w->model : nullptr;
}

bool IsButtonLike(const HeadlessControl& c) {
  return IsButtonKind(c.kind);
}

int32_t CopyText(const std::string& from, char* text, int32_t capacity) {
  if (capacity <= 0) return 0;
  // The capacity includes the terminator: "Hello" with capacity 4 becomes "Hel" and returns 3. A
  // longer text is cut without any sign to the caller.
  const size_t n = std::min(from.size(), static_cast<size_t>(capacity - 1));
  std::memcpy(text, from.data(), n);
  text[n] = '\0';
  return static_cast<int32_t>(n);
}

// Checks against list entries; a combo box keeps its choices in items instead.
bool ValidIndex(const HeadlessControl& c, int32_t index) {
  return index >= 0 && static_cast<size_t>(index) < c.entries.size();
}

int32_t CopyModelText(const std::string* from, char* text, int32_t capacity) {
  return from != nullptr ? CopyText(*from, text, capacity) : 0;
}

// Counts a failure hook down; true when it fires now.
bool HookFires(int* hook) {
  // A hook set to 3 lets two calls pass, fires on the third and then rests at 0, which means off.
  if (*hook <= 0) return false;
  return --*hook == 0;
}

// Calls the handler directly and leaves event_depth alone, so the caller has to raise it around
// the call if posted commands are to wait. A dialog marked as ended still gets events until it is
// destroyed.
int DeliverEvent(HeadlessView* view, WindowId window, const DialogEvent& event) {
  HeadlessWindow* w = HeadlessFindWindow(view, window);
  if (w == nullptr || w->dialog_class == nullptr || w->dialog_class->handler == nullptr) return 0;
  return w->dialog_class->handler(event, w->state);
}

// Delivers the commands the logic posted, once no event is being handled any more.
void FlushPosted(HeadlessView* view) {
  while (view->event_depth == 0 && !view->posted.empty()) {
    // The entry is copied and removed before delivery, because the handler may post more and so
    // change the vector.
    const HeadlessPosted posted = view->posted.front();
    view->posted.erase(view->posted.begin());
    DialogEvent command{};
    command.kind = DialogEventKind::kCommand;
    command.dialog = posted.window;
    command.control = posted.control;
    command.notification = posted.notification;
    // Raising the depth stops events sent by the handler from starting a flush inside this one.
    // Whatever it posts joins the queue and is delivered by this loop in order.
    view->event_depth++;
    // A command for a window destroyed in the meantime finds no handler and is dropped.
    DeliverEvent(view, posted.window, command);
    view->event_depth--;
  }
}

// Delivers an event; commands the logic posts meanwhile arrive once the outermost event has
// been handled, as posted messages do.
int SendEvent(HeadlessView* view, WindowId window, const DialogEvent& event) {
  view->event_depth++;
  const int result = DeliverEvent(view, window, event);
  view->event_depth--;
  // For a nested event the depth is still above 0 here, so the flush is left to the outermost
  // call.
  FlushPosted(view);
  return result;
}

DialogEvent MakeEvent(DialogEventKind kind, WindowId window) {
  // Fields the caller does not set stay zero, so handlers see no leftovers.
  DialogEvent event{};
  event.kind = kind;
  event.dialog = window;
  return event;
}

// The notifications of a window's controls, as command events to its logic.
void NotifyCommand(void* user, int32_t control, int32_t notification) {
  // The sink carries the window itself, so it must not be used once that window is destroyed.
  // Nothing is read from the window after the send, since the handler may remove it.
  const HeadlessWindow* w = static_cast<const HeadlessWindow*>(user);
  DialogEvent command = MakeEvent(DialogEventKind::kCommand, w->id);
  command.control = control;
  command.notification = notification;
  SendEvent(w->view, w->id, command);
}

ModelSink CommandSink(HeadlessView* view, WindowId window) {
  HeadlessWindow* w = HeadlessFindWindow(view, window);
  // An unknown window gives an empty sink, with neither function nor target.
  return w != nullptr ? ModelSink{NotifyCommand, w} : ModelSink{};
}

// ---- ViewOps ---------------------------------------------------------------------------------

int32_t RunModalOp(void* self, WindowId owner, const DialogClass* dialog, void* state) {
  // Runs a dialog from start to end within this call. There is no message loop: the view's driver
  // plays the user between the init and destroy events, and the close box ends whatever is still
  // open. Dialogs opened by the logic or the driver simply nest as further calls.
  HeadlessView* view = Self(self);
  if (dialog == nullptr) return -1;
  const WindowId id = HeadlessCreateWindow(view, owner, dialog->dialog_template);
  HeadlessWindow* w = HeadlessFindWindow(view, id);
  w->dialog_class = dialog;
  w->state = state;
  SendEvent(view, id, MakeEvent(DialogEventKind::kInit, id));
  // The window is looked up after each stage that runs foreign code. The driver is skipped if the
  // logic ended the dialog while handling init.
  w = HeadlessFindWindow(view, id);
  if (w != nullptr && !w->ended && view->driver != nullptr)
    view->driver(view, id, view->driver_user);
  // A dialog the user left open is closed by its close box.
  HeadlessCloseBox(view, id);
  w = HeadlessFindWindow(view, id);
  if (w == nullptr) return -1;
  SendEvent(view, id, MakeEvent(DialogEventKind::kDestroy, id));
  // Read after the destroy event, so a result set by the logic during that event still counts, and
  // before the window with the result in it is freed.
  const int32_t result = HeadlessFindWindow(view, id)->result;
  HeadlessDestroyWindow(view, id);
  return result;
}

int EndDialogOp(void* self, WindowId dialog, int32_t result) {
  HeadlessWindow* w = HeadlessFindWindow(Self(self), dialog);
  if (w == nullptr || w->dialog_class == nullptr) return 0;
  // The window is only marked; RunModalOp destroys it later. A second call replaces the result of
  // the first.
  w->ended = true;
  w->result = result;
  return 1;
}

int32_t ShowMessageOp(void* self, WindowId owner, const char* text) {
  HeadlessView* view = Self(self);
  // Recorded before anything else happens, so the callback and any dialog opened below find the
  // message in the list.
  view->messages.push_back({owner, text != nullptr ? text : ""});
  if (view->on_message != nullptr) view->on_message(view->messages.back(), view->on_message_user);
  // Either a real message dialog runs, with the text as its state, or the preset answer is
  // returned at once. The cast is needed because a dialog's state is a non-const pointer.
  if (view->messages_as_dialogs) {
    return RunModalOp(self, owner, &MessageBoxDialog(), const_cast<char*>(text));
  }
  return view->message_result;
}

int HasControlOp(void* self, WindowId dialog, int32_t control) {
  return Find(self, dialog, control) != nullptr ? 1 : 0;
}

int GetWindowRectOp(void* self, WindowId window, ViewRect* rect) {
  HeadlessWindow* w = HeadlessFindWindow(Self(self), window);
  if (w == nullptr) return 0;
  *rect = w->rect;
  return 1;
}

int MoveWindowOp(void* self, WindowId window, int32_t x, int32_t y) {
  HeadlessWindow* w = HeadlessFindWindow(Self(self), window);
  if (w == nullptr) return 0;
  // The size is worked out in 64 bits, so extreme coordinates cannot overflow the subtraction. The
  // move keeps width and height.
  const int64_t width = int64_t{w->rect.right} - w->rect.left;
  const int64_t height = int64_t{w->rect.bottom} - w->rect.top;
  w->rect = {x, y, static_cast<int32_t>(x + width), static_cast<int32_t>(y + height)};
  return 1;
}

int GetScreenSizeOp(void* self, int32_t* width, int32_t* height) {
  *width = Self(self)->screen_width;
  *height = Self(self)->screen_height;
  return 1;
}

int RepaintOp(void* self, WindowId dialog, int32_t control, int /*now*/) {
  HeadlessWindow* w = HeadlessFindWindow(Self(self), dialog);
  if (w == nullptr) return 0;
  // Control 0 stands for the dialog itself. Nothing is painted: requests are counted, whether or
  // not they ask for an immediate repaint.
  if (control == 0) {
    w->repaints++;
    return 1;
  }
  HeadlessControl* c = Find(self, dialog, control);
  if (c == nullptr) return 0;
  c->repaints++;
  return 1;
}

int SetTimerOp(void* self, WindowId dialog, int32_t timer, uint32_t period_ms) {
  HeadlessWindow* w = HeadlessFindWindow(Self(self), dialog);
  if (w == nullptr) return 0;
  for (HeadlessTimer& t : w->timers) {
    // Setting a timer that already runs changes its period, so an id occurs once at most and
    // KillTimerOp has a single record to remove.
    if (t.id == timer) {
      t.period_ms = period_ms;
      return 1;
    }
  }
  w->timers.push_back({timer, period_ms});
  return 1;
}

int KillTimerOp(void* self, WindowId dialog, int32_t timer) {
  HeadlessWindow* w = HeadlessFindWindow(Self(self), dialog);
  if (w == nullptr) return 0;
  const auto it = std::find_if(w->timers.begin(), w->timers.end(),
                               [timer](const HeadlessTimer& t) { return t.id == timer; });
  if (it == w->timers.end()) return 0;
  w->timers.erase(it);
  return 1;
}

int SetWaitCursorOp(void* self, int on) {
  HeadlessView* view = Self(self);
  // Counts changes from off to on: on, on, off, on makes 2.
  if (on != 0 && view->wait_cursor == 0) view->wait_cursor_calls++;
  view->wait_cursor = on != 0 ? 1 : 0;
  return 1;
}

int SetFocusOp(void* self, WindowId dialog, int32_t control) {
  return SetModelFocus(Model(self, dialog), control);
}

int32_t GetFocusOp(void* self, WindowId dialog) {
  const ModelDialog* model = Model(self, dialog);
  return model != nullptr ? model->focus : 0;
}

int32_t GetTextOp(void* self, WindowId dialog, int32_t control, char* text, int32_t capacity) {
  // Control 0 means the window's caption here and in SetTextOp; other ids go to the model.
  if (control == 0) {
    HeadlessWindow* w = HeadlessFindWindow(Self(self), dialog);
    return w != nullptr ? CopyText(w->caption, text, capacity) : 0;
  }
  return CopyModelText(ModelText(Model(self, dialog), control), text, capacity);
}

int SetTextOp(void* self, WindowId dialog, int32_t control, const char* text) {
  if (control == 0) {
    HeadlessWindow* w = HeadlessFindWindow(Self(self), dialog);
    if (w == nullptr) return 0;
    w->caption = text;
    return 1;
  }
  // Setting text passes a sink, so the model can notify the logic from within this call. The check
  // and combo setters below pass none.
  return SetModelText(Model(self, dialog), control, text, CommandSink(Self(self), dialog));
}

int GetCheckOp(void* self, WindowId dialog, int32_t control) {
  return ModelCheck(Model(self, dialog), control);
}

int SetCheckOp(void* self, WindowId dialog, int32_t control, int checked) {
  return SetModelCheck(Model(self, dialog), control, checked);
}

int IsEnabledOp(void* self, WindowId dialog, int32_t control) {
  return ModelEnabled(Model(self, dialog), control);
}

int EnableOp(void* self, WindowId dialog, int32_t control, int enabled) {
  return EnableModelControl(Model(self, dialog), control, enabled);
}

int ShowOp(void* self, WindowId dialog, int32_t control, int visible) {
  return ShowModelControl(Model(self, dialog), control, visible);
}

int ComboResetOp(void* self, WindowId dialog, int32_t control) {
  return ModelComboReset(Model(self, dialog), control);
}

int32_t ComboAddOp(void* self, WindowId dialog, int32_t control, const char* text) {
  return ModelComboAdd(Model(self, dialog), control, text);
}

int32_t ComboCountOp(void* self, WindowId dialog, int32_t control) {
  return ModelComboCount(Model(self, dialog), control);
}

int32_t ComboItemTextOp(void* self, WindowId dialog, int32_t control, int32_t index, char* text,
                        int32_t capacity) {
  return CopyModelText(ModelComboItem(Model(self, dialog), control, index), text, capacity);
}

int32_t ComboGetSelectionOp(void* self, WindowId dialog, int32_t control) {
  return ModelComboSelection(Model(self, dialog), control);
}

int ComboSetSelectionOp(void* self, WindowId dialog, int32_t control, int32_t index) {
  return ModelComboSelect(Model(self, dialog), control, index);
}

// Filters by kind, so the operations that use it treat another sort of control like a missing one.
HeadlessControl* List(void* self, WindowId dialog, int32_t control) {
  HeadlessControl* c = Find(self, dialog, control);
  return c != nullptr && c->kind == ControlKind::kListBox ? c : nullptr;
}

int32_t ListInsertOp(void* self, WindowId dialog, int32_t control, int32_t index,
                     const char* text) {
  HeadlessControl* c = List(self, dialog, control);
  // With 3 entries, -1 to 3 are accepted. The test comes before the hook, so a rejected call does
  // not use up part of its countdown.
  if (c == nullptr || index < -1 || index > static_cast<int32_t>(c->entries.size())) return -1;
  if (HookFires(&Self(self)->fail_list_insert)) return -1;
  return ModelListInsert(Model(self, dialog), control, index, text);
}

int32_t ListDeleteOp(void* self, WindowId dialog, int32_t control, int32_t index) {
  return ModelListDelete(Model(self, dialog), control, index);
}

int32_t ListCountOp(void* self, WindowId dialog, int32_t control) {
  return ModelListCount(Model(self, dialog), control);
}

int32_t ListGetTextOp(void* self, WindowId dialog, int32_t control, int32_t index, char* text,
                      int32_t capacity) {
  const ModelListEntry* e = ModelListItem(Model(self, dialog), control, index);
  return e != nullptr ? CopyText(e->text, text, capacity) : 0;
}

int ListGetDataOp(void* self, WindowId dialog, int32_t control, int32_t index, uint32_t* data) {
  const ModelListEntry* e = ModelListItem(Model(self, dialog), control, index);
  if (e == nullptr) return 0;
  *data = e->data;
  return 1;
}

int ListSetDataOp(void* self, WindowId dialog, int32_t control, int32_t index, uint32_t data) {
  // A missing entry is refused before the hook counts, so the hook measures calls that would
  // otherwise have reached the model.
  if (ModelListItem(Model(self, dialog), control, index) == nullptr) return 0;
  if (HookFires(&Self(self)->fail_list_set_data)) return 0;
  return ModelListSetData(Model(self, dialog), control, index, data);
}

int32_t ListGetSelectionOp(void* self, WindowId dialog, int32_t control) {
  return ModelListSelection(Model(self, dialog), control);
}

int ListSetSelectionOp(void* self, WindowId dialog, int32_t control, int32_t index) {
  return ModelListSetSelection(Model(self, dialog), control, index);
}

int ListIsSelectedOp(void* self, WindowId dialog, int32_t control, int32_t index) {
  const ModelListEntry* e = ModelListItem(Model(self, dialog), control, index);
  return e != nullptr && e->selected ? 1 : 0;
}

int ListSelectOp(void* self, WindowId dialog, int32_t control, int32_t index, int selected) {
  return ModelListSelect(Model(self, dialog), control, index, selected);
}

int32_t ListGetCaretOp(void* self, WindowId dialog, int32_t control) {
  return ModelListCaret(Model(self, dialog), control);
}

int ListSetCaretOp(void* self, WindowId dialog, int32_t control, int32_t index) {
  return ModelListSetCaret(Model(self, dialog), control, index);
}

int ListSetItemHeightOp(void* self, WindowId dialog, int32_t control, int32_t height) {
  return ModelListSetItemHeight(Model(self, dialog), control, height);
}

int UpDownGetRangeOp(void* self, WindowId dialog, int32_t control, int32_t* minimum,
                     int32_t* maximum) {
  return ModelUpDownRange(Model(self, dialog), control, minimum, maximum);
}

int UpDownSetRangeOp(void* self, WindowId dialog, int32_t control, int32_t minimum,
                     int32_t maximum) {
  return ModelUpDownSetRange(Model(self, dialog), control, minimum, maximum);
}

int UpDownGetPositionOp(void* self, WindowId dialog, int32_t control, int32_t* position) {
  return ModelUpDownPosition(Model(self, dialog), control, position);
}

int UpDownSetPositionOp(void* self, WindowId dialog, int32_t control, int32_t position) {
  return ModelUpDownSetPosition(Model(self, dialog), control, position);
}

// ---- Drawing and mouse services --------------------------------------------------------------

// Pixel sizes of the fonts the logic names: cell height and average character width.
constexpr int32_t kFontHeights[] = {13, 13, 28};
// Both tables are indexed by font number and need an entry for each one up to kFontTitle, the
// limit that MeasureTextOp checks.
constexpr int32_t kFontWidths[] = {6, 6, 14};

int32_t ItemHeight(const HeadlessControl& c) {
  // A list whose height was not set uses 16 pixels. Drawing, hit testing and scrolling all take
  // the height from here, so they agree.
  return c.item_height > 0 ? c.item_height : 16;
}

int SetOwnerDrawOp(void* self, WindowId dialog, int32_t control, int on) {
  return SetModelOwnerDraw(Model(self, dialog), control, on);
}

int GetControlRectOp(void* self, WindowId dialog, int32_t control, ViewRect* rect) {
  HeadlessControl* c = Find(self, dialog, control);
  if (c == nullptr) return 0;
  *rect = c->rect;
  return 1;
}

int SetControlSizeOp(void* self, WindowId dialog, int32_t control, int32_t width, int32_t height) {
  HeadlessControl* c = Find(self, dialog, control);
  // A size of zero is allowed, a negative one is not. The top left corner stays where it is.
  if (c == nullptr || width < 0 || height < 0) return 0;
  c->rect.right = c->rect.left + width;
  c->rect.bottom = c->rect.top + height;
  return 1;
}

int GetControlDataOp(void* self, WindowId dialog, int32_t control, uint32_t* data) {
  HeadlessControl* c = Find(self, dialog, control);
  if (c == nullptr) return 0;
  *data = c->data;
  return 1;
}

int SetControlDataOp(void* self, WindowId dialog, int32_t control, uint32_t data) {
  HeadlessControl* c = Find(self, dialog, control);
  if (c == nullptr) return 0;
  // The view stores the number without interpreting it. If it is a handle, as the emblem's is,
  // replacing it or destroying the window frees nothing; that is up to the logic.
  c->data = data;
  return 1;
}

int SetControlFontOp(void* self, WindowId dialog, int32_t control, int32_t font) {
  HeadlessControl* c = Find(self, dialog, control);
  if (c == nullptr || font < 0 || font > kFontTitle) return 0;
  c->font = font;
  return 1;
}

int SystemColourOp(void* self, int32_t index, uint32_t* colour) {
  if (index < 0 || index >= kSystemColourCount) return 0;
  *colour = Self(self)->system_colours[index];
  return 1;
}

int DrawTextOp(void* self, WindowId dialog, const OwnerDrawRequest* request,
               const OwnerDrawText* text) {
  // Text is recorded with its place and colour instead of being drawn, so an item's canvas comes
  // back without it.
  Self(self)->texts.push_back({dialog, request->control, request->item, text->text, text->rect,
                               text->colour, text->format, text->font});
  return 1;
}

int MeasureTextOp(void* /*self*/, WindowId /*dialog*/, int32_t font, const char* text,
                  int32_t* width, int32_t* height) {
  if (font < 0 || font > kFontTitle) return 0;
  // Every byte counts as one average character, which makes sizes the same on any machine: "OK" in
  // font 0 is 12 x 13 pixels. Either output may be null.
  if (width != nullptr) *width = static_cast<int32_t>(std::strlen(text)) * kFontWidths[font];
  if (height != nullptr) *height = kFontHeights[font];
  return 1;
}

int PostCommandOp(void* self, WindowId dialog, int32_t control, int32_t notification) {
  if (HeadlessFindWindow(Self(self), dialog) == nullptr) return 0;
  // Queues without delivering, even when no event is being handled; the command then waits for the
  // next flush.
  Self(self)->posted.push_back({dialog, control, notification});
  return 1;
}

int OpenWebPageOp(void* self, const char* address) {
  // Opens nothing: the address is kept for inspection and the preset result is returned.
  Self(self)->web_pages.emplace_back(address);
  return Self(self)->web_page_result;
}

// A screen point in a control's client coordinates.
bool ToControlClient(HeadlessView* view, WindowId window, const HeadlessControl& c, int32_t sx,
                     int32_t sy, int32_t* x, int32_t* y) {
  HeadlessWindow* w = HeadlessFindWindow(view, window);
  if (w == nullptr) return false;
  *x = sx - w->rect.left - c.rect.left;
  *y = sy - w->rect.top - c.rect.top;
  return true;
}

int32_t ListItemFromPointOp(void* self, WindowId dialog, int32_t control, int32_t screen_x,
                            int32_t screen_y, int autoscroll) {
  HeadlessControl* c = List(self, dialog, control);
  int32_t x = 0;
  int32_t y = 0;
  if (c == nullptr || !ToControlClient(Self(self), dialog, *c, screen_x, screen_y, &x, &y))
    return -1;
  const int32_t height = c->rect.bottom - c->rect.top;
  const int32_t count = static_cast<int32_t>(c->entries.size());
  // Points above or below the list find no entry, but with autoscroll each such call moves the
  // list by one entry, so repeated mouse moves keep it scrolling.
  if (y < 0 || y >= height) {
    if (autoscroll != 0) {
      if (y < 0 && c->top_index > 0) c->top_index--;
      // Scrolling stops once the last entry is in view: 6 entries of 16 pixels in a 64-pixel list
      // let top_index rise to 2, since 2 + 4 < 6 fails.
      if (y >= height && c->top_index + height / ItemHeight(*c) < count) c->top_index++;
    }
    return -1;
  }
  if (x < 0 || x >= c->rect.right - c->rect.left) return -1;
  // With top_index 2 and 16-pixel entries, y = 40 falls on entry 2 + 2 = 4.
  const int32_t index = c->top_index + y / ItemHeight(*c);
  // The blank space under the last entry belongs to none.
  return index < count ? index : -1;
}

int ListGetItemRectOp(void* self, WindowId dialog, int32_t control, int32_t index, ViewRect* rect) {
  HeadlessControl* c = List(self, dialog, control);
  if (c == nullptr || !ValidIndex(*c, index)) return 0;
  const int32_t h = ItemHeight(*c);
  // Measured from the first visible entry and not clipped: with top_index 3 and 16-pixel entries,
  // entry 1 has its top at -32.
  const int32_t top = (index - c->top_index) * h;
  *rect = {0, top, c->rect.right - c->rect.left, top + h};
  return 1;
}

int SetCaptureOp(void* self, WindowId dialog, int32_t control) {
  if (Find(self, dialog, control) == nullptr) return 0;
  // The view has one capture, so a new one replaces the old. It is a record for HasCaptureOp;
  // HeadlessListMouse delivers to the control it is given regardless.
  Self(self)->capture_window = dialog;
  Self(self)->capture_control = control;
  return 1;
}

int ReleaseCaptureOp(void* self) {
  Self(self)->capture_window = 0;
  Self(self)->capture_control = 0;
  return 1;
}

int HasCaptureOp(void* self, WindowId dialog, int32_t control) {
  return Self(self)->capture_window == dialog && Self(self)->capture_control == control ? 1 : 0;
}

int SetCursorOp(void* self, int32_t cursor) {
  Self(self)->cursor = cursor;
  return 1;
}

// The headless view's player is a record its caller keeps (AttachScriptPlayer).
int AttachScriptOp(void* /*self*/, const UserScript* /*script*/, std::string* /*error*/) {
  return 0;
}

const ViewOps kHeadlessOps = SEGORA_VIEW_TABLE;

}  // namespace

const View* HeadlessViewOf(HeadlessView* view) {
  // The View is stored inside the HeadlessView and points back at it, so the returned pointer
  // lasts as long as that object stays in place.
  view->view = View{&kHeadlessOps, view};
  return &view->view;
}

WindowId HeadlessCreateWindow(HeadlessView* view, WindowId owner, const DialogTemplate* dialog) {
  auto window = std::make_unique<HeadlessWindow>();
  // Ids count upwards and are not handed out again here, so the id of a destroyed window finds
  // nothing instead of a newer window.
  window->id = view->next_window++;
  window->view = view;
  window->owner = owner;
  if (dialog != nullptr) {
    window->caption = dialog->caption != nullptr ? dialog->caption : "";
    // Divisions truncate: 50 units across become 75 pixels, 14 units down become 22. Position and
    // size are converted separately, so equal sizes in units stay equal in pixels wherever they
    // are placed.
    const int32_t x = dialog->x * kBaseUnitX / 4;
    const int32_t y = dialog->y * kBaseUnitY / 8;
    window->rect = {x, y, x + dialog->width * kBaseUnitX / 4, y + dialog->height * kBaseUnitY / 8};
  }
  const WindowId id = window->id;
  // Taken before the move below empties the smart pointer; the window itself stays at the same
  // address.
  HeadlessWindow* w = window.get();
  view->windows.push_back(std::move(window));
  if (dialog != nullptr) {
    for (int32_t i = 0; i < dialog->control_count; ++i) {
      const ControlTemplate& t = dialog->controls[i];
      if (t.id == 0 || t.id == -1) continue;  // unaddressed labels hold no state worth keeping
      HeadlessAddControl(view, id, t.id, t.kind, t.style);
      // The control is fetched again because adding it reports success, not the new control; one
      // that cannot be found is skipped.
      HeadlessControl* c = HeadlessFindControl(view, id, t.id);
      if (c == nullptr) continue;
      if (t.text != nullptr) c->text = t.text;
      // The first default button in the template wins; later ones do not replace it.
      if (t.kind == ControlKind::kDefaultButton && w->model.default_id == 0)
        w->model.default_id = t.id;
      const int32_t x = t.x * kBaseUnitX / 4;
      const int32_t y = t.y * kBaseUnitY / 8;
      // Relative to the window's corner, which is why screen positions add both rectangles.
      c->rect = {x, y, x + t.width * kBaseUnitX / 4, y + t.height * kBaseUnitY / 8};
    }
  }
  return id;
}

int HeadlessAddControl(HeadlessView* view, WindowId window, int32_t id, ControlKind kind,
                       uint32_t style) {
  HeadlessWindow* w = HeadlessFindWindow(view, window);
  if (w == nullptr) return 0;
  return AddModelControl(&w->model, id, kind, style, nullptr);
}

void HeadlessDestroyWindow(HeadlessView* view, WindowId window) {
  // Sends no event; RunModalOp delivers the destroy event beforehand. Pointers to this window and
  // its controls become invalid, those to other windows stay good.
  auto& windows = view->windows;
  windows.erase(std::remove_if(
                    windows.begin(), windows.end(),
                    [window](const std::unique_ptr<HeadlessWindow>& w) { return w->id == window; }),
                windows.end());
}

// Windows are held by smart pointers, so a result survives the opening of further windows, but not
// the destruction of its own. Code that calls the logic therefore looks the window up again
// afterwards.
HeadlessWindow* HeadlessFindWindow(HeadlessView* view, WindowId window) {
  for (auto& w : view->windows)
    if (w->id == window) return w.get();
  return nullptr;
}

HeadlessControl* HeadlessFindControl(HeadlessView* view, WindowId window, int32_t id) {
  HeadlessWindow* w = HeadlessFindWindow(view, window);
  return w != nullptr ? FindModelControl(&w->model, id) : nullptr;
}

// ---- What the user half (headless_user.cpp) shares ---------------------------------------------

namespace headless {

int SendEvent(HeadlessView* view, WindowId window, const DialogEvent& event) {
  // The qualified name matters in these forwarders: without it the call would find the function of
  // the same name in this namespace and recurse. The real ones sit in the unnamed namespace above,
  // out of reach of other source files.
  return segora::SendEvent(view, window, event);
}
int DeliverEvent(HeadlessView* view, WindowId window, const DialogEvent& event) {
  return segora::DeliverEvent(view, window, event);
}
void FlushPosted(HeadlessView* view) {
  segora::FlushPosted(view);
}
DialogEvent MakeEvent(DialogEventKind kind, WindowId window) {
  return segora::MakeEvent(kind, window);
}
ModelSink CommandSink(HeadlessView* view, WindowId window) {
  return segora::CommandSink(view, window);
}
bool IsButtonLike(const HeadlessControl& control) {
  return segora::IsButtonLike(control);
}
bool ValidIndex(const HeadlessControl& control, int32_t index) {
  return segora::ValidIndex(control, index);
}
int32_t ItemHeight(const HeadlessControl& control) {
  return segora::ItemHeight(control);
}
int SelectListEntry(HeadlessView* view, WindowId window, int32_t control, int32_t index) {
  // Uses the operation from the table, with the view as its untyped self, so user input and logic
  // share one implementation.
  return ListSetSelectionOp(view, window, control, index);
}
int ListEntryRect(HeadlessView* view, WindowId window, int32_t control, int32_t index,
                  ViewRect* rect) {
  return ListGetItemRectOp(view, window, control, index, rect);
}
int32_t ListEntryAt(HeadlessView* view, WindowId window, int32_t control, int32_t screen_x,
                    int32_t screen_y) {
  // Autoscroll is off, so asking which entry lies under a point does not move the list.
  return ListItemFromPointOp(view, window, control, screen_x, screen_y, 0);
}

}  // namespace headless

}  // namespace segora
