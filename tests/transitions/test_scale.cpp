// SPDX-License-Identifier: MIT
// ScaleImage: sizes, the duplicate and empty cases, filter choice and pass order, and a
// pixel-by-pixel reference resampler compared byte for byte at 8, 24 and 32 bits.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "support/fixtures.h"
#include "transitions/random_image.h"
#include "transitions/scale.h"

namespace segora {
namespace {

using testing::BlockLeakCheck;
using testing::MakeImage24;
using testing::PixelAt;
using testing::RandomImage;
using testing::SameImage;

// ---- Reference ------------------------------------------------------------------------------

double RefMitchell(double x) {
  // Both cubics are the Mitchell-Netravali kernel with B = C = 1/3 and the division by 6 already
  // worked in. They meet at |x| = 1, where each gives 1/18, and the outer one reaches 0 at |x| =
  // 2, so the weights have no jump at either seam.
  const double ax = std::fabs(x);
  const double x2 = ax * ax, x3 = x2 * ax;
  if (ax < 1) return (7.0 / 6.0) * x3 - 2.0 * x2 + 8.0 / 9.0;
  if (ax < 2) return -(7.0 / 18.0) * x3 + 2.0 * x2 - (10.0 / 3.0) * ax + 16.0 / 9.0;
  return 0;
}

// The exact test for 0 is needed because the quotient would be 0/0 there, and one NaN weight would
// spoil the whole sum.
double RefSinc(double x) {
  return x == 0 ? 1.0 : std::sin(3.141592653589793 * x) / (3.141592653589793 * x);
}

// The window is half open: -3 is evaluated and 3 is not. The second factor is the same sinc
// stretched three times, which fades the lobes to zero at the ends.
double RefLanczos(double x) {
  return x < -3 || x >= 3 ? 0.0 : RefSinc(x) * RefSinc(x / 3.0);
}

int ChannelCount(int bits) {
  return bits == 8 ? 1 : bits == 24 ? 3 : 4;
}

// One pass, destination position by destination position, through pixel reads and writes.
ImageHandle RefPass(ImageHandle in, bool across, int length2, double s, bool mitchell) {
  int32_t w = 0, h = 0;
  int bits = 0;
  uint8_t palette[768];
  // The palette is read along with the size so that the output of each pass is created with the
  // same table as its input.
  EXPECT_TRUE(ImageInfo(in, &w, &h, &bits, palette));
  const int n = across ? w : h;
  ImageHandle out =
      across ? CreateImage(length2, h, palette, bits) : CreateImage(w, length2, palette, bits);
  const double support = mitchell ? 2.0 : 3.0;
  // When shrinking, the kernel is stretched by 1/s so that source pixels between two sample points
  // still count; when growing it keeps its natural width. For 8 -> 4 pixels s is 0.5, fscale 2,
  // and Lanczos reaches 6 source pixels to each side.
  double fscale = 1.0 / s > 1 ? 1.0 / s : 1.0;
  double width = fscale * support;
  if (!(width > 0.5)) {
    width = 0.500001;
    fscale = 1;
  }
  BlockLock src(in), dst(out);
  const auto* hs = src.as<const DibHeader>();
  auto* hd = dst.as<DibHeader>();
  for (int i = 0; i < length2; ++i) {
    // Pixel centres lie at half positions, so destination pixel i is centred at (i + 0.5) / s in
    // the source. With s = 0.5 and i = 1 that is 3.0; a reach of 6 gives -2 .. 9, which the clamps
    // cut to 0 .. 8 for a row of 8.
    const double center = (i + 0.5) / s;
    int left = static_cast<int>(center - width + 0.5);
    if (left <= 0) left = 0;
    int right = static_cast<int>(center + width + 0.5);
    if (right >= n) right = n;
    std::vector<double> weights;
    double sum = 0;
    for (int x = left; x < right; ++x) {
      // This is the distance from the centre of source pixel x to the sample point, divided by the
      // stretch to bring it back into the kernel's own units.
      const double arg = (x - center + 0.5) * (1 / fscale);
      weights.push_back(mitchell ? RefMitchell(arg) : RefLanczos(arg));
      sum += weights.back();
    }
    // Dividing by the sum makes the weights add up to 1, also near the borders where part of the
    // kernel was cut off. Without it flat areas would darken or brighten there. A sum of 0 is left
    // alone because it has no reciprocal.
    if (sum != 0 && sum != 1)
      for (double& v : weights) v *= 1 / sum;
    const int others = across ? h : w;
    for (int j = 0; j < others; ++j) {
      uint32_t value = 0;
      for (int c = 0; c < ChannelCount(bits); ++c) {
        double acc = 0;
        for (int x = left; x < right; ++x) {
          // j runs over the axis that is not filtered, so it is the row in a horizontal pass and
          // the column in a vertical one.
          const uint32_t p = across ? ReadPixel(hs, x, j) : ReadPixel(hs, j, x);
          acc += weights[x - left] * ((p >> (8 * c)) & 0xFF);
        }
        // Both kernels have negative lobes, so the sum can leave 0 .. 255. The clamp must come
        // before the conversion, since converting a negative double below -1 to an unsigned type
        // is undefined.
        const uint32_t byte = acc < 0 ? 0 : acc > 255 ? 255 : static_cast<uint32_t>(acc + 0.5);
        value |= byte << (8 * c);
      }
      if (across)
        WritePixel(hd, i, j, value);
      else
        WritePixel(hd, j, i, value);
    }
  }
  return out;
}

// kByRule lets RefScale derive the order from the sizes; the other two force it, so a test can
// build both results.
enum class Order { kByRule, kRowsFirst, kColumnsFirst };

// Returns a new image that the caller frees. Equal sizes return before any filtering, which is
// also the only path here that copies 1 and 4 bit images unchanged.
ImageHandle RefScale(ImageHandle image, int hp, int vp, Order order = Order::kByRule) {
  int32_t w = 0, h = 0;
  EXPECT_TRUE(ImageInfo(image, &w, &h, nullptr, nullptr));
  const int w2 = static_cast<int>(w * hp * 0.01 + 0.5), h2 = static_cast<int>(h * vp * 0.01 + 0.5);
  if (w2 == w && h2 == h) return DuplicateImage(image);
  // The factors come from the rounded sizes, not the percentages: 37 pixels at 33 percent become
  // 12, so sx is 12/37 = 0.3243. The floor of 0.0001 keeps 1/s finite when a side rounds to 0.
  const double sx = std::max(double(w2) / w, 0.0001), sy = std::max(double(h2) / h, 0.0001);
  // One filter serves both passes. 23 x 17 at 250/40 becomes 58 x 7, an area factor of 1.04, so
  // even the shrinking height goes through Mitchell.
  const bool mitchell = sx * sy > 1;
  // The axis with the larger factor goes first. 32 x 24 at 70/40 becomes 22 x 10, and 22 * 24 =
  // 528 exceeds 10 * 32 = 320, so rows go first; a tie goes to columns. The products are 64 bits
  // wide so that large images do not overflow.
  bool rows_first = uint64_t(w2) * h > uint64_t(h2) * w;
  if (order != Order::kByRule) rows_first = order == Order::kRowsFirst;
  ImageHandle middle =
      rows_first ? RefPass(image, true, w2, sx, mitchell) : RefPass(image, false, h2, sy, mitchell);
  ImageHandle out = rows_first ? RefPass(middle, false, h2, sy, mitchell)
                               : RefPass(middle, true, w2, sx, mitchell);
  FreeBlock(middle);
  return out;
}

// The -1 defaults keep a failed query from looking like an image of size zero.
struct Size {
  int32_t width = -1, height = -1;
  int bits = 0;
};

Size SizeOf(ImageHandle image) {
  Size s;
  EXPECT_TRUE(ImageInfo(image, &s.width, &s.height, &s.bits, nullptr));
  return s;
}

// ---- Tests ----------------------------------------------------------------------------------

TEST(ScaleImage, NewSizeRoundsThePercentage) {
  struct Case {
    int width, height, hp, vp, width2, height2;
  };
  // Halves round up: 7 at 150 percent is 10.5 and becomes 11, 10 at 5 percent is 0.5 and becomes
  // 1, while 10 at 4 percent is 0.4 and becomes 0.
  const Case cases[] = {
      {320, 240, 50, 50, 160, 120}, {7, 3, 150, 150, 11, 5}, {10, 10, 5, 4, 1, 0},
      {400, 100, 47, 47, 188, 47},  {3, 3, 1000, 10, 30, 0}, {640, 480, 2, 2, 13, 10},
  };
  for (const Case& c : cases) {
    BlockLeakCheck leaks;
    OwnedBlock image(CreateImage(c.width, c.height, nullptr, 24));
    OwnedBlock scaled(ScaleImage(image.get(), c.hp, c.vp));
    ASSERT_NE(scaled.get(), 0u);
    const Size s = SizeOf(scaled.get());
    EXPECT_EQ(s.width, c.width2) << c.width << " " << c.hp;
    EXPECT_EQ(s.height, c.height2) << c.height << " " << c.vp;
    EXPECT_EQ(s.bits, 24);
    // Both owners must let go before the count, as their destructors would only run at the end of
    // the loop body.
    image.reset();
    scaled.reset();
    EXPECT_EQ(leaks.LeakedBlocks(), 0);
  }
}

TEST(ScaleImage, SameSizeIsAnExactUnfilteredDuplicate) {
  for (int bits : {1, 4, 8, 24, 32}) {
    OwnedBlock image(RandomImage(13, 9, bits, bits));
    OwnedBlock scaled(ScaleImage(image.get(), 100, 100));
    ASSERT_NE(scaled.get(), 0u) << bits;
    // The duplicate must be a block of its own, because both owners release what they hold.
    EXPECT_NE(scaled.get(), image.get());
    EXPECT_EQ(BlockSize(scaled.get()), BlockSize(image.get()));
    EXPECT_TRUE(SameImage(scaled.get(), image.get())) << bits;
  }
  // 101 percent of 13 pixels still rounds to 13: also a duplicate.
  OwnedBlock image(RandomImage(13, 9, 24, 7));
  OwnedBlock scaled(ScaleImage(image.get(), 101, 100));
  EXPECT_TRUE(SameImage(scaled.get(), image.get()));
}

TEST(ScaleImage, ZeroSizedResultsKeepDepthAndTable) {
  ImageHandle image = RandomImage(20, 10, 8, 3);
  uint8_t expected[768], got[768];
  ASSERT_TRUE(ImageInfo(image, nullptr, nullptr, nullptr, expected));
  struct Case {
    int hp, vp, width2, height2;
  };
  // 20 pixels at 2 percent are 0.4 and round to 0, so a side can vanish without a percentage of 0.
  for (const Case& c : {Case{2, 100, 0, 10}, Case{100, 0, 20, 0}, Case{0, 0, 0, 0}}) {
    OwnedBlock scaled(ScaleImage(image, c.hp, c.vp));
    ASSERT_NE(scaled.get(), 0u);
    Size s;
    ASSERT_TRUE(ImageInfo(scaled.get(), &s.width, &s.height, &s.bits, got));
    EXPECT_EQ(s.width, c.width2);
    EXPECT_EQ(s.height, c.height2);
    EXPECT_EQ(s.bits, 8);
    EXPECT_EQ(std::memcmp(expected, got, 768), 0);
  }
  // An empty source has nothing to sample: the result is empty too.
  ImageHandle empty = CreateImage(0, 4, nullptr, 24);
  ImageHandle scaled = ScaleImage(empty, 50, 200);
  const Size s = SizeOf(scaled);
  EXPECT_EQ(s.width, 0);
  EXPECT_EQ(s.height, 8);
  for (ImageHandle h : {image, empty, scaled}) FreeBlock(h);
}

TEST(ScaleImage, UniformImagesKeepTheirValue) {
  // Normalised weights keep a flat fill, which keeps the all-white masks fully opaque.
  struct Case {
    int bits;
    uint32_t fill;
    int hp, vp;
  };
  // At 3 percent the 64 x 48 image shrinks to 2 x 1 and the kernel spans the whole source. The
  // fill with three different bytes would show swapped channels.
  const Case cases[] = {{24, 0xFFFFFFu, 50, 50}, {24, 0x3C7F01u, 37, 61},   {8, 200u, 10, 50},
                        {32, 0xFF808080u, 3, 3}, {24, 0xFFFFFFu, 250, 180}, {8, 255u, 120, 300}};
  for (const Case& c : cases) {
    OwnedBlock image(CreateImage(64, 48, nullptr, c.bits));
    {
      // The inner scope ends the lock before the image is handed to ScaleImage.
      BlockLock lock(image.get());
      for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) WritePixel(lock.as<DibHeader>(), x, y, c.fill);
    }
    OwnedBlock scaled(ScaleImage(image.get(), c.hp, c.vp));
    ASSERT_NE(scaled.get(), 0u);
    const Size s = SizeOf(scaled.get());
    for (int y = 0; y < s.height; ++y)
      for (int x = 0; x < s.width; ++x)
        ASSERT_EQ(PixelAt(scaled.get(), x, y), c.fill) << c.bits << " " << c.hp;
  }
}

TEST(ScaleImage, FilterFollowsTheAreaFactor) {
  // Hand-computed single rows: growing 2 -> 4 pixels is Mitchell-Netravali (soft, no ringing
  // past the ends); shrinking 8 -> 4 is Lanczos. One row high, the vertical pass leaves it alone.
  struct Case {
    std::vector<uint8_t> row;
    int hp;
    std::vector<uint8_t> expected;
  };
  // First row, second pixel: the centre is 0.75, the distances 0.25 and 0.75 weigh 0.782 and
  // 0.256, and 0.256 / 1.038 * 255 = 62.9 gives 63. For the first pixel the white neighbour weighs
  // -0.023, so the sum is negative and clamps to 0.
  const Case cases[] = {
      {{0, 255}, 200, {0, 63, 192, 255}},
      {{0, 0, 0, 255, 255, 0, 0, 0}, 50, {0, 147, 147, 0}},
      {{0, 255, 0, 255, 0, 255, 0, 255, 0, 255}, 50, {106, 133, 127, 122, 149}},
  };
  for (const Case& c : cases) {
    ImageHandle image = MakeImage24(static_cast<int>(c.row.size()), 1,
                                    [&](int x, int) { return c.row[x] * 0x010101u; });
    OwnedBlock scaled(ScaleImage(image, c.hp, 100));
    ASSERT_EQ(SizeOf(scaled.get()).width, static_cast<int>(c.expected.size()));
    for (size_t x = 0; x < c.expected.size(); ++x)
      EXPECT_EQ(PixelAt(scaled.get(), static_cast<int>(x), 0), c.expected[x] * 0x010101u) << x;
    FreeBlock(image);
  }
}

TEST(ScaleImage, PassOrderFollowsWhichAxisShrinksTheImageMore) {
  // The intermediate image is rounded to bytes, so the two orders give different pixels; the
  // result must be the one the rule picks (equal scales: columns first).
  struct Case {
    int width, height, hp, vp;
    Order order;
  };
  const Case cases[] = {{32, 24, 50, 50, Order::kColumnsFirst},
                        {32, 24, 40, 70, Order::kColumnsFirst},
                        {32, 24, 70, 40, Order::kRowsFirst},
                        {20, 30, 180, 130, Order::kRowsFirst},
                        {20, 30, 130, 180, Order::kColumnsFirst}};
  unsigned seed = 50;
  for (const Case& c : cases) {
    ImageHandle image = RandomImage(c.width, c.height, 24, seed++);
    ImageHandle scaled = ScaleImage(image, c.hp, c.vp);
    // The order is forced from the table instead of left to RefScale's own rule, so a mistake
    // shared by both rules would still show.
    ImageHandle chosen = RefScale(image, c.hp, c.vp, c.order);
    ImageHandle other = RefScale(
        image, c.hp, c.vp, c.order == Order::kRowsFirst ? Order::kColumnsFirst : Order::kRowsFirst);
    EXPECT_TRUE(SameImage(scaled, chosen)) << c.hp << " " << c.vp;
    // This proves that the case can tell the two orders apart; if both gave the same pixels, the
    // match above would say nothing about the order.
    EXPECT_FALSE(SameImage(scaled, other)) << c.hp << " " << c.vp;
    for (ImageHandle h : {image, scaled, chosen, other}) FreeBlock(h);
  }
}

TEST(ScaleImage, MatchesReferenceAtEveryDepth) {
  struct Case {
    int width, height, hp, vp;
  };
  // An unchanged side is still filtered: at 200/100 the vertical pass uses Mitchell with weights
  // 1/18, 8/9, 1/18 and softens the columns. 9 x 7 at 1000/5 ends with no rows at all, and 1 x 1
  // spreads its only pixel over 7 x 3.
  const Case cases[] = {
      {37, 29, 50, 50},  {37, 29, 33, 71},  {37, 29, 150, 150}, {23, 17, 250, 40},
      {23, 17, 40, 300}, {37, 29, 100, 50}, {37, 29, 200, 100}, {200, 150, 1, 3},
      {9, 7, 1000, 5},   {1, 1, 700, 300},  {5, 40, 60, 20},    {64, 3, 13, 900},
  };
  unsigned seed = 100;
  for (int bits : {8, 24, 32}) {
    for (const Case& c : cases) {
      BlockLeakCheck leaks;
      ImageHandle image = RandomImage(c.width, c.height, bits, seed++);
      ImageHandle scaled = ScaleImage(image, c.hp, c.vp);
      ImageHandle expected = RefScale(image, c.hp, c.vp);
      ASSERT_NE(scaled, 0u);
      EXPECT_TRUE(SameImage(scaled, expected))
          << bits << " bits " << c.width << "x" << c.height << " " << c.hp << "/" << c.vp;
      for (ImageHandle h : {image, scaled, expected}) FreeBlock(h);
      EXPECT_EQ(leaks.LeakedBlocks(), 0);
    }
  }
}

TEST(ScaleImage, MatchesReferenceOnFlatPicturesWithEdges) {
  // Mostly flat pictures (a disc, bars, a plateau, lone dots) where whole runs of contributors
  // agree, at the sizes the soft masks halve and at growing and mixed factors.
  struct Case {
    int width, height, hp, vp;
  };
  const Case cases[] = {{120, 90, 50, 50}, {64, 48, 150, 150}, {41, 33, 33, 71}, {30, 60, 40, 300}};
  for (int bits : {8, 24, 32}) {
    for (const Case& c : cases) {
      OwnedBlock image(CreateImage(c.width, c.height, nullptr, bits));
      {
        BlockLock lock(image.get());
        auto* h = lock.as<DibHeader>();
        for (int y = 0; y < c.height; ++y) {
          for (int x = 0; x < c.width; ++x) {
            const int dx = x - c.width / 2, dy = y - c.height / 3;
            // Later assignments win: the plateau covers the disc in the bottom quarter, and the
            // bars and dots cover both. At 120 x 90 the disc has a radius of about 36 around (60,
            // 30), so the top edge cuts it.
            uint32_t v = dx * dx + dy * dy < c.width * c.height / 8 ? 255 : 0;
            if (y > c.height * 3 / 4) v = 128;
            if (x % 17 == 3 || (x * 7 + y * 3) % 97 == 0) v = 40;
            // The product is formed before the exclusive or, which changes only the lowest
            // channel, and only in the right half. The channels therefore differ there, and a run
            // that is flat in one is not simply a copy of the others.
            WritePixel(h, x, y, bits == 8 ? v : v * 0x010101u ^ (x > c.width / 2 ? 0x30 : 0));
          }
        }
      }
      OwnedBlock scaled(ScaleImage(image.get(), c.hp, c.vp));
      OwnedBlock expected(RefScale(image.get(), c.hp, c.vp));
      ASSERT_NE(scaled.get(), 0u);
      EXPECT_TRUE(SameImage(scaled.get(), expected.get()))
          << bits << " bits " << c.width << "x" << c.height << " " << c.hp << "/" << c.vp;
    }
  }
}

TEST(ScaleImage, MatchesReferenceOnAPhotograph) {
  OwnedBlock photo(testing::LoadPhotoSampled(1, 4));
  ASSERT_NE(photo.get(), 0u);
  // The second pair widens the picture but has an area factor of about 0.975, so Lanczos is used
  // for an axis that grows.
  for (auto [hp, vp] : {std::pair{50, 50}, std::pair{130, 75}}) {
    OwnedBlock scaled(ScaleImage(photo.get(), hp, vp));
    OwnedBlock expected(RefScale(photo.get(), hp, vp));
    EXPECT_TRUE(SameImage(scaled.get(), expected.get())) << hp << "/" << vp;
  }
}

TEST(ScaleImage, RefusesWhatItCannotScale) {
  BlockLeakCheck leaks;
  OwnedBlock bilevel(RandomImage(16, 16, 1, 1));
  OwnedBlock image(RandomImage(16, 16, 24, 2));
  EXPECT_EQ(ScaleImage(bilevel.get(), 50, 50), 0u);  // 1 and 4 bits are only duplicated
  EXPECT_EQ(ScaleImage(image.get(), -50, 100), 0u);
  // This asks for about 343 million rows of 48 bytes, some 16 GB of pixels.
  EXPECT_EQ(ScaleImage(image.get(), 100, INT32_MAX), 0u);
  EXPECT_EQ(ScaleImage(0, 50, 50), 0u);
  bilevel.reset();
  image.reset();
  EXPECT_EQ(leaks.LeakedBlocks(), 0);
}

TEST(ScaleImage, FailuresLeaveNothingAllocated) {
  OwnedBlock image(RandomImage(30, 20, 24, 9));
  // The three pairs take different routes: two filter passes, the plain duplicate, and a result of
  // width 0.
  for (auto [hp, vp] : {std::pair{50, 50}, std::pair{100, 100}, std::pair{0, 50}}) {
    for (int hook = 0; hook < 2; ++hook) {
      // n moves the failure one call further each time, until it lies beyond the last call and the
      // scaling succeeds, which ends the loop.
      for (int n = 1;; ++n) {
        BlockLeakCheck leaks;
        if (hook == 0)
          FailNthAllocation(n);
        else
          FailNthLock(n);
        ImageHandle scaled = ScaleImage(image.get(), hp, vp);
        // Both hooks are disarmed before anything else runs, so a failure that did not fire cannot
        // hit the clean-up or the next round.
        FailNthAllocation(0);
        FailNthLock(0);
        if (scaled != 0) {
          FreeBlock(scaled);
          break;
        }
        EXPECT_EQ(leaks.LeakedBlocks(), 0) << hp << " " << hook << " " << n;
        // A failed call must also give back its lock on the source, which the block count alone
        // would not reveal.
        EXPECT_EQ(BlockLockCount(image.get()), 0);
      }
    }
  }
}

}  // namespace
}  // namespace segora
