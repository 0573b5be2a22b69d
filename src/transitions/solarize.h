// SPDX-License-Identifier: MIT
// The filters behind "Solarize" and "Hurricane": channel inversion below a threshold and a
// one-sided motion blur.
#pragma once

#include <cstdint>

#include "image/dib.h"

namespace segora {

// New image of the same size, depth and table in which every channel byte b below threshold
// becomes 255 - b. Works on 24-bit images; 0 on failure or another depth.
[[nodiscard]] ImageHandle SolarizeImage(ImageHandle image, int32_t threshold);

// Fills the m weights of the one-sided Gaussian (m <= 0 means 3): falling off from distance 0,
// summing to 1. Returns the count used.
int OneSidedKernel(double* weights, int m, double sigma);

// Kernel length MotionBlurImage uses: 2 * radius + 1, or for radius <= 0 the shortest odd
// length whose last weight still counts (255 * weight >= 1). 0 when sigma is not positive.
[[nodiscard]] int MotionBlurLength(int32_t radius, int32_t sigma);

// New image of the same size, depth and table, each pixel the kernel-weighted sum of itself
// and the pixels along the direction angle (degrees clockwise from straight up); samples beyond
// the picture take the background colour. Works on 24-bit images; 0 on failure, another depth
// or a sigma that is not positive.
[[nodiscard]] ImageHandle MotionBlurImage(ImageHandle image, int32_t radius, int32_t sigma,
                                          int32_t angle, uint32_t background);

}  // namespace segora
