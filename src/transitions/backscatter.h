// SPDX-License-Identifier: MIT
// The push and the scattered seam behind "Backscatter (horizontal)" and "Backscatter (vertical)".
#pragma once

#include <cstdint>

#include "image/dib.h"

namespace segora {

enum class PushDirection {
  kVertical,    // the next image comes down from the top; the seam is a row
  kHorizontal,  // the next image comes in from the left; the seam is a column
};

// New frame showing the next image pushed percent of the way in over the current one, with
// *seam the first row (column) that belongs to the current image. 0 on failure.
[[nodiscard]] ImageHandle PushImages(ImageHandle next, ImageHandle current, int32_t percent,
                                     PushDirection direction, int32_t* seam);

// Draws the five-pixel seam line (quarter, half, full, half, quarter colour) at seam and
// scatters the pixels within size of it, in place, drawing from the transition random
// generator. A frame that cannot be locked is left as it is.
void SparkleSeam(ImageHandle frame, int32_t seam, int32_t size, uint32_t colour,
                 PushDirection direction);

}  // namespace segora
