// SPDX-License-Identifier: MIT
// What the parts of a batch build share: the run record that the host callback, the scripted
// user at the plug-in's dialogs and the command's outcome all work on.
#pragma once

#include <string>

#include "batch_build.h"
#include "host_session.h"
#include "progress_bar.h"
#include "ui/headless/headless_view.h"
#include "ui/headless/script_player.h"
#include "ui/headless/user_script.h"

namespace segora::cli {

struct BatchRun {
  const BuildOptions* options = nullptr;
  HeadlessView view;
  host::HostSession session;
  HostContext context{};  // what the plug-in is given; its callback is BatchHostCallback
  ProgressBar bar;

  // The user: the script the options make, its player at the dialogs, and the host's side of
  // it (the file chooser's answers).
  UserScript script;
  ScriptPlayer player;
  ScriptAnswers answers;

  std::string failed_load;     // the last path the host could not load, not yet reported
  bool build_started = false;  // the plug-in sent BuildStarting: Build or Test was pressed
  bool handed_over = false;    // the plug-in sent FinishTask 1: its build ran to the end
  bool usage_failed = false;   // the options asked for what this list cannot give
};

// "segora: text" on standard error, after the progress line is cleared.
void PrintLine(BatchRun& run, const std::string& text);

// Makes the run's host session current with the output and the test switches of the options.
void StartHost(BatchRun& run);
// Takes the session's output away again: for a usage error found once the dialog is up.
void DropOutput(BatchRun& run);

// The user script of a run: what a person does at the main dialog to make the animation the
// options describe. The settings and the image list file are the plug-in's own files by then,
// read when its dialog starts; the script then clicks the list's bottom entry (so the pictures
// added next follow it), adds each picture with the file chooser answering that one file,
// overrides entries through the override dialog, and presses Build, or Test and then Cancel.
[[nodiscard]] std::string WriteUserScript(const BuildOptions& options);

// The player's ready hook: the checks that need the dialog as it opened (the list file read),
// made before the first action. 0 stops the play after reporting a usage error.
int CheckDialogReady(ScriptPlayer* player, WindowId dialog, void* user);

// "path: reason" for the picture the host last failed to load, once.
void ReportFailedLoad(BatchRun& run);

}  // namespace segora::cli
