// SPDX-License-Identifier: MIT
// "Unplugged TV", "Paintball" and "Framework": frame sequences and delays, the frame builders
// against slow per-pixel references, the worked examples, settings out of range, and clean
// failure at every allocation and lock.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "settings/settings.h"
#include "support/fixtures.h"
#include "transitions/effect_harness.h"
#include "transitions/raster.h"
#include "transitions/scale.h"
#include "transitions/transition.h"
#include "transitions/tv_paintball.h"

namespace segora {
namespace {

using namespace testing;  // NOLINT: fixtures and harness

// The class adds no state of its own. Tests that leave a setting alone rely on the value it has
// when their body starts, such as a step of 10 with the afterglow on for the TV effect.
class TvPaintball : public testing::EffectTest {};

// ---- Unplugged TV ---------------------------------------------------------------------------

ImageHandle ReferenceTvOffFrame(ImageHandle next, ImageHandle current, int v, int h, int g) {
  // The frame starts as a copy of next and belongs to the caller. A g of -1 asks for the current
  // image squeezed to v percent of its height and h percent of its width; other values ask for the
  // glow dot at g percent brightness.
  ImageHandle frame = DuplicateImage(next);
  BlockLock fl(frame);
  auto* f = fl.as<DibHeader>();
  if (g == -1) {
    // Percentages below 2 are raised to 2, which keeps a trace of the picture: 48 rows at 0
    // percent become trunc(48 * 0.02 + 0.5) = 1 row.
    OwnedBlock scaled(ScaleImage(current, std::max(h, 2), std::max(v, 2)));
    BlockLock sl(scaled.get());
    const auto* s = sl.as<const DibHeader>();
    const int x0 = (f->width - s->width) / 2, y0 = (f->height - s->height) / 2;
    for (int y = 0; y < s->height; ++y) {
      for (int x = 0; x < s->width; ++x) WritePixel(f, x0 + x, y0 + y, ReadPixel(s, x, y));
    }
    return frame;
  }
  // 50 percent gives 127 and 100 percent gives 255. The same value goes into all three channels,
  // so reading one channel of the blurred dot is enough later.
  const uint32_t q = static_cast<uint32_t>(g * 255 / 100) & 255u;
  OwnedBlock dot(CreateImage(32, 32, nullptr, 24));
  {
    BlockLock dl(dot.get());
    for (int dy = -2; dy <= 2; ++dy) {
      for (int dx = -2; dx <= 2; ++dx) {
        // The condition draws a diamond of 13 pixels, in rows of 1, 3, 5, 3 and 1.
        if (std::abs(dx) + std::abs(dy) <= 2)
          WritePixel(dl.as<DibHeader>(), 16 + dx, 16 + dy, q | q << 8 | q << 16);
      }
    }
  }
  OwnedBlock blurred(BlurImage(dot.get(), 32, 10));
  BlockLock bl(blurred.get());
  // The offsets turn negative when the frame is smaller than the 32 x 32 patch: a width of 16
  // gives -8.
  const int x0 = (f->width - 32) / 2, y0 = (f->height - 32) / 2;
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) {
      const uint32_t k = ReadPixel(bl.as<DibHeader>(), x, y) & 0xFF;
      const uint32_t u = ReadPixel(f, x0 + x, y0 + y);
      // Patch positions that fall outside the frame read as kNoPixel and must not be blended or
      // written.
      if (u == kNoPixel) continue;
      // Each channel moves towards white by k, with both terms truncated separately: u = 100 and k
      // = 127 give 100 * 128 / 255 = 50 plus 127, so 177. The sum can't exceed 255, so no channel
      // spills into its neighbour.
      uint32_t out = 0;
      for (int c = 0; c < 3; ++c)
        out |= (ChannelOf(u, c) * (255 - k) / 255 + 255 * k / 255) << (8 * c);
      WritePixel(f, x0 + x, y0 + y, out);
    }
  }
  return frame;
}

// v and h are percentages of height and width. glow is -1 for the squeezed frames and a brightness
// in percent for the afterglow.
struct TvFrame {
  int v, h, glow, delay;
};

// The in-between frames the effect must make, written out from its loops' bounds.
std::vector<TvFrame> ExpectedTvFrames(int s, bool afterglow, int d) {
  // Only the collapse keeps the full delay. The later phases take half of it, but at least 1: a
  // delay of 9 gives 4, 5 gives 2 and 1 stays 1.
  const int d2 = std::max(d / 2, 1);
  std::vector<TvFrame> frames;
  // Zero is included only if the step lands on it. A step of 34 gives 66 and 32 and then stops,
  // since the next value would be -2.
  for (int c = 100 - s; c >= 0; c -= s) frames.push_back({c, 100, -1, d});
  for (int b = 100 - s; b >= 0; b -= s) frames.push_back({1, b, -1, d2});
  if (afterglow) {
    // This loop stops short of 100 and the next one starts there, so full brightness appears once.
    // The way down includes 30 when the step reaches it.
    for (int g = 50; g < 100; g += s) frames.push_back({1, 1, g, d2});
    for (int g = 100; g >= 30; g -= s) frames.push_back({1, 1, g, d2});
  }
  return frames;
}

TEST_F(TvPaintball, TvFrameCountsFollowTheStep) {
  struct Case {
    int step, afterglow;
    size_t in_between;
  };
  // Step 10: 10 collapse, 10 shrink, 5 glow-up (50..90), 8 glow-down (100..30) frames.
  // Step 50: collapse 50, 0; shrink 50, 0; glow up 50; glow down 100, 50.
  const Case cases[] = {
      {10, 1, 33}, {10, 0, 20}, {50, 1, 7}, {50, 0, 4}, {2, 1, 50 + 50 + 25 + 36}};
  // At 16 x 12 these images are smaller than the reference's 32 x 32 glow patch, so the afterglow
  // cases also cover a patch that sticks out on every side.
  OwnedBlock current(LoadPhotoSampled(0, 40)), next(LoadPhotoSampled(1, 40));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step);
    g_settings.TransitionUnpluggedTVStep = c.step;
    g_settings.TransitionUnpluggedTVAfterglow = c.afterglow;
    const EffectRun run(TransitionUnpluggedTv, current.get(), next.get(), 100, 5);
    ASSERT_EQ(run.result, 1);
    EXPECT_EQ(static_cast<size_t>(run.list.count), c.in_between + 1);
    // The hand-counted totals also check ExpectedTvFrames, which the frame-by-frame test depends
    // on.
    EXPECT_EQ(ExpectedTvFrames(c.step, c.afterglow, 5).size(), c.in_between);
  }
}

TEST_F(TvPaintball, TvFramesAndDelaysMatchTheReference) {
  OwnedBlock current(LoadPhotoSampled(0, 10)), next(LoadPhotoSampled(1, 10));  // 64 x 48
  // The halved delays are 2, 1 and 4; the delay of 1 covers the lower limit.
  for (int delay : {5, 1, 9}) {
    SCOPED_TRACE(delay);
    const EffectRun run(TransitionUnpluggedTv, current.get(), next.get(), 77, delay);
    ASSERT_EQ(run.result, 1);
    const std::vector<Frame> frames = run.Frames();
    const std::vector<TvFrame> expected = ExpectedTvFrames(10, true, delay);
    ASSERT_EQ(frames.size(), expected.size() + 1);
    EXPECT_TRUE(SameImage(frames[0].image, current.get()));
    EXPECT_EQ(frames[0].delay, 77);
    for (size_t k = 0; k < expected.size(); ++k) {
      const TvFrame& e = expected[k];
      EXPECT_EQ(frames[k + 1].delay, e.delay) << k;
      OwnedBlock want(ReferenceTvOffFrame(next.get(), current.get(), e.v, e.h, e.glow));
      EXPECT_TRUE(SameImage(frames[k + 1].image, want.get())) << k;
    }
  }
}

TEST_F(TvPaintball, TvLastShrinkFrameIsATinyBlockInTheMiddle) {
  // 100 x 50 at 2 percent: trunc(100 * 0.02 + 0.5) = 2 by trunc(50 * 0.02 + 0.5) = 1, at
  // ((100 - 2) / 2, (50 - 1) / 2) = (49, 24). Everything else is the next image.
  OwnedBlock current(MakeImage24(100, 50, [](int, int) { return 0x00FFFFFFu; }));
  // Every pixel of next has its own value, at most 99 + 256 * 49 = 12643, so a shifted copy is
  // noticed and none can be mistaken for the white block.
  OwnedBlock next(
      MakeImage24(100, 50, [](int x, int y) { return static_cast<uint32_t>(x + 256 * y); }));
  g_settings.TransitionUnpluggedTVAfterglow = 0;
  const EffectRun run(TransitionUnpluggedTv, current.get(), next.get());
  ASSERT_EQ(run.result, 1);
  const std::vector<Frame> frames = run.Frames();
  // The count is the first frame plus 10 collapse and 10 shrink frames at step 10. The last one
  // asks for 1 percent by 0 percent, and both are raised to 2.
  ASSERT_EQ(frames.size(), 21u);
  const ImageHandle last = frames.back().image;
  for (int y = 0; y < 50; ++y) {
    for (int x = 0; x < 100; ++x) {
      const bool block = (x == 49 || x == 50) && y == 24;
      EXPECT_EQ(PixelAt(last, x, y), block ? 0x00FFFFFFu : PixelAt(next.get(), x, y))
          << x << "," << y;
    }
  }
}

TEST_F(TvPaintball, AfterglowDotIsWhiteAtTheCentreAndFadesOut) {
  OwnedBlock black(MakeImage24(48, 40, [](int, int) { return 0u; }));
  OwnedBlock full(TvOffFrame(black.get(), black.get(), 1, 1, 100));
  OwnedBlock half(TvOffFrame(black.get(), black.get(), 1, 1, 50));
  ASSERT_TRUE(full);
  ASSERT_TRUE(half);
  // The dot's centre pixel (16, 16) lies at ((48 - 32) / 2 + 16, (40 - 32) / 2 + 16).
  const uint32_t centre = PixelAt(full.get(), 24, 20);
  EXPECT_EQ(ChannelOf(centre, 0), ChannelOf(centre, 1));
  EXPECT_EQ(ChannelOf(centre, 0), ChannelOf(centre, 2));
  EXPECT_GT(ChannelOf(centre, 0), ChannelOf(PixelAt(half.get(), 24, 20), 0));
  EXPECT_GT(ChannelOf(centre, 0), ChannelOf(PixelAt(full.get(), 26, 20), 0));
  EXPECT_EQ(PixelAt(full.get(), 0, 0), 0u);
  // The patch covers columns 8 to 39 and rows 4 to 35, so this pixel lies inside it, in its second
  // row. It must still be black, or the patch's edge would show as a seam.
  EXPECT_EQ(PixelAt(full.get(), 24, 5), 0u);
  OwnedBlock want(ReferenceTvOffFrame(black.get(), black.get(), 1, 1, 100));
  EXPECT_TRUE(SameImage(full.get(), want.get()));
}

TEST_F(TvPaintball, TvStepsOutsideTheDialogRangeAreHeldToIt) {
  // Below 2 a step would never finish the collapse; far above 50 the glow-up loop's g += step
  // would overflow. Both ends read as the dialog's limits.
  OwnedBlock current(LoadPhotoSampled(0, 40)), next(LoadPhotoSampled(1, 40));
  struct Case {
    int32_t step, reads_as;
  };
  // INT32_MAX - 30 looks harmless on its own but still overflows when added to the glow-up's
  // starting value of 50.
  const Case cases[] = {{0, 2}, {-7, 2}, {51, 50}, {INT32_MAX, 50}, {INT32_MAX - 30, 50}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step);
    g_settings.TransitionUnpluggedTVStep = c.reads_as;
    // Both runs come from the effect itself, so this shows only that the step is held to its
    // limit. The pictures are compared with the reference in the tests above.
    const EffectRun limit(TransitionUnpluggedTv, current.get(), next.get());
    g_settings.TransitionUnpluggedTVStep = c.step;
    const EffectRun run(TransitionUnpluggedTv, current.get(), next.get());
    ASSERT_EQ(run.result, 1);
    const std::vector<Frame> got = run.Frames(), want = limit.Frames();
    ASSERT_EQ(got.size(), want.size());
    for (size_t k = 0; k < got.size(); ++k) {
      EXPECT_TRUE(SameImage(got[k].image, want[k].image)) << k;
      EXPECT_EQ(got[k].delay, want[k].delay) << k;
    }
  }
}

// ---- Paintball ------------------------------------------------------------------------------

// The effect as the algorithm states it: a point pool and a splash list, every mask rebuilt
// from the whole list on a black 24-bit canvas twice the size, halved, and blended.
struct ReferencePaintball {
  std::vector<ImageHandle> frames;
  std::vector<int> delays;
  // The struct owns its frames. It must not be copied, because each copy's destructor would free
  // the same handles again; that is why it is filled through a pointer.
  ~ReferencePaintball() {
    for (ImageHandle f : frames) FreeBlock(f);
  }
};

void RunReferencePaintball(ImageHandle current, ImageHandle next, int S, int P, int D,
                           uint32_t seed, ReferencePaintball* out) {
  int32_t W = 0, H = 0;
  ASSERT_TRUE(ImageInfo(next, &W, &H, nullptr, nullptr));
  SeedRandom(seed);
  // The widening always adds between 1 and S pixels, so a multiple of S gains a full cell: 64 with
  // S = 16 becomes 80, which gives 5 columns of points.
  const int Wp = W + (S - W % S), Hp = H + (S - H % S);
  std::vector<RasterPoint> pool, splashes;
  // Points are stored row by row. The random number is an index into this order, so another order
  // would splash other points for the same seed.
  for (int y = 0; y < Hp; y += S) {
    for (int x = 0; x < Wp; x += S) pool.push_back({x, y});
  }
  // The radius is half the diagonal of a square of side 2 * S, rounded up, so a splash covers a
  // whole cell of the doubled canvas around its centre. S = 16 gives 22.63, so 23.
  const int d =
      static_cast<int>(std::ceil(std::sqrt(static_cast<double>(2 * S) * (2 * S) * 2) * 0.5));
  while (!pool.empty()) {
    const size_t r = NextRandom() % pool.size();
    const RasterPoint p = pool[r];
    // Erasing keeps the remaining points in order. Filling the gap with the last point would be
    // faster but would change which points the later random numbers select.
    pool.erase(pool.begin() + static_cast<std::ptrdiff_t>(r));
    splashes.push_back({2 * p.x, 2 * p.y});
    OwnedBlock canvas(CreateImage(2 * W, 2 * H, nullptr, 24));
    {
      BlockLock cl(canvas.get());
      for (const RasterPoint& s : splashes) {
        // Centres may lie on or past the canvas edge: with W = 64 and S = 16 the last column is at
        // 128 on a canvas 128 wide. Only part of such a splash is visible.
        FillEllipse(cl.as<DibHeader>(), s.x - d, s.y - d, s.x + d, s.y + d, 0xFFFFFF);
      }
    }
    OwnedBlock mask(ScaleImage(canvas.get(), 50, 50));
    // White parts of the mask show next and black parts keep current. Halving the doubled canvas
    // is what gives the splashes soft edges.
    out->frames.push_back(MaskBlend(next, current, mask.get()));
    // Points and delays draw from one random sequence, the point first. With P = 0 no number is
    // drawn for the delay; an extra draw would shift all later points. With P = 90 and D = 5 the
    // quotient runs from 0 to 4, and 0 is raised to 1.
    out->delays.push_back(P == 0 ? D
                                 : std::max<int>(static_cast<int>(NextRandom() % P) * D / P, 1));
  }
}

TEST_F(TvPaintball, PaintballGridCountsGivesTheNumberOfFrames) {
  struct Case {
    int w, h, size;
    int frames;
  };
  // 320 x 240 with 16: widened to 336 x 256, 21 x 16 points. A multiple of the cell still
  // gains a whole cell.
  const Case cases[] = {{320, 240, 16, 336}, {48, 32, 16, 12}, {50, 33, 16, 12}, {7, 5, 2, 12}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.w << "x" << c.h << " cell " << c.size);
    OwnedBlock current(MakeImage24(c.w, c.h, [](int, int) { return 0u; }));
    OwnedBlock next(MakeImage24(c.w, c.h, [](int, int) { return 0xFFFFFFu; }));
    g_settings.TransitionPaintballSize = c.size;
    const EffectRun run(TransitionPaintball, current.get(), next.get());
    ASSERT_EQ(run.result, 1);
    EXPECT_EQ(run.list.count, c.frames + 1);
    if (c.w == 320) {
      // Cells cover the picture once every point is splashed.
      const std::vector<Frame> frames = run.Frames();
      // This holds only if the splashes leave no gap between them, so it also tests that the
      // radius is large enough.
      EXPECT_TRUE(SameImage(frames.back().image, next.get()));
      EXPECT_EQ(PaintballRadius(c.size), 23);
    }
  }
}

TEST_F(TvPaintball, PaintballFramesOrderAndDelaysMatchTheReference) {
  OwnedBlock photo_current(LoadPhotoSampled(2, 10)),
      photo_next(LoadPhotoSampled(5, 10));                                             // 64 x 48
  OwnedBlock odd_current(LoadPhotoSampled(2, 17)), odd_next(LoadPhotoSampled(5, 17));  // 38 x 29
  struct Case {
    int size, perturb, delay, seed;
    bool odd;
  };
  // The cases include no perturbation, a delay of 1 where every random delay is raised to 1, and a
  // cell of 128 that leaves a single point on the 38 x 29 picture.
  const Case cases[] = {{16, 90, 5, 16129, false}, {9, 0, 7, 16129, false},
                        {13, 37, 40, 777, false},  {16, 90, 1, 100, false},
                        {5, 90, 5, 16129, true},   {128, 50, 9, 321, true}};
  for (const Case& c : cases) {
    const ImageHandle current = c.odd ? odd_current.get() : photo_current.get();
    const ImageHandle next = c.odd ? odd_next.get() : photo_next.get();
    SCOPED_TRACE(::testing::Message() << "cell " << c.size << " perturb " << c.perturb);
    g_settings.TransitionPaintballSize = c.size;
    g_settings.TransitionPaintballPerturb = c.perturb;
    // The effect and the reference must start from the same seed, since the splash order and the
    // delays both follow from it.
    g_settings.RandomSeed = c.seed;
    const EffectRun run(TransitionPaintball, current, next, 100, c.delay);
    ASSERT_EQ(run.result, 1);
    ReferencePaintball want;
    RunReferencePaintball(current, next, c.size, c.perturb, c.delay, static_cast<uint32_t>(c.seed),
                          &want);
    const std::vector<Frame> frames = run.Frames();
    ASSERT_EQ(frames.size(), want.frames.size() + 1);
    for (size_t k = 0; k < want.frames.size(); ++k) {
      EXPECT_TRUE(SameImage(frames[k + 1].image, want.frames[k])) << k;
      EXPECT_EQ(frames[k + 1].delay, want.delays[k]) << k;
      if (c.perturb == 0) {
        EXPECT_EQ(frames[k + 1].delay, c.delay);
      }
      EXPECT_GE(frames[k + 1].delay, 1);
    }
  }
}

TEST_F(TvPaintball, PaintballMaskStaysTheHalvedCanvas) {
  // The mask is only brought up to date around each splash; after every splash it must equal
  // the whole canvas halved. Odd sizes, splashes on every edge and corner, small and large cells.
  struct Case {
    int w, h, cell;
  };
  for (const Case& c : {Case{37, 23, 4}, Case{37, 23, 16}, Case{9, 7, 2}, Case{70, 50, 128}}) {
    SCOPED_TRACE(::testing::Message() << c.w << "x" << c.h << " cell " << c.cell);
    uint8_t grey[768];
    for (int i = 0; i < 256; ++i)
      grey[3 * i] = grey[3 * i + 1] = grey[3 * i + 2] = static_cast<uint8_t>(i);
    // Canvas and mask are kept through all 12 splashes, because PaintballMask adds to what is
    // already there. A region it once failed to refresh would stay wrong and show up in a later
    // comparison too.
    OwnedBlock canvas(CreateImage(2 * c.w, 2 * c.h, grey, 8));
    OwnedBlock mask(CreateImage(c.w, c.h, grey, 8));
    SeedRandom(99);
    for (int k = 0; k < 12; ++k) {
      // The first splash is forced onto the right edge and the second onto the bottom edge. The
      // modulus of width or height plus 1 lets the random ones reach those edges as well.
      const int x = k == 0 ? c.w : static_cast<int>(NextRandom() % static_cast<uint32_t>(c.w + 1));
      const int y = k == 1 ? c.h : static_cast<int>(NextRandom() % static_cast<uint32_t>(c.h + 1));
      ASSERT_TRUE(PaintballMask(canvas.get(), mask.get(), x, y, c.cell));
      OwnedBlock halved(ScaleImage(canvas.get(), 50, 50));
      ASSERT_TRUE(SameImage(mask.get(), halved.get())) << "splash " << k << " at " << x << "," << y;
    }
  }
}

TEST_F(TvPaintball, PaintballRepeatsWithTheSeedAndChangesWithAnother) {
  OwnedBlock current(LoadPhotoSampled(2, 20)), next(LoadPhotoSampled(5, 20));
  const EffectRun first(TransitionPaintball, current.get(), next.get());
  const EffectRun again(TransitionPaintball, current.get(), next.get());
  // The first two runs share the seed set before the test body; only the third uses another.
  g_settings.RandomSeed = 16130;
  const EffectRun other(TransitionPaintball, current.get(), next.get());
  const std::vector<Frame> a = first.Frames(), b = again.Frames(), c = other.Frames();
  ASSERT_EQ(a.size(), b.size());
  // The number of frames depends on the picture and cell size alone, so another seed changes the
  // order but not the count.
  ASSERT_EQ(a.size(), c.size());
  bool differs = false;
  for (size_t k = 0; k < a.size(); ++k) {
    EXPECT_TRUE(SameImage(a[k].image, b[k].image));
    EXPECT_EQ(a[k].delay, b[k].delay);
    differs = differs || !SameImage(a[k].image, c[k].image);
  }
  EXPECT_TRUE(differs);
}

TEST_F(TvPaintball, PaintballSettingsOutsideTheRangeAreHeldToIt) {
  OwnedBlock current(MakeImage24(10, 6, [](int, int) { return 0u; }));
  OwnedBlock next(MakeImage24(10, 6, [](int, int) { return 0xFFFFFFu; }));
  struct Case {
    int size, perturb;
    int frames;  // in-between frames
  };
  // A cell of 0 would divide by zero: read as 2 (6 x 4 points on 12 x 8). A cell of 10^9 is
  // read as 128: one point. A negative perturbation is read as 0: every delay is D.
  const Case cases[] = {{0, 90, 24}, {-5, 90, 24}, {1000000000, 90, 1}, {4, -3, 3 * 2}};
  // A cell of 4 widens 10 x 6 to 12 x 8, which gives the 3 x 2 points of the last case.
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.size << " " << c.perturb);
    g_settings.TransitionPaintballSize = c.size;
    g_settings.TransitionPaintballPerturb = c.perturb;
    const EffectRun run(TransitionPaintball, current.get(), next.get(), 100, 6);
    ASSERT_EQ(run.result, 1);
    EXPECT_EQ(run.list.count, c.frames + 1);
    if (c.perturb < 0) {
      // 100 belongs to the first frame and 6 to the others. Any delay from 1 to 5 would mean the
      // negative perturbation had been used.
      for (const Frame& f : run.Frames()) EXPECT_TRUE(f.delay == 6 || f.delay == 100);
    }
  }
}

// ---- Framework ------------------------------------------------------------------------------

ImageHandle ReferenceZoomBlur(ImageHandle image, int z, int n) {
  // Zoom 0 would put every sample on the pixel itself, so the image is returned as a copy. Other
  // zooms produce a new 24-bit image.
  if (z == 0) return DuplicateImage(image);
  BlockLock sl(image);
  const auto* s = sl.as<const DibHeader>();
  const int W = s->width, H = s->height, cx = W / 2, cy = H / 2;
  // The product is formed as a double and then narrowed to float. That rounding feeds the sample
  // positions, where a tiny difference can truncate to a neighbouring pixel, so the types matter
  // for an exact match.
  const float f = static_cast<float>(z * 0.01);
  ImageHandle out = CreateImage(W, H, nullptr, 24);
  BlockLock ol(out);
  for (int i = 0; i < H; ++i) {
    for (int j = 0; j < W; ++j) {
      uint32_t sum[3] = {0, 0, 0}, taken = 0;
      for (int l = 0; l < n; ++l) {
        int x = j, y = i;
        // Sample 0 is the pixel itself and skips the arithmetic, so at least one sample is taken
        // whenever n is positive.
        if (l > 0) {
          const float dx = static_cast<float>(j - cx), dy = static_cast<float>(i - cy);
          x = static_cast<int>((1 - l * static_cast<double>(f) * 0.01) * dx + cx);
          y = static_cast<int>((1 - l * static_cast<double>(f) * 0.01) * dy + cy);
        }
        // The samples lie on a straight line through the centre, so once one has left the picture,
        // the later ones would be outside too. The mean then divides by the samples taken, not by
        // n.
        if (x < 0 || x >= W || y < 0 || y >= H) break;
        const uint32_t p = ReadPixel(s, x, y);
        for (int c = 0; c < 3; ++c) sum[c] += ChannelOf(p, c);
        ++taken;
      }
      uint32_t v = 0;
      for (int c = 0; c < 3; ++c)
        v |= (taken ? sum[c] / taken : ChannelOf(ReadPixel(s, j, i), c)) << (8 * c);
      WritePixel(ol.as<DibHeader>(), j, i, v);
    }
  }
  return out;
}

TEST_F(TvPaintball, ZoomBlurWorkedExampleTruncatesTowardTheCentre) {
  // Five pixels 0, 10, 20, 30, 40 at zoom 5000: sample l sits at (1 - l/2) (j - 2) + 2. Pixel 4
  // takes 40, 30, 20, 10, 0 and stops at -1 (mean 20). Pixel 1
  // takes 10, 10, 20, 20, 30, 30, 40, 40 (mean 25); pixel 3 takes 30, 20, 20, 10, 10, 0, 0 and
  // 0 again, because -0.5 truncates to 0 (mean 90 / 8 = 11).
  OwnedBlock row(
      MakeImage24(5, 1, [](int x, int) { return static_cast<uint32_t>(10 * x) * 0x010101u; }));
  OwnedBlock blurred(ZoomBlur(row.get(), 5000, 20));
  ASSERT_TRUE(blurred);
  // Pixel 0 takes 0, 10, 20, 30 and 40 and stops at position 5, with a mean of 20. Pixel 2 is the
  // centre, so all its samples read 20.
  const uint32_t expected[5] = {20, 25, 20, 11, 20};
  for (int x = 0; x < 5; ++x) EXPECT_EQ(PixelAt(blurred.get(), x, 0), expected[x] * 0x010101u) << x;
}

TEST_F(TvPaintball, ZoomBlurMatchesTheReference) {
  OwnedBlock photo(LoadPhotoSampled(3, 10));
  OwnedBlock odd(MakeImage24(9, 7, [](int x, int y) {
    return static_cast<uint32_t>(x * 29 + y * 0x1301 + 0x400000 * (x ^ y));
  }));
  for (ImageHandle image : {photo.get(), odd.get()}) {
    // Zoom -300 moves the samples away from the centre, so pixels near the border stop early. At
    // 12000 the factor is already -0.2 for sample 1 and -1.4 for sample 2, which crosses the
    // centre and can leave on the far side.
    for (int zoom : {100, 131, 475, -300, 0, 12000}) {
      SCOPED_TRACE(zoom);
      OwnedBlock got(ZoomBlur(image, zoom, 20));
      OwnedBlock want(ReferenceZoomBlur(image, zoom, 20));
      EXPECT_TRUE(SameImage(got.get(), want.get()));
    }
  }
}

TEST_F(TvPaintball, FrameworkFadesThroughTheFixedZoomSequence) {
  // a grows by 10/128 per frame below t = 128 and shrinks after: zoom 100 + trunc(400 a).
  const int zooms[25] = {100, 131, 162, 193, 225, 256, 287, 318, 350, 381, 412, 443, 475,
                         443, 412, 381, 350, 318, 287, 256, 225, 193, 162, 131, 100};
  OwnedBlock current(LoadPhotoSampled(0, 20)), next(LoadPhotoSampled(4, 20));
  // The step and strength settings do not change the effect.
  g_settings.TransitionFrameworkCycles = 4;
  g_settings.TransitionFrameworkIntensity = 4000;
  g_settings.TransitionFrameworkStep = 0;
  const EffectRun run(TransitionFramework, current.get(), next.get(), 100, 6);
  ASSERT_EQ(run.result, 1);
  const std::vector<Frame> frames = run.Frames();
  ASSERT_EQ(frames.size(), 26u);
  for (int k = 0; k < 25; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(frames[k + 1].delay, 6);
    // The fade position is 10 * (k + 1), from 10 to 250. The zoom peaks at k = 12, position 130,
    // after 12 increases: 100 + 400 * 120 / 128 = 475. The blur is applied to the blended picture,
    // not to the two images before blending.
    OwnedBlock blended(CrossFade(current.get(), next.get(), 10 * (k + 1)));
    OwnedBlock want(ReferenceZoomBlur(blended.get(), zooms[k], 20));
    EXPECT_TRUE(SameImage(frames[k + 1].image, want.get()));
  }
}

// ---- Failures -------------------------------------------------------------------------------

TEST_F(TvPaintball, EveryEffectFailsCleanly) {
  OwnedBlock current(LoadPhotoSampled(1, 20)), next(LoadPhotoSampled(4, 20));  // 32 x 24
  // A step of 34 keeps the run short: 2 collapse, 2 shrink, 2 glow-up and 3 glow-down frames, so
  // every phase is still reached.
  g_settings.TransitionUnpluggedTVStep = 34;
  ExpectCleanFailuresAtEveryHook(TransitionUnpluggedTv, current.get(), next.get());
  // A cell of 12 widens 32 x 24 to 36 x 36, which gives 9 splashes.
  g_settings.TransitionPaintballSize = 12;
  ExpectCleanFailuresAtEveryHook(TransitionPaintball, current.get(), next.get());
  ExpectCleanFailuresAtEveryHook(TransitionFramework, current.get(), next.get());
}

}  // namespace
}  // namespace segora
