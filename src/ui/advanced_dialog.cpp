// SPDX-License-Identifier: MIT
// The advanced settings dialog: every settings-table row with a control id bound to its
// control by the row's flags, with no code of its own per setting.
#include "ui/advanced_dialog.h"

#include "resources/dialog_templates.h"
#include "settings/settings_table.h"
#include "ui/dialog_services.h"
#include "ui/edit_number.h"
#include "ui/messages.h"
#include "ui/view.h"

namespace segora {
namespace {

// Builds a whole dialog's behaviour from kSettingsTable: BindingOf turns a row's flags into a kind
// of control, and filling, storing, clicking and drawing all branch on that kind. Initialise
// copies settings into the controls, and StoreAndClose copies them back on OK. In between, a
// chosen colour is held as data on its button, while a check box writes to its setting directly.
// AdvancedState only carries the host to the colour chooser.
struct AdvancedState {
  const HostContext* host;
};

// How a row is shown, from its flags (a row takes part only with a control id).
enum class Binding { kNone, kRanged, kChoice, kColour, kPlainNumber, kCheckBox };

// The first matching flag wins, in the order ranged, choice, colour. A number row flagged both
// ranged and choice is therefore kRanged, and one with none of the three is a plain number. A
// yes/no row takes part only if it also has the check box flag.
Binding BindingOf(const SettingDescriptor& row) {
  if (row.control == 0) return Binding::kNone;
  if ((row.flags & kSettingNumber) != 0) {
    if ((row.flags & kSettingRanged) != 0) return Binding::kRanged;
    if ((row.flags & kSettingChoice) != 0) return Binding::kChoice;
    if ((row.flags & kSettingColour) != 0) return Binding::kColour;
    return Binding::kPlainNumber;
  }
  if ((row.flags & kSettingYesNo) != 0 && (row.flags & kSettingCheckBox) != 0)
    return Binding::kCheckBox;
  return Binding::kNone;
}

// The row bound to control with the given binding, or nullptr.
const SettingDescriptor* RowOf(int32_t control, Binding binding) {
  // Rows without a control also hold id 0, so an id of 0 must not be looked up.
  if (control == 0) return nullptr;
  for (int i = 0; i < kSettingsCount; ++i) {
    const SettingDescriptor& row = kSettingsTable[i];
    // Comparing the binding as well as the id lets a caller ask "is this a colour button?" and get
    // nullptr for a check box. If two rows matched, the earlier one would be returned.
    if (row.control == control && BindingOf(row) == binding) return &row;
  }
  return nullptr;
}

// The data goes onto the control before the repaint because the kOwnerDraw case reads the colour
// back through ButtonColour.
void ShowColour(WindowId dialog, int32_t control, uint32_t colour) {
  SetControlData(dialog, control, colour);
  char text[16];
  FormatColourText(colour, text, sizeof text);
  SetControlText(dialog, control, text);
  RepaintControl(dialog, control, 0);
}

// Reads what ShowColour stored, and yields 0 when the control has no data to give.
uint32_t ButtonColour(WindowId dialog, int32_t control) {
  uint32_t colour = 0;
  if (!GetControlData(dialog, control, &colour)) return 0;
  return colour;
}

void Initialise(WindowId dialog) {
  ButtonLook(dialog, kButtonOk);
  ButtonLook(dialog, kButtonCancel);
  ButtonLook(dialog, kButtonHelp);
  for (int i = 0; i < kSettingsCount; ++i) {
    const SettingDescriptor& row = kSettingsTable[i];
    const int32_t value = *row.value;
    switch (BindingOf(row)) {
      case Binding::kChoice:
        // The list must be filled before the range test below, which compares against ComboCount.
        // With 5 entries, values 0 to 4 select an entry, and 5 or -1 leaves the combo without a
        // selection.
        if (row.choices != nullptr) FillChoiceCombo(dialog, row.control, row.choices);
        // An out-of-range value selects nothing.
        if (value >= 0 && value < ComboCount(dialog, row.control))
          ComboSelect(dialog, row.control, value);
        else
          ComboSelect(dialog, row.control, -1);
        break;
      case Binding::kRanged:
        ApplyUpDownText(dialog, row.control + kUpDownIdOffset);
        // The edit shows the setting (clamped), never the up-down's start position.
        SetClampedEditValue(dialog, row.control, value);
        break;
      case Binding::kColour:
        ShowColour(dialog, row.control, static_cast<uint32_t>(value));
        break;
      case Binding::kCheckBox:
        SetCheck(dialog, row.control, value != 0 ? 1 : 0);
        break;
      case Binding::kPlainNumber:
      case Binding::kNone:
        break;
    }
  }
  CentreWindow(dialog);
  SetFocusControl(dialog, kButtonOk);
}

// Reads straight from the controls, so it has to finish before the dialog is ended.
void StoreAndClose(WindowId dialog) {
  for (int i = 0; i < kSettingsCount; ++i) {
    const SettingDescriptor& row = kSettingsTable[i];
    switch (BindingOf(row)) {
      case Binding::kRanged:
        *row.value = ClampedEditValue(dialog, row.control);
        break;
      case Binding::kChoice: {
        // No selection comes back negative and is stored as 0. A setting that was out of range at
        // opening thus becomes 0 on OK unless the user picks an entry.
        const int32_t selection = ComboSelection(dialog, row.control);
        *row.value = selection >= 0 ? selection : 0;
        break;
      }
      case Binding::kColour:
        *row.value = static_cast<int32_t>(ButtonColour(dialog, row.control));
        break;
      case Binding::kPlainNumber:
        *row.value = static_cast<int32_t>(ReadEditNumber(dialog, row.control));
        break;
      case Binding::kCheckBox:  // stored on each click
      case Binding::kNone:
        break;
    }
  }
  // AdvancedDialog takes exactly this 1 as OK.
  EndModalDialog(dialog, 1);
}

// The three fixed buttons are handled first; any other id is looked up in the table by binding,
// and an id that matches neither a colour nor a check box row returns 0.
int Command(WindowId dialog, int32_t control, const AdvancedState& state) {
  switch (control) {
    case kButtonOk:
      StoreAndClose(dialog);
      return 1;
    case kButtonCancel:
      EndModalDialog(dialog, 0);
      return 1;
    case kButtonHelp:
      ShowHelp(dialog, "ADVANCED");
      return 1;
    default:
      break;
  }
  if (RowOf(control, Binding::kColour) != nullptr) {
    // The setting itself changes only at OK; until then the colour lives on the button.
    uint32_t colour = ButtonColour(dialog, control);
    // The button's present colour is passed in and overwritten by the choice. When the chooser
    // returns false, the button is left as it was, but the click still counts as handled.
    if (ChooseColourFromHost(state.host, dialog, 0, &colour)) ShowColour(dialog, control, colour);
    return 1;
  }
  if (const SettingDescriptor* row = RowOf(control, Binding::kCheckBox)) {
    *row->value = GetCheck(dialog, control) != 0 ? 1 : 0;
    return 1;
  }
  return 0;
}

int AdvancedHandler(const DialogEvent& event, void* state_pointer) {
  // The pointer is the one AdvancedDialog gave to RunModalDialog, so it must point to an
  // AdvancedState and is not checked for null.
  const AdvancedState& state = *static_cast<AdvancedState*>(state_pointer);
  const WindowId dialog = event.dialog;
  switch (event.kind) {
    case DialogEventKind::kInit:
      Initialise(dialog);
      return 1;
    case DialogEventKind::kCommand:
      return Command(dialog, event.control, state);
    case DialogEventKind::kOwnerDraw: {
      const int32_t control = event.draw.control;
      // Depth 24 keeps DrawColourSwatch out of its palette branch, which is why the null palette
      // does not matter here.
      if (RowOf(control, Binding::kColour) != nullptr)
        return DrawColourSwatch(dialog, event.draw, nullptr, ButtonColour(dialog, control), 24);
      if (control == kButtonOk || control == kButtonCancel || control == kButtonHelp)
        return DrawButtonLook(dialog, event.draw);
      return 0;
    }
    case DialogEventKind::kEraseBackground:
      return PaintDialogBackground(dialog, event.draw);
    case DialogEventKind::kControlColour:
      return ColourStaticControl(event);
    default:
      return 0;
  }
}

}  // namespace

int32_t AdvancedDialog(WindowId owner, const HostContext* host) {
  static const DialogClass advanced{&kAdvancedDialogTemplate, AdvancedHandler};
  // The state can live on the stack because the modal call returns only once the dialog has
  // closed. Any result other than 1 is reported as 0.
  AdvancedState state{host};
  return RunModalDialog(owner, advanced, &state) == 1 ? 1 : 0;
}

}  // namespace segora
