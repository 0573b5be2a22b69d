// SPDX-License-Identifier: MIT
// Estimating a build's peak memory from the pictures' headers and what each entry's effect
// makes at the run's settings.
#include "memory_estimate.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "image/dib.h"
#include "image_decode.h"
#include "image_fit.h"
#include "settings/settings.h"
#include "settings/settings_table.h"
#include "transitions/transition.h"

namespace segora::cli {
namespace {

// How many times "for (p = first; p < below; p += step)" runs.
int64_t CountUp(int64_t first, int64_t below, int64_t step) {
  if (step <= 0 || first >= below) return 0;
  return (below - first + step - 1) / step;
}
// How many times "for (p = first; p > above; p -= step)" runs.
int64_t CountDown(int64_t first, int64_t above, int64_t step) {
  if (step <= 0 || first <= above) return 0;
  return (first - above + step - 1) / step;
}

int32_t Held(const int32_t& setting) {
  return ReadRangedSetting(setting);
}

// The alpha effects: one region admitted a frame while fewer than limit - 1 fade; a region
// fades for step + 2 frames, so at most limit - 1 are admitted in any step + 2 frames in a row.
// The effect ends step + 1 frames after the last admission (on the frame where that region's
// alpha reaches 0), after its still frame.
int64_t AlphaFrames(int64_t pool, int64_t limit, int32_t step) {
  if (pool <= 0) return 1;
  const int64_t period = int64_t{step} + 2;
  const int64_t burst = std::max<int64_t>(limit, 2) - 1;
  const int64_t last = pool - 1;  // the admission that empties the pool
  const int64_t last_frame = burst >= period ? last : last / burst * period + last % burst;
  return 1 + last_frame + step + 1;
}

int64_t AlphaBars(int32_t extent) {
  const int32_t bars = std::min(extent, Held(g_settings.TransitionAlphaBarCount));
  const int64_t thickness = bars > 0 ? std::max(extent / bars, 1) : 1;
  const int64_t pool = (extent + thickness - 1) / thickness;
  return AlphaFrames(pool, bars, Held(g_settings.TransitionAlphaTileStep));
}

int64_t AlphaTiles(int32_t w, int32_t h) {
  const int64_t tile = Held(g_settings.TransitionAlphaTileSize);
  const int64_t pool = (w + tile - 1) / tile * ((h + tile - 1) / tile);
  return AlphaFrames(pool, Held(g_settings.TransitionAlphaTileCount),
                     Held(g_settings.TransitionAlphaTileStep));
}

int64_t Paintball(int32_t w, int32_t h) {
  const int64_t cell = Held(g_settings.TransitionPaintballSize);
  return 1 + (w + (cell - w % cell)) / cell * ((h + (cell - h % cell)) / cell);
}

// The spiral's step is a choice whose entries name their degrees ("1 degree;2 degrees;...").
int64_t SpiralFrames() {
  const char* entry = kSpiralStepChoices;
  for (int32_t i = std::max(0, g_settings.TransitionSpiralStep); i > 0; --i) {
    const char* next = std::strchr(entry, ';');
    if (next == nullptr) break;
    entry = next + 1;
  }
  const int64_t step = std::max(1L, std::strtol(entry, nullptr, 10));
  return 1 + CountUp(step, 360 - step, step);
}

int64_t UnpluggedTv() {
  const int64_t step = Held(g_settings.TransitionUnpluggedTVStep);
  int64_t frames = 1 + 2 * CountDown(100 - step, -1, step);
  if (g_settings.TransitionUnpluggedTVAfterglow == 1)
    frames += CountUp(50, 100, step) + CountDown(100, 29, step);
  return frames;
}

int64_t SilentMovie() {
  const int64_t step = Held(g_settings.TransitionSilentMovieStep);
  return 1 + CountDown(100, step, step) + 1 + CountUp(step, step + 100, step);
}

// What the settings decide for each effect: its frames, and the settings that decide them.
struct EffectCount {
  int64_t (*frames)(int32_t width, int32_t height);
  const char* settings;  // the keys, ", "-separated
};

constexpr const char* kAlphaBarSettings = "TransitionAlphaBarCount, TransitionAlphaTileStep";
constexpr const char* kAlphaTileSettings =
    "TransitionAlphaTileSize, TransitionAlphaTileCount, TransitionAlphaTileStep";

const EffectCount kEffectCounts[] = {
    {[](int32_t, int32_t h) { return AlphaBars(h); }, kAlphaBarSettings},
    {[](int32_t, int32_t h) { return AlphaBars(h); }, kAlphaBarSettings},
    {[](int32_t w, int32_t) { return AlphaBars(w); }, kAlphaBarSettings},
    {[](int32_t w, int32_t) { return AlphaBars(w); }, kAlphaBarSettings},
    {AlphaTiles, kAlphaTileSettings},
    {AlphaTiles, kAlphaTileSettings},
    {[](int32_t, int32_t) {
       const int32_t step = Held(g_settings.TransitionSparkleStep);
       return 3 + CountUp(0, 100, step);
     },
     "TransitionSparkleStep"},
    {[](int32_t, int32_t) {
       const int32_t step = Held(g_settings.TransitionSparkleStep);
       return 3 + CountUp(step, 100, step);
     },
     "TransitionSparkleStep"},
    {[](int32_t, int32_t) {
       const int32_t step = Held(g_settings.TransitionImplodeStep);
       return 1 + CountUp(step, 255, step);
     },
     "TransitionImplodeStep"},
    {[](int32_t, int32_t) {
       return 1 + CountUp(0, 100, Held(g_settings.TransitionDiagonalRasterStep));
     },
     "TransitionDiagonalRasterStep"},
    {[](int32_t, int32_t) {
       return 1 + CountUp(0, 100, Held(g_settings.TransitionDiagonalRasterStep));
     },
     "TransitionDiagonalRasterStep"},
    {[](int32_t, int32_t) { return 1 + CountUp(10, 255, 10); }, ""},
    {[](int32_t, int32_t) {
       const int32_t step = Held(g_settings.TransitionMotionBlurStep);
       return 1 + CountUp(step, 255, step);
     },
     "TransitionMotionBlurStep"},
    {[](int32_t, int32_t) {
       const int32_t step = Held(g_settings.TransitionLiquidMetalStep);
       return 1 + CountUp(step, 255, step);
     },
     "TransitionLiquidMetalStep"},
    {[](int32_t, int32_t) { return int64_t{1}; }, ""},
    {Paintball, "TransitionPaintballSize"},
    {[](int32_t, int32_t) {
       const int32_t step = Held(g_settings.TransitionQuadStepSize);
       return 1 + CountUp(step, 100 - step, step);
     },
     "TransitionQuadStepSize"},
    {[](int32_t, int32_t) {
       const int32_t step = Held(g_settings.TransitionQuadStepSize);
       return 1 + CountUp(step, 100 - step, step);
     },
     "TransitionQuadStepSize"},
    {[](int32_t, int32_t) {
       const int32_t step = Held(g_settings.TransitionImplodeStep);
       return 1 + CountUp(step, 255, step);
     },
     "TransitionImplodeStep"},
    {[](int32_t, int32_t) {
       return 1 + CountUp(0, 100, Held(g_settings.TransitionRollerblindStep));
     },
     "TransitionRollerblindStep"},
    {[](int32_t, int32_t) {
       return 1 + CountUp(0, 100, Held(g_settings.TransitionRollerblindStep));
     },
     "TransitionRollerblindStep"},
    {[](int32_t, int32_t) { return SilentMovie(); }, "TransitionSilentMovieStep"},
    {[](int32_t, int32_t) {
       const int32_t step = Held(g_settings.TransitionIrisStep);
       return 1 + CountUp(step, 100, step);
     },
     "TransitionIrisStep"},
    {[](int32_t, int32_t) {
       const int32_t step = Held(g_settings.TransitionIrisStep);
       return 1 + CountUp(step, step + 100, step);
     },
     "TransitionIrisStep"},
    {[](int32_t, int32_t) {
       const int32_t step = Held(g_settings.TransitionSoftSlideStep);
       return 1 + CountUp(step, 100, step);
     },
     "TransitionSoftSlideStep"},
    {[](int32_t, int32_t) {
       const int32_t step = Held(g_settings.TransitionSoftSlideStep);
       return 1 + CountUp(step, 100, step);
     },
     "TransitionSoftSlideStep"},
    {[](int32_t, int32_t) {
       const int32_t step = Held(g_settings.TransitionSolarizeStep);
       return 1 + CountUp(step, 255, step);
     },
     "TransitionSolarizeStep"},
    {[](int32_t, int32_t) {
       const int32_t step = Held(g_settings.TransitionSpikeStep);
       return 1 + CountUp(step, 100, step);
     },
     "TransitionSpikeStep"},
    {[](int32_t, int32_t) {
       const int32_t step = Held(g_settings.TransitionSpikeStep);
       return 1 + CountUp(step, 100, step);
     },
     "TransitionSpikeStep"},
    {[](int32_t, int32_t) { return SpiralFrames(); }, "TransitionSpiralStep"},
    {[](int32_t, int32_t) { return SpiralFrames(); }, "TransitionSpiralStep"},
    {[](int32_t, int32_t) {
       const int32_t step = Held(g_settings.TransitionSubmergeStep);
       return 1 + CountUp(step, 255, step) + CountDown(255 - step, 0, step);
     },
     "TransitionSubmergeStep"},
    {[](int32_t, int32_t) { return UnpluggedTv(); },
     "TransitionUnpluggedTVStep, TransitionUnpluggedTVAfterglow"},
};
static_assert(std::size(kEffectCounts) == kTransitionCount);

// The rows of the effect table whose working memory counts.
constexpr int32_t kAlphaTileOpaque = 4, kAlphaTileTransparent = 5, kPaintball = 15;

const EffectCount& CountFor(int32_t transition) {
  return kEffectCounts[transition >= 0 && transition < kTransitionCount ? transition
                                                                        : kTransitionNone];
}

// The working memory an effect holds besides its frames, in bytes: Paintball keeps a canvas of
// twice the size either way and a mask (8-bit), the alpha effects their pool of regions.
uint64_t EffectWorkingBytes(int32_t transition, int32_t w, int32_t h) {
  if (transition == kPaintball) return ImageBlockSize(2 * w, 2 * h, 8) + ImageBlockSize(w, h, 8);
  if (transition == kAlphaTileOpaque || transition == kAlphaTileTransparent) {
    const int64_t tile = Held(g_settings.TransitionAlphaTileSize);
    return static_cast<uint64_t>((w + tile - 1) / tile * ((h + tile - 1) / tile)) * 8;
  }
  return 0;
}

std::string Amount(uint64_t bytes) {
  char text[32];
  // Units are decimal: 318320640 gives "318 MB" and 6900000000 gives "6.9 GB".
  if (bytes < 1000000000) {
    std::snprintf(text, sizeof text, "%.0f MB", static_cast<double>(bytes) / 1e6);
  } else {
    std::snprintf(text, sizeof text, "%.1f GB", static_cast<double>(bytes) / 1e9);
  }
  return text;
}

// "(N frames of W x H; EFFECT makes M of them at KEY=VALUE, ...)"
std::string FramesInWords(const MemoryEstimate& e) {
  std::string text = "(";
  text.append(std::to_string(e.frames)).append(" frames of ").append(std::to_string(e.width));
  text.append(" x ").append(std::to_string(e.height));
  const std::string settings =
      e.main_transition >= 0 ? EffectFrameSettings(e.main_transition) : std::string();
  if (!settings.empty()) {
    text.append("; ").append(kTransitionTable[e.main_transition].name).append(" makes ");
    text.append(std::to_string(e.main_frames)).append(" of them at ").append(settings);
  }
  return text.append(")");
}

std::string SmallerAdvice(const MemoryEstimate& e, const BuildOptions& options) {
  // Half the longer side needs a quarter of the memory.
  const int32_t half = std::max(16, std::max(e.width, e.height) / 2);
  std::string text = "segora: smaller frames need less: --max-size " + std::to_string(half);
  if (options.fit.width == 0) text += " (or --size WxH --fit contain)";
  text += "; so do fewer pictures or a transition with fewer frames (--transition None has none)";
  if (e.main_transition >= 0 && !EffectFrameSettings(e.main_transition).empty())
    text += ", or other values of those settings";
  return text + ".\n";
}

}  // namespace

int64_t EffectFrameCount(int32_t transition, int32_t width, int32_t height) {
  if (width <= 0 || height <= 0) return 0;
  return CountFor(transition).frames(width, height);
}

std::string EffectFrameSettings(int32_t transition) {
  std::string text;
  const std::string keys = CountFor(transition).settings;
  size_t start = 0;
  while (start < keys.size()) {
    size_t end = keys.find(", ", start);
    if (end == std::string::npos) end = keys.size();
    const std::string key = keys.substr(start, end - start);
    start = end + 2;
    if (const SettingDescriptor* row = FindSetting(key)) {
      if (!text.empty()) text.append(", ");
      text.append(key).append("=").append(std::to_string(*row->value));
    }
  }
  return text;
}

MemoryEstimate EstimateBuildMemory(const BuildOptions& options, int32_t default_transition,
                                   const std::vector<ListedPicture>& listed) {
  MemoryEstimate e;
  // The entries in the plug-in's order: the list's, then the images; each with its transition.
  std::vector<ListedPicture> entries = listed;
  for (const std::string& path : options.images) entries.push_back({path, -1});
  for (ListedPicture& entry : entries)
    if (entry.transition < 0 || entry.transition >= kTransitionCount)
      entry.transition = default_transition;
  for (const OverrideSpec& o : options.overrides)
    if (o.position >= 0 && static_cast<size_t>(o.position) < entries.size())
      entries[static_cast<size_t>(o.position)].transition = o.transition;
  std::vector<int32_t> transitions;
  for (const ListedPicture& entry : entries) {
    int32_t w = 0, h = 0;
    if (!host::ProbeImageFile(entry.path.c_str(), &w, &h) || w <= 0 || h <= 0) continue;
    // A picture past the size limits is refused as it loads and costs nothing.
    if (static_cast<int64_t>(w) * h > host::MaxImagePixels() || w > host::kMaxImageSide ||
        h > host::kMaxImageSide)
      continue;
    host::FittedSize(options.fit, w, h, &w, &h);
    e.width = std::max(e.width, w);
    e.height = std::max(e.height, h);
    transitions.push_back(entry.transition);
  }
  if (transitions.empty()) return e;
  // A single picture is led in by a blank entry of the defaults.
  if (transitions.size() == 1) transitions.push_back(default_transition);
  uint64_t working = 0;
  int64_t by_transition[kTransitionCount] = {};
  for (const int32_t t : transitions) {
    const int64_t n = EffectFrameCount(t, e.width, e.height);
    e.frames += n;
    by_transition[t >= 0 && t < kTransitionCount ? t : kTransitionNone] += n;
    working = std::max(working, EffectWorkingBytes(t, e.width, e.height));
  }
  for (int32_t t = 0; t < kTransitionCount; ++t) {
    if (by_transition[t] > e.main_frames) {
      e.main_frames = by_transition[t];
      e.main_transition = t;
    }
  }
  const double image = static_cast<double>(ImageBlockSize(e.width, e.height, 24));
  e.frame_bytes = static_cast<uint64_t>(static_cast<double>(e.frames) * image);
  // The frames, each picture about twice (as loaded and as the pipeline's copy), a few working
  // images, what the effects hold besides, and a margin for the rest.
  const double images =
      static_cast<double>(e.frames) + 2.0 * static_cast<double>(transitions.size()) + 4.0;
  e.bytes = static_cast<uint64_t>((images * image + static_cast<double>(working)) * 1.1);
  return e;
}

uint64_t AvailableMemory() {
  std::FILE* f = std::fopen("/proc/meminfo", "r");
  if (f == nullptr) return 0;
  char line[256];
  uint64_t kb = 0;
  while (std::fgets(line, sizeof line, f) != nullptr) {
    unsigned long long value = 0;
    // Lines with another key fail on the literal text and convert nothing, so the result is 1 only
    // for the wanted line.
    if (std::sscanf(line, "MemAvailable: %llu kB", &value) == 1) {
      kb = value;
      break;
    }
  }
  std::fclose(f);
  return kb * 1024;
}

MemoryVerdict JudgeBuildMemory(const MemoryEstimate& e, const MemoryRoom& room,
                               const BuildOptions& options) {
  MemoryVerdict verdict;
  if (room.budget == 0 || e.frames == 0) return verdict;
  const bool store = !room.budget_set && room.store_room > 0;
  const uint64_t can_take = room.budget + (store ? room.store_room : 0);
  std::string limit;
  if (room.budget_set) {
    limit = "the budget of " + Amount(room.budget);
  } else {
    limit = "the " + Amount(room.budget) +
            " the frames may keep in memory (three quarters of what is available)";
    if (store) limit += " and the " + Amount(room.store_room) + " the temporary store may take";
  }
  const std::string needs =
      "segora: this build needs about " + Amount(e.bytes) + " of memory " + FramesInWords(e);
  if (e.bytes > can_take) {
    verdict.text = needs + ", more than " + limit + ".\n" + SmallerAdvice(e, options);
    // The frames alone are more than memory and the store give: it could end only in "Memory
    // error", after minutes and much of the disk. A budget set in the environment is the
    // user's own limit, which the build then runs under (frames that pack well may still fit
    // the store).
    if (!room.budget_set && e.frame_bytes > can_take) {
      verdict.refuse = true;
      verdict.text += "segora: the build is not started; with SEGORA_MEMORY_BUDGET=" +
                      std::to_string((e.bytes >> 30) + 1) + "G it is tried all the same.\n";
    }
    return verdict;
  }
  // It fits, but not in memory: the frames go out to the store and back on every pass.
  if (store && room.resident_limit > 0 && e.bytes > room.resident_limit) {
    verdict.text = needs + ", more than the " + Amount(room.resident_limit) +
                   " it may keep in memory: frames move out to the temporary store and back, "
                   "which takes much longer.\n" +
                   SmallerAdvice(e, options);
  }
  return verdict;
}

}  // namespace segora::cli
