// SPDX-License-Identifier: MIT
// The circular warp behind "Burp" and "Quantum singularity", and the bilinear sampler it uses.
#pragma once

#include <cstdint>

#include "image/dib.h"

namespace segora {

// Colour 0x00BBGGRR interpolated at (x, y) of a 24-bit image, with the half-pixel shift: a
// sample at an integer position mixes the pixel with its right and lower neighbours equally.
// Neighbours outside the picture take the background colour.
[[nodiscard]] uint32_t SampleBilinear(const DibHeader* image, double x, double y,
                                      uint32_t background);

// New image of the same size, depth and table with the pixels inside the circle of radius cx
// (cy on a canvas higher than wide) around (cx, cy) warped: amount / 100 > 0 pinches, < 0
// bulges. Works on 24-bit images; 0 on failure or another depth.
[[nodiscard]] ImageHandle DistortImage(ImageHandle image, int32_t amount, int32_t cx, int32_t cy,
                                       uint32_t background);

// Centre of the warp for blend weight c on a width x height canvas, as the track setting says.
void DistortionCentre(int32_t weight, int32_t width, int32_t height, int32_t track,
                      int32_t x_percent, int32_t y_percent, int32_t* cx, int32_t* cy);

}  // namespace segora
