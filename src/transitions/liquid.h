// SPDX-License-Identifier: MIT
// The ripple and the flood behind "Liquid metal" and "Submerge".
#pragma once

#include <cstdint>

#include "image/dib.h"

namespace segora {

// New image of the same size, depth and table with a circular ripple of the given amount
// centred at (center_x, center_y) percent (100 = the middle, 50 = the left or top edge, 150 =
// the right or bottom edge). Works on 24-bit images; 0 on failure or another depth.
[[nodiscard]] ImageHandle RippleImage(ImageHandle source, double amount, int32_t center_x,
                                      int32_t center_y);

// New image of the same size and depth in which every pixel whose luminance is below level
// (0..255) is the colour. Works on 24-bit images; 0 on failure or another depth.
[[nodiscard]] ImageHandle FloodImage(ImageHandle source, int32_t level, uint32_t colour);

}  // namespace segora
