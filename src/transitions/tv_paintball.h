// SPDX-License-Identifier: MIT
// The frame builders of "Unplugged TV", "Paintball" and "Framework": the switched-off picture
// tube, the splash mask, and the radial zoom blur.
#pragma once

#include <cstdint>

#include "image/dib.h"

namespace segora {

// A copy of next with current scaled to horizontal x vertical percent (each at least 2) centred
// on it; or, with glow 0..100 instead of -1, with the blurred white afterglow dot of that level
// laid over the centre of next instead. Returns a new 24-bit image, or 0.
[[nodiscard]] ImageHandle TvOffFrame(ImageHandle next, ImageHandle current, int32_t vertical,
                                     int32_t horizontal, int32_t glow);

// Radius of a splash on the doubled canvas: ceil(half the diagonal of a doubled grid cell).
[[nodiscard]] int32_t PaintballRadius(int32_t cell);

// Draws the splash of grid point (x, y) onto the splash canvas (8-bit grey, twice the picture's
// width and height, black with the earlier splashes white) and brings the mask (8-bit grey,
// the picture's size) up to date: afterwards it equals the canvas halved with ScaleImage, the
// picture-sized mask with soft edges, provided it did before. Returns 1, or 0 on failure (the
// mask may then be partly updated).
[[nodiscard]] int PaintballMask(ImageHandle canvas, ImageHandle mask, int32_t x, int32_t y,
                                int32_t cell);

// Each pixel the mean of up to samples points on the line from it towards the centre, spaced
// by zoom / 10000 of the distance, stopping at the first point outside the image. Zoom 0 gives
// a duplicate. Returns a new image of the same size, depth and table (24 bits), or 0.
[[nodiscard]] ImageHandle ZoomBlur(ImageHandle image, int32_t zoom, int32_t samples);

}  // namespace segora
