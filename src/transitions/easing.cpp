// SPDX-License-Identifier: MIT
// Timing curves and the retiming of one effect's frames through them.
#include "transitions/easing.h"

#include <cmath>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "image/dib.h"
#include "image/frame_list.h"
#include "platform/memory.h"
#include "transitions/transition.h"

namespace segora {

namespace {

constexpr int32_t kMaxDelay = 65535;  // what a frame's delay can hold in the file
constexpr double kSolveEpsilon = 1e-7;

// The cubic's polynomial coefficients for one axis, from its inner control points.
struct Cubic {
  double a = 0, b = 0, c = 0;
  Cubic(double p1, double p2) {
    c = 3.0 * p1;
    b = 3.0 * (p2 - p1) - c;
    a = 1.0 - c - b;
  }
  [[nodiscard]] double At(double t) const { return ((a * t + b) * t + c) * t; }
  [[nodiscard]] double Slope(double t) const { return (3.0 * a * t + 2.0 * b) * t + c; }
};

// The parameter t where the x cubic reaches x: Newton's method from t = x, and bisection when
// it does not settle.
double SolveForParameter(const Cubic& cx, double x) {
  double t = x;
  for (int i = 0; i < 8; ++i) {
    const double error = cx.At(t) - x;
    if (std::fabs(error) < kSolveEpsilon) return t;
    const double slope = cx.Slope(t);
    if (std::fabs(slope) < 1e-6) break;
    t -= error / slope;
  }
  double low = 0.0, high = 1.0;
  t = x;
  while (low < high) {
    const double at = cx.At(t);
    if (std::fabs(at - x) < kSolveEpsilon) return t;
    if (x > at) {
      low = t;
    } else {
      high = t;
    }
    const double middle = (high - low) * 0.5 + low;
    if (middle == t) break;  // the interval cannot shrink further in doubles
    t = middle;
  }
  return t;
}

}  // namespace

EasingCurve BezierPointsOf(const EasingCurve& curve) {
  switch (curve.kind) {
    case EasingKind::kLinear:
      return {curve.kind, 0.0, 0.0, 1.0, 1.0};
    case EasingKind::kIn:
      return {curve.kind, 0.42, 0.0, 1.0, 1.0};
    case EasingKind::kOut:
      return {curve.kind, 0.0, 0.0, 0.58, 1.0};
    case EasingKind::kInOut:
      return {curve.kind, 0.42, 0.0, 0.58, 1.0};
    case EasingKind::kCubicBezier:
      break;
  }
  return curve;
}

double EaseProgress(const EasingCurve& curve, double t) {
  if (!(t > 0.0)) return 0.0;
  if (t >= 1.0) return 1.0;
  if (IsLinearEasing(curve)) return t;
  const EasingCurve points = BezierPointsOf(curve);
  const Cubic cx(points.x1, points.x2);
  const Cubic cy(points.y1, points.y2);
  return cy.At(SolveForParameter(cx, t));
}

int32_t EasedFrameIndex(const EasingCurve& curve, int32_t k, int32_t n) {
  if (n <= 0 || k <= 0) return 0;
  if (k >= n) return n;
  if (IsLinearEasing(curve)) return k;
  const double eased = EaseProgress(curve, static_cast<double>(k) / static_cast<double>(n));
  const double index = std::floor(eased * static_cast<double>(n) + 0.5);
  if (index <= 0.0) return 0;
  if (index >= static_cast<double>(n)) return n;
  return static_cast<int32_t>(index);
}

namespace {
// The frame slot k of n shows: eased, then raised to the stride's next multiple.
int32_t ShownFrame(const EasingCurve& curve, int32_t stride, int32_t k, int32_t n) {
  const int32_t eased = EasedFrameIndex(curve, k, n);
  if (stride <= 1 || eased == 0) return eased;
  const int64_t raised = (static_cast<int64_t>(eased) + stride - 1) / stride * stride;
  return raised >= n ? n : static_cast<int32_t>(raised);
}
}  // namespace

int AppendEasedFrames(FrameList* from, FrameList* to, const EasingCurve& curve, int32_t stride) {
  const int32_t count = from->count;
  if (count == 0) return 1;
  {
    BlockLock lock(from->records);
    if (!lock.ok()) return 0;
    FrameRecord* records = lock.as<FrameRecord>();
    const int32_t n = count - 1;  // in-between frames after the still frame
    if ((IsLinearEasing(curve) && stride <= 1) || n <= 1) {
      for (int32_t i = 0; i < count; ++i) {
        if (!FrameListAppend(to, records[i])) return 0;
        records[i] = FrameRecord{0, 0, 0, -1};  // to owns its images now
      }
    } else {
      // Every source frame as the effect made it, kept after its record moves: a later slot
      // copies its image, and slot k keeps frame k's delay whichever frame it shows.
      std::unique_ptr<FrameRecord[]> made(new (std::nothrow) FrameRecord[count]());
      std::unique_ptr<bool[]> moved(new (std::nothrow) bool[count]());
      if (!made || !moved) return 0;
      for (int32_t i = 0; i < count; ++i) made[i] = records[i];
      int32_t shown = 0;  // the frame the current group shows, from slot 0: the still frame
      int32_t delay = made[0].delay;
      for (int32_t k = 1; k <= n + 1; ++k) {
        const int32_t frame = k <= n ? ShownFrame(curve, stride, k, n) : -1;
        const int32_t slot_delay = k <= n ? made[k].delay : 0;
        if (frame == shown && delay <= kMaxDelay - slot_delay) {
          delay += slot_delay;
          continue;
        }
        // The group of slots that showed frame `shown` ends here: emit it once.
        FrameRecord out = made[shown];
        out.delay = delay;
        if (moved[shown]) {
          out.image = DuplicateImage(made[shown].image);
          out.mask = 0;
          if (out.image == 0) return 0;
          if (!FrameListAppend(to, out)) {
            FreeBlock(out.image);
            return 0;
          }
        } else {
          if (!FrameListAppend(to, out)) return 0;
          records[shown] = FrameRecord{0, 0, 0, -1};
          moved[shown] = true;
        }
        shown = frame;
        delay = slot_delay;
      }
      // The frames no slot showed, released under this lock: freeing the list must not need
      // another.
      for (int32_t i = 0; i < count; ++i) ReleaseFrame(&records[i]);
    }
  }
  return FreeFrameList(from);
}

int RunEasedEffect(TransitionContext* context, const EasingCurve& curve, int32_t stride) {
  const TransitionFunction effect = TransitionForIndex(context->transition).function;
  if (IsLinearEasing(curve) && stride <= 1) return effect(context);
  FrameList* destination = context->frame_list;
  FrameList own;
  context->frame_list = &own;
  int result = effect(context);
  context->frame_list = destination;
  if (result) result = AppendEasedFrames(&own, destination, curve, stride);
  FreeFrameList(&own);
  return result;
}

namespace {
// Set by the command line before its build; the plug-in's own builds never set any.
std::vector<std::pair<int32_t, EasingCurve>> g_entry_easings;
int32_t g_frame_stride = 1;
}  // namespace

void SetFrameStride(int32_t stride) {
  g_frame_stride = stride < 1 ? 1 : stride;
}

int32_t FrameStride() {
  return g_frame_stride;
}

void SetEntryEasing(int32_t position, const EasingCurve& curve) {
  for (auto& [at, own] : g_entry_easings) {
    if (at == position) {
      own = curve;
      return;
    }
  }
  g_entry_easings.emplace_back(position, curve);
}

void ClearEntryEasings() {
  g_entry_easings.clear();
}

EasingCurve EntryEasing(int32_t position, const EasingCurve& fallback) {
  for (const auto& [at, own] : g_entry_easings)
    if (at == position) return own;
  return fallback;
}

}  // namespace segora
