// SPDX-License-Identifier: MIT
// The octree quantizer: exact palettes in order of first appearance, tree depth, hand-worked
// reductions, a plain reference of the whole algorithm compared on random and photographic
// frames, the deepest-level merge, and every failure path.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "image/colour_reference.h"
#include "image/frame_list.h"
#include "image/owned_images.h"
#include "image/palette.h"
#include "image/quantize.h"
#include "image/quantize_internal.h"
#include "support/fixtures.h"
#include "support/scoped_threads.h"

namespace segora {
namespace {

using namespace reference;
using testing::BlockLeakCheck;
using testing::LoadPhotoSampled;
using testing::MakeImage24;

// Owns a frame list for a test.
struct Frames {
  FrameList list;
  ~Frames() { FreeFrameList(&list); }
  void Add(ImageHandle image) { ASSERT_TRUE(AppendFrame(&list, image, 5)); }
};

std::vector<uint32_t> PaletteColours(const uint8_t* palette, int n) {
  std::vector<uint32_t> out;
  for (int i = 0; i < n; ++i)
    out.push_back(Rgb(palette[3 * i], palette[3 * i + 1], palette[3 * i + 2]));
  return out;
}

std::vector<uint32_t> Quantize(const std::vector<ImageHandle>& images, int n,
                               int* result = nullptr) {
  FrameList list;
  for (ImageHandle image : images) {
    ImageHandle copy = DuplicateImage(image);
    EXPECT_TRUE(AppendFrame(&list, copy, 1));
  }
  uint8_t palette[kPaletteBytes];
  std::memset(palette, 0xEE, sizeof palette);
  int colours = n;
  const int ok = QuantizeFrames(&colours, palette, &list);
  FreeFrameList(&list);
  if (result != nullptr) *result = ok;
  EXPECT_EQ(ok, 1);
  for (int i = 3 * colours; i < kPaletteBytes; ++i)
    EXPECT_EQ(palette[i], 0) << "unused entry byte " << i;
  return PaletteColours(palette, colours);
}

using testing::Images;

// ---- Exact palettes -------------------------------------------------------------------------

TEST(QuantizeFrames, FewColoursGiveThemExactlyInOrderOfFirstAppearance) {
  Images images;
  // Top line A B, bottom line C A: the order follows the picture from the top, not the storage.
  const uint32_t A = Rgb(10, 20, 30), B = Rgb(200, 0, 0), C = Rgb(0, 0, 255), D = Rgb(1, 2, 3);
  const uint32_t first[2][2] = {{A, B}, {C, A}};
  images.Add(MakeImage24(2, 2, [&](int x, int y) { return first[y][x]; }));
  images.Add(MakeImage24(3, 1, [&](int x, int) { return x == 1 ? D : B; }));
  BlockLeakCheck leaks;
  EXPECT_EQ(Quantize(images.all, 256), (std::vector<uint32_t>{A, B, C, D}));
  EXPECT_EQ(Quantize(images.all, 4), (std::vector<uint32_t>{A, B, C, D}));
  EXPECT_EQ(leaks.LeakedBlocks(), 0);
}

TEST(QuantizeFrames, SingleColourFrameGivesOneEntry) {
  Images images;
  images.Add(MakeImage24(7, 5, [](int, int) { return Rgb(12, 34, 56); }));
  EXPECT_EQ(Quantize(images.all, 256), (std::vector<uint32_t>{Rgb(12, 34, 56)}));
}

TEST(QuantizeFrames, TwoHundredColoursWithLimit255AreKeptWithoutReduction) {
  Images images;
  // 200 colours over two frames, the second repeating half of the first's and adding its own.
  images.Add(MakeImage24(20, 5, [](int x, int y) { return Rgb(x * 7, y * 40, 3); }));
  images.Add(MakeImage24(20, 10, [](int x, int y) { return Rgb(x * 7, y * 20, 3); }));
  std::vector<uint32_t> expected;
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 20; ++x) expected.push_back(Rgb(x * 7, y * 40, 3));
  for (int y = 1; y < 10; y += 2)
    for (int x = 0; x < 20; ++x) expected.push_back(Rgb(x * 7, y * 20, 3));
  ASSERT_EQ(expected.size(), 200u);
  EXPECT_EQ(Quantize(images.all, 255), expected);
}

TEST(QuantizeFrames, LimitZeroOrAbove256MeansTwoHundredFiftySix) {
  Images images;
  images.Add(MakeImage24(16, 16, [](int x, int y) { return Rgb(x * 16, y * 16, x ^ y); }));
  const auto exact = Quantize(images.all, 256);
  ASSERT_EQ(exact.size(), 256u);
  EXPECT_EQ(Quantize(images.all, 0), exact);
  EXPECT_EQ(Quantize(images.all, 300), exact);
  EXPECT_EQ(Quantize(images.all, -3), exact);
}

TEST(QuantizeFrames, Exactly256ColoursFitA256Palette) {
  // The 256th colour is not the last pixel; the frames still use only 256 colours.
  Images images;
  images.Add(MakeImage24(16, 17, [](int x, int y) { return Rgb(x * 16, (y % 16) * 16, 9); }));
  const auto palette = Quantize(images.all, 256);
  ASSERT_EQ(palette.size(), 256u);
  EXPECT_EQ(palette[255], Rgb(15 * 16, 15 * 16, 9));
  // With one entry fewer the tree has to reduce them.
  const auto reduced = Quantize(images.all, 255);
  EXPECT_LE(reduced.size(), 255u);
  EXPECT_EQ(reduced, RefQuantize(images.all, 255));
}

TEST(QuantizeFrames, EmptyListGivesEmptyPalette) {
  FrameList list;
  uint8_t palette[kPaletteBytes];
  std::memset(palette, 0xEE, sizeof palette);
  int colours = 256;
  ASSERT_EQ(QuantizeFrames(&colours, palette, &list), 1);
  EXPECT_EQ(colours, 0);
  for (uint8_t b : palette) ASSERT_EQ(b, 0);
}

// ---- The tree -------------------------------------------------------------------------------

TEST(TreeDepthForColours, OneLevelPerFactorOfFourClampedToTwoAndEight) {
  const int cases[][2] = {{1, 2},  {2, 2},  {3, 2},   {4, 2},   {15, 2},   {16, 3},
                          {63, 3}, {64, 4}, {255, 4}, {256, 5}, {1024, 6}, {1 << 20, 8}};
  for (const auto& c : cases) EXPECT_EQ(TreeDepthForColours(c[0]), c[1]) << c[0];
}

TEST(QuantizeFrames, HandWorkedTreeWithoutReduction) {
  // Limit 2 gives depth 2. Black, (0, 0, 9) and two whites: three colours, two depth-2 cells.
  // Black and (0, 0, 9) share cell 0-0; its mean blue (9 + 1) / 2 = 5 is rounded half up.
  Images images;
  const uint32_t row[4] = {Rgb(0, 0, 0), Rgb(0, 0, 9), Rgb(255, 255, 255), Rgb(255, 255, 255)};
  images.Add(MakeImage24(4, 1, [&](int x, int) { return row[x]; }));
  EXPECT_EQ(Quantize(images.all, 2), (std::vector<uint32_t>{Rgb(0, 0, 5), Rgb(255, 255, 255)}));
}

TEST(QuantizeFrames, HandWorkedReductionToOneColour) {
  // The same pixels with limit 1: the passes merge by rising error (5467.5: cell 0-0 into its
  // parent; 5953.5: cell 7-7; 23131.5: cell 0 into the root; 24193.5: cell 7) until the root
  // alone holds the four pixels: (510 + 2) / 4 = 128 and (519 + 2) / 4 = 130.
  Images images;
  const uint32_t row[4] = {Rgb(0, 0, 0), Rgb(0, 0, 9), Rgb(255, 255, 255), Rgb(255, 255, 255)};
  images.Add(MakeImage24(4, 1, [&](int x, int) { return row[x]; }));
  EXPECT_EQ(Quantize(images.all, 1), (std::vector<uint32_t>{Rgb(128, 128, 130)}));

  // The same steps on the tree itself: the errors of the hand calculation.
  OwnedColourTree tree;
  ASSERT_TRUE(CreateColourTree(tree.get(), 2));
  {
    BlockLock lock(images.all[0]);
    ASSERT_TRUE(AddFrameColours(tree.get(), lock.as<const DibHeader>()));
  }
  EXPECT_EQ(tree->node_count, 5);
  EXPECT_EQ(tree->colours, 2);
  TreeNode* cell0 = tree->root->children[0];
  TreeNode* cell7 = tree->root->children[7];
  ASSERT_NE(cell0, nullptr);
  ASSERT_NE(cell7, nullptr);
  EXPECT_EQ(tree->root->children_mask, 0x81);
  EXPECT_EQ(cell0->error, 23131.5);
  EXPECT_EQ(cell0->children[0]->error, 5467.5);
  EXPECT_EQ(cell7->error, 24193.5);
  EXPECT_EQ(cell7->children[7]->error, 5953.5);
  // The root took every cell's error as it stood after each run.
  EXPECT_EQ(tree->root->error, 12096.75 + 2976.75 + 23131.5 + 5467.5 + 24193.5 + 5953.5);
  ASSERT_TRUE(ReduceTree(tree.get(), 1));
  EXPECT_EQ(tree->colours, 1);
  EXPECT_EQ(tree->root->children_mask, 0);
  EXPECT_EQ(tree->root->pixel_count, 4);
  EXPECT_EQ(tree->node_count, 1);
  uint8_t palette[kPaletteBytes] = {};
  EXPECT_EQ(ListTreeColours(tree.get(), palette, 1), 1);
  EXPECT_EQ(tree->root->colour_number, 0);
}

TEST(QuantizeFrames, LimitsOf255And256UseDifferentDepths) {
  Images images;
  ImageHandle a = images.Add(LoadPhotoSampled(0, 8));
  ImageHandle b = images.Add(LoadPhotoSampled(1, 8));
  const std::vector<ImageHandle> frames = {a, b};
  const auto p255 = Quantize(frames, 255);
  const auto p256 = Quantize(frames, 256);
  EXPECT_NE(p255, p256);
  EXPECT_EQ(p255, RefQuantize(frames, 255));
  EXPECT_EQ(p256, RefQuantize(frames, 256));
  EXPECT_LE(p255.size(), 255u);
  EXPECT_LE(p256.size(), 256u);
}

TEST(QuantizeFrames, MatchesReferenceOnRandomFrames) {
  std::mt19937 random(7);
  struct Case {
    int frames, width, height, levels, limit;
  };
  // levels: distinct values per channel (few give long runs and shared cells).
  const Case cases[] = {{1, 31, 17, 256, 256}, {2, 40, 9, 256, 255}, {3, 13, 21, 8, 16},
                        {2, 50, 30, 4, 7},     {4, 23, 11, 256, 1},  {1, 64, 64, 256, 100},
                        {2, 33, 19, 6, 200},   {2, 17, 40, 256, 2}};
  for (const Case& c : cases) {
    Images images;
    for (int f = 0; f < c.frames; ++f) {
      images.Add(MakeImage24(c.width, c.height, [&](int, int) {
        const int step = 256 / c.levels;
        return Rgb(static_cast<int>(random() % c.levels) * step,
                   static_cast<int>(random() % c.levels) * step,
                   static_cast<int>(random() % c.levels) * step);
      }));
    }
    EXPECT_EQ(Quantize(images.all, c.limit), RefQuantize(images.all, c.limit))
        << c.frames << " frames " << c.width << "x" << c.height << " limit " << c.limit;
  }
}

TEST(QuantizeFrames, MatchesReferenceOnPhotographicCrossFades) {
  Images images;
  ImageHandle a = images.Add(LoadPhotoSampled(2, 6));
  ImageHandle b = images.Add(LoadPhotoSampled(3, 6));
  std::vector<ImageHandle> frames;
  for (int k = 0; k <= 4; ++k) frames.push_back(images.Add(CrossFade(a, b, k, 4)));
  for (int limit : {256, 255, 64, 17}) {
    const auto palette = Quantize(frames, limit);
    EXPECT_EQ(palette, RefQuantize(frames, limit)) << limit;
    EXPECT_LE(static_cast<int>(palette.size()), limit);
  }
}

// With more threads the frames are classified in ranges whose trees are joined in frame order;
// the palette must be the serial one, whatever the ranges. 40 frames give ranges of 5 frames
// with 2 threads and of 1 frame with 8.
TEST(QuantizeFrames, ParallelClassificationGivesTheSerialPalette) {
  Images images;
  ImageHandle a = images.Add(LoadPhotoSampled(1, 8));
  ImageHandle b = images.Add(LoadPhotoSampled(4, 8));
  std::vector<ImageHandle> fades;
  for (int k = 0; k < 40; ++k) fades.push_back(images.Add(CrossFade(a, b, k, 39)));
  // Few colours, new ones first appearing in later frames and once more than 256 in all: the
  // exact palette's order of first appearance runs across the ranges.
  std::vector<ImageHandle> few, many;
  for (int f = 0; f < 40; ++f) {
    few.push_back(images.Add(
        MakeImage24(9, 3, [&](int x, int y) { return Rgb(6 * f + x, 40 * y, 255 - 6 * f); })));
    many.push_back(
        images.Add(MakeImage24(4, 2, [&](int x, int y) { return Rgb(f, 4 * y + x, 7); })));
  }
  struct Case {
    const char* name;
    const std::vector<ImageHandle>* frames;
    int limit;
  };
  const Case cases[] = {{"fades", &fades, 256}, {"fades", &fades, 255}, {"fades", &fades, 17},
                        {"few", &few, 256},     {"few", &few, 8},       {"many", &many, 256}};
  for (const Case& c : cases) {
    std::vector<uint32_t> serial;
    {
      testing::ScopedThreads threads("1");
      serial = Quantize(*c.frames, c.limit);
    }
    for (const char* n : {"2", "8"}) {
      testing::ScopedThreads threads(n);
      BlockLeakCheck leaks;
      EXPECT_EQ(Quantize(*c.frames, c.limit), serial) << c.name << " " << c.limit << " " << n;
      EXPECT_EQ(leaks.LeakedBlocks(), 0);
    }
  }
}

TEST(ReduceTree, ChildrenThatGoWithTheirParentStillCountInThePass) {
  // Greys 63 and 64 lie 0.5 from the centre of cell 0 (error 2 x 0.75 = 1.5) but 31.5 from
  // their depth-2 cells' centres (2976.75 each). The pass with threshold 1.5 merges cell 0 with
  // both children; they outlived their own visit, so they count in that pass and their error
  // bounds the next threshold.
  struct Case {
    std::vector<uint32_t> pixels;
    int limit;
    std::vector<uint32_t> palette;
    int nodes;
    double threshold;
  };
  const uint32_t g63 = Rgb(63, 63, 63), g64 = Rgb(64, 64, 64), white = Rgb(255, 255, 255);
  const Case cases[] = {
      // Pass 2 leaves white, (255, 255, 160) and the root: 3, but 5 with the two children, so
      // pass 3 (threshold 1984.75, the error of (255, 255, 160)'s cell) merges that cell.
      {{g63, g64, white, Rgb(255, 255, 160)}, 3, {white, Rgb(255, 255, 160), g64}, 3, 1984.75},
      // Two whites (cell error 5953.5): the next threshold after pass 2 is the children's
      // 2976.75, which merges nothing more.
      {{g63, g64, white, white}, 2, {white, g64}, 3, 2976.75},
  };
  for (const Case& c : cases) {
    Images images;
    images.Add(
        MakeImage24(static_cast<int>(c.pixels.size()), 1, [&](int x, int) { return c.pixels[x]; }));
    EXPECT_EQ(Quantize(images.all, c.limit), c.palette) << c.limit;
    OwnedColourTree tree;
    ASSERT_TRUE(CreateColourTree(tree.get(), TreeDepthForColours(c.limit)));
    {
      BlockLock lock(images.all[0]);
      ASSERT_TRUE(AddFrameColours(tree.get(), lock.as<const DibHeader>()));
    }
    EXPECT_EQ(tree->root->children[0]->error, 1.5);
    ASSERT_TRUE(ReduceTree(tree.get(), c.limit));
    EXPECT_EQ(tree->node_count, c.nodes) << c.limit;
    EXPECT_EQ(tree->threshold, c.threshold) << c.limit;
  }
}

TEST(ReduceTree, PassesEndInTheReferenceState) {
  // Every limit from tight to loose on trees of photographs and of random colours: the same
  // count, thresholds, node count and listed colours as the pass-by-pass reference.
  std::mt19937 random(17);
  Images images;
  std::vector<ImageHandle> sources = {images.Add(LoadPhotoSampled(1, 10)),
                                      images.Add(LoadPhotoSampled(3, 9))};
  for (int levels : {3, 7, 256}) {
    sources.push_back(images.Add(MakeImage24(40, 30, [&](int, int) {
      const int step = 255 / (levels - 1);
      return Rgb(static_cast<int>(random() % levels) * step,
                 static_cast<int>(random() % levels) * step,
                 static_cast<int>(random() % levels) * step);
    })));
  }
  // Values next to the centres of large cells: those cells' errors are small and their
  // children's large, so whole subtrees go with a merge, children that outlived their visit
  // included, and such children still count in the pass.
  for (int f = 0; f < 2; ++f) {
    sources.push_back(images.Add(MakeImage24(40, 30, [&](int, int) {
      auto near_centre = [&] { return static_cast<int>(16 * (1 + random() % 15) - random() % 2); };
      return Rgb(near_centre(), near_centre(), near_centre());
    })));
  }
  for (ImageHandle source : sources) {
    for (int limit : {1, 2, 3, 5, 9, 16, 31, 64, 100, 200, 255, 256}) {
      for (int depth : {TreeDepthForColours(limit), 8}) {
        OwnedColourTree tree;
        ASSERT_TRUE(CreateColourTree(tree.get(), depth));
        RefTree ref;
        RefCreate(&ref, depth);
        {
          BlockLock lock(source);
          ASSERT_TRUE(AddFrameColours(tree.get(), lock.as<const DibHeader>()));
        }
        RefAddFrame(&ref, source);
        ASSERT_TRUE(ReduceTree(tree.get(), limit));
        RefReduce(&ref, limit);
        EXPECT_EQ(tree->colours, ref.colours) << limit << " " << depth;
        EXPECT_EQ(tree->node_count, ref.nodes) << limit << " " << depth;
        EXPECT_EQ(tree->threshold, ref.threshold) << limit << " " << depth;
        EXPECT_EQ(tree->next_threshold, ref.next_threshold) << limit << " " << depth;
        uint8_t palette[kPaletteBytes] = {};
        const int n = ListTreeColours(tree.get(), palette, 256);
        std::vector<uint32_t> expected;
        ref.List(ref.root, &expected);
        EXPECT_EQ(PaletteColours(palette, n), expected) << limit << " " << depth;
      }
    }
  }
}

TEST(AddFrameColours, RootErrorAccumulatesInTheReferenceOrder) {
  Images images;
  ImageHandle photo = images.Add(LoadPhotoSampled(4, 5));
  for (int depth : {2, 5, 8}) {
    OwnedColourTree tree;
    ASSERT_TRUE(CreateColourTree(tree.get(), depth));
    RefTree ref;
    RefCreate(&ref, depth);
    for (int pass = 0; pass < 2; ++pass) {
      BlockLock lock(photo);
      ASSERT_TRUE(AddFrameColours(tree.get(), lock.as<const DibHeader>()));
      RefAddFrame(&ref, photo);
    }
    // Bit-for-bit the same double: the same additions in the same order.
    EXPECT_EQ(tree->root->error, ref.root->error) << depth;
    EXPECT_EQ(tree->node_count, ref.nodes) << depth;
    EXPECT_EQ(tree->colours, ref.colours) << depth;
  }
}

TEST(MergeDeepestLevel, RunsAtTheStartOfARowOnceTheNodeLimitIsPassed) {
  // The real limit is out of reach for 256 colours (depth 5 has at most 37449 nodes); a lower
  // limit lets the merge and the shallower classification that follows be compared.
  Images images;
  ImageHandle photo = images.Add(LoadPhotoSampled(5, 4));
  BlockLeakCheck leaks;
  for (int limit : {40, 300, 2000}) {
    OwnedColourTree tree;
    ASSERT_TRUE(CreateColourTree(tree.get(), 8));
    tree->node_limit = limit;
    RefTree ref;
    RefCreate(&ref, 8);
    ref.limit = limit;
    {
      BlockLock lock(photo);
      ASSERT_TRUE(AddFrameColours(tree.get(), lock.as<const DibHeader>()));
    }
    RefAddFrame(&ref, photo);
    EXPECT_LT(tree->depth, 8) << limit;
    EXPECT_EQ(tree->depth, ref.depth) << limit;
    EXPECT_EQ(tree->node_count, ref.nodes) << limit;
    EXPECT_EQ(tree->colours, ref.colours) << limit;
    EXPECT_EQ(tree->root->error, ref.root->error) << limit;
    ASSERT_TRUE(ReduceTree(tree.get(), 50));
    RefReduce(&ref, 50);
    uint8_t palette[kPaletteBytes] = {};
    const int n = ListTreeColours(tree.get(), palette, 50);
    std::vector<uint32_t> expected;
    ref.List(ref.root, &expected);
    EXPECT_EQ(PaletteColours(palette, n), expected) << limit;
  }
  EXPECT_EQ(leaks.LeakedBlocks(), 0);
}

TEST(MergeDeepestLevel, MovesCountsAndSumsToTheParents) {
  Images images;
  const uint32_t row[3] = {Rgb(0, 0, 0), Rgb(1, 1, 1), Rgb(255, 0, 0)};
  images.Add(MakeImage24(3, 1, [&](int x, int) { return row[x]; }));
  OwnedColourTree tree;
  ASSERT_TRUE(CreateColourTree(tree.get(), 8));
  {
    BlockLock lock(images.all[0]);
    ASSERT_TRUE(AddFrameColours(tree.get(), lock.as<const DibHeader>()));
  }
  // Black and (1, 1, 1) part only at level 8.
  EXPECT_EQ(tree->node_count, 1 + 8 + 1 + 8);
  MergeDeepestLevel(tree.get());
  EXPECT_EQ(tree->node_count, 1 + 7 + 7);
  TreeNode* node = tree->root;
  for (int level = 1; level < 8; ++level) node = node->children[0];
  EXPECT_EQ(node->level, 7);
  EXPECT_EQ(node->children_mask, 0);
  EXPECT_EQ(node->pixel_count, 2);
  EXPECT_EQ(node->red_sum, 1);
  EXPECT_EQ(node->blue_sum, 1);
}

// ---- Failures -------------------------------------------------------------------------------

TEST(QuantizeFrames, EveryAllocationAndLockFailureIsReportedAndReleased) {
  Images images;
  // Enough colours for several node blocks.
  std::mt19937 random(3);
  for (int f = 0; f < 2; ++f)
    images.Add(
        MakeImage24(60, 50, [&](int, int) { return static_cast<uint32_t>(random() & 0xFFFFFF); }));
  const auto expected = RefQuantize(images.all, 256);
  FrameList list;
  for (ImageHandle image : images.all) ASSERT_TRUE(AppendFrame(&list, DuplicateImage(image), 1));

  for (int kind = 0; kind < 2; ++kind) {
    for (int n = 1;; ++n) {
      BlockLeakCheck leaks;
      if (kind == 0)
        FailNthAllocation(n);
      else
        FailNthLock(n);
      uint8_t palette[kPaletteBytes];
      int colours = 256;
      const int ok = QuantizeFrames(&colours, palette, &list);
      FailNthAllocation(0);
      FailNthLock(0);
      EXPECT_EQ(leaks.LeakedBlocks(), 0) << kind << " " << n;
      if (ok) {
        EXPECT_EQ(PaletteColours(palette, colours), expected);
        EXPECT_GT(n, 3);  // the list, the tree and the frames need several blocks and locks
        break;
      }
      ASSERT_LT(n, 1000);
    }
  }
  FreeFrameList(&list);
}

TEST(QuantizeFrames, FramesOtherThan24BitsAreRefused) {
  BlockLeakCheck leaks;
  {
    Frames frames;
    frames.Add(MakeImage24(4, 4, [](int, int) { return 0u; }));
    frames.Add(CreateImage(4, 4, nullptr, 8));
    uint8_t palette[kPaletteBytes];
    int colours = 256;
    EXPECT_EQ(QuantizeFrames(&colours, palette, &frames.list), 0);
  }
  EXPECT_EQ(leaks.LeakedBlocks(), 0);
}

}  // namespace
}  // namespace segora
