// SPDX-License-Identifier: MIT
// The progress display of `segora build` on a terminal's standard error: one line redrawn in
// place with the stage, a bar, position/total, the time the stage has taken and, once it can be
// told, the time left; fitted to the terminal's width by leaving out whole fields (the bar
// first, then the time taken, the time left, the count), and redrawn at most ten times a
// second besides the start of a stage and the end of its count. Stages without a count (quantizing,
// the writer's last step) show a turning mark and their time, redrawn by a ticker thread so that
// the line keeps moving however long the stage takes. With verbose set, the time of each stage
// goes to standard error once the build is done.
#pragma once

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host_session.h"
#include "task_writer.h"

namespace segora::cli {

using ProgressClock = std::chrono::steady_clock;

struct StageTime {
  std::string stage;
  double seconds;
};

struct ProgressBar {
  bool live = true;      // draw the line (standard error is a terminal and not --quiet)
  bool verbose = false;  // keep the stage times for PrintStageTimes

  // Guarded by mutex: the ticker thread draws as well as the build's thread.
  std::mutex mutex;
  bool shown = false;  // a line is on the screen and must be cleared before other output
  std::string stage;
  int32_t position = 0, total = 0;
  ProgressClock::time_point stage_start{};
  ProgressClock::time_point count_start{};  // when the stage's count first moved past 0
  int32_t count_start_position = 0;
  int tick = 0;
  ProgressClock::time_point last_draw{};
  std::vector<StageTime> times;
  size_t peak_bytes = 0;  // the most block memory seen live at a progress report

  std::thread ticker;
  bool stop = false;

  ProgressBar() = default;
  ProgressBar(const ProgressBar&) = delete;
  ProgressBar& operator=(const ProgressBar&) = delete;
  ~ProgressBar();
};

// The session's progress observer; user is the ProgressBar.
void DrawProgress(void* user, const host::HostProgressEvent& event);
// Removes the line, if one is shown, so that the next output starts on a clean line.
void ClearProgress(ProgressBar* bar);
// Ends the last stage, stops the ticker and clears the line; with verbose, prints
// "segora: STAGE  1.23 s" for each stage, in order, the total, and the peak memory seen.
void FinishProgress(ProgressBar* bar);

// The line for a stage, at most width columns (for tests of the layout): "Remapping  [###---]
// 57/117  0:03  ETA 0:02"; without a total, the stage, a turning mark and the elapsed time.
[[nodiscard]] std::string FormatProgressLine(const std::string& stage, int32_t position,
                                             int32_t total, double elapsed, double eta, int tick,
                                             int width);

// The summary line after a build: "wrote NAME (N frames, W x H)" with N the frames the file
// holds, and the frames handed over besides when the writer merged some.
[[nodiscard]] std::string FormatBuildSummary(const std::string& name, const host::TaskOutput& out);

}  // namespace segora::cli
