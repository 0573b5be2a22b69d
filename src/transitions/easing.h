// SPDX-License-Identifier: MIT
// Easing: a transition's progress mapped through a timing curve. The effects count their progress
// in integer steps of their own (and some carry state from frame to frame), so the curve is
// applied where every effect meets it, on the timeline of the frames it made: slot k of n
// in-between frames shows the effect's frame at progress curve(k / n), each slot keeping its own
// delay, and slots that show the same frame become one frame holding their delays together.
#pragma once

#include <cstdint>

#include "records/list_records.h"
#include "settings/extra_settings.h"

namespace segora {

[[nodiscard]] inline bool IsLinearEasing(const EasingCurve& curve) {
  return curve.kind == EasingKind::kLinear;
}

// The control points of a curve: the named curves' are the usual timing functions' ones
// (in = (0.42, 0, 1, 1), out = (0, 0, 0.58, 1), in-out = (0.42, 0, 0.58, 1)).
[[nodiscard]] EasingCurve BezierPointsOf(const EasingCurve& curve);

// The eased progress at t in 0..1: the curve's y where its x is t, found as browsers solve their
// timing curves (Newton's method from x, then bisection), to within 1e-7 of x. 0 and 1 map to
// themselves exactly; t outside 0..1 is held to it.
[[nodiscard]] double EaseProgress(const EasingCurve& curve, double t);

// The frame (0 = the still frame, n = the last in-between) that eased slot k of n shows:
// round(n * EaseProgress(k / n)), held to 0..n.
[[nodiscard]] int32_t EasedFrameIndex(const EasingCurve& curve, int32_t k, int32_t n);

// Appends the frames of from (one effect's: the still frame, then its in-between frames) to to,
// retimed through the curve, and with a stride above 1 thinned: an eased index is raised to the
// next multiple of the stride (the last frame at most), so only every stride-th in-between frame
// is shown, for the time of stride of them. A linear curve at stride 1 moves them as they are.
// Merged delays stay within 65535. from is emptied on success; on failure what was appended stays
// in to, the rest is left in from for its owner to free. 1 on success, 0 on failure.
[[nodiscard]] int AppendEasedFrames(FrameList* from, FrameList* to, const EasingCurve& curve,
                                    int32_t stride = 1);

// Calls the effect of the context's transition with its progress eased through the curve: the
// effect makes its frames into a list of its own, and they join the context's list retimed. A
// linear curve at stride 1 calls the effect as it is. 1 on success, 0 on failure.
[[nodiscard]] int RunEasedEffect(TransitionContext* context, const EasingCurve& curve,
                                 int32_t stride = 1);

// Each entry's own curve by list position, for the builds that follow: the command line's
// --override gives them beside the entries, since the list file keeps no curve. An entry
// without one takes the build's default curve.
void SetEntryEasing(int32_t position, const EasingCurve& curve);
void ClearEntryEasings();
// The curve of the entry at position: its own when one was set, else fallback.
[[nodiscard]] EasingCurve EntryEasing(int32_t position, const EasingCurve& fallback);

// The stride every effect's in-between frames are thinned by in the builds that follow (1, the
// default, keeps them all): the command line's size budget trades frames for bytes with it.
void SetFrameStride(int32_t stride);
[[nodiscard]] int32_t FrameStride();

}  // namespace segora
