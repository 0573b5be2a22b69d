// SPDX-License-Identifier: MIT
// The check on images that arrive from a host: every malformed header and every block too short
// for what its header claims is refused before a pixel is read.
#include <gtest/gtest.h>

#include <functional>

#include "support/fixtures.h"

namespace segora::testing {
namespace {

// A well-formed 5 x 3 image of the depth, then the case's change to its header or block.
struct HostImageCase {
  const char* what;
  int bits;
  std::function<void(DibHeader*)> change;
  long size_change;  // bytes added to (or taken from) the block
  int expected;
};

const HostImageCase kCases[] = {
    {"valid 1 bit", 1, nullptr, 0, 1},
    {"valid 4 bits", 4, nullptr, 0, 1},
    {"valid 8 bits", 8, nullptr, 0, 1},
    {"valid 24 bits", 24, nullptr, 0, 1},
    {"valid 32 bits", 32, nullptr, 0, 1},
    {"block longer than needed", 8, nullptr, 100, 1},
    {"colours-used and image-size fields are not relied on", 8,
     [](DibHeader* h) {
       h->colours_used = 0;
       h->colours_important = 0;
       h->image_size = 0;
     },
     0, 1},
    {"header size 12", 24, [](DibHeader* h) { h->header_size = 12; }, 0, 0},
    {"header size 124", 24, [](DibHeader* h) { h->header_size = 124; }, 0, 0},
    {"planes 0", 24, [](DibHeader* h) { h->planes = 0; }, 0, 0},
    {"planes 2", 8, [](DibHeader* h) { h->planes = 2; }, 0, 0},
    {"depth 16", 24, [](DibHeader* h) { h->bits = 16; }, 0, 0},
    {"depth 2", 4, [](DibHeader* h) { h->bits = 2; }, 0, 0},
    {"depth 0", 32, [](DibHeader* h) { h->bits = 0; }, 0, 0},
    {"compression 1", 8, [](DibHeader* h) { h->compression = 1; }, 0, 0},
    {"compression 3", 32, [](DibHeader* h) { h->compression = 3; }, 0, 0},
    {"width 0", 24, [](DibHeader* h) { h->width = 0; }, 0, 0},
    {"negative width", 24, [](DibHeader* h) { h->width = -5; }, 0, 0},
    {"height 0", 24, [](DibHeader* h) { h->height = 0; }, 0, 0},
    {"negative height (top-down rows)", 24, [](DibHeader* h) { h->height = -3; }, 0, 0},
    {"block one byte short, 24 bits", 24, nullptr, -1, 0},
    {"block one byte short, 1 bit", 1, nullptr, -1, 0},
    {"8-bit block without room for its table", 8, nullptr, -1024, 0},
    {"width larger than the block", 24, [](DibHeader* h) { h->width = 6; }, 0, 0},
    {"huge width x height", 24,
     [](DibHeader* h) {
       h->width = 0x7FFFFFFF;
       h->height = 0x7FFFFFFF;
     },
     0, 0},
    // 2^27 pixels of 32 bits are 2^32 bits: a row length that wraps to 0 in 32 bits must not
    // pass for a row that fits the block.
    {"row length wrapping 32 bits", 32, [](DibHeader* h) { h->width = 0x08000000; }, 0, 0},
    {"image bytes beyond 32 bits", 8,
     [](DibHeader* h) {
       h->width = 0x10000;
       h->height = 0x10001;
     },
     0, 0},
};

TEST(ValidateHostImage, RefusesEveryMalformedImage) {
  for (const HostImageCase& c : kCases) {
    SCOPED_TRACE(c.what);
    OwnedBlock image(CreateImage(5, 3, nullptr, c.bits));
    ASSERT_TRUE(image);
    if (c.change) {
      BlockLock lock(image.get());
      c.change(lock.as<DibHeader>());
    }
    if (c.size_change != 0) {
      const size_t size =
          static_cast<size_t>(static_cast<long>(BlockSize(image.get())) + c.size_change);
      const BlockHandle resized = ResizeBlock(image.get(), size, kBlockMovable | kBlockZeroInit);
      ASSERT_NE(resized, 0u);
      (void)image.release();
      image.reset(resized);
    }
    EXPECT_EQ(ValidateHostImage(image.get()), c.expected);
    EXPECT_EQ(BlockLockCount(image.get()), 0);
  }
}

TEST(ValidateHostImage, RefusesBlocksShorterThanAHeaderAndStaleHandles) {
  for (size_t size : {size_t{0}, size_t{1}, size_t{39}}) {
    OwnedBlock block(AllocBlock(kBlockMovable | kBlockZeroInit, size));
    ASSERT_TRUE(block);
    EXPECT_EQ(ValidateHostImage(block.get()), 0) << size;
  }
  const BlockHandle stale = CreateImage(2, 2, nullptr, 24);
  FreeBlock(stale);
  EXPECT_EQ(ValidateHostImage(stale), 0);
  EXPECT_EQ(ValidateHostImage(0), 0);
}

TEST(ValidateHostImage, RefusesWhenTheBlockCannotBeLocked) {
  OwnedBlock image(CreateImage(5, 3, nullptr, 24));
  FailNthLock(1);
  EXPECT_EQ(ValidateHostImage(image.get()), 0);
  FailNthLock(0);
  EXPECT_EQ(ValidateHostImage(image.get()), 1);
}

}  // namespace
}  // namespace segora::testing
