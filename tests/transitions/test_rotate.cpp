// The rotation engines and the masked composite, checked against slow per-pixel references
// that follow the algorithms word by word (ReadPixel / WritePixel, one pixel word at a time).
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "support/fixtures.h"
#include "transitions/rotate.h"
#include "transitions/effect_harness.h"

namespace segora {
namespace {

using testing::MakeImage24;
using testing::PixelAt;
using testing::SameImage;

// ---- References -----------------------------------------------------------------------------

uint32_t ChannelOf(uint32_t word, int c) { return (word >> (8 * c)) & 0xFFu; }

ImageHandle ReferenceRotate(ImageHandle image, int angle, uint32_t g) {
  BlockLock lock(image);
  const auto* s = lock.as<const DibHeader>();
  const double t = angle * 0.017453277777777776, c = std::cos(t), sn = std::sin(t);
  const int W = s->width, H = s->height, cx = W / 2, cy = H / 2;
  const int xs[4] = {-cx, -cx, W - cx, W - cx}, ys[4] = {-cy, H - cy, -cy, H - cy};
  double lo_x = 1e9, hi_x = -1e9, lo_y = 1e9, hi_y = -1e9;
  for (int k = 0; k < 4; ++k) {
    const double x = xs[k] * c - ys[k] * sn, y = xs[k] * sn + ys[k] * c;
    lo_x = std::min(lo_x, x), hi_x = std::max(hi_x, x);
    lo_y = std::min(lo_y, y), hi_y = std::max(hi_y, y);
  }
  const int W2 = static_cast<int>(hi_x - lo_x), H2 = static_cast<int>(hi_y - lo_y);
  uint8_t palette[768];
  GetImagePalette(s, palette);
  ImageHandle out = CreateImage(W2, H2, palette, s->bits);
  BlockLock ol(out);
  auto* d = ol.as<DibHeader>();
  const int channels = s->bits == 24 ? 3 : 1;
  for (int i = 0; i < H2; ++i) {
    for (int j = 0; j < W2; ++j) {
      const int u = j - W2 / 2, v = i - H2 / 2;
      const double sx = u * c - v * sn + cx, sy = u * sn + v * c + cy;
      const int X0 = static_cast<int>(sx), Y0 = static_cast<int>(sy);
      const double fx = sx - X0, fy = sy - Y0;
      uint32_t p00, p10, p01, p11;
      if (X0 < 0 || X0 >= W || Y0 < 0 || Y0 >= H) {
        p00 = p10 = p01 = p11 = g;
      } else {
        p00 = ReadPixel(s, X0, Y0);
        if (X0 + 1 < W && Y0 + 1 < H) {
          p10 = ReadPixel(s, X0 + 1, Y0);
          p01 = ReadPixel(s, X0, Y0 + 1);
          p11 = ReadPixel(s, X0 + 1, Y0 + 1);
        } else {
          p10 = p01 = p11 = p00;
        }
      }
      uint32_t value = 0;
      for (int ch = 0; ch < channels; ++ch) {
        const double a = ChannelOf(p00, ch), b = ChannelOf(p10, ch);
        const double e = ChannelOf(p01, ch), f = ChannelOf(p11, ch);
        const double top = (b - a) * fx + a, bottom = (f - e) * fx + e;
        int o = static_cast<int>(top + 0.5 + (bottom - top) * fy);
        o = std::clamp(o, 0, 255);  // our choice for the extrapolated border line
        value |= static_cast<uint32_t>(o) << (8 * ch);
      }
      WritePixel(d, j, i, value);
    }
  }
  return out;
}

uint32_t ReferenceBlend(uint32_t p, float q, uint32_t c) {
  const float k = 0.003921568859368563f;
  uint32_t out = 0;
  for (int b = 0; b < 4; ++b) {
    const long double v = (1.0L - static_cast<long double>(k) * q) * ChannelOf(p, b) +
                          static_cast<long double>(k) * q * ChannelOf(c, b) + 0.5L;
    out |= static_cast<uint32_t>(static_cast<int>(static_cast<float>(v)) & 0xFF) << (8 * b);
  }
  return out;
}

// One shear of the canvas as the text states it, with the line read into a snapshot first.
void ReferenceShear(DibHeader* C, bool vertical, float f, int w, int L, int x0, int y0,
                    uint32_t g) {
  const int bound = vertical ? C->height : C->width;
  for (int k = 0; k < L; ++k) {
    auto read = [&](int x) {
      return vertical ? ReadPixel(C, x0 + k, x) : ReadPixel(C, x, y0 + k);
    };
    auto write = [&](int x, uint32_t v) {
      if (vertical) {
        WritePixel(C, x0 + k, x, v);
      } else {
        WritePixel(C, x, y0 + k, v);
      }
    };
    const int s0 = vertical ? y0 : x0;
    std::vector<uint32_t> P(static_cast<size_t>(bound) + 2);
    for (int x = 0; x < bound + 2; ++x) P[static_cast<size_t>(x)] = read(x);
    auto at = [&](int x) { return x >= 0 && x < bound ? P[static_cast<size_t>(x)] : kNoPixel; };
    const float o = static_cast<float>(static_cast<double>(f) * (k - L * 0.5));
    if (o == 0) continue;
    const int n = static_cast<int>(std::floor(std::fabs(o))) + 1;
    const float q = (std::fabs(o) - std::floor(std::fabs(o))) * 255.0f;
    uint32_t prev = g;
    if (o < 0) {
      for (int x = s0; x < s0 + w; ++x) {
        const int d = x - n;
        if (d < 0) {
          prev = at(x + 1);
        } else {
          write(d, ReferenceBlend(prev, q, at(x)));
          prev = at(x);
        }
      }
      write(s0 + w - n, ReferenceBlend(prev, q, g));
      for (int t = 1; t <= n - 1; ++t) write(s0 + w - n + t, g);
    } else {
      for (int x = s0 + w - 1; x >= s0; --x) {
        const int d = x + n;
        if (d < bound) {
          write(d, ReferenceBlend(prev, q, at(x)));
          prev = at(x);
        }
      }
      write(s0 + n - 1, ReferenceBlend(prev, q, g));
      for (int x = s0 + n - 2; x >= s0; --x) write(x, g);
    }
  }
}

ImageHandle ReferenceShearRotate(ImageHandle image, float a, uint32_t g) {
  float r = 360.0f - a;
  while (r < -45) r += 360;
  int q = 0;
  while (r > 45) r -= 90, ++q;
  q %= 4;
  BlockLock lock(image);
  const auto* s = lock.as<const DibHeader>();
  const int W = s->width, H = s->height;
  uint8_t palette[768];
  GetImagePalette(s, palette);
  const int Wq = (q % 2) ? H : W, Hq = (q % 2) ? W : H;
  ImageHandle R = CreateImage(Wq, Hq, palette, s->bits);
  {
    BlockLock rl(R);
    for (int y = 0; y < H; ++y) {
      for (int x = 0; x < W; ++x) {
        const int tx[4] = {x, H - 1 - y, W - 1 - x, y}, ty[4] = {y, x, H - 1 - y, W - 1 - x};
        WritePixel(rl.as<DibHeader>(), tx[q], ty[q], ReadPixel(s, x, y));
      }
    }
  }
  const long double pi = 3.141592653589793;
  const float alpha = static_cast<float>(-std::tan(pi * r * (1.0L * (1.0 / 180)) * 0.5L));
  const float beta = static_cast<float>(std::sin(pi * r * (1.0L * (1.0 / 180))));
  if (alpha == 0 && beta == 0) return R;
  const int X = static_cast<int>(std::fabs(2.0 * Hq * beta) + 0.5);
  const int W1 = static_cast<int>(std::fabs(Hq * static_cast<double>(alpha)) + Wq + 0.5);
  const int Y = static_cast<int>(std::fabs(W1 * static_cast<double>(beta)) + 0.5);
  const int CW = Wq + 2 * X, CH = Hq + 2 * Y;
  ImageHandle C = CreateImage(CW, CH, palette, s->bits);
  {
    BlockLock cl(C), rl(R);
    auto* ch = cl.as<DibHeader>();
    for (int y = 0; y < CH; ++y) {
      for (int x = 0; x < CW; ++x) WritePixel(ch, x, y, g);
    }
    for (int y = 0; y < Hq; ++y) {
      for (int x = 0; x < Wq; ++x) WritePixel(ch, X + x, Y + y, ReadPixel(rl.as<DibHeader>(), x, y));
    }
    ReferenceShear(ch, false, alpha, Wq, Hq, X, (CH - Hq) / 2, g);
    ReferenceShear(ch, true, beta, Hq, W1, (CW - W1) / 2, Y, g);
    ReferenceShear(ch, false, alpha, W1, CH, (CW - W1) / 2, 0, g);
  }
  FreeBlock(R);
  float lo_x = 1e9f, hi_x = -1e9f, lo_y = 1e9f, hi_y = -1e9f;
  for (int sx : {-1, 1}) {
    for (int sy : {-1, 1}) {
      float x = sx * (Wq / 2.0f), y = sy * (Hq / 2.0f);
      x = static_cast<float>(x + static_cast<double>(alpha) * y);
      y = static_cast<float>(y + static_cast<double>(beta) * x);
      x = static_cast<float>(x + static_cast<double>(alpha) * y);
      x = static_cast<float>(x + CW * 0.5);
      y = static_cast<float>(y + CH * 0.5);
      lo_x = std::min(lo_x, x), hi_x = std::max(hi_x, x);
      lo_y = std::min(lo_y, y), hi_y = std::max(hi_y, y);
    }
  }
  int left = static_cast<int>(lo_x + 0.5), top = static_cast<int>(lo_y + 0.5);
  int width = static_cast<int>(static_cast<double>(hi_x) - lo_x + 0.5);
  int height = static_cast<int>(static_cast<double>(hi_y) - lo_y + 0.5);
  if (left + width > CW) width = CW - left;
  if (left < 0) width += left, left = 0;
  if (top + height > CH) height = CH - top;
  if (top < 0) height += top, top = 0;
  if (width == 0 && height == 0) return C;
  ImageHandle cropped = CropImage(C, ImageRect{left, top, left + width, top + height});
  FreeBlock(C);
  return cropped;
}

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
  for (int i = 0; i < 256; ++i) grey[3 * i] = grey[3 * i + 1] = grey[3 * i + 2] = static_cast<uint8_t>(i);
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
  for (auto kind : {testing::Hook::kAllocation, testing::Hook::kLock}) {
    for (int n = 1;; ++n) {
      ImageHandle turned = 0;
      const testing::HookRun run = testing::RunWithFailure(kind, n, [&] {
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

// ---- Direct engine --------------------------------------------------------------------------

TEST(RotateImage, MatchesTheReferenceByteForByte) {
  testing::BlockLeakCheck leaks;
  struct Case {
    int w, h, bits, angle;
    uint32_t background;
  };
  const Case cases[] = {
      {7, 5, 24, 0, 0},  {7, 5, 24, 15, 0},  {7, 5, 24, 45, 0x00FF00}, {7, 5, 24, 90, 0},
      {7, 5, 8, 15, 0},  {7, 5, 8, 45, 3},   {9, 6, 24, 200, 0},       {9, 6, 24, 330, 0},
      {6, 9, 8, 270, 0}, {1, 1, 24, 45, 0},  {0, 0, 24, 30, 0},        {12, 4, 24, 359, 0},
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
  OwnedBlock dot(MakeImage24(21, 21, [](int x, int y) { return x == 18 && y == 10 ? 0xFFFFFFu : 0u; }));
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
  for (auto kind : {testing::Hook::kAllocation, testing::Hook::kLock}) {
    for (int n = 1;; ++n) {
      ImageHandle turned = 0;
      const testing::HookRun run = testing::RunWithFailure(kind, n, [&] {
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

// ---- Composite ------------------------------------------------------------------------------

TEST(CompositeWithMask, MixesByTheMaskAndCentresTheTurnedImage) {
  testing::BlockLeakCheck leaks;
  // Base 5 x 4 of 0x00102030; turned 2 x 2 of 0x00F0E0D0 lands at ((5-2)/2, (4-2)/2) = (1, 1).
  OwnedBlock base(MakeImage24(5, 4, [](int, int) { return 0x00102030u; }));
  OwnedBlock turned(MakeImage24(2, 2, [](int, int) { return 0x00F0E0D0u; }));
  uint8_t grey[768];
  for (int i = 0; i < 256; ++i) grey[3 * i] = grey[3 * i + 1] = grey[3 * i + 2] = static_cast<uint8_t>(i);
  OwnedBlock mask8(CreateImage(2, 2, grey, 8));
  {
    BlockLock m(mask8.get());
    WritePixel(m.as<DibHeader>(), 0, 0, 255);
    WritePixel(m.as<DibHeader>(), 1, 0, 0);
    WritePixel(m.as<DibHeader>(), 0, 1, 128);
    WritePixel(m.as<DibHeader>(), 1, 1, 64);
  }
  // The 24-bit mask carries the same coverage in red; green and blue must be ignored.
  OwnedBlock mask24(MakeImage24(2, 2, [](int x, int y) {
    const uint32_t v[2][2] = {{255, 0}, {128, 64}};
    return v[y][x] | 0x00AB5500u;
  }));
  // Channel t*m/255 + b*(255-m)/255: m 128 on red 0xD0 over 0x30 gives 104 + 23 = 0x7F, on blue
  // 0xF0 over 0x10 gives 120 + 7 = 0x7F; m 64 gives red 52 + 35, green 56 + 23, blue 60 + 11.
  struct Expect {
    int x, y;
    uint32_t value;
  };
  const Expect expected[] = {
      {1, 1, 0x00F0E0D0}, {2, 1, 0x00102030}, {1, 2, 0x007F7F7F}, {2, 2, 0x00474F57},
      {0, 0, 0x00102030}, {3, 1, 0x00102030}, {1, 3, 0x00102030},
  };
  for (ImageHandle mask : {mask8.get(), mask24.get()}) {
    OwnedBlock out(CompositeWithMask(base.get(), turned.get(), mask));
    ASSERT_TRUE(out);
    for (const Expect& e : expected) {
      EXPECT_EQ(PixelAt(out.get(), e.x, e.y), e.value) << e.x << "," << e.y;
    }
  }
  base.reset(), turned.reset(), mask8.reset(), mask24.reset();
  EXPECT_EQ(leaks.LeakedBlocks(), 0);
}

TEST(CompositeWithMask, ATurnedImageLargerThanTheBaseIsCutAtTheEdges) {
  // 6 x 6 over 4 x 4: dx = dy = -1, so turned pixel (j, i) lands on (j - 1, i - 1).
  OwnedBlock base(MakeImage24(4, 4, [](int, int) { return 0u; }));
  OwnedBlock turned(Busy24(6, 6));
  OwnedBlock mask(MakeImage24(6, 6, [](int, int) { return 0xFFFFFFu; }));
  OwnedBlock out(CompositeWithMask(base.get(), turned.get(), mask.get()));
  ASSERT_TRUE(out);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) EXPECT_EQ(PixelAt(out.get(), x, y), PixelAt(turned.get(), x + 1, y + 1));
  }
}

}  // namespace
}  // namespace segora
