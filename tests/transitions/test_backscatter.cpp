// SPDX-License-Identifier: MIT
// "Backscatter (horizontal)" and "Backscatter (vertical)": the push, the seam line's colours,
// the scatter against a pixel-by-pixel reference that draws the same random numbers, the seam
// positions of every frame, repeatability by seed and the failure paths.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <utility>
#include <vector>

#include "settings/settings.h"
#include "support/fixtures.h"
#include "transitions/backscatter.h"
#include "transitions/effect_harness.h"
#include "transitions/random_image.h"
#include "transitions/transition.h"

namespace segora {
namespace {

using namespace testing;  // NOLINT: fixtures and harness

// Checks the two steps of a backscatter frame apart and then the whole effects. PushImages joins
// the next and the current image at a percentage; SparkleSeam paints a five-pixel line at a seam
// and scatters the pixels around it by random offsets. ReferenceSparkle restates the second step
// and must draw the same random numbers in the same order. ExpectedSeams lists percent and seam
// for the in-between frames, and ExpectBackscatterFrames walks that list after a single seeding,
// so it has to rebuild the frames from first to last.
class Backscatter : public testing::EffectTest {};

// Each channel is shifted on its own so that no bits slide into its neighbour. 0xFF33CC gives
// 0x7F1966 by 1 and 0x3F0C33 by 2; bits above the three channels are dropped.
uint32_t ShiftChannels(uint32_t v, int by) {
  return ChannelOf(v, 0) >> by | (ChannelOf(v, 1) >> by) << 8 | (ChannelOf(v, 2) >> by) << 16;
}

// The seam line and the scatter exactly as defined, one pixel read and write at a time.
void ReferenceSparkle(ImageHandle frame, int a, int n, uint32_t colour, PushDirection direction) {
  BlockLock lock(frame);
  auto* h = lock.as<DibHeader>();
  const uint32_t line[5] = {ShiftChannels(colour, 2), ShiftChannels(colour, 1), colour & 0xFFFFFF,
                            ShiftChannels(colour, 1), ShiftChannels(colour, 2)};
  // Offsets run from -e to n - 1 - e: -5 .. 4 for n = 10, -5 .. 5 for n = 11, only 0 for n = 1. n
  // must be at least 1, since the draws are taken modulo n.
  const int e = n / 2;
  if (direction == PushDirection::kVertical) {
    for (int i = 0; i < h->width; ++i)
      for (int k = 0; k < 5; ++k) WritePixel(h, i, a - 2 + k, line[k]);
    // The scatter works in place. A pixel thrown ahead of the scan is read again later and may
    // travel further, so the order of the loops is part of the result.
    for (int i = -n; i < n; ++i) {
      for (int j = 0; j < h->width; ++j) {
        // Both offsets are drawn before the read, even for positions off the image, and dx comes
        // before dy. Swapping the draws or skipping them off the image would change this pixel or
        // those after it.
        const int dx = static_cast<int>(NextRandom() % n) - e;
        const int dy = static_cast<int>(NextRandom() % n) - e;
        // Only the vertical scatter thins out long moves, and only a dy beyond n / 4 costs a third
        // draw. For n = 10 these are -5, -4, -3, 3 and 4; an odd number then drops the pixel. The
        // draw has to stay behind the &&, or the other offsets would use up numbers too.
        if (std::abs(dy) > n / 4 && NextRandom() % 2 == 1) continue;
        const uint32_t v = ReadPixel(h, j, a + i);
        // The pixel is copied, not moved: its old place keeps its colour until another one lands
        // there.
        if (v != kNoPixel) WritePixel(h, j + dx, a + i + dy, v);
      }
    }
  } else {
    for (int i = 0; i < h->height; ++i)
      for (int k = 0; k < 5; ++k) WritePixel(h, a - 2 + k, i, line[k]);
    // Rows stay the outer loop although the band now runs along x, so the numbers are handed out
    // in another pattern than in the vertical case. There is no third draw; each position takes
    // exactly two.
    for (int i = 0; i < h->height; ++i) {
      for (int j = -n; j < n; ++j) {
        const int dx = static_cast<int>(NextRandom() % n) - e;
        const int dy = static_cast<int>(NextRandom() % n) - e;
        const uint32_t v = ReadPixel(h, a + j, i);
        if (v != kNoPixel) WritePixel(h, a + j + dx, i + dy, v);
      }
    }
  }
}

// Each pixel carries its own address: x in the low byte, y in the next, the tag above. Both sides
// must stay within 256 and the tag clear of the low 16 bits, or two pixels could look alike.
ImageHandle Tagged(int w, int h, uint32_t tag) {
  return MakeImage24(w, h, [tag](int x, int y) { return tag | static_cast<uint32_t>(y << 8 | x); });
}

TEST_F(Backscatter, PushImagesPlacesNextAboveOrLeftOfCurrent) {
  BlockLeakCheck leaks;
  const int w = 8, h = 6;
  ImageHandle current = Tagged(w, h, 0x100000), next = Tagged(w, h, 0x200000);
  for (PushDirection d : {PushDirection::kVertical, PushDirection::kHorizontal}) {
    const bool vertical = d == PushDirection::kVertical;
    for (int32_t percent : {0, 25, 37, 50, 100}) {
      // No case yields this value, so a seam that is left unwritten shows up.
      int32_t seam = -99;
      OwnedBlock frame(PushImages(next, current, percent, d, &seam));
      ASSERT_NE(frame.get(), 0u);
      // The division rounds down: 37 % is row 2 of 6 (2.22) and column 2 of 8 (2.96).
      EXPECT_EQ(seam, percent * (vertical ? h : w) / 100);
      for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
          const int along = vertical ? y : x;
          uint32_t want;
          // With h = 6 and seam 2, rows 0 and 1 show rows 4 and 5 of next, and row 2 shows row 0
          // of current.
          if (along < seam) {  // the next image's far end comes first
            want = vertical ? PixelAt(next, x, h - seam + y) : PixelAt(next, w - seam + x, y);
          } else {
            want = vertical ? PixelAt(current, x, y - seam) : PixelAt(current, x - seam, y);
          }
          ASSERT_EQ(PixelAt(frame.get(), x, y), want) << percent << "% at " << x << "," << y;
        }
      }
      if (percent == 0 || percent == 100) {
        EXPECT_TRUE(SameImage(frame.get(), percent == 0 ? current : next));
      }
    }
  }
  // The images were made after the leak check began, so they have to go before it is read.
  FreeBlock(current);
  FreeBlock(next);
  EXPECT_EQ(leaks.LeakedBlocks(), 0);
}

TEST_F(Backscatter, SeamLineInQuarterHalfAndFullColour) {
  // Size 1 draws offsets 0 only, so the line stays exactly where it was drawn.
  const uint32_t q = 0x3F0C33, hf = 0x7F1966, c = 0xFF33CC;
  struct Case {
    PushDirection direction;
    int seam;
    std::vector<uint32_t> across;  // colour at along-positions 0 .. 9
  };
  // The line covers seam - 2 .. seam + 2 and is cut at the edges. Seam -1 puts it at -3 .. 1, so
  // only its fourth and fifth colours, half and quarter, remain at 0 and 1.
  const Case cases[] = {
      {PushDirection::kVertical, 5, {0, 0, 0, q, hf, c, hf, q, 0, 0}},
      {PushDirection::kVertical, -1, {hf, q, 0, 0, 0, 0, 0, 0, 0, 0}},
      {PushDirection::kVertical, 11, {0, 0, 0, 0, 0, 0, 0, 0, 0, q}},
      {PushDirection::kHorizontal, 2, {q, hf, c, hf, q, 0, 0, 0, 0, 0}},
      {PushDirection::kHorizontal, -2, {q, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const Case& k : cases) {
    ImageHandle frame = MakeImage24(10, 10, [](int, int) { return 0u; });
    SeedRandom(1);
    // The extra top byte must have no effect: the expected colours hold only the three channels.
    SparkleSeam(frame, k.seam, 1, 0xFF000000u | c, k.direction);
    for (int along = 0; along < 10; ++along) {
      for (int other = 0; other < 10; ++other) {
        const bool vertical = k.direction == PushDirection::kVertical;
        ASSERT_EQ(PixelAt(frame, vertical ? other : along, vertical ? along : other),
                  k.across[along])
            << "seam " << k.seam << " at " << along;
      }
    }
    FreeBlock(frame);
  }
}

TEST_F(Backscatter, ScatterMatchesReferenceDrawForDraw) {
  BlockLeakCheck leaks;
  OwnedBlock base(NoiseImage(40, 30, 8));
  struct Case {
    PushDirection direction;
    int seam, size;
  };
  // Some bands lie partly or wholly outside the image. At seam -300 no pixel changes, yet 14 rows
  // of 40 positions still take two or more draws each, at least 1120 in all.
  const Case cases[] = {
      {PushDirection::kVertical, 15, 10},   {PushDirection::kVertical, -5, 10},
      {PushDirection::kVertical, 35, 10},   {PushDirection::kVertical, 0, 3},
      {PushDirection::kVertical, 20, 11},   {PushDirection::kVertical, 12, 100},
      {PushDirection::kVertical, -300, 7},  {PushDirection::kHorizontal, 20, 10},
      {PushDirection::kHorizontal, -2, 10}, {PushDirection::kHorizontal, 45, 10},
      {PushDirection::kHorizontal, 39, 5},  {PushDirection::kHorizontal, 10, 100},
  };
  for (const Case& c : cases) {
    ImageHandle got = DuplicateImage(base.get()), want = DuplicateImage(base.get());
    SeedRandom(16129);
    SparkleSeam(got, c.seam, c.size, 0xFF33CC, c.direction);
    // One more number from each side exposes a difference in the count of draws that the images
    // alone might hide. In a whole effect it would spoil the frames that follow.
    const uint32_t after_got = NextRandom();
    SeedRandom(16129);
    ReferenceSparkle(want, c.seam, c.size, 0xFF33CC, c.direction);
    const uint32_t after_want = NextRandom();
    EXPECT_TRUE(SameImage(got, want)) << "seam " << c.seam << " size " << c.size;
    EXPECT_EQ(after_got, after_want) << "the same number of draws";
    FreeBlock(got);
    FreeBlock(want);
  }
  base.reset();
  EXPECT_EQ(leaks.LeakedBlocks(), 0);
}

// Percent and seam of each in-between frame: one before the start, the steps, one past the end.
std::vector<std::pair<int32_t, int32_t>> ExpectedSeams(PushDirection d, int32_t step,
                                                       int32_t size) {
  // Percent and seam part at the ends: percent 0 goes with seam -step, so the current image is
  // still whole while the seam lies before the edge. Here step is a distance in pixels, in the
  // loop a percentage.
  std::vector<std::pair<int32_t, int32_t>> seams{{0, -step}};
  // The horizontal list has an extra entry at percent 0, seam 0, hence one frame more. A step of 0
  // or less would keep this loop from ending.
  for (int32_t p = d == PushDirection::kVertical ? step : 0; p < 100; p += step)
    seams.push_back({p, p * size / 100});
  seams.push_back({100, size + step});
  return seams;
}

TEST_F(Backscatter, SeamPositionsOfTheWorkedExample) {
  const auto seams = ExpectedSeams(PushDirection::kVertical, 5, 240);
  ASSERT_EQ(seams.size(), 21u);
  EXPECT_EQ(seams[0].second, -5);
  EXPECT_EQ(seams[1].second, 12);
  EXPECT_EQ(seams[2].second, 24);
  EXPECT_EQ(seams[19].second, 228);
  EXPECT_EQ(seams[20].second, 245);
  EXPECT_EQ(ExpectedSeams(PushDirection::kHorizontal, 5, 320).size(), 22u);
}

void ExpectBackscatterFrames(TransitionFunction effect, PushDirection d, ImageHandle current,
                             ImageHandle next) {
  int32_t w = 0, h = 0;
  ASSERT_TRUE(ImageInfo(current, &w, &h, nullptr, nullptr));
  const int32_t step = g_settings.TransitionSparkleStep;
  const auto seams = ExpectedSeams(d, step, d == PushDirection::kVertical ? h : w);
  EffectRun run(effect, current, next, 50, 3);
  // A failed ASSERT leaves only this helper; the calling test goes on with its next statement.
  ASSERT_EQ(run.result, 1);
  ASSERT_EQ(run.count(), static_cast<int>(seams.size()) + 1);
  EXPECT_TRUE(SameImage(run.frame(0).image, current));
  EXPECT_EQ(run.frame(0).delay, 50);
  // The generator is seeded once, then every frame draws on from where the last one stopped.
  SeedRandom(static_cast<uint32_t>(g_settings.RandomSeed));
  // The seeding above comes after the run because the effect draws from the same generator.
  // Skipping a frame in this loop would leave its draws untaken and put the later frames out of
  // step.
  for (size_t i = 0; i < seams.size(); ++i) {
    int32_t seam = 0;
    // seam receives the boundary of the push and is not used further. The sparkle takes its
    // position from the list, which differs from that boundary in the first and last frame.
    OwnedBlock want(PushImages(next, current, seams[i].first, d, &seam));
    // The settings are read as they stand, without a clamp, so this helper suits only values that
    // the effects use unchanged.
    ReferenceSparkle(want.get(), seams[i].second, g_settings.TransitionSparkleSize,
                     static_cast<uint32_t>(g_settings.TransitionSparkleColor), d);
    EXPECT_TRUE(SameImage(run.frame(static_cast<int>(i) + 1).image, want.get()))
        << "frame " << i + 1 << " seam " << seams[i].second;
    EXPECT_EQ(run.frame(static_cast<int>(i) + 1).delay, 3);
  }
}

TEST_F(Backscatter, FramesWithDefaultsOnTheWorkedCanvas) {
  BlockLeakCheck leaks;
  ImageHandle current = testing::LoadPhotoSampled(0, 2);  // 320 x 240
  OwnedBlock next(testing::LoadPhotoSampled(1, 2));
  ExpectBackscatterFrames(TransitionBackscatterVertical, PushDirection::kVertical, current,
                          next.get());
  ExpectBackscatterFrames(TransitionBackscatterHorizontal, PushDirection::kHorizontal, current,
                          next.get());
  FreeBlock(current);
  next.reset();
  EXPECT_EQ(leaks.LeakedBlocks(), 0);
}

TEST_F(Backscatter, FrameCountsAndOtherSettings) {
  OwnedBlock current(testing::LoadPhotoSampled(2, 10));
  OwnedBlock next(testing::LoadPhotoSampled(3, 10));
  struct Case {
    int32_t step, size, seed;
    uint32_t colour;
    int vertical_frames, horizontal_frames;  // in-between frames
  };
  const Case cases[] = {
      {5, 10, 16129, 0xFF33CC, 21, 22},
      {3, 3, 100, 0x00FF00, 35, 36},
      {50, 100, 32760, 0xFFFFFF, 3, 4},
      {2, 17, 555, 0x123456, 51, 52},
  };
  for (const Case& c : cases) {
    g_settings.TransitionSparkleStep = c.step;
    g_settings.TransitionSparkleSize = c.size;
    g_settings.RandomSeed = c.seed;
    g_settings.TransitionSparkleColor = static_cast<int32_t>(c.colour);
    ExpectBackscatterFrames(TransitionBackscatterVertical, PushDirection::kVertical, current.get(),
                            next.get());
    ExpectBackscatterFrames(TransitionBackscatterHorizontal, PushDirection::kHorizontal,
                            current.get(), next.get());
    // Ties the list to the counts written in the table. For step 3 the percents run 3 .. 99, which
    // is 33 entries, and the two ends make 35; the horizontal list adds percent 0.
    EXPECT_EQ(ExpectedSeams(PushDirection::kVertical, c.step, 48).size(),
              static_cast<size_t>(c.vertical_frames));
    EXPECT_EQ(ExpectedSeams(PushDirection::kHorizontal, c.step, 64).size(),
              static_cast<size_t>(c.horizontal_frames));
  }
}

TEST_F(Backscatter, SameSeedRepeatsAndAnotherSeedOnlyMovesTheScatter) {
  OwnedBlock current(testing::LoadPhotoSampled(4, 10));
  OwnedBlock next(testing::LoadPhotoSampled(5, 10));
  EffectRun first(TransitionBackscatterVertical, current.get(), next.get());
  EffectRun again(TransitionBackscatterVertical, current.get(), next.get());
  ASSERT_EQ(first.result, 1);
  ASSERT_EQ(again.result, 1);
  g_settings.RandomSeed = 4242;
  EffectRun other(TransitionBackscatterVertical, current.get(), next.get());
  ASSERT_EQ(other.result, 1);
  ASSERT_EQ(other.count(), first.count());
  // Frame 11 has its seam at 50 % (row 24 of 48); size 10 scatters rows 14 .. 33 at most.
  const int seam = 24;
  bool scatter_differs = false;
  for (int i = 0; i < first.count(); ++i)
    EXPECT_TRUE(SameImage(first.frame(i).image, again.frame(i).image)) << i;
  for (int y = 0; y < 48; ++y) {
    for (int x = 0; x < 64; ++x) {
      const uint32_t a = PixelAt(first.frame(11).image, x, y);
      const uint32_t b = PixelAt(other.frame(11).image, x, y);
      // The band starts at row 24 - 10 and ends at row 33, and offsets reach -5 .. 4, so the
      // scatter writes rows 9 .. 37 at most. The margin of 15 covers this for size 10; a larger
      // size would need a wider one.
      if (y < seam - 15 || y > seam + 15) {
        ASSERT_EQ(a, b) << x << "," << y;
      } else {
        scatter_differs |= a != b;
      }
    }
  }
  EXPECT_TRUE(scatter_differs);
}

TEST_F(Backscatter, SettingsOutsideTheDialogRangeAreHeldToIt) {
  OwnedBlock current(testing::LoadPhotoSampled(0, 20));
  OwnedBlock next(testing::LoadPhotoSampled(5, 20));
  struct Case {
    int32_t Settings::*field;
    int32_t odd, in_range;
  };
  const Case cases[] = {
      {&Settings::TransitionSparkleStep, 0, 2},  // would never finish
      {&Settings::TransitionSparkleStep, -7, 2},  {&Settings::TransitionSparkleStep, 400, 50},
      {&Settings::TransitionSparkleSize, 0, 3},  // would divide by zero
      {&Settings::TransitionSparkleSize, -20, 3}, {&Settings::TransitionSparkleSize, 5000, 100},
  };
  for (TransitionFunction effect :
       {TransitionBackscatterVertical, TransitionBackscatterHorizontal}) {
    for (const Case& c : cases) {
      // Back to the defaults, so the field under test is the only one that departs from them.
      g_settings = Settings{};
      ExpectSettingActsAs(effect, current.get(), next.get(), c.field, c.odd, c.in_range);
    }
  }
}

TEST_F(Backscatter, EveryFailureReleasesEverything) {
  // Step 25 leaves 5 vertical and 6 horizontal in-between frames, which keeps the repeated runs
  // short.
  g_settings.TransitionSparkleStep = 25;
  OwnedBlock current(testing::LoadPhotoSampled(1, 40)), next(testing::LoadPhotoSampled(2, 40));
  BlockLeakCheck leaks;
  for (TransitionFunction effect :
       {TransitionBackscatterVertical, TransitionBackscatterHorizontal}) {
    testing::ExpectCleanFailures(effect, current.get(), next.get(), FailureHook::kAllocation);
    // A frame that cannot be locked for its seam goes out undecorated and the effect goes on.
    testing::ExpectCleanFailures(effect, current.get(), next.get(), FailureHook::kLock, true);
  }
  EXPECT_EQ(leaks.LeakedBlocks(), 0);
}

// The other tests call the functions directly, so only this one notices if the two table rows are
// swapped.
TEST_F(Backscatter, TableRowsCallTheseEffects) {
  EXPECT_EQ(kTransitionTable[FindTransition("Backscatter (horizontal)")].function,
            &TransitionBackscatterHorizontal);
  EXPECT_EQ(kTransitionTable[FindTransition("Backscatter (vertical)")].function,
            &TransitionBackscatterVertical);
}

}  // namespace
}  // namespace segora
