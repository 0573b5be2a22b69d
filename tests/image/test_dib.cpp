// The packed image layout: header, table and row sizes per depth, the pixel encodings, bounds,
// and sizes that cannot be represented.
#include <gtest/gtest.h>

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
