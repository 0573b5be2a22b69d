// SPDX-License-Identifier: MIT
// The dialogs' background texture (bitmap 7012): a soft grain made of periodic value noise, so
// that tiles meet without seams, on a palette of greys close around mid grey.
#include <array>
#include <cstring>

#include "resources/bitmaps.h"

namespace segora {
namespace {

constexpr int kSize = kBackgroundTextureSize;

// A fixed integer hash of a lattice point, 0..255.
uint32_t LatticeValue(uint32_t x, uint32_t y, uint32_t seed) {
  uint32_t h = x * 0x27D4EB2Du ^ y * 0x165667B1u ^ seed * 0x9E3779B9u;
  h ^= h >> 15;
  h *= 0x85EBCA6Bu;
  h ^= h >> 13;
  h *= 0xC2B2AE35u;
  h ^= h >> 16;
  return h & 0xFFu;
}

// Value noise with a lattice of the given cell size (a divisor of the texture size, so the noise
// repeats exactly once across the texture), smooth interpolation, 0..255.
double Noise(int x, int y, int cell, uint32_t seed) {
  const int cells = kSize / cell;
  const int cx = x / cell;
  const int cy = y / cell;
  const double fx = static_cast<double>(x % cell) / cell;
  const double fy = static_cast<double>(y % cell) / cell;
  const double sx = fx * fx * (3 - 2 * fx);
  const double sy = fy * fy * (3 - 2 * fy);
  auto at = [&](int i, int j) {
    return static_cast<double>(LatticeValue(static_cast<uint32_t>((cx + i) % cells),
                                            static_cast<uint32_t>((cy + j) % cells), seed));
  };
  const double top = at(0, 0) + (at(1, 0) - at(0, 0)) * sx;
  const double bottom = at(0, 1) + (at(1, 1) - at(0, 1)) * sx;
  return top + (bottom - top) * sy;
}

using TexturePixels = std::array<uint8_t, kSize * kSize>;

// Pixel indexes, top row first: broad clouds, a finer mottle and a per-pixel grain.
TexturePixels MakePixels() {
  TexturePixels pixels{};
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      const double v = 0.45 * Noise(x, y, 64, 1) + 0.35 * Noise(x, y, 16, 2) +
                       0.20 * static_cast<double>(LatticeValue(static_cast<uint32_t>(x),
                                                               static_cast<uint32_t>(y), 3));
      pixels[static_cast<size_t>(y * kSize + x)] = static_cast<uint8_t>(v);
    }
  }
  return pixels;
}

const TexturePixels& Pixels() {
  static const TexturePixels pixels = MakePixels();
  return pixels;
}

}  // namespace

ImageHandle LoadBackgroundTexture() {
  // Entry i is a grey from 112 to 143: tinting by (colour - 128) keeps the texture within 16
  // levels of the colour.
  uint8_t palette[768];
  for (int i = 0; i < 256; ++i) {
    const auto grey = static_cast<uint8_t>(112 + i / 8);
    palette[3 * i] = grey;
    palette[3 * i + 1] = grey;
    palette[3 * i + 2] = grey;
  }
  NewImage image(kSize, kSize, palette, 8);
  if (!image.ok()) return 0;
  auto* h = image.header();
  h->colours_used = 256;
  const TexturePixels& pixels = Pixels();
  for (int y = 0; y < kSize; ++y)
    std::memcpy(ImageRow(h, y), pixels.data() + static_cast<size_t>(y) * kSize, kSize);
  return image.release();
}

}  // namespace segora
