// SPDX-License-Identifier: MIT
// Random images for the transition tests: for the shared operations (blend, blur, scaling) a
// random colour table for palette depths and a random value written to every pixel; for the
// effects 24-bit noise.
#pragma once

#include <cstdint>
#include <random>

#include "image/dib.h"
#include "support/fixtures.h"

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

// A 24-bit image of random colours, one draw of a generator seeded with seed per pixel.
inline ImageHandle NoiseImage(int width, int height, unsigned seed) {
  std::mt19937 rng(seed);
  return MakeImage24(width, height, [&](int, int) { return rng() & 0xFFFFFFu; });
}

}  // namespace segora::testing
