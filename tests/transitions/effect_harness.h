// Test support for the effects: a transition context over two images, the frames an effect
// appended, and a runner that fails the n-th allocation or lock and tells whether it fired.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "build/records.h"
#include "support/fixtures.h"
#include "transitions/transition.h"

namespace segora::testing {

enum class Hook { kAllocation, kLock };

struct HookRun {
  int result;
  bool fired;  // the armed failure happened inside the run
};

// Arms the hook for the n-th allocation or lock, runs fn, and finds out whether the hook fired:
// if it did not, it is still counting, and one of n probe allocations (locks) fails.
template <typename F>
HookRun RunWithFailure(Hook kind, int n, F fn) {
  if (kind == Hook::kAllocation) {
    FailNthAllocation(n);
  } else {
    FailNthLock(n);
  }
  HookRun run{fn(), true};
  if (kind == Hook::kAllocation) {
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

// One frame as the list holds it, copied out of the list's blocks.
struct Frame {
  ImageHandle image;
  int32_t delay;
};

inline std::vector<Frame> FramesOf(const FrameList& list) {
  std::vector<Frame> frames;
  for (int32_t i = 0; i < list.count; ++i) {
    FrameRecord r{};
    EXPECT_TRUE(ReadFrame(&r, &list, i));
    frames.push_back(Frame{r.image, r.delay});
  }
  return frames;
}

// A context for one effect call from current to next, with its own frame list.
struct EffectRun {
  TransitionContext context{};
  FrameList frames;

  EffectRun(ImageHandle current, ImageHandle next, int32_t pause, int32_t delay) {
    context.prepared_image = current;
    context.next_image = next;
    context.previous_image = next;
    context.pause = pause;
    context.delay = delay;
    context.carry = 1;
    context.frame_list = &frames;
  }
  ~EffectRun() { FreeFrameList(&frames); }
  EffectRun(const EffectRun&) = delete;
  EffectRun& operator=(const EffectRun&) = delete;
};

// Runs the effect once cleanly, then with every allocation and every lock failing in turn: each
// failing run must return 0 (unless absorb_allowed: a fallback may succeed), leave only frames
// identical to the first frames of the clean run, and release everything once the list is freed.
inline void ExpectCleanFailures(TransitionFunction effect, ImageHandle current, ImageHandle next,
                                bool absorb_allowed = false) {
  BlockLeakCheck leaks;
  EffectRun clean(current, next, 100, 5);
  ASSERT_EQ(effect(&clean.context), 1);
  const std::vector<Frame> reference = FramesOf(clean.frames);
  for (Hook kind : {Hook::kAllocation, Hook::kLock}) {
    for (int n = 1;; ++n) {
      SCOPED_TRACE(::testing::Message() << (kind == Hook::kAllocation ? "allocation " : "lock ")
                                        << n);
      const size_t live_before = LiveBlockCount();
      HookRun run{0, false};
      {
        EffectRun failing(current, next, 100, 5);
        run = RunWithFailure(kind, n, [&] { return effect(&failing.context); });
        const std::vector<Frame> left = FramesOf(failing.frames);
        if (!run.fired) {
          EXPECT_EQ(run.result, 1);
          ASSERT_EQ(left.size(), reference.size());
        } else if (run.result == 0 || !absorb_allowed) {
          EXPECT_EQ(run.result, 0);
          EXPECT_LT(left.size(), reference.size());
          for (size_t i = 0; i < left.size() && i < reference.size(); ++i) {
            EXPECT_TRUE(SameImage(left[i].image, reference[i].image)) << "frame " << i;
            EXPECT_EQ(left[i].delay, reference[i].delay) << "frame " << i;
          }
        }
      }
      EXPECT_EQ(LiveBlockCount(), live_before);
      if (!run.fired || ::testing::Test::HasFatalFailure()) break;
    }
  }
}

}  // namespace segora::testing
