// SPDX-License-Identifier: MIT
// The main dialog (template 1000) as logic: the image list with Add, Paste and Remove, the
// defaults that new and non-overridden entries take, the colour options, the override and
// advanced dialogs, and Build and Test. It acts on its controls only through the current view.
//
// Running it headless (the command line, tests): make a HeadlessView current, set its driver,
// and call RunMainDialog (or RunPluginBuild). The driver is called once the start sequence has
// run, with the dialog's window, and plays the user with the Headless* actions on the control
// ids of resources/dialog_templates.h: HeadlessClick(kMainAdd) (the host answers ChooseFiles
// and LoadImageFile), HeadlessTypeText(kMainPauseEdit, "120"), HeadlessChooseComboEntry(
// kMainDefaultTransition, k), HeadlessClickListEntry(kMainImageList, i) followed by
// HeadlessSendCommand(kMainImageList, kNotifyDoubleClick) for the override dialog (the driver is
// called again for that dialog's window; it tells the dialogs apart by their template id),
// HeadlessClick(kMainBuild) or HeadlessClick(kMainTest).
#pragma once

#include <cstddef>
#include <cstdint>

#include "records/host_records.h"
#include "ui/view.h"

namespace segora {

// What the dialog keeps for its lifetime.
struct MainDialogState {
  const HostContext* host = nullptr;  // the host's record, read only
  WindowId window = 0;
  int list_read = 0;  // the start got as far as reading the image list file
  int closed = 0;     // the close steps have run
};

// Handles every event of the main dialog; state is a MainDialogState.
int MainDialogHandler(const DialogEvent& event, void* state);
[[nodiscard]] const DialogClass& MainDialogClass();

// Runs the main dialog modally over owner through the current view. Returns 1 after Build, 0
// after Cancel (or when the host has no callback), what the view gives for its close box, or -1
// when the dialog could not be created.
int32_t RunMainDialog(WindowId owner, const HostContext* host);

// The controls from the settings: up-down ranges and positions from their range texts, the
// palette and transition combos filled and selected, Delay and Pause as unsigned numbers, the
// four check boxes.
void SettingsToDialog(WindowId dialog);
// The settings from the controls, run before every build: Delay and Pause read unsigned (0 when
// empty or unreadable) and clamped with unsigned comparisons to the ranges in their up-downs'
// texts, the check boxes, the two combo selections (0 when none).
void DialogToSettings(WindowId dialog);

// Build, Test and Remove enabled while the list holds at least one entry.
void ApplyButtonRule(WindowId dialog);

// ---- Add's file list ---------------------------------------------------------------------------

inline constexpr int32_t kMaxAddedNames = 260;

// The strings of a ChooseFiles answer. count 1: paths[0] is the full path of one file. count 0:
// nothing was chosen. Otherwise folder is the first string and names the file names that follow
// (at most kMaxAddedNames of them, in the host's order; the rest are dropped).
struct FileListChoice {
  int32_t count;  // strings found, including the folder
  const char* folder;
  const char* names[kMaxAddedNames];
  int32_t name_count;
};

// Splits buffer (size bytes, of which the last two must be zero so that every string ends) into
// the strings of a file list, ended by an empty string.
void ParseFileList(const char* buffer, size_t size, FileListChoice* choice);
// Sorts the names in ascending byte order (case matters).
void SortFileNames(FileListChoice* choice);

}  // namespace segora
