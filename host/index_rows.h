// SPDX-License-Identifier: MIT
// Rows of palette pixels unpacked to one index per byte, for the BMP reader and the GIF writer;
// the unpacking is picked once per picture by depth, outside the pixels.
#pragma once

#include <cstdint>
#include <cstring>

namespace segora::host {

using IndexRow = void (*)(const uint8_t* packed, uint8_t* indexes, int width);

inline void IndexRow1(const uint8_t* packed, uint8_t* indexes, int width) {
  for (int x = 0; x < width; ++x) indexes[x] = (packed[x >> 3] >> (7 - (x & 7))) & 1u;
}
inline void IndexRow4(const uint8_t* packed, uint8_t* indexes, int width) {
  for (int x = 0; x < width; ++x)
    indexes[x] = (x & 1) ? (packed[x >> 1] & 0x0Fu) : (packed[x >> 1] >> 4);
}
inline void IndexRow8(const uint8_t* packed, uint8_t* indexes, int width) {
  std::memcpy(indexes, packed, static_cast<size_t>(width));
}

// The unpacking for 1, 4 and 8 bits a pixel; nullptr for other depths.
[[nodiscard]] inline IndexRow IndexRowFor(int bits) {
  switch (bits) {
    case 1:
      return IndexRow1;
    case 4:
      return IndexRow4;
    case 8:
      return IndexRow8;
    default:
      return nullptr;
  }
}

}  // namespace segora::host
