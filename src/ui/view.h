// SPDX-License-Identifier: MIT
// The view interface: everything a dialog's logic does to its windows goes through it, with
// controls addressed by (dialog window, control id). The logic itself is toolkit-free records
// and free functions that react to events; a view (headless, Qt, Win32) turns the calls into
// windows and delivers the events.
//
// Shape: a view is a plain record holding a table of function pointers (ViewOps) and the
// implementation's own state pointer. One view is current at a time; the free functions below
// dispatch through it, so the logic needs only window ids (as on Win32, where the dialog logic
// and the build get a window handle and nothing else). With no current view every call fails
// (returns 0 or -1 as documented) and does nothing.
//
// Conventions: 1 = success, 0 = failure; indexes are 0-based, -1 means "none" or failure;
// control id 0 addresses the dialog window itself (its caption text, a repaint of all of it).
#pragma once

#include <cstdint>
#include <string>

#include "image/dib.h"
#include "platform/window.h"
#include "records/dialog_template.h"
#include "ui/draw/draw_records.h"

namespace segora {

struct UserScript;  // ui/headless/user_script.h

// ---- Events into a dialog's logic ------------------------------------------------------------

// kMouse: a left-button or move event of a list box (for the drag handling); a handler that
// returns 0 leaves it to the list box's own behaviour. kEraseBackground: the dialog's client
// area is to be painted into draw.canvas (draw.control 0); 1 = painted. kControlColour: a
// control (event.control, of kind event.control_kind) asks for its paint colours; 1 = draw it
// transparently, in the system window-text colour, with a hollow brush; 0 = the system's colours.
enum class DialogEventKind : int32_t {
  kInit,
  kCommand,
  kOwnerDraw,
  kTimer,
  kDestroy,
  kMouse,
  kEraseBackground,
  kControlColour,
};

// Command notifications (the values of the Win32 notification codes, so that view passes them
// through unchanged).
inline constexpr int32_t kNotifyClicked = 0;          // button or check box pressed
inline constexpr int32_t kNotifySelectionChange = 1;  // list box selection changed
inline constexpr int32_t kNotifyDoubleClick = 2;      // list box entry double-clicked
inline constexpr int32_t kNotifyCloseUp = 8;          // combo box drop-down list closed
inline constexpr int32_t kNotifyEditChange = 0x0300;  // edit text changed

// Mouse actions of MouseEvent::action.
inline constexpr int32_t kMouseLeftDown = 1;
inline constexpr int32_t kMouseMove = 2;
inline constexpr int32_t kMouseLeftUp = 3;

struct MouseEvent {
  int32_t action;              // kMouse*
  int32_t x, y;                // in the control's client coordinates
  int32_t screen_x, screen_y;  // the same point in screen pixels
};

struct DialogEvent {
  DialogEventKind kind;
  WindowId dialog;
  int32_t control;        // kCommand, kMouse, kControlColour: the control; kOwnerDraw: draw.control
  int32_t notification;   // kCommand: kNotify*
  int32_t timer;          // kTimer: the timer id
  OwnerDrawRequest draw;  // kOwnerDraw, kEraseBackground
  MouseEvent mouse;       // kMouse
  ControlKind control_kind;  // kControlColour
};

// ---- Text over owner-drawn items ------------------------------------------------------------
// The logic draws pixels; text is the view's. A drawing routine hands its texts to the view with
// DrawOwnerText while it handles the request; the view draws them over the canvas, transparently.

// Format bits of OwnerDrawText::format (the values of the Win32 text-drawing flags).
inline constexpr uint32_t kTextCentre = 0x0001;   // horizontally centred in rect
inline constexpr uint32_t kTextVCentre = 0x0004;  // vertically centred (single line)
inline constexpr uint32_t kTextSingleLine = 0x0020;
inline constexpr uint32_t kTextNoPrefix = 0x0800;     // "&" shows as itself
inline constexpr uint32_t kTextEndEllipsis = 0x8000;  // cut with "..." when it does not fit

// Fonts the logic names; the view creates and deletes them.
inline constexpr int32_t kFontDialog = 0;  // the dialog's own font (8-point "MS Sans Serif")
inline constexpr int32_t kFontLabel = 1;   // 13-pixel "Arial", the list labels
inline constexpr int32_t kFontTitle = 2;   // 28-pixel bold "Times New Roman", the About title

struct OwnerDrawText {
  const char* text;
  ViewRect rect;    // the control's client coordinates, like OwnerDrawRequest::rect
  uint32_t colour;  // 0x00BBGGRR
  uint32_t format;  // kText* bits
  int32_t font;     // kFont*
};

// System colours the logic paints with (SystemColour; 0x00BBGGRR).
inline constexpr int32_t kColourButtonFace = 0;
inline constexpr int32_t kColourButtonShadow = 1;
inline constexpr int32_t kColourButtonHighlight = 2;
inline constexpr int32_t kColourButtonDarkShadow = 3;
inline constexpr int32_t kColourButtonLight = 4;
inline constexpr int32_t kColourButtonText = 5;
inline constexpr int32_t kColourWindowText = 6;
inline constexpr int32_t kSystemColourCount = 7;
// What SystemColour gives when the view does not say (a classic grey scheme).
inline constexpr uint32_t kDefaultSystemColours[kSystemColourCount] = {
    0xC0C0C0, 0x808080, 0xFFFFFF, 0x404040, 0xDFDFDF, 0x000000, 0x000000};

// Cursor shapes of SetCursorShape; positive values are cursor resources (6001, the drag cursor).
inline constexpr int32_t kCursorArrow = 0;
inline constexpr int32_t kCursorNotAllowed = -1;

// A dialog's logic: returns 1 when it handled the event (0 leaves it to the view's default).
// state is the caller's record handed to RunModalDialog; the logic keeps everything there.
using DialogHandler = int (*)(const DialogEvent& event, void* state);

struct DialogClass {
  const DialogTemplate* dialog_template;
  DialogHandler handler;
};

// Each row is one operation: ROW(result, field, Name, Forwarder, failure, (parameters),
// (arguments)). field is the ViewOps member, called with the view's own state pointer before the
// parameters; a view implements it as NameOp and builds its table with SEGORA_VIEW_TABLE, so a
// view that lacks one does not compile; Forwarder is the free function below that calls it,
// returning failure when no view is current. OP rows get that forwarder generated (ui/view.cpp);
// WRAPPED rows have one written out there because it does a little more (clears a text buffer,
// takes a reference, checks a pointer). A new operation is one row here, its NameOp in every
// view and its declaration with the free functions below.
#define SEGORA_VIEW_OPERATIONS(OP, WRAPPED)                                                        \
  /* Dialogs and windows. */                                                                       \
  WRAPPED(int32_t, run_modal, RunModal, RunModalDialog, -1,                                        \
          (WindowId owner, const DialogClass* dialog, void* state), (owner, dialog, state))        \
  OP(int, end_dialog, EndDialog, EndModalDialog, 0, (WindowId dialog, int32_t result),             \
     (dialog, result))                                                                             \
  OP(int32_t, show_message, ShowMessage, ShowViewMessage, 0, (WindowId owner, const char* text),   \
     (owner, text))                                                                                \
  OP(int, has_control, HasControl, HasControl, 0, (WindowId dialog, int32_t control),              \
     (dialog, control))                                                                            \
  OP(int, get_window_rect, GetWindowRect, GetWindowBounds, 0, (WindowId window, ViewRect * rect),  \
     (window, rect))                                                                               \
  OP(int, move_window, MoveWindow, MoveWindowTo, 0, (WindowId window, int32_t x, int32_t y),       \
     (window, x, y))                                                                               \
  OP(int, get_screen_size, GetScreenSize, GetScreenSize, 0, (int32_t * width, int32_t * height),   \
     (width, height))                                                                              \
  OP(int, repaint, Repaint, RepaintControl, 0, (WindowId dialog, int32_t control, int now),        \
     (dialog, control, now))                                                                       \
  OP(int, set_timer, SetTimer, SetDialogTimer, 0,                                                  \
     (WindowId dialog, int32_t timer, uint32_t period_ms), (dialog, timer, period_ms))             \
  OP(int, kill_timer, KillTimer, KillDialogTimer, 0, (WindowId dialog, int32_t timer),             \
     (dialog, timer))                                                                              \
  OP(int, set_wait_cursor, SetWaitCursor, SetWaitCursor, 0, (int on), (on))                        \
  OP(int, set_focus, SetFocus, SetFocusControl, 0, (WindowId dialog, int32_t control),             \
     (dialog, control))                                                                            \
  OP(int32_t, get_focus, GetFocus, GetFocusControl, 0, (WindowId dialog), (dialog))                \
  /* Every control. */                                                                             \
  WRAPPED(int32_t, get_text, GetText, GetControlText, 0,                                           \
          (WindowId dialog, int32_t control, char* text, int32_t capacity),                        \
          (dialog, control, text, capacity))                                                       \
  OP(int, set_text, SetText, SetControlText, 0,                                                    \
     (WindowId dialog, int32_t control, const char* text), (dialog, control, text))                \
  OP(int, get_check, GetCheck, GetCheck, 0, (WindowId dialog, int32_t control), (dialog, control)) \
  OP(int, set_check, SetCheck, SetCheck, 0, (WindowId dialog, int32_t control, int checked),       \
     (dialog, control, checked))                                                                   \
  OP(int, is_enabled, IsEnabled, IsControlEnabled, 0, (WindowId dialog, int32_t control),          \
     (dialog, control))                                                                            \
  OP(int, enable, Enable, EnableControl, 0, (WindowId dialog, int32_t control, int enabled),       \
     (dialog, control, enabled))                                                                   \
  OP(int, show, Show, ShowControl, 0, (WindowId dialog, int32_t control, int visible),             \
     (dialog, control, visible))                                                                   \
  /* Combo boxes. */                                                                               \
  OP(int, combo_reset, ComboReset, ComboReset, 0, (WindowId dialog, int32_t control),              \
     (dialog, control))                                                                            \
  OP(int32_t, combo_add, ComboAdd, ComboAdd, -1,                                                   \
     (WindowId dialog, int32_t control, const char* text), (dialog, control, text))                \
  OP(int32_t, combo_count, ComboCount, ComboCount, -1, (WindowId dialog, int32_t control),         \
     (dialog, control))                                                                            \
  WRAPPED(int32_t, combo_get_item_text, ComboItemText, ComboItemText, 0,                           \
          (WindowId dialog, int32_t control, int32_t index, char* text, int32_t capacity),         \
          (dialog, control, index, text, capacity))                                                \
  OP(int32_t, combo_get_selection, ComboGetSelection, ComboSelection, -1,                          \
     (WindowId dialog, int32_t control), (dialog, control))                                        \
  OP(int, combo_set_selection, ComboSetSelection, ComboSelect, 0,                                  \
     (WindowId dialog, int32_t control, int32_t index), (dialog, control, index))                  \
  /* List boxes. */                                                                                \
  OP(int32_t, list_insert, ListInsert, ListInsert, -1,                                             \
     (WindowId dialog, int32_t control, int32_t index, const char* text),                          \
     (dialog, control, index, text))                                                               \
  OP(int32_t, list_delete, ListDelete, ListDelete, -1,                                             \
     (WindowId dialog, int32_t control, int32_t index), (dialog, control, index))                  \
  OP(int32_t, list_count, ListCount, ListCount, -1, (WindowId dialog, int32_t control),            \
     (dialog, control))                                                                            \
  WRAPPED(int32_t, list_get_text, ListGetText, ListItemText, 0,                                    \
          (WindowId dialog, int32_t control, int32_t index, char* text, int32_t capacity),         \
          (dialog, control, index, text, capacity))                                                \
  OP(int, list_get_data, ListGetData, ListGetItemData, 0,                                          \
     (WindowId dialog, int32_t control, int32_t index, uint32_t * data),                           \
     (dialog, control, index, data))                                                               \
  OP(int, list_set_data, ListSetData, ListSetItemData, 0,                                          \
     (WindowId dialog, int32_t control, int32_t index, uint32_t data),                             \
     (dialog, control, index, data))                                                               \
  OP(int32_t, list_get_selection, ListGetSelection, ListSelection, -1,                             \
     (WindowId dialog, int32_t control), (dialog, control))                                        \
  OP(int, list_set_selection, ListSetSelection, ListSetSelection, 0,                               \
     (WindowId dialog, int32_t control, int32_t index), (dialog, control, index))                  \
  OP(int, list_is_selected, ListIsSelected, ListIsSelected, 0,                                     \
     (WindowId dialog, int32_t control, int32_t index), (dialog, control, index))                  \
  OP(int, list_select, ListSelect, ListSelect, 0,                                                  \
     (WindowId dialog, int32_t control, int32_t index, int selected),                              \
     (dialog, control, index, selected))                                                           \
  OP(int32_t, list_get_caret, ListGetCaret, ListCaret, -1, (WindowId dialog, int32_t control),     \
     (dialog, control))                                                                            \
  OP(int, list_set_caret, ListSetCaret, ListSetCaret, 0,                                           \
     (WindowId dialog, int32_t control, int32_t index), (dialog, control, index))                  \
  OP(int, list_set_item_height, ListSetItemHeight, ListSetItemHeight, 0,                           \
     (WindowId dialog, int32_t control, int32_t height), (dialog, control, height))                \
  /* Up-down controls. */                                                                          \
  OP(int, updown_get_range, UpDownGetRange, UpDownRange, 0,                                        \
     (WindowId dialog, int32_t control, int32_t * minimum, int32_t * maximum),                     \
     (dialog, control, minimum, maximum))                                                          \
  OP(int, updown_set_range, UpDownSetRange, UpDownSetRange, 0,                                     \
     (WindowId dialog, int32_t control, int32_t minimum, int32_t maximum),                         \
     (dialog, control, minimum, maximum))                                                          \
  OP(int, updown_get_position, UpDownGetPosition, UpDownPosition, 0,                               \
     (WindowId dialog, int32_t control, int32_t * position), (dialog, control, position))          \
  OP(int, updown_set_position, UpDownSetPosition, UpDownSetPosition, 0,                            \
     (WindowId dialog, int32_t control, int32_t position), (dialog, control, position))            \
  /* Drawing services (owner-drawn buttons, texts over owner-drawn items, colours). */             \
  OP(int, set_owner_draw, SetOwnerDraw, SetOwnerDraw, 0,                                           \
     (WindowId dialog, int32_t control, int on), (dialog, control, on))                            \
  OP(int, get_control_rect, GetControlRect, GetControlRect, 0,                                     \
     (WindowId dialog, int32_t control, ViewRect * rect), (dialog, control, rect))                 \
  OP(int, set_control_size, SetControlSize, SetControlSize, 0,                                     \
     (WindowId dialog, int32_t control, int32_t width, int32_t height),                            \
     (dialog, control, width, height))                                                             \
  OP(int, get_control_data, GetControlData, GetControlData, 0,                                     \
     (WindowId dialog, int32_t control, uint32_t * data), (dialog, control, data))                 \
  OP(int, set_control_data, SetControlData, SetControlData, 0,                                     \
     (WindowId dialog, int32_t control, uint32_t data), (dialog, control, data))                   \
  OP(int, set_control_font, SetControlFont, SetControlFont, 0,                                     \
     (WindowId dialog, int32_t control, int32_t font), (dialog, control, font))                    \
  WRAPPED(int, system_colour, SystemColour, SystemColour, 0, (int32_t index, uint32_t * colour),   \
          (index, colour))                                                                         \
  WRAPPED(int, draw_text, DrawText, DrawOwnerText, 0,                                              \
          (WindowId dialog, const OwnerDrawRequest* request, const OwnerDrawText* text),           \
          (dialog, request, text))                                                                 \
  WRAPPED(int, measure_text, MeasureText, MeasureText, 0,                                          \
          (WindowId dialog, int32_t font, const char* text, int32_t* width, int32_t* height),      \
          (dialog, font, text, width, height))                                                     \
  OP(int, post_command, PostCommand, PostCommand, 0,                                               \
     (WindowId dialog, int32_t control, int32_t notification), (dialog, control, notification))    \
  WRAPPED(int, open_web_page, OpenWebPage, OpenWebPage, 0, (const char* address), (address))       \
  /* Mouse tracking of list boxes (the drag handling). */                                          \
  OP(int32_t, list_item_from_point, ListItemFromPoint, ListItemFromPoint, -1,                      \
     (WindowId dialog, int32_t control, int32_t screen_x, int32_t screen_y, int autoscroll),       \
     (dialog, control, screen_x, screen_y, autoscroll))                                            \
  OP(int, list_get_item_rect, ListGetItemRect, ListItemRect, 0,                                    \
     (WindowId dialog, int32_t control, int32_t index, ViewRect * rect),                           \
     (dialog, control, index, rect))                                                               \
  OP(int, set_capture, SetCapture, SetMouseCapture, 0, (WindowId dialog, int32_t control),         \
     (dialog, control))                                                                            \
  OP(int, release_capture, ReleaseCapture, ReleaseMouseCapture, 0, (), ())                         \
  OP(int, has_capture, HasCapture, HasMouseCapture, 0, (WindowId dialog, int32_t control),         \
     (dialog, control))                                                                            \
  OP(int, set_cursor, SetCursor, SetCursorShape, 0, (int32_t cursor), (cursor))                    \
  /* User scripts played as the person's own input. */                                             \
  OP(int, attach_script, AttachScript, AttachViewScript, 0,                                        \
     (const UserScript* script, std::string* error), (script, error))

// The parameter list of a ViewOps member: the view's state pointer, then the row's parameters.
#define SEGORA_VIEW_SELF_PARAMETERS(...) (void* self __VA_OPT__(, ) __VA_ARGS__)
#define SEGORA_VIEW_OPS_FIELD(result, field, name, forwarder, failure, parameters, arguments) \
  result(*field) SEGORA_VIEW_SELF_PARAMETERS parameters;
#define SEGORA_VIEW_TABLE_ROW(result, field, name, forwarder, failure, parameters, arguments) \
  .field = name##Op,
// A view's table, from the NameOp functions in scope where it is written.
#define SEGORA_VIEW_TABLE \
  { SEGORA_VIEW_OPERATIONS(SEGORA_VIEW_TABLE_ROW, SEGORA_VIEW_TABLE_ROW) }

// ---- The table a view implements ------------------------------------------------------------
// Each entry gets the view's own state pointer first. Results as the free functions below.
struct ViewOps {
  SEGORA_VIEW_OPERATIONS(SEGORA_VIEW_OPS_FIELD, SEGORA_VIEW_OPS_FIELD)
};

struct View {
  const ViewOps* ops;
  void* self;
};

// The view calls go to; nullptr for none. The pointer is kept, so the view must outlive its
// time as current view.
void SetCurrentView(const View* view);
[[nodiscard]] const View* CurrentView();

// Makes a view current for a scope and restores the previous one.
class ScopedCurrentView {
 public:
  explicit ScopedCurrentView(const View* view) : previous_(CurrentView()) { SetCurrentView(view); }
  ~ScopedCurrentView() { SetCurrentView(previous_); }
  ScopedCurrentView(const ScopedCurrentView&) = delete;
  ScopedCurrentView& operator=(const ScopedCurrentView&) = delete;

 private:
  const View* previous_;
};

// ---- What the logic calls -------------------------------------------------------------------

// Runs the dialog modally over owner: init event (after the controls exist), events until the
// logic ends it, destroy event. Returns the result given to EndModalDialog, or -1 when the dialog
// could not be created.
int32_t RunModalDialog(WindowId owner, const DialogClass& dialog, void* state);
// Ends a modal dialog with result; the view sends the destroy event when the dialog is gone.
int EndModalDialog(WindowId dialog, int32_t result);
// The view's own modal message box (see ShowMessage in ui/messages.h, which callers use).
int32_t ShowViewMessage(WindowId owner, const char* text);
[[nodiscard]] int HasControl(WindowId dialog, int32_t control);
// Window position and size in screen pixels.
[[nodiscard]] int GetWindowBounds(WindowId window, ViewRect* rect);
// Moves a window's top-left corner to (x, y) in screen pixels, keeping its size and z-order.
int MoveWindowTo(WindowId window, int32_t x, int32_t y);
[[nodiscard]] int GetScreenSize(int32_t* width, int32_t* height);
// Repaints a control (0: the whole dialog); now = 1 paints before returning.
int RepaintControl(WindowId dialog, int32_t control, int now);
// Starts (or restarts) timer id on the dialog; timer events arrive every period_ms.
[[nodiscard]] int SetDialogTimer(WindowId dialog, int32_t timer, uint32_t period_ms);
int KillDialogTimer(WindowId dialog, int32_t timer);
// The hourglass while on = 1, the normal cursor again with 0.
int SetWaitCursor(int on);
int SetFocusControl(WindowId dialog, int32_t control);
// Id of the control with the keyboard focus, 0 when none of the dialog's has it.
[[nodiscard]] int32_t GetFocusControl(WindowId dialog);

// Copies the control's text into text (at most capacity - 1 characters and a zero); returns the
// number of characters copied, 0 when empty or on failure (text is then "").
int32_t GetControlText(WindowId dialog, int32_t control, char* text, int32_t capacity);
int SetControlText(WindowId dialog, int32_t control, const char* text);
// Check box state: 1 checked, 0 not (or no such control).
[[nodiscard]] int GetCheck(WindowId dialog, int32_t control);
int SetCheck(WindowId dialog, int32_t control, int checked);
[[nodiscard]] int IsControlEnabled(WindowId dialog, int32_t control);
int EnableControl(WindowId dialog, int32_t control, int enabled);
int ShowControl(WindowId dialog, int32_t control, int visible);

// Empties a combo box.
int ComboReset(WindowId dialog, int32_t control);
// Appends an entry; returns its index or -1.
int32_t ComboAdd(WindowId dialog, int32_t control, const char* text);
// Number of entries, -1 when there is no such combo box.
[[nodiscard]] int32_t ComboCount(WindowId dialog, int32_t control);
int32_t ComboItemText(WindowId dialog, int32_t control, int32_t index, char* text,
                      int32_t capacity);
// Selected entry, -1 when none.
[[nodiscard]] int32_t ComboSelection(WindowId dialog, int32_t control);
// Selects entry index (-1 clears the selection); 0 when index is out of range.
int ComboSelect(WindowId dialog, int32_t control, int32_t index);

// Inserts an entry with text at index (-1: at the end); returns its index or -1. A new entry's
// item data is 0 and it is not selected; entries never sort.
int32_t ListInsert(WindowId dialog, int32_t control, int32_t index, const char* text);
// Deletes entry index; returns the number of entries left, or -1.
int32_t ListDelete(WindowId dialog, int32_t control, int32_t index);
// Number of entries, -1 when there is no such list box.
[[nodiscard]] int32_t ListCount(WindowId dialog, int32_t control);
int32_t ListItemText(WindowId dialog, int32_t control, int32_t index, char* text, int32_t capacity);
// The entry's 32-bit item data; 0 when index is out of range.
[[nodiscard]] int ListGetItemData(WindowId dialog, int32_t control, int32_t index, uint32_t* data);
[[nodiscard]] int ListSetItemData(WindowId dialog, int32_t control, int32_t index, uint32_t data);
// Single-selection lists: the selected entry (-1 none) and selecting one entry (-1 clears; the
// caret moves to it). On a multi-selection list ListSelection gives the caret entry when it is
// selected, and ListSetSelection selects index alone.
[[nodiscard]] int32_t ListSelection(WindowId dialog, int32_t control);
int ListSetSelection(WindowId dialog, int32_t control, int32_t index);
// Per-entry selection (for multi-selection lists; on a single-selection list selecting one
// entry deselects the others).
[[nodiscard]] int ListIsSelected(WindowId dialog, int32_t control, int32_t index);
int ListSelect(WindowId dialog, int32_t control, int32_t index, int selected);
// The caret (focus) entry, -1 when none.
[[nodiscard]] int32_t ListCaret(WindowId dialog, int32_t control);
int ListSetCaret(WindowId dialog, int32_t control, int32_t index);
int ListSetItemHeight(WindowId dialog, int32_t control, int32_t height);

[[nodiscard]] int UpDownRange(WindowId dialog, int32_t control, int32_t* minimum, int32_t* maximum);
int UpDownSetRange(WindowId dialog, int32_t control, int32_t minimum, int32_t maximum);
[[nodiscard]] int UpDownPosition(WindowId dialog, int32_t control, int32_t* position);
int UpDownSetPosition(WindowId dialog, int32_t control, int32_t position);

// ---- Drawing services -----------------------------------------------------------------------

// From now on (on = 1) the view does not draw the control itself but sends owner-draw requests
// for it, with kDrawSelected while it is pressed and kDrawDisabled while it is disabled.
int SetOwnerDraw(WindowId dialog, int32_t control, int on);
// The control's rectangle in the dialog's client coordinates.
[[nodiscard]] int GetControlRect(WindowId dialog, int32_t control, ViewRect* rect);
// Resizes a control in pixels, keeping its top-left corner.
int SetControlSize(WindowId dialog, int32_t control, int32_t width, int32_t height);
// One 32-bit value a control carries for the logic (0 until set).
[[nodiscard]] int GetControlData(WindowId dialog, int32_t control, uint32_t* data);
int SetControlData(WindowId dialog, int32_t control, uint32_t data);
int SetControlFont(WindowId dialog, int32_t control, int32_t font);
// System colour kColour* as 0x00BBGGRR; kDefaultSystemColours when the view does not say.
[[nodiscard]] uint32_t SystemColour(int32_t index);
// Hands a text to the view to draw over the owner-drawn item of request (see above).
int DrawOwnerText(WindowId dialog, const OwnerDrawRequest& request, const OwnerDrawText& text);
// Width and height in pixels of text on one line in font; 0 when the view cannot tell.
[[nodiscard]] int MeasureText(WindowId dialog, int32_t font, const char* text, int32_t* width,
                              int32_t* height);
// Queues a command notification to the dialog's logic; it arrives after the current event.
int PostCommand(WindowId dialog, int32_t control, int32_t notification);
// Opens an address in the user's web browser; 0 when that fails.
[[nodiscard]] int OpenWebPage(const char* address);

// The list entry under a screen point, -1 when none; with autoscroll = 1 a point above or below
// the list scrolls it by one entry (and gives -1).
[[nodiscard]] int32_t ListItemFromPoint(WindowId dialog, int32_t control, int32_t screen_x,
                                        int32_t screen_y, int autoscroll);
// Entry index's rectangle in the list's client coordinates.
[[nodiscard]] int ListItemRect(WindowId dialog, int32_t control, int32_t index, ViewRect* rect);
// Mouse capture: the control gets every mouse event until it is released.
int SetMouseCapture(WindowId dialog, int32_t control);
int ReleaseMouseCapture();
[[nodiscard]] int HasMouseCapture(WindowId dialog, int32_t control);
// kCursorArrow, kCursorNotAllowed or a cursor resource id.
int SetCursorShape(int32_t cursor);

// Makes the view play script at the dialogs it runs from now on, as the person's own input:
// the Qt view as real Qt mouse and key events. A wrong action ends the play with "script line N:
// why" in *error. The script and error must outlive the dialogs. 0 when the view does not play
// scripts itself (the headless view's player is attached with AttachScriptPlayer; on Win32 the
// test host plays them as window messages).
[[nodiscard]] int AttachViewScript(const UserScript* script, std::string* error);

}  // namespace segora
