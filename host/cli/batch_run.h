// What the parts of a batch build share: the run record that the host callback, the scripted
// user at the plug-in's dialogs and the command's outcome all work on.
#pragma once

#include <string>

#include "batch_build.h"
#include "host_session.h"
#include "progress_bar.h"
#include "ui/headless/headless_view.h"

namespace segora::cli {

struct BatchRun {
  const BuildOptions* options = nullptr;
  HeadlessView view;
  host::HostSession session;
  HostContext context{};  // what the plug-in is given; its callback is BatchHostCallback
  ProgressBar bar;
  bool host_started = false;  // the session is current and its output chosen

  // The scripted user's side.
  std::string chosen_file;   // what the next ChooseFiles answers; empty: the user cancels
  std::string failed_load;   // the last path the host could not load
  bool handed_over = false;  // the plug-in sent FinishTask 1: its build ran to the end
  const OverrideSpec* pending_override = nullptr;  // the override dialog's values while it is open
  bool override_confirmed = false;                 // that dialog ended with OK
  bool dialog_opened = false;                      // the main dialog got as far as its user
  int status = kExitFailed;                        // the outcome the user saw
};

// "segora: text" on standard error, after the progress line is cleared.
void PrintLine(BatchRun& run, const std::string& text);

// Makes the run's host session current with the output and the test switches of the options.
// The host comes in only once the options have passed their checks, so a usage error writes
// nothing.
void StartHost(BatchRun& run);
// Takes the session's output away again: for a usage error found after the host came in.
void DropOutput(BatchRun& run);

// The headless view's driver: plays the user at the main dialog (template 1000) and at the
// override dialog (1001) it opens; user is the BatchRun. Other dialogs are left to the view,
// which ends them as by their close box.
void PlayUser(HeadlessView* view, WindowId dialog, void* user);

}  // namespace segora::cli
