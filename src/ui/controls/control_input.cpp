// SPDX-License-Identifier: MIT
// The control model's answer to a person's raw input: keys, the left button at buttons, typed
// text, drop-down lists, list clicks and up-down steps.
#include <algorithm>

#include "ui/controls/control_model.h"
#include "ui/view.h"

namespace segora {
namespace {

// The command ids the dialog manager sends for Enter without a default button and for Escape.
constexpr int32_t kCommandOk = 1;
constexpr int32_t kCommandCancel = 2;

void Notify(const ModelSink& sink, int32_t control, int32_t notification) {
  if (sink.notify != nullptr) sink.notify(sink.user, control, notification);
}

bool Usable(const ModelControl* c) {
  return c != nullptr && c->enabled && c->visible;
}

bool TakesFocus(const ModelControl& c) {
  return Usable(&c) && c.kind != ControlKind::kStatic && c.kind != ControlKind::kUpDown;
}

// What a click does once the button comes up over the control.
void Click(ModelControl* c, const ModelSink& sink) {
  if (c->kind == ControlKind::kCheckBox) c->checked = c->checked != 0 ? 0 : 1;
  Notify(sink, c->id, kNotifyClicked);
}

// The up-down that writes into edit, nullptr when none does.
ModelControl* UpDownOf(ModelDialog* dialog, int32_t edit) {
  for (ModelControl& c : dialog->controls)
    if (c.kind == ControlKind::kUpDown && c.buddy == edit) return &c;
  return nullptr;
}

// The edit's text as a decimal number (blanks before it, a sign); false when the text is
// anything else.
bool ReadWholeNumber(const std::string& text, int64_t* value) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  if (i == text.size()) return false;
  int64_t v = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    v = std::min<int64_t>(v * 10 + (text[i] - '0'), 0xFFFFFFFFll);
  }
  *value = negative ? -v : v;
  return true;
}

// Enter: the focused push button's command, else the dialog's default button's (nothing while
// that one is disabled), else OK's.
int PressEnter(ModelDialog* dialog, const ModelSink& sink) {
  ModelControl* focused = FindModelControl(dialog, dialog->focus);
  if (focused != nullptr && IsPushButtonKind(focused->kind) && Usable(focused)) {
    Notify(sink, focused->id, kNotifyClicked);
    return 1;
  }
  if (dialog->default_id != 0) {
    ModelControl* d = FindModelControl(dialog, dialog->default_id);
    if (d != nullptr && !d->enabled) return 0;
    Notify(sink, dialog->default_id, kNotifyClicked);
    return 1;
  }
  Notify(sink, kCommandOk, kNotifyClicked);
  return 1;
}

// Tab: the next control in template order that can take the focus, round to the first.
int MoveFocusOn(ModelDialog* dialog) {
  const size_t count = dialog->controls.size();
  size_t start = count;
  for (size_t i = 0; i < count; ++i)
    if (dialog->controls[i].id == dialog->focus) start = i;
  for (size_t step = 1; step <= count; ++step) {
    const size_t i = (start == count ? step - 1 : start + step) % count;
    if (TakesFocus(dialog->controls[i])) {
      dialog->focus = dialog->controls[i].id;
      return 1;
    }
  }
  return 0;
}

// Up and Down at the focused control; delta is the move through entries (Up -1, Down +1), the
// other way round from an up-down's step (Up counts up).
int PressArrow(ModelDialog* dialog, int32_t delta, const ModelSink& sink) {
  ModelControl* c = FindModelControl(dialog, dialog->focus);
  if (!Usable(c)) return 0;
  switch (c->kind) {
    case ControlKind::kListBox: {
      const int32_t count = static_cast<int32_t>(c->entries.size());
      if (count == 0) return 0;
      const int32_t target = c->caret < 0 ? 0 : std::clamp(c->caret + delta, 0, count - 1);
      if (target == c->caret && c->entries[static_cast<size_t>(target)].selected) return 1;
      ModelListSetSelection(dialog, c->id, target);
      if ((c->style & kStyleNotify) != 0) Notify(sink, c->id, kNotifySelectionChange);
      return 1;
    }
    case ControlKind::kComboBox: {
      // Without its list open the selection moves and the combo says so, but its list did not
      // close: nothing that waits for a close-up hears of it.
      const int32_t count = static_cast<int32_t>(c->items.size());
      if (count == 0) return 0;
      const int32_t target = c->selection < 0 ? 0 : std::clamp(c->selection + delta, 0, count - 1);
      if (target == c->selection) return 1;
      c->selection = target;
      Notify(sink, c->id, kNotifySelectionChange);
      return 1;
    }
    case ControlKind::kEdit: {
      const ModelControl* updown = UpDownOf(dialog, c->id);
      if (updown == nullptr) return 0;
      return ModelStepUpDown(dialog, updown->id, -delta, sink);
    }
    default:
      return 0;
  }
}

}  // namespace

int ModelKeyInput(ModelDialog* dialog, ModelKey key, int key_down, const ModelSink& sink) {
  if (dialog == nullptr) return 0;
  if (key == ModelKey::kSpace) {
    ModelControl* c = FindModelControl(dialog, dialog->focus);
    if (!Usable(c) || !IsButtonKind(c->kind)) return 0;
    if (key_down != 0) {
      // The system's pushed state, not the look's pressed bit: no mouse button went down.
      c->space_held = true;
      c->pushed = true;
      return 1;
    }
    if (!c->space_held) return 0;
    c->space_held = false;
    c->pushed = false;
    Click(c, sink);
    return 1;
  }
  if (key_down == 0) return 0;
  switch (key) {
    case ModelKey::kEnter:
      return PressEnter(dialog, sink);
    case ModelKey::kEscape:
      Notify(sink, kCommandCancel, kNotifyClicked);
      return 1;
    case ModelKey::kTab:
      return MoveFocusOn(dialog);
    case ModelKey::kUp:
      return PressArrow(dialog, -1, sink);
    case ModelKey::kDown:
      return PressArrow(dialog, 1, sink);
    case ModelKey::kSpace:
      break;
  }
  return 0;
}

int ModelButtonDown(ModelDialog* dialog, int32_t control) {
  ModelControl* c = FindModelControl(dialog, control);
  if (!Usable(c) || !IsButtonKind(c->kind)) return 0;
  c->pressed = true;
  c->pushed = true;
  c->tracking = true;
  dialog->focus = control;
  return 1;
}

int ModelButtonMove(ModelDialog* dialog, int32_t control, bool inside) {
  ModelControl* c = FindModelControl(dialog, control);
  if (c == nullptr || !c->tracking) return 0;
  // The system's pushed state follows the pointer; the look's pressed bit waits for the
  // button to come up.
  c->pushed = inside;
  return 1;
}

int ModelButtonUp(ModelDialog* dialog, int32_t control, bool inside, const ModelSink& sink) {
  ModelControl* c = FindModelControl(dialog, control);
  if (c == nullptr) return 0;
  c->pressed = false;
  if (!c->tracking) return 0;
  c->tracking = false;
  c->pushed = false;
  if (inside && Usable(c)) Click(c, sink);
  return 1;
}

int ModelClick(ModelDialog* dialog, int32_t control, const ModelSink& sink) {
  if (!ModelButtonDown(dialog, control)) return 0;
  return ModelButtonUp(dialog, control, true, sink);
}

int ModelTypeText(ModelDialog* dialog, int32_t control, const char* text, const ModelSink& sink) {
  ModelControl* c = FindModelControl(dialog, control);
  if (!Usable(c) || c->kind != ControlKind::kEdit || text == nullptr) return 0;
  dialog->focus = control;
  // Whatever is typed stays: the range of an up-down beside it limits only its own steps.
  return SetModelText(dialog, control, text, sink);
}

int ModelOpenDropDown(ModelDialog* dialog, int32_t control) {
  ModelControl* c = FindModelControl(dialog, control);
  if (!Usable(c) || c->kind != ControlKind::kComboBox || c->dropped) return 0;
  c->dropped = true;
  dialog->focus = control;
  return 1;
}

int ModelCloseDropDown(ModelDialog* dialog, int32_t control, int32_t chosen,
                       const ModelSink& sink) {
  ModelControl* c = FindModelControl(dialog, control);
  if (c == nullptr || c->kind != ControlKind::kComboBox || !c->dropped) return 0;
  c->dropped = false;
  if (chosen >= 0 && chosen < static_cast<int32_t>(c->items.size()) && chosen != c->selection) {
    c->selection = chosen;
    Notify(sink, control, kNotifySelectionChange);
  }
  Notify(sink, control, kNotifyCloseUp);
  return 1;
}

int ModelClickListEntry(ModelDialog* dialog, int32_t control, int32_t index,
                        const ModelSink& sink) {
  ModelControl* c = FindModelControl(dialog, control);
  if (!Usable(c) || c->kind != ControlKind::kListBox || index < 0 ||
      static_cast<size_t>(index) >= c->entries.size())
    return 0;
  dialog->focus = control;
  ModelListSetSelection(dialog, control, index);
  if ((c->style & kStyleNotify) != 0) Notify(sink, control, kNotifySelectionChange);
  return 1;
}

int ModelStepUpDown(ModelDialog* dialog, int32_t control, int32_t delta, const ModelSink& sink) {
  ModelControl* c = FindModelControl(dialog, control);
  if (!Usable(c) || c->kind != ControlKind::kUpDown) return 0;
  const int32_t buddy = c->buddy;
  const std::string* text = ModelText(dialog, buddy);
  const int64_t low = std::min(c->minimum, c->maximum);
  const int64_t high = std::max(c->minimum, c->maximum);
  // The step starts from the edit's number when it is one within the range, else from the
  // up-down's own position (a number typed beyond the range is passed over, as the system's
  // up-down does), and stops at the range's ends.
  int64_t value = c->position;
  int64_t typed = 0;
  if (text != nullptr && ReadWholeNumber(*text, &typed) && typed >= low && typed <= high)
    value = typed;
  value = std::clamp(value + (c->minimum <= c->maximum ? delta : -delta), low, high);
  c->position = static_cast<int32_t>(value);
  if (FindModelControl(dialog, buddy) != nullptr)
    SetModelText(dialog, buddy, std::to_string(value).c_str(), sink);
  return 1;
}

}  // namespace segora
