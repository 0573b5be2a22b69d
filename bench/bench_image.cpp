// SPDX-License-Identifier: MIT
// The image operations the build runs on every list entry, against their per-pixel definitions:
// conversion of a 640 x 480 photograph to 24 bits (from 24 and from 8 bits) and its placement on
// a 700 x 520 canvas, plus the unused-colour search of a frame.
#include <benchmark/benchmark.h>

#include "image/image_reference.h"
#include "support/fixtures.h"

namespace segora {
namespace {

using testing::LoadPhoto;

constexpr int kCanvasWidth = 700, kCanvasHeight = 520;
// The three colour bytes are all 0x40, so the grey reads the same in either channel order.
constexpr uint32_t kMatt = 0x00404040;

// The photograph reduced to a 3-3-2 palette, as an 8-bit image.
ImageHandle MakePhoto8() {
  OwnedBlock photo(LoadPhoto(0));
  if (!photo) return 0;
  uint8_t palette[768];
  for (int i = 0; i < 256; ++i) {
    // The index holds red in its top three bits, green in the next three and blue in the low two,
    // each stretched to 0..255. Index 182 has fields 5, 5 and 2, giving the colour 182, 182, 170.
    palette[3 * i + 0] = static_cast<uint8_t>((i >> 5) * 255 / 7);
    palette[3 * i + 1] = static_cast<uint8_t>(((i >> 2) & 7) * 255 / 7);
    palette[3 * i + 2] = static_cast<uint8_t>((i & 3) * 255 / 3);
  }
  BlockLock source_lock(photo.get());
  const auto* s = source_lock.as<const DibHeader>();
  ImageHandle image = CreateImage(s->width, s->height, palette, 8);
  if (image == 0) return 0;
  BlockLock lock(image);
  auto* h = lock.as<DibHeader>();
  for (int y = 0; y < s->height; ++y) {
    for (int x = 0; x < s->width; ++x) {
      const uint32_t c = ReadPixel(s, x, y);
      // Red is the low byte of the pixel value, so the shifts keep the top bits of each channel in
      // the palette's index layout. For c = 0x00804020 they give 1, 2 and 2, hence index 32 + 8 +
      // 2 = 42. The low bits are cut off, without rounding or dithering.
      WritePixel(h, x, y, ((c & 0xFF) >> 5) << 5 | ((c >> 13) & 7) << 2 | ((c >> 22) & 3));
    }
  }
  return image;
}

enum Source { kPhoto24, kPhoto8 };

ImageHandle MakeSource(Source source) {
  return source == kPhoto24 ? LoadPhoto(0) : MakePhoto8();
}

// The source is made once, before the timed loop. Each result is freed inside the loop, so the
// figure includes allocation and release, and memory does not grow with the iteration count.
void RunConvert(benchmark::State& state, ImageHandle (*convert)(ImageHandle), Source from) {
  OwnedBlock source(MakeSource(from));
  if (!source) {
    state.SkipWithError("sample photograph not found");
    return;
  }
  for (auto _ : state) {
    ImageHandle result = convert(source.get());
    benchmark::DoNotOptimize(result);
    FreeBlock(result);
  }
  state.SetItemsProcessed(state.iterations() * 640 * 480);
}

void RunPlace(benchmark::State& state,
              ImageHandle (*place)(ImageHandle, uint32_t, int32_t, int32_t, int, int),
              Source from) {
  OwnedBlock source(MakeSource(from));
  if (!source) {
    state.SkipWithError("sample photograph not found");
    return;
  }
  for (auto _ : state) {
    ImageHandle result = place(source.get(), kMatt, kCanvasWidth, kCanvasHeight,
                               (kCanvasWidth - 640) / 2, (kCanvasHeight - 480) / 2);
    benchmark::DoNotOptimize(result);
    FreeBlock(result);
  }
  // Counts canvas pixels (364000), not the photograph's 307200, so this rate does not compare
  // directly with that of RunConvert.
  state.SetItemsProcessed(state.iterations() * kCanvasWidth * kCanvasHeight);
}

void BM_ConvertTo24(benchmark::State& state, Source from) {
  RunConvert(state, ConvertTo24, from);
}
void BM_ConvertTo24PerPixel(benchmark::State& state, Source from) {
  RunConvert(state, testing::RefConvertTo24, from);
}
void BM_PlaceOnCanvas(benchmark::State& state, Source from) {
  RunPlace(state, PlaceOnCanvas, from);
}
void BM_PlaceOnCanvasPerPixel(benchmark::State& state, Source from) {
  RunPlace(state, testing::RefPlaceOnCanvas, from);
}

void BM_FindUnusedColour(benchmark::State& state) {
  OwnedBlock photo(LoadPhoto(static_cast<int>(state.range(0))));
  if (!photo) {
    state.SkipWithError("sample photograph not found");
    return;
  }
  // The lock is held across the whole loop, so only the search is timed.
  BlockLock lock(photo.get());
  const auto* h = lock.as<const DibHeader>();
  for (auto _ : state) benchmark::DoNotOptimize(FindUnusedColour(h, 0));
  state.SetItemsProcessed(state.iterations() * 640 * 480);
}

BENCHMARK_CAPTURE(BM_ConvertTo24, from24, kPhoto24);
BENCHMARK_CAPTURE(BM_ConvertTo24PerPixel, from24, kPhoto24);
BENCHMARK_CAPTURE(BM_ConvertTo24, from8, kPhoto8);
BENCHMARK_CAPTURE(BM_ConvertTo24PerPixel, from8, kPhoto8);
BENCHMARK_CAPTURE(BM_PlaceOnCanvas, from24, kPhoto24);
BENCHMARK_CAPTURE(BM_PlaceOnCanvasPerPixel, from24, kPhoto24);
BENCHMARK_CAPTURE(BM_PlaceOnCanvas, from8, kPhoto8);
BENCHMARK_CAPTURE(BM_PlaceOnCanvasPerPixel, from8, kPhoto8);
// DenseRange includes both ends: photographs 0 to 5, one benchmark each.
BENCHMARK(BM_FindUnusedColour)->ArgName("photo")->DenseRange(0, 5);

}  // namespace
}  // namespace segora

BENCHMARK_MAIN();
