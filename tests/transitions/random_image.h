// Random images for the tests of the shared transition operations (blend, blur, scaling): a
// random colour table for palette depths and a random value written to every pixel.
#pragma once

#include <cstdint>
#include <random>

#include "image/dib.h"

namespace segora::testing {

inline ImageHandle RandomImage(int width, int height, int bits, unsigned seed) {
  std::mt19937 rng(seed);
  uint8_t palette[768];
  for (uint8_t& byte : palette) byte = static_cast<uint8_t>(rng());
  ImageHandle image = CreateImage(width, height, palette, bits);
  BlockLock lock(image);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) WritePixel(lock.as<DibHeader>(), x, y, rng());
  return image;
}

}  // namespace segora::testing
