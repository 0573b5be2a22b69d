// SPDX-License-Identifier: MIT
// The rotation engines, checked against slow per-pixel references that follow the algorithms
// word by word (ReadPixel / WritePixel, one pixel word at a time).
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "support/fixtures.h"
#include "transitions/effect_harness.h"
#include "transitions/rotate.h"
#include "transitions/rotate_reference.h"

namespace segora {
namespace {

using namespace testing;  // NOLINT: fixtures and references
using testing::MakeImage24;
using testing::PixelAt;
using testing::SameImage;

// ---- Fixtures -------------------------------------------------------------------------------

// Every pixel different, every channel busy, so a misplaced pixel or channel shows.
ImageHandle Busy24(int w, int h) {
  return MakeImage24(w, h, [](int x, int y) {
    return static_cast<uint32_t>((x * 37 + y * 11) & 255) |
           static_cast<uint32_t>((x * 5 + y * 71 + 40) & 255) << 8 |
           static_cast<uint32_t>((255 - x * 29 - y * 3) & 255) << 16;
  });
}

ImageHandle Busy8(int w, int h) {
  uint8_t grey[768];
  for (int i = 0; i < 256; ++i)
    grey[3 * i] = grey[3 * i + 1] = grey[3 * i + 2] = static_cast<uint8_t>(i);
  ImageHandle image = CreateImage(w, h, grey, 8);
  BlockLock lock(image);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) WritePixel(lock.as<DibHeader>(), x, y, (x * 53 + y * 97 + 7) & 255);
  }
  return image;
}

struct Size {
  int32_t w, h;
};
Size SizeOf(ImageHandle image) {
  Size s{0, 0};
  EXPECT_TRUE(ImageInfo(image, &s.w, &s.h, nullptr, nullptr));
  return s;
}

// ---- Shear engine ---------------------------------------------------------------------------

TEST(ShearRotate, QuarterTurnsMovePixelsWithoutShearOrCrop) {
  testing::BlockLeakCheck leaks;
  const int W = 5, H = 3;
  OwnedBlock source(Busy24(W, H));
  struct Case {
    float angle;
    int out_w, out_h;
    // Where the source pixel (x, y) lands, counter-clockwise on the screen.
    int (*to_x)(int x, int y);
    int (*to_y)(int x, int y);
  };
  const Case cases[] = {
      {0.0f, W, H, [](int x, int) { return x; }, [](int, int y) { return y; }},
      {90.0f, H, W, [](int, int y) { return y; }, [](int x, int) { return W - 1 - x; }},
      {180.0f, W, H, [](int x, int) { return W - 1 - x; }, [](int, int y) { return H - 1 - y; }},
      {270.0f, H, W, [](int, int y) { return H - 1 - y; }, [](int x, int) { return x; }},
      {360.0f, W, H, [](int x, int) { return x; }, [](int, int y) { return y; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.angle);
    OwnedBlock turned(ShearRotateImage(source.get(), c.angle, 0x123456, 0));
    ASSERT_TRUE(turned);
    const Size s = SizeOf(turned.get());
    ASSERT_EQ(s.w, c.out_w);
    ASSERT_EQ(s.h, c.out_h);
    for (int y = 0; y < H; ++y) {
      for (int x = 0; x < W; ++x) {
        EXPECT_EQ(PixelAt(turned.get(), c.to_x(x, y), c.to_y(x, y)), PixelAt(source.get(), x, y));
      }
    }
  }
  source.reset();
  EXPECT_EQ(leaks.LeakedBlocks(), 0);
}

TEST(ShearRotate, OddSizedImagesMatchTheReferenceByteForByte) {
  testing::BlockLeakCheck leaks;
  struct Case {
    int w, h, bits;
    float angle;
    uint32_t background;
  };
  const Case cases[] = {
      {7, 5, 24, 15.0f, 0},          {7, 5, 24, 45.0f, 0},          {7, 5, 8, 15.0f, 0},
      {7, 5, 8, 45.0f, 0},           {9, 7, 24, 30.0f, 0x00FF8040}, {9, 7, 24, 135.0f, 0x0040FF80},
      {11, 3, 24, 200.0f, 0},        {11, 3, 24, 330.0f, 0},        {3, 11, 24, 1.0f, 0},
      {13, 9, 24, 100.0f, 0x808080}, {5, 5, 8, 240.0f, 17},         {1, 1, 24, 45.0f, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.w << "x" << c.h << "x" << c.bits << " at " << c.angle);
    OwnedBlock source(c.bits == 24 ? Busy24(c.w, c.h) : Busy8(c.w, c.h));
    OwnedBlock turned(ShearRotateImage(source.get(), c.angle, c.background, 0));
    OwnedBlock expected(ReferenceShearRotate(source.get(), c.angle, c.background));
    ASSERT_TRUE(turned);
    ASSERT_TRUE(expected);
    EXPECT_TRUE(SameImage(turned.get(), expected.get()));
  }
  // Pixels of the background colour inside the image (and whole lines of it) must move like
  // any other pixel.
  OwnedBlock striped(MakeImage24(23, 17, [](int x, int y) {
    return (x % 5 == 0 || y % 7 == 3 || (x > 15 && y > 10)) ? 0u : 0x00C08040u + x * 3 + y;
  }));
  for (float angle : {15.0f, 45.0f, 80.0f, 233.0f}) {
    SCOPED_TRACE(angle);
    OwnedBlock turned(ShearRotateImage(striped.get(), angle, 0, 0));
    OwnedBlock expected(ReferenceShearRotate(striped.get(), angle, 0));
    EXPECT_TRUE(SameImage(turned.get(), expected.get()));
  }
  striped.reset();
  // A photograph has the smooth gradients where the blend's rounding decides most often.
  OwnedBlock photo(testing::LoadPhotoSampled(2, 9));
  ASSERT_TRUE(photo);
  for (float angle : {15.0f, 45.0f, 137.0f, 300.0f}) {
    SCOPED_TRACE(angle);
    OwnedBlock turned(ShearRotateImage(photo.get(), angle, 0, 0));
    OwnedBlock expected(ReferenceShearRotate(photo.get(), angle, 0));
    EXPECT_TRUE(SameImage(turned.get(), expected.get()));
  }
  photo.reset();
  EXPECT_EQ(leaks.LeakedBlocks(), 0);
}

TEST(ShearRotate, FifteenDegreesOfSevenByFiveCropsToTheTurnedRectangle) {
  // alpha = tan(7.5 deg) = 0.1317, beta = -sin(15 deg) = -0.2588: margins 3 and 2 on a 13 x 9
  // canvas; the corners land within x 2.47 .. 10.53 and y 1.18 .. 7.82, so the crop is 8 x 7.
  OwnedBlock source(Busy24(7, 5));
  OwnedBlock turned(ShearRotateImage(source.get(), 15.0f, 0, 0));
  ASSERT_TRUE(turned);
  const Size s = SizeOf(turned.get());
  EXPECT_EQ(s.w, 8);
  EXPECT_EQ(s.h, 7);
}

TEST(ShearRotate, TurnsCounterClockwiseOnTheScreen) {
  // A white column at the right edge of a black square ends up above and right of the centre.
  const int n = 21;
  OwnedBlock source(MakeImage24(n, n, [](int x, int) { return x == n - 1 ? 0xFFFFFFu : 0u; }));
  for (float angle : {30.0f, 45.0f}) {
    SCOPED_TRACE(angle);
    OwnedBlock turned(ShearRotateImage(source.get(), angle, 0, 0));
    ASSERT_TRUE(turned);
    const Size s = SizeOf(turned.get());
    double sx = 0, sy = 0, total = 0;
    for (int y = 0; y < s.h; ++y) {
      for (int x = 0; x < s.w; ++x) {
        const double v = PixelAt(turned.get(), x, y) & 0xFF;
        sx += v * (x - (s.w - 1) / 2.0), sy += v * (y - (s.h - 1) / 2.0), total += v;
      }
    }
    ASSERT_GT(total, 0);
    const double bearing = std::atan2(-sy / total, sx / total) * 180 / 3.141592653589793;
    EXPECT_NEAR(bearing, angle, 4.0);
  }
}

TEST(ShearRotate, CropToSourceSizeKeepsTheSourceSizeCentred) {
  testing::BlockLeakCheck leaks;
  OwnedBlock source(Busy24(9, 5));
  OwnedBlock full(ShearRotateImage(source.get(), 30.0f, 0x0000FF, 0));
  OwnedBlock cut(ShearRotateImage(source.get(), 30.0f, 0x0000FF, 1));
  ASSERT_TRUE(full);
  ASSERT_TRUE(cut);
  const Size f = SizeOf(full.get()), c = SizeOf(cut.get());
  ASSERT_EQ(c.w, 9);
  ASSERT_EQ(c.h, 5);
  const int left = (f.w - 9) / 2, top = (f.h - 5) / 2;
  for (int y = 0; y < 5; ++y) {
    for (int x = 0; x < 9; ++x) {
      EXPECT_EQ(PixelAt(cut.get(), x, y), PixelAt(full.get(), left + x, top + y));
    }
  }
  // A quarter turn of 9 x 5 is 5 x 9; cut to 9 x 5 at (-2, 2) its sides are background, and
  // cut pixel (2, 0) is turned pixel (0, 2), which came from source pixel (6, 0).
  OwnedBlock quarter(ShearRotateImage(source.get(), 90.0f, 0x0000FF, 1));
  ASSERT_TRUE(quarter);
  EXPECT_EQ(PixelAt(quarter.get(), 0, 2), 0x0000FFu);
  EXPECT_EQ(PixelAt(quarter.get(), 8, 2), 0x0000FFu);
  EXPECT_EQ(PixelAt(quarter.get(), 2, 0), PixelAt(source.get(), 6, 0));
  source.reset(), full.reset(), cut.reset(), quarter.reset();
  EXPECT_EQ(leaks.LeakedBlocks(), 0);
}

TEST(ShearRotate, EmptyImageTurnsIntoAnEmptyImage) {
  OwnedBlock source(CreateImage(0, 0, nullptr, 24));
  OwnedBlock turned(ShearRotateImage(source.get(), 15.0f, 0, 0));
  ASSERT_TRUE(turned);
  const Size s = SizeOf(turned.get());
  EXPECT_EQ(s.w * s.h, 0);
}

TEST(ShearRotate, RefusesAnglesThatCannotBeReduced) {
  OwnedBlock source(Busy24(3, 3));
  EXPECT_EQ(ShearRotateImage(source.get(), INFINITY, 0, 0), 0u);
  EXPECT_EQ(ShearRotateImage(source.get(), NAN, 0, 0), 0u);
  EXPECT_EQ(ShearRotateImage(source.get(), -1e30f, 0, 0), 0u);
}

TEST(ShearRotate, FailuresReleaseEverythingAndAFailedCropKeepsTheCanvas) {
  testing::BlockLeakCheck leaks;
  OwnedBlock source(Busy24(7, 5));
  OwnedBlock clean(ShearRotateImage(source.get(), 15.0f, 0, 0));
  const Size clean_size = SizeOf(clean.get());
  int absorbed = 0;
  for (auto kind : {FailureHook::kAllocation, FailureHook::kLock}) {
    for (int n = 1;; ++n) {
      ImageHandle turned = 0;
      const HookRun run = RunWithFailure(kind, n, [&] {
        turned = ShearRotateImage(source.get(), 15.0f, 0, 0);
        return turned != 0 ? 1 : 0;
      });
      if (!run.fired) {
        EXPECT_TRUE(SameImage(turned, clean.get()));
        FreeBlock(turned);
        break;
      }
      if (turned != 0) {
        // Only the crop may fail without failing the turn: the uncropped canvas comes back.
        const Size s = SizeOf(turned);
        EXPECT_GT(s.w, clean_size.w);
        EXPECT_GT(s.h, clean_size.h);
        ++absorbed;
        FreeBlock(turned);
      }
      ASSERT_LT(n, 100);
    }
  }
  EXPECT_GE(absorbed, 1);
  source.reset(), clean.reset();
  EXPECT_EQ(leaks.LeakedBlocks(), 0);
}

TEST(ShearRotate, BlendByteFollowsTheExtendedPrecisionDefinition) {
  // Fractions as real shears make them (including ones whose blends come within a hair of a
  // rounding boundary), checked over every pair of bytes.
  const float fractions[] = {0.0f,      88.5686874f, 127.5f, 254.99998f, 1.0e-3f,
                             33.36206f, 200.14902f,  0.5f,   64.0f,      191.25f};
  for (float q : fractions) {
    SCOPED_TRACE(q);
    int mismatches = 0;
    for (unsigned p = 0; p < 256; ++p) {
      for (unsigned c = 0; c < 256; ++c) {
        if (ShearBlendByte(q, p, c) != (ReferenceBlend(p, q, c) & 0xFF)) ++mismatches;
      }
    }
    EXPECT_EQ(mismatches, 0);
  }
  // (1 - q/255) 83 + (q/255) 214 + 0.5 is 128.99999x: single precision rounds it to 129,
  // truncating the extended value directly would give 128.
  EXPECT_EQ(ShearBlendByte(88.5686874f, 83, 214), 129);
  EXPECT_EQ(ShearBlendByte(0.0f, 83, 214), 83);
}

// ---- Direct engine --------------------------------------------------------------------------

TEST(RotateImage, MatchesTheReferenceByteForByte) {
  testing::BlockLeakCheck leaks;
  struct Case {
    int w, h, bits, angle;
    uint32_t background;
  };
  const Case cases[] = {
      {7, 5, 24, 0, 0},  {7, 5, 24, 15, 0}, {7, 5, 24, 45, 0x00FF00}, {7, 5, 24, 90, 0},
      {7, 5, 8, 15, 0},  {7, 5, 8, 45, 3},  {9, 6, 24, 200, 0},       {9, 6, 24, 330, 0},
      {6, 9, 8, 270, 0}, {1, 1, 24, 45, 0}, {0, 0, 24, 30, 0},        {12, 4, 24, 359, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.w << "x" << c.h << "x" << c.bits << " at " << c.angle);
    OwnedBlock source(c.bits == 24 ? Busy24(c.w, c.h) : Busy8(c.w, c.h));
    OwnedBlock turned(RotateImage(source.get(), c.angle, c.background));
    OwnedBlock expected(ReferenceRotate(source.get(), c.angle, c.background));
    ASSERT_TRUE(turned);
    ASSERT_TRUE(expected);
    EXPECT_TRUE(SameImage(turned.get(), expected.get()));
  }
  EXPECT_EQ(leaks.LeakedBlocks(), 0);
}

TEST(RotateImage, NoTurnIsAnExactCopyAndTheTurnIsCounterClockwise) {
  OwnedBlock source(Busy24(7, 5));
  OwnedBlock same(RotateImage(source.get(), 0, 0));
  EXPECT_TRUE(SameImage(same.get(), source.get()));
  // A bright pixel right of the centre of a 21 x 21 square goes straight up at 90 degrees.
  OwnedBlock dot(
      MakeImage24(21, 21, [](int x, int y) { return x == 18 && y == 10 ? 0xFFFFFFu : 0u; }));
  OwnedBlock turned(RotateImage(dot.get(), 90, 0));
  const Size s = SizeOf(turned.get());
  ASSERT_EQ(s.w, 21);
  ASSERT_EQ(s.h, 21);
  int best_x = -1, best_y = -1;
  uint32_t best = 0;
  for (int y = 0; y < s.h; ++y) {
    for (int x = 0; x < s.w; ++x) {
      const uint32_t v = PixelAt(turned.get(), x, y) & 0xFF;
      if (v > best) best = v, best_x = x, best_y = y;
    }
  }
  EXPECT_EQ(best_x, 10);
  EXPECT_EQ(best_y, 2);
}

TEST(RotateImage, ExtrapolatedBorderValuesAreClampedNotWrapped) {
  // Column 0 black, the rest white: a sample just left of column 0 truncates to column 0 with a
  // negative fraction and extrapolates below 0; it must come out black, not wrapped to bright.
  const int W = 8, H = 8, angle = 10;
  OwnedBlock source(MakeImage24(W, H, [](int x, int) { return x == 0 ? 0u : 0xFFFFFFu; }));
  OwnedBlock turned(RotateImage(source.get(), angle, 0));
  const Size s = SizeOf(turned.get());
  const double t = angle * 0.017453277777777776, c = std::cos(t), sn = std::sin(t);
  int extrapolated = 0;
  for (int i = 0; i < s.h; ++i) {
    for (int j = 0; j < s.w; ++j) {
      const int u = j - s.w / 2, v = i - s.h / 2;
      const double sx = u * c - v * sn + W / 2, sy = u * sn + v * c + H / 2;
      if (sx < 0 && sx > -0.25 && sy >= 0 && sy < H - 1) {
        ++extrapolated;
        EXPECT_EQ(PixelAt(turned.get(), j, i), 0u) << j << "," << i;
      }
    }
  }
  EXPECT_GT(extrapolated, 0);
}

TEST(RotateImage, FailuresReleaseEverything) {
  testing::BlockLeakCheck leaks;
  OwnedBlock source(Busy24(7, 5));
  for (auto kind : {FailureHook::kAllocation, FailureHook::kLock}) {
    for (int n = 1;; ++n) {
      ImageHandle turned = 0;
      const HookRun run = RunWithFailure(kind, n, [&] {
        turned = RotateImage(source.get(), 33, 0);
        return turned != 0 ? 1 : 0;
      });
      FreeBlock(turned);
      if (!run.fired) break;
      EXPECT_EQ(turned, 0u);
      ASSERT_LT(n, 100);
    }
  }
  source.reset();
  EXPECT_EQ(leaks.LeakedBlocks(), 0);
}

}  // namespace
}  // namespace segora
