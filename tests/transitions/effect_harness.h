// SPDX-License-Identifier: MIT
// Running an effect as the build does (a context with two images and a frame list), reading its
// frames back, and proving it fails cleanly at every allocation and lock.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "image/frame_list.h"
#include "settings/settings.h"
#include "support/effect_context.h"
#include "support/fixtures.h"
#include "transitions/transition.h"

namespace segora::testing {

struct Frame {
  ImageHandle image;  // owned by the run's frame list
  int32_t delay;
};

// One call of an effect with its own frame list, released on destruction.
struct EffectRun {
  FrameList list;
  int result = 0;

  EffectRun(TransitionFunction effect, ImageHandle current, ImageHandle next, int32_t pause = 100,
            int32_t delay = 5) {
    TransitionContext context = MakeEffectContext(current, next, &list, pause, delay);
    result = effect(&context);
  }
  ~EffectRun() { FreeFrameList(&list); }
  EffectRun(const EffectRun&) = delete;
  EffectRun& operator=(const EffectRun&) = delete;

  [[nodiscard]] int count() const { return list.count; }
  [[nodiscard]] Frame frame(int i) const {
    FrameRecord r{};
    EXPECT_TRUE(ReadFrame(&r, &list, i)) << "frame " << i;
    return {r.image, r.delay};
  }
  [[nodiscard]] std::vector<Frame> Frames() const {
    std::vector<Frame> frames;
    for (int i = 0; i < count(); ++i) frames.push_back(frame(i));
    return frames;
  }
};

// Resets the settings around every test of an effect family, and disarms the failure hooks
// after it, so that an assertion that ends a test early cannot leave them armed.
class EffectTest : public ::testing::Test {
 protected:
  void SetUp() override { g_settings = Settings{}; }
  void TearDown() override {
    FailNthAllocation(0);
    FailNthLock(0);
    g_settings = Settings{};
  }
};

// actual holds the first frames of expected (all of them when whole): the same pictures with
// the same delays.
inline void ExpectFramesBegin(const std::vector<Frame>& actual, const std::vector<Frame>& expected,
                              bool whole) {
  if (whole) {
    EXPECT_EQ(actual.size(), expected.size());
  } else {
    EXPECT_LT(actual.size(), expected.size());
  }
  for (size_t i = 0; i < actual.size() && i < expected.size(); ++i) {
    EXPECT_TRUE(SameImage(actual[i].image, expected[i].image)) << "frame " << i;
    EXPECT_EQ(actual[i].delay, expected[i].delay) << "frame " << i;
  }
}

// Both runs succeeded and made the same frames.
inline void ExpectSameFrames(const EffectRun& actual, const EffectRun& expected) {
  EXPECT_EQ(actual.result, 1);
  EXPECT_EQ(expected.result, 1);
  ExpectFramesBegin(actual.Frames(), expected.Frames(), true);
}

// A setting outside the dialog's range acts as the in-range value: the effect makes the same
// frames with field set to odd as with it set to in_range, the other settings as they stand.
inline void ExpectSettingActsAs(TransitionFunction effect, ImageHandle current, ImageHandle next,
                                int32_t Settings::*field, int32_t odd, int32_t in_range) {
  SCOPED_TRACE(::testing::Message() << "setting " << odd << " acts as " << in_range);
  g_settings.*field = odd;
  const EffectRun odd_run(effect, current, next);
  g_settings.*field = in_range;
  const EffectRun in_range_run(effect, current, next);
  ExpectSameFrames(odd_run, in_range_run);
}

// ---- Failure injection ----------------------------------------------------------------------

enum class FailureHook { kAllocation, kLock };

struct HookRun {
  int result;
  bool fired;  // the armed failure happened inside the run
};

// Arms the hook for the n-th allocation or lock, runs fn, and finds out whether the hook fired:
// if it did not, it is still counting, and one of n probe allocations (locks) fails. Knowing
// this matters where a helper may absorb a failure (the shear engine keeps its canvas when only
// the crop fails): such a run succeeds before the last failure point, so "run until it
// succeeds" would stop too early.
template <typename F>
HookRun RunWithFailure(FailureHook kind, int n, F fn) {
  if (kind == FailureHook::kAllocation) {
    FailNthAllocation(n);
  } else {
    FailNthLock(n);
  }
  HookRun run{fn(), true};
  if (kind == FailureHook::kAllocation) {
    std::vector<BlockHandle> probes;
    for (int i = 0; i < n; ++i) {
      const BlockHandle b = AllocBlock(kBlockMovable, 1);
      if (b == 0) {
        run.fired = false;
        break;
      }
      probes.push_back(b);
    }
    for (BlockHandle b : probes) FreeBlock(b);
  } else {
    const BlockHandle b = AllocBlock(kBlockMovable, 1);
    for (int i = 0; i < n; ++i) {
      if (LockBlock(b) == nullptr) {
        run.fired = false;
        break;
      }
      UnlockBlock(b);
    }
    FreeBlock(b);
  }
  FailNthAllocation(0);
  FailNthLock(0);
  return run;
}

// Effects only read the two pictures: after any run, successful or not, both hold their bytes
// and are unlocked.
inline void ExpectPicturesUntouched(ImageHandle current, ImageHandle current_copy, ImageHandle next,
                                    ImageHandle next_copy) {
  EXPECT_TRUE(SameImage(current, current_copy));
  EXPECT_TRUE(SameImage(next, next_copy));
  EXPECT_EQ(BlockLockCount(current), 0);
  EXPECT_EQ(BlockLockCount(next), 0);
}

// Runs the effect with the n-th allocation (or lock) failing, for n = 1, 2, ... until the armed
// failure no longer happens inside the run; that run must make exactly the frames of an
// undisturbed run. Every run the failure hit must return 0 having appended a byte-identical
// prefix of the undisturbed frames; with absorb_allowed it may instead succeed (an effect that
// carries on past the failure), with other frames but all of them. While a run's frames are
// alive nothing else may be, nothing at all once they are freed, and no run may change or leave
// locked the two pictures. Returns the number of runs that failed.
inline int ExpectCleanFailures(TransitionFunction effect, ImageHandle current, ImageHandle next,
                               FailureHook hook, bool absorb_allowed = false) {
  constexpr int kMaxFailurePoints = 100000;
  OwnedBlock current_copy(DuplicateImage(current)), next_copy(DuplicateImage(next));
  const EffectRun clean(effect, current, next);
  EXPECT_EQ(clean.result, 1);
  ExpectPicturesUntouched(current, current_copy.get(), next, next_copy.get());
  if (clean.result != 1) return 0;
  const std::vector<Frame> reference = clean.Frames();
  int failures = 0;
  for (int n = 1; n < kMaxFailurePoints; ++n) {
    SCOPED_TRACE(::testing::Message()
                 << (hook == FailureHook::kAllocation ? "allocation " : "lock ") << n);
    const size_t live_before = LiveBlockCount();
    HookRun run{0, false};
    {
      std::optional<EffectRun> failing;
      run = RunWithFailure(hook, n, [&] {
        failing.emplace(effect, current, next);
        return failing->result;
      });
      ExpectPicturesUntouched(current, current_copy.get(), next, next_copy.get());
      const std::vector<Frame> frames = failing->Frames();
      // Everything alive beyond the frames and the list's own block is a leak.
      const size_t owned = frames.size() + (failing->list.records != 0 ? 1 : 0);
      EXPECT_EQ(LiveBlockCount(), live_before + owned);
      if (!run.fired) {
        EXPECT_EQ(run.result, 1);
        ExpectFramesBegin(frames, reference, true);
      } else if (run.result == 0) {
        ++failures;
        ExpectFramesBegin(frames, reference, false);
      } else {
        EXPECT_TRUE(absorb_allowed) << "succeeded although the failure hit";
        EXPECT_EQ(frames.size(), reference.size());
      }
    }
    EXPECT_EQ(LiveBlockCount(), live_before);
    if (!run.fired || ::testing::Test::HasFailure()) return failures;
  }
  ADD_FAILURE() << "the armed failure still hit after " << kMaxFailurePoints << " runs";
  return failures;
}

// Every allocation and then every lock failing in turn: under each hook more than min_failures
// runs must fail.
inline void ExpectCleanFailuresAtEveryHook(TransitionFunction effect, ImageHandle current,
                                           ImageHandle next, int min_failures = 0,
                                           bool absorb_allowed = false) {
  for (FailureHook hook : {FailureHook::kAllocation, FailureHook::kLock}) {
    EXPECT_GT(ExpectCleanFailures(effect, current, next, hook, absorb_allowed), min_failures)
        << (hook == FailureHook::kAllocation ? "allocations" : "locks");
  }
}

}  // namespace segora::testing
