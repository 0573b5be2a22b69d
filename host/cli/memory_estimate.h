// SPDX-License-Identifier: MIT
// The memory a build will need, estimated before it starts from the pictures' sizes (their
// headers, fitted by the options) and the transition, so that a build too large for the machine
// or the budget is told so with the options that would make it smaller.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cli_options.h"

namespace segora::cli {

struct MemoryEstimate {
  uint64_t bytes = 0;             // the estimated peak of the build's image memory
  int64_t frames = 0;             // the frames the estimate counts
  int32_t width = 0, height = 0;  // the frame size
};

// The peak: every frame of the animation is held as a 24-bit image until it is remapped, with
// the pictures beside them. Frames per picture follow the transition (measured: most effects
// make a fixed number, the tile effects one per tile, so in proportion to the area). Pictures
// whose header cannot be read count as nothing; the plug-in reports them when it loads them.
[[nodiscard]] MemoryEstimate EstimateBuildMemory(const BuildOptions& options, int32_t transition);

// MemAvailable of /proc/meminfo in bytes; 0 when unknown.
[[nodiscard]] uint64_t AvailableMemory();

// "segora: this build needs about 6.9 GB ..." when the estimate passes the budget set in the
// environment (budget, 0 for none: it counts every block, in memory or in the store), or the
// memory available together with the room of the temporary store, where frames go when memory
// runs short (store_room, 0 without a resident limit); empty when it fits.
[[nodiscard]] std::string MemoryWarning(const MemoryEstimate& estimate, uint64_t available,
                                        uint64_t budget, uint64_t store_room,
                                        const BuildOptions& options);

}  // namespace segora::cli
