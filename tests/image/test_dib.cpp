// SPDX-License-Identifier: MIT
// The packed image layout: header, table and row sizes per depth, the pixel encodings, bounds,
// and sizes that cannot be represented.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "support/fixtures.h"

namespace segora::testing {
namespace {

TEST(ImageLayout, CreateImageSizesAndHeaderPerRequestedDepth) {
  const struct {
    int width, height, requested_bits;
    int bits;
    uint32_t stride, colours;
    size_t block;
  } cases[] = {
      {3, 2, 24, 24, 12, 0, 40 + 24},       {3, 2, 1, 1, 4, 2, 40 + 8 + 8},
      {3, 2, 2, 4, 4, 16, 40 + 64 + 8},     {3, 2, 16, 24, 12, 0, 40 + 24},
      {3, 2, 0, 32, 12, 0, 40 + 24},        {33, 1, 1, 1, 8, 2, 40 + 8 + 8},
      {5, 3, 7, 8, 8, 256, 40 + 1024 + 24},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << c.width << "x" << c.height << " bits " << c.requested_bits);
    OwnedBlock image(CreateImage(c.width, c.height, nullptr, c.requested_bits));
    ASSERT_TRUE(image);
    EXPECT_EQ(BlockSize(image.get()), c.block);
    BlockLock lock(image.get());
    const auto* h = lock.as<const DibHeader>();
    EXPECT_EQ(h->header_size, 40u);
    EXPECT_EQ(h->bits, c.bits);
    EXPECT_EQ(h->planes, 1);
    EXPECT_EQ(h->image_size, c.stride * c.height);
    EXPECT_EQ(h->colours_used, c.colours);
    EXPECT_EQ(h->colours_important, c.colours);
    EXPECT_EQ(ImageStride(c.width, c.bits), c.stride);
  }
}

TEST(ImageLayout, PixelEncodingsAndBounds) {
  OwnedBlock image(CreateImage(3, 2, nullptr, 24));
  BlockLock lock(image.get());
  auto* h = lock.as<DibHeader>();
  // Line 0 is the last row of the block; bytes blue, green, red.
  uint8_t* bottom_row_in_block = ImagePixels(h);
  EXPECT_EQ(ImageRow(h, 1), bottom_row_in_block);
  WritePixel(h, 0, 0, 0x00102030);
  const uint8_t* top = ImageRow(h, 0);
  EXPECT_EQ(top, bottom_row_in_block + 12);
  EXPECT_EQ((std::vector<int>{top[0], top[1], top[2]}), (std::vector<int>{0x10, 0x20, 0x30}));
  EXPECT_EQ(ReadPixel(h, 0, 0), 0x00102030u);
  EXPECT_EQ(ReadPixelOpaque(h, 0, 0), 0xFF102030u);
  EXPECT_EQ(ReadPixel(h, 3, 0), kNoPixel);
  EXPECT_EQ(ReadPixel(h, 0, -1), kNoPixel);

  OwnedBlock copy(DuplicateImage(image.get()));
  WritePixel(h, 3, 0, 0x00FFFFFF);
  WritePixel(h, 0, -1, 0x00FFFFFF);
  WritePixel(h, -1, 1, 0x00FFFFFF);
  EXPECT_TRUE(SameImage(image.get(), copy.get()));

  OwnedBlock four(CreateImage(2, 1, nullptr, 4));
  BlockLock four_lock(four.get());
  auto* h4 = four_lock.as<DibHeader>();
  WritePixel(h4, 1, 0, 0x5);
  WritePixel(h4, 0, 0, 0x123);
  EXPECT_EQ(ImageRow(h4, 0)[0], 0x35);
  EXPECT_EQ(ReadPixelOpaque(h4, 0, 0), 3u);  // only 24-bit pixels get an alpha
}

TEST(ImageLayout, StoredBytesOfEachDepthAsTheHostReadsThem) {
  // One pixel written into a cleared 10 x 1 image: the bytes of the row afterwards, and what
  // reads back. 1 bit is most significant bit first; 32 bits keep alpha in the fourth byte.
  const struct {
    int bits, x;
    uint32_t value, read_back;
    std::vector<int> row;  // the first row bytes
  } cases[] = {
      {1, 0, 0xFFFFFFFF, 1, {0x80, 0x00}},
      {1, 9, 3, 1, {0x00, 0x40}},
      {1, 7, 2, 0, {0x00, 0x00}},  // only bit 0 of the value is stored
      {4, 3, 0xAB, 0xB, {0x00, 0x0B}},
      {8, 2, 0x1FF, 0xFF, {0x00, 0x00, 0xFF}},
      {24, 1, 0xAA102030, 0x102030, {0, 0, 0, 0x10, 0x20, 0x30}},
      {32, 1, 0xAA102030, 0xAA102030, {0, 0, 0, 0, 0x10, 0x20, 0x30, 0xAA}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.bits << " bits at " << c.x);
    OwnedBlock image(CreateImage(10, 1, nullptr, c.bits));
    BlockLock lock(image.get());
    auto* h = lock.as<DibHeader>();
    WritePixel(h, c.x, 0, c.value);
    const uint8_t* row = ImageRow(h, 0);
    EXPECT_EQ(std::vector<int>(row, row + c.row.size()), c.row);
    EXPECT_EQ(ReadPixel(h, c.x, 0), c.read_back);
  }
}

TEST(ImageLayout, ColourTableQuadsComeFromTheRgbPalette) {
  EXPECT_EQ(
      (std::vector<int>{SupportedDepth(1), SupportedDepth(2), SupportedDepth(4), SupportedDepth(5),
                        SupportedDepth(8), SupportedDepth(9), SupportedDepth(24),
                        SupportedDepth(25), SupportedDepth(0), SupportedDepth(-3)}),
      (std::vector<int>{1, 4, 4, 8, 8, 24, 24, 32, 32, 32}));
  uint8_t palette[768];
  for (int i = 0; i < 768; ++i) palette[i] = static_cast<uint8_t>(i * 5 + 1);
  OwnedBlock image(CreateImage(2, 2, palette, 4));
  BlockLock lock(image.get());
  const auto* h = lock.as<const DibHeader>();
  const uint8_t* table = ImageColourTable(h);
  // Entry 1: red palette[3], green palette[4], blue palette[5] stored as blue, green, red, 0.
  EXPECT_EQ((std::vector<int>{table[4], table[5], table[6], table[7]}),
            (std::vector<int>{palette[5], palette[4], palette[3], 0}));
  uint8_t back[768];
  std::memset(back, 0xEE, sizeof back);
  EXPECT_EQ(GetImagePalette(h, back), 16);
  EXPECT_EQ(std::memcmp(back, palette, 48), 0);
  for (int i = 48; i < 768; ++i) ASSERT_EQ(back[i], 0) << i;
  OwnedBlock deep(CreateImage(2, 2, palette, 24));
  BlockLock deep_lock(deep.get());
  EXPECT_EQ(GetImagePalette(deep_lock.as<const DibHeader>(), back), 0);
  EXPECT_EQ(back[0], 0);
}

TEST(ImageLayout, SizesThatCannotBeRepresentedAreRefused) {
  const struct {
    int32_t width, height;
    int bits;
    size_t expected;
  } cases[] = {
      {3, 2, 24, 64},          {0, 0, 8, 40 + 1024},     {-1, 2, 24, 0},
      {2, -1, 24, 0},          {0x08000000, 1, 32, 0},    // the 32-bit row length would wrap to 0
      {0x07FFFFFF, 0, 32, 40}, {0x10000, 0x10001, 8, 0},  // pixel bytes past 4 GiB
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CheckedImageBlockSize(c.width, c.height, c.bits), c.expected)
        << c.width << "x" << c.height << "x" << c.bits;
  }
  BlockLeakCheck leaks;
  EXPECT_EQ(CreateImage(0x08000000, 1, nullptr, 32), 0u);
  EXPECT_EQ(CreateImage(-4, 4, nullptr, 8), 0u);
  EXPECT_EQ(leaks.LeakedBlocks(), 0);
}

TEST(ImageLayout, ScreenDepthIsTrueColourWithoutADisplayLayer) {
  EXPECT_EQ(ScreenDepth(), 24);
}

}  // namespace
}  // namespace segora::testing
