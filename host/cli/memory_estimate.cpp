// SPDX-License-Identifier: MIT
// Estimating a build's peak memory from the pictures' headers.
#include "memory_estimate.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "image_decode.h"
#include "image_fit.h"

namespace segora::cli {
namespace {

// Frames per picture of each transition at 640 x 480 (measured), and whether the count grows
// with the frame's area (the tile effects).
struct FrameCount {
  int32_t frames;
  bool by_area;
};
constexpr FrameCount kFramesPerPicture[] = {
    {29, false}, {29, false},  {29, false}, {29, false}, {1209, true}, {1209, true}, {23, false},
    {22, false}, {51, false},  {11, false}, {11, false}, {26, false},  {26, false},  {26, false},
    {1, false},  {1272, true}, {9, false},  {9, false},  {51, false},  {11, false},  {11, false},
    {21, false}, {20, false},  {21, false}, {20, false}, {20, false},  {51, false},  {20, false},
    {20, false}, {23, false},  {23, false}, {51, false}, {34, false}};
static_assert(std::size(kFramesPerPicture) == 33);
constexpr double kReferenceArea = 640.0 * 480.0;

std::string Amount(uint64_t bytes) {
  char text[32];
  if (bytes < 1000000000) {
    std::snprintf(text, sizeof text, "%.0f MB", static_cast<double>(bytes) / 1e6);
  } else {
    std::snprintf(text, sizeof text, "%.1f GB", static_cast<double>(bytes) / 1e9);
  }
  return text;
}

}  // namespace

MemoryEstimate EstimateBuildMemory(const BuildOptions& options, int32_t transition) {
  MemoryEstimate e;
  int64_t pictures = 0;
  for (const std::string& path : options.images) {
    int32_t w = 0, h = 0;
    if (!host::ProbeImageFile(path.c_str(), &w, &h) || w <= 0 || h <= 0) continue;
    // A picture past the size limits is refused as it loads and costs nothing.
    if (static_cast<int64_t>(w) * h > host::MaxImagePixels() || w > host::kMaxImageSide ||
        h > host::kMaxImageSide)
      continue;
    host::FittedSize(options.fit, w, h, &w, &h);
    e.width = std::max(e.width, w);
    e.height = std::max(e.height, h);
    ++pictures;
  }
  const double area = static_cast<double>(e.width) * e.height;
  const FrameCount count = kFramesPerPicture[transition >= 0 && transition < 33 ? transition : 14];
  const double per_picture =
      count.by_area ? std::max(1.0, count.frames * area / kReferenceArea) : count.frames;
  e.frames = static_cast<int64_t>(per_picture * static_cast<double>(pictures));
  // The frames, each picture about twice (as loaded and as the pipeline's copy), a few working
  // images, and a margin for the rest.
  const double images = static_cast<double>(e.frames + 2 * pictures + 4);
  e.bytes = static_cast<uint64_t>(images * area * 3 * 1.1);
  return e;
}

uint64_t AvailableMemory() {
  std::FILE* f = std::fopen("/proc/meminfo", "r");
  if (f == nullptr) return 0;
  char line[256];
  uint64_t kb = 0;
  while (std::fgets(line, sizeof line, f) != nullptr) {
    unsigned long long value = 0;
    if (std::sscanf(line, "MemAvailable: %llu kB", &value) == 1) {
      kb = value;
      break;
    }
  }
  std::fclose(f);
  return kb * 1024;
}

std::string MemoryWarning(const MemoryEstimate& e, uint64_t available, uint64_t budget,
                          uint64_t store_room, const BuildOptions& options) {
  const bool over_budget = budget > 0 && e.bytes > budget;
  const bool over_machine = available > 0 && e.bytes > available + store_room;
  if (!over_budget && !over_machine) return "";
  std::string limit;
  if (over_budget) {
    limit = "the budget of " + Amount(budget);
  } else if (store_room > 0) {
    limit = "the " + Amount(available) + " available and the " + Amount(store_room) +
            " the temporary store may take";
  } else {
    limit = "the " + Amount(available) + " available";
  }
  std::string text = "segora: this build needs about " + Amount(e.bytes) + " of memory (" +
                     std::to_string(e.frames) + " frames of " + std::to_string(e.width) + " x " +
                     std::to_string(e.height) + "), more than " + limit +
                     ".\nsegora: smaller frames need less: ";
  // Half the longer side needs a quarter of the memory.
  const int32_t half = std::max(16, std::max(e.width, e.height) / 2);
  text += "--max-size " + std::to_string(half);
  if (options.fit.width == 0) text += " (or --size WxH --fit contain)";
  text +=
      "; so do fewer pictures or a transition with fewer frames (--transition None has "
      "none).\n";
  return text;
}

}  // namespace segora::cli
