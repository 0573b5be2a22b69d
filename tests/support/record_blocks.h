// SPDX-License-Identifier: MIT
// List records kept one to a block, in order, as the tests' in-memory entries keep them: the
// load and store their entry tables call.
#pragma once

#include <cstring>
#include <vector>

#include "platform/memory.h"
#include "records/list_records.h"

namespace segora::testing {

// Copies record index out of its block; 0 when the block cannot be locked.
inline int LoadRecordBlock(const std::vector<BlockHandle>& records, int32_t index,
                           ListItem* record) {
  BlockLock lock(records.at(static_cast<size_t>(index)));
  if (!lock.ok()) return 0;
  std::memcpy(record, lock.get(), sizeof *record);
  return 1;
}

// Copies record into the block of entry index; 0 when the block cannot be locked.
inline int StoreRecordBlock(const std::vector<BlockHandle>& records, int32_t index,
                            const ListItem& record) {
  BlockLock lock(records.at(static_cast<size_t>(index)));
  if (!lock.ok()) return 0;
  std::memcpy(lock.get(), &record, sizeof record);
  return 1;
}

}  // namespace segora::testing
