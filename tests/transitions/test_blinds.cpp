// SPDX-License-Identifier: MIT
// "Rollerblind", "Diagonal raster" and "Quad": frame counts, the worked examples, every frame
// against slow references that follow the algorithms' steps (the raster's stripe mask and its
// two mask mixes included), settings out of range, and clean failure.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "settings/settings.h"
#include "support/fixtures.h"
#include "transitions/blinds.h"
#include "transitions/effect_harness.h"
#include "transitions/scale.h"
#include "transitions/transition.h"

namespace segora {
namespace {

using namespace testing;  // NOLINT: fixtures and harness

// Several tests write fields of g_settings, while others count frames without setting a step: the
// rollerblind run that expects 11 entries needs a step of 10. Each test therefore has to start
// from the same settings, whatever the previous one assigned.
class Blinds : public testing::EffectTest {};

// Copies one level into all three channels, so 10 becomes 0x0A0A0A. The level must stay within
// 0..255, since a larger one would carry into the next channel.
uint32_t Grey(uint32_t v) {
  return v * 0x010101u;
}

// Draws a pattern in which each channel depends differently on x, y and the salt, so a pixel taken
// from the wrong place or the wrong image is likely to show. With salt 5, pixel (1, 2) has 41 + 14
// + 5 = 0x3C in the low byte, 109 ^ 5 = 0x68 in the middle one and 2 + 15 = 0x11 in the top one.
ImageHandle Busy(int w, int h, uint32_t salt) {
  return MakeImage24(w, h, [salt](int x, int y) {
    return ((static_cast<uint32_t>(x * 41 + y * 7) + salt) & 0xFFu) |
           ((static_cast<uint32_t>(x * 3 + y * 53) ^ salt) & 0xFFu) << 8 |
           ((static_cast<uint32_t>(x * y) + 3 * salt) & 0xFFu) << 16;
  });
}

// ---- Rollerblind ----------------------------------------------------------------------------

ImageHandle ReferenceRollerblind(ImageHandle current, ImageHandle next, int p, int shading,
                                 bool horizontal) {
  BlockLock cl(current), nl(next);
  const auto* c_img = cl.as<const DibHeader>();
  const auto* n_img = nl.as<const DibHeader>();
  const int W = c_img->width, H = c_img->height;
  ImageHandle out = CreateImage(W, H, nullptr, 24);
  BlockLock ol(out);
  auto* o = ol.as<DibHeader>();
  // Line a of the sliding axis, position b along the line.
  auto read = [&](const DibHeader* img, int a, int b) {
    return horizontal ? ReadPixel(img, b, a) : ReadPixel(img, a, b);
  };
  auto write = [&](int a, int b, uint32_t v) {
    if (horizontal) {
      WritePixel(o, b, a, v);
    } else {
      WritePixel(o, a, b, v);
    }
  };
  // L is the length of the sliding axis and M the length of a line across it. Everything below is
  // written in these terms, so one body serves both directions.
  const int L = horizontal ? H : W, M = horizontal ? W : H;
  // Both divisions truncate, so c can stay at 0 for a while: 17 lines give h2 = 8, and p = 10
  // gives c = 0 while p = 90 gives c = 7.
  const int h2 = L / 2, c = p * h2 / 100;
  for (int b = 0; b < M; ++b) {
    for (int r = 0; r < h2 - c; ++r) write(r, b, read(c_img, c + r, b));
    for (int r = 0; r < h2 - c + 1; ++r) {
      if (h2 + r < L && h2 + c + r < L) write(h2 + c + r, b, read(c_img, h2 + r, b));
    }
    // The opened band shows the outer edges of the next image, its first c lines above the seam
    // and its last c lines from the seam on, rather than the part that lies behind the band.
    for (int r = 0; r < c; ++r) write(h2 - c + r, b, read(n_img, r, b));
    for (int r = 0; r < c; ++r) write(h2 + r, b, read(n_img, L - c + r, b));
  }
  // With c = 1 the table would be {0} and k would be held to 255, which changes no pixel, so
  // shading can first be seen with two lines.
  if (shading == 1 && c > 1) {
    std::vector<double> t(static_cast<size_t>(c));
    for (int i = 0; i < c; ++i) {
      t[static_cast<size_t>(i)] =
          std::sin((static_cast<double>(i) / c * 90) * 3.141592653589793 * (1.0 / 180));
    }
    for (int i = 0; i < c; ++i) {
      // The table is read backwards, so the seam gets the largest sine and the outer lines the
      // smallest. Starting from 300 leaves a line at full brightness until the truncated product
      // exceeds 45. The factor 100 - p weakens the shading as the band opens.
      int k = 300 - static_cast<int>((100 - p) * 0.01 * (t[static_cast<size_t>(c - 1 - i)] * 255));
      k = std::clamp(k, 0, 255);
      // The upper side stops at h2 - c + 1, so the band's first line, h2 - c, is not visited.
      // Pixels are read back from the output, which is why the second visit to the seam darkens
      // the already darkened value.
      for (int line : {h2 - i, h2 + i}) {
        for (int b = 0; b < M; ++b) {
          const uint32_t v = horizontal ? ReadPixel(o, b, line) : ReadPixel(o, line, b);
          if (v == kNoPixel) continue;
          uint32_t d = 0;
          for (int ch = 0; ch < 3; ++ch)
            d |= (((v >> (8 * ch)) & 255) * static_cast<uint32_t>(k) / 255) << (8 * ch);
          write(line, b, d);
        }
      }
    }
  }
  return out;
}

TEST_F(Blinds, RollerblindHandExampleSlidesUnrollsAndShades) {
  // 1 x 8, p = 50: h2 = 4, c = 2. Rows 0-1 are current rows 2-3, rows 6-7 current rows 4-5,
  // rows 2-3 next rows 0-1, rows 4-5 next rows 6-7. Shading: t = {0, sin 45}, so row 4 (the
  // seam, named twice) takes k = 300 - trunc(0.5 * 180.31) = 210 twice; rows 3 and 5 take
  // k = 300, held to 255.
  OwnedBlock current(
      MakeImage24(1, 8, [](int, int y) { return Grey(10 + 10 * static_cast<uint32_t>(y)); }));
  OwnedBlock next(
      MakeImage24(1, 8, [](int, int y) { return Grey(200 - 10 * static_cast<uint32_t>(y)); }));
  OwnedBlock frame(RollerblindFrame(current.get(), next.get(), 50, 1, BlindDirection::kHorizontal));
  ASSERT_TRUE(frame);
  // Row 4: next row 6 = 140; 140 * 210 / 255 = 115, 115 * 210 / 255 = 94.
  const uint32_t expected[8] = {30, 40, 200, 190, 94, 130, 50, 60};
  for (int y = 0; y < 8; ++y) EXPECT_EQ(PixelAt(frame.get(), 0, y), Grey(expected[y])) << y;
  // The same frame without shading keeps the seam at 140, which shows that the 94 above comes from
  // the shading and not from the copying.
  OwnedBlock plain(RollerblindFrame(current.get(), next.get(), 50, 0, BlindDirection::kHorizontal));
  EXPECT_EQ(PixelAt(plain.get(), 0, 4), Grey(140));
}

TEST_F(Blinds, RollerblindFramesMatchTheReference) {
  struct Case {
    int w, h;
  };
  // Odd sizes: the middle line of the current image moves with the second half.
  const Case cases[] = {{64, 48}, {31, 17}, {17, 31}, {2, 3}};
  // In the 2 x 3 case h2 is 1 in both directions, so c = p / 100 stays 0 up to p = 90 and all ten
  // frames have to equal the current image.
  for (const Case& size : cases) {
    OwnedBlock current(Busy(size.w, size.h, 5)), next(Busy(size.w, size.h, 99));
    for (int shading : {1, 0}) {
      g_settings.TransitionRollerblindShading = shading;
      for (bool horizontal : {true, false}) {
        SCOPED_TRACE(::testing::Message() << size.w << "x" << size.h << " shading " << shading
                                          << (horizontal ? " horizontal" : " vertical"));
        const EffectRun run(
            horizontal ? TransitionRollerblindHorizontal : TransitionRollerblindVertical,
            current.get(), next.get(), 100, 4);
        ASSERT_EQ(run.result, 1);
        const std::vector<Frame> frames = run.Frames();
        // Entry 0 is the one beyond the ten values of p; entry k, from 1 on, holds p = 10 * (k -
        // 1).
        ASSERT_EQ(frames.size(), 11u);  // p = 0, 10, .. 90
        EXPECT_TRUE(SameImage(frames[1].image, current.get()));
        for (int k = 1; k <= 10; ++k) {
          EXPECT_EQ(frames[k].delay, 4);
          OwnedBlock want(
              ReferenceRollerblind(current.get(), next.get(), 10 * (k - 1), shading, horizontal));
          EXPECT_TRUE(SameImage(frames[k].image, want.get())) << "p " << 10 * (k - 1);
        }
      }
    }
  }
}

TEST_F(Blinds, RollerblindShadingStartsOnceTheBandIsTwoLines) {
  // Height 20: c = p / 10, so p = 10 unrolls one line without shading and p = 20 two, shaded.
  OwnedBlock current(Busy(6, 20, 1)), next(Busy(6, 20, 2));
  for (int p : {10, 20}) {
    OwnedBlock shaded(
        RollerblindFrame(current.get(), next.get(), p, 1, BlindDirection::kHorizontal));
    OwnedBlock plain(
        RollerblindFrame(current.get(), next.get(), p, 0, BlindDirection::kHorizontal));
    // The comparison works both ways: the images must match at p = 10 and must differ at p = 20,
    // where the seam takes k = 300 - trunc(0.8 * 180.31) = 156.
    EXPECT_EQ(SameImage(shaded.get(), plain.get()), p == 10) << p;
  }
}

// ---- Diagonal raster ------------------------------------------------------------------------

// The mask drawn with its run counter, the two pastes and the two mask mixes, as stated.
ImageHandle ReferenceDiagonalRaster(ImageHandle current, ImageHandle next, int p, int z,
                                    bool left) {
  int32_t W = 0, H = 0;
  EXPECT_TRUE(ImageInfo(current, &W, &H, nullptr, nullptr));
  OwnedBlock mask(CreateImage(W, H, nullptr, 24));
  {
    BlockLock ml(mask.get());
    // The run counter restarts in each row at k = -H, while x moves by one pixel per row, which
    // makes the stripes diagonal. On the left variant k = x - y, so a pixel is black when (x - y +
    // H) / z is even. The range of k covers the full row, and the positions outside it rely on
    // WritePixel ignoring them.
    for (int y = 0; y < H; ++y) {
      int run = 0;
      bool black = true;
      for (int k = -H; k <= W; ++k) {
        const int x = left ? y + k : W - 1 - y - k;
        WritePixel(ml.as<DibHeader>(), x, y, black ? 0u : 0xFFFFFFu);
        if (++run == z) run = 0, black = !black;
      }
    }
  }
  const int bx = p * W / 100, by = p * H / 100;
  // Returns a new image that the caller must free: the base with the whole next image drawn over
  // it at (px, py). The base itself is not changed, and pixels the copy does not reach keep the
  // base's value.
  auto paste = [&](ImageHandle base, int px, int py) {
    ImageHandle q = DuplicateImage(base);
    BlockLock ql(q), nl(next);
    for (int y = 0; y < H; ++y) {
      for (int x = 0; x < W; ++x)
        WritePixel(ql.as<DibHeader>(), px + x, py + y, ReadPixel(nl.as<DibHeader>(), x, y));
    }
    return q;
  };
  // At p = 0 the offset is a full width and height, so the copy lies wholly outside. As p grows it
  // comes in from the top left corner, or from the top right one in the other variant.
  OwnedBlock q1(paste(current, left ? bx - W : W - bx, by - H));
  // Black mask pixels take the pasted copy and white ones keep the current image, matching the
  // stripe rule that the next test states directly.
  OwnedBlock r1(MixByMask(current, q1.get(), mask.get()));
  {
    // Swapping black and white lets the same mix put the second copy into the other set of
    // stripes. This has to wait until the first mix has used the mask.
    BlockLock ml(mask.get());
    for (int y = 0; y < H; ++y) {
      for (int x = 0; x < W; ++x)
        WritePixel(ml.as<DibHeader>(), x, y, ReadPixel(ml.as<DibHeader>(), x, y) ^ 0xFFFFFFu);
    }
  }
  // The second copy comes from the opposite corner and is pasted on r1, not on the current image.
  // Mixing with r1 again keeps the stripes that the first copy has already filled.
  OwnedBlock q2(paste(r1.get(), left ? W - bx : bx - W, H - by));
  return MixByMask(r1.get(), q2.get(), mask.get());
}

TEST_F(Blinds, DiagonalRasterStripesAndArrivingCopies) {
  // 40 x 20, stripes of 8, p = 90: bx = 36, by = 18. In the left variant pixel (x, y) is in a
  // black stripe when (x - y + 20) div 8 is even; there the top copy, placed at (-4, -2), shows
  // next (x + 4, y + 2); in white stripes the bottom copy at (4, 2) shows next (x - 4, y - 2).
  OwnedBlock current(Busy(40, 20, 3)), next(Busy(40, 20, 77));
  OwnedBlock frame(DiagonalRasterFrame(current.get(), next.get(), 90, 8, RasterVariant::kLeft));
  ASSERT_TRUE(frame);
  for (int y = 0; y < 20; ++y) {
    for (int x = 0; x < 40; ++x) {
      const bool black = ((x - y + 20) / 8) % 2 == 0;
      uint32_t want = PixelAt(current.get(), x, y);
      // A 40 x 20 copy placed at (-4, -2) ends before x = 36 and y = 18; beyond that a black
      // stripe still shows the current image. Pixel (0, 0) has 20 / 8 = 2, is black and shows next
      // (4, 2), while (39, 0) has 59 / 8 = 7, is white, lies above the bottom copy and stays
      // current.
      if (black && x < 36 && y < 18) want = PixelAt(next.get(), x + 4, y + 2);
      if (!black && x >= 4 && y >= 2) want = PixelAt(next.get(), x - 4, y - 2);
      ASSERT_EQ(PixelAt(frame.get(), x, y), want) << x << "," << y;
    }
  }
}

TEST_F(Blinds, DiagonalRasterFramesMatchTheReference) {
  OwnedBlock current(LoadPhotoSampled(0, 10)), next(LoadPhotoSampled(5, 10));
  OwnedBlock odd_current(Busy(23, 11, 9)), odd_next(Busy(23, 11, 200));
  struct Case {
    ImageHandle current, next;
    int size;
  };
  // Size 64 is wider than the longest diagonal count of a 23 x 11 image, 22 + 11 = 33, so the
  // whole mask is black and only the top copy ever shows. The cases hold bare handles, so the
  // owners above must outlive the loop.
  const Case cases[] = {{current.get(), next.get(), 8},
                        {odd_current.get(), odd_next.get(), 3},
                        {odd_current.get(), odd_next.get(), 64}};
  for (const Case& c : cases) {
    g_settings.TransitionDiagonalRasterSize = c.size;
    for (bool left : {true, false}) {
      SCOPED_TRACE(::testing::Message() << "size " << c.size << (left ? " left" : " right"));
      const EffectRun run(left ? TransitionDiagonalRasterLeft : TransitionDiagonalRasterRight,
                          c.current, c.next, 100, 3);
      ASSERT_EQ(run.result, 1);
      const std::vector<Frame> frames = run.Frames();
      ASSERT_EQ(frames.size(), 11u);
      EXPECT_TRUE(SameImage(frames[1].image, c.current));
      for (int k = 1; k <= 10; ++k) {
        EXPECT_EQ(frames[k].delay, 3);
        OwnedBlock want(ReferenceDiagonalRaster(c.current, c.next, 10 * (k - 1), c.size, left));
        EXPECT_TRUE(SameImage(frames[k].image, want.get())) << "p " << 10 * (k - 1);
      }
    }
  }
}

// ---- Quad -----------------------------------------------------------------------------------

ImageHandle ReferenceQuad(ImageHandle background, ImageHandle source, int q) {
  int32_t W = 0, H = 0;
  EXPECT_TRUE(ImageInfo(source, &W, &H, nullptr, nullptr));
  ImageHandle frame = DuplicateImage(background);
  const int w2 = W / 2, h2 = H / 2;
  // The right and lower quadrants run to W and H, so they take the odd column or row: a width of
  // 41 splits into 20 and 21.
  const ImageRect quads[4] = {{0, 0, w2, h2}, {w2, 0, W, h2}, {0, h2, w2, H}, {w2, h2, W, H}};
  for (const ImageRect& r : quads) {
    OwnedBlock cut(CropImage(source, r));
    OwnedBlock scaled(ScaleImage(cut.get(), q, q));
    BlockLock fl(frame), sl(scaled.get());
    const auto* s = sl.as<const DibHeader>();
    // Centring uses W / 2 and H / 2 for all four quadrants, even for a wider right one. At 40 x 20
    // and 10 percent a 2 x 1 piece gets the offsets (20 - 2) / 2 = 9 and (10 - 1) / 2 = 4.
    const int x0 = r.left + (W / 2 - s->width) / 2, y0 = r.top + (H / 2 - s->height) / 2;
    for (int y = 0; y < s->height; ++y) {
      for (int x = 0; x < s->width; ++x)
        WritePixel(fl.as<DibHeader>(), x0 + x, y0 + y, ReadPixel(s, x, y));
    }
  }
  return frame;
}

TEST_F(Blinds, QuadStepsGiveTheStatedFrameCounts) {
  OwnedBlock current(Busy(20, 10, 1)), next(Busy(20, 10, 2));
  struct Case {
    int step;
    int in_between;
  };
  // Step 10: p = 10 .. 80. Step 34: p = 34 only. Step 50: only the pause frame. A step of 0
  // is read as 2: p = 2 .. 96.
  const Case cases[] = {{10, 8}, {34, 1}, {50, 0}, {0, 48}, {-4, 48}};
  // The counts fit multiples of the step that stay below 100 - step: step 10 stops at 80, step 34
  // excludes 68, and step 50 leaves nothing. The pause frame adds one to each count.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step);
    g_settings.TransitionQuadStepSize = c.step;
    for (TransitionFunction effect : {TransitionQuadExpand, TransitionQuadContract}) {
      const EffectRun run(effect, current.get(), next.get());
      ASSERT_EQ(run.result, 1);
      EXPECT_EQ(run.list.count, c.in_between + 1);
    }
  }
}

TEST_F(Blinds, QuadExpandAtTenPercentShowsFourSmallCentredQuadrants) {
  // 40 x 20: each quadrant 20 x 10 becomes 2 x 1, centred at (9, 4) within its quadrant.
  OwnedBlock current(MakeImage24(40, 20, [](int, int) { return 0u; }));
  OwnedBlock next(MakeImage24(40, 20, [](int, int) { return 0xFFFFFFu; }));
  const EffectRun run(TransitionQuadExpand, current.get(), next.get());
  ASSERT_EQ(run.result, 1);
  const std::vector<Frame> frames = run.Frames();
  ASSERT_EQ(frames.size(), 9u);
  for (int y = 0; y < 20; ++y) {
    for (int x = 0; x < 40; ++x) {
      // The remainders fold the four quadrants onto one, so a single condition describes all four
      // blocks.
      const bool block = (x % 20 == 9 || x % 20 == 10) && y % 10 == 4;
      EXPECT_EQ(PixelAt(frames[1].image, x, y), block ? 0xFFFFFFu : 0u) << x << "," << y;
    }
  }
}

TEST_F(Blinds, QuadFramesMatchTheReference) {
  // An odd width makes the right quadrants one column wider than the left ones.
  struct Case {
    int w, h;
  };
  for (const Case& size : {Case{64, 48}, Case{41, 23}}) {
    OwnedBlock current(Busy(size.w, size.h, 11)), next(Busy(size.w, size.h, 150));
    for (bool expand : {true, false}) {
      SCOPED_TRACE(::testing::Message()
                   << size.w << "x" << size.h << (expand ? " expand" : " contract"));
      const EffectRun run(expand ? TransitionQuadExpand : TransitionQuadContract, current.get(),
                          next.get(), 100, 8);
      ASSERT_EQ(run.result, 1);
      const std::vector<Frame> frames = run.Frames();
      ASSERT_EQ(frames.size(), 9u);
      for (int k = 1; k <= 8; ++k) {
        EXPECT_EQ(frames[k].delay, 8);
        const int p = 10 * k;
        // Contracting is the same drawing with the images exchanged: the current image shrinks
        // over the next one, from 90 percent at k = 1 to 20 percent at k = 8.
        OwnedBlock want(expand ? ReferenceQuad(current.get(), next.get(), p)
                               : ReferenceQuad(next.get(), current.get(), 100 - p));
        EXPECT_TRUE(SameImage(frames[k].image, want.get())) << "p " << p;
      }
    }
  }
}

// ---- Settings and failures ------------------------------------------------------------------

TEST_F(Blinds, StepsAndSizesBelowTheMinimumAreReadAsTheMinimum) {
  OwnedBlock current(Busy(12, 10, 1)), next(Busy(12, 10, 2));
  g_settings.TransitionRollerblindStep = 0;
  const EffectRun blind(TransitionRollerblindVertical, current.get(), next.get());
  EXPECT_EQ(blind.list.count, 51);  // p = 0, 2, .. 98
  g_settings.TransitionDiagonalRasterStep = -1;
  g_settings.TransitionDiagonalRasterSize = 0;
  const EffectRun raster(TransitionDiagonalRasterRight, current.get(), next.get());
  ASSERT_EQ(raster.result, 1);
  EXPECT_EQ(raster.list.count, 51);
  const std::vector<Frame> frames = raster.Frames();
  // With the step read as 2, entry 26 is p = 2 * 25 = 50, and the size of 0 must draw the same
  // stripes as a size of 2.
  OwnedBlock want(ReferenceDiagonalRaster(current.get(), next.get(), 50, 2, false));
  EXPECT_TRUE(SameImage(frames[26].image, want.get()));
}

TEST_F(Blinds, EveryEffectFailsCleanly) {
  OwnedBlock current(LoadPhotoSampled(1, 20)), next(LoadPhotoSampled(4, 20));
  g_settings.TransitionRollerblindStep = 30;  // p = 0, 30, 60, 90: shading from p = 30
  g_settings.TransitionDiagonalRasterStep = 40;
  g_settings.TransitionQuadStepSize = 30;
  for (TransitionFunction effect : {TransitionRollerblindHorizontal, TransitionRollerblindVertical,
                                    TransitionDiagonalRasterLeft, TransitionDiagonalRasterRight,
                                    TransitionQuadExpand, TransitionQuadContract}) {
    // The coarse steps above keep the runs short, which limits how many failure points have to be
    // tried for each effect.
    ExpectCleanFailuresAtEveryHook(effect, current.get(), next.get());
  }
}

}  // namespace
}  // namespace segora
