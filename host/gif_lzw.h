// SPDX-License-Identifier: MIT
// GIF image data without giflib: the LZW codes of a frame's indices in the sub-blocks a GIF file
// holds them in, the same bytes giflib writes for the same pixels (the browser build has no
// giflib; the native writer keeps using it).
//
// The codes follow giflib's choices exactly: a clear code first; a code's width grows once the
// next code to assign no longer fits after a code is put; a clear code when code 4095 would be
// assigned next, and the dictionary starts again; the end code; the bits packed low first into
// sub-blocks of 255 bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace segora::host {

// The dictionary: a direct table of (prefix code, pixel) -> code, emptied through the list of
// its entries in use (a table of 2 MB, allocated once and kept from frame to frame).
struct GifLzwTables {
  uint16_t child[4096 * 256] = {};
  uint32_t used[4096] = {};
  uint32_t used_count = 0;
};

// The most EncodeGifLzw can write for count pixels: a 12-bit code a pixel with the sub-block
// lengths, the code size byte and the terminator.
[[nodiscard]] size_t GifLzwBound(size_t count);

// Writes the data of one image (the code size byte, the sub-blocks, the empty terminator
// block) for count > 0 indices of bits each (1..8; below 2 the code size is 2) into out, which
// holds at least GifLzwBound(count) bytes; returns the bytes written.
[[nodiscard]] size_t EncodeGifLzw(GifLzwTables* tables, const uint8_t* indices, size_t count,
                                  int bits, uint8_t* out);

}  // namespace segora::host
