// SPDX-License-Identifier: MIT
// Time per in-between frame of the spiral, TV/paintball/framework and blind effects at 640 x 480
// between two sample photographs (target: 25 ms per frame in a release build).
#include <benchmark/benchmark.h>

#include "effect_timing.h"
#include "settings/settings.h"
#include "transitions/transition.h"

namespace segora {
namespace {

struct Pair {
  int current, next;
};
// Two pairs of sample photographs: a soft landscape into flowers, water into a close-up.
constexpr Pair kPairs[] = {{0, 1}, {2, 3}};

void RunEffect(benchmark::State& state, TransitionFunction effect) {
  const Pair pair = kPairs[state.range(0)];
  g_settings = Settings{};
  testing::TimeEffectFrames(state, effect, pair.current, pair.next);
}

int SpiralInDirect(TransitionContext* context) {
  g_settings.TransitionSpiralShear = 0;
  return TransitionSpiralIn(context);
}

const struct {
  const char* name;
  TransitionFunction effect;
  int iterations;  // calls per photograph pair
} kEffects[] = {
    {"SpiralIn", TransitionSpiralIn, 2},
    {"SpiralOut", TransitionSpiralOut, 2},
    {"SpiralInDirect", SpiralInDirect, 2},
    {"UnpluggedTv", TransitionUnpluggedTv, 2},
    {"Paintball", TransitionPaintball, 1},  // 1271 frames a run with the default cell of 16
    {"Framework", TransitionFramework, 2},
    {"RollerblindHorizontal", TransitionRollerblindHorizontal, 4},
    {"RollerblindVertical", TransitionRollerblindVertical, 4},
    {"DiagonalRasterLeft", TransitionDiagonalRasterLeft, 4},
    {"DiagonalRasterRight", TransitionDiagonalRasterRight, 4},
    {"QuadExpand", TransitionQuadExpand, 4},
    {"QuadContract", TransitionQuadContract, 4},
};

}  // namespace
}  // namespace segora

int main(int argc, char** argv) {
  // The argument picks the photograph pair.
  for (const auto& e : segora::kEffects) {
    benchmark::RegisterBenchmark(e.name, segora::RunEffect, e.effect)
        ->Arg(0)
        ->Arg(1)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(e.iterations);
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
