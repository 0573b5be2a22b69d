// SPDX-License-Identifier: MIT
// The frame list: an array of frame records in one movable block that grows one record a time.
#include "image/frame_list.h"

#include <cstring>

namespace segora {

int AppendFrame(FrameList* list, ImageHandle image, int32_t delay) {
  const FrameRecord record{image, 0, delay, -1};
  return FrameListAppend(list, record);
}

int FrameListAppend(FrameList* list, const FrameRecord& record) {
  if (list->count == 0) {
    BlockHandle block = AllocBlock(kBlockMovable | kBlockZeroInit, sizeof(FrameRecord));
    if (block == 0) return 0;
    list->records = block;
    list->count = 1;
    if (!WriteFrame(record, list, 0)) {
      FreeBlock(block);
      list->records = 0;
      list->count = 0;
      return 0;
    }
    return 1;
  }
  const size_t bytes = static_cast<size_t>(list->count + 1) * sizeof(FrameRecord);
  BlockHandle grown = ResizeBlock(list->records, bytes, kBlockMovable | kBlockZeroInit);
  if (grown == 0) return 0;
  list->records = grown;
  list->count++;
  if (!WriteFrame(record, list, list->count - 1)) {
    list->count--;  // the block keeps its larger size; only count records are in use
    return 0;
  }
  return 1;
}

int ReadFrame(FrameRecord* record, const FrameList* list, int32_t index) {
  if (index < 0 || index >= list->count || list->records == 0) return 0;
  BlockLock lock(list->records);
  if (!lock.ok()) return 0;
  std::memcpy(record, lock.as<FrameRecord>() + index, sizeof(FrameRecord));
  return 1;
}

int WriteFrame(const FrameRecord& record, FrameList* list, int32_t index) {
  if (index < 0 || index >= list->count || list->records == 0) return 0;
  BlockLock lock(list->records);
  if (!lock.ok()) return 0;
  std::memcpy(lock.as<FrameRecord>() + index, &record, sizeof(FrameRecord));
  return 1;
}

int ReleaseFrame(FrameRecord* record) {
  FreeBlock(record->image);
  FreeBlock(record->mask);
  std::memset(record, 0, sizeof(FrameRecord));
  return 1;
}

int FreeFrameList(FrameList* list) {
  if (list->records != 0) {
    // One lock for the whole walk: releasing must not depend on a lock per record succeeding.
    BlockLock lock(list->records);
    if (lock.ok()) {
      FrameRecord* records = lock.as<FrameRecord>();
      for (int32_t i = 0; i < list->count; ++i) ReleaseFrame(&records[i]);
    }
  }
  FreeBlock(list->records);
  list->records = 0;
  list->count = 0;
  return 1;
}

}  // namespace segora
