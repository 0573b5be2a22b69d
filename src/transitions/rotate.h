// SPDX-License-Identifier: MIT
// The two rotation engines of the spiral effects: direct bilinear (rotate_direct.cpp), and
// quarter turns plus three shears (rotate_shear.cpp). The masked composite that lays a turned
// image over a background is beside the mask blend (transition.h).
#pragma once

#include <cstdint>

#include "image/dib.h"

namespace segora {

// Turns an 8- or 24-bit image counter-clockwise on the screen by angle degrees with bilinear
// sampling; the result holds the whole turned image in its bounding box, background elsewhere.
// Returns a new image of the source's depth and colour table, or 0 (other depths, or failure).
[[nodiscard]] ImageHandle RotateImage(ImageHandle image, int32_t angle, uint32_t background);

// Turns an 8-, 24- or 32-bit image counter-clockwise on the screen by angle degrees: quarter
// turns first, then three shears that interpolate along their lines, then a crop to the turned
// rectangle. With crop_to_source the result is cut to the source's size, centred, filled with
// background outside. Returns a new image of the source's depth and colour table, or 0.
[[nodiscard]] ImageHandle ShearRotateImage(ImageHandle image, float angle, uint32_t background,
                                           int crop_to_source);

// The shear engine's blend of one byte: ((1 - q/255) previous + (q/255) current + 0.5) in
// extended precision, rounded to single precision and truncated (q in 0..255, single
// precision). The engine computes it without extended arithmetic where that gives the same
// byte; exposed so that tests can hold it to the definition.
[[nodiscard]] uint8_t ShearBlendByte(float q, unsigned previous, unsigned current);

}  // namespace segora
