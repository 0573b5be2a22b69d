// SPDX-License-Identifier: MIT
// Small hand-checked images for the cases where the image operations' results are easy to get
// subtly wrong: table-blind 1-bit conversion, what a crop writes outside its source, palette
// fills, padding bits, separate truncation in the mask mix, clamping tints, unused colours.
#include <gtest/gtest.h>

#include "support/fixtures.h"

namespace segora::testing {
namespace {

// A w x h image of the depth whose pixels are given top line first.
ImageHandle MakeImage(int w, int h, int bits, std::initializer_list<uint32_t> pixels,
                      const uint8_t* palette = nullptr) {
  ImageHandle image = CreateImage(w, h, palette, bits);
  BlockLock lock(image);
  auto* hdr = lock.as<DibHeader>();
  int i = 0;
  for (uint32_t v : pixels) {
    WritePixel(hdr, i % w, i / w, v);
    ++i;
  }
  return image;
}

std::vector<uint32_t> Pixels(ImageHandle image) {
  BlockLock lock(image);
  const auto* h = lock.as<const DibHeader>();
  std::vector<uint32_t> out;
  for (int y = 0; y < h->height; ++y)
    for (int x = 0; x < h->width; ++x) out.push_back(ReadPixel(h, x, y));
  return out;
}

using Values = std::vector<uint32_t>;

TEST(ConvertTo24, OneBitIgnoresTheColourTable) {
  // Index 0 is white and index 1 black in the table; the conversion still gives black for 0.
  uint8_t palette[768] = {255, 255, 255, 0, 0, 0};
  OwnedBlock image(MakeImage(3, 1, 1, {0, 1, 0}, palette));
  OwnedBlock converted(ConvertTo24(image.get()));
  ASSERT_TRUE(converted);
  EXPECT_EQ(Pixels(converted.get()), (Values{0x000000, 0xFFFFFF, 0x000000}));
}

TEST(ConvertTo24, PaletteIndicesTakeTheirColoursAndAlphaIsDropped) {
  uint8_t palette[768] = {};
  palette[3 * 5 + 0] = 0x30;  // red
  palette[3 * 5 + 1] = 0x20;
  palette[3 * 5 + 2] = 0x10;  // blue
  OwnedBlock four(MakeImage(2, 1, 4, {5, 0}, palette));
  OwnedBlock deep(MakeImage(2, 1, 32, {0xAA102030, 0xFFFFFFFF}));
  OwnedBlock four24(ConvertTo24(four.get())), deep24(ConvertTo24(deep.get()));
  ASSERT_TRUE(four24 && deep24);
  EXPECT_EQ(Pixels(four24.get()), (Values{0x00102030, 0}));
  EXPECT_EQ(Pixels(deep24.get()), (Values{0x00102030, 0x00FFFFFF}));
}

TEST(ConvertTo24, UnreadableDepthBecomesWhite) {
  OwnedBlock image(MakeImage(3, 2, 24, {1, 2, 3, 4, 5, 6}));
  {
    BlockLock lock(image.get());
    lock.as<DibHeader>()->bits = 16;
  }
  OwnedBlock converted(ConvertTo24(image.get()));
  ASSERT_TRUE(converted);
  EXPECT_EQ(Pixels(converted.get()), Values(6, 0xFFFFFF));
}

// A crop reaching past the source writes ReadPixel's 0xFFFFFFFF, stored as the depth holds it.
TEST(CropImage, OutsideTheSourceIsAllOnesAtEveryDepth) {
  const struct {
    int bits;
    uint32_t outside;
  } cases[] = {{1, 1}, {4, 15}, {8, 255}, {24, 0xFFFFFF}, {32, 0xFFFFFFFF}};
  for (const auto& c : cases) {
    OwnedBlock image(MakeImage(2, 2, c.bits, {0, 1, 1, 0}));
    OwnedBlock crop(CropImage(image.get(), {1, 1, 3, 3}));
    ASSERT_TRUE(crop) << c.bits;
    EXPECT_EQ(Pixels(crop.get()), (Values{0, c.outside, c.outside, c.outside})) << c.bits;
  }
}

TEST(CropImage, KeepsDepthAndColourTableAndRefusesInvertedRectangles) {
  uint8_t palette[768] = {};
  for (int i = 0; i < 768; ++i) palette[i] = static_cast<uint8_t>(i * 7);
  OwnedBlock image(MakeImage(4, 3, 8, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, palette));
  OwnedBlock crop(CropImage(image.get(), {1, 1, 3, 3}));
  ASSERT_TRUE(crop);
  uint8_t got[768];
  int32_t w, h;
  int bits;
  ASSERT_EQ(ImageInfo(crop.get(), &w, &h, &bits, got), 1);
  EXPECT_EQ(w, 2);
  EXPECT_EQ(h, 2);
  EXPECT_EQ(bits, 8);
  EXPECT_EQ(std::memcmp(got, palette, 768), 0);
  EXPECT_EQ(Pixels(crop.get()), (Values{6, 7, 10, 11}));
  EXPECT_EQ(CropImage(image.get(), {3, 0, 2, 1}), 0u);
}

TEST(CropImageFill, FillIsWrittenAsAPixelValue) {
  OwnedBlock four(MakeImage(1, 1, 4, {9}));
  OwnedBlock crop(CropImageFill(four.get(), {-1, 0, 2, 1}, 0x123));
  ASSERT_TRUE(crop);
  EXPECT_EQ(Pixels(crop.get()), (Values{3, 9, 3}));
}

// A 5-pixel 1-bit row uses the top five bits of its first byte; the other bits and bytes of the
// row stay 0 however the canvas is filled.
TEST(PlaceOnCanvas, OneBitCanvasKeepsPaddingClear) {
  OwnedBlock image(MakeImage(3, 2, 1, {0, 1, 0, 1, 0, 1}));
  OwnedBlock canvas(PlaceOnCanvas(image.get(), 1, 5, 3, 1, 1));
  ASSERT_TRUE(canvas);
  EXPECT_EQ(Pixels(canvas.get()), (Values{1, 1, 1, 1, 1, 1, 0, 1, 0, 1, 1, 1, 0, 1, 1}));
  BlockLock lock(canvas.get());
  const auto* h = lock.as<const DibHeader>();
  const uint8_t* top = ImageRow(h, 0);
  const uint8_t* middle = ImageRow(h, 1);
  EXPECT_EQ((Values{top[0], top[1], top[2], top[3]}), (Values{0xF8, 0, 0, 0}));
  EXPECT_EQ((Values{middle[0], middle[1], middle[2], middle[3]}), (Values{0xA8, 0, 0, 0}));
}

TEST(PlaceOnCanvas, CentresAndDropsWhatFallsOutside) {
  OwnedBlock image(MakeImage(2, 2, 24, {0x11, 0x22, 0x33, 0x44}));
  OwnedBlock centred(PlaceOnCanvas(image.get(), 0x00ABCDEF, 4, 3, (4 - 2) / 2, (3 - 2) / 2));
  OwnedBlock clipped(PlaceOnCanvas(image.get(), 0x00ABCDEF, 2, 1, -1, 0));
  ASSERT_TRUE(centred && clipped);
  const uint32_t f = 0x00ABCDEF;
  EXPECT_EQ(Pixels(centred.get()), (Values{f, 0x11, 0x22, f, f, 0x33, 0x44, f, f, f, f, f}));
  EXPECT_EQ(Pixels(clipped.get()), (Values{0x22, f}));
}

TEST(MixByMask, EachQuotientIsTruncatedOnItsOwn) {
  // c = 128: red 0 * 128/255 + 255 * 127/255 = 127; green 64 + 63 = 127 (one quotient would give
  // 128); blue 128 + 0.
  OwnedBlock a(MakeImage(1, 1, 24, {0x00FF8000}));
  OwnedBlock b(MakeImage(1, 1, 24, {0x000080FF}));
  OwnedBlock m(MakeImage(1, 1, 8, {128}));
  OwnedBlock mixed(MixByMask(a.get(), b.get(), m.get()));
  ASSERT_TRUE(mixed);
  EXPECT_EQ(Pixels(mixed.get()), (Values{0x00807F7F}));
}

TEST(MixByMask, MaskEndsSelectAOrBAndUncoveredPositionsReadWhite) {
  // The mask is only one pixel: positions it does not cover read 0xFF, giving A. B is only one
  // pixel too: where the mask is 0 beyond it, white shows.
  OwnedBlock a(MakeImage(3, 1, 24, {0x010203, 0x040506, 0x070809}));
  OwnedBlock b(MakeImage(1, 1, 24, {0x0A0B0C}));
  OwnedBlock m_zero(MakeImage(1, 1, 8, {0}));
  OwnedBlock m_wide(MakeImage(3, 1, 24, {0x000000FF, 0x00FFFF00, 0x00000000}));
  OwnedBlock first(MixByMask(a.get(), b.get(), m_zero.get()));
  OwnedBlock second(MixByMask(a.get(), b.get(), m_wide.get()));
  ASSERT_TRUE(first && second);
  EXPECT_EQ(Pixels(first.get()), (Values{0x0A0B0C, 0x040506, 0x070809}));
  EXPECT_EQ(Pixels(second.get()), (Values{0x010203, 0xFFFFFF, 0xFFFFFF}));
}

TEST(TintImage, ClampsEachChannelAndClearsAlpha) {
  // Tint red 0xFF (+127), green 0x60 (-32), blue 0xA0 (+32).
  const uint32_t tint = 0x00A060FF;
  OwnedBlock deep(MakeImage(2, 1, 24, {0x00F01008, 0x00102030}));
  OwnedBlock alpha(MakeImage(1, 1, 32, {0x80102030}));
  uint8_t palette[768] = {0x08, 0x10, 0xF0};
  OwnedBlock indexed(MakeImage(2, 1, 8, {0, 7}, palette));
  {
    BlockLock ld(deep.get()), la(alpha.get()), li(indexed.get());
    TintImage(ld.as<DibHeader>(), tint);
    TintImage(la.as<DibHeader>(), tint);
    TintImage(li.as<DibHeader>(), tint);
  }
  EXPECT_EQ(Pixels(deep.get()), (Values{0x00FF0087, 0x003000AF}));
  EXPECT_EQ(Pixels(alpha.get()), (Values{0x003000AF}));
  EXPECT_EQ(Pixels(indexed.get()), (Values{0, 7}));  // palette images keep their indices
  uint8_t got[768];
  ASSERT_EQ(ImageInfo(indexed.get(), nullptr, nullptr, nullptr, got), 1);
  EXPECT_EQ((Values{got[0], got[1], got[2]}), (Values{0x87, 0x00, 0xFF}));
  EXPECT_EQ((Values{got[3], got[4], got[5]}), (Values{0x7F, 0x00, 0x20}));  // entry 1 was black
}

TEST(FindUnusedColour, DeepImages) {
  const struct {
    std::initializer_list<uint32_t> pixels;
    int32_t expected;
  } cases[] = {
      {{0xFFFFFF, 0xFFFFFF, 0xFFFFFF}, 0},  // only white
      {{0x000000, 0x000001, 0xFFFFFF}, 2},  // black counts as used
      {{0x000001, 0x000000, 0x000003}, 2},
      {{0x00010000, 0x000000, 0x000001}, 2},
  };
  for (const auto& c : cases) {
    OwnedBlock image(MakeImage(3, 1, 24, c.pixels));
    BlockLock lock(image.get());
    EXPECT_EQ(FindUnusedColour(lock.as<const DibHeader>(), 0), c.expected);
  }
  // Alpha is not part of the colour.
  OwnedBlock deep(MakeImage(2, 1, 32, {0xFF000000, 0x12000001}));
  BlockLock lock(deep.get());
  EXPECT_EQ(FindUnusedColour(lock.as<const DibHeader>(), 0), 2);
}

TEST(FindUnusedColour, PaletteImagesLookAtTheFirstCountEntries) {
  uint8_t palette[768] = {0, 0, 0, 1, 0, 0, 3, 0, 0, 2, 0, 0};  // colours 0, 1, 3, 2
  OwnedBlock image(MakeImage(1, 1, 8, {0}, palette));
  BlockLock lock(image.get());
  const auto* h = lock.as<const DibHeader>();
  EXPECT_EQ(FindUnusedColour(h, 0), 0);
  EXPECT_EQ(FindUnusedColour(h, 3), 2);
  EXPECT_EQ(FindUnusedColour(h, 4), 4);
  // Entries past the first four are all black, which is already taken.
  EXPECT_EQ(FindUnusedColour(h, 256), 4);
}

// A count beyond the table's 2 entries must not read the pixels (or past the block) as entries.
TEST(FindUnusedColour, CountBeyondTheTableIsBoundedByIt) {
  uint8_t palette[768] = {0, 0, 0, 1, 0, 0};
  OwnedBlock image(MakeImage(8, 1, 1, {1, 1, 1, 1, 1, 1, 1, 1}, palette));
  BlockLock lock(image.get());
  EXPECT_EQ(FindUnusedColour(lock.as<const DibHeader>(), 256), 2);
}

// Every colour 0..0xFFFFFE in use: nothing is offered, not even the unused 0xFFFFFF.
TEST(FindUnusedColour, EveryCandidateTakenGivesMinusOne) {
  OwnedBlock image(CreateImage(4096, 4096, nullptr, 24));
  ASSERT_TRUE(image);
  BlockLock lock(image.get());
  auto* h = lock.as<DibHeader>();
  uint32_t v = 0;
  for (int y = 0; y < 4096; ++y) {
    uint8_t* row = ImageRow(h, y);
    for (int x = 0; x < 4096; ++x, ++v) {
      const uint32_t c = v == 0xFFFFFF ? 0 : v;  // the last pixel repeats black
      row[3 * x + 0] = static_cast<uint8_t>(c >> 16);
      row[3 * x + 1] = static_cast<uint8_t>(c >> 8);
      row[3 * x + 2] = static_cast<uint8_t>(c);
    }
  }
  EXPECT_EQ(FindUnusedColour(h, 0), -1);
  WritePixel(h, 100, 7, 0);  // frees the colour that pixel had
  EXPECT_EQ(FindUnusedColour(h, 0), 7 * 4096 + 100);
}

}  // namespace
}  // namespace segora::testing
