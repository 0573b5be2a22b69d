// SPDX-License-Identifier: MIT
// The frame list: growth by one record, failure rules and release.
#include <gtest/gtest.h>

#include "image/frame_list.h"
#include "support/fixtures.h"

namespace segora {
namespace {

TEST(FrameList, GrowsByExactlyOneRecordAndReadsBack) {
  testing::BlockLeakCheck leaks;
  FrameList list;
  for (int i = 0; i < 10; ++i) {
    ASSERT_TRUE(AppendFrame(&list, CreateImage(2, 2, nullptr, 24), 10 + i));
    EXPECT_EQ(BlockSize(list.records), (i + 1) * sizeof(FrameRecord));
  }
  FrameRecord r{};
  ASSERT_TRUE(ReadFrame(&r, &list, 3));
  EXPECT_EQ(r.delay, 13);
  EXPECT_EQ(r.mask, 0u);
  EXPECT_EQ(r.transparent, -1);
  FrameRecord untouched{7, 7, 7, 7};
  EXPECT_FALSE(ReadFrame(&untouched, &list, 10));
  EXPECT_EQ(untouched.image, 7u);
  FreeFrameList(&list);
  EXPECT_EQ(list.records, 0u);
  EXPECT_EQ(list.count, 0);
  EXPECT_EQ(leaks.LeakedBlocks(), 0);
}

TEST(FrameList, FailedAppendLeavesListAsItWasAndCallerOwnsImage) {
  testing::BlockLeakCheck leaks;
  FrameList list;
  FailNthAllocation(1);
  ImageHandle image = CreateImage(2, 2, nullptr, 24);
  EXPECT_EQ(image, 0u);  // the hook took the image itself
  image = CreateImage(2, 2, nullptr, 24);
  FailNthAllocation(1);
  EXPECT_FALSE(AppendFrame(&list, image, 5));
  EXPECT_EQ(list.count, 0);
  EXPECT_EQ(list.records, 0u);
  const size_t live = LiveBlockCount();
  FailNthLock(1);  // the first record's block is made but cannot be written: it goes again
  EXPECT_FALSE(AppendFrame(&list, image, 5));
  EXPECT_EQ(list.count, 0);
  EXPECT_EQ(list.records, 0u);
  EXPECT_EQ(LiveBlockCount(), live);
  ASSERT_TRUE(AppendFrame(&list, image, 5));

  OwnedBlock second(CreateImage(2, 2, nullptr, 24));
  FailNthAllocation(1);  // growth fails
  EXPECT_FALSE(AppendFrame(&list, second.get(), 6));
  EXPECT_EQ(list.count, 1);
  FailNthLock(1);  // the write after growth fails: count drops back
  EXPECT_FALSE(AppendFrame(&list, second.get(), 6));
  EXPECT_EQ(list.count, 1);
  second.reset();
  FreeFrameList(&list);
  FreeFrameList(&list);  // an empty list frees nothing
  EXPECT_EQ(leaks.LeakedBlocks(), 0);
}

}  // namespace
}  // namespace segora
