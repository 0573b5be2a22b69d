// SPDX-License-Identifier: MIT
// Soft iris (ellipse, diamond) and Silent movie: frame counts and delays, the mask geometry, every
// frame against the plain 24-bit construction, settings outside the dialog's range, and clean
// failure at every allocation and lock.
#include <gtest/gtest.h>

#include <vector>

#include "effect_harness.h"
#include "settings/settings.h"
#include "soft_reference.h"
#include "transitions/soft_masks.h"

namespace segora {
namespace {

using namespace testing;  // NOLINT: fixtures and harness

class SoftIrisTest : public testing::EffectTest {};

// Percentages the effect draws its in-between frames at, for a step.
std::vector<int> EllipsePercents(int step) {
  std::vector<int> p;
  for (int v = step; v < step + 100; v += step) p.push_back(v);
  return p;
}
std::vector<int> DiamondPercents(int step) {
  std::vector<int> p;
  for (int v = step; v < 100; v += step) p.push_back(v);
  return p;
}

void ExpectFramesMatch(const std::vector<Frame>& frames, const std::vector<ImageHandle>& expected,
                       const char* what) {
  ASSERT_EQ(frames.size(), expected.size() + 1) << what;
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_TRUE(SameImage(frames[i + 1].image, expected[i])) << what << " frame " << i + 1;
  }
}

TEST_F(SoftIrisTest, FrameCountsDelaysAndPauseFrame) {
  OwnedBlock current(LoadPhotoSampled(0, 32)), next(LoadPhotoSampled(1, 32));  // 20 x 15
  struct Case {
    TransitionFunction effect;
    int step;
    size_t in_between;
  };
  const Case cases[] = {
      {TransitionSoftIrisEllipse, 5, 20},
      {TransitionSoftIrisDiamond, 5, 19},
      {TransitionSoftIrisEllipse, 7, 15},
      {TransitionSoftIrisDiamond, 7, 14},
      {TransitionSoftIrisEllipse, 20, 5},
      {TransitionSoftIrisDiamond, 20, 4},
      // Above the dialog's range (2..20) the step is read as 20.
      {TransitionSoftIrisEllipse, 500, 5},
      {TransitionSoftIrisDiamond, 500, 4},
      {TransitionSoftIrisEllipse, INT32_MAX, 5},
  };
  for (const Case& c : cases) {
    g_settings.TransitionIrisStep = c.step;
    EffectRun run(c.effect, current.get(), next.get(), 123, 9);
    ASSERT_EQ(run.result, 1);
    const std::vector<Frame> frames = run.Frames();
    ASSERT_EQ(frames.size(), 1 + c.in_between) << "step " << c.step;
    EXPECT_TRUE(SameImage(frames[0].image, current.get()));
    EXPECT_EQ(frames[0].delay, 123);
    for (size_t i = 1; i < frames.size(); ++i) EXPECT_EQ(frames[i].delay, 9);
  }
}

TEST_F(SoftIrisTest, EveryFrameMatchesThePlainConstruction) {
  struct Case {
    int sample_step;  // 640 x 480 divided by this
    int step, blur;
  };
  const Case cases[] = {{16, 5, 100}, {32, 7, 20}, {20, 20, 400}, {40, 3, 2}};
  for (const Case& c : cases) {
    OwnedBlock current(LoadPhotoSampled(2, c.sample_step)),
        next(LoadPhotoSampled(3, c.sample_step));
    int32_t w = 0, h = 0;
    ASSERT_TRUE(ImageInfo(current.get(), &w, &h, nullptr, nullptr));
    g_settings.TransitionIrisStep = c.step;
    g_settings.TransitionIrisRadius = c.blur;
    for (bool diamond : {false, true}) {
      testing::ImageList expected;
      for (int p : diamond ? DiamondPercents(c.step) : EllipsePercents(c.step)) {
        expected.Add(testing::LiteralBlend(testing::LiteralIrisMask(w, h, p, diamond), c.blur,
                                           next.get(), current.get()));
      }
      EffectRun run(diamond ? TransitionSoftIrisDiamond : TransitionSoftIrisEllipse, current.get(),
                    next.get());
      ASSERT_EQ(run.result, 1);
      ExpectFramesMatch(run.Frames(), expected.images, diamond ? "diamond" : "ellipse");
    }
  }
}

TEST_F(SoftIrisTest, PortraitAndSquareCanvasesMatchThePlainConstruction) {
  // Portrait: the vertical semi-axis is the long one.
  const int sizes[][2] = {{18, 30}, {25, 25}, {1, 1}, {3, 1}};
  for (const auto& s : sizes) {
    OwnedBlock current(
        testing::MakeImage24(s[0], s[1], [](int x, int y) { return uint32_t(x * 9 + y * 3); }));
    OwnedBlock next(
        testing::MakeImage24(s[0], s[1], [](int x, int y) { return uint32_t(0xF0E0D0 - x - y); }));
    g_settings.TransitionIrisStep = 9;
    testing::ImageList expected;
    for (int p : EllipsePercents(9)) {
      expected.Add(testing::LiteralBlend(testing::LiteralIrisMask(s[0], s[1], p, false), 100,
                                         next.get(), current.get()));
    }
    EffectRun run(TransitionSoftIrisEllipse, current.get(), next.get());
    ASSERT_EQ(run.result, 1);
    ExpectFramesMatch(run.Frames(), expected.images, "ellipse");
  }
}

TEST_F(SoftIrisTest, FullEllipseCoversSquareCornersOnlyJust) {
  // 200 x 200: the raster is 400 x 400, D = 283, a circle slightly larger than the half
  // diagonal (282.8): every pixel is white.
  OwnedBlock square(IrisEllipseMask(200, 200, 100));
  ASSERT_TRUE(square);
  for (int y = 0; y < 200; y += 3)
    for (int x = 0; x < 200; x += 3) ASSERT_EQ(PixelAt(square.get(), x, y), 255u) << x << "," << y;
  // 320 x 240: semi-axes 400 and 300 in the raster; the corners stay outside (1.28 > 1), the
  // centre lines are covered from edge to edge.
  OwnedBlock wide(IrisEllipseMask(320, 240, 100));
  for (auto [x, y] : {std::pair{0, 0}, {319, 0}, {0, 239}, {319, 239}})
    EXPECT_EQ(PixelAt(wide.get(), x, y), 0u) << x << "," << y;
  for (int x = 0; x < 320; ++x) EXPECT_EQ(PixelAt(wide.get(), x, 120), 255u) << x;
  for (int y = 0; y < 240; ++y) EXPECT_EQ(PixelAt(wide.get(), 160, y), 255u) << y;
  // Percentages above 100 draw at 100.
  OwnedBlock over(IrisEllipseMask(320, 240, 105));
  EXPECT_TRUE(SameImage(over.get(), wide.get()));
  // The diamond at 100 % has its edges through the canvas corners, so with its outline it
  // covers the whole canvas; at 95 %, where the effect stops, the corners stay outside.
  OwnedBlock diamond(IrisDiamondMask(320, 240, 100));
  for (auto [x, y] : {std::pair{0, 0}, {319, 0}, {0, 239}, {319, 239}, {160, 120}})
    EXPECT_EQ(PixelAt(diamond.get(), x, y), 255u) << x << "," << y;
  OwnedBlock diamond95(IrisDiamondMask(320, 240, 95));
  for (auto [x, y] : {std::pair{0, 0}, {319, 0}, {0, 239}, {319, 239}})
    EXPECT_EQ(PixelAt(diamond95.get(), x, y), 0u) << x << "," << y;
  EXPECT_EQ(PixelAt(diamond95.get(), 160, 120), 255u);
  EXPECT_EQ(PixelAt(diamond95.get(), 0, 120), 255u);
}

TEST_F(SoftIrisTest, SilentMovieClosesOnBackgroundAndOpensOnNext) {
  OwnedBlock current(LoadPhotoSampled(4, 2)), next(LoadPhotoSampled(5, 2));  // 320 x 240
  g_settings.TransitionSilentMovieBackground = 0x204080;
  EffectRun run(TransitionSilentMovie, current.get(), next.get(), 50, 4);
  ASSERT_EQ(run.result, 1);
  const std::vector<Frame> frames = run.Frames();
  // Step 10: the pause, 9 closing frames (100 .. 20 %), the background, 10 opening frames.
  ASSERT_EQ(frames.size(), 21u);
  EXPECT_TRUE(SameImage(frames[0].image, current.get()));
  EXPECT_EQ(frames[0].delay, 50);
  for (size_t i = 1; i < frames.size(); ++i) EXPECT_EQ(frames[i].delay, 4);
  for (int y = 0; y < 240; y += 7)
    for (int x = 0; x < 320; x += 7) ASSERT_EQ(PixelAt(frames[10].image, x, y), 0x204080u);
  // Already the first closing frame shows the background in the corners of a wide canvas, and
  // the current picture in the middle; the last opening frame shows the next one there.
  EXPECT_EQ(PixelAt(frames[1].image, 0, 0), 0x204080u);
  EXPECT_EQ(PixelAt(frames[1].image, 160, 120), PixelAt(current.get(), 160, 120));
  EXPECT_EQ(PixelAt(frames[20].image, 160, 120), PixelAt(next.get(), 160, 120));
  EXPECT_EQ(PixelAt(frames[20].image, 319, 239), 0x204080u);
}

TEST_F(SoftIrisTest, SilentMovieMatchesThePlainConstruction) {
  OwnedBlock current(LoadPhotoSampled(0, 20)), next(LoadPhotoSampled(1, 20));  // 32 x 24
  g_settings.TransitionSilentMovieStep = 15;
  g_settings.TransitionSilentMovieRadius = 60;
  g_settings.TransitionSilentMovieBackground = 0x00FF00;
  OwnedBlock background(testing::MakeImage24(32, 24, [](int, int) { return 0x00FF00u; }));
  testing::ImageList expected;
  for (int p = 100; p > 15; p -= 15)
    expected.Add(testing::LiteralBlend(testing::LiteralIrisMask(32, 24, p, false), 60,
                                       current.get(), background.get()));
  expected.Add(DuplicateImage(background.get()));
  for (int p = 15; p < 115; p += 15)
    expected.Add(testing::LiteralBlend(testing::LiteralIrisMask(32, 24, p, false), 60, next.get(),
                                       background.get()));
  EffectRun run(TransitionSilentMovie, current.get(), next.get());
  ASSERT_EQ(run.result, 1);
  ExpectFramesMatch(run.Frames(), expected.images, "silent movie");
}

TEST_F(SoftIrisTest, StepsBelowTheDialogRangeActAsItsMinimum) {
  OwnedBlock current(LoadPhotoSampled(2, 40)), next(LoadPhotoSampled(3, 40));
  struct Case {
    TransitionFunction effect;
    int32_t Settings::*field;
  };
  const Case cases[] = {{TransitionSoftIrisEllipse, &Settings::TransitionIrisStep},
                        {TransitionSoftIrisDiamond, &Settings::TransitionIrisStep},
                        {TransitionSilentMovie, &Settings::TransitionSilentMovieStep}};
  for (const Case& c : cases) {
    g_settings = Settings{};
    for (int32_t bad : {1, 0, -7})
      ExpectSettingActsAs(c.effect, current.get(), next.get(), c.field, bad, 2);
  }
}

TEST_F(SoftIrisTest, FailsCleanlyAtEveryAllocationAndLock) {
  OwnedBlock current(
      testing::MakeImage24(12, 9, [](int x, int y) { return uint32_t(x * 20 + y); }));
  OwnedBlock next(
      testing::MakeImage24(12, 9, [](int x, int y) { return uint32_t(0x8040F0 - x * y); }));
  g_settings.TransitionIrisStep = 30;
  g_settings.TransitionSilentMovieStep = 30;
  testing::BlockLeakCheck leaks;
  for (TransitionFunction effect :
       {TransitionSoftIrisEllipse, TransitionSoftIrisDiamond, TransitionSilentMovie}) {
    testing::ExpectCleanFailuresAtEveryHook(effect, current.get(), next.get(), 10);
  }
  EXPECT_EQ(leaks.LeakedBlocks(), 0);
}

}  // namespace
}  // namespace segora
