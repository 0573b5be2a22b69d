// Time per in-between frame of the spiral, TV/paintball/framework and blind effects at 640 x 480
// between two sample photographs (target: 25 ms per frame in a release build).
#include <benchmark/benchmark.h>

#include "build/records.h"
#include "settings/settings.h"
#include "support/fixtures.h"
#include "transitions/transition.h"

namespace {

using segora::FrameList;
using segora::ImageHandle;
using segora::TransitionContext;
using segora::TransitionFunction;

struct Pair {
  int current, next;
};
// Two pairs of sample photographs: a soft landscape into flowers, water into a close-up.
constexpr Pair kPairs[] = {{0, 1}, {2, 3}};

void RunEffect(benchmark::State& state, TransitionFunction effect) {
  const Pair pair = kPairs[state.range(0)];
  const ImageHandle current = segora::testing::LoadPhoto(pair.current);
  const ImageHandle next = segora::testing::LoadPhoto(pair.next);
  if (current == 0 || next == 0) {
    state.SkipWithError("sample photographs missing");
    return;
  }
  segora::g_settings = segora::Settings{};
  int64_t frames = 0;
  for (auto _ : state) {
    FrameList list;
    TransitionContext context{};
    context.prepared_image = current;
    context.next_image = next;
    context.previous_image = next;
    context.pause = 100;
    context.delay = 5;
    context.carry = 1;
    context.frame_list = &list;
    if (effect(&context) != 1) state.SkipWithError("effect failed");
    frames += list.count - 1;  // the pause frame is a plain copy
    state.PauseTiming();
    segora::FreeFrameList(&list);
    state.ResumeTiming();
  }
  // Seconds per in-between frame.
  state.counters["per_frame"] = benchmark::Counter(
      static_cast<double>(frames), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["frames"] = static_cast<double>(frames) / static_cast<double>(state.iterations());
  segora::FreeBlock(current);
  segora::FreeBlock(next);
}

void SpiralIn(benchmark::State& s) {
  RunEffect(s, segora::TransitionSpiralIn);
}
void SpiralOut(benchmark::State& s) {
  RunEffect(s, segora::TransitionSpiralOut);
}
void SpiralInDirect(benchmark::State& s) {
  RunEffect(s, [](TransitionContext* c) {
    segora::g_settings.TransitionSpiralShear = 0;
    return segora::TransitionSpiralIn(c);
  });
}

void UnpluggedTv(benchmark::State& s) {
  RunEffect(s, segora::TransitionUnpluggedTv);
}
void Paintball(benchmark::State& s) {
  RunEffect(s, segora::TransitionPaintball);
}
void Framework(benchmark::State& s) {
  RunEffect(s, segora::TransitionFramework);
}
void RollerblindHorizontal(benchmark::State& s) {
  RunEffect(s, segora::TransitionRollerblindHorizontal);
}
void RollerblindVertical(benchmark::State& s) {
  RunEffect(s, segora::TransitionRollerblindVertical);
}
void DiagonalRasterLeft(benchmark::State& s) {
  RunEffect(s, segora::TransitionDiagonalRasterLeft);
}
void DiagonalRasterRight(benchmark::State& s) {
  RunEffect(s, segora::TransitionDiagonalRasterRight);
}
void QuadExpand(benchmark::State& s) {
  RunEffect(s, segora::TransitionQuadExpand);
}
void QuadContract(benchmark::State& s) {
  RunEffect(s, segora::TransitionQuadContract);
}

BENCHMARK(SpiralIn)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(SpiralOut)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(SpiralInDirect)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(UnpluggedTv)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2);
// 1271 frames a run at 640 x 480 with the default cell of 16.
BENCHMARK(Paintball)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(Framework)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(RollerblindHorizontal)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(4);
BENCHMARK(RollerblindVertical)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(4);
BENCHMARK(DiagonalRasterLeft)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(4);
BENCHMARK(DiagonalRasterRight)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(4);
BENCHMARK(QuadExpand)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(4);
BENCHMARK(QuadContract)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(4);

}  // namespace

BENCHMARK_MAIN();
