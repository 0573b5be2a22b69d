// SPDX-License-Identifier: MIT
// The control model's records as the logic's calls read and change them.
#include "ui/controls/control_model.h"

#include "ui/view.h"

namespace segora {
namespace {

ModelControl* OfKind(ModelDialog* dialog, int32_t id, ControlKind kind) {
  ModelControl* c = FindModelControl(dialog, id);
  return c != nullptr && c->kind == kind ? c : nullptr;
}

ModelControl* List(ModelDialog* dialog, int32_t id) {
  return OfKind(dialog, id, ControlKind::kListBox);
}

ModelControl* Combo(ModelDialog* dialog, int32_t id) {
  return OfKind(dialog, id, ControlKind::kComboBox);
}

ModelControl* UpDown(ModelDialog* dialog, int32_t id) {
  return OfKind(dialog, id, ControlKind::kUpDown);
}

bool ValidEntry(const ModelControl& c, int32_t index) {
  return index >= 0 && static_cast<size_t>(index) < c.entries.size();
}

}  // namespace

bool IsPushButtonKind(ControlKind kind) {
  return kind == ControlKind::kPushButton || kind == ControlKind::kDefaultButton;
}

bool IsButtonKind(ControlKind kind) {
  return IsPushButtonKind(kind) || kind == ControlKind::kOwnerDrawButton ||
         kind == ControlKind::kCheckBox;
}

int AddModelControl(ModelDialog* dialog, int32_t id, ControlKind kind, uint32_t style,
                    const char* text) {
  if (FindModelControl(dialog, id) != nullptr) return 0;
  ModelControl c;
  c.id = id;
  c.kind = kind;
  c.style = style;
  c.text = text != nullptr ? text : "";
  c.enabled = (style & kStyleDisabled) == 0;
  c.visible = (style & kStyleHidden) == 0;
  c.owner_draw = kind == ControlKind::kOwnerDrawButton || (style & kStyleOwnerDraw) != 0;
  if (kind == ControlKind::kUpDown && !dialog->controls.empty())
    c.buddy = dialog->controls.back().id;
  if (kind == ControlKind::kDefaultButton && dialog->default_id == 0) dialog->default_id = id;
  dialog->controls.push_back(std::move(c));
  return 1;
}

void BuildModelDialog(ModelDialog* dialog, const DialogTemplate& dialog_template) {
  for (int32_t i = 0; i < dialog_template.control_count; ++i) {
    const ControlTemplate& t = dialog_template.controls[i];
    if (t.id == 0 || t.id == -1) continue;  // unaddressed labels hold no state worth keeping
    AddModelControl(dialog, t.id, t.kind, t.style, t.text);
  }
}

ModelControl* FindModelControl(ModelDialog* dialog, int32_t id) {
  if (dialog == nullptr) return nullptr;
  for (ModelControl& c : dialog->controls)
    if (c.id == id) return &c;
  return nullptr;
}

// ---- Every control ---------------------------------------------------------------------------

const std::string* ModelText(ModelDialog* dialog, int32_t control) {
  ModelControl* c = FindModelControl(dialog, control);
  if (c == nullptr) return nullptr;
  // A combo box shows its selected entry in its edit field.
  if (c->kind == ControlKind::kComboBox && c->selection >= 0)
    return &c->items[static_cast<size_t>(c->selection)];
  return &c->text;
}

int SetModelText(ModelDialog* dialog, int32_t control, const char* text, const ModelSink& sink) {
  ModelControl* c = FindModelControl(dialog, control);
  if (c == nullptr || text == nullptr) return 0;
  c->text = text;
  if (c->kind == ControlKind::kEdit && sink.notify != nullptr)
    sink.notify(sink.user, control, kNotifyEditChange);
  return 1;
}

int ModelCheck(ModelDialog* dialog, int32_t control) {
  ModelControl* c = OfKind(dialog, control, ControlKind::kCheckBox);
  return c != nullptr ? c->checked : 0;
}

int SetModelCheck(ModelDialog* dialog, int32_t control, int checked) {
  ModelControl* c = OfKind(dialog, control, ControlKind::kCheckBox);
  if (c == nullptr) return 0;
  c->checked = checked != 0 ? 1 : 0;
  return 1;
}

int ModelEnabled(ModelDialog* dialog, int32_t control) {
  ModelControl* c = FindModelControl(dialog, control);
  return c != nullptr && c->enabled ? 1 : 0;
}

int EnableModelControl(ModelDialog* dialog, int32_t control, int enabled) {
  ModelControl* c = FindModelControl(dialog, control);
  if (c == nullptr) return 0;
  c->enabled = enabled != 0;
  if (!c->enabled) {
    // A disabled window cannot keep the focus; nothing else takes it, and the default button
    // stays the dialog's own.
    if (dialog->focus == control) dialog->focus = 0;
    c->pushed = false;
    c->tracking = false;
    c->space_held = false;
  }
  return 1;
}

int ShowModelControl(ModelDialog* dialog, int32_t control, int visible) {
  ModelControl* c = FindModelControl(dialog, control);
  if (c == nullptr) return 0;
  c->visible = visible != 0;
  if (!c->visible && dialog->focus == control) dialog->focus = 0;
  return 1;
}

int SetModelFocus(ModelDialog* dialog, int32_t control) {
  if (FindModelControl(dialog, control) == nullptr) return 0;
  dialog->focus = control;
  return 1;
}

int SetModelOwnerDraw(ModelDialog* dialog, int32_t control, int on) {
  ModelControl* c = FindModelControl(dialog, control);
  if (c == nullptr) return 0;
  c->owner_draw = on != 0;
  c->look = on != 0 && IsPushButtonKind(c->kind);
  return 1;
}

uint32_t ModelButtonDrawState(const ModelDialog& dialog, const ModelControl& control) {
  uint32_t state = 0;
  if (control.look ? control.pressed : control.pushed) state |= kDrawSelected;
  if (!control.enabled) state |= kDrawDisabled;
  if (dialog.focus == control.id) state |= kDrawFocus;
  return state;
}

// ---- Combo boxes -----------------------------------------------------------------------------

int ModelComboReset(ModelDialog* dialog, int32_t control) {
  ModelControl* c = Combo(dialog, control);
  if (c == nullptr) return 0;
  c->items.clear();
  c->selection = -1;
  return 1;
}

int32_t ModelComboAdd(ModelDialog* dialog, int32_t control, const char* text) {
  ModelControl* c = Combo(dialog, control);
  if (c == nullptr || text == nullptr) return -1;
  c->items.emplace_back(text);
  return static_cast<int32_t>(c->items.size() - 1);
}

int32_t ModelComboCount(ModelDialog* dialog, int32_t control) {
  ModelControl* c = Combo(dialog, control);
  return c != nullptr ? static_cast<int32_t>(c->items.size()) : -1;
}

const std::string* ModelComboItem(ModelDialog* dialog, int32_t control, int32_t index) {
  ModelControl* c = Combo(dialog, control);
  if (c == nullptr || index < 0 || static_cast<size_t>(index) >= c->items.size()) return nullptr;
  return &c->items[static_cast<size_t>(index)];
}

int32_t ModelComboSelection(ModelDialog* dialog, int32_t control) {
  ModelControl* c = Combo(dialog, control);
  return c != nullptr ? c->selection : -1;
}

int ModelComboSelect(ModelDialog* dialog, int32_t control, int32_t index) {
  ModelControl* c = Combo(dialog, control);
  if (c == nullptr || index < -1 || index >= static_cast<int32_t>(c->items.size())) return 0;
  c->selection = index;
  return 1;
}

// ---- List boxes ------------------------------------------------------------------------------

int32_t ModelListInsert(ModelDialog* dialog, int32_t control, int32_t index, const char* text) {
  ModelControl* c = List(dialog, control);
  if (c == nullptr || text == nullptr) return -1;
  const int32_t count = static_cast<int32_t>(c->entries.size());
  if (index == -1) index = count;
  if (index < 0 || index > count) return -1;
  c->entries.insert(c->entries.begin() + index, ModelListEntry{text, 0, false});
  // The caret and the selection stay on their entries.
  if (c->caret >= index) c->caret++;
  return index;
}

int32_t ModelListDelete(ModelDialog* dialog, int32_t control, int32_t index) {
  ModelControl* c = List(dialog, control);
  if (c == nullptr || !ValidEntry(*c, index)) return -1;
  c->entries.erase(c->entries.begin() + index);
  const int32_t count = static_cast<int32_t>(c->entries.size());
  // The caret keeps to its entry; when that entry goes it stays at the same position.
  if (c->caret > index) c->caret--;
  if (c->caret >= count) c->caret = count - 1;
  if (c->top_index > 0 && c->top_index >= count) c->top_index = count > 0 ? count - 1 : 0;
  return count;
}

int32_t ModelListCount(ModelDialog* dialog, int32_t control) {
  ModelControl* c = List(dialog, control);
  return c != nullptr ? static_cast<int32_t>(c->entries.size()) : -1;
}

const ModelListEntry* ModelListItem(ModelDialog* dialog, int32_t control, int32_t index) {
  ModelControl* c = List(dialog, control);
  if (c == nullptr || !ValidEntry(*c, index)) return nullptr;
  return &c->entries[static_cast<size_t>(index)];
}

int ModelListSetData(ModelDialog* dialog, int32_t control, int32_t index, uint32_t data) {
  ModelControl* c = List(dialog, control);
  if (c == nullptr || !ValidEntry(*c, index)) return 0;
  c->entries[static_cast<size_t>(index)].data = data;
  return 1;
}

int32_t ModelListSelection(ModelDialog* dialog, int32_t control) {
  ModelControl* c = List(dialog, control);
  if (c == nullptr) return -1;
  if ((c->style & kStyleMultiSelect) != 0)
    return ValidEntry(*c, c->caret) && c->entries[static_cast<size_t>(c->caret)].selected ? c->caret
                                                                                          : -1;
  for (size_t i = 0; i < c->entries.size(); ++i)
    if (c->entries[i].selected) return static_cast<int32_t>(i);
  return -1;
}

int ModelListSetSelection(ModelDialog* dialog, int32_t control, int32_t index) {
  ModelControl* c = List(dialog, control);
  if (c == nullptr || (index != -1 && !ValidEntry(*c, index))) return 0;
  for (ModelListEntry& e : c->entries) e.selected = false;
  if (index >= 0) {
    c->entries[static_cast<size_t>(index)].selected = true;
    c->caret = index;
  }
  return 1;
}

int ModelListSelect(ModelDialog* dialog, int32_t control, int32_t index, int selected) {
  ModelControl* c = List(dialog, control);
  if (c == nullptr || !ValidEntry(*c, index)) return 0;
  if ((c->style & kStyleMultiSelect) == 0 && selected != 0)
    return ModelListSetSelection(dialog, control, index);
  c->entries[static_cast<size_t>(index)].selected = selected != 0;
  return 1;
}

int32_t ModelListCaret(ModelDialog* dialog, int32_t control) {
  ModelControl* c = List(dialog, control);
  return c != nullptr && ValidEntry(*c, c->caret) ? c->caret : -1;
}

int ModelListSetCaret(ModelDialog* dialog, int32_t control, int32_t index) {
  ModelControl* c = List(dialog, control);
  if (c == nullptr || !ValidEntry(*c, index)) return 0;
  c->caret = index;
  return 1;
}

int ModelListSetItemHeight(ModelDialog* dialog, int32_t control, int32_t height) {
  ModelControl* c = List(dialog, control);
  if (c == nullptr || height <= 0) return 0;
  c->item_height = height;
  return 1;
}

// ---- Up-downs --------------------------------------------------------------------------------

int ModelUpDownRange(ModelDialog* dialog, int32_t control, int32_t* minimum, int32_t* maximum) {
  ModelControl* c = UpDown(dialog, control);
  if (c == nullptr) return 0;
  *minimum = c->minimum;
  *maximum = c->maximum;
  return 1;
}

int ModelUpDownSetRange(ModelDialog* dialog, int32_t control, int32_t minimum, int32_t maximum) {
  ModelControl* c = UpDown(dialog, control);
  if (c == nullptr) return 0;
  c->minimum = minimum;
  c->maximum = maximum;
  return 1;
}

int ModelUpDownPosition(ModelDialog* dialog, int32_t control, int32_t* position) {
  ModelControl* c = UpDown(dialog, control);
  if (c == nullptr) return 0;
  *position = c->position;
  return 1;
}

int ModelUpDownSetPosition(ModelDialog* dialog, int32_t control, int32_t position) {
  ModelControl* c = UpDown(dialog, control);
  if (c == nullptr) return 0;
  c->position = position;
  return 1;
}

}  // namespace segora
