// SPDX-License-Identifier: MIT
// The masks of the soft-edged effects (soft iris, silent movie, spikes, soft slide): a shape
// drawn white on black at twice its final size with the shape rasteriser, then halved with
// ScaleImage, which smooths its edge, and blurred. White (255) shows the next picture, black (0)
// keeps the current one.
//
// The masks are grey, so they are kept as 8-bit images whose index byte is the grey level: the
// filters treat every channel alike, so each byte is exactly what the same operation on a 24-bit
// grey mask gives in each of its channels, and MaskBlend reads an 8-bit mask's index as its
// level.
#pragma once

#include <cstdint>

#include "image/dib.h"
#include "transitions/raster.h"

namespace segora {

// Ellipse growing from the canvas centre, width x height, at percent (limited to 100) of the
// size whose longer semi-axis is half the doubled canvas's diagonal. Caller owns the result;
// 0 on failure.
[[nodiscard]] ImageHandle IrisEllipseMask(int32_t width, int32_t height, int32_t percent);
// Diamond with its corners on the centre lines, reaching the canvas corners' edges at 100 %.
[[nodiscard]] ImageHandle IrisDiamondMask(int32_t width, int32_t height, int32_t percent);

// The rasteriser's exact arithmetic holds for coordinates up to 2^28.
inline constexpr int64_t kLargestShapeRaster = int64_t{1} << 28;

// A black shape raster, one byte per pixel (an 8-bit image whose index is the grey level), or
// 0 when the size is out of reach or memory runs out.
[[nodiscard]] ImageHandle CreateShapeRaster(int64_t width, int64_t height);
// The raster drawn, halved: ScaleImage (raster, 50, 50). The raster is only read. 0 on failure.
[[nodiscard]] ImageHandle HalveShapeRaster(ImageHandle raster);
// Reports where a shape covers a raster of clip_width x clip_height to sink, as the
// rasteriser's functions do; 0 when that fails.
using ShapeRasteriser = int (*)(const void* shape, int clip_width, int clip_height, SpanSink sink,
                                void* target);
// HalveShapeRaster of a raster of width x height with the shape drawn on it in white, byte for
// byte, from the shape's spans: the raster itself is not made (a frame's would be four times
// the mask). 0 when the size is out of reach or memory runs out.
[[nodiscard]] ImageHandle HalveShape(int64_t width, int64_t height, ShapeRasteriser rasterise,
                                     const void* shape);
// BlurImage (mask, window, spread) for an 8-bit grey mask: a new 8-bit image whose bytes are
// those BlurImage gives in every channel of the same mask in 24 bits; the mask is only read.
// 0 when the mask is not 8 bits deep or memory runs out.
[[nodiscard]] ImageHandle BlurGreyMask(ImageHandle mask, int32_t window, int32_t spread);

enum class SlideAxis { kHorizontal, kVertical };

// Segment length of the spike zigzag: the least seg with seg * 2 * count >= 2 * extent.
[[nodiscard]] int64_t SpikeSegment(int64_t extent, int64_t count);
// The spike polygon in raster pixels (count spikes, 2 * count + 3 vertices written to points),
// for a canvas of width x height.
void SpikeVertices(int32_t width, int32_t height, int32_t count, SlideAxis axis,
                   RasterPoint* points);
// A band over the first third of the mask with count spikes whose tips reach two thirds of it:
// vertical masks are (seg * count) x 3 * height, horizontal 3 * width x (seg * count).
[[nodiscard]] ImageHandle SpikeMask(int32_t width, int32_t height, int32_t count, SlideAxis axis);
// White first half and black second half: width x 2 * height (vertical) or 2 * width x height.
[[nodiscard]] ImageHandle SlideMask(int32_t width, int32_t height, SlideAxis axis);

}  // namespace segora
