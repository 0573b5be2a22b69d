// SPDX-License-Identifier: MIT
// The main dialog's start and close, the settings to and from its controls, the default changes
// that reach the entries, the matt colour, Build and Test, and the event routing.
#include "ui/main_dialog.h"

#include <algorithm>
#include <cstdio>

#include "platform/clipboard.h"
#include "platform/key_state.h"
#include "resources/dialog_templates.h"
#include "resources/string_table.h"
#include "settings/list_file.h"
#include "settings/settings.h"
#include "settings/settings_file.h"
#include "settings/settings_table.h"
#include "transitions/transition.h"
#include "ui/advanced_dialog.h"
#include "ui/dialog_services.h"
#include "ui/edit_number.h"
#include "ui/image_entries.h"
#include "ui/list_items.h"
#include "ui/list_view.h"
#include "ui/main_dialog_build.h"
#include "ui/main_dialog_internal.h"
#include "ui/messages.h"
#include "ui/override_dialog.h"

namespace segora {
namespace {

constexpr const char* kCaption = "Segora #3";
constexpr const char* kInternalError = "Internal error";
// Minimum, maximum and start position, in the order ReadRangeText scans them. Start puts one of
// the two texts into both up-downs, and from then on that text is where the range is looked up.
constexpr const char* kSupercompressRange = "1,1000,10";
constexpr const char* kPlainRange = "1,10000,100";
constexpr int32_t kListItemHeight = 100;
// An up-down text's numbers that were not found (the start's reading of the range texts).
constexpr int32_t kUnreadMinimum = -32767;
constexpr int32_t kUnreadMaximum = 32767;

// The push buttons that take the host's button look.
constexpr int32_t kLookButtons[] = {kMainBuild,  kMainCancel,   kMainHelp, kMainTest, kMainAbout,
                                    kMainRemove, kMainAdvanced, kMainAdd,  kMainPaste};

MainDialogState* State(void* state) {
  return static_cast<MainDialogState*>(state);
}

// Enables or disables a button and, when that changes its state, repaints it at once (a button
// the dialog draws in the host's look would otherwise keep its old face).
void SetButtonEnabled(WindowId dialog, int32_t control, int enabled) {
  // Both sides are reduced to true or false first, so any non-zero enabled counts the same. An
  // unchanged button is not repainted, which lets ApplyButtonRule run after each list command
  // without needless drawing.
  if ((IsControlEnabled(dialog, control) != 0) == (enabled != 0)) return;
  EnableControl(dialog, control, enabled);
  RepaintControl(dialog, control, 1);
}

// The swatch is painted by OnOwnerDraw from g_settings, so the setting has to hold the new colour
// before this is called.
void ShowMattColour(WindowId dialog) {
  char text[32];
  FormatColourText(static_cast<uint32_t>(g_settings.TransitionMattcolour), text, sizeof text);
  SetControlText(dialog, kMainMattColour, text);
  RepaintControl(dialog, kMainMattColour, 1);
}

// A number that sscanf does not reach leaves its output as it was, so callers first fill in values
// they can recognise. The text "5,20" sets minimum and maximum and leaves position alone.
void ReadRangeText(WindowId dialog, int32_t updown, int32_t* minimum, int32_t* maximum,
                   int32_t* position) {
  char text[64];
  GetControlText(dialog, updown, text, sizeof text);
  (void)std::sscanf(text, "%d,%d,%d", minimum, maximum, position);
}

// The range is set only when both limits were found, and before the position. A text that really
// gives -32767 as minimum or 32767 as maximum counts as not found.
void SetUpDownFromText(WindowId dialog, int32_t updown) {
  int32_t minimum = kUnreadMinimum;
  int32_t maximum = kUnreadMaximum;
  int32_t position = kUnreadMinimum;
  ReadRangeText(dialog, updown, &minimum, &maximum, &position);
  if (minimum != kUnreadMinimum && maximum != kUnreadMaximum)
    UpDownSetRange(dialog, updown, minimum, maximum);
  if (position != kUnreadMinimum) UpDownSetPosition(dialog, updown, position);
}

// Prints the bits as an unsigned number, the way DialogToSettings reads them back: -1 appears as
// 4294967295, whose ten digits fit the buffer.
void SetEditUnsigned(WindowId dialog, int32_t edit, int32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%u", static_cast<unsigned>(static_cast<uint32_t>(value)));
  SetControlText(dialog, edit, text);
}

// Raises value to the up-down's minimum, then lowers it to its maximum, comparing unsigned.
int32_t ClampToRangeText(WindowId dialog, int32_t updown, uint32_t value) {
  int32_t minimum = -1;
  int32_t maximum = -1;
  int32_t position = -1;
  ReadRangeText(dialog, updown, &minimum, &maximum, &position);
  // With "1,1000,10", 0 becomes 1 and 5000 becomes 1000. Compared unsigned, a value with the top
  // bit set is huge, not negative, and ends at the maximum.
  if (value < static_cast<uint32_t>(minimum)) value = static_cast<uint32_t>(minimum);
  if (value > static_cast<uint32_t>(maximum)) value = static_cast<uint32_t>(maximum);
  return static_cast<int32_t>(value);
}

// ---- Default changes --------------------------------------------------------------------------

enum class DefaultField { kPause, kDelay, kTransition };

// Copies value into the field of every entry whose override flag is clear.
void SpreadDefault(WindowId dialog, DefaultField field, int32_t value) {
  // Each record is loaded, changed in one field and stored back whole, so the other fields and the
  // image handles keep their values. An entry without a readable record is passed over and the
  // rest still get the default.
  const int32_t count = ListCount(dialog, kMainImageList);
  for (int32_t i = 0; i < count; ++i) {
    ListItem item;
    if (!LoadListItem(&item, dialog, kMainImageList, i)) continue;
    if ((item.flags & kItemOverridden) != 0) continue;
    switch (field) {
      case DefaultField::kPause:
        item.pause = value;
        break;
      case DefaultField::kDelay:
        item.delay = value;
        break;
      case DefaultField::kTransition:
        item.transition = value;
        break;
    }
    (void)StoreListItem(item, dialog, kMainImageList, i);
  }
}

void FollowCustomPalette(WindowId dialog) {
  EnableControl(dialog, kMainPalette, GetCheck(dialog, kMainCustomPalette) ? 0 : 1);
}

// ---- Commands ---------------------------------------------------------------------------------

void ChooseMattColour(MainDialogState* s) {
  // The host works on a local copy, so a choice that does not succeed leaves the setting and the
  // swatch untouched.
  uint32_t colour = static_cast<uint32_t>(g_settings.TransitionMattcolour);
  if (!ChooseColourFromHost(s->host, s->window, colour, &colour)) return;
  g_settings.TransitionMattcolour = static_cast<int32_t>(colour);
  ShowMattColour(s->window);
}

// The override dialog edits a copy of the record. The entry changes only when the dialog returns
// 1, so any other ending needs no undoing.
void OverrideCaretEntry(MainDialogState* s) {
  const WindowId dialog = s->window;
  const int32_t caret = ListCaret(dialog, kMainImageList);
  ListItem copy;
  if (caret < 0 || !LoadListItem(&copy, dialog, kMainImageList, caret)) {
    ShowMessage(dialog, StringTableText(kStringMemoryError));
    return;
  }
  if (OverrideDialog(dialog, &copy) != 1) return;
  // The entry must not silently keep its old values after OK.
  if (!StoreListItem(copy, dialog, kMainImageList, caret))
    ShowMessage(dialog, StringTableText(kStringMemoryError));
}

void RunBuild(MainDialogState* s, int32_t button, int test) {
  const WindowId dialog = s->window;
  (void)SendHostRequest(s->host, kBuildStarting, 0, 0);
  RepaintControl(dialog, button, 1);
  (void)PauseEmblem(dialog, kMainEmblem);
  // Has to come before the build: the typed numbers and the check boxes reach g_settings here, and
  // Delay and Pause are clamped to their ranges here too.
  DialogToSettings(dialog);
  int cancelled = 0;
  (void)BuildFromMainDialog(dialog, s->host, test, &cancelled);
  (void)ResumeEmblem(dialog, kMainEmblem);
  // A build the user stopped leaves the dialog open with its list, for another try.
  if (test == 0 && cancelled == 0) {
    EndModalDialog(dialog, 1);
  } else {
    RepaintControl(dialog, 0, 1);
  }
}

// One row per control that sends commands the dialog acts on.
struct CommandRow {
  int32_t control;
  // Called for every notification of the control, so a handler that wants only some of them has to
  // test the code itself.
  void (*act)(MainDialogState* s, int32_t notification);
};

bool Clicked(int32_t notification) {
  return notification == kNotifyClicked;
}

// OnCommand takes the first row whose control matches, so a second row for the same control would
// never run. The lambdas capture nothing, which is what lets them be stored as plain function
// pointers.
const CommandRow kCommands[] = {
    {kMainAdd,
     [](MainDialogState* s, int32_t n) {
       if (Clicked(n)) AddChosenFiles(s);
     }},
    {kMainPaste,
     [](MainDialogState* s, int32_t n) {
       if (Clicked(n)) PasteClipboardImage(s);
     }},
    {kMainRemove,
     [](MainDialogState* s, int32_t n) {
       if (Clicked(n)) RemoveCaretEntry(s);
     }},
    {kMainPauseEdit,
     [](MainDialogState* s, int32_t) {
       // Any notification spreads the number, so the entries follow the edit while the user types;
       // an emptied edit spreads 0.
       SpreadDefault(s->window, DefaultField::kPause,
                     static_cast<int32_t>(ReadEditNumber(s->window, kMainPauseEdit)));
     }},
    {kMainDelayEdit,
     [](MainDialogState* s, int32_t) {
       SpreadDefault(s->window, DefaultField::kDelay,
                     static_cast<int32_t>(ReadEditNumber(s->window, kMainDelayEdit)));
     }},
    {kMainDefaultTransition,
     [](MainDialogState* s, int32_t n) {
       // The combo is filled from kTransitionTable in order, so the selected index is the row
       // number the record stores. A negative index, nothing selected, is not spread.
       const int32_t selection = ComboSelection(s->window, kMainDefaultTransition);
       if (n == kNotifyCloseUp && selection >= 0)
         SpreadDefault(s->window, DefaultField::kTransition, selection);
     }},
    {kMainPalette,
     [](MainDialogState* s, int32_t n) {
       if (n == kNotifyCloseUp)
         g_settings.TransitionPalette = std::max(ComboSelection(s->window, kMainPalette), 0);
     }},
    {kMainCustomPalette, [](MainDialogState* s, int32_t) { FollowCustomPalette(s->window); }},
    {kMainMattColour,
     [](MainDialogState* s, int32_t n) {
       if (Clicked(n)) ChooseMattColour(s);
     }},
    {kMainImageList,
     [](MainDialogState* s, int32_t n) {
       if (n == kNotifySelectionChange) ApplyButtonRule(s->window);
       if (n == kNotifyDoubleClick) OverrideCaretEntry(s);
     }},
    {kMainAdvanced,
     [](MainDialogState* s, int32_t n) {
       if (!Clicked(n)) return;
       (void)AdvancedDialog(s->window, s->host);
       // The label setting may have changed.
       RepaintControl(s->window, kMainImageList, 1);
     }},
    {kMainHelp,
     [](MainDialogState* s, int32_t n) {
       if (Clicked(n)) (void)ShowHelp(s->window, "");
     }},
    {kMainAbout,
     [](MainDialogState* s, int32_t n) {
       if (Clicked(n)) (void)AboutBox(s->window);
     }},
    {kMainBuild,
     [](MainDialogState* s, int32_t n) {
       if (Clicked(n)) RunBuild(s, kMainBuild, 0);
     }},
    {kMainTest,
     [](MainDialogState* s, int32_t n) {
       if (Clicked(n)) RunBuild(s, kMainTest, 1);
     }},
    {kMainCancel,
     [](MainDialogState* s, int32_t n) {
       // Cancel reads no controls, so numbers typed since the last Build or Test do not reach the
       // settings. The matt colour and the palette went into g_settings when they were chosen, and
       // Close saves them.
       if (Clicked(n)) EndModalDialog(s->window, 0);
     }},
};

int OnCommand(MainDialogState* s, const DialogEvent& event) {
  for (const CommandRow& row : kCommands) {
    if (row.control != event.control) continue;
    row.act(s, event.notification);
    // A listed control's command counts as handled even when its row ignores that notification.
    // Controls without a row, such as the Dither box, are simply read by DialogToSettings when a
    // build starts.
    return 1;
  }
  return 0;
}

// ---- Start and close --------------------------------------------------------------------------

void Start(MainDialogState* s, WindowId dialog) {
  s->window = dialog;
  const HostContext* host = s->host;
  SetDialogHost(host);
  ReadSettings(kSettingsFileName, kSettingsTable, kSettingsCount);
  for (int32_t button : kLookButtons) (void)ButtonLook(dialog, button);
  const uint8_t caps = host != nullptr ? host->capabilities : 0;
  if ((caps & kCapTrueColour) == 0) EnableControl(dialog, kMainTrueColour, 0);
  // This exit lies before the capability steps change g_settings, so Close writes back the
  // settings as they were read.
  if (host == nullptr || host->callback == nullptr) {
    ShowMessage(dialog, kInternalError);
    EndModalDialog(dialog, 0);
    return;
  }
  const char* range = (caps & kCapSupercompress) != 0 ? kSupercompressRange : kPlainRange;
  // Must precede SettingsToDialog, which parses these texts to set the up-downs.
  SetControlText(dialog, kMainDelayUpDown, range);
  SetControlText(dialog, kMainPauseUpDown, range);
  // Clearing the setting before SettingsToDialog leaves the disabled box unticked, and a build
  // then reads 0 from it. Close saves the 0 as well.
  if ((caps & kCapTrueColour) == 0) g_settings.TransitionTruecolour = 0;
  if ((caps & kCapSupercompress) == 0) {
    g_settings.Supercompress = 0;
    EnableControl(dialog, kMainSupercompress, 0);
  }
  (void)AttachListDrag(dialog, kMainImageList);
  SettingsToDialog(dialog);
  SetFocusControl(dialog, kMainBuild);
  ListSetItemHeight(dialog, kMainImageList, kListItemHeight);
  EnableControl(dialog, kMainPaste, ClipboardHasImage());
  ShowMattColour(dialog);
  if (!ShiftKeyDown()) ReadImageListFile(dialog, host);
  // Set even when Shift skipped the reading; Close then saves the list as it stands, in place of
  // the earlier one.
  s->list_read = 1;
  ListSetSelection(dialog, kMainImageList, 0);
  ApplyButtonRule(dialog);
  // Delivered after the start, so the palette combo follows the Custom palette box.
  PostCommand(dialog, kMainCustomPalette, kNotifyClicked);
  // A blank emblem is all that a failure leaves; the dialog works on without it.
  (void)StartEmblem(dialog, kMainEmblem);
  SetControlText(dialog, 0, kCaption);
  CentreWindow(dialog);
}

void Close(MainDialogState* s, WindowId dialog) {
  // A second run would write the list file from the list that the first run emptied, losing the
  // saved entries.
  if (s->closed) return;
  s->closed = 1;
  (void)StopEmblem(dialog, kMainEmblem);
  WriteSettings(kSettingsFileName, kSettingsTable, kSettingsCount);
  // A start that stopped before the list file was read has nothing of the user's list to save;
  // writing now would wipe the list the user saved last time.
  if (s->list_read) WriteImageListFile(dialog);
  // Follows WriteImageListFile, which takes the entries from the dialog's list; emptied any
  // earlier, the list would be saved without them.
  RemoveAllImageEntries(dialog, kMainImageList);
  // The host's record is not used once the dialog has ended.
  SetDialogHost(nullptr);
}

int OnOwnerDraw(const DialogEvent& event) {
  switch (event.draw.control) {
    // The emblem's drawing is tried before the list's.
    case kMainEmblem:
      return DrawEmblem(event.dialog, event.draw);
    case kMainImageList:
      // The result is dropped: an entry whose record cannot be read is left undrawn but still
      // counts as handled.
      DrawListItem(event.dialog, event.draw);
      return 1;
    case kMainMattColour:
      return DrawColourSwatch(event.dialog, event.draw, nullptr,
                              static_cast<uint32_t>(g_settings.TransitionMattcolour), 24);
    default:
      return DrawButtonLook(event.dialog, event.draw);
  }
}

}  // namespace

void SettingsToDialog(WindowId dialog) {
  // The up-downs go first, so whatever a start position does to its edit, the number from the
  // settings is written there last.
  SetUpDownFromText(dialog, kMainDelayUpDown);
  SetUpDownFromText(dialog, kMainPauseUpDown);
  // Emptied first, so that a repeated call does not list the names twice.
  ComboReset(dialog, kMainPalette);
  for (int32_t k = 0; k < kPaletteNameCount; ++k)
    ComboAdd(dialog, kMainPalette, StringTableText(kStringFirstPaletteName + k));
  ComboSelect(dialog, kMainPalette, g_settings.TransitionPalette);
  ComboReset(dialog, kMainDefaultTransition);
  for (const TransitionEntry& row : kTransitionTable)
    ComboAdd(dialog, kMainDefaultTransition, row.name);
  ComboSelect(dialog, kMainDefaultTransition, g_settings.TransitionType);
  SetEditUnsigned(dialog, kMainDelayEdit, g_settings.TransitionDelay);
  SetEditUnsigned(dialog, kMainPauseEdit, g_settings.TransitionPause);
  SetCheck(dialog, kMainSupercompress, g_settings.Supercompress != 0);
  SetCheck(dialog, kMainDither, g_settings.TransitionDither != 0);
  SetCheck(dialog, kMainCustomPalette, g_settings.TransitionCustompalette != 0);
  SetCheck(dialog, kMainTrueColour, g_settings.TransitionTruecolour != 0);
}

void DialogToSettings(WindowId dialog) {
  const uint32_t delay = ReadEditNumber(dialog, kMainDelayEdit);
  const uint32_t pause = ReadEditNumber(dialog, kMainPauseEdit);
  g_settings.Supercompress = GetCheck(dialog, kMainSupercompress);
  g_settings.TransitionDither = GetCheck(dialog, kMainDither);
  g_settings.TransitionCustompalette = GetCheck(dialog, kMainCustomPalette);
  g_settings.TransitionTruecolour = GetCheck(dialog, kMainTrueColour);
  g_settings.TransitionPalette = std::max(ComboSelection(dialog, kMainPalette), 0);
  g_settings.TransitionType = std::max(ComboSelection(dialog, kMainDefaultTransition), 0);
  // The limits come from the up-down's text, thus from the range Start chose for this host: under
  // "1,10000,100" a delay of 20000 becomes 10000.
  g_settings.TransitionDelay = ClampToRangeText(dialog, kMainDelayUpDown, delay);
  g_settings.TransitionPause = ClampToRangeText(dialog, kMainPauseUpDown, pause);
}

void ApplyButtonRule(WindowId dialog) {
  const int enabled = ListCount(dialog, kMainImageList) > 0 ? 1 : 0;
  SetButtonEnabled(dialog, kMainBuild, enabled);
  SetButtonEnabled(dialog, kMainTest, enabled);
  SetButtonEnabled(dialog, kMainRemove, enabled);
}

int MainDialogHandler(const DialogEvent& event, void* state) {
  MainDialogState* s = State(state);
  switch (event.kind) {
    case DialogEventKind::kInit:
      Start(s, event.dialog);
      return 1;
    case DialogEventKind::kCommand:
      return OnCommand(s, event);
    case DialogEventKind::kOwnerDraw:
      return OnOwnerDraw(event);
    case DialogEventKind::kTimer:
      return TickEmblem(event.dialog, kMainEmblem, event.timer);
    case DialogEventKind::kDestroy:
      Close(s, event.dialog);
      return 1;
    case DialogEventKind::kMouse:
      return event.control == kMainImageList ? ListDrag(event) : 0;
    case DialogEventKind::kEraseBackground:
      // The erase counts as handled whatever was painted.
      PaintDialogBackground(event.dialog, event.draw);
      return 1;
    case DialogEventKind::kControlColour:
      return ColourStaticControl(event);
  }
  return 0;
}

const DialogClass& MainDialogClass() {
  // Built on the first call and kept for the life of the program, so the returned reference stays
  // valid.
  static const DialogClass dialog{&kMainDialogTemplate, MainDialogHandler};
  return dialog;
}

int32_t RunMainDialog(WindowId owner, const HostContext* host) {
  // Lives in this stack frame, which is enough because the modal run returns only after the dialog
  // has ended; host must stay valid just as long.
  MainDialogState state;
  state.host = host;
  return RunModalDialog(owner, MainDialogClass(), &state);
}

}  // namespace segora
