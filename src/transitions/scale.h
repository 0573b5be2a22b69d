// SPDX-License-Identifier: MIT
// Filtered resizing of an image by a percentage of its width and of its height, for the effects
// (shrinking and growing images and masks) and for the dialogs' previews and thumbnails.
#pragma once

#include <cstdint>

#include "image/dib.h"
#include "transitions/raster.h"

namespace segora {

// New image of trunc(width * horizontal_percent * 0.01 + 0.5) by trunc(height *
// vertical_percent * 0.01 + 0.5) pixels with the source's depth and colour table; the source is
// only read. The same size gives a plain duplicate (any depth); otherwise the source must have
// 8, 24 or 32 bits per pixel (8-bit images are resampled by index). A size that rounds to 0
// gives an image with no pixels. Returns 0 when the source cannot be locked, when its depth
// cannot be resampled, when a percentage gives a negative or oversized result, or when memory
// runs out; nothing is left allocated then.
[[nodiscard]] ImageHandle ScaleImage(ImageHandle source, int32_t horizontal_percent,
                                     int32_t vertical_percent);

// The same resampling to an exact new width and height (a negative one fails); ScaleImage is
// this with the sizes its percentages give. The reference hosts use it to fit pictures to a
// size before handing them over.
[[nodiscard]] ImageHandle ScaleImageToSize(ImageHandle source, int32_t width, int32_t height);

// A raster of width x height, one byte per pixel, black (0) but for white (255) spans: those of
// row y are spans[row_start[y]] .. spans[row_start[y + 1] - 1], left to right, apart, within the
// row; row_start has height + 1 entries.
struct RasterSpan {
  int32_t x0, x1;  // the pixels x0 <= x < x1
};
struct SpanRaster {
  int32_t width, height;
  const RasterSpan* spans;
  const int32_t* row_start;
};

// ScaleImage (raster, 50, 50) of the 8-bit raster the spans describe (a black colour table),
// byte for byte, for the most part without making the raster: the first pass reads the spans
// themselves. 0 on failure.
[[nodiscard]] ImageHandle HalveSpanRaster(const SpanRaster& raster);

}  // namespace segora
