// SPDX-License-Identifier: MIT
// Spikes and Soft slide: the next picture pushes in from the top or left edge behind a front of
// soft-edged spikes or a straight blurred edge. One tall (or wide) mask is drawn and blurred
// once; each frame blends the pictures through a canvas-sized window that slides across it.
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

constexpr uint32_t kWhite = 0xFFFFFF;
constexpr int32_t kSpread = 100;
// The canvas-sized window of the mask at (left, top). The window always lies inside the mask;
// anything outside would read as white, as a crop does.
ImageHandle CopyWindow(ImageHandle mask, int64_t left, int64_t top, int32_t width, int32_t height) {
  BlockLock source(mask);
  if (!source.ok()) return 0;
  NewImage part(width, height, nullptr, 8);
  if (!part.ok()) return 0;
  DibHeader* out = part.header();
  std::memset(ImagePixels(out), 0xFF, out->image_size);
  CopyPixelRect(out, 0, 0, source.as<const DibHeader>(), static_cast<int>(left),
                static_cast<int>(top), width, height);
  return part.release();
}

enum class Front { kSpikes, kSlide };

// The steps are at least 2 percent, so at most 49 frames.
constexpr int32_t kMostSlideFrames = 50;

// The frames of one slide: the blurred mask, the pictures, and where each frame's window lies.
struct SlideRun {
  ImageHandle soft;
  ImageHandle shown, hidden;  // where the mask is white, where it is black
  int32_t width, height;
  bool vertical;
  int64_t across;
  int64_t moving[kMostSlideFrames];
};

ImageHandle MakeSlideFrame(const void* user, int32_t k) {
  const auto* run = static_cast<const SlideRun*>(user);
  OwnedBlock part(
      run->vertical ? CopyWindow(run->soft, run->across, run->moving[k], run->width, run->height)
                    : CopyWindow(run->soft, run->moving[k], run->across, run->width, run->height));
  if (!part) return 0;
  return MaskBlend(run->shown, run->hidden, part.get());
}

int RunSlide(TransitionContext* context, Front front, SlideAxis axis) {
  const bool spikes = front == Front::kSpikes;
  const int64_t step = spikes ? ReadRangedSetting(g_settings.TransitionSpikeStep)
                              : ReadRangedSetting(g_settings.TransitionSoftSlideStep);
  const int32_t blur = spikes ? ReadRangedSetting(g_settings.TransitionSpikeRadius)
                              : ReadRangedSetting(g_settings.TransitionSoftSlideRadius);
  const int32_t count = ReadRangedSetting(g_settings.TransitionSpikeCount);
  if (!AppendPauseFrame(context)) return 0;
  BlockLock current(context->prepared_image), next(context->next_image);
  if (!current.ok() || !next.ok()) return 0;
  const int32_t width = current.as<DibHeader>()->width, height = current.as<DibHeader>()->height;

  OwnedBlock mask(spikes ? SpikeMask(width, height, count, axis) : SlideMask(width, height, axis));
  if (!mask) return 0;
  OwnedBlock soft(BlurGreyMask(mask.get(), blur, kSpread));
  if (!soft) return 0;
  mask.reset();
  int32_t mask_width = 0, mask_height = 0;
  if (!ImageInfo(soft.get(), &mask_width, &mask_height, nullptr, nullptr)) return 0;

  const bool vertical = axis == SlideAxis::kVertical;
  // The window travels from the black end of the mask towards the white end.
  const int64_t travel = vertical ? int64_t{mask_height} - height : int64_t{mask_width} - width;
  // Spike windows are centred across the mask, whose width exceeds the canvas by less than the
  // spike count; slide masks match the canvas across.
  const int64_t across =
      spikes ? (vertical ? (int64_t{mask_width} - width) / 2 : (int64_t{mask_height} - height) / 2)
             : 0;
  // The position is kept in single precision; each step is taken at double precision. The
  // positions are worked out first, in order; the frames then depend on them alone.
  SlideRun run{
      soft.get(), context->next_image, context->prepared_image, width, height, vertical, across,
      {}};
  float position = static_cast<float>(travel);
  int32_t frames = 0;
  for (int64_t p = step; p <= 99; p += step) {
    position = static_cast<float>(static_cast<double>(position) -
                                  static_cast<double>(travel) * static_cast<double>(step) * 0.01);
    if (frames == kMostSlideFrames) return 0;  // beyond the steps' range
    run.moving[frames++] = static_cast<int64_t>(std::floor(position));
  }
  // A frame makes its window of the mask and itself; the pictures and the mask are shared.
  const size_t frame_bytes = ImageBlockSize(width, height, 8) + ImageBlockSize(width, height, 24);
  return AppendFramesInParallel(context->frame_list, frames, context->delay, MakeSlideFrame, &run,
                                frame_bytes);
}

}  // namespace

int64_t SpikeSegment(int64_t extent, int64_t count) {
  const int64_t segments = 2 * count, length = 2 * extent;
  int64_t seg = length / segments;
  while (seg * segments < length) ++seg;
  return seg;
}

void SpikeVertices(int32_t width, int32_t height, int32_t count, SlideAxis axis,
                   RasterPoint* points) {
  const bool vertical = axis == SlideAxis::kVertical;
  const int64_t n = 2 * int64_t{count};
  const int64_t seg = SpikeSegment(vertical ? width : height, count);
  // Along the front: the zigzag between the band's edge (a third in) and the tips (two thirds).
  const int64_t band = 2 * int64_t{vertical ? height : width}, tip = 2 * band;
  for (int64_t i = 0; i <= n; ++i) {
    const auto along = static_cast<int32_t>(i * seg);
    const auto depth = static_cast<int32_t>(i % 2 == 0 ? band : tip);
    points[i] = vertical ? RasterPoint{along, depth} : RasterPoint{depth, along};
  }
  const auto end = static_cast<int32_t>(seg * n);
  points[n + 1] = vertical ? RasterPoint{end, 0} : RasterPoint{0, end};
  points[n + 2] = {0, 0};
}

ImageHandle SpikeMask(int32_t width, int32_t height, int32_t count, SlideAxis axis) {
  if (count < 1) return 0;
  const bool vertical = axis == SlideAxis::kVertical;
  const int64_t n = 2 * int64_t{count};
  const int64_t along = SpikeSegment(vertical ? width : height, count) * n;
  const int64_t depth = 6 * int64_t{vertical ? height : width};
  OwnedBlock raster(vertical ? CreateShapeRaster(along, depth) : CreateShapeRaster(depth, along));
  if (!raster) return 0;
  OwnedBlock vertices(AllocBlock(kBlockMovable, static_cast<size_t>(n + 3) * sizeof(RasterPoint)));
  if (!vertices) return 0;
  {
    BlockLock points(vertices.get());
    BlockLock lock(raster.get());
    if (!points.ok() || !lock.ok()) return 0;
    SpikeVertices(width, height, count, axis, points.as<RasterPoint>());
    if (!FillPolygon(lock.as<DibHeader>(), points.as<RasterPoint>(), static_cast<int>(n + 3),
                     kWhite))
      return 0;
  }
  vertices.reset();
  return HalveShapeRaster(raster.get());
}

ImageHandle SlideMask(int32_t width, int32_t height, SlideAxis axis) {
  const bool vertical = axis == SlideAxis::kVertical;
  const int64_t width2 = 2 * int64_t{width}, height2 = 2 * int64_t{height};
  OwnedBlock raster(vertical ? CreateShapeRaster(width2, 2 * height2)
                             : CreateShapeRaster(2 * width2, height2));
  if (!raster) return 0;
  {
    BlockLock lock(raster.get());
    if (!lock.ok()) return 0;
    // The second half stays black as created.
    FillRectangle(lock.as<DibHeader>(), 0, 0, static_cast<int>(width2), static_cast<int>(height2),
                  kWhite);
  }
  return HalveShapeRaster(raster.get());
}

int TransitionSpikesHorizontal(TransitionContext* context) {
  return RunSlide(context, Front::kSpikes, SlideAxis::kHorizontal);
}
int TransitionSpikesVertical(TransitionContext* context) {
  return RunSlide(context, Front::kSpikes, SlideAxis::kVertical);
}
int TransitionSoftSlideHorizontal(TransitionContext* context) {
  return RunSlide(context, Front::kSlide, SlideAxis::kHorizontal);
}
int TransitionSoftSlideVertical(TransitionContext* context) {
  return RunSlide(context, Front::kSlide, SlideAxis::kVertical);
}

}  // namespace segora
