// SPDX-License-Identifier: MIT
// List entries: an entry of a list control of the current view carries, as its item data, the
// handle of a movable block holding its ListItem. The record is copied in and out whole.
#pragma once

#include <cstdint>

#include "platform/window.h"
#include "records/list_records.h"

namespace segora {

// Copies entry index's record into record. 0 when the entry has no record block (no such entry,
// item data 0, a block too small for a record) or the block cannot be locked.
[[nodiscard]] int LoadListItem(ListItem* record, WindowId dialog, int32_t list, int32_t index);
// Copies record into entry index's block; failures as LoadListItem, the block then unchanged.
[[nodiscard]] int StoreListItem(const ListItem& record, WindowId dialog, int32_t list,
                                int32_t index);
// Releases the entry's added and prepared images and zeroes its whole record, under one lock so
// the record never names a released image. The record block itself stays attached. 0 (and
// nothing released) when the record cannot be reached as for LoadListItem.
int ReleaseListItem(WindowId dialog, int32_t list, int32_t index);

}  // namespace segora
