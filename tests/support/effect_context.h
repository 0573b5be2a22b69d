// SPDX-License-Identifier: MIT
// The context an effect sees in a build, made around two pictures for tests and benchmarks: the
// still frame's pause, the in-between frames' delay and the frame list that takes the frames.
#pragma once

#include <cstring>

#include "records/list_records.h"

namespace segora::testing {

// The previous picture is the next one, as in a list of two; everything else is zero.
inline TransitionContext MakeEffectContext(ImageHandle current, ImageHandle next, FrameList* frames,
                                           int32_t pause = 100, int32_t delay = 5) {
  TransitionContext context;
  std::memset(&context, 0, sizeof context);
  context.pause = pause;
  context.delay = delay;
  context.prepared_image = current;
  context.next_image = next;
  context.previous_image = next;
  context.carry = 1;
  context.frame_list = frames;
  return context;
}

}  // namespace segora::testing
