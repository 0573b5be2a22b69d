// SPDX-License-Identifier: MIT
// Speed of the colour stages on 640 x 480 photographic frames (cross-fades of the sample
// photographs): the remappers with tables prepared once per palette (the build's path), the
// same with the tables built on every call, and the plain references; the quantizer over 100
// frames against its plain reference.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "image/colour_reference.h"
#include "image/frame_list.h"
#include "image/palette.h"
#include "image/quantize.h"
#include "image/remap.h"
#include "settings/settings.h"
#include "support/fixtures.h"

namespace segora {
namespace {

using reference::TestPalette;

constexpr int kRemapFrames = 8;
constexpr int kQuantizeFrames = 100;

// Frames of a transition: photograph i fading into photograph i + 1.
struct BenchInput {
  std::vector<ImageHandle> photos;
  std::vector<ImageHandle> frames;  // kQuantizeFrames cross-fades
  FrameList list;                   // the same frames as a build's frame list
  TestPalette custom;               // 256 colours quantized over the first kRemapFrames frames
  RemapTables custom_tables{};

  BenchInput() {
    for (int i = 0; i < testing::kPhotoCount; ++i) photos.push_back(testing::LoadPhoto(i));
    for (ImageHandle p : photos) {
      if (p == 0) std::fprintf(stderr, "sample photographs not found\n");
    }
    for (int f = 0; f < kQuantizeFrames; ++f) {
      const int pair = f / 20, k = f % 20;
      frames.push_back(reference::CrossFade(photos[pair % 6], photos[(pair + 1) % 6], k, 20));
      if (!AppendFrame(&list, DuplicateImage(frames.back()), 5))
        std::fprintf(stderr, "frame list\n");
    }
    FrameList first;
    for (int f = 0; f < kRemapFrames; ++f)
      (void)AppendFrame(&first, DuplicateImage(frames[f * 3]), 5);
    int colours = 256;
    if (!QuantizeFrames(&colours, custom.bytes, &first)) std::fprintf(stderr, "quantizer failed\n");
    FreeFrameList(&first);
    SortByLuminance(custom.bytes, colours, 1);
    custom.n = colours;
    custom.depth = DepthForColours(colours);
    if (!PrepareRemapTables(&custom_tables, custom.bytes, custom.n))
      std::fprintf(stderr, "tables\n");
  }
  ImageHandle RemapFrame(int64_t i) const { return frames[(i % kRemapFrames) * 3]; }
};

const BenchInput& Input() {
  static const BenchInput* input = new BenchInput;  // kept for the life of the program
  return *input;
}

enum class Path { kPrepared, kPerCall, kReference };

void RunRemap(benchmark::State& state, bool dither, int fast, Path path) {
  const BenchInput& in = Input();
  const Settings defaults;
  const RemapOptions options{fast != 0, defaults.DitherBrightness, defaults.DitherContrast};
  const TestPalette& p = in.custom;
  std::vector<uint8_t> cube;
  int64_t i = 0;
  for (auto _ : state) {
    const ImageHandle frame = in.RemapFrame(i++);
    ImageHandle out = 0;
    switch (path) {
      case Path::kPrepared:
        out = dither ? RemapDitherWithTables(frame, p.depth, &in.custom_tables, options)
                     : RemapPlainWithTables(frame, p.depth, &in.custom_tables, options);
        break;
      case Path::kPerCall:
        out = dither ? RemapDither(frame, p.bytes, p.depth, p.n, options)
                     : RemapPlain(frame, p.bytes, p.depth, p.n, options);
        break;
      case Path::kReference: {
        // The definition's cost: the cube rebuilt for the frame, full scans per pixel.
        cube = reference::RefCube(p);
        const reference::RefContext c{p, cube, options};
        out =
            dither ? reference::RefRemapDither(frame, p, c) : reference::RefRemapPlain(frame, p, c);
        break;
      }
    }
    if (out == 0) state.SkipWithError("remap failed");
    benchmark::DoNotOptimize(out);
    FreeBlock(out);
  }
}

void BM_RemapDither(benchmark::State& state, int fast, Path path) {
  RunRemap(state, true, fast, path);
}
void BM_RemapPlain(benchmark::State& state, int fast, Path path) {
  RunRemap(state, false, fast, path);
}

void BM_PrepareRemapTables(benchmark::State& state) {
  const BenchInput& in = Input();
  for (auto _ : state) {
    OwnedRemapTables tables;
    if (!PrepareRemapTables(tables.get(), in.custom.bytes, in.custom.n))
      state.SkipWithError("tables");
  }
}

void BM_QuantizeFrames(benchmark::State& state) {
  const BenchInput& in = Input();
  for (auto _ : state) {
    uint8_t palette[kPaletteBytes];
    int colours = 256;
    if (!QuantizeFrames(&colours, palette, &in.list)) state.SkipWithError("quantizer failed");
    benchmark::DoNotOptimize(palette);
  }
  // Seconds per frame (shown with an SI prefix: 3.1m is 3.1 ms).
  state.counters["per_frame"] = benchmark::Counter(
      kQuantizeFrames, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_QuantizeFramesReference(benchmark::State& state) {
  const BenchInput& in = Input();
  for (auto _ : state) {
    auto palette = reference::RefQuantize(in.frames, 256);
    benchmark::DoNotOptimize(palette);
  }
  // Seconds per frame (shown with an SI prefix: 3.1m is 3.1 ms).
  state.counters["per_frame"] = benchmark::Counter(
      kQuantizeFrames, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The machine these run on may be shared: each benchmark repeats, and the smallest repetition
// shows what the code costs when nothing else competes for the processor and its caches.
double Smallest(const std::vector<double>& v) {
  return *std::min_element(v.begin(), v.end());
}

void Repeated(benchmark::internal::Benchmark* b) {
  b->Unit(benchmark::kMillisecond)
      ->Repetitions(5)
      ->ReportAggregatesOnly(true)
      ->ComputeStatistics("min", Smallest);
}

BENCHMARK_CAPTURE(BM_RemapDither, FastOn_Prepared, 1, Path::kPrepared)->Apply(Repeated);
BENCHMARK_CAPTURE(BM_RemapDither, FastOn_PerCall, 1, Path::kPerCall)->Apply(Repeated);
BENCHMARK_CAPTURE(BM_RemapDither, FastOn_Reference, 1, Path::kReference)
    ->Iterations(3)
    ->Apply(Repeated);
BENCHMARK_CAPTURE(BM_RemapPlain, FastOn_Prepared, 1, Path::kPrepared)->Apply(Repeated);
BENCHMARK_CAPTURE(BM_RemapPlain, FastOn_PerCall, 1, Path::kPerCall)->Apply(Repeated);
BENCHMARK_CAPTURE(BM_RemapPlain, FastOn_Reference, 1, Path::kReference)
    ->Iterations(3)
    ->Apply(Repeated);
BENCHMARK_CAPTURE(BM_RemapDither, FastOff_Prepared, 0, Path::kPrepared)->Apply(Repeated);
BENCHMARK_CAPTURE(BM_RemapDither, FastOff_PerCall, 0, Path::kPerCall)->Apply(Repeated);
BENCHMARK_CAPTURE(BM_RemapDither, FastOff_Reference, 0, Path::kReference)
    ->Iterations(2)
    ->Apply(Repeated);
BENCHMARK_CAPTURE(BM_RemapPlain, FastOff_Prepared, 0, Path::kPrepared)->Apply(Repeated);
BENCHMARK(BM_PrepareRemapTables)->Apply(Repeated);
BENCHMARK(BM_QuantizeFrames)->Iterations(3)->Apply(Repeated);
BENCHMARK(BM_QuantizeFramesReference)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace segora

BENCHMARK_MAIN();
