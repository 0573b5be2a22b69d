// SPDX-License-Identifier: MIT
// The alpha bar and tile effects: frame counts and hand-checked pixels, every frame against a
// slow per-pixel statement of the engine, settings outside the dialog's range, and clean
// failure at every allocation and lock.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "effect_harness.h"
#include "settings/settings.h"

namespace segora {
namespace {

using namespace testing;  // NOLINT: fixtures and harness

// Runs the six alpha effects and checks their frames against a slow model built on plain pixel
// vectors. The model, ReferenceFrames, cuts the image into a pool of tiles or bars, moves at most
// one random region per frame into a fading list, and blends the listed regions towards the next
// image until pool and list are done. Effect and model share g_settings and one random generator,
// so a test sets its options before either runs and the model reseeds before it draws.
enum Shape { kHorizontal, kVertical, kTiles };

struct Variant {
  TransitionFunction effect;
  Shape shape;
  bool opaque;
};

const Variant kVariants[] = {
    {TransitionAlphaHorizontalBarOpaque, kHorizontal, true},
    {TransitionAlphaHorizontalBarTransparent, kHorizontal, false},
    {TransitionAlphaVerticalBarOpaque, kVertical, true},
    {TransitionAlphaVerticalBarTransparent, kVertical, false},
    {TransitionAlphaTileOpaque, kTiles, true},
    {TransitionAlphaTileTransparent, kTiles, false},
};

using Pixels = std::vector<uint32_t>;  // row by row, 0x00BBGGRR

// Rows are the outer loop, so pixel (x, y) lands at y * w + x, the index ReferenceFrames uses. On
// an 80 x 60 image (3, 2) is element 163.
Pixels ReadAll(ImageHandle image) {
  int32_t w = 0, h = 0;
  EXPECT_TRUE(ImageInfo(image, &w, &h, nullptr, nullptr));
  Pixels p;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) p.push_back(PixelAt(image, x, y));
  return p;
}

// The engine as its definition reads, pixel by pixel, with growing containers: the frames after
// the pause frame.
std::vector<Pixels> ReferenceFrames(const Variant& v, ImageHandle current_image,
                                    ImageHandle next_image) {
  // Only the current image is measured; next is read with the same index, so both must have the
  // same size.
  int32_t w = 0, h = 0;
  EXPECT_TRUE(ImageInfo(current_image, &w, &h, nullptr, nullptr));
  const Pixels current = ReadAll(current_image), next = ReadAll(next_image);
  const Settings& s = g_settings;
  // Tiles and bars share this step. Step 8 gives delta 31.875, so a region is drawn with alpha
  // 255, 223.125, 191.25 and so on down to 0, nine frames in all.
  const int step = std::clamp(s.TransitionAlphaTileStep, 2, 50);
  const float delta = 255.0f / static_cast<float>(step);
  SeedRandom(static_cast<uint32_t>(s.RandomSeed));
  struct Rect {
    int x, y, w, h;
    float alpha;
  };
  std::vector<Rect> pool;
  int limit = 0;
  if (v.shape == kTiles) {
    const int size = std::max(s.TransitionAlphaTileSize, 2);
    for (int y = 0; y < h; y += size)
      for (int x = 0; x < w; x += size) pool.push_back({x, y, size, size, 255.0f});
    limit = std::max(s.TransitionAlphaTileCount, 4);
  } else {
    const int d = v.shape == kHorizontal ? h : w;
    const int n = std::min(d, std::max(s.TransitionAlphaBarCount, 4));
    const int thick = std::max(d / n, 1);
    // Rounding thick down can make the pool larger than n: 100 rows with n = 30 give thick 3 and
    // 34 bars, starting at 0, 3 .. 99. The limit below still comes from n, not from the pool size.
    for (int p = 0; p < d; p += thick)
      pool.push_back(v.shape == kHorizontal ? Rect{0, p, w, thick, 255.0f}
                                            : Rect{p, 0, thick, h, 255.0f});
    limit = std::max(n, 2);
  }
  std::vector<Rect> active;
  Pixels acc = current;
  std::vector<Pixels> frames;
  const uint32_t colour = static_cast<uint32_t>(s.TransitionAlphaTileColor);
  for (;;) {
    // At most limit - 1 regions are active, and at most one joins per frame. No random number is
    // drawn while the list is full or the pool is empty, so waiting leaves the sequence untouched.
    if (static_cast<int>(active.size()) + 1 < limit && !pool.empty()) {
      const size_t r = NextRandom() % pool.size();
      active.push_back(pool[r]);
      // Erasing keeps the order of the rest. The next draw is an index into this shortened list,
      // so filling the gap with the last entry would pick other regions for the same seed.
      pool.erase(pool.begin() + static_cast<long>(r));
    }
    Pixels frame = acc;
    for (const Rect& rect : active) {
      // The cast drops the fraction (223.125 becomes 223). The clamp covers the one drawing after
      // alpha has stepped below 0, which paints the next image once more.
      const int d = std::clamp(static_cast<int>(rect.alpha), 0, 255);
      for (int j = 0; j < rect.h; ++j) {
        for (int k = 0; k < rect.w; ++k) {
          const int x = rect.x + k, y = rect.y + j;
          if (x >= w || y >= h) continue;
          const size_t i = static_cast<size_t>(y) * w + x;
          // The transparent source is the untouched current image, not the accumulated frame.
          // Blending from the latter would apply the fade again in each frame and reach the next
          // image too soon.
          const uint32_t source = v.opaque ? colour : current[i];
          uint32_t out = 0;
          for (int c = 0; c < 3; ++c) {
            const uint32_t a = (source >> (8 * c)) & 0xFF, b = (next[i] >> (8 * c)) & 0xFF;
            // The two products are divided separately, so both fractions are lost: with d = 223
            // and both channels 100 the sum is 87 + 12 = 99. One joint division would give 100 and
            // break the exact comparison.
            out |= (d * a / 255 + (255 - d) * b / 255) << (8 * c);
          }
          frame[i] = out;
        }
      }
    }
    // Regions that leave the list are not drawn again; their finished pixels survive only through
    // this copy.
    acc = frame;
    frames.push_back(frame);
    // A region at exactly 0 stays for one more frame and still takes up a place. With step 3 and
    // limit 4, regions enter in frames 1, 2 and 3; the first is drawn at 255, 170, 85, 0 and -85,
    // goes after frame 5, and frame 6 admits the fourth.
    active.erase(
        std::remove_if(active.begin(), active.end(), [](const Rect& r) { return r.alpha < 0.0f; }),
        active.end());
    bool go_on = !pool.empty();
    // Tested before the subtraction, so alpha is the value just drawn. Once the pool is empty and
    // no region was drawn above 0, the frame shows the next image everywhere.
    for (const Rect& r : active) go_on = go_on || r.alpha > 0.0f;
    for (Rect& r : active) r.alpha = r.alpha - delta;
    if (!go_on) return frames;
  }
}

class AlphaTest : public testing::EffectTest {};

TEST_F(AlphaTest, DefaultTilesOn320x240) {
  OwnedBlock current(LoadPhotoSampled(0, 2)), next(LoadPhotoSampled(1, 2));
  ASSERT_TRUE(current && next);
  testing::BlockLeakCheck leaks;
  {
    // The run has its own scope because it holds the frames, which must be released before the
    // leak count is read.
    EffectRun run(TransitionAlphaTileTransparent, current.get(), next.get(), 100, 7);
    ASSERT_EQ(run.result, 1);
    const std::vector<Frame> frames = run.Frames();
    // 20 x 15 tiles, each fading over 8 frames: 300 + 8 in-between frames.
    ASSERT_EQ(frames.size(), 1u + 308u);
    EXPECT_TRUE(SameImage(frames[0].image, current.get()));
    EXPECT_EQ(frames[0].delay, 100);
    for (size_t i = 1; i < frames.size(); ++i) EXPECT_EQ(frames[i].delay, 7);
    EXPECT_TRUE(SameImage(frames.back().image, next.get()));
    EXPECT_FALSE(SameImage(frames[frames.size() - 2].image, next.get()));
  }
  EXPECT_EQ(leaks.LeakedBlocks(), 0);
}

TEST_F(AlphaTest, OpaqueRegionStartsInTheSolidColour) {
  g_settings.TransitionAlphaTileColor = 0x0000FF;  // red, in the low byte
  OwnedBlock current(LoadPhotoSampled(2, 8)), next(LoadPhotoSampled(3, 8));
  EffectRun run(TransitionAlphaTileOpaque, current.get(), next.get());
  ASSERT_EQ(run.result, 1);
  const std::vector<Frame> frames = run.Frames();
  ASSERT_GE(frames.size(), 2u);
  // Exactly one 16 x 16 tile is pure red; everything else is still the current image.
  int red = 0, unchanged = 0;
  for (int y = 0; y < 60; ++y) {
    for (int x = 0; x < 80; ++x) {
      const uint32_t v = PixelAt(frames[1].image, x, y);
      if (v == 0x0000FFu)
        ++red;
      else if (v == PixelAt(current.get(), x, y))
        ++unchanged;
    }
  }
  // The exact 256 also relies on the seed picking a whole tile first. Tiles of the bottom row
  // start at row 48 and have only 12 rows on the image, which would give 192.
  EXPECT_EQ(red, 16 * 16);
  EXPECT_EQ(red + unchanged, 80 * 60);
}

TEST_F(AlphaTest, BarPoolCountsAndFrameCounts) {
  // Per case: image size, shape, bar count, expected in-between frames. The pool holds
  // ceil(D / floor(D / n)) bars; with the admission limit not binding the effect makes
  // pool + Step frames (Step 8 divides 255 exactly in single precision).
  struct Case {
    int w, h;
    const Variant* variant;
    int bars;
    size_t frames;
  };
  const Case cases[] = {
      {40, 100, &kVariants[0], 30, 34 + 8},  // 34 bars of 3 rows, the last one row 99 only
      {100, 40, &kVariants[2], 30, 34 + 8},
      {40, 12, &kVariants[1], 20, 12 + 8},   // n = 12 one-row bars, at most 11 at once
      {40, 100, &kVariants[0], 20, 20 + 8},  // 20 bars of 5 rows
  };
  for (const Case& c : cases) {
    g_settings.TransitionAlphaBarCount = c.bars;
    OwnedBlock current(
        testing::MakeImage24(c.w, c.h, [](int x, int y) { return uint32_t(x * 5 + y); }));
    OwnedBlock next(testing::MakeImage24(
        c.w, c.h, [](int x, int y) { return uint32_t(0xFF0000 + x + y * 2); }));
    EffectRun run(c.variant->effect, current.get(), next.get());
    ASSERT_EQ(run.result, 1);
    EXPECT_EQ(run.Frames().size(), 1 + c.frames) << c.w << "x" << c.h << " bars " << c.bars;
    EXPECT_TRUE(SameImage(run.Frames().back().image, next.get()));
  }
}

TEST_F(AlphaTest, EveryFrameMatchesThePerPixelDefinition) {
  struct Case {
    int step, size, count, bars;
    uint32_t colour;
    int32_t seed;
  };
  const Case cases[] = {
      {8, 16, 20, 20, 0xFFFFFF, 16129},  // defaults
      {3, 16, 4, 4, 0x0000FF, 100},      // at most 3 regions at once: admission waits
      {7, 24, 20, 30, 0x123456, 32760},  // 255 / 7 is inexact in single precision
      {50, 7, 50, 256, 0x000000, 4242},  // tiles that do not divide the image (80 = 11 * 7 + 3)
      {2, 128, 6, 5, 0x808080, 16129},   // one tile bigger than the image
  };
  OwnedBlock current(LoadPhotoSampled(4, 8)), next(LoadPhotoSampled(5, 8));
  for (const Case& c : cases) {
    g_settings.TransitionAlphaTileStep = c.step;
    g_settings.TransitionAlphaTileSize = c.size;
    g_settings.TransitionAlphaTileCount = c.count;
    g_settings.TransitionAlphaBarCount = c.bars;
    g_settings.TransitionAlphaTileColor = static_cast<int32_t>(c.colour);
    g_settings.RandomSeed = c.seed;
    for (const Variant& v : kVariants) {
      const std::vector<Pixels> expected = ReferenceFrames(v, current.get(), next.get());
      EffectRun run(v.effect, current.get(), next.get());
      ASSERT_EQ(run.result, 1);
      const std::vector<Frame> frames = run.Frames();
      ASSERT_EQ(frames.size(), 1 + expected.size()) << "step " << c.step << " size " << c.size;
      for (size_t i = 0; i < expected.size(); ++i) {
        ASSERT_EQ(ReadAll(frames[i + 1].image), expected[i])
            << "step " << c.step << " frame " << i + 1;
      }
    }
  }
}

TEST_F(AlphaTest, SameSeedRepeatsAndAnotherSeedDiffers) {
  OwnedBlock current(LoadPhotoSampled(0, 8)), next(LoadPhotoSampled(1, 8));
  EffectRun first(TransitionAlphaTileTransparent, current.get(), next.get());
  EffectRun again(TransitionAlphaTileTransparent, current.get(), next.get());
  g_settings.RandomSeed = 777;
  EffectRun other(TransitionAlphaTileTransparent, current.get(), next.get());
  const auto a = first.Frames(), b = again.Frames(), c = other.Frames();
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) EXPECT_TRUE(SameImage(a[i].image, b[i].image));
  // The seed alters the order of the tiles, not their number: 20 tiles and 8 steps give 28 frames
  // plus the pause frame for either seed.
  ASSERT_EQ(a.size(), c.size());
  size_t differing = 0;
  for (size_t i = 0; i < a.size(); ++i) differing += SameImage(a[i].image, c[i].image) ? 0 : 1;
  EXPECT_GT(differing, a.size() / 2);
}

TEST_F(AlphaTest, OnePixelStripAdmitsOneBarAtATime) {
  // A single bar would never be admitted under "t + 1 < n" with n = 1.
  OwnedBlock current(testing::MakeImage24(30, 1, [](int x, int) { return uint32_t(x); }));
  OwnedBlock next(testing::MakeImage24(30, 1, [](int x, int) { return uint32_t(0xFFFF00 - x); }));
  EffectRun run(TransitionAlphaHorizontalBarOpaque, current.get(), next.get());
  ASSERT_EQ(run.result, 1);
  EXPECT_EQ(run.Frames().size(), 1u + 1u + 8u);
  EXPECT_TRUE(SameImage(run.Frames().back().image, next.get()));
}

TEST_F(AlphaTest, SettingsOutsideTheDialogRangeActAsItsEnds) {
  OwnedBlock current(LoadPhotoSampled(2, 16)), next(LoadPhotoSampled(3, 16));
  struct Case {
    int32_t Settings::*field;
    int32_t bad, minimum;
  };
  // Used unclamped in the model, several of these values would keep its loop from ending. Step
  // 40000000 makes delta about 0.0000064, less than half the spacing of floats near 255, so alpha
  // would stay at 255. Tile count 1 would admit nothing, as 0 + 1 < 1 is false.
  const Case cases[] = {
      {&Settings::TransitionAlphaTileStep, 0, 2},
      {&Settings::TransitionAlphaTileStep, -5, 2},
      {&Settings::TransitionAlphaTileStep, 40000000, 50},
      {&Settings::TransitionAlphaTileSize, 0, 2},
      {&Settings::TransitionAlphaTileCount, 1, 4},
      {&Settings::TransitionAlphaBarCount, 0, 4},
      {&Settings::TransitionAlphaBarCount, -3, 4},
  };
  for (const Case& c : cases) {
    for (const Variant& v : kVariants) {
      g_settings = Settings{};
      ExpectSettingActsAs(v.effect, current.get(), next.get(), c.field, c.bad, c.minimum);
    }
  }
}

TEST_F(AlphaTest, FailsCleanlyAtEveryAllocationAndLock) {
  OwnedBlock current(
      testing::MakeImage24(40, 20, [](int x, int y) { return uint32_t(x * 3 + y); }));
  OwnedBlock next(
      testing::MakeImage24(40, 20, [](int x, int y) { return uint32_t(0x804020 + x - y); }));
  testing::BlockLeakCheck leaks;
  // Six tiles and step 3 make 9 in-between frames. Four bars make 9 as well, since only three fit
  // at once and the fourth enters in frame 6.
  g_settings.TransitionAlphaTileSize = 16;  // 3 x 2 tiles
  g_settings.TransitionAlphaBarCount = 4;
  g_settings.TransitionAlphaTileStep = 3;
  for (const Variant& v : kVariants) {
    testing::ExpectCleanFailuresAtEveryHook(v.effect, current.get(), next.get(), 5);
  }
  EXPECT_EQ(leaks.LeakedBlocks(), 0);
}

}  // namespace
}  // namespace segora
