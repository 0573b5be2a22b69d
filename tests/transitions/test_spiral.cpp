// SPDX-License-Identifier: MIT
// "Spiral in" and "Spiral out": frame counts, percentages, delays, the frames against a slow
// reference composition, settings outside the dialog's range, and clean failure.
#include <gtest/gtest.h>

#include <vector>

#include "settings/settings.h"
#include "support/fixtures.h"
#include "transitions/effect_harness.h"
#include "transitions/rotate_reference.h"
#include "transitions/scale.h"
#include "transitions/transition.h"

namespace segora {
namespace {

using namespace testing;  // NOLINT: fixtures and references

// The spiral's step setting is an index into a list of angles, not a number of degrees: index 10
// means 15 degrees, 12 means 24, 16 means 60 and 0 means 1. A number of degrees written into the
// setting would pick another entry or run past the end of the list.
constexpr int kStepIndex15 = 10, kStepIndex24 = 12, kStepIndex60 = 16, kStepIndex1 = 0;

class Spiral : public EffectTest {
 protected:
  void SetUp() override {
    EffectTest::SetUp();
    current_.reset(LoadPhotoSampled(0, 10));  // 64 x 48
    next_.reset(LoadPhotoSampled(3, 10));
    // A fatal failure in SetUp keeps the test body from running, so no test starts with a photo
    // that did not load.
    ASSERT_TRUE(current_);
    ASSERT_TRUE(next_);
  }
  OwnedBlock current_, next_;
};

// The frame of one angle as the algorithm composes it, from the reference engines.
ImageHandle ReferenceSpiralFrame(ImageHandle current, ImageHandle next, bool inward, int angle,
                                 int percent, bool shear) {
  // Inward, the next image grows over the current one; outward, the current image shrinks away
  // over the next one.
  const ImageHandle moving = inward ? next : current;
  const ImageHandle background = inward ? current : next;
  int32_t w = 0, h = 0;
  // EXPECT is used because ASSERT needs a function that returns void. The mask takes its size from
  // next in both directions, so the outward case relies on both images being equally large.
  EXPECT_TRUE(ImageInfo(next, &w, &h, nullptr, nullptr));
  uint8_t grey[768];
  for (int i = 0; i < 256; ++i)
    grey[3 * i] = grey[3 * i + 1] = grey[3 * i + 2] = static_cast<uint8_t>(i);
  // The mask is solid 255 and goes through the same scaling and turning as the picture. It
  // therefore marks the area the turned picture covers, and the background shows in the corners
  // around it.
  OwnedBlock mask(CreateImage(w, h, grey, 8));
  {
    // The inner scope ends the lock before the scaler is given the mask.
    BlockLock l(mask.get());
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) WritePixel(l.as<DibHeader>(), x, y, 255);
    }
  }
  OwnedBlock scaled(ScaleImage(moving, percent, percent));
  OwnedBlock scaled_mask(ScaleImage(mask.get(), percent, percent));
  OwnedBlock turned, turned_mask;
  if (shear) {
    // The shear path turns a 24-bit copy of the mask, while the direct path turns the 8-bit mask
    // as it is.
    OwnedBlock deep(ConvertTo24(scaled_mask.get()));
    turned.reset(ReferenceShearRotate(scaled.get(), static_cast<float>(angle), 0));
    turned_mask.reset(ReferenceShearRotate(deep.get(), static_cast<float>(angle), 0));
  } else {
    turned.reset(ReferenceRotate(scaled.get(), angle, 0));
    turned_mask.reset(ReferenceRotate(scaled_mask.get(), angle, 0));
  }
  return ReferenceComposite(background, turned.get(), turned_mask.get());
}

// A frame is made only while its angle is below 360 less the step, so 345 degrees has none. The
// inward percentage is angle * 100 / 360 truncated: 15 gives 4, 330 gives 91.
TEST_F(Spiral, DefaultStepGivesTwentyTwoFramesAtTheStatedPercentages) {
  // 15 degrees: 22 in-between frames at 15 .. 330 degrees; inward 4, 8, .. 91 percent,
  // outward 95 down to 8 percent.
  const int inward_percent[22] = {4,  8,  12, 16, 20, 25, 29, 33, 37, 41, 45,
                                  50, 54, 58, 62, 66, 70, 75, 79, 83, 87, 91};
  const int outward_percent[22] = {95, 91, 87, 83, 79, 75, 70, 66, 62, 58, 54,
                                   50, 45, 41, 37, 33, 29, 25, 20, 16, 12, 8};
  g_settings.TransitionSpiralStep = kStepIndex15;
  for (bool inward : {true, false}) {
    SCOPED_TRACE(inward ? "in" : "out");
    const EffectRun run(inward ? TransitionSpiralIn : TransitionSpiralOut, current_.get(),
                        next_.get(), 120, 7);
    ASSERT_EQ(run.result, 1);
    const std::vector<Frame> frames = run.Frames();
    // The list holds the current image first, with its own delay, and then the in-between frames.
    // The finished next image is not part of it.
    ASSERT_EQ(frames.size(), 23u);
    EXPECT_TRUE(SameImage(frames[0].image, current_.get()));
    EXPECT_EQ(frames[0].delay, 120);
    // k takes the values 1, 8, 15 and 22, so both the first and the last in-between frame are
    // compared.
    for (int k = 1; k <= 22; k += 7) {  // a sample of the frames; the reference is slow
      SCOPED_TRACE(k);
      EXPECT_EQ(frames[k].delay, 7);
      // The reference shears although this test leaves TransitionSpiralShear alone, so the
      // comparison relies on shearing being the default.
      OwnedBlock expected(ReferenceSpiralFrame(current_.get(), next_.get(), inward, 15 * k,
                                               (inward ? inward_percent : outward_percent)[k - 1],
                                               true));
      EXPECT_TRUE(SameImage(frames[k].image, expected.get()));
    }
  }
}

TEST_F(Spiral, BothEnginesMatchTheReferenceFrameByFrame) {
  g_settings.TransitionSpiralStep = kStepIndex60;
  // 60 degrees: 4 frames at 60, 120, 180, 240; inward at 16, 33, 50 and 66 percent.
  const int inward_percent[4] = {16, 33, 50, 66};
  // Half a turn is expected at 49 percent, not at the 50 that 100 - 180 * 100 / 360 gives, so this
  // table can't be replaced by that formula.
  const int outward_percent[4] = {83, 66, 49, 33};
  for (int shear : {1, 0}) {
    g_settings.TransitionSpiralShear = shear;
    for (bool inward : {true, false}) {
      SCOPED_TRACE(::testing::Message() << (inward ? "in" : "out") << " shear " << shear);
      const EffectRun run(inward ? TransitionSpiralIn : TransitionSpiralOut, current_.get(),
                          next_.get());
      ASSERT_EQ(run.result, 1);
      const std::vector<Frame> frames = run.Frames();
      ASSERT_EQ(frames.size(), 5u);
      for (int k = 1; k <= 4; ++k) {
        OwnedBlock expected(ReferenceSpiralFrame(current_.get(), next_.get(), inward, 60 * k,
                                                 (inward ? inward_percent : outward_percent)[k - 1],
                                                 shear == 1));
        EXPECT_TRUE(SameImage(frames[k].image, expected.get())) << "frame " << k;
      }
    }
  }
}

TEST_F(Spiral, DirectEngineEdgesAreHardAndShearEdgesSoft) {
  // Over a white background a black image turned at 45 degrees: the direct engine gives only
  // black and white, the shears blend the border.
  OwnedBlock white(MakeImage24(40, 40, [](int, int) { return 0xFFFFFFu; }));
  OwnedBlock black(MakeImage24(40, 40, [](int, int) { return 0u; }));
  // The value 15 is again a list index. At 45 degrees the size is 45 * 100 / 360 = 12 percent, so
  // frame 1 holds a small black square standing on its corner.
  g_settings.TransitionSpiralStep = 15;  // 45 degrees
  for (int shear : {0, 1}) {
    g_settings.TransitionSpiralShear = shear;
    const EffectRun run(TransitionSpiralIn, white.get(), black.get());
    ASSERT_EQ(run.result, 1);
    const std::vector<Frame> frames = run.Frames();
    ASSERT_GE(frames.size(), 2u);
    int grey = 0, dark = 0;
    for (int y = 0; y < 40; ++y) {
      for (int x = 0; x < 40; ++x) {
        const uint32_t v = PixelAt(frames[1].image, x, y);
        if (v == 0) ++dark;
        if (v != 0 && v != 0xFFFFFFu) ++grey;
      }
    }
    // Without this check an all-white frame would also have no grey pixels, and the direct
    // engine's case would pass with nothing drawn.
    EXPECT_GT(dark, 0);
    if (shear) {
      EXPECT_GT(grey, 0);
    } else {
      EXPECT_EQ(grey, 0);
    }
  }
}

TEST_F(Spiral, OneDegreeStepsStartWithEmptyTurnsAndCountFramesExactly) {
  OwnedBlock current(LoadPhotoSampled(1, 40));  // 16 x 12
  OwnedBlock next(LoadPhotoSampled(4, 40));
  g_settings.TransitionSpiralStep = kStepIndex1;
  const EffectRun run(TransitionSpiralIn, current.get(), next.get());
  ASSERT_EQ(run.result, 1);
  const std::vector<Frame> frames = run.Frames();
  ASSERT_EQ(frames.size(), 359u);  // 358 in-between frames
  // 1 to 3 degrees scale to 0 percent: nothing is turned in, the frame is the current image.
  for (int k = 1; k <= 3; ++k) EXPECT_TRUE(SameImage(frames[k].image, current.get())) << k;
  // The last angle is 358 degrees, at 99 percent. This rules out a run that merely repeats the
  // current image.
  EXPECT_FALSE(SameImage(frames[358].image, current.get()));
}

TEST_F(Spiral, StepChoicesOutsideTheListAreHeldToItsEnds) {
  OwnedBlock current(LoadPhotoSampled(1, 40));
  OwnedBlock next(LoadPhotoSampled(4, 40));
  struct Case {
    int32_t setting;
    size_t frames;
  };
  // -3 reads as index 0, while 17 and 1000 read as index 16, which makes 4 turned frames plus the
  // first. Index 12 lies inside the list: 24 to 312 degrees is 13 turned frames, plus the first.
  const Case cases[] = {{-3, 359}, {17, 5}, {1000, 5}, {kStepIndex24, 14}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting);
    g_settings.TransitionSpiralStep = c.setting;
    const EffectRun run(TransitionSpiralOut, current.get(), next.get());
    ASSERT_EQ(run.result, 1);
    EXPECT_EQ(static_cast<size_t>(run.list.count), c.frames);
  }
}

TEST_F(Spiral, FailuresReleaseEverythingAndKeepOnlyAppendedFrames) {
  OwnedBlock current(LoadPhotoSampled(1, 40));
  OwnedBlock next(LoadPhotoSampled(4, 40));
  // The largest step keeps a run down to 4 in-between frames, which matters when the effect is
  // repeated for one failing hook after another.
  g_settings.TransitionSpiralStep = kStepIndex60;
  for (int shear : {0, 1}) {
    SCOPED_TRACE(shear);
    g_settings.TransitionSpiralShear = shear;
    // The shear engine keeps its uncropped canvas when only the crop fails.
    for (TransitionFunction effect : {TransitionSpiralIn, TransitionSpiralOut})
      ExpectCleanFailuresAtEveryHook(effect, current.get(), next.get(), 0, shear == 1);
  }
}

}  // namespace
}  // namespace segora
