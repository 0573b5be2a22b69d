// SPDX-License-Identifier: MIT
// What both rotation engines share: a pixel's bytes and the background colour as such bytes.
#pragma once

#include <cstdint>

namespace segora {

// A pixel's bytes, in storage order; bytes_per_pixel of them are used.
struct PixelBytes {
  uint8_t b[4];
};

// Background colour word as stored bytes of the given depth.
inline PixelBytes BackgroundBytes(uint32_t colour, int bits) {
  if (bits == 8) return PixelBytes{{static_cast<uint8_t>(colour), 0, 0, 0}};
  return PixelBytes{{static_cast<uint8_t>(colour >> 16), static_cast<uint8_t>(colour >> 8),
                     static_cast<uint8_t>(colour), static_cast<uint8_t>(colour >> 24)}};
}

}  // namespace segora
