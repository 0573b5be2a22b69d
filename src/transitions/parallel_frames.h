// SPDX-License-Identifier: MIT
// In-between frames of an effect whose frames depend on their number alone, made on the
// thread pool and appended in order on the effect's thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "image/dib.h"
#include "image/frame_list.h"

namespace segora {

// Makes frame k of a run; 0 when it cannot be made. Called from any thread, several at once:
// it may only read what user points to and lock the images it names.
using FrameMaker = ImageHandle (*)(const void* user, int32_t k);

// Makes frames 0..count-1 and appends each with the delay, in order. Like the serial loop it
// replaces, it stops at the first frame that cannot be made or appended; frames appended before
// it stay in the list, the others are released. 1 when every frame was appended. frame_bytes is
// what making one frame holds locked at once, which bounds the frames in flight under a
// resident limit.
[[nodiscard]] int AppendFramesInParallel(FrameList* list, int32_t count, int32_t delay,
                                         FrameMaker make, const void* user, size_t frame_bytes);

}  // namespace segora
