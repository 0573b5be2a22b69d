// SPDX-License-Identifier: MIT
// The opt-in build choices through the built program: --easing and an --override's curve change
// the animation the same way on every run (linear is the animation of no choice), and
// --max-bytes finds an output that fits, says what it chose, prints each frame's cost with -v,
// and fails clearly when nothing fits. Also the search's bisection on a made-up ladder.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/size_budget.h"
#include "e2e/e2e_support.h"
#include "host/host_test_support.h"

namespace segora::testing {
namespace {

std::vector<std::string> BuildArgs(const std::vector<std::string>& images,
                                   const std::vector<std::string>& options,
                                   const std::string& out) {
  std::vector<std::string> args{"build"};
  args.insert(args.end(), images.begin(), images.end());
  args.insert(args.end(), {"--transition", "Soft iris (ellipse)"});
  args.insert(args.end(), options.begin(), options.end());
  args.insert(args.end(), {"-o", out});
  return args;
}

Bytes Built(const std::vector<std::string>& images, const std::vector<std::string>& options,
            const std::string& out) {
  const RunResult run = RunSegora(BuildArgs(images, options, out));
  EXPECT_EQ(run.status, 0) << run.err;
  return ReadBytes(out);
}

TEST(CliEasing, CurvesChangeTheAnimationAlikeOnEveryRunAndLinearIsNoChoice) {
  const std::string dir = ScratchFolder("cli-easing");
  const std::vector<std::string> img = WriteSamplePictures(dir, {0, 1, 2}, 16);
  const Bytes plain = Built(img, {"-q"}, dir + "/plain.gif");
  ASSERT_FALSE(plain.empty());
  EXPECT_EQ(Built(img, {"-q", "--easing", "linear"}, dir + "/linear.gif"), plain);
  for (const char* curve : {"in", "out", "in-out", "cubic-bezier(0.2,0.9,0.3,1)"}) {
    SCOPED_TRACE(curve);
    const Bytes eased = Built(img, {"-q", "--easing", curve}, dir + "/eased.gif");
    EXPECT_NE(eased, plain);
    EXPECT_EQ(Built(img, {"-q", "--easing", curve}, dir + "/again.gif"), eased);
    EXPECT_EQ(Built(img, {"-q", "--set", std::string("Easing=") + curve}, dir + "/set.gif"), eased);
  }
  // One entry's own curve: different from the default's build and from the all-eased one.
  const Bytes one =
      Built(img, {"-q", "--override", "1:Soft iris (ellipse):100:5:in"}, dir + "/one.gif");
  EXPECT_NE(one, plain);
  EXPECT_NE(one, Built(img, {"-q", "--easing", "in"}, dir + "/all.gif"));
  EXPECT_EQ(Built(img, {"-q", "--override", "1:Soft iris (ellipse):100:5"}, dir + "/four.gif"),
            plain);
}

TEST(CliEasing, BadCurvesAreUsageErrors) {
  const std::string dir = ScratchFolder("cli-easing-bad");
  const std::vector<std::string> img = WriteSamplePictures(dir, {0, 1}, 16);
  for (const std::vector<std::string>& options :
       {std::vector<std::string>{"--easing", "sideways"},
        std::vector<std::string>{"--easing", "cubic-bezier(1.5,0,0,1)"},
        std::vector<std::string>{"--override", "0:Burp:100:5:cubic-bezier(0,0,1)"},
        std::vector<std::string>{"--max-bytes", "0"},
        std::vector<std::string>{"--max-bytes", "12Q"}}) {
    SCOPED_TRACE(options[1]);
    const RunResult run = RunSegora(BuildArgs(img, options, dir + "/x.gif"));
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_NE(run.err.find(options[0].substr(2)), std::string::npos) << run.err;
  }
}

TEST(CliSizeBudget, FindsAnOutputThatFitsSaysWhatAndFailsWhenNothingCan) {
  const std::string dir = ScratchFolder("cli-size-budget");
  const std::vector<std::string> img = WriteSamplePictures(dir, {0, 1, 2, 3}, 6);
  const Bytes full = Built(img, {"-q"}, dir + "/full.gif");
  ASSERT_GT(full.size(), 4000u);

  // Room for the whole build: it is the user's own, found by the first trial.
  const std::string roomy = std::to_string(full.size());
  RunResult run = RunSegora(BuildArgs(img, {"--max-bytes", roomy}, dir + "/roomy.gif"));
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ReadBytes(dir + "/roomy.gif"), full);
  EXPECT_NE(run.err.find("(1 trial builds)"), std::string::npos) << run.err;

  // Half the room: smaller, within the budget, the same on every run, and said.
  const std::string half = std::to_string(full.size() / 2);
  run = RunSegora(BuildArgs(img, {"--max-bytes", half, "-v"}, dir + "/half.gif"));
  ASSERT_EQ(run.status, 0) << run.err;
  const Bytes fitted = ReadBytes(dir + "/half.gif");
  EXPECT_LE(fitted.size(), full.size() / 2);
  EXPECT_NE(run.err.find("chose scale"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find(std::to_string(fitted.size()) + " bytes"), std::string::npos) << run.err;
  // -v: every frame's cost, which together are nearly the whole file.
  size_t frames = 0;
  int64_t costs = 0;
  for (size_t at = run.err.find("segora: frame "); at != std::string::npos;
       at = run.err.find("segora: frame ", at + 1)) {
    ++frames;
    const size_t colon = run.err.find(": ", at + 14);
    costs += std::stoll(run.err.substr(colon + 2));
  }
  EXPECT_GT(frames, 4u);
  EXPECT_LE(costs, static_cast<int64_t>(fitted.size()));
  EXPECT_GT(costs, static_cast<int64_t>(fitted.size()) * 9 / 10);
  run = RunSegora(BuildArgs(img, {"--max-bytes", half, "-q"}, dir + "/again.gif"));
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ReadBytes(dir + "/again.gif"), fitted);

  // Too little room for anything: a failure naming the smallest size reached, and no file.
  run = RunSegora(BuildArgs(img, {"--max-bytes", "300"}, dir + "/none.gif"));
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("nothing fits in 300 bytes: the smallest output reached is "),
            std::string::npos)
      << run.err;
  EXPECT_FALSE(std::filesystem::exists(dir + "/none.gif"));

  // A budget is for GIF files.
  run = RunSegora(BuildArgs(img, {"--max-bytes", "10K"}, dir + "/x.webp"));
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("--max-bytes is for GIF output"), std::string::npos) << run.err;
}

TEST(SizeBudgetSearch, BisectionFindsTheBestRungThatFitsInBoundedTrials) {
  struct Case {
    std::vector<int64_t> sizes;  // by rung, falling
    int64_t budget;
    int32_t rung;  // -1: nothing fits
  };
  std::vector<int64_t> ladder;
  for (int i = 0; i < 42; ++i) ladder.push_back(10000 - 200 * i);  // 10000 .. 1800
  const Case cases[] = {
      {ladder, 20000, 0}, {ladder, 10000, 0}, {ladder, 9999, 1}, {ladder, 5000, 25},
      {ladder, 1800, 41}, {ladder, 1799, -1}, {{500}, 400, -1},  {{500}, 600, 0},
      {{9, 5}, 5, 1},     {{9, 5, 3}, 4, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.sizes.size() << " rungs, budget " << c.budget);
    int tried = 0;
    int64_t smallest = 0;
    const auto measure = [&](int32_t rung) { return c.sizes[static_cast<size_t>(rung)]; };
    const int32_t rung = cli::SearchLadder(static_cast<int32_t>(c.sizes.size()), c.budget, measure,
                                           &tried, &smallest);
    EXPECT_EQ(rung, c.rung);
    const int bound = c.sizes.size() <= 2
                          ? static_cast<int>(c.sizes.size())
                          : 2 + static_cast<int>(std::ceil(std::log2(c.sizes.size() - 1)));
    EXPECT_LE(tried, bound);
    EXPECT_LE(tried, cli::kMaxBudgetTrials);
    if (rung < 0) {
      EXPECT_EQ(smallest, c.sizes.back());
    }
  }
  // A failed build ends the search.
  int tried = 0;
  int64_t smallest = 0;
  EXPECT_EQ(cli::SearchLadder(
                42, 5000, [](int32_t rung) { return rung == 41 ? int64_t{-1} : int64_t{9000}; },
                &tried, &smallest),
            -2);
}

}  // namespace
}  // namespace segora::testing
