// SPDX-License-Identifier: MIT
// Palettes: 256 red, green, blue triples (768 bytes) passed with the count of leading entries in
// use. The ten standard palettes, their names, and the utilities the build, the quantizer and the
// remappers share: depth for a colour count, entry luminance, luminance sort, nearest colour.
#pragma once

#include <cstdint>

namespace segora {

inline constexpr int kPaletteEntries = 256;
inline constexpr int kPaletteBytes = 3 * kPaletteEntries;

// Standard palettes are numbered 0..9; any other number stands for the default, 6.
inline constexpr int kStandardPaletteCount = 10;
inline constexpr int kDefaultStandardPalette = 6;
// The main dialog offers palettes 0..8 by name; their names are string-table entries
// kPaletteNameStringBase + k.
inline constexpr int kNamedPaletteCount = 9;
inline constexpr int kPaletteNameStringBase = 1600;

// Fills palette (768 bytes, cleared first; may be null) with standard palette k, stores its depth
// in bits per pixel in *depth (may be null) and returns its colour count. A k outside 0..9 gives
// palette 6. Entries beyond the count are black. Cannot fail.
int StandardPalette(uint8_t* palette, int* depth, int k);

// English name of standard palette k (the text of string-table entry 1600 + k) for k = 0..8;
// an empty string for palette 9, which has no name, and for any other k. The returned text is
// static. A caller with a loaded string table may use entry kPaletteNameStringBase + k instead.
const char* PaletteName(int k);

// Bits per pixel needed for n colours: 1 for n <= 2, 2 for n <= 4, 3 for n <= 8, ... 8 for
// n <= 256, 24 above.
int DepthForColours(int n);

// Luminance 0..255 of a colour: 77 R / 255 + 150 G / 255 + 28 B / 255, each quotient truncated.
inline int Luminance(int red, int green, int blue) {
  return (77 * red) / 255 + (150 * green) / 255 + (28 * blue) / 255;
}

// Sorts entries 0..n-1 in place by luminance, darkest first when ascending is non-zero, else
// lightest first. Entries of equal luminance keep their order.
void SortByLuminance(uint8_t* palette, int n, int ascending);

// Index 0..n-1 of the entry nearest to (red, green, blue): the first exact match if any, else the
// entry with the smallest 3 dR^2 + 4 dG^2 + 2 dB^2, the lowest index winning a tie. 0 for n <= 0.
// n above 256 is taken as 256.
int NearestColour(int red, int green, int blue, const uint8_t* palette, int n);

}  // namespace segora
