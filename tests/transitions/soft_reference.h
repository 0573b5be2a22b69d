// SPDX-License-Identifier: MIT
// The soft-mask effects built the plain way, as their definitions read: a 24-bit shape raster,
// ScaleImage to half, BlurImage, MaskBlend, windows cut out pixel by pixel. The effects keep
// their masks in one byte per pixel; the tests compare them with these frames byte for byte.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "support/fixtures.h"
#include "transitions/raster.h"
#include "transitions/scale.h"
#include "transitions/transition.h"

namespace segora::testing {

// Iris masks in 24 bits: the ellipse (or diamond) raster at twice the canvas, halved.
inline ImageHandle LiteralIrisMask(int w, int h, int percent, bool diamond) {
  const long p = std::min(percent, 100);
  const long w2 = 2L * w, h2 = 2L * h;
  OwnedBlock raster(CreateImage(static_cast<int>(w2), static_cast<int>(h2), nullptr, 24));
  {
    BlockLock lock(raster.get());
    auto* r = lock.as<DibHeader>();
    const long cx = w2 / 2, cy = h2 / 2;
    if (diamond) {
      const long rx = w2 * p / 100, ry = h2 * p / 100;
      const RasterPoint pts[] = {{int(cx - rx), int(cy)},
                                 {int(cx), int(cy - ry)},
                                 {int(cx + rx), int(cy)},
                                 {int(cx), int(cy + ry)}};
      EXPECT_TRUE(FillPolygon(r, pts, 4, 0xFFFFFF));
    } else {
      const long d = static_cast<long>(std::ceil(std::sqrt(double(w2 * w2 + h2 * h2)) * 0.5));
      long rx = w2 > h2 ? d : w2 * d / h2;
      long ry = w2 > h2 ? h2 * d / w2 : d;
      rx = rx * p / 100;
      ry = ry * p / 100;
      FillEllipse(r, int(cx - rx), int(cy - ry), int(cx + rx), int(cy + ry), 0xFFFFFF);
    }
  }
  return ScaleImage(raster.get(), 50, 50);
}

// first where BlurImage (mask, window, 100) is white, second where it is black; frees the mask.
inline ImageHandle LiteralBlend(ImageHandle mask, int window, ImageHandle first,
                                ImageHandle second) {
  OwnedBlock owned(mask);
  OwnedBlock soft(BlurImage(owned.get(), window, 100));
  return MaskBlend(first, second, soft.get());
}

// The w x h window of a mask at (left, top), pixel by pixel; outside reads as white.
inline ImageHandle LiteralWindow(ImageHandle mask, int left, int top, int w, int h) {
  ImageHandle part = CreateImage(w, h, nullptr, 24);
  BlockLock out(part), in(mask);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      WritePixel(out.as<DibHeader>(), x, y, ReadPixel(in.as<const DibHeader>(), left + x, top + y));
  return part;
}

// Frees every image of the list.
struct ImageList {
  std::vector<ImageHandle> images;
  ~ImageList() {
    for (ImageHandle i : images) FreeBlock(i);
  }
  void Add(ImageHandle i) { images.push_back(i); }
};

}  // namespace segora::testing
