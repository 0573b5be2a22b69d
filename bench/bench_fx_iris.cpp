// Time per in-between frame of the soft iris, silent movie, spike, slide and alpha effects at
// 640 x 480 on two sample photographs, with the default settings. The per_frame counter is the
// figure to read (target: 25 ms at most).
#include <benchmark/benchmark.h>

#include <cstring>

#include "build/records.h"
#include "settings/settings.h"
#include "support/fixtures.h"
#include "transitions/transition.h"

namespace segora {
namespace {

void RunEffect(benchmark::State& state, TransitionFunction effect) {
  g_settings = Settings{};
  OwnedBlock current(testing::LoadPhoto(0)), next(testing::LoadPhoto(1));
  if (!current || !next) {
    state.SkipWithError("sample photographs not found");
    return;
  }
  int64_t in_between = 0;
  for (auto _ : state) {
    FrameList frames;
    TransitionContext context;
    std::memset(&context, 0, sizeof context);
    context.pause = 100;
    context.delay = 5;
    context.prepared_image = current.get();
    context.next_image = next.get();
    context.previous_image = next.get();
    context.carry = 1;
    context.frame_list = &frames;
    if (!effect(&context)) state.SkipWithError("the effect failed");
    in_between += frames.count - 1;
    state.PauseTiming();
    FreeFrameList(&frames);
    state.ResumeTiming();
  }
  state.counters["per_frame"] = benchmark::Counter(
      static_cast<double>(in_between), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["frames"] =
      static_cast<double>(in_between) / static_cast<double>(state.iterations());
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
