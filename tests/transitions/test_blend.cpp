// SPDX-License-Identifier: MIT
// CrossFade, MaskBlend and the masked composite: hand-checked pixels, the end weights, a
// pixel-by-pixel reference for every mask depth and for second images or masks smaller than the
// first image, and the composite's centring and cut edges.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>

#include "support/fixtures.h"
#include "transitions/random_image.h"
#include "transitions/transition.h"

namespace segora {
namespace {

using testing::BlockLeakCheck;
using testing::ChannelOf;
using testing::MakeImage24;
using testing::PixelAt;
using testing::RandomImage;
using testing::SameImage;

ImageHandle ReferenceCrossFade(ImageHandle a, ImageHandle b, int w) {
  int32_t width = 0, height = 0;
  EXPECT_TRUE(ImageInfo(a, &width, &height, nullptr, nullptr));
  ImageHandle out = CreateImage(width, height, nullptr, 24);
  BlockLock lock(out);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const uint32_t va = PixelAt(a, x, y), vb = PixelAt(b, x, y);
      uint32_t v = 0;
      for (int c = 0; c < 3; ++c) {
        long long s = (long long)w * ChannelOf(vb, c) / 255 + (255LL - w) * ChannelOf(va, c) / 255;
        s = s < 0 ? 0 : s > 255 ? 255 : s;
        v |= uint32_t(s) << (8 * c);
      }
      WritePixel(lock.as<DibHeader>(), x, y, v);
    }
  }
  return out;
}

ImageHandle ReferenceMaskBlend(ImageHandle first, ImageHandle second, ImageHandle mask) {
  int32_t width = 0, height = 0;
  int mask_bits = 0;
  EXPECT_TRUE(ImageInfo(first, &width, &height, nullptr, nullptr));
  EXPECT_TRUE(ImageInfo(mask, nullptr, nullptr, &mask_bits, nullptr));
  ImageHandle out = CreateImage(width, height, nullptr, 24);
  BlockLock lock(out);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const uint32_t f = PixelAt(first, x, y), s = PixelAt(second, x, y), mv = PixelAt(mask, x, y);
      uint32_t v = 0;
      if (mask_bits == 1) {
        v = (mv & 1) ? f : s;
      } else {
        const uint32_t m = mv & 0xFF;
        for (int c = 0; c < 3; ++c)
          v |= (ChannelOf(f, c) * m / 255 + ChannelOf(s, c) * (255 - m) / 255) << (8 * c);
      }
      WritePixel(lock.as<DibHeader>(), x, y, v);
    }
  }
  return out;
}

// ---- CrossFade ------------------------------------------------------------------------------

TEST(CrossFade, HandCheckedPixels) {
  // Each product is truncated on its own: 1 and 1 at weight 128 give 0 + 0, not 1.
  struct Case {
    uint32_t a, b;
    int weight;
    uint32_t expected;
  };
  const Case cases[] = {
      {0x0064C8u, 0xFF3200u, 100, 0x644F79u},  // red 0+121, green 19+60, blue 100+0
      {0x010101u, 0x010101u, 128, 0x000000u}, {0xFFFFFFu, 0xFFFFFFu, 128, 0xFFFFFFu},
      {0x123456u, 0xABCDEFu, 0, 0x123456u},   {0x123456u, 0xABCDEFu, 255, 0xABCDEFu},
      {0x00FF00u, 0xFF00FFu, 300, 0xFF00FFu},  // outside 0..255: held to the channel range
      {0x00FF00u, 0xFF00FFu, -40, 0x00FF00u},
  };
  for (const Case& c : cases) {
    ImageHandle a = MakeImage24(1, 1, [&](int, int) { return c.a; });
    ImageHandle b = MakeImage24(1, 1, [&](int, int) { return c.b; });
    ImageHandle out = CrossFade(a, b, c.weight);
    ASSERT_NE(out, 0u);
    EXPECT_EQ(PixelAt(out, 0, 0), c.expected)
        << std::hex << c.a << " " << c.b << std::dec << " " << c.weight;
    for (ImageHandle h : {a, b, out}) FreeBlock(h);
  }
}

TEST(CrossFade, EndWeightsCopyTheImagesAndEveryWeightMatchesReference) {
  BlockLeakCheck leaks;
  OwnedBlock a(RandomImage(37, 23, 24, 1));
  OwnedBlock b(RandomImage(37, 23, 24, 2));
  for (int w : {0, 1, 64, 127, 128, 200, 254, 255, 256, -1, 1000}) {
    OwnedBlock out(CrossFade(a.get(), b.get(), w));
    OwnedBlock ref(ReferenceCrossFade(a.get(), b.get(), w));
    ASSERT_NE(out.get(), 0u);
    EXPECT_TRUE(SameImage(out.get(), ref.get())) << w;
    if (w == 0) {
      EXPECT_TRUE(SameImage(out.get(), a.get()));
    }
    if (w == 255) {
      EXPECT_TRUE(SameImage(out.get(), b.get()));
    }
  }
  a.reset();
  b.reset();
  EXPECT_EQ(leaks.LeakedBlocks(), 0);
}

TEST(CrossFade, SmallerSecondImageReadsAsWhiteOutside) {
  ImageHandle a = RandomImage(20, 15, 24, 3);
  ImageHandle b = RandomImage(12, 9, 24, 4);
  ImageHandle out = CrossFade(a, b, 90);
  ImageHandle ref = ReferenceCrossFade(a, b, 90);
  ASSERT_NE(out, 0u);
  EXPECT_TRUE(SameImage(out, ref));
  for (ImageHandle h : {a, b, out, ref}) FreeBlock(h);
}

// ---- MaskBlend ------------------------------------------------------------------------------

TEST(MaskBlend, WhiteShowsFirstBlackShowsSecondAndGreyMixes) {
  ImageHandle first = RandomImage(9, 7, 24, 5);
  ImageHandle second = RandomImage(9, 7, 24, 6);
  ImageHandle white = MakeImage24(9, 7, [](int, int) { return 0xFFFFFFu; });
  ImageHandle black = MakeImage24(9, 7, [](int, int) { return 0u; });
  ImageHandle a = MaskBlend(first, second, white);
  ImageHandle b = MaskBlend(first, second, black);
  EXPECT_TRUE(SameImage(a, first));
  EXPECT_TRUE(SameImage(b, second));

  // Only the low byte (red) of a grey mask counts.
  ImageHandle on = MakeImage24(1, 1, [](int, int) { return 0xFFFFFFu; });
  ImageHandle off = MakeImage24(1, 1, [](int, int) { return 0u; });
  ImageHandle half = MakeImage24(1, 1, [](int, int) { return 0x000080u; });
  ImageHandle mixed = MaskBlend(on, off, half);
  EXPECT_EQ(PixelAt(mixed, 0, 0), 0x808080u);
  ImageHandle not_red = MakeImage24(1, 1, [](int, int) { return 0xFFFF00u; });
  ImageHandle second_only = MaskBlend(on, off, not_red);
  EXPECT_EQ(PixelAt(second_only, 0, 0), 0u);
  for (ImageHandle h :
       {first, second, white, black, a, b, on, off, half, mixed, not_red, second_only})
    FreeBlock(h);
}

TEST(MaskBlend, EveryMaskDepthMatchesReference) {
  // 1-bit masks select by the bit; deeper masks mix by their low byte (the index for 4 and 8
  // bits). Odd widths exercise the partial mask bytes and the row padding.
  struct Case {
    int mask_bits, mask_width, mask_height, second_width, second_height;
  };
  const Case cases[] = {
      {1, 29, 13, 29, 13},  {8, 29, 13, 29, 13}, {24, 29, 13, 29, 13},
      {32, 29, 13, 29, 13}, {4, 29, 13, 29, 13}, {24, 31, 20, 40, 14},
      {1, 17, 13, 29, 13},  {24, 29, 13, 20, 8}, {8, 29, 5, 29, 13},
  };
  unsigned seed = 10;
  for (const Case& c : cases) {
    BlockLeakCheck leaks;
    ImageHandle first = RandomImage(29, 13, 24, seed++);
    ImageHandle second = RandomImage(c.second_width, c.second_height, 24, seed++);
    ImageHandle mask = RandomImage(c.mask_width, c.mask_height, c.mask_bits, seed++);
    ImageHandle out = MaskBlend(first, second, mask);
    ImageHandle ref = ReferenceMaskBlend(first, second, mask);
    ASSERT_NE(out, 0u);
    EXPECT_TRUE(SameImage(out, ref)) << c.mask_bits << " " << c.mask_width << " " << c.second_width;
    for (ImageHandle h : {first, second, mask, out, ref}) FreeBlock(h);
    EXPECT_EQ(leaks.LeakedBlocks(), 0);
  }
}

TEST(MaskBlend, SoftMaskRunsOfWhiteAndBlackMatchReference) {
  // A soft mask as the effects make them: long runs of 255 and 0 with grey edges between,
  // runs that start and end anywhere in a row, a single-pixel run, a row ending in a run.
  BlockLeakCheck leaks;
  ImageHandle first = RandomImage(37, 6, 24, 3);
  ImageHandle second = RandomImage(37, 6, 24, 4);
  ImageHandle mask = CreateImage(37, 6, nullptr, 8);
  {
    BlockLock lock(mask);
    for (int y = 0; y < 6; ++y) {
      for (int x = 0; x < 37; ++x) {
        const int d = std::abs(x - 18) - 3 * y;
        const uint32_t level = d < -4 ? 255 : d > 4 ? 0 : static_cast<uint32_t>(128 - 30 * d);
        WritePixel(lock.as<DibHeader>(), x, y, x == 30 && y == 2 ? 255 : level);
      }
    }
  }
  ImageHandle out = MaskBlend(first, second, mask);
  ImageHandle ref = ReferenceMaskBlend(first, second, mask);
  ASSERT_NE(out, 0u);
  EXPECT_TRUE(SameImage(out, ref));
  for (ImageHandle h : {first, second, mask, out, ref}) FreeBlock(h);
  EXPECT_EQ(leaks.LeakedBlocks(), 0);
}

// ---- Failures -------------------------------------------------------------------------------

TEST(BlendFailures, AllocationAndLockFailuresReturnNothingAndLeaveNothing) {
  ImageHandle a = RandomImage(8, 8, 24, 40);
  ImageHandle b = RandomImage(8, 8, 24, 41);
  ImageHandle m = RandomImage(8, 8, 1, 42);
  auto fade = [&] { return CrossFade(a, b, 77); };
  auto blend = [&] { return MaskBlend(a, b, m); };
  for (int op = 0; op < 2; ++op) {
    for (int hook = 0; hook < 2; ++hook) {
      for (int n = 1;; ++n) {
        BlockLeakCheck leaks;
        if (hook == 0)
          FailNthAllocation(n);
        else
          FailNthLock(n);
        ImageHandle out = op == 0 ? fade() : blend();
        FailNthAllocation(0);
        FailNthLock(0);
        if (out != 0) {
          FreeBlock(out);
          break;
        }
        EXPECT_EQ(leaks.LeakedBlocks(), 0) << op << " " << hook << " " << n;
        for (ImageHandle h : {a, b, m}) EXPECT_EQ(BlockLockCount(h), 0);
      }
    }
  }
  EXPECT_EQ(CrossFade(a, 0, 10), 0u);
  EXPECT_EQ(MaskBlend(a, b, 0), 0u);
  for (ImageHandle h : {a, b, m}) FreeBlock(h);
}

// ---- The spiral effects' masked composite -----------------------------------------------------

TEST(CompositeWithMask, MixesByTheMaskAndCentresTheTurnedImage) {
  testing::BlockLeakCheck leaks;
  // Base 5 x 4 of 0x00102030; turned 2 x 2 of 0x00F0E0D0 lands at ((5-2)/2, (4-2)/2) = (1, 1).
  OwnedBlock base(MakeImage24(5, 4, [](int, int) { return 0x00102030u; }));
  OwnedBlock turned(MakeImage24(2, 2, [](int, int) { return 0x00F0E0D0u; }));
  uint8_t grey[768];
  for (int i = 0; i < 256; ++i)
    grey[3 * i] = grey[3 * i + 1] = grey[3 * i + 2] = static_cast<uint8_t>(i);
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
  // Turned pixel (j, i) lands on (dx + j, dy + i) with the halves truncated toward zero: 6 x 6
  // over 4 x 4 gives (-1, -1); 7 x 5 gives (-3 / 2, -1 / 2) = (-1, 0), where flooring would
  // give (-2, -1).
  struct Case {
    int w, h, dx, dy;
  };
  OwnedBlock base(MakeImage24(4, 4, [](int, int) { return 0u; }));
  for (const Case& c : {Case{6, 6, -1, -1}, Case{7, 5, -1, 0}}) {
    SCOPED_TRACE(::testing::Message() << c.w << "x" << c.h);
    OwnedBlock turned(RandomImage(c.w, c.h, 24, 7));
    OwnedBlock mask(MakeImage24(c.w, c.h, [](int, int) { return 0xFFFFFFu; }));
    OwnedBlock out(CompositeWithMask(base.get(), turned.get(), mask.get()));
    ASSERT_TRUE(out);
    for (int y = 0; y < 4; ++y) {
      for (int x = 0; x < 4; ++x)
        EXPECT_EQ(PixelAt(out.get(), x, y), PixelAt(turned.get(), x - c.dx, y - c.dy))
            << x << "," << y;
    }
  }
}

}  // namespace
}  // namespace segora
