// SPDX-License-Identifier: MIT
// Easing: each curve against a slow reference at a table of points, the frame each eased slot
// shows, and effects run through the curves (the identity leaves every effect's frames exactly
// as they were; a real curve changes them, keeps their time, and is the same on every run).
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <vector>

#include "transitions/easing.h"
#include "transitions/effect_harness.h"
#include "transitions/random_image.h"

namespace segora::testing {
namespace {

EasingCurve Curve(const char* text) {
  EasingCurve curve;
  EXPECT_TRUE(ParseEasing(text, &curve)) << text;
  return curve;
}

// y at x by a different road: the Bernstein form of the cubic, x inverted by plain bisection.
double ReferenceEase(const EasingCurve& curve, double x) {
  const EasingCurve p = BezierPointsOf(curve);
  const auto bernstein = [](double p1, double p2, double t) {
    const double u = 1.0 - t;
    return 3.0 * u * u * t * p1 + 3.0 * u * t * t * p2 + t * t * t;
  };
  double low = 0.0, high = 1.0;
  for (int i = 0; i < 200; ++i) {
    const double middle = 0.5 * (low + high);
    (bernstein(p.x1, p.x2, middle) < x ? low : high) = middle;
  }
  return bernstein(p.y1, p.y2, 0.5 * (low + high));
}

constexpr const char* kCurves[] = {
    "in",
    "out",
    "in-out",
    "cubic-bezier(0.25,0.1,0.25,1)",
    "cubic-bezier(0.1,0.7,0.3,1.4)",   // overshoots above 1
    "cubic-bezier(0.6,-0.3,0.7,0.2)",  // dips below 0
    "cubic-bezier(1,0,0,1)",           // flat ends: Newton's method gives way to bisection
};

TEST(EasingCurves, EachCurveMatchesTheSlowReferenceAtATableOfPoints) {
  for (const char* text : kCurves) {
    SCOPED_TRACE(text);
    const EasingCurve curve = Curve(text);
    EXPECT_EQ(EaseProgress(curve, 0.0), 0.0);
    EXPECT_EQ(EaseProgress(curve, 1.0), 1.0);
    for (int i = 1; i < 40; ++i) {
      const double t = i / 40.0;
      EXPECT_NEAR(EaseProgress(curve, t), ReferenceEase(curve, t), 1e-5) << "t = " << t;
    }
  }
}

TEST(EasingCurves, LinearIsExactAndTheNamedCurvesHaveTheirShapes) {
  const EasingCurve linear;
  for (int i = 0; i <= 64; ++i) EXPECT_EQ(EaseProgress(linear, i / 64.0), i / 64.0);
  EXPECT_LT(EaseProgress(Curve("in"), 0.25), 0.25);   // starts slowly
  EXPECT_GT(EaseProgress(Curve("out"), 0.25), 0.25);  // starts quickly
  EXPECT_NEAR(EaseProgress(Curve("in-out"), 0.5), 0.5, 1e-7);
  // Known values of the usual timing functions, to four places.
  EXPECT_NEAR(EaseProgress(Curve("in"), 0.5), 0.3153, 1e-4);
  EXPECT_NEAR(EaseProgress(Curve("out"), 0.5), 0.6847, 1e-4);
  // Outside 0..1 the progress is held to it.
  EXPECT_EQ(EaseProgress(Curve("out"), -0.5), 0.0);
  EXPECT_EQ(EaseProgress(Curve("in"), 1.5), 1.0);
}

TEST(EasingCurves, EachSlotShowsTheFrameNearestItsEasedProgress) {
  const EasingCurve linear;
  for (int32_t k = 0; k <= 17; ++k) EXPECT_EQ(EasedFrameIndex(linear, k, 17), k);
  for (const char* text : kCurves) {
    SCOPED_TRACE(text);
    const EasingCurve curve = Curve(text);
    for (const int32_t n : {2, 7, 20}) {
      EXPECT_EQ(EasedFrameIndex(curve, 0, n), 0);
      EXPECT_EQ(EasedFrameIndex(curve, n, n), n);
      for (int32_t k = 1; k < n; ++k) {
        const double wanted = std::floor(n * ReferenceEase(curve, double(k) / n) + 0.5);
        EXPECT_EQ(EasedFrameIndex(curve, k, n), std::clamp<int32_t>(int32_t(wanted), 0, n))
            << k << " of " << n;
      }
    }
  }
}

// ---- Effects through the curves --------------------------------------------------------------

struct EasedRun {
  FrameList list;
  int result = 0;
  EasedRun(int32_t transition, ImageHandle current, ImageHandle next, const EasingCurve& curve,
           int32_t stride = 1) {
    TransitionContext context = MakeEffectContext(current, next, &list);
    context.transition = transition;
    result = RunEasedEffect(&context, curve, stride);
  }
  ~EasedRun() { FreeFrameList(&list); }
  EasedRun(const EasedRun&) = delete;
  EasedRun& operator=(const EasedRun&) = delete;
  [[nodiscard]] std::vector<Frame> Frames() const {
    std::vector<Frame> frames;
    for (int32_t i = 0; i < list.count; ++i) {
      FrameRecord r{};
      EXPECT_TRUE(ReadFrame(&r, &list, i));
      frames.push_back({r.image, r.delay});
    }
    return frames;
  }
};

int64_t TotalDelay(const std::vector<Frame>& frames) {
  return std::accumulate(frames.begin(), frames.end(), int64_t{0},
                         [](int64_t sum, const Frame& f) { return sum + f.delay; });
}

class EasedEffects : public EffectTest {
 protected:
  OwnedBlock current{NoiseImage(24, 16, 1)};
  OwnedBlock next{NoiseImage(24, 16, 2)};
};

TEST_F(EasedEffects, LinearAndTheIdentityCurveLeaveEveryEffectsFramesAsTheyWere) {
  // cubic-bezier(0,0,1,1) is y = x, but it takes the retiming road.
  const EasingCurve identity = Curve("cubic-bezier(0,0,1,1)");
  for (int32_t t = 0; t < kTransitionCount; ++t) {
    SCOPED_TRACE(kTransitionTable[t].name);
    const EffectRun plain(kTransitionTable[t].function, current.get(), next.get());
    const EasedRun linear(t, current.get(), next.get(), EasingCurve{});
    const EasedRun same(t, current.get(), next.get(), identity);
    ASSERT_EQ(linear.result, 1);
    ASSERT_EQ(same.result, 1);
    ExpectFramesBegin(linear.Frames(), plain.Frames(), true);
    ExpectFramesBegin(same.Frames(), plain.Frames(), true);
  }
}

TEST_F(EasedEffects, ACurveChangesTheFramesKeepsTheirTimeAndIsTheSameEveryRun) {
  for (const int32_t t : {FindTransition("Soft iris (ellipse)"), FindTransition("Paintball"),
                          FindTransition("Burp"), FindTransition("Unplugged TV")}) {
    SCOPED_TRACE(kTransitionTable[t].name);
    const EffectRun plain(kTransitionTable[t].function, current.get(), next.get());
    const std::vector<Frame> linear = plain.Frames();
    for (const char* text : {"in", "out", "in-out", "cubic-bezier(0.1,0.7,0.3,1.4)"}) {
      SCOPED_TRACE(text);
      const EasedRun eased(t, current.get(), next.get(), Curve(text));
      const EasedRun again(t, current.get(), next.get(), Curve(text));
      ASSERT_EQ(eased.result, 1);
      const std::vector<Frame> frames = eased.Frames();
      ExpectFramesBegin(again.Frames(), frames, true);
      EXPECT_EQ(TotalDelay(frames), TotalDelay(linear));
      // Other frames (slots that show one frame become one; Paintball's few frames may all
      // stay), each one of the effect's own, starting with the still picture and ending with
      // the effect's last frame.
      if (t != FindTransition("Paintball")) {
        EXPECT_LT(frames.size(), linear.size());
      }
      EXPECT_TRUE(SameImage(frames.front().image, linear.front().image));
      EXPECT_TRUE(SameImage(frames.back().image, linear.back().image));
      for (const Frame& f : frames) {
        bool found = false;
        for (const Frame& l : linear) found = found || SameImage(f.image, l.image);
        EXPECT_TRUE(found);
      }
    }
  }
}

TEST_F(EasedEffects, AStrideShowsEveryNthFrameForTheTimeOfN) {
  const int32_t t = FindTransition("Soft iris (diamond)");
  const EffectRun plain(kTransitionTable[t].function, current.get(), next.get());
  const std::vector<Frame> linear = plain.Frames();
  const int32_t n = static_cast<int32_t>(linear.size()) - 1;
  for (const int32_t stride : {2, 3}) {
    SCOPED_TRACE(stride);
    const EasedRun thinned(t, current.get(), next.get(), EasingCurve{}, stride);
    const std::vector<Frame> frames = thinned.Frames();
    ASSERT_EQ(thinned.result, 1);
    EXPECT_EQ(TotalDelay(frames), TotalDelay(linear));
    ASSERT_EQ(static_cast<int32_t>(frames.size()), 1 + (n + stride - 1) / stride);
    for (size_t i = 1; i < frames.size(); ++i) {
      const int32_t shown = std::min<int32_t>(static_cast<int32_t>(i) * stride, n);
      EXPECT_TRUE(SameImage(frames[i].image, linear[static_cast<size_t>(shown)].image)) << i;
    }
  }
}

TEST_F(EasedEffects, MergedDelaysStayWithinWhatAFrameHolds) {
  const EasingCurve in = Curve("cubic-bezier(1,0,1,0)");  // stays at the start, then jumps
  FrameList list;
  TransitionContext context = MakeEffectContext(current.get(), next.get(), &list, 65000, 300);
  context.transition = FindTransition("Soft iris (diamond)");
  ASSERT_EQ(RunEasedEffect(&context, in), 1);
  for (int32_t i = 0; i < list.count; ++i) {
    FrameRecord r{};
    ASSERT_TRUE(ReadFrame(&r, &list, i));
    EXPECT_LE(r.delay, 65535) << i;
  }
  FreeFrameList(&list);
}

TEST_F(EasedEffects, FailuresReturnZeroAndLeaveNothing) {
  const size_t before = LiveBlockCount();
  int succeeded = 0;
  for (const FailureHook kind : {FailureHook::kAllocation, FailureHook::kLock}) {
    for (int n = 1; n < 400; ++n) {
      FrameList list;
      const HookRun run = RunWithFailure(kind, n, [&] {
        TransitionContext context = MakeEffectContext(current.get(), next.get(), &list);
        context.transition = FindTransition("Soft iris (diamond)");
        return RunEasedEffect(&context, Curve("in-out"));
      });
      FreeFrameList(&list);
      EXPECT_EQ(LiveBlockCount(), before) << n;
      if (!run.fired) {
        EXPECT_EQ(run.result, 1);
        ++succeeded;
        break;
      }
    }
  }
  EXPECT_EQ(succeeded, 2);  // both hooks ran out of failure points before 400
}

}  // namespace
}  // namespace segora::testing
