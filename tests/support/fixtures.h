// SPDX-License-Identifier: MIT
// Fixtures shared by the tests and the benchmarks: the sample photographs as 24-bit images,
// small synthetic images, and a guard that proves a test leaves no memory block behind.
#pragma once

#include <string>

#include "image/dib.h"

namespace segora::testing {

// Number of sample photographs (640 x 480, 24 bits).
inline constexpr int kPhotoCount = 6;

// Path of sample photograph 0..5 (a PNG file under tests/data/photos).
std::string PhotoPath(int index);
// Loads sample photograph 0..5 as a 24-bit image; 0 when it cannot be read.
ImageHandle LoadPhoto(int index);
// Loads sample photograph 0..5 scaled down by taking every step-th pixel (quick small inputs).
ImageHandle LoadPhotoSampled(int index, int step);

// A 24-bit image whose pixels come from a function of (x, y).
template <typename F>
ImageHandle MakeImage24(int width, int height, F colour_at) {
  ImageHandle image = CreateImage(width, height, nullptr, 24);
  if (image == 0) return 0;
  BlockLock lock(image);
  auto* h = lock.as<DibHeader>();
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) WritePixel(h, x, y, colour_at(x, y));
  return image;
}

// Pixel (x, y) of an image by handle (slow; for assertions).
uint32_t PixelAt(ImageHandle image, int x, int y);
// Byte c of a pixel word: 0 red, 1 green, 2 blue (0x00BBGGRR) or a palette index's byte.
inline uint32_t ChannelOf(uint32_t word, int c) {
  return (word >> (8 * c)) & 0xFFu;
}
// True when two images have the same header, table and pixel bytes.
bool SameImage(ImageHandle a, ImageHandle b);

// Records the live block count at construction; LeakedBlocks() is what was added since.
class BlockLeakCheck {
 public:
  BlockLeakCheck() : start_(LiveBlockCount()) {}
  [[nodiscard]] long LeakedBlocks() const {
    return static_cast<long>(LiveBlockCount()) - static_cast<long>(start_);
  }

 private:
  size_t start_;
};

}  // namespace segora::testing
