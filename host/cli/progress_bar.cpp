// Drawing the progress line on standard error with a carriage return and erase-to-end.
#include "progress_bar.h"

#include <cstdio>
#include <string>

namespace segora::cli {
namespace {

constexpr int kBarWidth = 30;
constexpr size_t kStageColumn = 18;  // "Supercompressing" and a gap

}  // namespace

void DrawProgress(void* user, const host::HostProgressEvent& event) {
  auto* bar = static_cast<ProgressBar*>(user);
  std::string line = "\r";
  line += event.stage;
  // Position 0 of total 0 ends the stage's display: only its name stays.
  if (event.code == kProgress && event.total > 0) {
    line.resize(line.size() < kStageColumn + 1 ? kStageColumn + 1 : line.size() + 1, ' ');
    const int64_t position = event.position < 0 ? 0 : event.position;
    const int64_t done = position >= event.total ? kBarWidth : position * kBarWidth / event.total;
    line += '[';
    line.append(static_cast<size_t>(done), '#');
    line.append(static_cast<size_t>(kBarWidth - done), '-');
    line += "] " + std::to_string(event.position) + "/" + std::to_string(event.total);
  }
  line += "\033[K";
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
  bar->shown = true;
}

void ClearProgress(ProgressBar* bar) {
  if (!bar->shown) return;
  std::fputs("\r\033[K", stderr);
  std::fflush(stderr);
  bar->shown = false;
}

}  // namespace segora::cli
