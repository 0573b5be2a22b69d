// SPDX-License-Identifier: MIT
// The row-based image operations against their per-pixel definitions, byte for byte, on random
// images of every depth, odd widths and rectangles partly or wholly outside.
#include <gtest/gtest.h>

#include <random>

#include "image/image_reference.h"
#include "support/fixtures.h"

namespace segora::testing {
namespace {

// Runs each operation and its Ref counterpart on the same input and requires equal results: whole
// images through SameImage, or one number for the colour search. Operations that return an image
// are compared directly. CopyPixelRect and TintImage change their image in place, so the reference
// works on a duplicate taken before the call. Seeded generators supply the images and arguments,
// apart from the photograph at the end. The order of this table matters: the unreadable depth
// stays last, so a draw from 0 to 4 leaves it out where the image is written to.
constexpr int kDepths[] = {1, 4, 8, 24, 32, kUnreadableDepth};
// DIB rows are padded to four bytes, so these widths end rows at different places: at 1 bit, 31
// pixels fit in 4 bytes, while 33 need 5 and are padded to 8.
constexpr int kWidths[] = {1, 2, 3, 5, 7, 8, 9, 13, 16, 17, 31, 33};

// Both ends can be drawn, so index callers pass the size minus one, and lo must not exceed hi.
int Pick(std::mt19937& rng, int lo, int hi) {  // inclusive
  return std::uniform_int_distribution<int>(lo, hi)(rng);
}

// Keeps the size beside the block so that tests can choose offsets and print traces without
// locking the image.
struct RandomImage {
  OwnedBlock block;
  int width, height, bits;
};

RandomImage MakeRandom(std::mt19937& rng, int bits) {
  const int w = kWidths[Pick(rng, 0, std::size(kWidths) - 1)];
  const int h = Pick(rng, 1, 6);
  return {OwnedBlock(MakeRandomImage(rng, w, h, bits)), w, h, bits};
}

// Rectangles inside, straddling every edge, wholly outside and empty.
ImageRect RandomRect(std::mt19937& rng, int width, int height) {
  // For width 5, left runs from -5 to 7 and the extent from 0 to 14. So -5..9 covers the whole
  // image, 6..8 lies outside it, and extent 0 is empty.
  const int left = Pick(rng, -5, width + 2), top = Pick(rng, -4, height + 2);
  return {left, top, left + Pick(rng, 0, width + 9), top + Pick(rng, 0, height + 6)};
}

// All 32 bits are random, so the byte above the three colour channels is usually set, and
// operation and reference must treat it alike.
uint32_t RandomFill(std::mt19937& rng) {
  return static_cast<uint32_t>(rng());
}

TEST(ImageOpsMatchReference, CropImageAndCropImageFill) {
  // The fixed seed repeats the same trials on each run with a given standard library. An added
  // draw shifts the inputs of all the trials after it.
  std::mt19937 rng(11);
  for (int bits : kDepths) {
    for (int trial = 0; trial < 60; ++trial) {
      RandomImage source = MakeRandom(rng, bits);
      const ImageRect r = RandomRect(rng, source.width, source.height);
      const uint32_t fill = RandomFill(rng);
      // The inputs exist only as random draws, so the trace is what identifies a failing trial.
      SCOPED_TRACE(::testing::Message()
                   << "bits " << bits << " size " << source.width << "x" << source.height
                   << " rect " << r.left << "," << r.top << "," << r.right << "," << r.bottom);
      OwnedBlock crop(CropImage(source.block.get(), r));
      OwnedBlock crop_ref(RefCrop(source.block.get(), r, false, 0));
      // Empty rectangles and those wholly outside must also give an image, not a null handle.
      ASSERT_TRUE(crop && crop_ref);
      EXPECT_TRUE(SameImage(crop.get(), crop_ref.get()));
      OwnedBlock filled(CropImageFill(source.block.get(), r, fill));
      OwnedBlock filled_ref(RefCrop(source.block.get(), r, true, fill));
      ASSERT_TRUE(filled && filled_ref);
      EXPECT_TRUE(SameImage(filled.get(), filled_ref.get()));
    }
  }
}

TEST(ImageOpsMatchReference, PlaceOnCanvas) {
  std::mt19937 rng(12);
  for (int bits : kDepths) {
    for (int trial = 0; trial < 60; ++trial) {
      RandomImage source = MakeRandom(rng, bits);
      const int cw = Pick(rng, 1, 40), ch = Pick(rng, 1, 9);
      // With a source 5 wide on a canvas 10 wide, x runs from -7 to 11; up to -5 and from 10 on,
      // no source column reaches the canvas.
      const int x = Pick(rng, -source.width - 2, cw + 1), y = Pick(rng, -source.height - 2, ch + 1);
      const uint32_t fill = RandomFill(rng);
      SCOPED_TRACE(::testing::Message()
                   << "bits " << bits << " source " << source.width << "x" << source.height
                   << " canvas " << cw << "x" << ch << " at " << x << "," << y);
      OwnedBlock fast(PlaceOnCanvas(source.block.get(), fill, cw, ch, x, y));
      OwnedBlock slow(RefPlaceOnCanvas(source.block.get(), fill, cw, ch, x, y));
      ASSERT_TRUE(fast && slow);
      EXPECT_TRUE(SameImage(fast.get(), slow.get()));
    }
  }
}

TEST(ImageOpsMatchReference, PlaceOnCanvasWithExtremeOffsetsIsAllFill) {
  std::mt19937 rng(13);
  OwnedBlock source(MakeRandomImage(rng, 5, 3, 8));
  // Adding the source size to INT32_MAX does not fit in an int, so clipping must cope without that
  // sum. Each pair pushes one axis out and leaves the other at 0.
  const int offsets[][2] = {{INT32_MIN, 0}, {INT32_MAX, 0}, {0, INT32_MIN}, {0, INT32_MAX}};
  for (const auto& o : offsets) {
    // The arguments after the source are fill 7, then a canvas of 6 by 4, then the offsets.
    OwnedBlock fast(PlaceOnCanvas(source.get(), 7, 6, 4, o[0], o[1]));
    OwnedBlock slow(RefPlaceOnCanvas(source.get(), 7, 6, 4, o[0], o[1]));
    ASSERT_TRUE(fast && slow);
    EXPECT_TRUE(SameImage(fast.get(), slow.get())) << o[0] << "," << o[1];
  }
}

TEST(ImageOpsMatchReference, ConvertTo24) {
  std::mt19937 rng(14);
  // The list includes 24 bits itself and the unreadable depth; both must still yield an image.
  for (int bits : kDepths) {
    for (int trial = 0; trial < 40; ++trial) {
      RandomImage source = MakeRandom(rng, bits);
      SCOPED_TRACE(::testing::Message()
                   << "bits " << bits << " size " << source.width << "x" << source.height);
      OwnedBlock fast(ConvertTo24(source.block.get()));
      OwnedBlock slow(RefConvertTo24(source.block.get()));
      ASSERT_TRUE(fast && slow);
      EXPECT_TRUE(SameImage(fast.get(), slow.get()));
    }
  }
}

TEST(ImageOpsMatchReference, MixByMaskOverMixedDepthsAndSizes) {
  std::mt19937 rng(15);
  for (int trial = 0; trial < 300; ++trial) {
    // Three independent draws from six depths make 216 combinations, so the 300 trials sample them
    // and do not promise to cover each one.
    const int ba = kDepths[Pick(rng, 0, 5)], bb = kDepths[Pick(rng, 0, 5)],
              bm = kDepths[Pick(rng, 0, 5)];
    RandomImage a = MakeRandom(rng, ba), b = MakeRandom(rng, bb), m = MakeRandom(rng, bm);
    SCOPED_TRACE(::testing::Message() << "depths " << ba << "/" << bb << "/" << bm << " sizes "
                                      << a.width << "x" << a.height << ", " << b.width << "x"
                                      << b.height << ", " << m.width << "x" << m.height);
    OwnedBlock fast(MixByMask(a.block.get(), b.block.get(), m.block.get()));
    OwnedBlock slow(RefMixByMask(a.block.get(), b.block.get(), m.block.get()));
    ASSERT_TRUE(fast && slow);
    EXPECT_TRUE(SameImage(fast.get(), slow.get()));
  }
}

TEST(ImageOpsMatchReference, CopyPixelRectSameAndMixedDepths) {
  std::mt19937 rng(16);
  for (int trial = 0; trial < 600; ++trial) {
    // The source may have the unreadable depth but the destination never does: a free draw stops
    // at index 4, and otherwise 24 replaces it. With a source of 8 bits, at least three trials in
    // four are expected to copy 8 to 8.
    const int sb = kDepths[Pick(rng, 0, 5)];
    // Mostly the same depth, which takes the row loops; sometimes another one.
    const int db =
        Pick(rng, 0, 3) == 0 ? kDepths[Pick(rng, 0, 4)] : (sb == kUnreadableDepth ? 24 : sb);
    RandomImage source = MakeRandom(rng, sb), dest = MakeRandom(rng, db);
    // Taken before the copy, so that a stray write outside the target rectangle shows up as a
    // difference too.
    OwnedBlock expected(DuplicateImage(dest.block.get()));
    const int dx = Pick(rng, -6, dest.width + 1), dy = Pick(rng, -4, dest.height + 1);
    const int sx = Pick(rng, -6, source.width + 1), sy = Pick(rng, -4, source.height + 1);
    // Sizes go past the largest image, 33 by 6, so a copy can overrun both images; 0 makes it
    // empty. The call must return 1 in these cases too.
    const int w = Pick(rng, 0, 40), h = Pick(rng, 0, 9);
    SCOPED_TRACE(::testing::Message()
                 << "depths " << sb << "->" << db << " src " << source.width << "x" << source.height
                 << " dst " << dest.width << "x" << dest.height << " " << w << "x" << h << " from "
                 << sx << "," << sy << " to " << dx << "," << dy);
    {
      BlockLock ls(source.block.get()), ld(dest.block.get()), le(expected.get());
      EXPECT_EQ(CopyPixelRect(ld.as<DibHeader>(), dx, dy, ls.as<const DibHeader>(), sx, sy, w, h),
                1);
      RefCopyPixelRect(le.as<DibHeader>(), dx, dy, ls.as<const DibHeader>(), sx, sy, w, h);
    }
    EXPECT_TRUE(SameImage(dest.block.get(), expected.get()));
  }
}

// Within one image the definition's order of reads and writes decides the result; an
// overlapping copy must give exactly what the per-pixel order gives.
TEST(ImageOpsMatchReference, CopyPixelRectWithinOneImage) {
  std::mt19937 rng(17);
  for (int trial = 0; trial < 200; ++trial) {
    // The image is also the destination here, so the unreadable depth is left out.
    const int bits = kDepths[Pick(rng, 0, 4)];
    RandomImage image = MakeRandom(rng, bits);
    OwnedBlock expected(DuplicateImage(image.block.get()));
    // Small offsets keep the source and target areas overlapping in many trials.
    const int dx = Pick(rng, -2, 3), dy = Pick(rng, -2, 2), sx = Pick(rng, -2, 3),
              sy = Pick(rng, -2, 2);
    const int w = Pick(rng, 0, image.width + 2), h = Pick(rng, 0, image.height + 2);
    {
      // Each side reads and writes its own block. If the reference read from the first image, it
      // would see pixels that CopyPixelRect had already changed.
      BlockLock li(image.block.get()), le(expected.get());
      EXPECT_EQ(CopyPixelRect(li.as<DibHeader>(), dx, dy, li.as<const DibHeader>(), sx, sy, w, h),
                1);
      RefCopyPixelRect(le.as<DibHeader>(), dx, dy, le.as<const DibHeader>(), sx, sy, w, h);
    }
    EXPECT_TRUE(SameImage(image.block.get(), expected.get())) << "bits " << bits;
  }
}

TEST(ImageOpsMatchReference, TintImage) {
  std::mt19937 rng(18);
  for (int bits : kDepths) {
    for (int trial = 0; trial < 30; ++trial) {
      RandomImage image = MakeRandom(rng, bits);
      // TintImage reports no result, so the duplicate tinted by the reference is the only evidence
      // of what it did.
      OwnedBlock expected(DuplicateImage(image.block.get()));
      const uint32_t tint = RandomFill(rng);
      {
        BlockLock li(image.block.get()), le(expected.get());
        TintImage(li.as<DibHeader>(), tint);
        RefTintImage(le.as<DibHeader>(), tint);
      }
      EXPECT_TRUE(SameImage(image.block.get(), expected.get())) << "bits " << bits;
    }
  }
}

TEST(ImageOpsMatchReference, FindUnusedColour) {
  std::mt19937 rng(19);
  for (int trial = 0; trial < 200; ++trial) {
    const int bits = kDepths[Pick(rng, 0, 5)];
    RandomImage image = MakeRandom(rng, bits);
    // Both searches read through this pointer, so the lock lasts for the whole trial. Being
    // declared after the image, it is released before the block is freed.
    BlockLock lock(image.block.get());
    auto* h = lock.as<DibHeader>();
    // Crowd the low colours so the answer is not simply 0.
    const uint32_t range = static_cast<uint32_t>(Pick(rng, 1, 300));
    if (bits > 8) {
      for (int y = 0; y < h->height; ++y)
        for (int x = 0; x < h->width; ++x) WritePixel(h, x, y, rng() % range | (rng() << 24));
    } else {
      uint8_t* table = ImageColourTable(h);
      for (uint32_t i = 0; i < ColourTableEntries(bits); ++i) {
        // The colour has red in its low byte, while the table stores blue, green, red. For v = 299
        // (0x12B), byte 2 gets 0x2B, byte 1 gets 1 and byte 0 gets 0.
        const uint32_t v = rng() % range;
        table[4 * i + 2] = static_cast<uint8_t>(v);
        table[4 * i + 1] = static_cast<uint8_t>(v >> 8);
        table[4 * i + 0] = static_cast<uint8_t>(v >> 16);
      }
    }
    // A count of -1 goes to the search as it is but to the reference as 0, so a negative count
    // must act like zero.
    const int count = Pick(rng, -1, static_cast<int>(ColourTableEntries(bits)));
    EXPECT_EQ(FindUnusedColour(h, count), RefFindUnusedColour(h, count < 0 ? 0 : count))
        << "bits " << bits << " count " << count;
  }
}

// Sample photographs through the same comparisons: real content, the 640-pixel width.
TEST(ImageOpsMatchReference, PhotoConversionAndPlacement) {
  OwnedBlock photo(LoadPhotoSampled(2, 3));
  ASSERT_TRUE(photo);
  OwnedBlock converted(ConvertTo24(photo.get()));
  OwnedBlock converted_ref(RefConvertTo24(photo.get()));
  ASSERT_TRUE(converted && converted_ref);
  EXPECT_TRUE(SameImage(converted.get(), converted_ref.get()));
  // Every third pixel of 640 gives a width of 214, so x = 18 centres the photograph on the canvas,
  // and y = -3 pushes its first three rows off the edge.
  OwnedBlock placed(PlaceOnCanvas(photo.get(), 0x00336699, 250, 180, (250 - 214) / 2, -3));
  OwnedBlock placed_ref(RefPlaceOnCanvas(photo.get(), 0x00336699, 250, 180, (250 - 214) / 2, -3));
  ASSERT_TRUE(placed && placed_ref);
  EXPECT_TRUE(SameImage(placed.get(), placed_ref.get()));
}

}  // namespace
}  // namespace segora::testing
