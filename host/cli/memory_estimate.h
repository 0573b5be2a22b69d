// SPDX-License-Identifier: MIT
// The memory a build will need, estimated before it starts from the pictures' sizes (their
// headers, fitted by the options) and each entry's transition at the run's settings, so that a
// build too large for the machine or the budget is stopped before it starts, told with the
// settings and options that make it so large.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cli_options.h"
#include "list_input.h"

namespace segora::cli {

struct MemoryEstimate {
  uint64_t bytes = 0;             // the estimated peak of the build's image memory
  uint64_t frame_bytes = 0;       // of it, what the frames alone hold (all of them 24-bit)
  int64_t frames = 0;             // the frames the estimate counts
  int32_t width = 0, height = 0;  // the frame size
  int32_t main_transition = -1;   // the transition that makes the most of the frames
  int64_t main_frames = 0;        // how many it makes
};

// The frames one entry's transition makes on a canvas of width x height with the settings as
// they are (its still frame included), counted as the effect's own loops count them.
[[nodiscard]] int64_t EffectFrameCount(int32_t transition, int32_t width, int32_t height);
// "KEY=VALUE, ..." of the settings that decide how many frames the transition makes; empty
// when none do.
[[nodiscard]] std::string EffectFrameSettings(int32_t transition);

// The peak: every frame of the animation is held as a 24-bit image until it is remapped, with
// the pictures and the effects' working images beside them. Entries are the list's pictures,
// then the images, each with its transition (an override's, the list line's own, else
// default_transition). Pictures whose header cannot be read count as nothing; the plug-in
// reports them when it loads them.
[[nodiscard]] MemoryEstimate EstimateBuildMemory(const BuildOptions& options,
                                                 int32_t default_transition,
                                                 const std::vector<ListedPicture>& listed);

// MemAvailable of /proc/meminfo in bytes; 0 when unknown.
[[nodiscard]] uint64_t AvailableMemory();

// What a build may take: the budget set in the environment (it counts every block, in memory
// or in the store), else the default budget (a share of the memory available, counting the
// blocks in memory) together with the room of the temporary store, where frames go when the
// resident limit is reached (store_room, 0 without a resident limit).
struct MemoryRoom {
  bool budget_set = false;
  uint64_t budget = 0;          // 0: none
  uint64_t available = 0;       // MemAvailable, for the words
  uint64_t resident_limit = 0;  // 0: nothing ever moves out
  uint64_t store_room = 0;
};
struct MemoryVerdict {
  // The frames alone pass what memory and the store give (no budget set): it is not started.
  bool refuse = false;
  std::string text;  // what to tell the user; empty when the build fits in memory
};
[[nodiscard]] MemoryVerdict JudgeBuildMemory(const MemoryEstimate& estimate, const MemoryRoom& room,
                                             const BuildOptions& options);

}  // namespace segora::cli
