// SPDX-License-Identifier: MIT
// The memory estimate of `segora build` counts what each effect makes at the run's settings and
// every entry, the list file's too; a build whose frames alone pass what memory and the store
// give is stopped before it starts, with the settings that make it so large.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"
#include "host/host_test_support.h"

namespace segora::testing {
namespace {

// N of "(N frames" in text (the estimate's words or the summary line), -1 when absent.
long FramesIn(const std::string& text, const std::string& before) {
  const size_t at = text.find(before + "(");
  if (at == std::string::npos) return -1;
  return std::strtol(text.c_str() + at + before.size() + 1, nullptr, 10);
}

// The estimate (told under a budget far too small, after which the build fails at once) and
// what the build really makes, for every effect at its defaults and at other values of the
// settings that decide its length.
TEST(CliEstimate, EveryEffectsFramesAreCountedAtItsSettings) {
  const std::string dir = ScratchFolder("cli-estimate-frames");
  const std::vector<std::string> pictures = WriteSamplePictures(dir, {0, 1}, 8);  // 80 x 60
  ASSERT_EQ(pictures.size(), 2u);
  struct Case {
    std::string transition;
    std::vector<std::string> settings;
  };
  std::vector<Case> cases;
  for (int t = 0; t < 33; ++t) cases.push_back({std::to_string(t), {}});
  const Case others[] = {
      {"4", {"TransitionAlphaTileSize=5"}},
      {"4", {"TransitionAlphaTileCount=4"}},
      {"0", {"TransitionAlphaBarCount=200", "TransitionAlphaTileStep=2"}},
      {"15", {"TransitionPaintballSize=5"}},
      {"32", {"TransitionUnpluggedTVAfterglow=0"}},
      {"32", {"TransitionUnpluggedTVStep=7"}},
      {"29", {"TransitionSpiralStep=2"}},
      {"21", {"TransitionSilentMovieStep=7"}},
      {"23", {"TransitionIrisStep=7"}},
      {"7", {"TransitionSparkleStep=7"}},
      {"16", {"TransitionQuadStepSize=7"}},
      {"31", {"TransitionSubmergeStep=7"}},
      {"8", {"TransitionImplodeStep=7"}},
      {"27", {"TransitionSpikeStep=7"}},
  };
  cases.insert(cases.end(), std::begin(others), std::end(others));
  for (const Case& c : cases) {
    std::vector<std::string> args{"build",      pictures[0], pictures[1],   "--transition",
                                  c.transition, "-o",        dir + "/x.gif"};
    for (const std::string& s : c.settings) args.insert(args.end(), {"--set", s});
    SCOPED_TRACE(c.transition + (c.settings.empty() ? "" : " " + c.settings[0]));
    const RunResult estimated = RunSegora(args, {{"SEGORA_MEMORY_BUDGET=1K"}});
    const RunResult built = RunSegora(args);
    ASSERT_EQ(built.status, 0) << built.err;
    const long real = FramesIn(built.err, " ");
    const long told = FramesIn(estimated.err, "of memory ");
    ASSERT_GT(real, 0) << built.err;
    // The alpha effects' fading runs in single precision, which may end a region a frame early.
    EXPECT_NEAR(told, real, 2) << estimated.err;
  }
}

// Effect settings a build accepts that make hundreds of gigabytes of frames, and a 1 KB
// picture of 11585 x 11585 listed ten times: not started, told with the figure and what drives
// it, and nothing left behind. (Without a resident limit memory alone counts, so the outcome
// does not hang on the disk's size.)
TEST(CliEstimate, ABuildItsMemoryCannotHoldIsNotStarted) {
  const std::string dir = ScratchFolder("cli-estimate-refused");
  const std::vector<std::string> pictures = WriteSamplePictures(dir, {0, 1, 2, 3}, 2);
  ASSERT_EQ(pictures.size(), 4u);
  BmpSpec bomb;
  bomb.width = 11585;
  bomb.height = 11585;
  bomb.bits = 8;
  bomb.compression = 1;  // run-length coded: the end of the picture at once
  bomb.palette.assign(3 * 256, 0);
  bomb.coded = {0, 1};
  const Bytes bytes = MakeBmp(bomb);
  ASSERT_LT(bytes.size(), 1200u);
  ASSERT_TRUE(WriteBytes(dir + "/tiny.bmp", bytes));
  std::string list;
  for (int i = 0; i < 10; ++i) list += "tiny.bmp\n";
  ASSERT_TRUE(WriteBytes(dir + "/tiny.txt", Bytes(list.begin(), list.end())));
  const struct {
    const char* name;
    std::vector<std::string> args;
    const char* drives;
  } cases[] = {
      {"tiles of 2 pixels",
       {pictures[0], pictures[1], pictures[2], pictures[3], "--size", "640x480", "--fit", "stretch",
        "--transition", "Alpha tile (opaque)", "--set", "TransitionAlphaTileSize=2"},
       "307236 frames of 640 x 480; Alpha tile (opaque) makes 307236 of them at "
       "TransitionAlphaTileSize=2, TransitionAlphaTileCount=20, TransitionAlphaTileStep=8"},
      {"a tiny picture listed ten times",
       {"--list", dir + "/tiny.txt", "--transition", "Soft iris (ellipse)"},
       "210 frames of 11585 x 11585; Soft iris (ellipse) makes 210 of them at "
       "TransitionIrisStep=5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string tmp = dir + "/tmp";
    std::filesystem::create_directories(tmp);
    std::vector<std::string> args{"build"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.insert(args.end(), {"-o", dir + "/x.gif"});
    const RunResult run = RunSegora(args, {{"SEGORA_RESIDENT_LIMIT=0", "TMPDIR=" + tmp}});
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(run.err.rfind("segora: this build needs about ", 0), 0u) << run.err;
    EXPECT_NE(run.err.find(c.drives), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("segora: the build is not started; with SEGORA_MEMORY_BUDGET="),
              std::string::npos)
        << run.err;
    EXPECT_EQ(run.err.find("Memory error"), std::string::npos) << run.err;
    EXPECT_FALSE(std::filesystem::exists(dir + "/x.gif"));
    EXPECT_TRUE(std::filesystem::is_empty(tmp));
  }
}

}  // namespace
}  // namespace segora::testing
