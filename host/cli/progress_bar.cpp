// SPDX-License-Identifier: MIT
// Drawing the progress line on standard error with a carriage return and erase-to-end, the
// ticker that keeps it moving, and the stage times of -v.
#include "progress_bar.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "platform/memory.h"

namespace segora::cli {
namespace {

constexpr size_t kStageColumn = 17;  // "Supercompressing" and a gap
constexpr int kNarrowest = 20;
constexpr auto kTickInterval = std::chrono::milliseconds(200);
// At most ten redraws a second besides those of a stage's start and end: a terminal fed at
// every count spends more on the line than the build on its frames.
constexpr auto kRedrawInterval = std::chrono::milliseconds(100);

// Asked again at each draw, so a resized window is followed at the next redraw. 80 columns stand
// in when standard error is no terminal or reports no width.
int TerminalWidth() {
  winsize size{};
  if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return 80;
}

std::string Clock(double seconds) {
  // Rounds to the nearest second before splitting, so 59.6 shows as 1:00 and not 0:60; negative
  // times show as 0:00.
  const long s = seconds < 0 ? 0 : static_cast<long>(seconds + 0.5);
  char text[32];
  if (s >= 3600) {
    std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
  } else {
    std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
  }
  return text;
}

double Seconds(ProgressClock::duration d) {
  return std::chrono::duration<double>(d).count();
}

// Caller holds the mutex. Unless forced, not sooner than kRedrawInterval after the last draw.
void DrawLocked(ProgressBar* bar, bool force) {
  if (!bar->live || bar->stage.empty()) return;
  const auto now = ProgressClock::now();
  if (!force && bar->shown && now - bar->last_draw < kRedrawInterval) return;
  bar->last_draw = now;
  double eta = -1;
  const int32_t moved = bar->position - bar->count_start_position;
  if (bar->total > 0 && moved > 0 && bar->position < bar->total) {
    eta = Seconds(now - bar->count_start) / moved * (bar->total - bar->position);
  }
  const std::string line =
      FormatProgressLine(bar->stage, bar->position, bar->total, Seconds(now - bar->stage_start),
                         eta, bar->tick, TerminalWidth() - 1);
  std::fputs(("\r" + line + "\033[K").c_str(), stderr);
  std::fflush(stderr);
  bar->shown = true;
}

void ClearLocked(ProgressBar* bar) {
  if (!bar->shown) return;
  std::fputs("\r\033[K", stderr);
  std::fflush(stderr);
  bar->shown = false;
}

// Reads the stage and stage_start of the stage that is ending, so callers must run it before
// changing either. The mutex must be held.
void EndStageLocked(ProgressBar* bar, ProgressClock::time_point now) {
  if (bar->stage.empty()) return;
  bar->times.push_back({bar->stage, Seconds(now - bar->stage_start)});
}

void Tick(ProgressBar* bar) {
  std::unique_lock<std::mutex> lock(bar->mutex);
  while (!bar->stop) {
    lock.unlock();
    std::this_thread::sleep_for(kTickInterval);
    lock.lock();
    if (bar->stop) break;
    ++bar->tick;
    DrawLocked(bar, false);
  }
}

}  // namespace

ProgressBar::~ProgressBar() {
  {
    // The lock must be released before the join: Tick needs the mutex to see stop, and joining
    // while holding it would deadlock. The join may wait out one tick.
    std::lock_guard<std::mutex> lock(mutex);
    stop = true;
  }
  if (ticker.joinable()) ticker.join();
}

std::string FormatProgressLine(const std::string& stage, int32_t position, int32_t total,
                               double elapsed, double eta, int tick, int width) {
  if (width < kNarrowest) width = kNarrowest;
  // The fields after the stage in the order shown, each with its rank: when the line is too
  // narrow, the highest rank goes first, whole (the bar before any of them), so no field is
  // ever cut in half.
  struct Field {
    std::string text;
    int rank;
  };
  std::vector<Field> fields;
  if (total > 0) {
    fields.push_back({std::to_string(position) + "/" + std::to_string(total), 0});
    fields.push_back({Clock(elapsed), 2});
    if (eta >= 0) fields.push_back({"ETA " + Clock(eta), 1});
  } else {
    static const char kTurn[4] = {'|', '/', '-', '\\'};
    if (position > 0) fields.push_back({std::to_string(position), 0});
    fields.push_back({std::string(1, kTurn[tick & 3]), 3});
    fields.push_back({Clock(elapsed), 2});
  }
  std::string head = stage;
  head.resize(std::max(head.size() + 1, kStageColumn), ' ');
  for (int keep = 3; keep >= -1; --keep) {
    std::string tail;
    for (const Field& f : fields) {
      if (f.rank > keep) continue;
      tail += (tail.empty() ? "" : "  ") + f.text;
    }
    if (head.size() + tail.size() > static_cast<size_t>(width)) continue;
    // The bar takes what the stage name and the numbers leave, up to 40 columns.
    const int room = width - static_cast<int>(head.size() + tail.size()) - 3;
    if (total <= 0 || keep < 3 || room < 5) {
      std::string line = head + tail;
      while (!line.empty() && line.back() == ' ') line.pop_back();
      return line;
    }
    const int bar_width = std::min(room, 40);
    const int64_t clamped = std::max<int64_t>(0, std::min<int64_t>(position, total));
    const int done = static_cast<int>(clamped * bar_width / total);
    return head + "[" + std::string(done, '#') + std::string(bar_width - done, '-') + "] " + tail;
  }
  // Not even the stage and its count: the stage alone.
  return stage.substr(0, static_cast<size_t>(width));
}

void DrawProgress(void* user, const host::HostProgressEvent& event) {
  auto* bar = static_cast<ProgressBar*>(user);
  // Sampled here, on the build's own thread, which is the one that allocates.
  const size_t live = LiveBlockBytes();
  std::lock_guard<std::mutex> lock(bar->mutex);
  if (live > bar->peak_bytes) bar->peak_bytes = live;
  const auto now = ProgressClock::now();
  bool force = false;
  if (event.code == kStageName || bar->stage != event.stage) {
    force = true;
    if (bar->stage != event.stage) {
      EndStageLocked(bar, now);
      bar->stage = event.stage;
      bar->stage_start = now;
    }
    bar->position = 0;
    bar->total = 0;
    bar->count_start = now;
    bar->count_start_position = 0;
  }
  if (event.code == kProgress) {
    // A count starting again (a stage reporting in several runs) restarts the time estimate.
    if (event.total != bar->total || event.position < bar->position) {
      bar->count_start = now;
      bar->count_start_position = event.position < 0 ? 0 : event.position;
    }
    bar->position = event.position < 0 ? 0 : event.position;
    bar->total = event.total;
    // A count's end is shown however soon it follows the last draw.
    force |= event.total > 0 && event.position >= event.total;
  }
  if (bar->live && !bar->ticker.joinable()) bar->ticker = std::thread(Tick, bar);
  DrawLocked(bar, force);
}

// The stage is kept, so the next tick or event draws the line again.
void ClearProgress(ProgressBar* bar) {
  std::lock_guard<std::mutex> lock(bar->mutex);
  ClearLocked(bar);
}

void FinishProgress(ProgressBar* bar) {
  std::vector<StageTime> times;
  size_t peak = 0;
  {
    std::lock_guard<std::mutex> lock(bar->mutex);
    peak = bar->peak_bytes;
    EndStageLocked(bar, ProgressClock::now());
    bar->stage.clear();
    // Set in the same locked section that clears the line; Tick tests stop under the mutex before
    // drawing, so it can't put the line back afterwards.
    bar->stop = true;
    ClearLocked(bar);
    times = bar->times;
  }
  // Outside the lock, as in the destructor, which then finds nothing left to join.
  if (bar->ticker.joinable()) bar->ticker.join();
  // Stage times are gathered even when no line is drawn, so this report doesn't depend on live.
  if (!bar->verbose) return;
  double total = 0;
  for (const StageTime& t : times) {
    std::fprintf(stderr, "segora: %-17s %8.2f s\n", t.stage.c_str(), t.seconds);
    total += t.seconds;
  }
  std::fprintf(stderr, "segora: %-17s %8.2f s\n", "total", total);
  std::fprintf(stderr, "segora: %-17s %8.1f MB\n", "peak memory", static_cast<double>(peak) / 1e6);
}

std::string FormatBuildSummary(const std::string& name, const host::TaskOutput& out) {
  const std::string size = std::to_string(out.task.width) + " x " + std::to_string(out.task.height);
  const int in_file = out.frames_in_file < 0 ? out.frames_written : out.frames_in_file;
  std::string frames = std::to_string(in_file) + " frames";
  if (in_file != out.frames_written) {
    frames += " in the file, of " + std::to_string(out.frames_written) +
              " built: identical frames in a row are merged";
  }
  return "wrote " + name + " (" + frames + ", " + size + ")";
}

}  // namespace segora::cli
