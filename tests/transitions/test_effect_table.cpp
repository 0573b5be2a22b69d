// SPDX-License-Identifier: MIT
// The effect table, the "None" effect and the transition random generator.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "support/fixtures.h"
#include "transitions/effect_harness.h"
#include "transitions/transition.h"

namespace segora {
namespace {

using testing::BlockLeakCheck;
using testing::EffectRun;
using testing::SameImage;

TEST(TransitionTable, RowsInTheirStoredOrder) {
  // The index is what settings, list entries and list files store: the order is fixed.
  const char* const names[kTransitionCount] = {
      "Alpha horizontal bar (opaque)",
      "Alpha horizontal bar (transparent)",
      "Alpha vertical bar (opaque)",
      "Alpha vertical bar (transparent)",
      "Alpha tile (opaque)",
      "Alpha tile (transparent)",
      "Backscatter (horizontal)",
      "Backscatter (vertical)",
      "Burp",
      "Diagonal raster (left)",
      "Diagonal raster (right)",
      "Framework",
      "Hurricane",
      "Liquid metal",
      "None",
      "Paintball",
      "Quad (contract)",
      "Quad (expand)",
      "Quantum singularity",
      "Rollerblind (horizontal)",
      "Rollerblind (vertical)",
      "Silent movie",
      "Soft iris (diamond)",
      "Soft iris (ellipse)",
      "Soft slide (horizontal)",
      "Soft slide (vertical)",
      "Solarize",
      "Spikes (horizontal)",
      "Spikes (vertical)",
      "Spiral in",
      "Spiral out",
      "Submerge",
      "Unplugged TV",
  };
  for (int i = 0; i < kTransitionCount; ++i) {
    EXPECT_STREQ(kTransitionTable[i].name, names[i]) << i;
    EXPECT_EQ(kTransitionTable[i].reserved, 0u) << i;
    EXPECT_EQ(FindTransition(names[i]), i);
  }
  EXPECT_EQ(kTransitionNone, 14);
  EXPECT_EQ(kTransitionTable[kTransitionNone].function, &TransitionNone);
  // Every row has an effect of its own: a missing or copied row shows here.
  for (int i = 0; i < kTransitionCount; ++i) {
    ASSERT_NE(kTransitionTable[i].function, nullptr) << i;
    for (int j = 0; j < i; ++j)
      EXPECT_NE(kTransitionTable[i].function, kTransitionTable[j].function);
  }
}

TEST(TransitionTable, LookupsOutsideTheTable) {
  struct Case {
    int32_t index;
    int expected_row;
  };
  const Case cases[] = {{0, 0},   {32, 32},        {21, 21},       {-1, 14},
                        {33, 14}, {INT32_MAX, 14}, {INT32_MIN, 14}};
  for (const Case& c : cases) {
    EXPECT_EQ(&TransitionForIndex(c.index), &kTransitionTable[c.expected_row]) << c.index;
  }
  EXPECT_EQ(FindTransition("none"), -1);  // exact match only
  EXPECT_EQ(FindTransition("None "), -1);
  EXPECT_EQ(FindTransition(""), -1);
}

ImageHandle MakePaletteImage() {
  uint8_t palette[768];
  for (int i = 0; i < 768; ++i) palette[i] = static_cast<uint8_t>(i * 7);
  ImageHandle grey = CreateImage(11, 5, palette, 8);
  BlockLock lock(grey);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 11; ++x) WritePixel(lock.as<DibHeader>(), x, y, x * 20 + y);
  return grey;
}

TEST(TransitionNone, OneFrameIdenticalToTheCurrentImageWithThePause) {
  // The prepared images are 24-bit, but the copy keeps whatever depth and table it is given.
  for (int kind = 0; kind < 2; ++kind) {
    BlockLeakCheck leaks;
    {
      OwnedBlock image(kind == 0 ? testing::LoadPhotoSampled(2, 8) : MakePaletteImage());
      ASSERT_TRUE(image);
      OwnedBlock original(DuplicateImage(image.get()));
      EffectRun run(TransitionNone, image.get(), image.get(), 123, 7);
      ASSERT_EQ(run.result, 1);
      ASSERT_EQ(run.count(), 1);
      FrameRecord frame{};
      ASSERT_TRUE(ReadFrame(&frame, &run.list, 0));
      EXPECT_NE(frame.image, image.get());
      EXPECT_TRUE(SameImage(frame.image, image.get()));
      EXPECT_TRUE(SameImage(image.get(), original.get()));  // the current image is only read
      EXPECT_EQ(frame.delay, 123);
      EXPECT_EQ(frame.mask, 0u);
      EXPECT_EQ(frame.transparent, -1);
      EXPECT_EQ(BlockLockCount(image.get()), 0);
    }
    EXPECT_EQ(leaks.LeakedBlocks(), 0);
  }
}

// A failed run has appended no frame (fewer than the one frame of a clean run).
TEST(TransitionNone, FailuresAppendNothingAndLeaveNothing) {
  BlockLeakCheck leaks;
  {
    OwnedBlock image(testing::MakeImage24(6, 4, [](int x, int y) { return uint32_t(x * y); }));
    testing::ExpectCleanFailuresAtEveryHook(TransitionNone, image.get(), image.get());
  }
  EXPECT_EQ(leaks.LeakedBlocks(), 0);
}

TEST(TransitionRandom, KnownSequenceAndReseeding) {
  const uint32_t expected[] = {89354660u, 231545197u, 137935121u, 776976126u, 1370574963u};
  SeedRandom(16129);
  for (uint32_t value : expected) EXPECT_EQ(NextRandom(), value);
  // Reseeding clears the whole state, high half included, so a build repeats.
  for (int i = 0; i < 1000; ++i) (void)NextRandom();
  SeedRandom(16129);
  for (uint32_t value : expected) EXPECT_EQ(NextRandom(), value);
  SeedRandom(100);
  EXPECT_NE(NextRandom(), expected[0]);
}

TEST(TransitionRandom, ValuesStayBelowTwoToThe31) {
  SeedRandom(32760);
  uint32_t highest = 0;
  for (int i = 0; i < 100000; ++i) highest = std::max(highest, NextRandom());
  EXPECT_LE(highest, 0x7FFFFFFFu);
  EXPECT_GT(highest, 0x7F000000u);  // the top bit below the mask is reached
}

}  // namespace
}  // namespace segora
