// SPDX-License-Identifier: MIT
// The standard palettes as construction rules, their names, and the palette utilities.
#include "image/palette.h"

#include <cstring>
#include <iterator>

namespace segora {
namespace {

// Evenly spaced channel values that the orthogonal fills pick by loop index. The eight-value row
// climbs in steps of 36, so its last gap, 216 to 255, is 39.
constexpr uint8_t kLevels2[2] = {0, 255};
constexpr uint8_t kLevels4[4] = {0, 85, 170, 255};
constexpr uint8_t kLevels8[8] = {0, 36, 72, 108, 144, 180, 216, 255};

constexpr uint8_t kSixteenColours[16][3] = {
    {0, 0, 0},     {128, 0, 0},     {0, 128, 0},     {128, 128, 0},   {0, 0, 128}, {128, 0, 128},
    {0, 128, 128}, {128, 128, 128}, {192, 192, 192}, {255, 0, 0},     {0, 255, 0}, {255, 255, 0},
    {0, 0, 255},   {255, 0, 255},   {0, 255, 255},   {255, 255, 255},
};

// Seven reds, eight greens and four blues give the 224 colours of FillWithGray. These are i * 255
// / 6, / 7 and / 3 rounded to nearest, so the greens differ from kLevels8: 73 here against 72
// there.
constexpr uint8_t kCubeRed[7] = {0, 43, 85, 128, 170, 213, 255};
constexpr uint8_t kCubeGreen[8] = {0, 36, 73, 109, 146, 182, 219, 255};
constexpr uint8_t kCubeBlue[4] = {0, 85, 170, 255};

// Indexed by the same k as kStandardPalettes, so the order of the two tables must stay in step.
// The last rule there, FillPrimaries8, has no entry here.
constexpr const char* kPaletteNames[kNamedPaletteCount] = {
    "Black and white",      "Sixteen-color Windows", "32-color orthogonal",
    "64-color orthogonal",  "128-color orthogonal",  "216-color safe",
    "256-color orthogonal", "256-color with gray",   "256 gray levels",
};

void SetEntry(uint8_t* palette, int index, int red, int green, int blue) {
  palette[3 * index + 0] = static_cast<uint8_t>(red);
  palette[3 * index + 1] = static_cast<uint8_t>(green);
  palette[3 * index + 2] = static_cast<uint8_t>(blue);
}

// Entry 0 is not written: its black comes from the clearing that StandardPalette does before any
// fill runs.
void FillBlackWhite(uint8_t* p) {
  SetEntry(p, 1, 255, 255, 255);
}

void FillSixteen(uint8_t* p) {
  for (int i = 0; i < 16; ++i) {
    SetEntry(p, i, kSixteenColours[i][0], kSixteenColours[i][1], kSixteenColours[i][2]);
  }
}

// The index is a mixed-radix number with red slowest and blue fastest, so each entry is written
// once: r = 3, g = 3, b = 1 gives 24 + 6 + 1 = 31, the last.
void FillOrthogonal32(uint8_t* p) {
  for (int r = 0; r < 4; ++r)
    for (int g = 0; g < 4; ++g)
      for (int b = 0; b < 2; ++b)
        SetEntry(p, 8 * r + 2 * g + b, kLevels4[r], kLevels4[g], kLevels2[b]);
}

void FillOrthogonal64(uint8_t* p) {
  for (int r = 0; r < 4; ++r)
    for (int g = 0; g < 4; ++g)
      for (int b = 0; b < 4; ++b)
        SetEntry(p, 16 * r + 4 * g + b, kLevels4[r], kLevels4[g], kLevels4[b]);
}

void FillOrthogonal128(uint8_t* p) {
  for (int r = 0; r < 4; ++r)
    for (int g = 0; g < 8; ++g)
      for (int b = 0; b < 4; ++b)
        SetEntry(p, 32 * r + 4 * g + b, kLevels4[r], kLevels8[g], kLevels4[b]);
}

// Green changes slowest here, unlike the orthogonal palettes.
void FillSafe216(uint8_t* p) {
  // Six steps of 51 span 0 to 255. For example g = 1, r = 2, b = 3 fills entry 36 + 12 + 3 = 51
  // with (102, 51, 153).
  for (int g = 0; g < 6; ++g)
    for (int r = 0; r < 6; ++r)
      for (int b = 0; b < 6; ++b) SetEntry(p, 36 * g + 6 * r + b, 51 * r, 51 * g, 51 * b);
}

void FillOrthogonal256(uint8_t* p) {
  for (int r = 0; r < 8; ++r)
    for (int g = 0; g < 8; ++g)
      for (int b = 0; b < 4; ++b)
        SetEntry(p, 32 * r + 4 * g + b, kLevels8[r], kLevels8[g], kLevels4[b]);
}

// A 224-colour cube (red slowest, blue fastest) split after its 112th colour by 32 greys.
void FillWithGray(uint8_t* p) {
  for (int c = 0; c < 224; ++c) {
    // Leaves entries 112 to 143 free for the greys. Colour 112 lands at entry 144 as red 128,
    // green 146, blue 0.
    const int index = c < 112 ? c : c + 32;
    SetEntry(p, index, kCubeRed[c / 32], kCubeGreen[(c / 4) % 8], kCubeBlue[c % 4]);
  }
  for (int i = 0; i < 32; ++i) {
    int level = (i * 255) / 31;
    // The two end greys move to 1 and 254 because the cube already holds pure black and pure
    // white.
    if (i == 0) level = 1;
    if (i == 31) level = 254;
    SetEntry(p, 112 + i, level, level, level);
  }
}

void FillGrey256(uint8_t* p) {
  for (int i = 0; i < 256; ++i) SetEntry(p, i, i, i, i);
}

// Bit 0 of the index switches red, bit 1 green and bit 2 blue, so entry 6 is (0, 255, 255).
void FillPrimaries8(uint8_t* p) {
  for (int i = 0; i < 8; ++i)
    SetEntry(p, i, (i & 1) ? 255 : 0, (i & 2) ? 255 : 0, (i & 4) ? 255 : 0);
}

// One rule per palette number. A fill writes at most count entries and counts on the buffer being
// zeroed beforehand.
struct StandardPaletteRule {
  int count;
  int depth;
  void (*fill)(uint8_t* palette);
};

constexpr StandardPaletteRule kStandardPalettes[] = {
    {2, 1, FillBlackWhite},      {16, 4, FillSixteen},        {32, 5, FillOrthogonal32},
    {64, 6, FillOrthogonal64},   {128, 7, FillOrthogonal128}, {216, 8, FillSafe216},
    {256, 8, FillOrthogonal256}, {256, 8, FillWithGray},      {256, 8, FillGrey256},
    {8, 3, FillPrimaries8},
};
static_assert(std::size(kStandardPalettes) == kStandardPaletteCount);

int EntryLuminance(const uint8_t* entry) {
  return Luminance(entry[0], entry[1], entry[2]);
}

}  // namespace

int StandardPalette(uint8_t* palette, int* depth, int k) {
  // Must come before the lookup, which has no bounds check of its own.
  if (k < 0 || k >= kStandardPaletteCount) k = kDefaultStandardPalette;
  const StandardPaletteRule& rule = kStandardPalettes[k];
  if (palette != nullptr) {
    // Clears all 256 entries, so those past the rule's count are black whatever the buffer held.
    std::memset(palette, 0, kPaletteBytes);
    rule.fill(palette);
  }
  if (depth != nullptr) *depth = rule.depth;
  return rule.count;
}

const char* PaletteName(int k) {
  if (k < 0 || k >= kNamedPaletteCount) return "";
  return kPaletteNames[k];
}

int DepthForColours(int n) {
  // Finds the smallest power of two that holds n: 16 colours give 4 bits, 17 give 5. Zero or a
  // negative n stops at 1.
  for (int bits = 1; bits <= 8; ++bits) {
    if (n <= (1 << bits)) return bits;
  }
  return 24;
}

// A bubble sort that ends after the first pass without a swap. The caller must keep n within the
// buffer, as it is not clamped here; n of 0 or 1 changes nothing.
void SortByLuminance(uint8_t* palette, int n, int ascending) {
  // Adjacent swaps only on a strict difference keep equal entries in their order.
  bool swapped = true;
  while (swapped) {
    swapped = false;
    for (int i = 0; i + 1 < n; ++i) {
      uint8_t* first = palette + 3 * i;
      uint8_t* second = first + 3;
      const int y1 = EntryLuminance(first);
      const int y2 = EntryLuminance(second);
      // A non-strict comparison would swap equal neighbours on every pass and the loop would never
      // end.
      if (ascending ? (y2 < y1) : (y2 > y1)) {
        for (int c = 0; c < 3; ++c) {
          const uint8_t t = first[c];
          first[c] = second[c];
          second[c] = t;
        }
        swapped = true;
      }
    }
  }
}

int NearestColour(int red, int green, int blue, const uint8_t* palette, int n) {
  // Keeps the scan inside the 768-byte palette.
  if (n > kPaletteEntries) n = kPaletteEntries;
  // One pass does both rules: an exact match has distance 0, which nothing later can beat
  // under the strict comparison, and an earlier exact match is never replaced.
  int best = 1000000;
  int best_index = 0;
  for (int i = 0; i < n; ++i) {
    const int dr = red - palette[3 * i + 0];
    const int dg = green - palette[3 * i + 1];
    const int db = blue - palette[3 * i + 2];
    // For channels in 0..255 the largest value is 9 * 255 * 255 = 585225, below the starting best,
    // so entry 0 is always accepted first.
    const int d = 3 * dr * dr + 4 * dg * dg + 2 * db * db;
    if (d < best) {
      best = d;
      best_index = i;
      if (d == 0) break;
    }
  }
  return best_index;
}

}  // namespace segora
