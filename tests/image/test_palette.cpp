// SPDX-License-Identifier: MIT
// Standard palettes, names, depth for a colour count, luminance sort and nearest colour.
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "image/palette.h"

namespace segora {
namespace {

// Checks the palette functions against tables of worked cases. A palette is a flat buffer of
// kPaletteBytes with three bytes per entry in the order red, green, blue; EntryOf and SetRgb
// translate between that layout and this struct. Buffers are often filled with a marker byte
// before a call, which shows what the call cleared or left alone. Every test builds its own
// buffers, so the tests share no state and can run in any order.
struct Rgb {
  int r, g, b;
};

// Entry 33 starts at byte 99. The index is not checked, so it must lie inside the buffer.
Rgb EntryOf(const uint8_t* palette, int i) {
  return {palette[3 * i], palette[3 * i + 1], palette[3 * i + 2]};
}

// Channels must be 0 to 255; the cast would wrap 256 to 0.
void SetRgb(uint8_t* palette, int i, Rgb c) {
  palette[3 * i] = static_cast<uint8_t>(c.r);
  palette[3 * i + 1] = static_cast<uint8_t>(c.g);
  palette[3 * i + 2] = static_cast<uint8_t>(c.b);
}

TEST(StandardPalette, CountAndDepthForEveryNumberAndOutOfRange) {
  struct Case {
    int k, count, depth;
  };
  // Depth is the number of bits that can index the count: 128 colours need 7, and 216 need 8
  // because 7 bits stop at 128. Numbers outside 0 to 9 report 256 colours.
  const Case cases[] = {{0, 2, 1},    {1, 16, 4},   {2, 32, 5},  {3, 64, 6},  {4, 128, 7},
                        {5, 216, 8},  {6, 256, 8},  {7, 256, 8}, {8, 256, 8}, {9, 8, 3},
                        {-1, 256, 8}, {10, 256, 8}, {12, 256, 8}};
  for (const Case& c : cases) {
    uint8_t palette[kPaletteBytes];
    // A non-zero marker makes any byte the call fails to clear visible; an unset buffer might hold
    // zeros by chance.
    std::memset(palette, 0xAB, sizeof palette);
    int depth = -1;
    EXPECT_EQ(StandardPalette(palette, &depth, c.k), c.count) << c.k;
    EXPECT_EQ(depth, c.depth) << c.k;
    // The buffer is cleared first: everything past the count is black.
    for (int i = 3 * c.count; i < kPaletteBytes; ++i) ASSERT_EQ(palette[i], 0) << c.k << " " << i;
    // Without a buffer only depth and count are reported.
    int depth_only = -1;
    // Either output pointer may be null; the count is still returned.
    EXPECT_EQ(StandardPalette(nullptr, &depth_only, c.k), c.count);
    EXPECT_EQ(depth_only, c.depth);
  }
  EXPECT_EQ(StandardPalette(nullptr, nullptr, 3), 64);
}

// The counts alone cannot tell palette 6 from 7 or 8, so the contents are compared over the whole
// buffer.
TEST(StandardPalette, OutOfRangeNumbersGivePaletteSix) {
  uint8_t six[kPaletteBytes], other[kPaletteBytes];
  StandardPalette(six, nullptr, 6);
  for (int k : {-5, 10, 12, 1000}) {
    StandardPalette(other, nullptr, k);
    EXPECT_EQ(std::memcmp(six, other, kPaletteBytes), 0) << k;
  }
}

// In the cubes blue changes fastest. Palette 3 has index 16r + 4g + b with steps of 85, so entry 4
// is (0, 85, 0). Palette 5 differs in its outer order, 36g + 6r + b with steps of 51, so entry 6
// is red and entry 36 green. In palette 9 the index bits 0, 1 and 2 switch red, green and blue, so
// entry 5 is (255, 0, 255).
TEST(StandardPalette, EntriesFollowTheConstructionRules) {
  struct Case {
    int k, index;
    Rgb colour;
  };
  // Palette 7 has its greys in the middle of the cube, at entries 112 to 143. The cube breaks off
  // at 111, (128, 109, 255), and resumes at 144, (128, 146, 0), so cube positions from 112 on are
  // shifted by 32.
  const Case cases[] = {
      {0, 0, {0, 0, 0}},         {0, 1, {255, 255, 255}},   {1, 1, {128, 0, 0}},
      {1, 8, {192, 192, 192}},   {1, 9, {255, 0, 0}},       {1, 15, {255, 255, 255}},
      {2, 1, {0, 0, 255}},       {2, 2, {0, 85, 0}},        {2, 8, {85, 0, 0}},
      {2, 31, {255, 255, 255}},  {3, 1, {0, 0, 85}},        {3, 4, {0, 85, 0}},
      {3, 16, {85, 0, 0}},       {3, 63, {255, 255, 255}},  {4, 3, {0, 0, 255}},
      {4, 4, {0, 36, 0}},        {4, 32, {85, 0, 0}},       {4, 127, {255, 255, 255}},
      {5, 1, {0, 0, 51}},        {5, 6, {51, 0, 0}},        {5, 36, {0, 51, 0}},
      {5, 215, {255, 255, 255}}, {6, 0, {0, 0, 0}},         {6, 33, {36, 0, 85}},
      {6, 255, {255, 255, 255}}, {7, 0, {0, 0, 0}},         {7, 111, {128, 109, 255}},
      {7, 112, {1, 1, 1}},       {7, 113, {8, 8, 8}},       {7, 127, {123, 123, 123}},
      {7, 143, {254, 254, 254}}, {7, 144, {128, 146, 0}},   {7, 255, {255, 255, 255}},
      {8, 0, {0, 0, 0}},         {8, 100, {100, 100, 100}}, {8, 255, {255, 255, 255}},
      {9, 0, {0, 0, 0}},         {9, 1, {255, 0, 0}},       {9, 2, {0, 255, 0}},
      {9, 4, {0, 0, 255}},       {9, 5, {255, 0, 255}},     {9, 7, {255, 255, 255}},
  };
  for (const Case& c : cases) {
    uint8_t palette[kPaletteBytes];
    StandardPalette(palette, nullptr, c.k);
    const Rgb got = EntryOf(palette, c.index);
    EXPECT_EQ(got.r, c.colour.r) << "k " << c.k << " entry " << c.index;
    EXPECT_EQ(got.g, c.colour.g) << "k " << c.k << " entry " << c.index;
    EXPECT_EQ(got.b, c.colour.b) << "k " << c.k << " entry " << c.index;
  }
}

TEST(StandardPalette, MultiColourPalettesHoldDistinctColours) {
  // Each standard palette lists every colour once; the greys of palette 7 start at 1 and end at
  // 254 so that they repeat neither black nor white of its cube.
  for (int k = 0; k < kStandardPaletteCount; ++k) {
    uint8_t palette[kPaletteBytes];
    const int count = StandardPalette(palette, nullptr, k);
    std::set<int> colours;
    for (int i = 0; i < count; ++i) {
      const Rgb c = EntryOf(palette, i);
      // Packs the channels into separate bytes, so two entries collapse in the set only if all
      // three channels agree.
      colours.insert(c.r | c.g << 8 | c.b << 16);
    }
    EXPECT_EQ(static_cast<int>(colours.size()), count) << k;
  }
}

TEST(PaletteName, NamesOfTheNineOfferedPalettes) {
  const char* const expected[] = {
      "Black and white",      "Sixteen-color Windows", "32-color orthogonal",
      "64-color orthogonal",  "128-color orthogonal",  "216-color safe",
      "256-color orthogonal", "256-color with gray",   "256 gray levels"};
  for (int k = 0; k < kNamedPaletteCount; ++k) EXPECT_STREQ(PaletteName(k), expected[k]) << k;
  // Palette 9 can be built but has no name. Names do not fall back to palette 6 as the colours do;
  // the result is an empty string, not null.
  EXPECT_STREQ(PaletteName(9), "");
  EXPECT_STREQ(PaletteName(-1), "");
  EXPECT_STREQ(PaletteName(12), "");
}

TEST(DepthForColours, BitsForCounts) {
  // Cases sit on both sides of each power of two: 16 still fits in 4 bits and 17 needs 5. Counts 0
  // and 1 still take 1 bit, and above 256 the answer jumps to 24.
  const int cases[][2] = {{0, 1},   {1, 1},   {2, 1},   {3, 2},   {4, 2},   {5, 3},  {8, 3},
                          {9, 4},   {16, 4},  {17, 5},  {32, 5},  {33, 6},  {64, 6}, {65, 7},
                          {128, 7}, {129, 8}, {255, 8}, {256, 8}, {257, 24}};
  for (const auto& c : cases) EXPECT_EQ(DepthForColours(c[0]), c[1]) << c[0];
}

// The results fit weights of 77, 150 and 28 over 255. For (3, 1, 9) the terms are 231/255, 150/255
// and 252/255: about 2.48 together, but each truncates to 0.
TEST(Luminance, QuotientsTruncateSeparately) {
  EXPECT_EQ(Luminance(255, 255, 255), 255);
  EXPECT_EQ(Luminance(0, 0, 0), 0);
  EXPECT_EQ(Luminance(255, 0, 0), 77);
  EXPECT_EQ(Luminance(0, 131, 0), 77);  // 77.06
  // Each of 3 * (x / 255) truncates to 0 even though their sum before truncation exceeds 1.
  EXPECT_EQ(Luminance(3, 1, 9), 0);
}

// Descending order is not the ascending result reversed: that would swap red and green, which have
// equal luminance, while the fourth case requires red to stay first.
TEST(SortByLuminance, OrdersAndKeepsEqualEntriesInPlace) {
  const Rgb white{255, 255, 255}, black{0, 0, 0}, red{255, 0, 0}, green{0, 131, 0};
  struct Case {
    std::vector<Rgb> input;
    int ascending;
    std::vector<Rgb> expected;
  };
  const Case cases[] = {
      {{white, black, red}, 1, {black, red, white}},
      {{white, black, red}, 0, {white, red, black}},
      // Red and this green share luminance 77: they stay in their order both ways.
      {{green, white, red, black}, 1, {black, green, red, white}},
      {{red, black, green, white}, 0, {white, red, green, black}},
      {{black}, 1, {black}},
  };
  for (const Case& c : cases) {
    uint8_t palette[kPaletteBytes];
    std::memset(palette, 0x77, sizeof palette);
    for (size_t i = 0; i < c.input.size(); ++i) SetRgb(palette, static_cast<int>(i), c.input[i]);
    SortByLuminance(palette, static_cast<int>(c.input.size()), c.ascending);
    for (size_t i = 0; i < c.expected.size(); ++i) {
      const Rgb got = EntryOf(palette, static_cast<int>(i));
      EXPECT_EQ(got.r, c.expected[i].r) << i;
      EXPECT_EQ(got.g, c.expected[i].g) << i;
      EXPECT_EQ(got.b, c.expected[i].b) << i;
    }
    // Entries past n are not touched.
    for (size_t i = 3 * c.input.size(); i < kPaletteBytes; ++i) ASSERT_EQ(palette[i], 0x77);
  }
}

// Black is the darkest entry and would move to the front if it took part. All three colours are
// grey, so checking red is enough.
TEST(SortByLuminance, OnlyTheFirstNEntriesTakePart) {
  uint8_t palette[kPaletteBytes] = {};
  SetRgb(palette, 0, {255, 255, 255});
  SetRgb(palette, 1, {128, 128, 128});
  SetRgb(palette, 2, {0, 0, 0});
  SortByLuminance(palette, 2, 1);
  EXPECT_EQ(EntryOf(palette, 0).r, 128);
  EXPECT_EQ(EntryOf(palette, 1).r, 255);
  EXPECT_EQ(EntryOf(palette, 2).r, 0);
}

TEST(NearestColour, ExactMatchesDistancesAndTies) {
  struct Case {
    std::vector<Rgb> palette;
    int n;
    Rgb colour;
    int expected;
  };
  // The weights are 3 for red, 4 for green and less than 3 for blue. An offset of 10 costs 400 in
  // green but 300 in red, so the red neighbour at index 1 wins.
  const Case cases[] = {
      {{{0, 0, 0}, {255, 255, 255}}, 2, {10, 10, 10}, 0},
      {{{0, 0, 0}, {255, 255, 255}}, 2, {200, 200, 200}, 1},
      // The same colour twice: the lower index.
      {{{9, 9, 9}, {50, 60, 70}, {50, 60, 70}}, 3, {50, 60, 70}, 1},
      // An exact match later in the list beats a near one earlier.
      {{{11, 10, 10}, {10, 10, 10}}, 2, {10, 10, 10}, 1},
      // Equal weighted distances 48 (3 * 4^2 against 3 * 2^2 + 4 * 3^2): the lower index.
      {{{104, 100, 100}, {102, 103, 100}}, 2, {100, 100, 100}, 0},
      {{{102, 103, 100}, {104, 100, 100}}, 2, {100, 100, 100}, 0},
      // The weights make green count more than red and red more than blue.
      {{{100, 110, 100}, {110, 100, 100}}, 2, {100, 100, 100}, 1},
      {{{110, 100, 100}, {100, 100, 110}}, 2, {100, 100, 100}, 1},
      // Entries past n are not considered; n = 0 gives 0.
      {{{0, 0, 0}, {200, 200, 200}}, 1, {200, 200, 200}, 0},
      {{{5, 5, 5}, {200, 200, 200}}, 0, {200, 200, 200}, 0},
      // The largest distance still wins against the starting bound.
      {{{255, 255, 255}}, 1, {0, 0, 0}, 0},
  };
  for (const Case& c : cases) {
    // Unlisted entries are black. In the last case entry 1 would therefore match the wanted black
    // exactly, and the answer 0 also shows that the search stops at n.
    uint8_t palette[kPaletteBytes] = {};
    for (size_t i = 0; i < c.palette.size(); ++i)
      SetRgb(palette, static_cast<int>(i), c.palette[i]);
    EXPECT_EQ(NearestColour(c.colour.r, c.colour.g, c.colour.b, palette, c.n), c.expected)
        << c.colour.r << "," << c.colour.g << "," << c.colour.b;
  }
}

TEST(NearestColour, InStandardPalettes) {
  uint8_t palette[kPaletteBytes];
  const int n = StandardPalette(palette, nullptr, 6);
  EXPECT_EQ(NearestColour(36, 0, 85, palette, n), 33);
  EXPECT_EQ(NearestColour(255, 255, 255, palette, n), 255);
  EXPECT_EQ(NearestColour(250, 250, 250, palette, n), 255);
  // Entry 32 is (36, 0, 0). Red is 16 away from it and 20 away from black, so 3 * 256 = 768 beats
  // 3 * 400 = 1200; green and blue add the same to both.
  EXPECT_EQ(NearestColour(20, 1, 1, palette, n), 32);  // red 36 is nearer than 0
}

}  // namespace
}  // namespace segora
