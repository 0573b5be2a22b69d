// Running an effect as the build does (a context with two images and a frame list), reading its
// frames back, and proving it fails cleanly at every allocation and lock.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "build/records.h"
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
    TransitionContext context;
    std::memset(&context, 0, sizeof context);
    context.pause = pause;
    context.delay = delay;
    context.prepared_image = current;
    context.next_image = next;
    context.previous_image = next;
    context.carry = 1;
    context.frame_list = &list;
    result = effect(&context);
  }
  ~EffectRun() { FreeFrameList(&list); }
  EffectRun(const EffectRun&) = delete;
  EffectRun& operator=(const EffectRun&) = delete;

  std::vector<Frame> Frames() const {
    std::vector<Frame> frames;
    for (int32_t i = 0; i < list.count; ++i) {
      FrameRecord r{};
      EXPECT_TRUE(ReadFrame(&r, &list, i));
      frames.push_back({r.image, r.delay});
    }
    return frames;
  }
};

// Effects only read the two pictures: after any run, successful or not, both hold their bytes
// and are unlocked.
inline void ExpectPicturesUntouched(ImageHandle current, ImageHandle current_copy,
                                    ImageHandle next, ImageHandle next_copy, int n) {
  EXPECT_TRUE(SameImage(current, current_copy)) << "n = " << n;
  EXPECT_TRUE(SameImage(next, next_copy)) << "n = " << n;
  EXPECT_EQ(BlockLockCount(current), 0) << "n = " << n;
  EXPECT_EQ(BlockLockCount(next), 0) << "n = " << n;
}

// Runs the effect with the n-th allocation (or lock) failing, for n = 1, 2, ... until a run
// succeeds. Every failing run must return 0, leave nothing allocated but the frames it
// appended, and those frames must be the first frames of the successful run; no run may change
// or leave locked the two pictures. Returns the number of failing runs.
inline int ExpectCleanFailures(TransitionFunction effect, ImageHandle current, ImageHandle next,
                               bool locks) {
  OwnedBlock current_copy(DuplicateImage(current)), next_copy(DuplicateImage(next));
  EffectRun good(effect, current, next);
  EXPECT_EQ(good.result, 1);
  ExpectPicturesUntouched(current, current_copy.get(), next, next_copy.get(), 0);
  const std::vector<Frame> good_frames = good.Frames();
  int failures = 0;
  for (int n = 1;; ++n) {
    const size_t live_before = LiveBlockCount();
    int result = 0;
    {
      if (locks) {
        FailNthLock(n);
      } else {
        FailNthAllocation(n);
      }
      EffectRun run(effect, current, next);
      FailNthLock(0);
      FailNthAllocation(0);
      result = run.result;
      ExpectPicturesUntouched(current, current_copy.get(), next, next_copy.get(), n);
      if (result == 0) {
        const std::vector<Frame> frames = run.Frames();
        EXPECT_LT(frames.size(), good_frames.size()) << "n = " << n;
        for (size_t i = 0; i < frames.size() && i < good_frames.size(); ++i) {
          EXPECT_TRUE(SameImage(frames[i].image, good_frames[i].image))
              << "n = " << n << " frame " << i;
          EXPECT_EQ(frames[i].delay, good_frames[i].delay);
        }
        // Everything alive beyond the frames and the list's own block is a leak.
        const size_t owned = frames.size() + (run.list.records != 0 ? 1 : 0);
        EXPECT_EQ(LiveBlockCount(), live_before + owned) << "n = " << n;
      }
    }
    EXPECT_EQ(LiveBlockCount(), live_before) << "n = " << n;
    if (result != 0) break;
    ++failures;
    if (::testing::Test::HasFailure()) break;
  }
  return failures;
}

}  // namespace segora::testing
