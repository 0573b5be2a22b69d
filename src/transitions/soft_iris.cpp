// SPDX-License-Identifier: MIT
// Soft iris (ellipse and diamond) and Silent movie: the next picture, or a plain background,
// shows through a blurred shape that grows from (or shrinks to) the centre of the canvas.
#include <algorithm>
#include <cmath>

#include "settings/settings.h"
#include "settings/settings_table.h"
#include "transitions/effect_frames.h"
#include "transitions/parallel_frames.h"
#include "transitions/soft_masks.h"
#include "transitions/transition.h"

namespace segora {
namespace {

// Every soft edge of this family has a standard deviation of 10 pixels.
constexpr int32_t kSpread = 100;

using MaskFunction = ImageHandle (*)(int32_t width, int32_t height, int32_t percent);

// The iris shapes as the mask builders hand them to HalveShape.
struct EllipseBox {
  int left, top, right, bottom;
};

int RasteriseEllipseBox(const void* shape, int clip_width, int clip_height, SpanSink sink,
                        void* target) {
  const auto* box = static_cast<const EllipseBox*>(shape);
  RasteriseEllipse(box->left, box->top, box->right, box->bottom, clip_width, clip_height, sink,
                   target);
  return 1;
}

int RasteriseDiamond(const void* shape, int clip_width, int clip_height, SpanSink sink,
                     void* target) {
  return RasterisePolygon(static_cast<const RasterPoint*>(shape), 4, clip_width, clip_height, sink,
                          target);
}

// One in-between frame: first where the blurred mask is white, second where it is black.
ImageHandle SoftFrame(MaskFunction mask_of, int32_t width, int32_t height, int64_t percent,
                      int32_t blur, ImageHandle first, ImageHandle second) {
  // The masks limit the percentage to 100 themselves; larger steps only need to fit.
  OwnedBlock mask(mask_of(width, height, static_cast<int32_t>(std::min<int64_t>(percent, 100))));
  if (!mask) return 0;
  OwnedBlock soft(BlurGreyMask(mask.get(), blur, kSpread));
  if (!soft) return 0;
  mask.reset();
  return MaskBlend(first, second, soft.get());
}

// A run of soft frames at percentages first, first + change, ... (count of them): each depends
// on its percentage alone, so they are made in parallel.
struct SoftRun {
  MaskFunction mask_of;
  int32_t width, height;
  int64_t first, change;
  int32_t blur;
  ImageHandle shown, hidden;  // where the mask is white, where it is black
};

ImageHandle MakeSoftFrame(const void* user, int32_t k) {
  const auto* run = static_cast<const SoftRun*>(user);
  return SoftFrame(run->mask_of, run->width, run->height, run->first + k * run->change, run->blur,
                   run->shown, run->hidden);
}

// Frames of the percentages p = first, first + change, ... while p < end (change > 0) or
// p > end (change < 0).
int AppendSoftRun(TransitionContext* context, const SoftRun& run, int64_t end) {
  int64_t count = 0;
  for (int64_t p = run.first; run.change > 0 ? p < end : p > end; p += run.change) ++count;
  // A frame holds both pictures, its mask, the blurred mask and itself while it is made.
  const size_t frame_bytes = 4 * ImageBlockSize(run.width, run.height, 24);
  return AppendFramesInParallel(context->frame_list, static_cast<int32_t>(count), context->delay,
                                MakeSoftFrame, &run, frame_bytes);
}

int RunSoftIris(TransitionContext* context, MaskFunction mask_of, bool ellipse) {
  const int64_t step = ReadRangedSetting(g_settings.TransitionIrisStep);
  const int32_t blur = ReadRangedSetting(g_settings.TransitionIrisRadius);
  if (!AppendPauseFrame(context)) return 0;
  BlockLock current(context->prepared_image), next(context->next_image);
  if (!current.ok() || !next.ok()) return 0;
  const int32_t width = current.as<DibHeader>()->width, height = current.as<DibHeader>()->height;
  // The ellipse ends on a frame at 100 %; the diamond stops at the last multiple below it.
  const int64_t end = ellipse ? step + 100 : 100;
  const SoftRun run{
      mask_of, width, height, step, step, blur, context->next_image, context->prepared_image};
  return AppendSoftRun(context, run, end);
}

}  // namespace

ImageHandle IrisEllipseMask(int32_t width, int32_t height, int32_t percent) {
  const int64_t p = std::min(percent, 100);
  const int64_t width2 = 2 * int64_t{width}, height2 = 2 * int64_t{height};
  if (width2 < 0 || height2 < 0 || width2 > kLargestShapeRaster || height2 > kLargestShapeRaster)
    return 0;
  // The longer semi-axis is half the raster's diagonal, rounded up; the other keeps the
  // canvas's aspect ratio.
  const auto diagonal = static_cast<int64_t>(
      std::ceil(std::sqrt(static_cast<double>(width2 * width2 + height2 * height2)) * 0.5));
  int64_t rx = 0, ry = 0;
  if (width2 > height2) {
    rx = diagonal;
    ry = height2 * diagonal / width2;
  } else if (height2 > 0) {
    ry = diagonal;
    rx = width2 * diagonal / height2;
  }
  rx = rx * p / 100;
  ry = ry * p / 100;
  const int64_t cx = width2 / 2, cy = height2 / 2;
  const EllipseBox box{static_cast<int>(cx - rx), static_cast<int>(cy - ry),
                       static_cast<int>(cx + rx), static_cast<int>(cy + ry)};
  return HalveShape(width2, height2, RasteriseEllipseBox, &box);
}

ImageHandle IrisDiamondMask(int32_t width, int32_t height, int32_t percent) {
  const int64_t p = std::min(percent, 100);
  const int64_t width2 = 2 * int64_t{width}, height2 = 2 * int64_t{height};
  if (width2 < 0 || height2 < 0 || width2 > kLargestShapeRaster || height2 > kLargestShapeRaster)
    return 0;
  const int64_t rx = width2 * p / 100, ry = height2 * p / 100;
  const int64_t cx = width2 / 2, cy = height2 / 2;
  const RasterPoint corners[4] = {{static_cast<int32_t>(cx - rx), static_cast<int32_t>(cy)},
                                  {static_cast<int32_t>(cx), static_cast<int32_t>(cy - ry)},
                                  {static_cast<int32_t>(cx + rx), static_cast<int32_t>(cy)},
                                  {static_cast<int32_t>(cx), static_cast<int32_t>(cy + ry)}};
  return HalveShape(width2, height2, RasteriseDiamond, corners);
}

int TransitionSoftIrisEllipse(TransitionContext* context) {
  return RunSoftIris(context, IrisEllipseMask, true);
}

int TransitionSoftIrisDiamond(TransitionContext* context) {
  return RunSoftIris(context, IrisDiamondMask, false);
}

int TransitionSilentMovie(TransitionContext* context) {
  const int64_t step = ReadRangedSetting(g_settings.TransitionSilentMovieStep);
  const int32_t blur = ReadRangedSetting(g_settings.TransitionSilentMovieRadius);
  const auto colour = static_cast<uint32_t>(g_settings.TransitionSilentMovieBackground);
  if (!AppendPauseFrame(context)) return 0;
  BlockLock current(context->prepared_image), next(context->next_image);
  if (!current.ok() || !next.ok()) return 0;
  const int32_t width = current.as<DibHeader>()->width, height = current.as<DibHeader>()->height;

  OwnedBlock background(CreateImage(width, height, nullptr, 24));
  if (!background) return 0;
  {
    BlockLock lock(background.get());
    if (!lock.ok()) return 0;
    FillRectangle(lock.as<DibHeader>(), 0, 0, width, height, colour);
  }
  // The iris closes on the current picture...
  const SoftRun closing{IrisEllipseMask,         width,           height, 100, -step, blur,
                        context->prepared_image, background.get()};
  if (!AppendSoftRun(context, closing, step)) return 0;
  // ...stays shut for one frame...
  OwnedBlock closed(DuplicateImage(background.get()));
  if (!AppendOwnedFrame(context->frame_list, &closed, context->delay)) return 0;
  // ...and opens on the next one.
  const SoftRun opening{IrisEllipseMask,     width,           height, step, step, blur,
                        context->next_image, background.get()};
  return AppendSoftRun(context, opening, step + 100);
}

}  // namespace segora
