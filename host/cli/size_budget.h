// SPDX-License-Identifier: MIT
// `segora build --max-bytes N`: a deterministic search for the best-looking GIF that fits in N
// bytes, over the palette, dithering, supercompression, how many in-between frames are shown
// and the pictures' scale; and the byte cost of each frame of a GIF, for -v.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cli_options.h"

namespace segora::cli {

// What --help says of the search.
extern const char kSizeBudgetHelp[];

// The most trial builds a search makes; the output is then built once more.
inline constexpr int kMaxBudgetTrials = 9;

// One point of the search, from the best-looking (the user's own settings) down.
struct BudgetChoice {
  int32_t scale_percent = 100;  // of the pictures' size as the other options make it
  int32_t stride = 1;           // every stride-th in-between frame is shown, for stride's time
  bool dither = true;
  bool custom_palette = true;    // the build's own palette, else a standard one
  int32_t standard_palette = 6;  // TransitionPalette when custom_palette is off
  bool supercompress = true;
};

// The sizes the coarse search tries, largest first, in percent.
inline constexpr int32_t kBudgetScales[] = {100, 85, 70, 55, 40, 30, 20};

// The fine search's ladder at one scale, best-looking first: the user's own settings, dithering
// off, every 2nd in-between frame (dithering as the user's), the same without dithering, every
// 3rd without dithering. The last is the one the coarse search measures each scale by.
[[nodiscard]] std::vector<BudgetChoice> BudgetLadder(const BudgetChoice& own, int32_t scale);
// The last resort below the whole search: the smallest scale and a 64-colour standard palette.
[[nodiscard]] BudgetChoice SmallestBudgetChoice(const BudgetChoice& own);

// The rung the search settles on: the best-looking rung that fits, found by bisection between
// the first rung (tried first) and the last (tried second), given fits(rung) -> size in bytes
// or -1 when the build failed. Returns the rung, -1 when even the last does not fit, or -2 when
// a build failed; *tried counts the builds, *smallest is the smallest size seen.
template <typename Measure>
int32_t SearchLadder(int32_t rungs, int64_t budget, Measure measure, int* tried,
                     int64_t* smallest) {
  *tried = 0;
  *smallest = -1;
  auto size_of = [&](int32_t rung) {
    ++*tried;
    const int64_t size = measure(rung);
    if (size >= 0 && (*smallest < 0 || size < *smallest)) *smallest = size;
    return size;
  };
  const int64_t first = size_of(0);
  if (first < 0) return -2;
  if (first <= budget || rungs == 1) return first <= budget ? 0 : -1;
  const int64_t last = size_of(rungs - 1);
  if (last < 0) return -2;
  if (last > budget) return -1;
  int32_t misses = 0, fits = rungs - 1;  // rung misses is too big, rung fits fits
  while (fits - misses > 1) {
    const int32_t middle = misses + (fits - misses) / 2;
    const int64_t size = size_of(middle);
    if (size < 0) return -2;
    (size <= budget ? fits : misses) = middle;
  }
  return fits;
}

// "500K", "2M" or a whole number of bytes (K = 1024, M = 1048576), at least 1. 1, or 0 with
// *error set.
[[nodiscard]] int ParseByteSize(const std::string& text, int64_t* bytes, std::string* error);

// The bytes each frame of a GIF file costs: its control extension and its image, in order.
// Empty when the text is not a GIF.
[[nodiscard]] std::vector<int64_t> GifFrameCosts(const std::string& gif);

// Runs the search with the settings loaded and writes the chosen output as RunBuild does;
// kExitFailed with the smallest size reached when nothing fits.
[[nodiscard]] int RunBudgetedBuild(const BuildOptions& options);

}  // namespace segora::cli
