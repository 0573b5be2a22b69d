// SPDX-License-Identifier: MIT
// The size budget's search: trial builds into a private folder, bisection over a ladder of
// choices ordered from the best-looking down, then the chosen build written as asked.
#include "size_budget.h"

#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "batch_build.h"
#include "image/palette.h"
#include "settings/settings.h"
#include "transitions/easing.h"

namespace segora::cli {

const char kSizeBudgetHelp[] =
    "Searches, the same way on every run, a ladder of 42 choices from your own settings down: "
    "dithering off, every 2nd or 3rd in-between frame (each shown longer), a 64-colour standard "
    "palette, then the same at 85, 70, 55, 40, 30 and 20 % of the size; supercompression stays "
    "on. At most 8 trial builds, then the chosen one is built; prints what it chose and the "
    "size, or fails with the smallest size reached";

namespace {

constexpr int32_t kScales[] = {100, 85, 70, 55, 40, 30, 20};
constexpr int32_t kSmallStandardPalette = 3;  // "64-color orthogonal"

std::string Describe(const BudgetChoice& c) {
  std::string text = "scale " + std::to_string(c.scale_percent) + "%";
  text += c.stride == 1
              ? ", every in-between frame"
              : ", every " + std::string(c.stride == 2 ? "2nd" : "3rd") + " in-between frame";
  text += c.dither ? ", dithering on" : ", dithering off";
  text += c.custom_palette
              ? ", the build's own palette"
              : ", the standard palette \"" + std::string(PaletteName(c.standard_palette)) + "\"";
  text += c.supercompress ? ", supercompression on" : ", supercompression off";
  return text;
}

std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

int64_t FileSize(const std::string& path) {
  std::error_code error;
  const auto size = std::filesystem::file_size(path, error);
  return error ? -1 : static_cast<int64_t>(size);
}

// The width and height a GIF's screen descriptor gives, or 0 x 0.
void GifSize(const std::string& gif, int32_t* width, int32_t* height) {
  *width = *height = 0;
  if (gif.size() < 10 || gif.compare(0, 3, "GIF") != 0) return;
  const auto byte = [&](size_t i) { return static_cast<int32_t>(static_cast<uint8_t>(gif[i])); };
  *width = byte(6) | (byte(7) << 8);
  *height = byte(8) | (byte(9) << 8);
}

// The options and settings of one trial (or of the final build) for the choice.
struct Trial {
  BuildOptions options;
  Settings settings;
};

Trial MakeTrial(const BuildOptions& given, const Settings& own, const BudgetChoice& c,
                int32_t width, int32_t height) {
  Trial t{given, own};
  if (c.scale_percent < 100 && width > 0 && height > 0) {
    const auto scaled = [&](int32_t side) {
      const int32_t s = static_cast<int32_t>(std::lround(side * (c.scale_percent / 100.0)));
      return s < 1 ? 1 : s;
    };
    if (t.options.fit.width > 0 && t.options.fit.height > 0) {
      t.options.fit.width = scaled(t.options.fit.width);
      t.options.fit.height = scaled(t.options.fit.height);
    } else {
      t.options.fit.max_side = scaled(width > height ? width : height);
    }
  }
  t.settings.TransitionDither = c.dither ? 1 : 0;
  t.settings.TransitionCustompalette = c.custom_palette ? 1 : 0;
  t.settings.TransitionPalette = c.custom_palette ? own.TransitionPalette : c.standard_palette;
  t.settings.Supercompress = c.supercompress ? 1 : 0;
  return t;
}

// Runs one build with the trial's settings and stride, putting the run's own back after.
int RunTrial(const Trial& t, int32_t stride) {
  const Settings own = g_settings;
  g_settings = t.settings;
  SetFrameStride(stride);
  const int status = RunBuild(t.options);
  SetFrameStride(1);
  g_settings = own;
  return status;
}

// A private folder for the trials' files, removed with everything in it.
struct TrialFolder {
  std::string path;
  TrialFolder() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern =
        std::string(base != nullptr && base[0] != '\0' ? base : "/tmp") + "/segora-budget-XXXXXX";
    if (mkdtemp(pattern.data()) != nullptr) path = pattern;
  }
  ~TrialFolder() {
    std::error_code error;
    if (!path.empty()) std::filesystem::remove_all(path, error);
  }
  TrialFolder(const TrialFolder&) = delete;
  TrialFolder& operator=(const TrialFolder&) = delete;
};

void PrintFrameCosts(const std::string& gif) {
  const std::vector<int64_t> costs = GifFrameCosts(gif);
  for (size_t i = 0; i < costs.size(); ++i)
    std::fprintf(stderr, "segora: frame %zu: %lld bytes\n", i + 1,
                 static_cast<long long>(costs[i]));
}

}  // namespace

std::vector<BudgetChoice> BudgetLadder(const BudgetChoice& own) {
  std::vector<BudgetChoice> ladder;
  for (const int32_t scale : kScales) {
    BudgetChoice c = own;
    c.scale_percent = scale;
    ladder.push_back(c);  // the user's own settings at this size
    c.supercompress = true;
    c.dither = false;
    ladder.push_back(c);
    c.dither = own.dither;
    c.stride = 2;
    ladder.push_back(c);
    c.dither = false;
    ladder.push_back(c);
    c.stride = 3;
    ladder.push_back(c);
    c.custom_palette = false;
    c.standard_palette = kSmallStandardPalette;
    ladder.push_back(c);
  }
  return ladder;
}

int ParseByteSize(const std::string& text, int64_t* bytes, std::string* error) {
  const std::string why = "\"" + text + "\" is not a size in bytes (N, NK or NM, at least 1)";
  size_t digits = 0;
  while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
  const std::string unit = text.substr(digits);
  int64_t factor = 1;
  if (unit == "K" || unit == "k") {
    factor = 1024;
  } else if (unit == "M" || unit == "m") {
    factor = 1024 * 1024;
  } else if (!unit.empty()) {
    *error = why;
    return 0;
  }
  if (digits == 0 || digits > 12) {
    *error = why;
    return 0;
  }
  const int64_t n = std::stoll(text.substr(0, digits));
  if (n < 1) {
    *error = why;
    return 0;
  }
  *bytes = n * factor;
  return 1;
}

std::vector<int64_t> GifFrameCosts(const std::string& gif) {
  std::vector<int64_t> costs;
  const size_t size = gif.size();
  if (size < 13 || gif.compare(0, 3, "GIF") != 0) return {};
  const auto byte = [&](size_t i) { return i < size ? static_cast<uint8_t>(gif[i]) : 0u; };
  // Skips a run of sub-blocks from i; the position after the terminator, or size when cut.
  const auto skip_blocks = [&](size_t i) {
    while (i < size && byte(i) != 0) i += 1 + byte(i);
    return i < size ? i + 1 : size;
  };
  size_t i = 13;
  if (byte(10) & 0x80) i += 3u << ((byte(10) & 7) + 1);
  size_t frame_start = i;  // where the current frame's control extension began
  bool has_control = false;
  while (i < size) {
    const unsigned introducer = byte(i);
    if (introducer == 0x3B) break;
    if (introducer == 0x21) {
      const bool control = byte(i + 1) == 0xF9;
      if (control && !has_control) {
        frame_start = i;
        has_control = true;
      }
      i = skip_blocks(i + 2);
    } else if (introducer == 0x2C) {
      const size_t start = has_control ? frame_start : i;
      size_t j = i + 10;
      if (byte(i + 9) & 0x80) j += 3u << ((byte(i + 9) & 7) + 1);
      i = skip_blocks(j + 1);
      costs.push_back(static_cast<int64_t>(i - start));
      has_control = false;
    } else {
      return {};  // not a block a GIF holds
    }
  }
  return costs;
}

int RunBudgetedBuild(const BuildOptions& given) {
  if (given.output_kind != host::OutputKind::kGif) {
    std::fprintf(stderr,
                 "segora: --max-bytes is for GIF output\nRun 'segora build --help' for the "
                 "options.\n");
    return kExitUsage;
  }
  TrialFolder folder;
  if (folder.path.empty()) {
    std::fprintf(stderr, "segora: cannot make a folder for the trial builds\n");
    return kExitFailed;
  }
  const Settings own = g_settings;
  BudgetChoice mine;
  mine.dither = own.TransitionDither != 0;
  mine.custom_palette = own.TransitionCustompalette != 0;
  mine.standard_palette = own.TransitionPalette;
  mine.supercompress = own.Supercompress != 0;
  const std::vector<BudgetChoice> ladder = BudgetLadder(mine);

  BuildOptions quiet = given;
  quiet.output = folder.path + "/trial.gif";
  quiet.output_name = quiet.output;
  quiet.to_stdout = false;
  quiet.no_clobber = false;
  quiet.quiet = true;
  quiet.verbose = false;
  quiet.trace_copy.clear();
  int32_t width = 0, height = 0;  // the full-size output's, from the first trial
  int status = kExitBuilt;
  std::vector<int64_t> sizes(ladder.size(), -1);
  const auto measure = [&](int32_t rung) -> int64_t {
    const Trial t = MakeTrial(quiet, own, ladder[static_cast<size_t>(rung)], width, height);
    status = RunTrial(t, ladder[static_cast<size_t>(rung)].stride);
    if (status != kExitBuilt) return -1;
    const int64_t size = FileSize(t.options.output);
    sizes[static_cast<size_t>(rung)] = size;
    if (rung == 0) GifSize(ReadWholeFile(t.options.output), &width, &height);
    if (given.verbose)
      std::fprintf(stderr, "segora: trial %s: %lld bytes\n",
                   Describe(ladder[static_cast<size_t>(rung)]).c_str(),
                   static_cast<long long>(size));
    return size;
  };
  int tried = 0;
  int64_t smallest = -1;
  const int32_t rung = SearchLadder(static_cast<int32_t>(ladder.size()), given.max_bytes, measure,
                                    &tried, &smallest);
  if (rung == -2) return status == kExitBuilt ? kExitFailed : status;
  if (rung < 0) {
    std::fprintf(stderr,
                 "segora: nothing fits in %lld bytes: the smallest output reached is %lld bytes "
                 "(%s; %d trial builds)\n",
                 static_cast<long long>(given.max_bytes), static_cast<long long>(smallest),
                 Describe(ladder.back()).c_str(), tried);
    return kExitFailed;
  }
  const BudgetChoice& chosen = ladder[static_cast<size_t>(rung)];
  const Trial final_build = MakeTrial(given, own, chosen, width, height);
  status = RunTrial(final_build, chosen.stride);
  if (status != kExitBuilt) return status;
  if (!given.quiet) {
    // The build is deterministic: the chosen trial's size is the output's.
    const int64_t size = sizes[static_cast<size_t>(rung)];
    std::fprintf(stderr, "segora: --max-bytes %lld: chose %s: %lld bytes (%d trial builds)\n",
                 static_cast<long long>(given.max_bytes), Describe(chosen).c_str(),
                 static_cast<long long>(size), tried);
  }
  if (given.verbose && !given.to_stdout) PrintFrameCosts(ReadWholeFile(final_build.options.output));
  return kExitBuilt;
}

}  // namespace segora::cli
