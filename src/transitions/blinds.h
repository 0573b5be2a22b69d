// SPDX-License-Identifier: MIT
// The frame builders of the rollerblind and diagonal raster effects.
#pragma once

#include <cstdint>

#include "image/dib.h"

namespace segora {

enum class BlindDirection {
  kHorizontal,  // the seam runs along the middle row; the halves slide up and down
  kVertical,    // the seam runs along the middle column; the halves slide left and right
};

// The current image split along its middle line with both halves moved apart by p percent of a
// half, the next image's outer bands unrolled between them, and (with shading 1 and a band of
// more than one line) the bands darkened towards the seam. Returns a new 24-bit image, or 0.
[[nodiscard]] ImageHandle RollerblindFrame(ImageHandle current, ImageHandle next, int32_t p,
                                           int32_t shading, BlindDirection direction);

enum class RasterVariant {
  kLeft,   // stripes run down to the right; the next image comes from the top left and
           // bottom right corners
  kRight,  // stripes run down to the left; it comes from the top right and bottom left
};

// Diagonal stripes of the given width (measured along a row): in one set the next image slides
// in from one top corner, in the other from the opposite bottom corner, each p percent of the
// way. Returns a new 24-bit image, or 0.
[[nodiscard]] ImageHandle DiagonalRasterFrame(ImageHandle current, ImageHandle next, int32_t p,
                                              int32_t stripe_width, RasterVariant variant);

}  // namespace segora
