// SPDX-License-Identifier: MIT
// Time per in-between frame of the soft iris, silent movie, spike, slide and alpha effects at
// 640 x 480 on two sample photographs, with the default settings. The per_frame counter is the
// figure to read (target: 25 ms at most).
#include <benchmark/benchmark.h>

#include "effect_timing.h"
#include "settings/settings.h"
#include "transitions/transition.h"

namespace segora {
namespace {

void RunEffect(benchmark::State& state, TransitionFunction effect) {
  g_settings = Settings{};
  testing::TimeEffectFrames(state, effect, 0, 1);
}

const struct {
  const char* name;
  TransitionFunction effect;
} kEffects[] = {
    {"SoftIrisEllipse", TransitionSoftIrisEllipse},
    {"SoftIrisDiamond", TransitionSoftIrisDiamond},
    {"SilentMovie", TransitionSilentMovie},
    {"SpikesHorizontal", TransitionSpikesHorizontal},
    {"SpikesVertical", TransitionSpikesVertical},
    {"SoftSlideHorizontal", TransitionSoftSlideHorizontal},
    {"SoftSlideVertical", TransitionSoftSlideVertical},
    {"AlphaHorizontalBarOpaque", TransitionAlphaHorizontalBarOpaque},
    {"AlphaHorizontalBarTransparent", TransitionAlphaHorizontalBarTransparent},
    {"AlphaVerticalBarOpaque", TransitionAlphaVerticalBarOpaque},
    {"AlphaVerticalBarTransparent", TransitionAlphaVerticalBarTransparent},
    {"AlphaTileOpaque", TransitionAlphaTileOpaque},
    {"AlphaTileTransparent", TransitionAlphaTileTransparent},
};

}  // namespace
}  // namespace segora

int main(int argc, char** argv) {
  for (const auto& e : segora::kEffects) {
    benchmark::RegisterBenchmark(e.name, segora::RunEffect, e.effect)
        ->Unit(benchmark::kMillisecond)
        ->MinTime(1.0);
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
