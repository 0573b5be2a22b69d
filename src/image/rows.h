// SPDX-License-Identifier: MIT
// Row-level loops shared by the image operations: copying and filling runs of pixels inside one
// row at any supported depth, reading a run of pixels as values, and copying a colour table.
//
// Each helper touches exactly the pixels it is given, never the padding at a row's end, so an
// image built with them is byte for byte the image that per-pixel writes would build. Callers clip
// first; inside these helpers every pixel position is valid.
#pragma once

#include <cstddef>
#include <cstdint>

#include "image/dib.h"

namespace segora {

// True for the depths whose pixels the primitives can read: 1, 4, 8, 24 and 32.
inline constexpr bool IsReadableDepth(int bits) {
  return bits == 1 || bits == 4 || bits == 8 || bits == 24 || bits == 32;
}

// Copies count pixels of a row of the given readable depth from pixel sx of source to pixel dx of
// dest. The two rows must not overlap.
void CopyRowPixels(uint8_t* dest, int dx, const uint8_t* source, int sx, int count, int bits);

// Writes value to count pixels starting at x, storing only the bits the depth holds, as
// WritePixel does. Depths other than the readable ones are left alone.
void FillRowPixels(uint8_t* row, int x, int count, int bits, uint32_t value);

// Reads pixels 0..count-1 of a row as ReadPixel values.
using RowReader = void (*)(const uint8_t* row, int count, uint32_t* out);
// The reader for a depth, or nullptr for a depth that reads as 0xFFFFFFFF everywhere.
RowReader RowReaderFor(int bits);

// Copies the source's colour table entries unchanged into dest when both have the same palette
// depth; images without a readable palette depth leave dest's table as it is.
void CopyColourTable(DibHeader* dest, const DibHeader* source);

}  // namespace segora
