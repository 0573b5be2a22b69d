// The progress line `segora build` draws on a terminal's standard error: the stage name, a bar
// and position/total, redrawn in place while the plug-in reports progress.
#pragma once

#include "host_session.h"

namespace segora::cli {

struct ProgressBar {
  bool shown = false;  // a line is on the screen and must be cleared before other output
};

// The session's progress observer; user is the ProgressBar.
void DrawProgress(void* user, const host::HostProgressEvent& event);
// Removes the line, if one is shown, so that the next output starts on a clean line.
void ClearProgress(ProgressBar* bar);

}  // namespace segora::cli
