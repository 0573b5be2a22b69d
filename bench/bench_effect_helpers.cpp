// SPDX-License-Identifier: MIT
// Speed of the shared effect operations and the filtered scaling on the 640 x 480 sample
// photographs: the blur at the soft effects' and Unplugged TV's settings, the cross-fade, the
// mask blend with grey and 1-bit masks, and ScaleImage shrinking and growing.
#include <benchmark/benchmark.h>

#include "support/fixtures.h"
#include "transitions/scale.h"
#include "transitions/transition.h"

namespace segora {
namespace {

// The blur changes its input, so each iteration works on a fresh copy (copy time excluded).
void BM_BlurImage(benchmark::State& state) {
  const int window = static_cast<int>(state.range(0));
  const int spread = static_cast<int>(state.range(1));
  ImageHandle photo = testing::LoadPhoto(0);
  for (auto _ : state) {
    state.PauseTiming();
    ImageHandle input = DuplicateImage(photo);
    state.ResumeTiming();
    ImageHandle blurred = BlurImage(input, window, spread);
    benchmark::DoNotOptimize(blurred);
    state.PauseTiming();
    FreeBlock(blurred);
    FreeBlock(input);
    state.ResumeTiming();
  }
  FreeBlock(photo);
}
BENCHMARK(BM_BlurImage)->Args({100, 100})->Args({32, 10})->Unit(benchmark::kMillisecond);

void BM_CrossFade(benchmark::State& state) {
  ImageHandle a = testing::LoadPhoto(1), b = testing::LoadPhoto(2);
  for (auto _ : state) {
    ImageHandle out = CrossFade(a, b, 100);
    benchmark::DoNotOptimize(out);
    FreeBlock(out);
  }
  FreeBlock(a);
  FreeBlock(b);
}
BENCHMARK(BM_CrossFade)->Unit(benchmark::kMillisecond);

// range(0): the mask depth, 24 (a grey gradient) or 1 (a checkerboard).
void BM_MaskBlend(benchmark::State& state) {
  const int bits = static_cast<int>(state.range(0));
  ImageHandle a = testing::LoadPhoto(3), b = testing::LoadPhoto(4);
  ImageHandle mask = CreateImage(640, 480, nullptr, bits);
  {
    BlockLock lock(mask);
    for (int y = 0; y < 480; ++y)
      for (int x = 0; x < 640; ++x)
        WritePixel(lock.as<DibHeader>(), x, y,
                   bits == 1 ? static_cast<uint32_t>(((x >> 4) ^ (y >> 4)) & 1)
                             : static_cast<uint32_t>(x * 255 / 639) * 0x010101u);
  }
  for (auto _ : state) {
    ImageHandle out = MaskBlend(a, b, mask);
    benchmark::DoNotOptimize(out);
    FreeBlock(out);
  }
  FreeBlock(a);
  FreeBlock(b);
  FreeBlock(mask);
}
BENCHMARK(BM_MaskBlend)->Arg(24)->Arg(1)->Unit(benchmark::kMillisecond);

// range(0), range(1): horizontal and vertical percentages.
void BM_ScaleImage(benchmark::State& state) {
  ImageHandle photo = testing::LoadPhoto(5);
  const int h = static_cast<int>(state.range(0)), v = static_cast<int>(state.range(1));
  for (auto _ : state) {
    ImageHandle out = ScaleImage(photo, h, v);
    benchmark::DoNotOptimize(out);
    FreeBlock(out);
  }
  FreeBlock(photo);
}
BENCHMARK(BM_ScaleImage)
    ->Args({50, 50})
    ->Args({10, 10})
    ->Args({150, 150})
    ->Args({200, 50})
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace segora

BENCHMARK_MAIN();
