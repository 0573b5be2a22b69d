// SPDX-License-Identifier: MIT
// List entries: the ListItem record block each entry of a list control carries as item data.
#include "ui/list_items.h"

#include <cstring>

#include "ui/view.h"

namespace segora {
namespace {

// The entry's record block, or 0 when the entry has none a record fits in.
BlockHandle EntryBlock(WindowId dialog, int32_t list, int32_t index) {
  uint32_t data = 0;
  if (!ListGetItemData(dialog, list, index, &data) || data == 0) return 0;
  if (BlockSize(data) < sizeof(ListItem)) return 0;
  return data;
}

}  // namespace

int LoadListItem(ListItem* record, WindowId dialog, int32_t list, int32_t index) {
  const BlockHandle block = EntryBlock(dialog, list, index);
  if (block == 0) return 0;
  BlockLock lock(block);
  if (!lock.ok()) return 0;
  std::memcpy(record, lock.get(), sizeof(ListItem));
  return 1;
}

int StoreListItem(const ListItem& record, WindowId dialog, int32_t list, int32_t index) {
  const BlockHandle block = EntryBlock(dialog, list, index);
  if (block == 0) return 0;
  BlockLock lock(block);
  if (!lock.ok()) return 0;
  std::memcpy(lock.get(), &record, sizeof(ListItem));
  return 1;
}

int ReleaseListItem(WindowId dialog, int32_t list, int32_t index) {
  const BlockHandle block = EntryBlock(dialog, list, index);
  if (block == 0) return 0;
  BlockLock lock(block);
  if (!lock.ok()) return 0;
  ListItem* item = lock.as<ListItem>();
  FreeBlock(item->added_image);
  FreeBlock(item->prepared_image);
  std::memset(item, 0, sizeof(ListItem));
  return 1;
}

}  // namespace segora
