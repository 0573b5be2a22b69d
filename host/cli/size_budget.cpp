// SPDX-License-Identifier: MIT
// The size budget's search: trial builds into a private folder, bisection over a ladder of
// choices ordered from the best-looking down, then the chosen build written as asked.
#include "size_budget.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <utility>

#include "batch_build.h"
#include "image/palette.h"
#include "posix_compat.h"
#include "settings/settings.h"
#include "task_writer.h"
#include "transitions/easing.h"

namespace segora::cli {

// The scales, the rungs and the trial count are spelled out by hand here, so a change to
// kBudgetScales, BudgetLadder or kMaxBudgetTrials has to be repeated in this text.
const char kSizeBudgetHelp[] =
    "Searches the same way on every run: your own settings first; then, coarse, the largest of "
    "100, 85, 70, 55, 40, 30 and 20 % of the size at which the build fits with dithering off and "
    "every 3rd in-between frame (each shown three times as long); then, fine, at that size the "
    "best of your settings, dithering off, every 2nd frame, and both, that fits; a 64-colour "
    "standard palette at 20 % as the last resort. Supercompression stays on. At most 9 trial "
    "builds, then the chosen one is built; prints what it chose and the size, or fails with the "
    "smallest size reached";

namespace {

constexpr int32_t kSmallStandardPalette = 3;  // "64-color orthogonal"

// Used for the trial lines, the final report and the failure message. A stride other than 1 or 2
// reads as "3rd", which holds while the ladder uses no stride above 3.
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

// A file that cannot be opened gives an empty string, which GifSize turns into 0 x 0 and
// GifFrameCosts into an empty list.
std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The error_code form reports a failure instead of throwing; the -1 is what the search takes for a
// failed trial.
int64_t FileSize(const std::string& path) {
  std::error_code error;
  const auto size = std::filesystem::file_size(path, error);
  return error ? -1 : static_cast<int64_t>(size);
}

// The width and height a GIF's screen descriptor gives, or 0 x 0.
void GifSize(const std::string& gif, int32_t* width, int32_t* height) {
  *width = *height = 0;
  if (gif.size() < 10 || gif.compare(0, 3, "GIF") != 0) return;
  // Through uint8_t first, since a plain char may be signed and a byte above 0x7F would come out
  // negative. The sides are little-endian: 0x80 0x02 is 640.
  const auto byte = [&](size_t i) { return static_cast<int32_t>(static_cast<uint8_t>(gif[i])); };
  *width = byte(6) | (byte(7) << 8);
  *height = byte(8) | (byte(9) << 8);
}

// The options and settings of one trial (or of the final build) for the choice.
struct Trial {
  BuildOptions options;
  Settings settings;
};

// Starts from copies of the user's options and settings and changes only what the choice names.
// With width or height 0, as before the first trial has been measured, the scale is not applied.
Trial MakeTrial(const BuildOptions& given, const Settings& own, const BudgetChoice& c,
                int32_t width, int32_t height) {
  Trial t{given, own};
  if (c.scale_percent < 100 && width > 0 && height > 0) {
    const auto scaled = [&](int32_t side) {
      // Rounded to the nearest pixel and never below 1: 333 at 55 % is 183.15, so 183; 2 at 20 %
      // is 0.4, which would round to 0 and becomes 1.
      const int32_t s = static_cast<int32_t>(std::lround(side * (c.scale_percent / 100.0)));
      return s < 1 ? 1 : s;
    };
    // When both sides were asked for, both shrink by the same factor. Otherwise the limit comes
    // from the longer side of the measured full-size output: 640 x 480 at 55 % sets max_side to
    // 352.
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
  // RunBuild takes only the options, so the settings and the stride are handed over through
  // process-wide state. Trials must therefore run one after another, and the stride goes back to
  // 1, not to an earlier value.
  const Settings own = g_settings;
  g_settings = t.settings;
  SetFrameStride(stride);
  const int status = RunBuild(t.options);
  SetFrameStride(1);
  g_settings = own;
  return status;
}

// A private folder for the trials' files, removed with everything in it. It is named as the
// runs' private folders are, with this process's id, so that when a signal or a kill ends the
// run between its trials, the next run removes it with theirs.
struct TrialFolder {
  std::string path;
  TrialFolder() {
    std::error_code error;
    std::string base = std::filesystem::temp_directory_path(error).string();
    if (error || base.empty()) base = "/tmp";
    for (unsigned attempt = 0; attempt < 100 && path.empty(); ++attempt) {
      const std::string name = host::OwnTemporaryName(base + "/segora-run-", "", attempt);
      if (host::compat::MakePrivateFolder(name.c_str()) == 0) path = name;
      // errno is read straight after the failed call, before anything can overwrite it. Only a
      // name already taken is worth another attempt; after any other error path stays empty, which
      // RunBudgetedBuild checks for.
      if (path.empty() && errno != EEXIST) return;
    }
  }
  ~TrialFolder() {
    std::error_code error;
    if (!path.empty()) std::filesystem::remove_all(path, error);
  }
  // A copy would remove the folder in its own destructor while the other still used it.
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

// c is carried from rung to rung, so supercompression, switched on for the second, stays on for
// the rest. The strides run 1, 1, 2, 2, 3. SearchLadder's bisection counts on sizes shrinking down
// the list, so a new rung belongs where its expected size puts it, and the cheapest stays last.
// With the user's dithering off, the third and fourth rungs are equal.
std::vector<BudgetChoice> BudgetLadder(const BudgetChoice& own, int32_t scale) {
  std::vector<BudgetChoice> ladder;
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
  return ladder;
}

// Takes the last rung at the last scale (20 %, every 3rd frame, no dithering, supercompression on)
// and changes only the palette.
BudgetChoice SmallestBudgetChoice(const BudgetChoice& own) {
  BudgetChoice c = BudgetLadder(own, kBudgetScales[std::size(kBudgetScales) - 1]).back();
  c.custom_palette = false;
  c.standard_palette = kSmallStandardPalette;
  return c;
}

int ParseByteSize(const std::string& text, int64_t* bytes, std::string* error) {
  const std::string why = "\"" + text + "\" is not a size in bytes (N, NK or NM, at least 1)";
  size_t digits = 0;
  while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
  // Everything after the leading digits is the unit, so "5KB" and "1.5M" are refused for the units
  // "KB" and ".5M", and "-5" for having no digits in front.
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
  // Twelve digits keep both stoll and the product below in range: 999999999999 x 1048576 is about
  // 1.05e18, under the int64_t limit of about 9.22e18. Leading zeros count towards the twelve.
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
  // 13 bytes are the 6-byte signature and version and the 7-byte screen descriptor.
  if (size < 13 || gif.compare(0, 3, "GIF") != 0) return {};
  // Reading past the end gives 0, which also ends a run of sub-blocks, so a cut file stops the
  // walk.
  const auto byte = [&](size_t i) { return i < size ? static_cast<uint8_t>(gif[i]) : 0u; };
  // Skips a run of sub-blocks from i; the position after the terminator, or size when cut.
  const auto skip_blocks = [&](size_t i) {
    while (i < size && byte(i) != 0) i += 1 + byte(i);
    return i < size ? i + 1 : size;
  };
  size_t i = 13;
  // The low three bits n stand for 2^(n+1) colours of 3 bytes each: n = 7 skips 3 << 8 = 768
  // bytes.
  if (byte(10) & 0x80) i += 3u << ((byte(10) & 7) + 1);
  size_t frame_start = i;  // where the current frame's control extension began
  bool has_control = false;
  while (i < size) {
    const unsigned introducer = byte(i);
    if (introducer == 0x3B) break;
    if (introducer == 0x21) {
      const bool control = byte(i + 1) == 0xF9;
      // The first control extension since the last image marks the frame's start. Other extensions
      // between it and the image are counted in the frame; those ahead of it, such as a loop
      // extension at the front of the file, are in no frame's cost.
      if (control && !has_control) {
        frame_start = i;
        has_control = true;
      }
      i = skip_blocks(i + 2);
    } else if (introducer == 0x2C) {
      const size_t start = has_control ? frame_start : i;
      // The image descriptor is 10 bytes with its separator, its flags in the last; a local colour
      // table may follow. The extra 1 below steps over the LZW minimum code size to the first
      // sub-block.
      size_t j = i + 10;
      if (byte(i + 9) & 0x80) j += 3u << ((byte(i + 9) & 7) + 1);
      i = skip_blocks(j + 1);
      costs.push_back(static_cast<int64_t>(i - start));
      has_control = false;
    } else {
      // The costs gathered so far are dropped too, so the caller never gets a partial list from a
      // malformed file.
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
  // Lives until the function returns, so each return below also removes the trial files.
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

  // Trials write to one file in the private folder, each over the last, hence no_clobber off;
  // to_stdout is off because the size is read from that file.
  BuildOptions quiet = given;
  quiet.output = folder.path + "/trial.gif";
  quiet.output_name = quiet.output;
  quiet.to_stdout = false;
  quiet.no_clobber = false;
  quiet.quiet = true;
  quiet.verbose = false;
  quiet.trace_copy.clear();
  int32_t width = 0, height = 0;  // the full-size output's, from the first trial
  // Set by measure, so that after a -1 the callers can tell a failed build, whose status is passed
  // on, from a build whose file size could not be read, which becomes kExitFailed.
  int status = kExitBuilt;
  int builds = 0;
  int64_t smallest = -1;
  // Sizes of the choices built so far, so that no choice is built twice.
  std::vector<std::pair<BudgetChoice, int64_t>> known;
  // Has to compare every field of BudgetChoice: a field left out would let measure return the size
  // of a different choice.
  const auto same = [](const BudgetChoice& a, const BudgetChoice& b) {
    return a.scale_percent == b.scale_percent && a.stride == b.stride && a.dither == b.dither &&
           a.custom_palette == b.custom_palette && a.standard_palette == b.standard_palette &&
           a.supercompress == b.supercompress;
  };
  // Returns a remembered size without building. This keeps the search to 9 trials: 1 for the
  // user's settings, up to 5 coarse (both ends, then 3 halvings of 7 scales) and up to 3 fine, as
  // the ladder's last rung is already known from the coarse search.
  const auto measure = [&](const BudgetChoice& c) -> int64_t {
    for (const auto& [choice, size] : known)
      if (same(choice, c)) return size;
    ++builds;
    const Trial t = MakeTrial(quiet, own, c, width, height);
    status = RunTrial(t, c.stride);
    if (status != kExitBuilt) return -1;
    const int64_t size = FileSize(t.options.output);
    // The first trial is always at 100 %, so this records the full-size output, from which later
    // trials are scaled.
    if (width == 0) GifSize(ReadWholeFile(t.options.output), &width, &height);
    if (size >= 0 && (smallest < 0 || size < smallest)) smallest = size;
    known.emplace_back(c, size);
    if (given.verbose)
      std::fprintf(stderr, "segora: trial %s: %lld bytes\n", Describe(c).c_str(),
                   static_cast<long long>(size));
    return size;
  };
  // SearchLadder also counts sizes that measure merely remembered, and restarts its smallest on
  // each call; builds and smallest cover the whole run, so they are what gets reported.
  int ignored_count = 0;
  int64_t ignored_smallest = 0;
  BudgetChoice chosen = mine;
  const int64_t first = measure(mine);
  if (first < 0) return status == kExitBuilt ? kExitFailed : status;
  if (first > given.max_bytes) {
    // Coarse: the largest scale at which the cheapest rung of the fine ladder fits.
    const int32_t scales = static_cast<int32_t>(std::size(kBudgetScales));
    const auto cheapest_at = [&](int32_t i) { return BudgetLadder(mine, kBudgetScales[i]).back(); };
    // If 100 % misses and 20 % fits, 55 % is tried next, then 85 % if it fits or 40 % if it does
    // not.
    const int32_t scale = SearchLadder(
        scales, given.max_bytes, [&](int32_t i) { return measure(cheapest_at(i)); }, &ignored_count,
        &ignored_smallest);
    if (scale == -2) return status == kExitBuilt ? kExitFailed : status;
    if (scale >= 0) {
      // Fine: the best-looking rung at that scale that fits (its last is known to).
      const std::vector<BudgetChoice> ladder = BudgetLadder(mine, kBudgetScales[scale]);
      const int32_t rung = SearchLadder(
          static_cast<int32_t>(ladder.size()), given.max_bytes,
          [&](int32_t i) { return measure(ladder[static_cast<size_t>(i)]); }, &ignored_count,
          &ignored_smallest);
      if (rung == -2) return status == kExitBuilt ? kExitFailed : status;
      chosen = ladder[static_cast<size_t>(rung < 0 ? ladder.size() - 1 : rung)];
    } else {
      const BudgetChoice last = SmallestBudgetChoice(mine);
      const int64_t size = measure(last);
      if (size < 0) return status == kExitBuilt ? kExitFailed : status;
      if (size > given.max_bytes) {
        std::fprintf(stderr,
                     "segora: nothing fits in %lld bytes: the smallest output reached is %lld "
                     "bytes (%s; %d trial builds)\n",
                     static_cast<long long>(given.max_bytes), static_cast<long long>(smallest),
                     Describe(last).c_str(), builds);
        return kExitFailed;
      }
      chosen = last;
    }
  }
  int64_t chosen_size = 0;
  for (const auto& [choice, size] : known)
    if (same(choice, chosen)) chosen_size = size;
  // Made from given, not quiet, so the user's output, no_clobber, stdout and trace choices apply
  // to this build alone.
  const Trial final_build = MakeTrial(given, own, chosen, width, height);
  status = RunTrial(final_build, chosen.stride);
  if (status != kExitBuilt) return status;
  if (!given.quiet) {
    // The build is deterministic: the chosen trial's size is the output's.
    std::fprintf(stderr, "segora: --max-bytes %lld: chose %s: %lld bytes (%d trial builds)\n",
                 static_cast<long long>(given.max_bytes), Describe(chosen).c_str(),
                 static_cast<long long>(chosen_size), builds);
  }
  // The costs are read back from the written file, so there are none to print when the output went
  // to stdout.
  if (given.verbose && !given.to_stdout) PrintFrameCosts(ReadWholeFile(final_build.options.output));
  return kExitBuilt;
}

}  // namespace segora::cli
