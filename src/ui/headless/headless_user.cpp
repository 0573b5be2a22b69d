// SPDX-License-Identifier: MIT
// The headless view's user half: what a person does to the windows (clicks, typing, choices,
// drags, the close box) and the paint and mouse requests a screen would make, each firing the
// events the real control would.
#include <algorithm>

#include "ui/headless/headless_internal.h"
#include "ui/headless/headless_view.h"

namespace segora {
namespace {

// The command a dialog's close box sends (the Cancel button's id).
constexpr int32_t kButtonCancelId = 2;

}  // namespace

// Goes straight to the dialog's logic without consulting the control model, so the control need
// not exist or be enabled. HeadlessClick is the route that goes through the model.
int HeadlessSendCommand(HeadlessView* view, WindowId window, int32_t control,
                        int32_t notification) {
  DialogEvent event = headless::MakeEvent(DialogEventKind::kCommand, window);
  event.control = control;
  event.notification = notification;
  return headless::SendEvent(view, window, event);
}

void HeadlessCloseBox(HeadlessView* view, WindowId window) {
  HeadlessWindow* w = HeadlessFindWindow(view, window);
  // Windows without a dialog class have no logic to ask, and a dialog that has already ended keeps
  // its result.
  if (w == nullptr || w->ended || w->dialog_class == nullptr) return;
  // The close box sends Cancel's command, whether or not the dialog shows a Cancel button.
  HeadlessSendCommand(view, window, kButtonCancelId, kNotifyClicked);
  // The handler may have destroyed the window, so the pointer is fetched again.
  w = HeadlessFindWindow(view, window);
  if (w != nullptr && !w->ended) {
    // Logic that does not end the dialog on Cancel is overruled with result 0, which lets
    // RunModalOp finish even if the command was ignored.
    w->ended = true;
    w->result = 0;
  }
}

int HeadlessClick(HeadlessView* view, WindowId window, int32_t control) {
  HeadlessWindow* w = HeadlessFindWindow(view, window);
  if (w == nullptr) return 0;
  // A disabled or hidden control cannot be clicked, as on screen.
  ModelSink sink = headless::CommandSink(view, window);
  return ModelClick(&w->model, control, sink);
}

int HeadlessTypeText(HeadlessView* view, WindowId window, int32_t control, const char* text) {
  HeadlessWindow* w = HeadlessFindWindow(view, window);
  if (w == nullptr) return 0;
  return ModelTypeText(&w->model, control, text, headless::CommandSink(view, window));
}

int HeadlessChooseComboEntry(HeadlessView* view, WindowId window, int32_t control, int32_t index) {
  HeadlessWindow* w = HeadlessFindWindow(view, window);
  HeadlessControl* c = HeadlessFindControl(view, window, control);
  // The index is checked before the list drops down, so a bad one changes nothing. A control that
  // was found also proves that its window exists, which is why w needs no test of its own.
  if (c == nullptr || c->kind != ControlKind::kComboBox || index < 0 ||
      static_cast<size_t>(index) >= c->items.size())
    return 0;
  // Opening and then closing on the entry takes the model through the steps of a real choice; the
  // sink is handed over with the closing step, so that is where notifications can go out.
  if (!ModelOpenDropDown(&w->model, control)) return 0;
  return ModelCloseDropDown(&w->model, control, index, headless::CommandSink(view, window));
}

int HeadlessClickListEntry(HeadlessView* view, WindowId window, int32_t control, int32_t index) {
  HeadlessWindow* w = HeadlessFindWindow(view, window);
  if (w == nullptr) return 0;
  return ModelClickListEntry(&w->model, control, index, headless::CommandSink(view, window));
}

int HeadlessKey(HeadlessView* view, WindowId window, ModelKey key) {
  HeadlessWindow* w = HeadlessFindWindow(view, window);
  if (w == nullptr) return 0;
  const ModelSink sink = headless::CommandSink(view, window);
  // The press is sent for every key, the release for Space alone.
  const int down = ModelKeyInput(&w->model, key, 1, sink);
  // Space acts as it comes up; the press may have ended the dialog meanwhile.
  w = HeadlessFindWindow(view, window);
  if (key != ModelKey::kSpace || w == nullptr) return down;
  // The window was found again, so the sink, which points at it, can still be used. The result is
  // nonzero if either half returned nonzero.
  return ModelKeyInput(&w->model, key, 0, sink) | down;
}

// Feeds single mouse steps to a button, so a caller can press, drag out and release outside. The
// release is the one step given a sink, so press and move send no command from here.
int HeadlessButtonMouse(HeadlessView* view, WindowId window, int32_t control, int32_t action,
                        bool inside) {
  HeadlessWindow* w = HeadlessFindWindow(view, window);
  if (w == nullptr) return 0;
  switch (action) {
    case kMouseLeftDown:
      return ModelButtonDown(&w->model, control);
    case kMouseMove:
      return ModelButtonMove(&w->model, control, inside);
    case kMouseLeftUp:
      return ModelButtonUp(&w->model, control, inside, headless::CommandSink(view, window));
    default:
      return 0;
  }
}

int HeadlessFireTimer(HeadlessView* view, WindowId window, int32_t timer) {
  HeadlessWindow* w = HeadlessFindWindow(view, window);
  if (w == nullptr) return 0;
  const bool running = std::any_of(w->timers.begin(), w->timers.end(),
                                   [timer](const HeadlessTimer& t) { return t.id == timer; });
  // A timer that was not set, or has been killed, cannot fire. The period plays no part: each call
  // is one tick, whenever the caller wants it.
  if (!running) return 0;
  DialogEvent event = headless::MakeEvent(DialogEventKind::kTimer, window);
  event.timer = timer;
  return headless::SendEvent(view, window, event);
}

// ---- Drawing and the mouse --------------------------------------------------------------------

ImageHandle HeadlessDrawItem(HeadlessView* view, WindowId window, int32_t control, int32_t item,
                             uint32_t extra_state, uint32_t background) {
  HeadlessWindow* w = HeadlessFindWindow(view, window);
  HeadlessControl* c = HeadlessFindControl(view, window, control);
  if (w == nullptr || c == nullptr) return 0;
  OwnerDrawRequest request{};
  request.control = control;
  request.item = 0;
  // The canvas covers the control alone, so the rectangle moves to the origin: a control at {10,
  // 20, 60, 45} is drawn in {0, 0, 50, 25}.
  request.rect = {0, 0, c->rect.right - c->rect.left, c->rect.bottom - c->rect.top};
  if (c->kind == ControlKind::kListBox) {
    // This also rejects an index outside the list, -1 included, which makes the entry lookup below
    // valid.
    if (!headless::ListEntryRect(view, window, control, item, &request.rect)) return 0;
    request.item = item;
    if (c->entries[static_cast<size_t>(item)].selected) request.state |= kDrawSelected;
    if (!c->enabled) request.state |= kDrawDisabled;
    if (w->model.focus == control) request.state |= kDrawFocus;
  } else {
    request.state = ModelButtonDrawState(w->model, *c);
  }
  // Extra bits can add a state, such as selected, but cannot clear one that the control really
  // has.
  request.state |= extra_state;
  const int32_t width = request.rect.right - request.rect.left;
  const int32_t height = request.rect.bottom - request.rect.top;
  {
    NewImage canvas(width, height, nullptr, 24);
    if (!canvas.ok()) return 0;
    // Every pixel starts in the caller's background colour, so whatever the logic leaves unpainted
    // shows it.
    for (int32_t y = 0; y < height; ++y)
      for (int32_t x = 0; x < width; ++x) WritePixel(canvas.header(), x, y, background);
    // Releasing keeps the image alive past this scope; its handle goes to the logic in the request
    // and then to the caller.
    request.canvas = canvas.release();
  }
  DialogEvent event = headless::MakeEvent(DialogEventKind::kOwnerDraw, window);
  event.control = control;
  event.draw = request;
  headless::SendEvent(view, window, event);
  // The canvas is returned even if the logic did not handle the event; it then still holds the
  // plain background.
  return request.canvas;
}

ImageHandle HeadlessPaintBackground(HeadlessView* view, WindowId window, int* handled) {
  HeadlessWindow* w = HeadlessFindWindow(view, window);
  if (w == nullptr) return 0;
  DialogEvent event = headless::MakeEvent(DialogEventKind::kEraseBackground, window);
  // The whole window counts as client area here, with no border or title bar taken off.
  event.draw.rect = {0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top};
  event.draw.canvas = CreateImage(event.draw.rect.right, event.draw.rect.bottom, nullptr, 24);
  if (event.draw.canvas == 0) return 0;
  const int result = headless::SendEvent(view, window, event);
  // Written only when an image could be made; on the earlier returns the caller's variable keeps
  // its value.
  if (handled != nullptr) *handled = result;
  return event.draw.canvas;
}

int HeadlessAskControlColour(HeadlessView* view, WindowId window, int32_t control) {
  HeadlessControl* c = HeadlessFindControl(view, window, control);
  if (c == nullptr) return 0;
  DialogEvent event = headless::MakeEvent(DialogEventKind::kControlColour, window);
  event.control = control;
  // The kind goes along so that the handler can choose a colour without looking the control up.
  event.control_kind = c->kind;
  return headless::SendEvent(view, window, event);
}

int HeadlessListMouse(HeadlessView* view, WindowId window, int32_t control, int32_t action,
                      int32_t x, int32_t y) {
  HeadlessWindow* w = HeadlessFindWindow(view, window);
  HeadlessControl* c = HeadlessFindControl(view, window, control);
  if (w == nullptr || c == nullptr || c->kind != ControlKind::kListBox) return 0;
  DialogEvent event = headless::MakeEvent(DialogEventKind::kMouse, window);
  event.control = control;
  // Screen position is window plus control plus client offset: a window at 100, a control at 20
  // and x = 5 give 125. ToControlClient undoes the same sum.
  event.mouse = {action, x, y, w->rect.left + c->rect.left + x, w->rect.top + c->rect.top + y};
  // Posted commands wait until the list box's own behaviour has run, as on screen.
  view->event_depth++;
  const int swallowed = headless::DeliverEvent(view, window, event);
  // A nonzero result from the logic means it has dealt with the mouse itself, so the list does not
  // select. Of the unhandled actions, only a press selects.
  if (swallowed == 0 && action == kMouseLeftDown) {
    const int32_t index =
        headless::ListEntryAt(view, window, control, event.mouse.screen_x, event.mouse.screen_y);
    // The logic may have closed the window during the press, so it is looked up again.
    HeadlessWindow* w2 = HeadlessFindWindow(view, window);
    if (index >= 0 && w2 != nullptr)
      ModelClickListEntry(&w2->model, control, index, headless::CommandSink(view, window));
  }
  // The depth must drop before the flush, which does nothing while an event is counted as running.
  view->event_depth--;
  headless::FlushPosted(view);
  return swallowed;
}

int HeadlessDragListEntry(HeadlessView* view, WindowId window, int32_t control, int32_t from,
                          int32_t to) {
  ViewRect source;
  if (!headless::ListEntryRect(view, window, control, from, &source)) return 0;
  // The source rectangle was found, so the control exists and is a list box.
  HeadlessControl* c = HeadlessFindControl(view, window, control);
  ViewRect target{0, 0, 0, 0};
  if (to < 0 || !headless::ListEntryRect(view, window, control, to, &target)) {
    // Below the last entry, still inside the list where it has room, else below the list.
    const int32_t count = static_cast<int32_t>(c->entries.size());
    // With 3 entries of 16 pixels and top_index 0, below is 48 and the drop lands at y = 49, where
    // no entry is found.
    const int32_t below = (count - c->top_index) * headless::ItemHeight(*c);
    target = {0, below, c->rect.right - c->rect.left, below + 2};
  }
  const int32_t sx = (source.left + source.right) / 2;
  const int32_t sy = (source.top + source.bottom) / 2;
  const int32_t tx = (target.left + target.right) / 2;
  const int32_t ty = (target.top + target.bottom) / 2;
  HeadlessListMouse(view, window, control, kMouseLeftDown, sx, sy);
  // A stop halfway gives the logic a move between the press and the arrival, as a real drag would.
  HeadlessListMouse(view, window, control, kMouseMove, (sx + tx) / 2, (sy + ty) / 2);
  HeadlessListMouse(view, window, control, kMouseMove, tx, ty);
  HeadlessListMouse(view, window, control, kMouseLeftUp, tx, ty);
  // Tells that the gesture was played, not that the logic accepted it.
  return 1;
}

}  // namespace segora
