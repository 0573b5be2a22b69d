// SPDX-License-Identifier: MIT
// "Liquid metal" and "Submerge": the ripple against a pixel-by-pixel reference, the flood's
// luminance rule, the amount history with its held delays, the water levels of every frame
// and the failure paths.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "settings/settings.h"
#include "support/fixtures.h"
#include "transitions/effect_harness.h"
#include "transitions/liquid.h"
#include "transitions/random_image.h"
#include "transitions/transition.h"

namespace segora {
namespace {

using namespace testing;  // NOLINT: fixtures and harness

// Tests here write to g_settings and do not put it back, while others count on the defaults, such
// as the 26 frames of a step of 10. So each test needs default settings when it starts.
class LiquidSubmerge : public testing::EffectTest {};

// The ripple exactly as defined, one ReadPixel per neighbour.
ImageHandle ReferenceRipple(ImageHandle source, double a, int center_x, int center_y) {
  BlockLock in(source);
  const auto* h = in.as<const DibHeader>();
  const int w = h->width, ht = h->height;
  ImageHandle out = CreateImage(w, ht, nullptr, 24);
  BlockLock lock(out);
  // Both terms are truncated to whole hundredths, so tiny changes in a can vanish or jump a step.
  // For a = 2 the amplitude is (15860 + 70) * 0.01 = 159.3 and the wavelength (1200 + 400) * 0.01
  // = 16. At a = -0.5 the amplitude turns negative (-38.95) but the wavelength is still 1, so the
  // division by it below holds.
  const double amplitude = (static_cast<int>(a * 7930) + 70) * 0.01;
  const double wavelength = (static_cast<int>(a * 600) + 400) * 0.01;
  // The centre is a percentage offset with 100 as the middle. The product is divided as an integer
  // and truncates towards zero: width 47 with centre 73 gives -1269 / 100 = -12, so cx is 23.5 -
  // 12 = 11.5. Floating-point division here would move the ripple.
  const double cx = w * 0.5 + (center_x - 100) * w / 100;
  const double cy = ht * 0.5 + (center_y - 100) * ht / 100;
  // The distance runs to the bottom-right corner whatever the centre is. The small addend keeps
  // the divisor above zero when the centre lies on that very corner.
  const double rmax = std::hypot(w - cx, ht - cy) + 0.0001;
  for (int i = 0; i < ht; ++i) {
    for (int j = 0; j < w; ++j) {
      const double dx = j - cx, dy = i - cy, r = std::sqrt(dx * dx + dy * dy);
      double shift = std::sin(r / wavelength * 2 * M_PI + 1.8) * amplitude;
      // The ripple fades with distance and reaches zero at rmax. The factor is not clamped: with
      // the centre near the right edge, pixels on the left lie beyond rmax, the factor goes
      // negative and the shift changes sign.
      shift = (1 - r / rmax) * 0.15 * shift;
      // The same shift is added to x and y, so pixels move along the diagonal and not outwards
      // from the centre. The clamp keeps the sample position on the image.
      const double sx = std::clamp(cx + dx + shift, 0.0, w - 1.0);
      const double sy = std::clamp(cy + dy + shift, 0.0, ht - 1.0);
      const int x0 = static_cast<int>(sx), y0 = static_cast<int>(sy);
      const double fx = std::fmod(sx, 1), fy = std::fmod(sy, 1);
      // At the last column or row the neighbour at x0 + 1 or y0 + 1 is off the image and reads as
      // kNoPixel. Its weight is then exactly 0, because the clamp left a whole number, so the 0
      // used in its place does not darken the edge.
      auto read = [&](int x, int y) {
        const uint32_t v = ReadPixel(h, x, y);
        return v == kNoPixel ? 0u : v;
      };
      const uint32_t p00 = read(x0, y0), p10 = read(x0 + 1, y0);
      const uint32_t p01 = read(x0, y0 + 1), p11 = read(x0 + 1, y0 + 1);
      uint32_t v = 0;
      for (int c = 0; c < 4; ++c) {
        const float top = static_cast<float>((1 - fx) * ChannelOf(p00, c) + fx * ChannelOf(p10, c));
        const float bottom =
            static_cast<float>((1 - fx) * ChannelOf(p01, c) + fx * ChannelOf(p11, c));
        // The vertical mix is computed in double and truncated, not rounded, so a result just
        // below a whole number loses one step.
        v |= static_cast<uint32_t>(static_cast<int>((1 - fy) * top + fy * bottom)) << (8 * c);
      }
      WritePixel(lock.as<DibHeader>(), j, i, v);
    }
  }
  return out;
}

// Odd sizes exercise the truncating centre division, and 20 x 41 a picture taller than wide.
// Amount 2.8125 is the peak that the default settings reach (3 * 120 / 128), and -0.5 covers a
// negative amplitude.
TEST_F(LiquidSubmerge, RippleMatchesReference) {
  BlockLeakCheck leaks;
  struct Size {
    int w, h;
  };
  for (const Size s : {Size{48, 36}, Size{47, 35}, Size{20, 41}}) {
    OwnedBlock image(NoiseImage(s.w, s.h, static_cast<unsigned>(s.w)));
    for (double amount : {0.0, 0.3, 2.8125, 2.0, 6.0, -0.5}) {
      struct Centre {
        int x, y;
      };
      for (const Centre c : {Centre{100, 100}, Centre{50, 50}, Centre{150, 120}, Centre{73, 131}}) {
        OwnedBlock got(RippleImage(image.get(), amount, c.x, c.y));
        OwnedBlock want(ReferenceRipple(image.get(), amount, c.x, c.y));
        ASSERT_NE(got.get(), 0u);
        EXPECT_TRUE(SameImage(got.get(), want.get()))
            << s.w << "x" << s.h << " amount " << amount << " centre " << c.x << "/" << c.y;
      }
    }
  }
  EXPECT_EQ(leaks.LeakedBlocks(), 0);
}

// Where neighbours are equal, (1 - fx) v + fx v in double often lands a hair below v; held in
// single precision it is v again, and the truncated result keeps v instead of dropping to
// v - 1. Noise rarely has equal neighbours, flat fields and photographs have them everywhere.
TEST_F(LiquidSubmerge, RippleHoldsTheRowMixesInSinglePrecision) {
  BlockLeakCheck leaks;
  ImageHandle flat = MakeImage24(40, 30, [](int, int) { return 0xFF7F33u; });
  ImageHandle bands =
      MakeImage24(40, 30, [](int x, int) { return x < 20 ? 0x646464u : 0xC8C8C8u; });
  ImageHandle photo = testing::LoadPhotoSampled(0, 16);
  ASSERT_NE(photo, 0u);
  // These are plain handles without an owner, so each is freed at the end of its own round, before
  // the leak count is read.
  for (ImageHandle image : {flat, bands, photo}) {
    for (double amount : {0.3, 2.8125, 6.0}) {
      OwnedBlock got(RippleImage(image, amount, 100, 100));
      OwnedBlock want(ReferenceRipple(image, amount, 100, 100));
      EXPECT_TRUE(SameImage(got.get(), want.get())) << "amount " << amount;
    }
    FreeBlock(image);
  }
  EXPECT_EQ(leaks.LeakedBlocks(), 0);
}

TEST_F(LiquidSubmerge, RippleRefusesOtherDepthsAndFailsCleanly) {
  BlockLeakCheck leaks;
  OwnedBlock palette_image(CreateImage(8, 8, nullptr, 8));
  EXPECT_EQ(RippleImage(palette_image.get(), 1.0, 100, 100), 0u);
  // The leak count at the end covers this image too, so it has to be released before then.
  palette_image.reset();
  ImageHandle image = MakeImage24(8, 8, [](int x, int y) { return 0x10203u * (x + y); });
  // RippleImage must return 0 whichever of its first two allocations or first four locks fails,
  // and must give back what it had already taken. The hook is set back to 0 each time so that it
  // cannot affect the calls that follow.
  for (int n = 1; n <= 2; ++n) {
    FailNthAllocation(n);
    EXPECT_EQ(RippleImage(image, 1.0, 100, 100), 0u) << n;
    FailNthAllocation(0);
  }
  for (int n = 1; n <= 4; ++n) {
    FailNthLock(n);
    EXPECT_EQ(RippleImage(image, 1.0, 100, 100), 0u) << n;
    FailNthLock(0);
  }
  FreeBlock(image);
  EXPECT_EQ(leaks.LeakedBlocks(), 0);
}

TEST_F(LiquidSubmerge, FloodCoversPixelsDarkerThanTheLevel) {
  // Luminance R * 77 / 255 + G * 150 / 255 + B * 28 / 255, each term truncated on its own
  // (0x040404 has luminance 3, not 4).
  struct Pixel {
    uint32_t colour;
    int luminance;
  };
  // Colours hold red in the low byte, so 0x0000FF is red with luminance 77. Grey 0x808080 gives 38
  // + 75 + 14 = 127, one less than its channel value, because of the separate truncation.
  const Pixel pixels[] = {{0xFFFFFF, 255}, {0x000000, 0},   {0x0000FF, 77}, {0x00FF00, 150},
                          {0xFF0000, 28},  {0x808080, 127}, {0x010101, 0},  {0x040404, 3}};
  const int n = static_cast<int>(std::size(pixels));
  ImageHandle image = MakeImage24(n, 1, [&](int x, int) { return pixels[x].colour; });
  const uint32_t water = 0x946B41;
  // The levels come in pairs, each luminance and the next value up, to pin the strict comparison:
  // a pixel of luminance 77 stays dry at level 77 and floods at 78. Level 0 floods nothing and
  // only 256 covers white.
  for (int level : {0, 1, 3, 4, 28, 29, 77, 78, 127, 128, 150, 151, 255, 256}) {
    OwnedBlock out(FloodImage(image, level, water));
    for (int x = 0; x < n; ++x) {
      EXPECT_EQ(PixelAt(out.get(), x, 0), pixels[x].luminance < level ? water : pixels[x].colour)
          << "level " << level << " colour " << std::hex << pixels[x].colour;
    }
  }
  FreeBlock(image);
}

// Expects one untouched copy of the current image holding the pause, then one frame per level,
// flooding the current image and surfacing the next. No clean copy of the next image follows. The
// colour is read from g_settings here, so callers set it first. A failed ASSERT leaves only this
// helper, not the calling test.
void ExpectSubmergeFrames(ImageHandle current, ImageHandle next, const std::vector<int>& flooding,
                          const std::vector<int>& surfacing) {
  const uint32_t water = static_cast<uint32_t>(g_settings.TransitionSubmergeColor);
  EffectRun run(TransitionSubmerge, current, next, 40, 7);
  ASSERT_EQ(run.result, 1);
  ASSERT_EQ(run.count(), static_cast<int>(flooding.size() + surfacing.size()) + 1);
  EXPECT_TRUE(SameImage(run.frame(0).image, current));
  EXPECT_EQ(run.frame(0).delay, 40);
  int i = 1;
  for (int level : flooding) {
    OwnedBlock want(FloodImage(current, level, water));
    EXPECT_TRUE(SameImage(run.frame(i).image, want.get())) << "flooding " << level;
    EXPECT_EQ(run.frame(i++).delay, 7);
  }
  for (int level : surfacing) {
    OwnedBlock want(FloodImage(next, level, water));
    EXPECT_TRUE(SameImage(run.frame(i).image, want.get())) << "surfacing " << level;
    EXPECT_EQ(run.frame(i++).delay, 7);
  }
}

TEST_F(LiquidSubmerge, SubmergeFloodsThenSurfaces) {
  BlockLeakCheck leaks;
  OwnedBlock current(testing::LoadPhotoSampled(2, 20));
  OwnedBlock next(testing::LoadPhotoSampled(3, 20));
  std::vector<int> flooding, surfacing;
  // The water rises in steps while the level is below 255, then falls from 255 minus the step.
  // With step 50 that gives 50 to 250 and then 205 down to 5, so the way down does not reuse the
  // levels of the way up.
  for (int t = 10; t <= 250; t += 10) flooding.push_back(t);
  for (int t = 245; t >= 5; t -= 10) surfacing.push_back(t);
  ExpectSubmergeFrames(current.get(), next.get(), flooding,
                       surfacing);  // 25 + 25 with the defaults
  g_settings.TransitionSubmergeStep = 50;
  g_settings.TransitionSubmergeColor = 0x00FF00;
  ExpectSubmergeFrames(current.get(), next.get(), {50, 100, 150, 200, 250}, {205, 155, 105, 55, 5});
  current.reset();
  next.reset();
  EXPECT_EQ(leaks.LeakedBlocks(), 0);
}

// The highest level is 250, below white's luminance of 255, and the lowest is 5, above black's 0.
// So neither pixel changes over the 50 water frames; frame 0 is the plain copy and is skipped.
TEST_F(LiquidSubmerge, WhiteNeverFloodsAndBlackIsWaterThroughout) {
  // Pixel 0 is white, pixel 1 black, in both pictures.
  auto colours = [](int x, int) { return x == 0 ? 0xFFFFFFu : x == 1 ? 0u : 0x808080u; };
  ImageHandle current = MakeImage24(3, 1, colours), next = MakeImage24(3, 1, colours);
  EffectRun run(TransitionSubmerge, current, next);
  ASSERT_EQ(run.result, 1);
  ASSERT_EQ(run.count(), 51);
  for (int i = 1; i < run.count(); ++i) {
    EXPECT_EQ(PixelAt(run.frame(i).image, 0, 0), 0xFFFFFFu) << i;
    EXPECT_EQ(PixelAt(run.frame(i).image, 1, 0), 0x946B41u) << i;
  }
  FreeBlock(current);
  FreeBlock(next);
}

// What one in-between frame should show: the ripple amount handed to RippleImage and the delay
// after any holding.
struct RippleFrame {
  double amount;
  int32_t delay;
};

void ExpectLiquidFrames(ImageHandle current, ImageHandle next, int32_t step,
                        const std::vector<RippleFrame>& frames) {
  EffectRun run(TransitionLiquidMetal, current, next, 60, 5);
  ASSERT_EQ(run.result, 1);
  ASSERT_EQ(run.count(), static_cast<int>(frames.size()) + 1);
  EXPECT_TRUE(SameImage(run.frame(0).image, current));
  EXPECT_EQ(run.frame(0).delay, 60);
  for (int i = 1; i < run.count(); ++i) {
    // The blend weight keeps growing by one step per frame while the ripple amount rises and falls
    // again, so only the first half of the run swells. With step 10, frame 25 is blended at weight
    // 250.
    OwnedBlock blend(CrossFade(current, next, i * step));
    ImageHandle want =
        RippleImage(blend.get(), frames[i - 1].amount, g_settings.TransitionLiquidMetalCenterX,
                    g_settings.TransitionLiquidMetalCenterY);
    EXPECT_TRUE(SameImage(run.frame(i).image, want)) << "frame " << i;
    EXPECT_EQ(run.frame(i).delay, frames[i - 1].delay) << "frame " << i;
    FreeBlock(want);
  }
}

TEST_F(LiquidSubmerge, LiquidMetalRipplesSwellAndCalmWithHeldDelays) {
  BlockLeakCheck leaks;
  OwnedBlock current(testing::LoadPhotoSampled(0, 20));
  OwnedBlock next(testing::LoadPhotoSampled(4, 20));
  // Step 10, viscosity 300: amounts 3 t / 128 for t = 10 .. 120, then back from 120 / 128 and
  // 10 / 128 once more. half = 12: frames with 7 .. 12 amounts stored last 10 .. 15.
  std::vector<RippleFrame> frames;
  // The held delay is d + 2 * d * k / half in integer arithmetic, once k is above half / 2. With d
  // = 5 and half = 12, k = 7 gives 5 + 70 / 12 = 10 and k = 12 gives 15, while k = 6 still gives
  // the plain 5.
  const int32_t rising_delays[12] = {5, 5, 5, 5, 5, 5, 10, 11, 12, 13, 14, 15};
  for (int k = 1; k <= 12; ++k) frames.push_back({3.0 * (10 * k) / 128, rising_delays[k - 1]});
  const int32_t falling_delays[13] = {14, 13, 12, 11, 10, 5, 5, 5, 5, 5, 5, 5, 5};
  // Here k is the number of stored amounts left after the newest is taken back, and the delay
  // follows that number. So the peak amount shows twice, first with delay 15 and then with 14. At
  // k = -1 nothing is left to take, and the first amount is used again.
  for (int k = 11; k >= -1; --k) {
    frames.push_back({3.0 * (10 * (std::max(k, 0) + 1)) / 128, falling_delays[11 - k]});
  }
  ExpectLiquidFrames(current.get(), next.get(), 10, frames);

  // The centre at the top-left corner.
  g_settings.TransitionLiquidMetalCenterX = 50;
  g_settings.TransitionLiquidMetalCenterY = 50;
  // The same list serves again because the centre alters only where pixels are sampled from, not
  // the amounts or delays.
  ExpectLiquidFrames(current.get(), next.get(), 10, frames);
  current.reset();
  next.reset();
  EXPECT_EQ(leaks.LeakedBlocks(), 0);
}

TEST_F(LiquidSubmerge, LiquidMetalAmountsAreSinglePrecision) {
  BlockLeakCheck leaks;
  // Viscosity 204 is 2.0399999619 in single precision, so the first amount t / 128 x v at
  // t = 16 is 0.2549999952 and trunc(600 a) is 152, where the double 0.255 gives 153.
  g_settings.TransitionLiquidMetalStep = 16;
  g_settings.TransitionLiquidMetalViscosity = 204;
  OwnedBlock current(testing::LoadPhotoSampled(2, 20));
  OwnedBlock next(testing::LoadPhotoSampled(5, 20));
  const float v = static_cast<float>(204 * 0.01);
  // t * 0.0078125f is exact, being a division by 128, so the only rounding to single precision
  // comes from v and from the product with it.
  auto amount = [v](int t) { return static_cast<double>(static_cast<float>(t * 0.0078125f) * v); };
  // half = 15 / 2 = 7: frames that leave 4 .. 8 amounts stored are held, 5 + 10 k / 7.
  std::vector<RippleFrame> frames;
  // Weights up to 128 still count as rising, so 8 amounts are stored although half is 7. The last
  // delay therefore passes three times the base: 5 + 80 / 7 = 16.
  const int32_t rising_delays[8] = {5, 5, 5, 10, 12, 13, 15, 16};
  for (int k = 1; k <= 8; ++k) frames.push_back({amount(16 * k), rising_delays[k - 1]});
  const int32_t falling_delays[7] = {15, 13, 12, 10, 5, 5, 5};
  // Only 7 falling frames fit (t = 144 to 240), so the run ends on the second stored amount and
  // the first is not replayed.
  for (int k = 7; k >= 1; --k) frames.push_back({amount(16 * (k + 1)), falling_delays[7 - k]});
  ExpectLiquidFrames(current.get(), next.get(), 16, frames);
  {
    EffectRun run(TransitionLiquidMetal, current.get(), next.get());
    ASSERT_EQ(run.result, 1);
    OwnedBlock blend(CrossFade(current.get(), next.get(), 16));
    OwnedBlock in_double(RippleImage(blend.get(), 16 / 128.0 * 2.04, 100, 100));
    // Shows that the precision matters in the pixels: the wavelength is 5.52 in single and 5.53 in
    // double. Without this check the comparison above could pass with either.
    EXPECT_FALSE(SameImage(run.frame(1).image, in_double.get()));
  }
  current.reset();
  next.reset();
  EXPECT_EQ(leaks.LeakedBlocks(), 0);
}

TEST_F(LiquidSubmerge, LiquidMetalStepTwoPeaksAtWeight128) {
  g_settings.TransitionLiquidMetalStep = 2;
  g_settings.TransitionLiquidMetalViscosity = 200;
  OwnedBlock current(testing::LoadPhotoSampled(1, 40));
  OwnedBlock next(testing::LoadPhotoSampled(5, 40));
  EffectRun run(TransitionLiquidMetal, current.get(), next.get());
  ASSERT_EQ(run.result, 1);
  // The weights run from 2 to 254, and the opening copy makes it 128 frames.
  ASSERT_EQ(run.count(), 128);  // 127 in-between frames
  // t = 128 after 64 pushes: amount 1.0 x 2; half = 63, delay 5 + 5 * 64 * 2 / 63 = 15.
  OwnedBlock blend(CrossFade(current.get(), next.get(), 128));
  OwnedBlock peak(RippleImage(blend.get(), 2.0, 100, 100));
  EXPECT_TRUE(SameImage(run.frame(64).image, peak.get()));
  EXPECT_EQ(run.frame(64).delay, 15);
  EXPECT_EQ(run.frame(65).delay, 15);  // t = 130 replays k = 63: 5 + 630 / 63
  EXPECT_EQ(run.frame(1).delay, 5);
  EXPECT_EQ(run.frame(127).delay, 5);
}

// The override dialog stores an item's Delay unclamped, so the held delay d + 2 d k / half
// must not overflow on the way: with d = 100000000 the product 2 d k alone passes 2^31.
TEST_F(LiquidSubmerge, HeldDelaysOfLargeDelaysDoNotOverflow) {
  ImageHandle current = MakeImage24(6, 4, [](int x, int y) { return 0x030201u * (x + y); });
  ImageHandle next = MakeImage24(6, 4, [](int x, int) { return 0x102030u * x; });
  struct Case {
    int32_t delay;
    int32_t at_peak;  // frame 12 (t = 120, k = 12, half = 12): d + 2 d
    int32_t after;    // frame 13 (k = 11): d + 22 d / 12
  };
  // For d = 100000000 and k = 11 the extra is 2200000000 / 12 = 183333333, which fits once
  // divided, so the sum must come out exact. The other two rows pass the 32-bit range in either
  // direction and stop at its ends.
  const Case cases[] = {
      {100000000, 300000000, 283333333},
      {2000000000, INT32_MAX, INT32_MAX},   // the sum itself no longer fits: held at the top
      {-2000000000, INT32_MIN, INT32_MIN},  // an unsigned entry above 2^31 reads negative
  };
  for (const Case& c : cases) {
    EffectRun run(TransitionLiquidMetal, current, next, 60, c.delay);
    ASSERT_EQ(run.result, 1);
    ASSERT_EQ(run.count(), 26);
    // At k = 1 the frame is not held, so the item's delay must come through unchanged, negative
    // values included.
    EXPECT_EQ(run.frame(1).delay, c.delay);
    EXPECT_EQ(run.frame(12).delay, c.at_peak) << c.delay;
    EXPECT_EQ(run.frame(13).delay, c.after) << c.delay;
  }
  FreeBlock(current);
  FreeBlock(next);
}

TEST_F(LiquidSubmerge, SettingsOutsideTheDialogRangeAreHeldToIt) {
  OwnedBlock current(testing::LoadPhotoSampled(2, 40));
  OwnedBlock next(testing::LoadPhotoSampled(4, 40));
  // Each row pairs a value outside the range with the limit it must behave like: 2 to 50 for both
  // steps, 200 to 600 for viscosity and 50 to 150 for the centre.
  struct Case {
    TransitionFunction effect;
    int32_t Settings::*field;
    int32_t odd, in_range;
  };
  const Case cases[] = {
      {TransitionLiquidMetal, &Settings::TransitionLiquidMetalStep, 0, 2},     // never finishes
      {TransitionLiquidMetal, &Settings::TransitionLiquidMetalStep, 200, 50},  // half = 0
      {TransitionLiquidMetal, &Settings::TransitionLiquidMetalViscosity, -1000, 200},
      {TransitionLiquidMetal, &Settings::TransitionLiquidMetalViscosity, 100000, 600},
      {TransitionLiquidMetal, &Settings::TransitionLiquidMetalCenterX, 1000000000, 150},
      {TransitionLiquidMetal, &Settings::TransitionLiquidMetalCenterY, -1000000000, 50},
      {TransitionSubmerge, &Settings::TransitionSubmergeStep, 0, 2},
      {TransitionSubmerge, &Settings::TransitionSubmergeStep, -3, 2},
      {TransitionSubmerge, &Settings::TransitionSubmergeStep, 300, 50},
  };
  for (const Case& c : cases) {
    // Starts every row from the defaults, so a field set for one row does not carry over into the
    // next.
    g_settings = Settings{};
    ExpectSettingActsAs(c.effect, current.get(), next.get(), c.field, c.odd, c.in_range);
  }
}

TEST_F(LiquidSubmerge, EveryFailureReleasesEverything) {
  // A step of 25 leaves 10 in-between frames for the ripple and 20 for the flood, instead of 25
  // and 50, so there are fewer points at which to force a failure.
  g_settings.TransitionLiquidMetalStep = 25;
  g_settings.TransitionSubmergeStep = 25;
  OwnedBlock current(testing::LoadPhotoSampled(3, 40)), next(testing::LoadPhotoSampled(0, 40));
  // Declared after the two source images, which stay alive while the blocks are counted.
  BlockLeakCheck leaks;
  for (TransitionFunction effect : {TransitionLiquidMetal, TransitionSubmerge}) {
    testing::ExpectCleanFailuresAtEveryHook(effect, current.get(), next.get());
  }
  EXPECT_EQ(leaks.LeakedBlocks(), 0);
}

TEST_F(LiquidSubmerge, TableRowsCallTheseEffects) {
  // Rows are looked up by exact name, so a row renamed in the table has to be renamed here as
  // well.
  EXPECT_EQ(kTransitionTable[FindTransition("Liquid metal")].function, &TransitionLiquidMetal);
  EXPECT_EQ(kTransitionTable[FindTransition("Submerge")].function, &TransitionSubmerge);
}

}  // namespace
}  // namespace segora
