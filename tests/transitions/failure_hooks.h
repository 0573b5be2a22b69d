// Failure injection that knows whether it hit: runs code with the n-th allocation or lock
// failing and finds out afterwards whether that failure happened inside the run. Effects whose
// helpers may absorb a failure (the shear engine keeps its canvas when only the crop fails)
// succeed at some n before the last one, so "run until it succeeds" would stop too early.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "transitions/effect_harness.h"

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

// Runs the effect with every allocation and then every lock failing in turn, until the armed
// failure no longer happens inside the run. Each run the failure hit must return 0 (with
// absorb_allowed it may also succeed), keep only frames equal to the first frames of a clean
// run, and leave nothing alive once its frame list is freed. Returns the number of runs the
// failure hit.
inline int ExpectFailsCleanlyAtEveryHook(TransitionFunction effect, ImageHandle current,
                                         ImageHandle next, bool absorb_allowed = false) {
  const EffectRun clean(effect, current, next);
  EXPECT_EQ(clean.result, 1);
  const std::vector<Frame> reference = clean.Frames();
  int hits = 0;
  for (Hook kind : {Hook::kAllocation, Hook::kLock}) {
    for (int n = 1;; ++n) {
      SCOPED_TRACE(::testing::Message()
                   << (kind == Hook::kAllocation ? "allocation " : "lock ") << n);
      const size_t live_before = LiveBlockCount();
      HookRun run{0, false};
      {
        std::unique_ptr<EffectRun> failing;
        run = RunWithFailure(kind, n, [&] {
          failing = std::make_unique<EffectRun>(effect, current, next);
          return failing->result;
        });
        const std::vector<Frame> left = failing->Frames();
        if (!run.fired) {
          EXPECT_EQ(run.result, 1);
          EXPECT_EQ(left.size(), reference.size());
        } else if (run.result == 0 || !absorb_allowed) {
          ++hits;
          EXPECT_EQ(run.result, 0);
          EXPECT_LT(left.size(), reference.size());
          for (size_t i = 0; i < left.size() && i < reference.size(); ++i) {
            EXPECT_TRUE(SameImage(left[i].image, reference[i].image)) << "frame " << i;
            EXPECT_EQ(left[i].delay, reference[i].delay) << "frame " << i;
          }
        }
      }
      EXPECT_EQ(LiveBlockCount(), live_before);
      if (!run.fired || ::testing::Test::HasFailure()) break;
    }
  }
  return hits;
}

}  // namespace segora::testing
