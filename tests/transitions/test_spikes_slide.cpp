// SPDX-License-Identifier: MIT
// Spikes and Soft slide: the spike polygon by hand, mask sizes and window positions, every frame
// against the plain 24-bit construction, settings outside the dialog's range, and clean failure
// at every allocation and lock.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "effect_harness.h"
#include "settings/settings.h"
#include "soft_reference.h"
#include "transitions/soft_masks.h"

namespace segora {
namespace {

using namespace testing;  // NOLINT: fixtures and harness

class SpikesSlideTest : public testing::EffectTest {};

struct Variant {
  TransitionFunction effect;
  bool spikes, vertical;
};
const Variant kVariants[] = {{TransitionSpikesVertical, true, true},
                             {TransitionSpikesHorizontal, true, false},
                             {TransitionSoftSlideVertical, false, true},
                             {TransitionSoftSlideHorizontal, false, false}};

// The picture of a raster drawn from the spike polygon, '#' for white.
std::vector<std::string> DrawSpikes(int w, int h, int count, SlideAxis axis) {
  std::vector<RasterPoint> points(2 * count + 3);
  SpikeVertices(w, h, count, axis, points.data());
  const int64_t along = SpikeSegment(axis == SlideAxis::kVertical ? w : h, count) * 2 * count;
  const int rw = axis == SlideAxis::kVertical ? static_cast<int>(along) : 6 * w;
  const int rh = axis == SlideAxis::kVertical ? 6 * h : static_cast<int>(along);
  OwnedBlock raster(CreateShapeRaster(rw, rh));
  std::vector<std::string> rows;
  BlockLock lock(raster.get());
  EXPECT_TRUE(
      FillPolygon(lock.as<DibHeader>(), points.data(), static_cast<int>(points.size()), 0xFFFFFF));
  for (int y = 0; y < rh; ++y) {
    std::string row;
    for (int x = 0; x < rw; ++x) row += ReadPixel(lock.as<const DibHeader>(), x, y) ? '#' : '.';
    rows.push_back(row);
  }
  return rows;
}

TEST_F(SpikesSlideTest, SpikePolygonByHand) {
  // One spike across the whole raster, its tip at two thirds of the height; the last vertex
  // column lies just outside the raster.
  EXPECT_EQ(DrawSpikes(2, 1, 1, SlideAxis::kVertical),
            (std::vector<std::string>{"####", "####", "####", ".###", "..#.", "...."}));
  EXPECT_EQ(DrawSpikes(4, 1, 2, SlideAxis::kVertical),
            (std::vector<std::string>{"########", "########", "########", ".###.###", "..#...#.",
                                      "........"}));
  // Horizontal spikes point right from the left third.
  EXPECT_EQ(DrawSpikes(1, 2, 1, SlideAxis::kHorizontal),
            (std::vector<std::string>{"###...", "####..", "#####.", "####.."}));
  // The vertices: i x seg along the front, alternately a third and two thirds deep, then the
  // far corner and the origin.
  std::vector<RasterPoint> p(5);
  SpikeVertices(2, 1, 1, SlideAxis::kVertical, p.data());
  const std::vector<std::pair<int, int>> expected = {{0, 2}, {2, 4}, {4, 2}, {4, 0}, {0, 0}};
  for (size_t i = 0; i < p.size(); ++i) {
    EXPECT_EQ(p[i].x, expected[i].first);
    EXPECT_EQ(p[i].y, expected[i].second);
  }
}

TEST_F(SpikesSlideTest, MaskSizesAndSegments) {
  // 320 x 240, 6 spikes: n = 12, seg = ceil(640 / 12) = 54, raster 648 x 1440, mask 324 x 720.
  EXPECT_EQ(SpikeSegment(320, 6), 54);
  EXPECT_EQ(SpikeSegment(240, 6), 40);  // 480 / 12 exactly
  EXPECT_EQ(SpikeSegment(100, 6), 17);  // 204 rows for 200: 2 more than the canvas
  struct Case {
    ImageHandle mask;
    int32_t w, h;
  };
  OwnedBlock spikes_v(SpikeMask(320, 240, 6, SlideAxis::kVertical));
  OwnedBlock spikes_h(SpikeMask(320, 100, 6, SlideAxis::kHorizontal));
  OwnedBlock slide_v(SlideMask(30, 20, SlideAxis::kVertical));
  OwnedBlock slide_h(SlideMask(30, 20, SlideAxis::kHorizontal));
  const Case cases[] = {{spikes_v.get(), 324, 720},
                        {spikes_h.get(), 960, 102},
                        {slide_v.get(), 30, 40},
                        {slide_h.get(), 60, 20}};
  for (const Case& c : cases) {
    int32_t w = 0, h = 0;
    ASSERT_TRUE(ImageInfo(c.mask, &w, &h, nullptr, nullptr));
    EXPECT_EQ(w, c.w);
    EXPECT_EQ(h, c.h);
  }
  // The vertical spike mask: white band on top, black bottom third, spike tips at two thirds.
  EXPECT_EQ(PixelAt(spikes_v.get(), 100, 100), 255u);
  EXPECT_EQ(PixelAt(spikes_v.get(), 100, 600), 0u);
  EXPECT_EQ(PixelAt(spikes_v.get(), 27, 400), 255u);  // inside the first spike
  EXPECT_EQ(PixelAt(spikes_v.get(), 54, 400), 0u);    // between the first two spikes
}

// The frames of a variant built the plain way: a 24-bit raster, halved, blurred, windows cut
// from it at the single-precision positions.
void LiteralFrames(const Variant& v, ImageHandle current, ImageHandle next,
                   testing::ImageList* out) {
  int32_t w = 0, h = 0;
  ASSERT_TRUE(ImageInfo(current, &w, &h, nullptr, nullptr));
  const Settings& s = g_settings;
  const int step = std::max(v.spikes ? s.TransitionSpikeStep : s.TransitionSoftSlideStep, 2);
  const int blur = v.spikes ? s.TransitionSpikeRadius : s.TransitionSoftSlideRadius;
  const int count = std::max(s.TransitionSpikeCount, 1);
  OwnedBlock raster;
  if (v.spikes) {
    const int n = 2 * count, extent = 2 * (v.vertical ? w : h);
    int seg = extent / n;
    while (seg * n < extent) ++seg;
    const int depth = 2 * (v.vertical ? h : w);
    std::vector<RasterPoint> pts;
    for (int i = 0; i <= n; ++i) {
      const int d = i % 2 == 0 ? depth : 2 * depth;
      pts.push_back(v.vertical ? RasterPoint{i * seg, d} : RasterPoint{d, i * seg});
    }
    pts.push_back(v.vertical ? RasterPoint{seg * n, 0} : RasterPoint{0, seg * n});
    pts.push_back({0, 0});
    raster.reset(v.vertical ? CreateImage(seg * n, 3 * depth, nullptr, 24)
                            : CreateImage(3 * depth, seg * n, nullptr, 24));
    BlockLock lock(raster.get());
    ASSERT_TRUE(
        FillPolygon(lock.as<DibHeader>(), pts.data(), static_cast<int>(pts.size()), 0xFFFFFF));
  } else {
    raster.reset(v.vertical ? CreateImage(2 * w, 4 * h, nullptr, 24)
                            : CreateImage(4 * w, 2 * h, nullptr, 24));
    BlockLock lock(raster.get());
    FillRectangle(lock.as<DibHeader>(), 0, 0, 2 * w, 2 * h, 0xFFFFFF);
  }
  OwnedBlock mask(ScaleImage(raster.get(), 50, 50));
  OwnedBlock soft(BlurImage(mask.get(), blur, 100));
  int32_t mw = 0, mh = 0;
  ASSERT_TRUE(ImageInfo(soft.get(), &mw, &mh, nullptr, nullptr));
  const int d = v.vertical ? mh - h : mw - w;
  float pos = static_cast<float>(d);
  for (int p = step; p <= 99; p += step) {
    pos = static_cast<float>(static_cast<double>(pos) - static_cast<double>(d) * step * 0.01);
    const int moving = static_cast<int>(std::floor(pos));
    int left = 0, top = 0;
    if (v.vertical) {
      left = v.spikes ? (mw - w) / 2 : 0;
      top = moving;
    } else {
      left = moving;
      top = v.spikes ? (mh - h) / 2 : 0;
    }
    OwnedBlock part(testing::LiteralWindow(soft.get(), left, top, w, h));
    out->Add(MaskBlend(next, current, part.get()));
  }
}

TEST_F(SpikesSlideTest, EveryFrameMatchesThePlainConstruction) {
  // Canvas sizes chosen so that the spike masks overhang the canvas across (the 42-wide mask
  // for 40 columns, the 54-high one for 50 rows) and the windows are centred off the edge.
  struct Case {
    int w, h, step, blur, count;
  };
  const Case cases[] = {{40, 30, 5, 25, 6},   {32, 24, 20, 400, 1}, {20, 15, 7, 2, 2},
                        {64, 48, 50, 75, 16}, {30, 50, 9, 40, 6},   {13, 7, 11, 25, 4}};
  for (const Case& c : cases) {
    OwnedBlock current(testing::MakeImage24(
        c.w, c.h, [](int x, int y) { return uint32_t(0x102030 + x * 0x030201 + y * 0x000507); }));
    OwnedBlock next(testing::MakeImage24(
        c.w, c.h, [](int x, int y) { return uint32_t(0xF0E0D0 - x * 0x010203 - y * 0x070301); }));
    // The spikes' step range ends at 20, the slides' at 50.
    g_settings.TransitionSpikeStep = std::min(c.step, 20);
    g_settings.TransitionSoftSlideStep = c.step;
    g_settings.TransitionSpikeRadius = c.blur;
    g_settings.TransitionSoftSlideRadius = c.blur;
    g_settings.TransitionSpikeCount = c.count;
    for (const Variant& v : kVariants) {
      testing::ImageList expected;
      LiteralFrames(v, current.get(), next.get(), &expected);
      EffectRun run(v.effect, current.get(), next.get(), 77, 3);
      ASSERT_EQ(run.result, 1);
      const std::vector<Frame> frames = run.Frames();
      ASSERT_EQ(frames.size(), 1 + expected.images.size());
      EXPECT_TRUE(SameImage(frames[0].image, current.get()));
      EXPECT_EQ(frames[0].delay, 77);
      for (size_t i = 0; i < expected.images.size(); ++i) {
        EXPECT_EQ(frames[i + 1].delay, 3);
        EXPECT_TRUE(SameImage(frames[i + 1].image, expected.images[i]))
            << c.w << "x" << c.h << " step " << c.step << " count " << c.count << " frame "
            << i + 1;
      }
    }
  }
}

TEST_F(SpikesSlideTest, FrameCounts) {
  OwnedBlock current(LoadPhotoSampled(0, 32)), next(LoadPhotoSampled(1, 32));
  struct Case {
    TransitionFunction effect;
    int32_t Settings::*step;
    int32_t value;
    size_t in_between;
  };
  const Case cases[] = {
      {TransitionSpikesVertical, &Settings::TransitionSpikeStep, 5, 19},
      {TransitionSpikesHorizontal, &Settings::TransitionSpikeStep, 20, 4},
      {TransitionSoftSlideVertical, &Settings::TransitionSoftSlideStep, 50, 1},
      {TransitionSoftSlideHorizontal, &Settings::TransitionSoftSlideStep, 33, 3},
      // Above the dialog's range the step is read as its maximum: 50 for slides, 20 for spikes.
      {TransitionSoftSlideHorizontal, &Settings::TransitionSoftSlideStep, 100, 1},
      {TransitionSpikesVertical, &Settings::TransitionSpikeStep, INT32_MAX, 4},
  };
  for (const Case& c : cases) {
    g_settings = Settings{};
    g_settings.*c.step = c.value;
    EffectRun run(c.effect, current.get(), next.get());
    ASSERT_EQ(run.result, 1);
    EXPECT_EQ(run.Frames().size(), 1 + c.in_between) << "step " << c.value;
  }
}

TEST_F(SpikesSlideTest, VerticalSlideAtHalfWayShowsNextAboveAndCurrentBelow) {
  // Step 50 on a 100-row canvas: one frame, the window's top edge at row 50 of the 200-row mask.
  OwnedBlock current(
      testing::MakeImage24(40, 100, [](int x, int y) { return uint32_t(0x0000F0 + x + y); }));
  OwnedBlock next(
      testing::MakeImage24(40, 100, [](int x, int y) { return uint32_t(0xF00000 + x * y); }));
  g_settings.TransitionSoftSlideStep = 50;
  EffectRun run(TransitionSoftSlideVertical, current.get(), next.get());
  ASSERT_EQ(run.result, 1);
  const std::vector<Frame> frames = run.Frames();
  ASSERT_EQ(frames.size(), 2u);
  for (int x = 0; x < 40; ++x) {
    for (int y = 0; y < 30; ++y)
      ASSERT_EQ(PixelAt(frames[1].image, x, y), PixelAt(next.get(), x, y));
    for (int y = 70; y < 100; ++y)
      ASSERT_EQ(PixelAt(frames[1].image, x, y), PixelAt(current.get(), x, y));
    // The front is blurred across the middle row.
    const uint32_t middle = PixelAt(frames[1].image, x, 50);
    EXPECT_NE(middle, PixelAt(next.get(), x, 50));
    EXPECT_NE(middle, PixelAt(current.get(), x, 50));
  }
}

TEST_F(SpikesSlideTest, SettingsBelowTheDialogRangeActAsItsMinimum) {
  OwnedBlock current(LoadPhotoSampled(2, 40)), next(LoadPhotoSampled(3, 40));
  struct Case {
    TransitionFunction effect;
    int32_t Settings::*field;
    int32_t minimum;
  };
  const Case cases[] = {{TransitionSpikesVertical, &Settings::TransitionSpikeStep, 2},
                        {TransitionSpikesHorizontal, &Settings::TransitionSpikeCount, 1},
                        {TransitionSpikesVertical, &Settings::TransitionSpikeCount, 1},
                        {TransitionSoftSlideVertical, &Settings::TransitionSoftSlideStep, 2}};
  for (const Case& c : cases) {
    g_settings = Settings{};
    for (int32_t bad : {0, -3})
      ExpectSettingActsAs(c.effect, current.get(), next.get(), c.field, bad, c.minimum);
  }
}

TEST_F(SpikesSlideTest, FailsCleanlyAtEveryAllocationAndLock) {
  OwnedBlock current(
      testing::MakeImage24(12, 9, [](int x, int y) { return uint32_t(x * 20 + y); }));
  OwnedBlock next(
      testing::MakeImage24(12, 9, [](int x, int y) { return uint32_t(0x8040F0 - x * y); }));
  g_settings.TransitionSpikeStep = 30;
  g_settings.TransitionSoftSlideStep = 30;
  testing::BlockLeakCheck leaks;
  for (const Variant& v : kVariants) {
    testing::ExpectCleanFailuresAtEveryHook(v.effect, current.get(), next.get(), 5);
  }
  EXPECT_EQ(leaks.LeakedBlocks(), 0);
}

}  // namespace
}  // namespace segora
