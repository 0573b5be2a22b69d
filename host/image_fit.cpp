// SPDX-License-Identifier: MIT
// Fitting pictures to --max-size and --size/--fit with the plug-in's filtered scaler.
#include "image_fit.h"

#include <algorithm>
#include <cmath>

#include "transitions/scale.h"

namespace segora::host {
namespace {

int32_t Rounded(double v) {
  return std::max<int32_t>(1, static_cast<int32_t>(std::lround(v)));
}

}  // namespace

void FittedSize(const FitOptions& o, int32_t width, int32_t height, int32_t* out_width,
                int32_t* out_height) {
  if (o.max_side > 0 && std::max(width, height) > o.max_side) {
    const double s = static_cast<double>(o.max_side) / std::max(width, height);
    width = Rounded(width * s);
    height = Rounded(height * s);
  }
  // Every mode ends with the frame's size; they differ in how the picture fills it.
  if (o.width > 0 && o.height > 0) {
    width = o.width;
    height = o.height;
  }
  *out_width = width;
  *out_height = height;
}

ImageHandle FitImage(ImageHandle picture, const FitOptions& o) {
  int32_t width = 0, height = 0;
  int bits = 0;
  if (!ImageInfo(picture, &width, &height, &bits, nullptr)) return 0;
  // The picture is only read; what is made on the way is owned here. A 24-bit picture is not
  // copied first: large photographs are what this is for.
  OwnedBlock converted(bits == 24 ? 0 : ConvertTo24(picture));
  if (bits != 24 && !converted) return 0;
  OwnedBlock current;
  ImageHandle source = bits == 24 ? picture : converted.get();
  if (o.max_side > 0 && std::max(width, height) > o.max_side) {
    const double s = static_cast<double>(o.max_side) / std::max(width, height);
    width = Rounded(width * s);
    height = Rounded(height * s);
    current.reset(ScaleImageToSize(source, width, height));
    if (!current) return 0;
    converted.reset();
    source = current.get();
  }
  if (o.width <= 0 || o.height <= 0) {
    if (current) return current.release();
    return converted ? converted.release() : DuplicateImage(picture);
  }
  const double sx = static_cast<double>(o.width) / width;
  const double sy = static_cast<double>(o.height) / height;
  switch (o.mode) {
    case FitMode::kStretch:
      return ScaleImageToSize(source, o.width, o.height);
    case FitMode::kContain: {
      const double s = std::min(sx, sy);
      const int32_t w = std::min(o.width, Rounded(width * s));
      const int32_t h = std::min(o.height, Rounded(height * s));
      OwnedBlock scaled(ScaleImageToSize(source, w, h));
      if (!scaled) return 0;
      return PlaceOnCanvas(scaled.get(), o.matt, o.width, o.height, (o.width - w) / 2,
                           (o.height - h) / 2);
    }
    case FitMode::kCover: {
      const double s = std::max(sx, sy);
      const int32_t w = std::max(o.width, Rounded(width * s));
      const int32_t h = std::max(o.height, Rounded(height * s));
      OwnedBlock scaled(ScaleImageToSize(source, w, h));
      if (!scaled) return 0;
      const int left = (w - o.width) / 2, top = (h - o.height) / 2;
      return CropImage(scaled.get(), {left, top, left + o.width, top + o.height});
    }
    case FitMode::kNone:
      break;
  }
  // No scaling: centred on the frame, cut off where larger, matt colour where smaller.
  return PlaceOnCanvas(source, o.matt, o.width, o.height, (o.width - width) / 2,
                       (o.height - height) / 2);
}

}  // namespace segora::host
