// SPDX-License-Identifier: MIT
// Time per in-between frame of the distortion, filter, push and flood effects at 640 x 480,
// each run from one sample photograph to another with the default settings (and two slow
// corners of the settings for reference). The per_frame counter is the figure to read.
#include <benchmark/benchmark.h>

#include "effect_timing.h"
#include "settings/settings.h"
#include "transitions/transition.h"

namespace segora {
namespace {

struct PhotoPair {
  int current, next;
};
constexpr PhotoPair kPairs[] = {{0, 1}, {3, 4}};

void RunEffect(benchmark::State& state, TransitionFunction effect,
               void (*adjust)(Settings*) = nullptr) {
  g_settings = Settings{};
  if (adjust != nullptr) adjust(&g_settings);
  const PhotoPair pair = kPairs[state.range(0)];
  testing::TimeEffectFrames(state, effect, pair.current, pair.next);
  g_settings = Settings{};
}

void BM_QuantumSingularity(benchmark::State& s) {
  RunEffect(s, TransitionQuantumSingularity);
}
void BM_Burp(benchmark::State& s) {
  RunEffect(s, TransitionBurp);
}
void BM_Solarize(benchmark::State& s) {
  RunEffect(s, TransitionSolarize);
}
void BM_Hurricane(benchmark::State& s) {
  RunEffect(s, TransitionHurricane);
}
void BM_BackscatterHorizontal(benchmark::State& s) {
  RunEffect(s, TransitionBackscatterHorizontal);
}
void BM_BackscatterVertical(benchmark::State& s) {
  RunEffect(s, TransitionBackscatterVertical);
}
void BM_LiquidMetal(benchmark::State& s) {
  RunEffect(s, TransitionLiquidMetal);
}
void BM_Submerge(benchmark::State& s) {
  RunEffect(s, TransitionSubmerge);
}

// The slowest corners of the settings' ranges, for reference: the longest smear, and the
// ripple centred on a corner, where no pixels mirror each other.
void BM_HurricaneRadius300(benchmark::State& s) {
  RunEffect(s, TransitionHurricane, [](Settings* g) { g->TransitionMotionBlurRadius = 300; });
}
void BM_LiquidMetalCorner(benchmark::State& s) {
  RunEffect(s, TransitionLiquidMetal, [](Settings* g) {
    g->TransitionLiquidMetalCenterX = 50;
    g->TransitionLiquidMetalCenterY = 50;
  });
}

// Argument: which photograph pair (0: dune to fresh flower, 1: ladybird to storm).
BENCHMARK(BM_QuantumSingularity)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Burp)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Solarize)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Hurricane)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BackscatterHorizontal)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BackscatterVertical)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LiquidMetal)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Submerge)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HurricaneRadius300)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LiquidMetalCorner)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace segora

BENCHMARK_MAIN();
