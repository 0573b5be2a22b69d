// SPDX-License-Identifier: MIT
// The control model: what the dialogs' logic relies on the system's controls to do, kept once
// below the views. A dialog is a plain record of control records; the logic's calls (through a
// view's operations) read and change them, and a person's raw input (keys, the mouse at a
// control, typed text, a drop-down opened and closed) changes them as the system's controls do,
// sending the notifications they send. The headless and Qt views keep their dialogs' state here
// and only show it and feed it input; the Win32 view keeps the native controls, which are what
// this model follows.
//
// The rules it holds: list boxes insert and delete with the caret and the selection staying on
// their entries; a drop-down combo makes the chosen entry current before it tells that its list
// closed, tells that only when a list that was open closes, and changes its selection by the
// arrow keys without opening; an edit with an up-down steps within the range from the number in
// the edit (from the up-down's own position when the edit holds none within the range), while a
// number typed beyond the range stays as typed; push buttons carry the pressed
// bit of the host's button look (set by the left button going down on them, cleared by it coming
// up, whatever happens between) besides the pushed state the system draws; Enter is the command
// of the default push button (the focused push button, else the dialog's default, else OK) and
// Escape is Cancel; a control that is disabled while it has the focus loses it, and the default
// stays where it was.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "records/dialog_template.h"
#include "ui/draw/draw_records.h"

namespace segora {

struct ModelListEntry {
  std::string text;
  uint32_t data = 0;
  bool selected = false;
};

struct ModelControl {
  int32_t id = 0;
  ControlKind kind = ControlKind::kStatic;
  uint32_t style = 0;
  std::string text;
  int checked = 0;
  bool enabled = true;
  bool visible = true;
  int repaints = 0;
  // Push buttons and check boxes: the pressed bit of the host's button look, the pushed state
  // the system shows (the left button held with the pointer over it, or Space held), and
  // whether the left button went down on it and is still held.
  bool pressed = false;
  bool pushed = false;
  bool tracking = false;
  bool space_held = false;
  // Combo boxes.
  std::vector<std::string> items;
  int32_t selection = -1;
  bool dropped = false;  // its list is open
  // List boxes.
  std::vector<ModelListEntry> entries;
  int32_t caret = -1;
  int32_t item_height = 0;
  int32_t top_index = 0;  // first entry in view
  // Up-downs: the range, the position and the edit they write into (the control before them).
  int32_t minimum = 0;
  int32_t maximum = 100;
  int32_t position = 0;
  int32_t buddy = 0;
  // Drawing.
  ViewRect rect{0, 0, 0, 0};  // pixels in the window's client area (the view's to fill)
  uint32_t data = 0;          // the control's one value for the logic
  bool owner_draw = false;    // drawn by the logic (template owner-drawn, or SetOwnerDraw)
  bool look = false;          // a push button the logic draws in the host's look
  int32_t font = 0;           // kFont* of ui/view.h
};

struct ModelDialog {
  std::vector<ModelControl> controls;  // in template order
  int32_t focus = 0;                   // the control with the keyboard focus, 0 when none
  int32_t default_id = 0;              // the template's default push button, 0 when none
};

// Where the model sends the notifications a control sends its dialog (the kNotify* codes of
// ui/view.h), in the order the system sends them. The model's records may change during the
// call (the logic acts on its dialog); the model holds no pointer into them across it.
struct ModelSink {
  void (*notify)(void* user, int32_t control, int32_t notification) = nullptr;
  void* user = nullptr;
};

// Keys a person presses at the control with the focus.
enum class ModelKey : int32_t { kEnter, kEscape, kTab, kSpace, kUp, kDown };

// ---- Building and finding ----------------------------------------------------------------------

// Adds a control; 0 when the id is taken. The template style gives the enabled and visible
// states and owner drawing; an up-down's buddy is the control added before it.
int AddModelControl(ModelDialog* dialog, int32_t id, ControlKind kind, uint32_t style,
                    const char* text);
// The dialog's controls from its template (unaddressed labels left out) and its default button.
void BuildModelDialog(ModelDialog* dialog, const DialogTemplate& dialog_template);
[[nodiscard]] ModelControl* FindModelControl(ModelDialog* dialog, int32_t id);
[[nodiscard]] bool IsPushButtonKind(ControlKind kind);
// Buttons and check boxes: what a click reaches.
[[nodiscard]] bool IsButtonKind(ControlKind kind);

// ---- What the logic calls (results as the view functions of ui/view.h) ------------------------

// A control's text: a combo box's is its selected entry's. With a sink, setting an edit's text
// tells the dialog the edit changed, as the system's edit does.
[[nodiscard]] const std::string* ModelText(ModelDialog* dialog, int32_t control);
int SetModelText(ModelDialog* dialog, int32_t control, const char* text, const ModelSink& sink);
[[nodiscard]] int ModelCheck(ModelDialog* dialog, int32_t control);
int SetModelCheck(ModelDialog* dialog, int32_t control, int checked);
[[nodiscard]] int ModelEnabled(ModelDialog* dialog, int32_t control);
// Disabling the control with the focus leaves the dialog without a focus; the default button
// stays the dialog's.
int EnableModelControl(ModelDialog* dialog, int32_t control, int enabled);
int ShowModelControl(ModelDialog* dialog, int32_t control, int visible);
int SetModelFocus(ModelDialog* dialog, int32_t control);
int SetModelOwnerDraw(ModelDialog* dialog, int32_t control, int on);

int ModelComboReset(ModelDialog* dialog, int32_t control);
int32_t ModelComboAdd(ModelDialog* dialog, int32_t control, const char* text);
[[nodiscard]] int32_t ModelComboCount(ModelDialog* dialog, int32_t control);
[[nodiscard]] const std::string* ModelComboItem(ModelDialog* dialog, int32_t control,
                                                int32_t index);
[[nodiscard]] int32_t ModelComboSelection(ModelDialog* dialog, int32_t control);
int ModelComboSelect(ModelDialog* dialog, int32_t control, int32_t index);

int32_t ModelListInsert(ModelDialog* dialog, int32_t control, int32_t index, const char* text);
int32_t ModelListDelete(ModelDialog* dialog, int32_t control, int32_t index);
[[nodiscard]] int32_t ModelListCount(ModelDialog* dialog, int32_t control);
[[nodiscard]] const ModelListEntry* ModelListItem(ModelDialog* dialog, int32_t control,
                                                  int32_t index);
int ModelListSetData(ModelDialog* dialog, int32_t control, int32_t index, uint32_t data);
[[nodiscard]] int32_t ModelListSelection(ModelDialog* dialog, int32_t control);
int ModelListSetSelection(ModelDialog* dialog, int32_t control, int32_t index);
int ModelListSelect(ModelDialog* dialog, int32_t control, int32_t index, int selected);
[[nodiscard]] int32_t ModelListCaret(ModelDialog* dialog, int32_t control);
int ModelListSetCaret(ModelDialog* dialog, int32_t control, int32_t index);
int ModelListSetItemHeight(ModelDialog* dialog, int32_t control, int32_t height);

[[nodiscard]] int ModelUpDownRange(ModelDialog* dialog, int32_t control, int32_t* minimum,
                                   int32_t* maximum);
int ModelUpDownSetRange(ModelDialog* dialog, int32_t control, int32_t minimum, int32_t maximum);
[[nodiscard]] int ModelUpDownPosition(ModelDialog* dialog, int32_t control, int32_t* position);
int ModelUpDownSetPosition(ModelDialog* dialog, int32_t control, int32_t position);

// ---- What a person does (each sends what the system's control sends) --------------------------

// A key at the control with the focus; key_down 0 is its release (only Space acts on both).
// Returns 1 when the key did something.
int ModelKeyInput(ModelDialog* dialog, ModelKey key, int key_down, const ModelSink& sink);
// The left button at a push button or check box: down on it, moved with the button held
// (inside: the pointer is over the control), up (inside: released over it, which clicks).
int ModelButtonDown(ModelDialog* dialog, int32_t control);
int ModelButtonMove(ModelDialog* dialog, int32_t control, bool inside);
int ModelButtonUp(ModelDialog* dialog, int32_t control, bool inside, const ModelSink& sink);
// A whole click: down and up over the control.
int ModelClick(ModelDialog* dialog, int32_t control, const ModelSink& sink);
// Text typed into an edit (its whole text afterwards).
int ModelTypeText(ModelDialog* dialog, int32_t control, const char* text, const ModelSink& sink);
// A combo box's drop-down list opened, and closed with entry chosen (-1: closed without a
// choice). The choice is current before the close-up notification; closing a list that is not
// open sends nothing.
int ModelOpenDropDown(ModelDialog* dialog, int32_t control);
int ModelCloseDropDown(ModelDialog* dialog, int32_t control, int32_t chosen, const ModelSink& sink);
// A click on a list entry the list box's own behaviour handles: selects it, notifies.
int ModelClickListEntry(ModelDialog* dialog, int32_t control, int32_t index, const ModelSink& sink);
// One step of an up-down's arrows (+1 up, -1 down), written into the edit: from the edit's
// number when it is a number within the range, else from the up-down's position; the range's
// ends stop it.
int ModelStepUpDown(ModelDialog* dialog, int32_t control, int32_t delta, const ModelSink& sink);
// The draw state bits (kDraw*) of an owner-drawn button: pressed is the look's pressed bit for
// buttons in the host's look, the pushed state for the template's owner-drawn buttons.
[[nodiscard]] uint32_t ModelButtonDrawState(const ModelDialog& dialog, const ModelControl& control);

}  // namespace segora
