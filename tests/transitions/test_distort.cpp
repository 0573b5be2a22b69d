// SPDX-License-Identifier: MIT
// "Burp" and "Quantum singularity": the bilinear sampler's hand-checked edges, the warp against a
// pixel-by-pixel reference, the warp's geometry, the centre table, the frame sequence and the
// failure paths.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "settings/settings.h"
#include "support/fixtures.h"
#include "transitions/distort.h"
#include "transitions/effect_harness.h"
#include "transitions/random_image.h"
#include "transitions/transition.h"

namespace segora {
namespace {

using namespace testing;  // NOLINT: fixtures and harness

class Distortion : public testing::EffectTest {};

// The sampler exactly as defined, one ReadPixel per neighbour.
uint32_t ReferenceSample(const DibHeader* h, double x, double y, uint32_t b) {
  const double xs = x + 0.5, ys = y + 0.5;
  const int w = h->width, ht = h->height;
  if (xs < -1 || xs >= w || ys < -1 || ys >= ht) return b;
  const int i = static_cast<int>(xs), j = static_cast<int>(ys);
  const uint32_t p00 = xs >= 0 && ys >= 0 ? ReadPixel(h, i, j) : b;
  const uint32_t p10 = xs + 1 < w && ys >= 0 ? ReadPixel(h, static_cast<int>(xs + 1), j) : b;
  const uint32_t p01 = xs >= 0 && ys + 1 < ht ? ReadPixel(h, i, static_cast<int>(ys + 1)) : b;
  const uint32_t p11 = xs + 1 < w && ys + 1 < ht
                           ? ReadPixel(h, static_cast<int>(xs + 1), static_cast<int>(ys + 1))
                           : b;
  const double fx = xs - std::floor(xs), fy = ys - std::floor(ys);
  uint32_t out = 0;
  for (int c = 0; c < 3; ++c) {
    const double v = ((ChannelOf(p00, c) * (1 - fx) + ChannelOf(p10, c) * fx) * (1 - fy) +
                      (ChannelOf(p01, c) * (1 - fx) + ChannelOf(p11, c) * fx) * fy);
    out |= static_cast<uint32_t>(static_cast<int>(v + 0.5)) << (8 * c);
  }
  return out;
}

// The warp exactly as defined, pixel by pixel.
ImageHandle ReferenceDistort(ImageHandle image, int32_t amount, int cx, int cy, uint32_t b) {
  BlockLock in(image);
  const auto* h = in.as<const DibHeader>();
  const int w = h->width, ht = h->height;
  ImageHandle out = CreateImage(w, ht, nullptr, 24);
  BlockLock lock(out);
  const double a = amount * 0.01;
  double sx = 1, sy = 1, r = cx;
  if (w > ht) sy = static_cast<double>(w) / ht;
  if (w < ht) {
    sx = static_cast<double>(ht) / w;
    r = cy;
  }
  for (int y = 0; y < ht; ++y) {
    for (int x = 0; x < w; ++x) {
      const double dx = (x - cx) * sx, dy = (y - cy) * sy, q = dx * dx + dy * dy;
      uint32_t v = ReadPixel(h, x, y);
      if (q < r * r) {
        const double f = q == 0 ? 1 : std::pow(std::sin(M_PI / 2 * std::sqrt(q) / r), -a);
        v = ReferenceSample(h, f * dx / sx + cx, f * dy / sy + cy, b);
      }
      WritePixel(lock.as<DibHeader>(), x, y, v);
    }
  }
  return out;
}

TEST_F(Distortion, SampleBilinearAtHandCheckedPositions) {
  // Red 0 / 100 / 200 / 50 and green 10 / 20 / 30 / 40 in the four pixels, blue 255 everywhere;
  // the background is red 0, green 128, blue 255.
  ImageHandle image = MakeImage24(2, 2, [](int x, int y) {
    const uint32_t red[2][2] = {{0, 100}, {200, 50}};
    const uint32_t green[2][2] = {{10, 20}, {30, 40}};
    return 0xFF0000u | green[y][x] << 8 | red[y][x];
  });
  const uint32_t bg = 0xFF8000u;
  struct Case {
    double x, y;
    uint32_t expected;
  };
  const Case cases[] = {
      {0, 0, 0xFF1958},        // integer position: the four pixels in equal parts
      {-0.5, -0.5, 0xFF0A00},  // shifted onto pixel (0, 0) exactly
      {0.5, 0.5, 0xFF2832},    // pixel (1, 1); its right and lower neighbours weigh nothing
      {1.0, -0.5, 0xFF4A32},   // inside the last pixel: half pixel, half background
      {-1.0, -0.5, 0xFF4500},  // between -1 and 0: half background, half pixel (0, 0)
      {0, -1.0, 0xFF4819},     // upper half background
      {0, -1.5, bg},           // y' = -1 exactly: every weighted neighbour is background
      {-1.6, 0, bg},           // x' below -1
      {1.5, 0, bg},            // x' = width
      {0, 1.5, bg},            // y' = height
      {NAN, 0, bg},            // not a position at all
  };
  BlockLock lock(image);
  const auto* h = lock.as<const DibHeader>();
  for (const Case& c : cases) {
    EXPECT_EQ(SampleBilinear(h, c.x, c.y, bg), c.expected) << c.x << ", " << c.y;
    if (!std::isnan(c.x)) {
      EXPECT_EQ(ReferenceSample(h, c.x, c.y, bg), c.expected);
    }
  }
  FreeBlock(image);
}

TEST_F(Distortion, SampleBilinearMatchesReferenceEverywhere) {
  OwnedBlock image(NoiseImage(7, 5, 3));
  {
    BlockLock lock(image.get());
    const auto* h = lock.as<const DibHeader>();
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> px(-3, 10), py(-3, 8);
    for (int i = 0; i < 20000; ++i) {
      const double x = px(rng), y = py(rng);
      ASSERT_EQ(SampleBilinear(h, x, y, 0x123456), ReferenceSample(h, x, y, 0x123456))
          << x << ", " << y;
    }
    // Quarter positions hit the edge cases exactly.
    for (double x = -2.5; x <= 8; x += 0.25)
      for (double y = -2.5; y <= 6; y += 0.25)
        ASSERT_EQ(SampleBilinear(h, x, y, 0xABCDEF), ReferenceSample(h, x, y, 0xABCDEF));
  }
}

TEST_F(Distortion, DistortImageMatchesReference) {
  BlockLeakCheck leaks;
  struct Shape {
    int w, h;
  };
  for (const Shape s : {Shape{80, 60}, Shape{30, 50}, Shape{40, 40}}) {
    OwnedBlock image(NoiseImage(s.w, s.h, static_cast<unsigned>(s.w * s.h)));
    struct Warp {
      int32_t amount, cx, cy;
    };
    const Warp warps[] = {{0, s.w / 2, s.h / 2},       {73, s.w / 2, s.h / 2},
                          {-158, s.w / 2, s.h / 2},    {250, s.w * 3 / 10, s.h * 7 / 10},
                          {-400, 23, s.h / 2},         {6, s.w / 2, 20},
                          {120, s.w * 7 / 10, s.h / 3}};
    for (const Warp& w : warps) {
      OwnedBlock got(DistortImage(image.get(), w.amount, w.cx, w.cy, 0xCCCCCC));
      OwnedBlock want(ReferenceDistort(image.get(), w.amount, w.cx, w.cy, 0xCCCCCC));
      ASSERT_NE(got.get(), 0u);
      EXPECT_TRUE(SameImage(got.get(), want.get()))
          << s.w << "x" << s.h << " amount " << w.amount << " at " << w.cx << "," << w.cy;
    }
  }
  EXPECT_EQ(leaks.LeakedBlocks(), 0);
}

// Red grows with the distance from (cx, cy): a pinch shows content from further out (redder),
// a bulge from nearer in.
TEST_F(Distortion, PinchPullsInAndBulgePushesOutInsideTheCircleOnly) {
  const int w = 120, h = 90, cx = 36, cy = 45;  // centre at 30 % of the width
  ImageHandle radial = MakeImage24(w, h, [&](int x, int y) {
    const double d = std::hypot(x - cx, (y - cy) * 4.0 / 3.0);
    return static_cast<uint32_t>(std::min(255.0, d * 2)) | 0x400000u;
  });
  ImageHandle flat = DistortImage(radial, 0, cx, cy, 0);
  ImageHandle pinch = DistortImage(radial, 120, cx, cy, 0);
  ImageHandle bulge = DistortImage(radial, -120, cx, cy, 0);
  long sum_flat = 0, sum_pinch = 0, sum_bulge = 0;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const double dx = x - cx, dy = (y - cy) * (static_cast<double>(w) / h);
      if (dx * dx + dy * dy >= cx * cx) {
        // Outside the circle (radius = the centre's distance from the left edge): untouched.
        ASSERT_EQ(PixelAt(pinch, x, y), PixelAt(radial, x, y)) << x << "," << y;
        ASSERT_EQ(PixelAt(bulge, x, y), PixelAt(radial, x, y)) << x << "," << y;
        continue;
      }
      sum_flat += PixelAt(flat, x, y) & 0xFF;
      sum_pinch += PixelAt(pinch, x, y) & 0xFF;
      sum_bulge += PixelAt(bulge, x, y) & 0xFF;
    }
  }
  EXPECT_GT(sum_pinch, sum_flat + sum_flat / 10);
  EXPECT_LT(sum_bulge, sum_flat - sum_flat / 10);
  for (ImageHandle i : {radial, flat, pinch, bulge}) FreeBlock(i);
}

TEST_F(Distortion, AmountZeroStillTakesTheHalfPixelMix) {
  // Columns 0, 10, 20, ...: inside the circle a pixel becomes the rounded mean of itself and its
  // right neighbour (the rows are alike, so the lower neighbour changes nothing).
  ImageHandle image = MakeImage24(64, 48, [](int x, int) { return 0x010101u * (x * 3); });
  OwnedBlock out(DistortImage(image, 0, 32, 24, 0xCCCCCC));
  for (int x = 20; x < 44; ++x) {
    const uint32_t mean = (x * 3 + (x + 1) * 3 + 1) / 2;
    EXPECT_EQ(PixelAt(out.get(), x, 24), 0x010101u * mean) << x;
  }
  EXPECT_EQ(PixelAt(out.get(), 0, 0), PixelAt(image, 0, 0));      // corner: outside
  EXPECT_EQ(PixelAt(out.get(), 63, 47), PixelAt(image, 63, 47));  // corner: outside
  FreeBlock(image);
}

TEST_F(Distortion, DistortImageRefusesOtherDepthsAndFailsCleanly) {
  BlockLeakCheck leaks;
  OwnedBlock palette_image(CreateImage(8, 8, nullptr, 8));
  EXPECT_EQ(DistortImage(palette_image.get(), 50, 4, 4, 0), 0u);
  palette_image.reset();
  OwnedBlock image(NoiseImage(8, 8, 1));
  FailNthAllocation(1);
  EXPECT_EQ(DistortImage(image.get(), 50, 4, 4, 0), 0u);
  for (int n = 1; n <= 3; ++n) {
    FailNthLock(n);
    EXPECT_EQ(DistortImage(image.get(), 50, 4, 4, 0), 0u) << n;
    FailNthLock(0);
  }
  image.reset();
  EXPECT_EQ(leaks.LeakedBlocks(), 0);
}

TEST_F(Distortion, CentreFollowsTheTrackSetting) {
  struct Case {
    int32_t track, weight, width, height, x_percent, y_percent, cx, cy;
  };
  const Case cases[] = {
      {1, 5, 320, 240, 50, 50, 23, 120},
      {1, 250, 320, 240, 50, 50, 207, 120},
      {2, 5, 320, 240, 50, 50, 160, 22},
      {2, 250, 320, 240, 50, 50, 160, 161},
      {0, 5, 320, 240, 50, 50, 160, 120},
      {0, 99, 320, 240, 30, 70, 96, 168},
      {7, 99, 320, 240, 70, 30, 224, 72},
      {-1, 5, 641, 481, 50, 50, 320, 240},
      // Sides of a few million pixels: 254 x 9000000 is past 2^31, its quotients are not.
      {1, 254, 9000000, 1, 50, 50, 5378843, 0},
      {2, 254, 1, 9000000, 50, 50, 0, 5378843},
      {0, 254, 40000000, 40000000, 70, 30, 28000000, 12000000},
  };
  for (const Case& c : cases) {
    int32_t cx = 0, cy = 0;
    DistortionCentre(c.weight, c.width, c.height, c.track, c.x_percent, c.y_percent, &cx, &cy);
    EXPECT_EQ(cx, c.cx) << "track " << c.track << " weight " << c.weight;
    EXPECT_EQ(cy, c.cy) << "track " << c.track << " weight " << c.weight;
  }
}

// The amounts the warp accumulator gives, frame by frame, for one of the two effects.
std::vector<int32_t> ExpectedAmounts(bool burp, int32_t s, int32_t g) {
  const float delta = burp ? static_cast<float>(g * 2.25 * 0.01 * (s * 100 * (1 / 255.5)))
                           : static_cast<float>(s * 100 * (1 / 255.5) * (g * 0.01));
  std::vector<int32_t> amounts;
  float d = 0;
  for (int32_t c = s; c <= 254; c += s) {
    amounts.push_back(static_cast<int32_t>(burp ? -d : d));
    const bool grows = burp ? c < 128 - s : c < 128;
    d = grows ? d + delta : d - delta;
  }
  return amounts;
}

TEST_F(Distortion, AccumulatorFollowsTheWorkedExamples) {
  const std::vector<int32_t> quantum = ExpectedAmounts(false, 5, 150);
  ASSERT_EQ(quantum.size(), 50u);
  EXPECT_EQ(quantum.front(), 0);
  EXPECT_EQ(quantum[25], 73);  // weight 130, after 25 increments of 2.9354
  EXPECT_EQ(*std::max_element(quantum.begin(), quantum.end()), 73);
  const std::vector<int32_t> burp = ExpectedAmounts(true, 5, 150);
  EXPECT_EQ(burp.front(), 0);
  EXPECT_EQ(burp[24], -158);  // weight 125, after 24 increments of 6.6047
  EXPECT_EQ(*std::min_element(burp.begin(), burp.end()), -158);
  EXPECT_EQ(burp.back(), 6);  // d = -delta on the last frame: a slight pinch
  EXPECT_EQ(ExpectedAmounts(false, 25, 150).size(), 10u);
}

// Each in-between frame is the cross-fade at weight k * step warped with the accumulator's
// amount around the centre the track gives for that weight.
void ExpectDistortionFrames(TransitionFunction effect, bool burp, int32_t step) {
  OwnedBlock current(testing::LoadPhotoSampled(0, 10));
  OwnedBlock next(testing::LoadPhotoSampled(1, 10));
  ASSERT_NE(current.get(), 0u);
  int32_t w = 0, h = 0;
  ASSERT_TRUE(ImageInfo(current.get(), &w, &h, nullptr, nullptr));
  const std::vector<int32_t> amounts = ExpectedAmounts(burp, step, g_settings.TransitionImplodeMax);
  {
    EffectRun run(effect, current.get(), next.get(), 77, 6);
    ASSERT_EQ(run.result, 1);
    ASSERT_EQ(run.count(), static_cast<int>(amounts.size()) + 1);
    EXPECT_TRUE(SameImage(run.frame(0).image, current.get()));
    EXPECT_EQ(run.frame(0).delay, 77);
    for (int i = 1; i < run.count(); ++i) {
      const int32_t c = i * step;
      int32_t cx = 0, cy = 0;
      DistortionCentre(c, w, h, g_settings.TransitionImplodeTrack, g_settings.TransitionImplodeXPos,
                       g_settings.TransitionImplodeYPos, &cx, &cy);
      OwnedBlock blend(CrossFade(current.get(), next.get(), c));
      ImageHandle want = DistortImage(blend.get(), amounts[i - 1], cx, cy,
                                      static_cast<uint32_t>(g_settings.TransitionMattcolour));
      EXPECT_TRUE(SameImage(run.frame(i).image, want)) << "frame " << i << " weight " << c;
      EXPECT_EQ(run.frame(i).delay, 6);
      FreeBlock(want);
    }
  }
}

TEST_F(Distortion, QuantumSingularityFramesWithDefaults) {
  BlockLeakCheck leaks;
  ExpectDistortionFrames(TransitionQuantumSingularity, false, 5);
  EXPECT_EQ(leaks.LeakedBlocks(), 0);
}

TEST_F(Distortion, BurpFramesWithDefaults) {
  BlockLeakCheck leaks;
  ExpectDistortionFrames(TransitionBurp, true, 5);
  EXPECT_EQ(leaks.LeakedBlocks(), 0);
}

TEST_F(Distortion, FramesWithStillAndVerticalCentres) {
  g_settings.TransitionImplodeStep = 25;
  g_settings.TransitionImplodeTrack = 0;
  g_settings.TransitionImplodeXPos = 35;
  g_settings.TransitionImplodeYPos = 65;
  g_settings.TransitionMattcolour = 0x2040F0;
  ExpectDistortionFrames(TransitionQuantumSingularity, false, 25);
  g_settings.TransitionImplodeTrack = 2;
  g_settings.TransitionImplodeMax = 250;
  ExpectDistortionFrames(TransitionBurp, true, 25);
}

// Step 6, gravity 146: seven increments of delta = 6 x 146 / 255.5 make exactly 24 (weight
// 48) and Burp's fourteen of 2.25 delta exactly 108 (weight 90). The single-precision sums
// land on or above those, double sums just below, and trunc tells them apart; with gravity
// 219 a double sum of single-precision increments falls short the same way.
TEST_F(Distortion, AccumulatorIsSinglePrecision) {
  BlockLeakCheck leaks;
  EXPECT_EQ(ExpectedAmounts(false, 6, 146)[7], 24);
  EXPECT_EQ(ExpectedAmounts(true, 6, 146)[14], -108);
  EXPECT_EQ(ExpectedAmounts(false, 6, 219)[7], 36);
  g_settings.TransitionImplodeStep = 6;
  for (int32_t gravity : {146, 219}) {
    g_settings.TransitionImplodeMax = gravity;
    ExpectDistortionFrames(TransitionQuantumSingularity, false, 6);
    ExpectDistortionFrames(TransitionBurp, true, 6);
  }
  EXPECT_EQ(leaks.LeakedBlocks(), 0);
}

TEST_F(Distortion, SettingsOutsideTheDialogRangeAreHeldToIt) {
  OwnedBlock current(testing::LoadPhotoSampled(2, 40));
  OwnedBlock next(testing::LoadPhotoSampled(3, 40));
  struct Case {
    int32_t step, gravity, x_percent, in_between;
    int32_t same_step, same_gravity, same_x_percent;
  };
  const Case cases[] = {
      {0, 150, 50, 254, 1, 150, 50},  // a step of 0 would never finish
      {-4, 150, 50, 254, 1, 150, 50},   {1000, 150, 50, 10, 25, 150, 50},
      {25, 0, 50, 10, 25, 10, 50},      {25, 100000000, 50, 10, 25, 250, 50},
      {25, 150, -500, 10, 25, 150, 30},
  };
  for (TransitionFunction effect : {TransitionQuantumSingularity, TransitionBurp}) {
    for (const Case& c : cases) {
      g_settings.TransitionImplodeTrack = 0;
      g_settings.TransitionImplodeStep = c.step;
      g_settings.TransitionImplodeMax = c.gravity;
      g_settings.TransitionImplodeXPos = c.x_percent;
      SCOPED_TRACE(c.step);
      EffectRun odd(effect, current.get(), next.get());
      EXPECT_EQ(odd.count(), c.in_between + 1);
      g_settings.TransitionImplodeStep = c.same_step;
      g_settings.TransitionImplodeMax = c.same_gravity;
      g_settings.TransitionImplodeXPos = c.same_x_percent;
      EffectRun in_range(effect, current.get(), next.get());
      testing::ExpectSameFrames(odd, in_range);
    }
  }
}

TEST_F(Distortion, EveryFailureReleasesEverything) {
  g_settings.TransitionImplodeStep = 25;
  OwnedBlock current(testing::LoadPhotoSampled(4, 40)), next(testing::LoadPhotoSampled(5, 40));
  BlockLeakCheck leaks;
  for (TransitionFunction effect : {TransitionQuantumSingularity, TransitionBurp}) {
    testing::ExpectCleanFailuresAtEveryHook(effect, current.get(), next.get());
  }
  EXPECT_EQ(leaks.LeakedBlocks(), 0);
}

TEST_F(Distortion, TableRowsCallTheseEffects) {
  EXPECT_EQ(kTransitionTable[FindTransition("Burp")].function, &TransitionBurp);
  EXPECT_EQ(kTransitionTable[FindTransition("Quantum singularity")].function,
            &TransitionQuantumSingularity);
}

}  // namespace
}  // namespace segora
