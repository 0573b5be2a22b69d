// SPDX-License-Identifier: MIT
// Every allocation and lock failure inside the image operations: the operation returns 0, holds
// no lock and leaves no block behind; once nothing fails it gives the same image as always.
#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "image/image_reference.h"
#include "support/fixtures.h"

namespace segora::testing {
namespace {

struct Inputs {
  OwnedBlock a, b, mask;
};

Inputs MakeInputs() {
  std::mt19937 rng(5);
  return {OwnedBlock(MakeRandomImage(rng, 9, 4, 24)), OwnedBlock(MakeRandomImage(rng, 7, 3, 8)),
          OwnedBlock(MakeRandomImage(rng, 9, 4, 4))};
}

struct Operation {
  const char* name;
  std::function<ImageHandle(const Inputs&)> run;
};

const Operation kOperations[] = {
    {"CreateImage", [](const Inputs&) { return CreateImage(5, 3, nullptr, 8); }},
    {"DuplicateImage", [](const Inputs& in) { return DuplicateImage(in.b.get()); }},
    {"CropImage",
     [](const Inputs& in) {
       return CropImage(in.b.get(), {-1, 1, 5, 4});
     }},
    {"CropImageFill",
     [](const Inputs& in) {
       return CropImageFill(in.a.get(), {2, -1, 12, 3}, 0x00123456);
     }},
    {"ConvertTo24 (8 bits)", [](const Inputs& in) { return ConvertTo24(in.b.get()); }},
    {"ConvertTo24 (4 bits)", [](const Inputs& in) { return ConvertTo24(in.mask.get()); }},
    {"PlaceOnCanvas",
     [](const Inputs& in) { return PlaceOnCanvas(in.a.get(), 0x00FF00FF, 12, 6, 1, 1); }},
    {"MixByMask",
     [](const Inputs& in) { return MixByMask(in.a.get(), in.b.get(), in.mask.get()); }},
};

bool NoLocksHeld(const Inputs& in) {
  return BlockLockCount(in.a.get()) == 0 && BlockLockCount(in.b.get()) == 0 &&
         BlockLockCount(in.mask.get()) == 0;
}

// Fails the n-th allocation (or lock) for n = 1, 2, ... until the operation gets through.
void CheckEveryFailure(const Operation& op, void (*arm)(int), const char* hook) {
  Inputs in = MakeInputs();
  OwnedBlock expected(op.run(in));
  ASSERT_TRUE(expected) << op.name;
  int failures = 0;
  for (int n = 1; n < 20; ++n) {
    SCOPED_TRACE(::testing::Message() << op.name << ", " << hook << " " << n);
    BlockLeakCheck leaks;
    arm(n);
    OwnedBlock result(op.run(in));
    arm(0);
    EXPECT_TRUE(NoLocksHeld(in));
    if (!result) {
      ++failures;
      EXPECT_EQ(leaks.LeakedBlocks(), 0);
      continue;
    }
    EXPECT_TRUE(SameImage(result.get(), expected.get()));
    EXPECT_EQ(BlockLockCount(result.get()), 0);
    result.reset();
    EXPECT_EQ(leaks.LeakedBlocks(), 0);
    break;
  }
  EXPECT_GT(failures, 0) << op.name << ": no " << hook << " was made";
}

TEST(ImageFailures, EveryAllocationFailureReleasesEverything) {
  for (const Operation& op : kOperations) CheckEveryFailure(op, FailNthAllocation, "allocation");
}

TEST(ImageFailures, EveryLockFailureReleasesEverything) {
  for (const Operation& op : kOperations) CheckEveryFailure(op, FailNthLock, "lock");
}

TEST(ImageFailures, ImageInfoFailsWhenTheLockFails) {
  Inputs in = MakeInputs();
  int32_t w = -1;
  FailNthLock(1);
  EXPECT_EQ(ImageInfo(in.a.get(), &w, nullptr, nullptr, nullptr), 0);
  FailNthLock(0);
  EXPECT_EQ(w, -1);
  EXPECT_TRUE(NoLocksHeld(in));
}

// The colour search has no failure result: without its bitmap block it must still find the same
// colour. Colours 0..70000 are taken, so the answer lies beyond the first stretch the slower
// search looks at.
TEST(ImageFailures, UnusedColourWithoutItsBitmapIsStillExact) {
  OwnedBlock image(CreateImage(300, 240, nullptr, 24));
  ASSERT_TRUE(image);
  BlockLock lock(image.get());
  auto* h = lock.as<DibHeader>();
  for (int i = 0; i < 300 * 240; ++i) WritePixel(h, i % 300, i / 300, i <= 70000 ? i : 0xFFFFFF);
  EXPECT_EQ(FindUnusedColour(h, 0), 70001);
  BlockLeakCheck leaks;
  FailNthAllocation(1);
  EXPECT_EQ(FindUnusedColour(h, 0), 70001);
  FailNthAllocation(0);
  FailNthLock(1);
  EXPECT_EQ(FindUnusedColour(h, 0), 70001);
  FailNthLock(0);
  EXPECT_EQ(leaks.LeakedBlocks(), 0);
}

}  // namespace
}  // namespace segora::testing
