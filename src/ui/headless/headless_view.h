// SPDX-License-Identifier: MIT
// The headless view: every window and control lives in memory, every message shown is
// recorded, and tests and the command line act as the user (type into edits, click buttons,
// fire timers) and read all state back. Used in CI, by the `segora` command line and by tests.
//
// A headless view is a record the caller owns; HeadlessViewOf gives the View to make current.
// Its containers are ordinary std ones: an allocation failure inside the view itself ends the
// process, so the failure paths of the logic are exercised with the failure hooks below.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ui/controls/control_model.h"
#include "ui/view.h"

namespace segora {

// The headless view's controls are the control model's records.
using HeadlessListEntry = ModelListEntry;
using HeadlessControl = ModelControl;

// A text the logic handed over while drawing an owner-drawn item.
struct HeadlessText {
  WindowId window;
  int32_t control;
  int32_t item;
  std::string text;
  ViewRect rect;
  uint32_t colour;
  uint32_t format;
  int32_t font;
};

struct HeadlessPosted {
  WindowId window;
  int32_t control;
  int32_t notification;
};

struct HeadlessTimer {
  int32_t id;
  uint32_t period_ms;
};

struct HeadlessView;

struct HeadlessWindow {
  WindowId id = 0;
  WindowId owner = 0;
  const DialogClass* dialog_class = nullptr;  // nullptr for windows made by HeadlessCreateWindow
  void* state = nullptr;
  std::string caption;
  ViewRect rect{0, 0, 0, 0};     // screen pixels
  ModelDialog model;             // the controls, the focus and the default button
  HeadlessView* view = nullptr;  // the view it belongs to, which delivers its notifications
  bool ended = false;
  int32_t result = 0;
  int repaints = 0;
  std::vector<HeadlessTimer> timers;
};

struct HeadlessMessage {
  WindowId owner;
  std::string text;
};

// Called once a modal dialog has been initialised, to play the user: it acts through the
// Headless* functions (or the view calls) and usually ends the dialog. A dialog still open when
// it returns is closed by its close box (HeadlessCloseBox).
using HeadlessDriver = void (*)(HeadlessView* view, WindowId dialog, void* user);
// Called for every message shown, after it is recorded (the command line prints it).
using HeadlessMessageHook = void (*)(const HeadlessMessage& message, void* user);

struct HeadlessView {
  std::vector<std::unique_ptr<HeadlessWindow>> windows;  // open windows, in creation order
  WindowId next_window = 0x100;
  int32_t screen_width = 1024;
  int32_t screen_height = 768;

  std::vector<HeadlessMessage> messages;  // every message shown, in order
  int32_t message_result = 1;             // the button a native message box "returns"
  bool messages_as_dialogs = false;       // run the message box logic as a modal dialog instead
  HeadlessMessageHook on_message = nullptr;
  void* on_message_user = nullptr;

  int wait_cursor = 0;        // 1 while the hourglass is shown
  int wait_cursor_calls = 0;  // times it was turned on

  HeadlessDriver driver = nullptr;
  void* driver_user = nullptr;

  // Drawing: every text drawn over owner-drawn items, in order; the system colours the view
  // reports; the cursor shown (kCursor* or a cursor resource id).
  std::vector<HeadlessText> texts;
  uint32_t system_colours[kSystemColourCount] = {kDefaultSystemColours[0], kDefaultSystemColours[1],
                                                 kDefaultSystemColours[2], kDefaultSystemColours[3],
                                                 kDefaultSystemColours[4], kDefaultSystemColours[5],
                                                 kDefaultSystemColours[6]};
  int32_t cursor = kCursorArrow;
  // Mouse capture: the window and control holding it (0, 0 when none).
  WindowId capture_window = 0;
  int32_t capture_control = 0;
  // Commands posted by the logic, delivered when the current event has been handled.
  std::vector<HeadlessPosted> posted;
  int event_depth = 0;
  // Web pages opened, and what opening one returns.
  std::vector<std::string> web_pages;
  int web_page_result = 1;

  // Failure hooks: make the n-th list insertion or item-data store from now fail (1 = the next
  // one, 0 = off); each fires once.
  int fail_list_insert = 0;
  int fail_list_set_data = 0;

  View view{nullptr, nullptr};  // filled by HeadlessViewOf
};

// The View record for this headless view (kept inside it, so it lives as long as the view).
[[nodiscard]] const View* HeadlessViewOf(HeadlessView* view);

// Opens a window from a template without running it modally (no events): for logic that works
// on a dialog's controls outside the dialog, like the build on the main dialog's list. A null
// template gives a window without controls. Returns its id.
WindowId HeadlessCreateWindow(HeadlessView* view, WindowId owner, const DialogTemplate* dialog);
// Adds a control to an open window; 0 when the window is unknown or the id taken.
int HeadlessAddControl(HeadlessView* view, WindowId window, int32_t id, ControlKind kind,
                       uint32_t style = 0);
// Closes a window made by HeadlessCreateWindow.
void HeadlessDestroyWindow(HeadlessView* view, WindowId window);

[[nodiscard]] HeadlessWindow* HeadlessFindWindow(HeadlessView* view, WindowId window);
[[nodiscard]] HeadlessControl* HeadlessFindControl(HeadlessView* view, WindowId window, int32_t id);

// ---- Acting as the user (each fires the event the real control would) ----------------------

// The window's close box: the Cancel command (id 2) goes to the dialog's logic, as on screen;
// a dialog that is still open afterwards ends with 0.
void HeadlessCloseBox(HeadlessView* view, WindowId window);
// Sends a command event to the window's logic; returns what the handler returned.
int HeadlessSendCommand(HeadlessView* view, WindowId window, int32_t control, int32_t notification);
// A click: a check box toggles first; then the clicked notification.
int HeadlessClick(HeadlessView* view, WindowId window, int32_t control);
// Replaces an edit's text and sends the edit-change notification.
int HeadlessTypeText(HeadlessView* view, WindowId window, int32_t control, const char* text);
// Selects a combo entry and closes its drop-down list (the close-up notification).
int HeadlessChooseComboEntry(HeadlessView* view, WindowId window, int32_t control, int32_t index);
// Selects a list entry (as a click on it does) and sends the selection-change notification.
int HeadlessClickListEntry(HeadlessView* view, WindowId window, int32_t control, int32_t index);
// A key at the control with the focus (Space: pressed and released).
int HeadlessKey(HeadlessView* view, WindowId window, ModelKey key);
// The left button at a push button or check box (kMouse* action; inside: the pointer is over
// it). Down sets the look's pressed bit, up clears it and clicks when inside.
int HeadlessButtonMouse(HeadlessView* view, WindowId window, int32_t control, int32_t action,
                        bool inside);
// Fires timer id of the window once, when it is running.
int HeadlessFireTimer(HeadlessView* view, WindowId window, int32_t timer);

// ---- Drawing and the mouse --------------------------------------------------------------------

// Asks the window's logic to draw owner-drawn control (item: a list entry, else 0) into a new
// 24-bit canvas of the item's size, filled with background first; the state carries
// kDrawDisabled, kDrawFocus and, for list entries, kDrawSelected from the control, plus
// extra_state (kDrawSelected: the button is held down). Texts go to view->texts. Returns the
// canvas (the caller frees it), 0 when there is no such item or no memory.
[[nodiscard]] ImageHandle HeadlessDrawItem(HeadlessView* view, WindowId window, int32_t control,
                                           int32_t item, uint32_t extra_state = 0,
                                           uint32_t background = 0);
// Asks the window's logic to erase its background into a new canvas of the client area's size
// (the caller frees it); *handled gets the handler's result when given.
[[nodiscard]] ImageHandle HeadlessPaintBackground(HeadlessView* view, WindowId window,
                                                  int* handled = nullptr);
// Asks the window's logic for a control's paint colours; the handler's result.
int HeadlessAskControlColour(HeadlessView* view, WindowId window, int32_t control);
// A mouse event at (x, y) in a list box's client coordinates (kMouse* action). The logic sees
// it first; when it returns 0 the list box's own behaviour follows (a press on an entry selects
// it and notifies a selection change). Returns what the logic returned.
int HeadlessListMouse(HeadlessView* view, WindowId window, int32_t control, int32_t action,
                      int32_t x, int32_t y);
// Drags entry from of a list box onto entry to: press on the middle of from, move to the middle
// of to, release there. to = -1 releases below the last entry, outside every entry. 0 when from
// is not an entry.
int HeadlessDragListEntry(HeadlessView* view, WindowId window, int32_t control, int32_t from,
                          int32_t to);

}  // namespace segora
