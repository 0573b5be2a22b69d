// Running an effect in a test: a context around two images, the frames it appended, and the
// check that every allocation or lock failure leaves nothing behind but the frames appended.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "settings/settings.h"
#include "support/fixtures.h"
#include "transitions/transition.h"

// A namespace of its own: other effect families keep a harness of the same shape.
namespace segora::testing::fx {

// The frame list of one effect call, freed with the run.
struct EffectRun {
  FrameList list;
  TransitionContext context{};
  int result = 0;

  EffectRun(ImageHandle current, ImageHandle next, int32_t pause = 100, int32_t delay = 5) {
    std::memset(&context, 0, sizeof context);
    context.prepared_image = current;
    context.next_image = next;
    context.previous_image = next;
    context.pause = pause;
    context.delay = delay;
    context.carry = 1;
    context.frame_list = &list;
  }
  ~EffectRun() { FreeFrameList(&list); }
  EffectRun(const EffectRun&) = delete;
  EffectRun& operator=(const EffectRun&) = delete;

  int Run(TransitionFunction effect) {
    result = effect(&context);
    return result;
  }
  [[nodiscard]] int count() const { return list.count; }
  [[nodiscard]] FrameRecord frame(int i) const {
    FrameRecord r{};
    EXPECT_TRUE(ReadFrame(&r, &list, i)) << "frame " << i;
    return r;
  }
  [[nodiscard]] std::vector<int32_t> delays() const {
    std::vector<int32_t> out;
    for (int i = 0; i < count(); ++i) out.push_back(frame(i).delay);
    return out;
  }
};

// Resets the settings around every test of an effect family.
class EffectTest : public ::testing::Test {
 protected:
  void SetUp() override { g_settings = Settings{}; }
  void TearDown() override {
    FailNthAllocation(0);
    FailNthLock(0);
    g_settings = Settings{};
  }
};

enum class FailureHook { kAllocation, kLock };

// Fails the n-th allocation (or lock) for n = 1, 2, ... until a run succeeds with the frames
// of an undisturbed run. Every failed run must return 0 having appended a byte-identical
// prefix of the undisturbed frames and holding no other block. When tolerate_success is set a
// run may also succeed with other frames (an effect that carries on past a failed lock); it
// must still end with the full number of frames and leak nothing.
inline void ExpectCleanFailures(TransitionFunction effect, ImageHandle current, ImageHandle next,
                                FailureHook hook, bool tolerate_success = false) {
  EffectRun reference(current, next);
  ASSERT_EQ(reference.Run(effect), 1);
  const int frames = reference.count();
  for (int n = 1; n < 100000; ++n) {
    const size_t live_before = LiveBlockCount();
    int result = 0;
    bool identical = true;
    {
      EffectRun run(current, next);
      if (hook == FailureHook::kAllocation) FailNthAllocation(n); else FailNthLock(n);
      result = run.Run(effect);
      FailNthAllocation(0);
      FailNthLock(0);
      const size_t held = run.count() > 0 ? static_cast<size_t>(run.count()) + 1 : 0;
      EXPECT_EQ(LiveBlockCount(), live_before + held) << "n = " << n;
      if (result == 0) {
        EXPECT_LT(run.count(), frames) << "n = " << n;
      } else {
        EXPECT_EQ(run.count(), frames) << "n = " << n;
      }
      for (int i = 0; i < run.count() && i < frames; ++i) {
        if (!SameImage(run.frame(i).image, reference.frame(i).image) ||
            run.frame(i).delay != reference.frame(i).delay) {
          identical = false;
          if (result == 0) ADD_FAILURE() << "frame " << i << " differs after failure n = " << n;
          break;
        }
      }
    }
    EXPECT_EQ(LiveBlockCount(), live_before) << "n = " << n;
    if (result == 1) {
      if (identical) return;
      EXPECT_TRUE(tolerate_success) << "succeeded with other frames at n = " << n;
      if (!tolerate_success) return;
    }
  }
  ADD_FAILURE() << "the effect never succeeded";
}

}  // namespace segora::testing::fx
