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

#include "ui/view.h"

namespace segora {

struct HeadlessListEntry {
  std::string text;
  uint32_t data = 0;
  bool selected = false;
};

struct HeadlessControl {
  int32_t id = 0;
  ControlKind kind = ControlKind::kStatic;
  uint32_t style = 0;
  std::string text;
  int checked = 0;
  bool enabled = true;
  bool visible = true;
  int repaints = 0;
  // Combo boxes.
  std::vector<std::string> items;
  int32_t selection = -1;
  // List boxes.
  std::vector<HeadlessListEntry> entries;
  int32_t caret = -1;
  int32_t item_height = 0;
  // Up-downs.
  int32_t minimum = 0;
  int32_t maximum = 100;
  int32_t position = 0;
};

struct HeadlessTimer {
  int32_t id;
  uint32_t period_ms;
};

struct HeadlessWindow {
  WindowId id = 0;
  WindowId owner = 0;
  const DialogClass* dialog_class = nullptr;  // nullptr for windows made by HeadlessCreateWindow
  void* state = nullptr;
  std::string caption;
  ViewRect rect{0, 0, 0, 0};  // screen pixels
  std::vector<HeadlessControl> controls;
  int32_t focus = 0;
  bool ended = false;
  int32_t result = 0;
  int repaints = 0;
  std::vector<HeadlessTimer> timers;
};

struct HeadlessMessage {
  WindowId owner;
  std::string text;
};

struct HeadlessView;

// Called once a modal dialog has been initialised, to play the user: it acts through the
// Headless* functions (or the view calls) and usually ends the dialog. A dialog still open when
// it returns is ended with result 2, as by the window's close box.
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
// Fires timer id of the window once, when it is running.
int HeadlessFireTimer(HeadlessView* view, WindowId window, int32_t timer);

}  // namespace segora
