// SPDX-License-Identifier: MIT
// The grey soft masks: the one-byte blur and halving give in every byte what the 24-bit
// operations give in each channel, and the masks fail cleanly.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "support/fixtures.h"
#include "transitions/scale.h"
#include "transitions/soft_masks.h"
#include "transitions/transition.h"

namespace segora {
namespace {

using testing::PixelAt;

// A grey image twice: as 8 bits (index = level) and as 24 bits (red = green = blue = level).
struct GreyPair {
  OwnedBlock grey, rgb;
};

template <typename F>
GreyPair MakeGrey(int w, int h, F level) {
  GreyPair p{OwnedBlock(CreateImage(w, h, nullptr, 8)), OwnedBlock(CreateImage(w, h, nullptr, 24))};
  BlockLock g(p.grey.get()), c(p.rgb.get());
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const uint32_t v = level(x, y) & 0xFF;
      WritePixel(g.as<DibHeader>(), x, y, v);
      WritePixel(c.as<DibHeader>(), x, y, v * 0x010101u);
    }
  }
  return p;
}

void ExpectSameLevels(ImageHandle grey, ImageHandle rgb, const char* what) {
  int32_t w = 0, h = 0, w2 = 0, h2 = 0;
  ASSERT_TRUE(ImageInfo(grey, &w, &h, nullptr, nullptr));
  ASSERT_TRUE(ImageInfo(rgb, &w2, &h2, nullptr, nullptr));
  ASSERT_EQ(w, w2) << what;
  ASSERT_EQ(h, h2) << what;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      ASSERT_EQ(PixelAt(grey, x, y) * 0x010101u, PixelAt(rgb, x, y))
          << what << " at " << x << "," << y;
}

TEST(SoftMasks, GreyBlurMatchesBlurImageOnEveryChannel) {
  // Sizes that take the short-run rule (shorter than the kernel), runs just above it, and long
  // runs; windows from no blur to very wide.
  struct Case {
    int w, h, window;
  };
  const Case cases[] = {{1, 1, 100},  {10, 3, 100},    {21, 22, 100}, {7, 40, 25},
                        {64, 48, 20}, {33, 17, 2},     {50, 9, 400},  {16, 16, 0},
                        {12, 5, -40}, {160, 120, 100}, {90, 70, 40}};
  std::mt19937 random(5);
  for (const Case& c : cases) {
    for (int pattern = 0; pattern < 3; ++pattern) {
      GreyPair in = MakeGrey(c.w, c.h, [&](int x, int y) {
        // Random levels, and a hard white disc whose bright edge runs lift past 255.
        if (pattern == 0) return static_cast<uint32_t>(random());
        // Flat grey with lone dots and short bars at gaps around twice the kernel's half-width,
        // where the stretches that are summed meet, touch or stay apart.
        if (pattern == 2) {
          const int gap = std::max(1, 2 * ((c.window + 9) / 10) - 2 + (y % 5));
          return x % (gap + 1) == y % 3 || (y % (gap + 2) == 1 && x % 7 < 2) ? 200u : 60u;
        }
        return (x - c.w / 2) * (x - c.w / 2) + (y - c.h / 2) * (y - c.h / 2) < c.w * c.h / 5 ? 255u
                                                                                             : 0u;
      });
      OwnedBlock grey(BlurGreyMask(in.grey.get(), c.window, 100));
      OwnedBlock rgb(BlurImage(in.rgb.get(), c.window, 100));
      ASSERT_TRUE(grey && rgb);
      ExpectSameLevels(grey.get(), rgb.get(), "blur");
    }
  }
}

TEST(SoftMasks, GreyBlurLeavesItsInputAndRefusesOtherDepths) {
  GreyPair in = MakeGrey(9, 9, [](int x, int y) { return uint32_t(x * 30 + y); });
  OwnedBlock before(DuplicateImage(in.grey.get()));
  OwnedBlock blurred(BlurGreyMask(in.grey.get(), 100, 100));
  EXPECT_TRUE(testing::SameImage(before.get(), in.grey.get()));
  EXPECT_EQ(BlurGreyMask(in.rgb.get(), 100, 100), 0u);
}

TEST(SoftMasks, OneByteHalvingMatchesTheThreeChannelRaster) {
  for (auto [w, h] : {std::pair{40, 30}, {7, 13}, {2, 2}}) {
    GreyPair raster =
        MakeGrey(w, h, [](int x, int y) { return (x * x + 3 * y) % 7 < 3 ? 255u : 0u; });
    OwnedBlock grey(HalveShapeRaster(raster.grey.get()));
    OwnedBlock rgb(ScaleImage(raster.rgb.get(), 50, 50));
    ASSERT_TRUE(grey && rgb);
    ExpectSameLevels(grey.get(), rgb.get(), "halving");
  }
}

// Spans of random rows (none, one or several a row, touching either edge or not) halved from
// the spans alone must give the bytes of the raster drawn from them and halved, at even sizes
// (the first pass reads the spans), odd ones and sizes the span pass leaves to the raster.
TEST(SoftMasks, HalvingFromSpansMatchesTheDrawnRaster) {
  std::mt19937 random(27);
  for (auto [w, h] :
       {std::pair{40, 30}, {64, 96}, {7, 13}, {13, 7}, {2, 2}, {1, 9}, {9, 1}, {1, 1}, {300, 4}}) {
    for (int pattern = 0; pattern < 6; ++pattern) {
      std::vector<RasterSpan> spans;
      std::vector<int32_t> row_start;
      OwnedBlock drawn(CreateImage(w, h, nullptr, 8));
      ASSERT_TRUE(drawn);
      BlockLock lock(drawn.get());
      for (int y = 0; y < h; ++y) {
        row_start.push_back(static_cast<int32_t>(spans.size()));
        // Pattern 0 leaves every row black; pattern 5 makes every row one whole span.
        int x = 0;
        while (pattern > 0 && x < w) {
          const int gap = pattern == 5 ? 0 : static_cast<int>(random() % (w / 2 + 2));
          const int run = pattern == 5 ? w : 1 + static_cast<int>(random() % (w / pattern + 1));
          const int x0 = std::min(w, x + gap), x1 = std::min(w, x0 + run);
          if (x1 > x0) {
            spans.push_back(RasterSpan{x0, x1});
            std::fill(ImageRow(lock.as<DibHeader>(), y) + x0,
                      ImageRow(lock.as<DibHeader>(), y) + x1, uint8_t{255});
          }
          x = x1 + 1;
          if (pattern < 3) break;  // at most one span a row
        }
      }
      row_start.push_back(static_cast<int32_t>(spans.size()));
      const SpanRaster raster{w, h, spans.data(), row_start.data()};
      OwnedBlock from_spans(HalveSpanRaster(raster));
      OwnedBlock from_raster(ScaleImage(drawn.get(), 50, 50));
      ASSERT_TRUE(from_spans && from_raster);
      EXPECT_TRUE(testing::SameImage(from_spans.get(), from_raster.get()))
          << w << "x" << h << " pattern " << pattern;
    }
  }
}

TEST(SoftMasks, MasksFailCleanly) {
  testing::BlockLeakCheck leaks;
  for (int kind = 0; kind < 4; ++kind) {
    for (int n = 1;; ++n) {
      FailNthAllocation(n);
      ImageHandle mask = 0;
      switch (kind) {
        case 0:
          mask = IrisEllipseMask(16, 12, 50);
          break;
        case 1:
          mask = IrisDiamondMask(16, 12, 50);
          break;
        case 2:
          mask = SpikeMask(16, 12, 3, SlideAxis::kVertical);
          break;
        default: {
          OwnedBlock raster(CreateShapeRaster(16, 12));
          mask = raster ? BlurGreyMask(raster.get(), 40, 100) : 0;
        }
      }
      FailNthAllocation(0);
      if (mask != 0) {
        FreeBlock(mask);
        EXPECT_GT(n, 2);
        break;
      }
      ASSERT_EQ(leaks.LeakedBlocks(), 0) << "kind " << kind << " n " << n;
    }
  }
  EXPECT_EQ(leaks.LeakedBlocks(), 0);
  // Sizes out of the rasteriser's reach are refused, not drawn.
  EXPECT_EQ(CreateShapeRaster(int64_t{1} << 29, 4), 0u);
  EXPECT_EQ(SpikeMask(16, 12, 0, SlideAxis::kHorizontal), 0u);
}

}  // namespace
}  // namespace segora
