// SPDX-License-Identifier: MIT
// Timing of one effect per in-between frame, for the effect benchmarks: one call a benchmark
// iteration between two sample photographs, with the frame list freed outside the timed part.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>

#include "image/frame_list.h"
#include "support/effect_context.h"
#include "support/fixtures.h"
#include "transitions/transition.h"

namespace segora::testing {

// Runs effect from photograph current_photo to next_photo with the settings as they stand and
// reports per_frame, the time of one in-between frame, and frames, the in-between frames of one
// call (the pause frame is a plain copy and does not count).
inline void TimeEffectFrames(benchmark::State& state, TransitionFunction effect, int current_photo,
                             int next_photo) {
  OwnedBlock current(LoadPhoto(current_photo)), next(LoadPhoto(next_photo));
  if (!current || !next) {
    state.SkipWithError("sample photographs not found");
    return;
  }
  int64_t in_between = 0;
  for (auto _ : state) {
    FrameList list;
    TransitionContext context = MakeEffectContext(current.get(), next.get(), &list);
    if (effect(&context) != 1) state.SkipWithError("the effect failed");
    in_between += list.count - 1;
    state.PauseTiming();
    FreeFrameList(&list);
    state.ResumeTiming();
  }
  state.counters["per_frame"] = benchmark::Counter(
      static_cast<double>(in_between), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["frames"] =
      static_cast<double>(in_between) / static_cast<double>(state.iterations());
}

}  // namespace segora::testing
