// SPDX-License-Identifier: MIT
// Fitting a decoded picture to the size the user asked for, before the host hands it over:
// a bound on the longer side (--max-size), then a frame size and a way to fill it (--size,
// --fit). Scaling is the plug-in's own filtered resampler (Lanczos when shrinking, a
// Mitchell-Netravali cubic when growing), so hosts and effects share one tested scaler.
#pragma once

#include <cstdint>

#include "image/dib.h"

namespace segora::host {

enum class FitMode {
  kNone,     // no scaling: the picture is centred on the frame, cut off or surrounded by matt
  kContain,  // scaled to fit inside the frame, aspect kept, matt colour around
  kCover,    // scaled to cover the frame, aspect kept, centred and cut off
  kStretch,  // scaled to the frame exactly
};

struct FitOptions {
  int32_t max_side = 0;  // 0: no bound; else a longer side above it is shrunk to it
  int32_t width = 0;     // the frame; 0 x 0: no frame (mode is then ignored)
  int32_t height = 0;
  FitMode mode = FitMode::kNone;
  uint32_t matt = 0xCCCCCC;  // colour word 0x00BBGGRR around a contained picture

  [[nodiscard]] bool active() const { return max_side > 0 || (width > 0 && height > 0); }
};

// The size a width x height picture ends up with: by the bound, then by the frame.
void FittedSize(const FitOptions& options, int32_t width, int32_t height, int32_t* out_width,
                int32_t* out_height);

// A new image of the picture fitted by the options (24 bits: palette pictures are converted
// first, so that they are filtered by colour, not by index), or a duplicate when nothing
// applies; the picture is only read. 0 when memory runs out.
[[nodiscard]] ImageHandle FitImage(ImageHandle picture, const FitOptions& options);

}  // namespace segora::host
