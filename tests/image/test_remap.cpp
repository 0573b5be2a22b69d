// SPDX-License-Identifier: MIT
// The remappers: hand-worked pixels, the tone curve, the prepared tables against the plain
// definitions, both remappers against plain references on random and photographic frames for
// every source and output depth with FastRemap on and off, and every failure path.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "image/colour_reference.h"
#include "image/frame_list.h"
#include "image/owned_images.h"
#include "image/palette.h"
#include "image/quantize.h"
#include "image/remap.h"
#include "settings/settings.h"
#include "support/fixtures.h"

namespace segora {
namespace {

using namespace reference;
using testing::BlockLeakCheck;
using testing::LoadPhotoSampled;
using testing::MakeImage24;
using testing::PixelAt;
using testing::SameImage;

// What a build passes with the settings at their defaults; each test changes its own copy.
const Settings kDefaults;
const RemapOptions kDefaultOptions{kDefaults.FastRemap != 0, kDefaults.DitherBrightness,
                                   kDefaults.DitherContrast};

using testing::Images;

// ---- Sources --------------------------------------------------------------------------------

// A palette image with random indices and a random colour table.
ImageHandle RandomIndexed(int w, int h, int bits, std::mt19937& random) {
  uint8_t table[kPaletteBytes];
  for (uint8_t& b : table) b = static_cast<uint8_t>(random());
  ImageHandle image = CreateImage(w, h, table, bits);
  BlockLock lock(image);
  auto* hd = lock.as<DibHeader>();
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) WritePixel(hd, x, y, random());
  return image;
}

// The build's custom palette for a set of frames: quantized, sorted darkest first, and (with
// transparency) the matt colour in the entry after the used ones.
TestPalette CustomPalette(const std::vector<ImageHandle>& images, int limit, uint32_t matt) {
  FrameList list;
  for (ImageHandle image : images) EXPECT_TRUE(AppendFrame(&list, DuplicateImage(image), 1));
  TestPalette p;
  int colours = limit;
  EXPECT_EQ(QuantizeFrames(&colours, p.bytes, &list), 1);
  FreeFrameList(&list);
  SortByLuminance(p.bytes, colours, 1);
  p.n = colours;
  if (limit == 255) p.Set(colours, matt);
  p.depth = DepthForColours(limit == 255 ? colours + 1 : colours);
  return p;
}

// Compares both remappers, with and without prepared tables, against the references.
void ExpectSameAsReference(ImageHandle source, const TestPalette& p,
                           const std::vector<uint8_t>& cube, const char* what) {
  RemapOptions options = kDefaultOptions;
  int bits = 0;
  ASSERT_TRUE(ImageInfo(source, nullptr, nullptr, &bits, nullptr));
  OwnedBlock before(DuplicateImage(source));
  OwnedRemapTables tables;
  ASSERT_TRUE(PrepareRemapTables(tables.get(), p.bytes, p.n));
  for (int fast = 0; fast < 2; ++fast) {
    options.fast = fast;
    const RefContext c{p, cube, options};
    SCOPED_TRACE(::testing::Message() << what << ", source bits " << bits << ", palette depth "
                                      << p.depth << ", n " << p.n << ", fast " << fast);
    ImageHandle ref = RefRemapPlain(source, p, c);
    OwnedBlock plain(RemapPlain(source, p.bytes, p.depth, p.n, options));
    OwnedBlock plain_t(RemapPlainWithTables(source, p.depth, tables.get(), options));
    EXPECT_TRUE(SameImage(plain.get(), ref)) << "plain";
    EXPECT_TRUE(SameImage(plain_t.get(), ref)) << "plain with tables";
    FreeBlock(ref);
    if (bits != 1) {
      ref = RefRemapDither(source, p, c);
      OwnedBlock dither(RemapDither(source, p.bytes, p.depth, p.n, options));
      OwnedBlock dither_t(RemapDitherWithTables(source, p.depth, tables.get(), options));
      EXPECT_TRUE(SameImage(dither.get(), ref)) << "dither";
      EXPECT_TRUE(SameImage(dither_t.get(), ref)) << "dither with tables";
      FreeBlock(ref);
    }
  }
  EXPECT_TRUE(SameImage(source, before.get())) << what << ": the source changed";
}

// ---- Small fixtures worked by hand ------------------------------------------------------------

TEST(ExactColour, FirstMatchAmongTheFirstN) {
  const TestPalette p = MakePalette({Rgb(1, 2, 3), Rgb(9, 9, 9), Rgb(1, 2, 3), Rgb(7, 7, 7)}, 8);
  struct Case {
    uint32_t colour;
    int n, expected;
  };
  const Case cases[] = {{Rgb(1, 2, 3), 4, 0},  {Rgb(9, 9, 9), 4, 1},  {Rgb(7, 7, 7), 4, 3},
                        {Rgb(7, 7, 7), 3, -1}, {Rgb(3, 2, 1), 4, -1}, {Rgb(1, 2, 3), 0, -1},
                        {Rgb(0, 0, 0), 4, -1}, {Rgb(0, 0, 0), 5, 4}};
  for (const Case& c : cases)
    EXPECT_EQ(ExactColour(c.colour & 0xFF, (c.colour >> 8) & 0xFF, c.colour >> 16, p.bytes, c.n),
              c.expected);
}

TEST(BuildToneTable, CurveFromBrightnessAndContrast) {
  struct Case {
    int brightness, contrast, m, expected;
  };
  const Case cases[] = {
      // Defaults: starts at 1 (v = 0 is clamped up), rises by 256 / 216, reaches 254 at 215.
      {20, 20, 0, 1},
      {20, 20, 1, 1},
      {20, 20, 2, 2},
      {20, 20, 10, 11},
      {20, 20, 127, 150},
      {20, 20, 214, 253},
      {20, 20, 215, 254},
      {20, 20, 255, 254},
      // Brighter than the contrast: starts above 1, and the top is reached sooner.
      {50, 1, 0, 49},
      {50, 1, 1, 50},
      {50, 1, 203, 253},
      {50, 1, 204, 254},
      // Darker: stays at 1 while v is below 1.
      {1, 50, 0, 1},
      {1, 50, 30, 1},
      {1, 50, 40, 16},
      {1, 50, 255, 254},
  };
  for (const Case& c : cases) {
    uint8_t tone[kToneTableSize];
    BuildToneTable(tone, c.brightness, c.contrast);
    EXPECT_EQ(tone[c.m], c.expected) << c.brightness << " " << c.contrast << " " << c.m;
  }
  for (int b = 1; b <= 50; b += 7)
    for (int c = 1; c <= 50; c += 7) {
      uint8_t tone[kToneTableSize];
      BuildToneTable(tone, b, c);
      const auto ref = RefTone(b, c);
      EXPECT_EQ(std::memcmp(tone, ref.data(), 256), 0) << b << " " << c;
    }
}

TEST(RemapPlain, TrueColourToOneBitByLuminance) {
  RemapOptions options = kDefaultOptions;
  Images images;
  // Luminance 128 is still dark, 129 light; the palette is not consulted.
  const uint32_t row[4] = {Rgb(255, 88, 0), Rgb(255, 89, 0), Rgb(0, 0, 0), Rgb(255, 255, 255)};
  ImageHandle source = images.Add(MakeImage24(4, 1, [&](int x, int) { return row[x]; }));
  const TestPalette p = MakePalette({Rgb(255, 255, 255), Rgb(0, 0, 0)}, 1);
  ImageHandle out = images.Add(RemapPlain(source, p.bytes, 1, 2, options));
  int bits = 0;
  ASSERT_TRUE(ImageInfo(out, nullptr, nullptr, &bits, nullptr));
  EXPECT_EQ(bits, 1);
  const uint32_t expected[4] = {0, 1, 0, 1};
  for (int x = 0; x < 4; ++x) EXPECT_EQ(PixelAt(out, x, 0), expected[x]) << x;
}

TEST(RemapPlain, FastRemapUsesExactMatchesElseTheColoursCubeCell) {
  RemapOptions options = kDefaultOptions;
  Images images;
  // (255,255,255), (254,254,254) and (248,248,248) share cell 32767, whose corner (248,248,248)
  // is nearest to entry 0; only the exact match escapes the cell's entry.
  const TestPalette p =
      MakePalette({Rgb(250, 250, 250), Rgb(255, 255, 255), Rgb(10, 20, 30), Rgb(10, 20, 30)}, 8);
  const uint32_t row[5] = {Rgb(255, 255, 255), Rgb(254, 254, 254), Rgb(248, 248, 248),
                           Rgb(10, 20, 30), Rgb(11, 20, 30)};
  ImageHandle source = images.Add(MakeImage24(5, 1, [&](int x, int) { return row[x]; }));
  struct Case {
    int fast;
    uint32_t expected[5];
  };
  const Case cases[] = {{1, {1, 0, 0, 2, 2}}, {0, {1, 1, 0, 2, 2}}};
  for (const Case& c : cases) {
    options.fast = c.fast;
    ImageHandle out = images.Add(RemapPlain(source, p.bytes, p.depth, p.n, options));
    for (int x = 0; x < 5; ++x) EXPECT_EQ(PixelAt(out, x, 0), c.expected[x]) << c.fast << " " << x;
  }
}

TEST(RemapPlain, FourBitOutputPacksNibblesHighFirst) {
  Images images;
  const TestPalette p = Standard(1);
  const uint32_t row[3] = {Rgb(128, 0, 0), Rgb(0, 128, 0), Rgb(128, 128, 0)};
  ImageHandle source = images.Add(MakeImage24(3, 1, [&](int x, int) { return row[x]; }));
  ImageHandle out = images.Add(RemapPlain(source, p.bytes, p.depth, p.n, kDefaultOptions));
  BlockLock lock(out);
  const auto* h = lock.as<const DibHeader>();
  ASSERT_EQ(h->bits, 4);
  const uint8_t* pixels = ImagePixels(h);
  EXPECT_EQ(pixels[0], 0x12);
  EXPECT_EQ(pixels[1], 0x30);
  EXPECT_EQ(pixels[2], 0);  // row padding stays 0
  EXPECT_EQ(pixels[3], 0);
  // The colour table is the palette's.
  EXPECT_EQ(ImageColourTable(h)[4 * 9 + 2], 255);
}

TEST(RemapPlain, OneBitSourceTakesTheWhiteAndBlackEntries) {
  RemapOptions options = kDefaultOptions;
  Images images;
  // A colour table with white at index 0 plays no part: set bits are white.
  uint8_t inverted[kPaletteBytes] = {255, 255, 255, 0, 0, 0};
  ImageHandle source = images.Add(CreateImage(3, 1, inverted, 1));
  {
    BlockLock lock(source);
    WritePixel(lock.as<DibHeader>(), 0, 0, 1);
    WritePixel(lock.as<DibHeader>(), 2, 0, 1);
  }
  // White is in no entry: FastRemap takes cube entry 32767 (nearest to (248,248,248): 250),
  // the exact search the nearest to white (252).
  const TestPalette p =
      MakePalette({Rgb(5, 5, 5), Rgb(250, 250, 250), Rgb(252, 252, 252), Rgb(0, 0, 0)}, 2);
  struct Case {
    int fast;
    uint32_t expected[3];
  };
  const Case cases[] = {{1, {1, 3, 1}}, {0, {2, 3, 2}}};
  for (const Case& c : cases) {
    options.fast = c.fast;
    ImageHandle out = images.Add(RemapPlain(source, p.bytes, p.depth, p.n, options));
    for (int x = 0; x < 3; ++x) EXPECT_EQ(PixelAt(out, x, 0), c.expected[x]) << c.fast << " " << x;
  }
  // One-bit output copies the bits.
  ImageHandle bits = images.Add(RemapPlain(source, p.bytes, 1, 2, options));
  EXPECT_EQ(PixelAt(bits, 0, 0), 1u);
  EXPECT_EQ(PixelAt(bits, 1, 0), 0u);
  EXPECT_EQ(PixelAt(bits, 2, 0), 1u);
}

TEST(RemapPlain, PaletteSourceEntriesMapOnlyToTheFirstNEntries) {
  // Entry n (here the reserved transparent entry, holding the matt colour) equals a source
  // colour exactly but may not be chosen.
  Images images;
  uint8_t table[kPaletteBytes] = {200, 200, 200, 10, 10, 10};
  ImageHandle source = images.Add(CreateImage(2, 1, table, 8));
  {
    BlockLock lock(source);
    WritePixel(lock.as<DibHeader>(), 1, 0, 1);
  }
  TestPalette p = MakePalette({Rgb(0, 0, 0), Rgb(255, 255, 255), Rgb(200, 200, 200)}, 2);
  p.n = 2;
  ImageHandle out = images.Add(RemapPlain(source, p.bytes, p.depth, p.n, kDefaultOptions));
  EXPECT_EQ(PixelAt(out, 0, 0), 1u);
  EXPECT_EQ(PixelAt(out, 1, 0), 0u);
}

TEST(RemapDither, ColourErrorsSpreadBySixteenths) {
  // Grey 100 on black and white, 2 x 2, bottom line first. Bottom left: 100 -> black, passing
  // 43 right, 31 down and 6 down-right. Bottom right: 143 -> white (error -112), passing -21
  // down-left and -35 down. Top left: 100 + 31 - 21 = 110 -> black, passing 48 right. Top right:
  // 100 + 6 - 35 + 48 = 119 -> black.
  RemapOptions options = kDefaultOptions;
  Images images;
  ImageHandle source = images.Add(MakeImage24(2, 2, [](int, int) { return Rgb(100, 100, 100); }));
  const TestPalette p = MakePalette({Rgb(0, 0, 0), Rgb(255, 255, 255)}, 2);
  for (int fast = 0; fast < 2; ++fast) {
    options.fast = fast;
    ImageHandle out = images.Add(RemapDither(source, p.bytes, p.depth, p.n, options));
    EXPECT_EQ(PixelAt(out, 0, 1), 0u);
    EXPECT_EQ(PixelAt(out, 1, 1), 1u);
    EXPECT_EQ(PixelAt(out, 0, 0), 0u);
    EXPECT_EQ(PixelAt(out, 1, 0), 0u);
  }
}

TEST(RemapDither, TwoLevelThroughTheToneCurve) {
  // Luminances 0, 127, 255 in one row (range 0..255, threshold 127). 0 -> tone 1: dark, error 1,
  // no share. 127 -> tone 150: light, error -105 >> 4 = -7, 7 x -7 to the right. 255 - 49 = 206
  // -> tone 244: light.
  RemapOptions options = kDefaultOptions;
  options.brightness = 20;
  options.contrast = 20;
  Images images;
  const uint32_t row[3] = {Rgb(0, 0, 0), Rgb(128, 128, 128), Rgb(255, 255, 255)};
  ImageHandle source = images.Add(MakeImage24(3, 1, [&](int x, int) { return row[x]; }));
  const TestPalette p = Standard(0);
  ImageHandle out = images.Add(RemapDither(source, p.bytes, 1, 2, options));
  BlockLock lock(out);
  EXPECT_EQ(lock.as<const DibHeader>()->bits, 1);
  EXPECT_EQ(ImagePixels(lock.as<const DibHeader>())[0], 0x60);
}

TEST(RemapDither, FramesInThePaletteRemapAsWithoutDiffusion) {
  RemapOptions options = kDefaultOptions;
  Images images;
  std::mt19937 random(11);
  for (int k : {1, 6, 7}) {
    const TestPalette p = Standard(k);
    ImageHandle source = images.Add(MakeImage24(29, 13, [&](int, int) {
      const int i = static_cast<int>(random() % p.n);
      return Rgb(p.bytes[3 * i], p.bytes[3 * i + 1], p.bytes[3 * i + 2]);
    }));
    for (int fast = 0; fast < 2; ++fast) {
      options.fast = fast;
      ImageHandle plain = images.Add(RemapPlain(source, p.bytes, p.depth, p.n, options));
      ImageHandle dither = images.Add(RemapDither(source, p.bytes, p.depth, p.n, options));
      EXPECT_TRUE(SameImage(plain, dither)) << k << " " << fast;
    }
  }
}

TEST(Remappers, RefuseOneBitDitherBadDepthsAndUnsupportedSources) {
  BlockLeakCheck leaks;
  {
    Images images;
    const TestPalette p = Standard(6);
    ImageHandle one = images.Add(CreateImage(4, 4, p.bytes, 1));
    ImageHandle deep = images.Add(CreateImage(4, 4, nullptr, 32));
    ImageHandle rgb = images.Add(MakeImage24(4, 4, [](int x, int) { return Rgb(x, x, x); }));
    EXPECT_EQ(RemapDither(one, p.bytes, 8, 256, kDefaultOptions), 0u);
    EXPECT_EQ(RemapDither(one, p.bytes, 1, 2, kDefaultOptions), 0u);
    EXPECT_EQ(RemapPlain(deep, p.bytes, 8, 256, kDefaultOptions), 0u);
    EXPECT_EQ(RemapDither(deep, p.bytes, 8, 256, kDefaultOptions), 0u);
    for (int depth : {0, 9, 24}) {
      EXPECT_EQ(RemapPlain(rgb, p.bytes, depth, 256, kDefaultOptions), 0u) << depth;
      EXPECT_EQ(RemapDither(rgb, p.bytes, depth, 256, kDefaultOptions), 0u) << depth;
    }
    RemapTables unprepared{};
    EXPECT_EQ(RemapPlainWithTables(rgb, 8, &unprepared, kDefaultOptions), 0u);
    EXPECT_EQ(RemapDitherWithTables(rgb, 8, &unprepared, kDefaultOptions), 0u);
  }
  EXPECT_EQ(leaks.LeakedBlocks(), 0);
}

// ---- Prepared tables and the optimised paths against the references ---------------------------

std::vector<TestPalette> AssortedPalettes() {
  std::vector<TestPalette> out;
  for (int k : {0, 1, 2, 5, 6, 7, 8, 9}) out.push_back(Standard(k));
  std::mt19937 random(5);
  // Random colours with repeats, and an entry past n that must never be chosen.
  TestPalette custom;
  for (int i = 0; i < 200; ++i) custom.Set(i, random() & 0xFFFFFF);
  for (int i = 0; i < 20; ++i)
    custom.Set(180 + i, Rgb(custom.bytes[3 * i], custom.bytes[3 * i + 1], custom.bytes[3 * i + 2]));
  custom.Set(200, Rgb(128, 128, 128));
  custom.n = 200;
  custom.depth = 8;
  out.push_back(custom);
  // Few colours bunched in one corner, so far cells need distant candidates.
  out.push_back(MakePalette(
      {Rgb(250, 3, 3), Rgb(251, 0, 7), Rgb(255, 2, 0), Rgb(249, 9, 1), Rgb(240, 0, 0)}, 3));
  // Evenly spaced greys: many exact ties between neighbours.
  TestPalette greys;
  for (int i = 0; i < 16; ++i) greys.Set(i, Rgb(17 * i, 17 * i, 17 * i));
  greys.n = 16;
  greys.depth = 4;
  out.push_back(greys);
  out.push_back(MakePalette({Rgb(77, 88, 99)}, 1));
  TestPalette none;  // no entry may be chosen: everything is index 0
  none.Set(0, Rgb(1, 2, 3));
  none.n = 0;
  none.depth = 8;
  out.push_back(none);
  return out;
}

TEST(PrepareRemapTables, CubeTableIsTheNearestEntryToEachCellCorner) {
  BlockLeakCheck leaks;
  for (const TestPalette& p : AssortedPalettes()) {
    RemapTables tables;
    ASSERT_TRUE(PrepareRemapTables(&tables, p.bytes, p.n));
    EXPECT_EQ(tables.count, p.n);
    EXPECT_EQ(std::memcmp(tables.palette, p.bytes, kPaletteBytes), 0);
    const auto ref = RefCube(p);
    {
      BlockLock lock(tables.block);
      ASSERT_TRUE(lock.ok());
      EXPECT_EQ(std::memcmp(lock.get(), ref.data(), kCubeTableSize), 0) << "n " << p.n;
    }
    ReleaseRemapTables(&tables);
    EXPECT_EQ(tables.block, 0u);
  }
  EXPECT_EQ(leaks.LeakedBlocks(), 0);
}

TEST(Remappers, MatchReferenceOnRandomFramesOfEveryDepth) {
  std::mt19937 random(21);
  Images images;
  // Odd sizes exercise row padding and the nibble and bit packing of the last bytes.
  ImageHandle rgb = images.Add(
      MakeImage24(37, 23, [&](int, int) { return static_cast<uint32_t>(random() & 0xFFFFFF); }));
  ImageHandle i8 = images.Add(RandomIndexed(19, 11, 8, random));
  ImageHandle i4 = images.Add(RandomIndexed(21, 9, 4, random));
  ImageHandle i1 = images.Add(RandomIndexed(27, 5, 1, random));
  // Single pixels, single columns and single rows: the diffusion's edges all at once.
  auto random_rgb = [&](int, int) { return static_cast<uint32_t>(random() & 0xFFFFFF); };
  ImageHandle dot = images.Add(MakeImage24(1, 1, random_rgb));
  ImageHandle column = images.Add(MakeImage24(1, 6, random_rgb));
  ImageHandle line = images.Add(MakeImage24(7, 1, random_rgb));
  ImageHandle pair = images.Add(RandomIndexed(2, 3, 4, random));
  for (const TestPalette& p : AssortedPalettes()) {
    const auto cube = RefCube(p);
    for (ImageHandle source : {rgb, i8, i4, i1, dot, column, line, pair}) {
      ExpectSameAsReference(source, p, cube, "random");
    }
    // The palette's own colours and their near neighbours: exact matches, including those in
    // cells whose cube entry is another index, and cells next to them.
    ImageHandle own = images.Add(MakeImage24(23, 17, [&](int, int) {
      const int i = p.n > 0 ? static_cast<int>(random() % p.n) : 0;
      const int nudge = random() % 3 == 0 ? static_cast<int>(random() % 5) - 2 : 0;
      auto channel = [&](int c) { return std::clamp(p.bytes[3 * i + c] + nudge, 0, 255); };
      return Rgb(channel(0), channel(1), channel(2));
    }));
    ExpectSameAsReference(own, p, cube, "own colours");
  }
}

TEST(Remappers, NearestSearchMatchesOnManyColours) {
  // Every pixel a different random colour, FastRemap off: the candidate search against the plain
  // scan of the whole palette, ties included.
  std::mt19937 random(99);
  Images images;
  ImageHandle rgb = images.Add(
      MakeImage24(256, 128, [&](int, int) { return static_cast<uint32_t>(random() & 0xFFFFFF); }));
  RemapOptions options = kDefaultOptions;
  options.fast = 0;
  for (const TestPalette& p : AssortedPalettes()) {
    if (p.depth == 1) continue;
    const std::vector<uint8_t> no_cube;
    OwnedBlock ref(RefRemapPlain(rgb, p, RefContext{p, no_cube, options}));
    OwnedBlock out(RemapPlain(rgb, p.bytes, p.depth, p.n, options));
    EXPECT_TRUE(SameImage(out.get(), ref.get())) << "n " << p.n;
  }
}

TEST(Remappers, MatchReferenceOnPhotographicCrossFades) {
  RemapOptions options = kDefaultOptions;
  Images images;
  ImageHandle a = images.Add(LoadPhotoSampled(0, 8));
  ImageHandle b = images.Add(LoadPhotoSampled(5, 8));
  std::vector<ImageHandle> frames;
  for (int k = 0; k <= 3; ++k) frames.push_back(images.Add(CrossFade(a, b, k, 3)));
  std::vector<TestPalette> palettes = {CustomPalette(frames, 256, 0),
                                       CustomPalette(frames, 255, Rgb(0xCC, 0xCC, 0xCC)),
                                       Standard(6),
                                       Standard(7),
                                       Standard(1),
                                       Standard(0)};
  // Two-level dither with settings other than the defaults too.
  options.brightness = 35;
  options.contrast = 8;
  for (const TestPalette& p : palettes) {
    const auto cube = RefCube(p);
    for (ImageHandle frame : {frames[0], frames[2]}) ExpectSameAsReference(frame, p, cube, "photo");
  }
  // With an entry reserved for transparency the remapped frames never use it.
  const TestPalette& reserved = palettes[1];
  for (int fast = 0; fast < 2; ++fast) {
    options.fast = fast;
    ImageHandle out =
        images.Add(RemapDither(frames[1], reserved.bytes, reserved.depth, reserved.n, options));
    BlockLock lock(out);
    const auto* h = lock.as<const DibHeader>();
    for (int y = 0; y < h->height; ++y)
      for (int x = 0; x < h->width; ++x)
        ASSERT_LT(ReadPixel(h, x, y), static_cast<uint32_t>(reserved.n));
  }
}

// ---- Failures -------------------------------------------------------------------------------

// Fails the k-th allocation (or lock) for k = 1, 2, ... until the call goes through; every
// failed call must return 0 with nothing left behind, and the first success must match.
template <typename Call>
void ExpectCleanFailures(Call call, ImageHandle expected, const char* what) {
  for (int kind = 0; kind < 2; ++kind) {
    for (int n = 1;; ++n) {
      BlockLeakCheck leaks;
      if (kind == 0)
        FailNthAllocation(n);
      else
        FailNthLock(n);
      ImageHandle out = call();
      FailNthAllocation(0);
      FailNthLock(0);
      if (out != 0) {
        EXPECT_TRUE(SameImage(out, expected)) << what;
        FreeBlock(out);
        EXPECT_EQ(leaks.LeakedBlocks(), 0) << what << " kind " << kind << " n " << n;
        EXPECT_GT(n, 1) << what;
        break;
      }
      EXPECT_EQ(leaks.LeakedBlocks(), 0) << what << " kind " << kind << " n " << n;
      ASSERT_LT(n, 100) << what;
    }
  }
}

TEST(Remappers, EveryAllocationAndLockFailureIsReportedAndReleased) {
  RemapOptions options = kDefaultOptions;
  std::mt19937 random(1);
  Images images;
  ImageHandle rgb = images.Add(
      MakeImage24(9, 7, [&](int, int) { return static_cast<uint32_t>(random() & 0xFFFFFF); }));
  ImageHandle i8 = images.Add(RandomIndexed(9, 7, 8, random));
  const TestPalette p = Standard(7);
  const TestPalette bw = Standard(0);
  const auto cube = RefCube(p);
  OwnedRemapTables tables;
  ASSERT_TRUE(PrepareRemapTables(tables.get(), p.bytes, p.n));
  for (int fast = 0; fast < 2; ++fast) {
    options.fast = fast;
    const RefContext c{p, cube, options};
    for (ImageHandle source : {rgb, i8}) {
      ImageHandle plain = images.Add(RefRemapPlain(source, p, c));
      ImageHandle dither = images.Add(RefRemapDither(source, p, c));
      ExpectCleanFailures([&] { return RemapPlain(source, p.bytes, p.depth, p.n, options); }, plain,
                          "plain");
      ExpectCleanFailures(
          [&] { return RemapPlainWithTables(source, p.depth, tables.get(), options); }, plain,
          "plain with tables");
      ExpectCleanFailures([&] { return RemapDither(source, p.bytes, p.depth, p.n, options); },
                          dither, "dither");
      ExpectCleanFailures(
          [&] { return RemapDitherWithTables(source, p.depth, tables.get(), options); }, dither,
          "dither with tables");
    }
  }
  const std::vector<uint8_t> bw_cube = RefCube(bw);
  ImageHandle two_level = images.Add(RefRemapDither(
      rgb, bw, RefContext{bw, bw_cube, {true, options.brightness, options.contrast}}));
  ExpectCleanFailures([&] { return RemapDither(rgb, bw.bytes, 1, 2, options); }, two_level,
                      "two-level");

  for (int kind = 0; kind < 2; ++kind) {
    for (int n = 1;; ++n) {
      BlockLeakCheck leaks;
      if (kind == 0)
        FailNthAllocation(n);
      else
        FailNthLock(n);
      RemapTables t;
      const int ok = PrepareRemapTables(&t, p.bytes, p.n);
      FailNthAllocation(0);
      FailNthLock(0);
      if (ok) {
        ReleaseRemapTables(&t);
        EXPECT_EQ(leaks.LeakedBlocks(), 0);
        break;
      }
      EXPECT_EQ(t.block, 0u);
      EXPECT_EQ(leaks.LeakedBlocks(), 0) << kind << " " << n;
      ASSERT_LT(n, 100);
    }
  }
}

}  // namespace
}  // namespace segora
