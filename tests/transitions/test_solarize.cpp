// SPDX-License-Identifier: MIT
// "Solarize" and "Hurricane": the inversion threshold, the one-sided kernel and its automatic
// length, the motion blur against a pixel-by-pixel reference and by its impulse response, the
// strength stack's replay, the frame sequences and the failure paths.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "settings/settings.h"
#include "support/fixtures.h"
#include "transitions/effect_harness.h"
#include "transitions/effect_support.h"
#include "transitions/random_image.h"
#include "transitions/solarize.h"
#include "transitions/transition.h"

namespace segora {
namespace {

using namespace testing;  // NOLINT: fixtures and harness

// Tests in this suite write to g_settings, and some, such as SolarizeThresholdsRiseAndFall, start
// out relying on its default step and intensity, so no test may count on values left by another.
class SolarizeHurricane : public testing::EffectTest {};

// The motion blur exactly as defined: its own kernel and offsets, one ReadPixel per tap.
ImageHandle ReferenceMotionBlur(ImageHandle image, int radius, int sigma, int angle, uint32_t bg) {
  // Each weight sums three samples of a Gaussian, taken at k, k + 1/3 and k + 2/3; i counts
  // thirds, hence 18 = 2 * 3 * 3 in the divisor. With m = 3 and sigma 1 the sums are about 2.747,
  // 1.267 and 0.230, which divided by their total give 0.647, 0.299 and 0.054. Sigma must not be
  // 0.
  auto kernel = [sigma](int m) {
    std::vector<double> w(m, 0.0);
    for (int i = 0; i < 3 * m; ++i)
      w[i / 3] += std::exp(-static_cast<double>(i * i) / (18.0 * sigma * sigma));
    double sum = 0;
    for (double v : w) sum += v;
    for (double& v : w) v /= sum;
    return w;
  };
  std::vector<double> w;
  if (radius > 0) {
    w = kernel(2 * radius + 1);
  } else {
    std::vector<double> previous;
    // Automatic length tries 3, 5, 7 and so on until the last weight is worth less than one level
    // of 255, then steps back to the length before. If 3 is already too long there is nothing to
    // step back to, and the three weights stay.
    for (int m = 3;; m += 2) {
      w = kernel(m);
      if (static_cast<int>(255 * w.back()) <= 0) {
        if (!previous.empty()) w = previous;
        break;
      }
      previous = w;
    }
  }
  const int m = static_cast<int>(w.size());
  // The direction is cut to whole numbers, so at angle 90 the tiny non-zero cosine becomes Y = 0
  // and the samples stay on one row. With m at least 3, the larger of X and Y is at least 2 in
  // size, so the square root below is never 0.
  const int X = static_cast<int>(std::sin(angle * M_PI / 180) * m);
  const int Y = static_cast<int>(std::cos(angle * M_PI / 180) * m);
  BlockLock in(image);
  const auto* h = in.as<const DibHeader>();
  ImageHandle out = CreateImage(h->width, h->height, nullptr, 24);
  BlockLock lock(out);
  for (int y = 0; y < h->height; ++y) {
    for (int x = 0; x < h->width; ++x) {
      double sum[3] = {0, 0, 0};
      for (int k = 0; k < m; ++k) {
        // Offsets are truncated toward zero, not rounded, so neighbouring samples can fall on the
        // same pixel. Oy is subtracted from y, which makes a positive Y point to smaller row
        // numbers.
        const int ox = static_cast<int>(k * X / std::sqrt(static_cast<double>(X * X + Y * Y)));
        const int oy = static_cast<int>(k * Y / std::sqrt(static_cast<double>(X * X + Y * Y)));
        uint32_t v = ReadPixel(h, x + ox, y - oy);
        // Samples beyond the image take the matt colour at their full weight; the weights are not
        // rescaled for the samples that lie inside.
        if (v == kNoPixel) v = bg;
        for (int c = 0; c < 3; ++c) sum[c] += w[k] * ChannelOf(v, c);
      }
      uint32_t v = 0;
      // The sum is truncated once, after all the samples have been added. Truncating each sample
      // would lose up to one level per tap and no longer match.
      for (int c = 0; c < 3; ++c) v |= static_cast<uint32_t>(static_cast<int>(sum[c])) << (8 * c);
      WritePixel(lock.as<DibHeader>(), x, y, v);
    }
  }
  return out;
}

TEST_F(SolarizeHurricane, SolarizeInvertsEveryByteBelowTheThreshold) {
  BlockLeakCheck leaks;
  // Every byte value appears in every channel.
  ImageHandle image = MakeImage24(256, 1, [](int x, int) {
    return static_cast<uint32_t>(x) | static_cast<uint32_t>(255 - x) << 8 |
           static_cast<uint32_t>((x * 7) & 0xFF) << 16;
  });
  // Thresholds of 0 and below must leave the picture alone, and 256 and above must invert every
  // byte. At 100, byte 99 becomes 156 while byte 100 stays 100, since the comparison is strict.
  for (int32_t threshold : {-5, 0, 1, 100, 255, 256, 1000}) {
    OwnedBlock out(SolarizeImage(image, threshold));
    ASSERT_NE(out.get(), 0u);
    for (int x = 0; x < 256; ++x) {
      const uint32_t in = PixelAt(image, x, 0), got = PixelAt(out.get(), x, 0);
      for (int c = 0; c < 3; ++c) {
        const int b = static_cast<int>(ChannelOf(in, c));
        ASSERT_EQ(static_cast<int>(ChannelOf(got, c)), b < threshold ? 255 - b : b)
            << "threshold " << threshold << " byte " << b;
      }
    }
  }
  FreeBlock(image);
  EXPECT_EQ(leaks.LeakedBlocks(), 0);
}

TEST_F(SolarizeHurricane, OneSidedKernelFallsOffAndSumsToOne) {
  // The caller supplies the room: five doubles hold the longest kernel asked for here, and also
  // the three weights written when the count is 0 or negative.
  double w[5];
  ASSERT_EQ(OneSidedKernel(w, 3, 1), 3);
  EXPECT_NEAR(w[0], 0.647299, 1e-6);
  EXPECT_NEAR(w[1], 0.298586, 1e-6);
  EXPECT_NEAR(w[2], 0.054115, 1e-6);
  ASSERT_EQ(OneSidedKernel(w, 5, 2), 5);
  const double expected[5] = {0.371019, 0.302402, 0.192835, 0.096201, 0.037542};
  for (int i = 0; i < 5; ++i) EXPECT_NEAR(w[i], expected[i], 1e-6) << i;
  EXPECT_EQ(OneSidedKernel(w, 0, 2), 3);  // a count of 0 or less means 3
  EXPECT_EQ(OneSidedKernel(w, -4, 2), 3);
}

TEST_F(SolarizeHurricane, KernelLengthGivenOrFoundAutomatically) {
  struct Case {
    int32_t radius, sigma, length;
  };
  // A positive radius gives 2 * radius + 1 weights whatever the spread, so 25 gives 51. Zero and
  // negative radii both ask for the automatic length, and a spread of 0 or less gives length 0
  // even when a radius is set.
  const Case cases[] = {
      {25, 10, 51},
      {300, 30, 601},
      {1, 5, 3},
      // Automatic: the longest kernel whose last weight still gives 255 * w >= 1.
      {0, 1, 3},
      {0, 5, 13},
      {-7, 10, 25},
      {0, 30, 59},
      {25, 0, 0},
      {0, -3, 0},  // no spread: no kernel
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MotionBlurLength(c.radius, c.sigma), c.length) << c.radius << ", " << c.sigma;
  }
}

TEST_F(SolarizeHurricane, MotionBlurMatchesReference) {
  BlockLeakCheck leaks;
  OwnedBlock image(NoiseImage(40, 30, 5));
  // The angles cover the four axes, slanted directions in each quadrant, and values outside 0 to
  // 359. Radius 25 needs 51 samples, more than the 40 columns or 30 rows, so the matt colour takes
  // part; its three channels differ, so swapped channels would show.
  for (int angle : {0, 30, 45, 90, 135, 180, 200, 270, 315, 359, 400, -45}) {
    for (int radius : {1, 3, 25, 0}) {
      for (int sigma : {5, 30}) {
        OwnedBlock got(MotionBlurImage(image.get(), radius, sigma, angle, 0x3366FF));
        OwnedBlock want(ReferenceMotionBlur(image.get(), radius, sigma, angle, 0x3366FF));
        ASSERT_NE(got.get(), 0u);
        EXPECT_TRUE(SameImage(got.get(), want.get()))
            << "angle " << angle << " radius " << radius << " sigma " << sigma;
      }
    }
  }
  // The picture must be gone before the leak count at the end of the test, which runs while this
  // variable is still in scope.
  image.reset();
  // Rows wider than the stretch the blur works in at a time.
  OwnedBlock wide(NoiseImage(301, 6, 9));
  for (int angle : {90, 270, 45, 160}) {
    OwnedBlock got(MotionBlurImage(wide.get(), 25, 10, angle, 0x808000));
    OwnedBlock want(ReferenceMotionBlur(wide.get(), 25, 10, angle, 0x808000));
    EXPECT_TRUE(SameImage(got.get(), want.get())) << "wide, angle " << angle;
  }
  wide.reset();
  EXPECT_EQ(leaks.LeakedBlocks(), 0);
}

// A single white pixel on black shows where each pixel's samples lie: pixel p gains 255 w[k]
// when the white pixel is its k-th sample.
TEST_F(SolarizeHurricane, MotionBlurDirectionFollowsTheAngle) {
  // With 11 weights the farthest sample is 10 pixels away, so the whole streak around the centre
  // at 30 fits in 61 pixels and none of it is cut off.
  const int size = 61, wx = 30, wy = 30;
  ImageHandle dot =
      MakeImage24(size, size, [](int x, int y) { return x == wx && y == wy ? 0xFFFFFFu : 0u; });
  double w[11];
  OneSidedKernel(w, 11, 30);
  struct Case {
    int angle, step_x, step_y;  // where the k-th sample's pixel lies from the white pixel
  };
  // Angle 90 samples to the right, so the pixels left of the dot see it; 0 samples above.
  const Case cases[] = {{90, -1, 0}, {0, 0, 1}, {180, 0, -1}, {270, 1, 0}};
  for (const Case& c : cases) {
    OwnedBlock out(MotionBlurImage(dot, 5, 30, c.angle, 0));
    int lit = 0;
    for (int y = 0; y < size; ++y)
      for (int x = 0; x < size; ++x) lit += PixelAt(out.get(), x, y) != 0;
    // Spread 30 keeps the 11 weights nearly equal, each worth well over one level, so every sample
    // leaves a visible pixel and the count equals the number of weights.
    EXPECT_EQ(lit, 11) << c.angle;
    for (int k = 0; k < 11; ++k) {
      const uint32_t v = static_cast<uint32_t>(static_cast<int>(255 * w[k]));
      EXPECT_EQ(PixelAt(out.get(), wx + k * c.step_x, wy + k * c.step_y), 0x010101u * v)
          << "angle " << c.angle << " k " << k;
    }
  }
  // Angle 45, 51 weights: X = Y = 36, offsets (0, 0), (0, 0), (1, 1), (2, 2), (2, 2), ... up
  // and to the right.
  double w51[51];
  OneSidedKernel(w51, 51, 30);
  OwnedBlock diagonal(MotionBlurImage(dot, 25, 30, 45, 0));
  // Samples 0 and 1 both land on the dot itself, so their weights are added before the cut to a
  // whole number; adding two truncated values could come out one lower.
  const uint32_t first_two = static_cast<uint32_t>(static_cast<int>(w51[0] * 255 + w51[1] * 255));
  EXPECT_EQ(PixelAt(diagonal.get(), wx, wy), 0x010101u * first_two);
  EXPECT_EQ(PixelAt(diagonal.get(), wx - 1, wy + 1), 0x010101u * static_cast<int>(255 * w51[2]));
  const uint32_t third_fourth =
      static_cast<uint32_t>(static_cast<int>(w51[3] * 255 + w51[4] * 255));
  EXPECT_EQ(PixelAt(diagonal.get(), wx - 2, wy + 2), 0x010101u * third_fourth);  // k = 3 and 4
  // The kernel is one-sided: the pixel up and to the right of the dot looks further away from it
  // and must stay black.
  EXPECT_EQ(PixelAt(diagonal.get(), wx + 1, wy - 1), 0u);
  FreeBlock(dot);
}

TEST_F(SolarizeHurricane, MattColourBleedsInFromBeyondTheEdge) {
  // Radius 25 at angle 90: the rightmost 50 columns reach past the edge.
  ImageHandle black = MakeImage24(80, 4, [](int, int) { return 0u; });
  OwnedBlock out(MotionBlurImage(black, 25, 30, 90, 0xFFFFFF));
  // The last of the 51 samples lies 50 columns to the right. From column 29 it reads column 79,
  // still inside; from column 30 it reads column 80, the first one outside.
  EXPECT_EQ(PixelAt(out.get(), 29, 2), 0u);
  EXPECT_NE(PixelAt(out.get(), 30, 2), 0u);
  // Each step to the right moves one more sample onto the white matt. Even the smallest of these
  // weights is worth more than one level, so the brightness must rise strictly despite truncation.
  for (int x = 31; x < 80; ++x)
    EXPECT_GT(PixelAt(out.get(), x, 2) & 0xFF, PixelAt(out.get(), x - 1, 2) & 0xFF) << x;
  FreeBlock(black);
}

TEST_F(SolarizeHurricane, MotionBlurRefusesAndFailsCleanly) {
  BlockLeakCheck leaks;
  OwnedBlock image(NoiseImage(12, 9, 2));
  EXPECT_EQ(MotionBlurImage(image.get(), 5, 0, 90, 0), 0u);  // no spread
  OwnedBlock palette_image(CreateImage(4, 4, nullptr, 8));
  EXPECT_EQ(MotionBlurImage(palette_image.get(), 5, 5, 90, 0), 0u);
  palette_image.reset();
  // This ties the test to the number of allocations: if the blur made fewer than four, the call
  // would succeed for the last n and the check would fail. An added allocation needs a higher
  // limit here to be covered.
  for (int n = 1; n <= 4; ++n) {  // output, kernel, offsets, work rows
    FailNthAllocation(n);
    EXPECT_EQ(MotionBlurImage(image.get(), 5, 5, 90, 0), 0u) << n;
    // The hook is switched off before the next round, so that a pending failure cannot hit an
    // unrelated allocation.
    FailNthAllocation(0);
  }
  image.reset();
  EXPECT_EQ(leaks.LeakedBlocks(), 0);
}

TEST_F(SolarizeHurricane, StrengthStackReplaysBackwardsThenRepeatsTheOldest) {
  // Step 43: weights 43 and 86 push; 129, 172 and 215 replay 86, 43 and 43.
  StrengthStack stack;
  // These are the strengths for weights 43 and 86 at full intensity, twice the weight. Four pops
  // follow two pushes, so the last two show that the oldest entry is never used up.
  PushStrength(&stack, 86);
  PushStrength(&stack, 172);
  EXPECT_EQ(PopStrength(&stack), 172);
  EXPECT_EQ(PopStrength(&stack), 86);
  EXPECT_EQ(PopStrength(&stack), 86);
  EXPECT_EQ(PopStrength(&stack), 86);
}

// Runs the effect from the gradient photographs and compares every in-between frame with the
// filter applied to the cross-fade at weight k * step, with the strength the table gives.
template <typename Filter>
void ExpectFilteredFrames(TransitionFunction effect, int32_t step,
                          const std::vector<int32_t>& strengths, Filter filter) {
  OwnedBlock current(testing::LoadPhotoSampled(0, 20));
  OwnedBlock next(testing::LoadPhotoSampled(1, 20));
  ASSERT_NE(current.get(), 0u);
  {
    EffectRun run(effect, current.get(), next.get(), 90, 4);
    ASSERT_EQ(run.result, 1);
    // Frame 0 is the unfiltered current picture, which is why there is one frame more than there
    // are strengths and why frame i uses strengths[i - 1]. The step passed in must equal the one
    // the effect reads from the settings, or the weights i * step will not line up.
    ASSERT_EQ(run.count(), static_cast<int>(strengths.size()) + 1);
    EXPECT_TRUE(SameImage(run.frame(0).image, current.get()));
    EXPECT_EQ(run.frame(0).delay, 90);
    for (int i = 1; i < run.count(); ++i) {
      OwnedBlock blend(CrossFade(current.get(), next.get(), i * step));
      OwnedBlock want(filter(blend.get(), strengths[i - 1]));
      EXPECT_TRUE(SameImage(run.frame(i).image, want.get())) << "frame " << i;
      EXPECT_EQ(run.frame(i).delay, 4);
    }
  }
}

// The first list is taken by value and extended, so callers can go on using their own copy.
std::vector<int32_t> Concat(std::vector<int32_t> a, const std::vector<int32_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST_F(SolarizeHurricane, SolarizeThresholdsRiseAndFall) {
  BlockLeakCheck leaks;
  auto solarize = [](ImageHandle blend, int32_t t) { return SolarizeImage(blend, t); };
  std::vector<int32_t> up, down;
  // At the default intensity the threshold equals the weight. Weights 5 to 125 rise, then 130 to
  // 250 replay the same 25 values backwards, so 125 appears twice in the middle.
  for (int t = 5; t <= 125; t += 5) up.push_back(t);
  for (int t = 125; t >= 5; t -= 5) down.push_back(t);
  ExpectFilteredFrames(TransitionSolarize, 5, Concat(up, down), solarize);

  struct Case {
    int32_t step, intensity;
    std::vector<int32_t> thresholds;
  };
  // The threshold is weight * intensity / 50: weight 64 gives 64 at intensity 50 and 128 at 100.
  // Weights up to and including 128 push a new value, later ones pop; with step 43 that is two
  // pushes and three pops, so the oldest value comes twice.
  const Case cases[] = {
      {43, 50, {43, 86, 86, 43, 43}},  // one frame more in the second half
      {64, 100, {128, 256, 256}},      // weight 192 replays the peak of weight 128
      {64, 50, {64, 128, 128}},
  };
  for (const Case& c : cases) {
    g_settings.TransitionSolarizeStep = c.step;
    g_settings.TransitionSolarizeIntensity = c.intensity;
    ExpectFilteredFrames(TransitionSolarize, c.step, c.thresholds, solarize);
  }

  // 0.7 in single precision lies just below 0.7; the single-precision product 2e * k rounds
  // back up to 7e / 5, where a double product would give one less.
  g_settings.TransitionSolarizeStep = 5;
  g_settings.TransitionSolarizeIntensity = 70;
  up.clear();
  down.clear();
  // Weight 5i at intensity 70 gives threshold 7i, from 7 at weight 5 up to 175 at weight 125.
  for (int i = 1; i <= 25; ++i) up.push_back(7 * i);
  for (int i = 25; i >= 1; --i) down.push_back(7 * i);
  ExpectFilteredFrames(TransitionSolarize, 5, Concat(up, down), solarize);
  EXPECT_EQ(leaks.LeakedBlocks(), 0);
}

TEST_F(SolarizeHurricane, SolarizeAtFullIntensityInvertsEverythingAtWeight128) {
  g_settings.TransitionSolarizeStep = 32;
  g_settings.TransitionSolarizeIntensity = 100;
  OwnedBlock current(testing::LoadPhotoSampled(2, 20));
  OwnedBlock next(testing::LoadPhotoSampled(3, 20));
  EffectRun run(TransitionSolarize, current.get(), next.get());
  ASSERT_EQ(run.result, 1);
  ASSERT_EQ(run.count(), 8);  // weights 32 .. 224
  OwnedBlock blend(CrossFade(current.get(), next.get(), 128));
  // Frame 4 has weight 4 * 32 = 128, where the threshold reaches 256 and no byte escapes
  // inversion. Subtracting from 0xFFFFFF inverts the three channels independently, because no byte
  // can borrow from the next.
  const ImageHandle frame = run.frame(4).image;
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 32; ++x)
      ASSERT_EQ(PixelAt(frame, x, y), 0xFFFFFFu - PixelAt(blend.get(), x, y));
}

TEST_F(SolarizeHurricane, HurricaneSpreadRisesAndFalls) {
  BlockLeakCheck leaks;
  // Step 10: sigma 6, 8, ..., 28 for weights 10 .. 120, back down for 130 .. 240, 6 again.
  std::vector<int32_t> up, down;
  // The spread is 4 + weight / 5, so weight 10 gives 6 and weight 120 gives 28.
  for (int s = 6; s <= 28; s += 2) up.push_back(s);
  for (int s = 28; s >= 6; s -= 2) down.push_back(s);
  // Weight 250 is the thirteenth pop after only twelve pushes, so the stack repeats its oldest
  // value.
  down.push_back(6);
  ExpectFilteredFrames(TransitionHurricane, 10, Concat(up, down), [](ImageHandle blend, int32_t s) {
    return MotionBlurImage(blend, 25, s, 90, 0xCCCCCC);
  });
  // Every value differs from the defaults checked above, so an effect that ignored one of these
  // settings would be caught. With step 20 there are six pushes and six pops, and no value is
  // repeated at the end.
  g_settings.TransitionMotionBlurStep = 20;
  g_settings.TransitionMotionBlurAngle = 210;
  g_settings.TransitionMotionBlurRadius = 7;
  g_settings.TransitionMattcolour = 0x0000FF;
  ExpectFilteredFrames(
      TransitionHurricane, 20, {8, 12, 16, 20, 24, 28, 28, 24, 20, 16, 12, 8},
      [](ImageHandle blend, int32_t s) { return MotionBlurImage(blend, 7, s, 210, 0x0000FF); });
  EXPECT_EQ(leaks.LeakedBlocks(), 0);
}

TEST_F(SolarizeHurricane, SettingsOutsideTheDialogRangeAreHeldToIt) {
  OwnedBlock current(testing::LoadPhotoSampled(4, 40));
  OwnedBlock next(testing::LoadPhotoSampled(5, 40));
  struct Case {
    TransitionFunction effect;
    int32_t Settings::*field;
    int32_t odd, in_range;
  };
  // The expected ranges are 2 to 64 for the solarize step, 10 to 100 for its intensity, 2 to 20
  // for the blur step and at most 300 for the blur radius. A change to those limits must be
  // matched here.
  const Case cases[] = {
      {TransitionSolarize, &Settings::TransitionSolarizeStep, 0, 2},  // 0 would never finish
      {TransitionSolarize, &Settings::TransitionSolarizeStep, -9, 2},
      {TransitionSolarize, &Settings::TransitionSolarizeStep, 500, 64},
      {TransitionSolarize, &Settings::TransitionSolarizeIntensity, 2000000000, 100},
      {TransitionSolarize, &Settings::TransitionSolarizeIntensity, 0, 10},
      {TransitionHurricane, &Settings::TransitionMotionBlurStep, 0, 2},
      {TransitionHurricane, &Settings::TransitionMotionBlurStep, 99, 20},
      {TransitionHurricane, &Settings::TransitionMotionBlurRadius, 1000000, 300},
  };
  for (const Case& c : cases) {
    // Starting from defaults keeps one case's odd value out of the next. The radius case then
    // takes the largest blur step, for fewer frames; the step cases must not, as they set that
    // field themselves.
    g_settings = Settings{};
    if (c.effect == TransitionHurricane && c.field != &Settings::TransitionMotionBlurStep)
      g_settings.TransitionMotionBlurStep = 20;
    ExpectSettingActsAs(c.effect, current.get(), next.get(), c.field, c.odd, c.in_range);
  }
}

TEST_F(SolarizeHurricane, EveryFailureReleasesEverything) {
  // Large steps and a short kernel keep each run small, 7 and 12 in-between frames with 11 blur
  // weights, since the effect is run again for each failure point.
  g_settings.TransitionSolarizeStep = 32;
  g_settings.TransitionMotionBlurStep = 20;
  g_settings.TransitionMotionBlurRadius = 5;
  // The pictures are still alive at the final count, so they have to be loaded before the leak
  // check starts.
  OwnedBlock current(testing::LoadPhotoSampled(0, 40)), next(testing::LoadPhotoSampled(3, 40));
  BlockLeakCheck leaks;
  for (TransitionFunction effect : {TransitionSolarize, TransitionHurricane}) {
    testing::ExpectCleanFailuresAtEveryHook(effect, current.get(), next.get());
  }
  EXPECT_EQ(leaks.LeakedBlocks(), 0);
}

// This checks that each effect can be reached by its name in the table, which the other tests
// bypass by calling the functions directly.
TEST_F(SolarizeHurricane, TableRowsCallTheseEffects) {
  EXPECT_EQ(kTransitionTable[FindTransition("Solarize")].function, &TransitionSolarize);
  EXPECT_EQ(kTransitionTable[FindTransition("Hurricane")].function, &TransitionHurricane);
}

}  // namespace
}  // namespace segora
