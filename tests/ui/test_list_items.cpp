// SPDX-License-Identifier: MIT
// List entries: the ListItem record block behind each entry of a list control, copied in and
// out whole, and released with its images; every failure leaves the entry as it was.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "support/fixtures.h"
#include "ui/headless/headless_view.h"
#include "ui/list_items.h"

namespace segora {
namespace {

// Tests the record behind a list entry: a block whose handle is the entry's item data and whose
// bytes are one ListItem. LoadListItem copies it out, StoreListItem copies it in, and
// ReleaseListItem frees the two images it names and zeroes it, but leaves the block to the caller.
// AddEntry builds such an entry by hand, and TearDown frees what is left and then checks that no
// block leaked. Forced lock failures show that none of the three changes anything when the record
// cannot be reached.
constexpr int32_t kList = 113;

class ListItemsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dialog = HeadlessCreateWindow(&headless, 0, nullptr);
    ASSERT_TRUE(HeadlessAddControl(&headless, dialog, kList, ControlKind::kListBox));
  }
  void TearDown() override {
    // Release whatever the entries still hold, as the main dialog does when it closes.
    for (int32_t i = ListCount(dialog, kList) - 1; i >= 0; --i) {
      uint32_t block = 0;
      // The order matters: the images go first, while the record still names them, then the block,
      // then the entry that holds its handle. Running from the last index down keeps a delete from
      // shifting entries not yet visited.
      ReleaseListItem(dialog, kList, i);
      if (ListGetItemData(dialog, kList, i, &block)) FreeBlock(block);
      ListDelete(dialog, kList, i);
    }
    EXPECT_EQ(leaks.LeakedBlocks(), 0);
  }

  // Appends an entry " " whose record holds the given images and a recognisable name.
  int32_t AddEntry(ImageHandle added, ImageHandle prepared, const char* name) {
    ListItem item{};
    item.added_image = added;
    item.prepared_image = prepared;
    std::snprintf(item.name, sizeof item.name, "%s", name);
    item.transition = 14;
    item.pause = 100;
    item.delay = 5;
    item.flags = kItemOverridden;
    const BlockHandle block = AllocBlock(kBlockMovable | kBlockZeroInit, sizeof(ListItem));
    {
      // The inner scope ends the lock before the handle is attached to the entry.
      BlockLock lock(block);
      std::memcpy(lock.get(), &item, sizeof item);
    }
    const int32_t index = ListInsert(dialog, kList, -1, " ");
    // EXPECT is used because ASSERT needs a function that returns void.
    EXPECT_TRUE(ListSetItemData(dialog, kList, index, block));
    return index;
  }

  testing::BlockLeakCheck leaks;
  HeadlessView headless;
  ScopedCurrentView use{HeadlessViewOf(&headless)};
  WindowId dialog = 0;
};

TEST_F(ListItemsTest, LoadAndStoreCopyTheWholeRecord) {
  AddEntry(CreateImage(2, 2, nullptr, 24), 0, "C:\\pics\\a.gif");
  AddEntry(CreateImage(3, 3, nullptr, 8), 0, "Clipboard image");
  ListItem item;
  std::memset(&item, 0xCD, sizeof item);
  ASSERT_TRUE(LoadListItem(&item, dialog, kList, 1));
  EXPECT_STREQ(item.name, "Clipboard image");
  EXPECT_EQ(item.transition, 14);
  EXPECT_EQ(item.flags, kItemOverridden);
  EXPECT_EQ(item.frame_list, nullptr);  // every byte came from the block
  item.pause = 250;
  item.carry = 1;
  ASSERT_TRUE(StoreListItem(item, dialog, kList, 1));
  ListItem again{};
  ASSERT_TRUE(LoadListItem(&again, dialog, kList, 1));
  // Compares all bytes, padding included, so the copies have to move the record as a run of bytes
  // and not field by field.
  EXPECT_EQ(std::memcmp(&again, &item, sizeof item), 0);
  ASSERT_TRUE(LoadListItem(&again, dialog, kList, 0));
  EXPECT_STREQ(again.name, "C:\\pics\\a.gif");
}

TEST_F(ListItemsTest, EntriesWithoutAUsableRecordBlockFailAndLeaveTheBufferAlone) {
  AddEntry(0, 0, "kept");
  ListInsert(dialog, kList, -1, " ");  // entry 1: no block at all
  const int32_t small = ListInsert(dialog, kList, -1, " ");
  const BlockHandle tiny = AllocBlock(kBlockMovable | kBlockZeroInit, 16);
  ASSERT_TRUE(ListSetItemData(dialog, kList, small, tiny));  // entry 2: too small for a record
  ListItem item;
  std::memset(&item, 0xCD, sizeof item);
  const ListItem untouched = item;
  // Entry 1 has no block, entry 2 has 16 bytes, 3 is past the end and -1 is before the start.
  for (int32_t index : {1, 2, 3, -1}) {
    EXPECT_FALSE(LoadListItem(&item, dialog, kList, index)) << index;
    EXPECT_FALSE(StoreListItem(item, dialog, kList, index)) << index;
    EXPECT_FALSE(ReleaseListItem(dialog, kList, index)) << index;
  }
  EXPECT_EQ(std::memcmp(&item, &untouched, sizeof item), 0);
  EXPECT_FALSE(LoadListItem(&item, dialog, 999, 0));  // no such list
  FailNthLock(1);
  EXPECT_FALSE(LoadListItem(&item, dialog, kList, 0));
  EXPECT_EQ(std::memcmp(&item, &untouched, sizeof item), 0);
  // Armed again, because the load above has used up the first failure.
  FailNthLock(1);
  EXPECT_FALSE(StoreListItem(item, dialog, kList, 0));
  ListItem stored{};
  ASSERT_TRUE(LoadListItem(&stored, dialog, kList, 0));
  EXPECT_STREQ(stored.name, "kept");
}

TEST_F(ListItemsTest, ReleaseFreesBothImagesAndZeroesTheRecordButKeepsTheBlock) {
  AddEntry(CreateImage(4, 4, nullptr, 24), CreateImage(4, 4, nullptr, 24), "both");
  AddEntry(CreateImage(4, 4, nullptr, 24), 0, "added only");
  const size_t before = LiveBlockCount();
  // Entry 0 gives up two image blocks and entry 1 gives up one, since its prepared_image is 0. The
  // count falls by the images alone, so the record blocks are still there for the loads below.
  ASSERT_TRUE(ReleaseListItem(dialog, kList, 0));
  EXPECT_EQ(LiveBlockCount(), before - 2);
  ASSERT_TRUE(ReleaseListItem(dialog, kList, 1));
  EXPECT_EQ(LiveBlockCount(), before - 3);
  const ListItem zero{};
  for (int32_t i = 0; i < 2; ++i) {
    ListItem item;
    ASSERT_TRUE(LoadListItem(&item, dialog, kList, i));
    EXPECT_EQ(std::memcmp(&item, &zero, sizeof item), 0);
  }
  // Released twice: the record names nothing, so nothing more is freed.
  ASSERT_TRUE(ReleaseListItem(dialog, kList, 0));
  EXPECT_EQ(LiveBlockCount(), before - 3);
}

// A failed lock leaves the handle in the record, so the image stays alive and the release in
// TearDown can still find and free it.
TEST_F(ListItemsTest, AReleaseThatCannotLockReleasesNothing) {
  const ImageHandle added = CreateImage(4, 4, nullptr, 24);
  AddEntry(added, 0, "locked out");
  FailNthLock(1);
  EXPECT_FALSE(ReleaseListItem(dialog, kList, 0));
  EXPECT_EQ(BlockSize(added), ImageBlockSize(4, 4, 24));  // still alive
  ListItem item;
  ASSERT_TRUE(LoadListItem(&item, dialog, kList, 0));
  EXPECT_EQ(item.added_image, added);
}

TEST(ListItems, WithoutAViewNothingIsReached) {
  ListItem item{};
  EXPECT_FALSE(LoadListItem(&item, 1, kList, 0));
  EXPECT_FALSE(StoreListItem(item, 1, kList, 0));
  EXPECT_FALSE(ReleaseListItem(1, kList, 0));
}

}  // namespace
}  // namespace segora
