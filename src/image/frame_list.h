// SPDX-License-Identifier: MIT
// The frame list: the frames of a build in order, an array of FrameRecords in one movable block
// that grows one record at a time and owns every image and mask it names.
#pragma once

#include <cstdint>

#include "records/list_records.h"

namespace segora {

// Appends {image, no mask, delay, no transparency}. On success the list owns the image; on
// failure the caller still does.
[[nodiscard]] int AppendFrame(FrameList* list, ImageHandle image, int32_t delay);
// Appends a copy of the record, growing the block by exactly one record. 1 on success; on
// failure the list is left as it was.
[[nodiscard]] int FrameListAppend(FrameList* list, const FrameRecord& record);
// Copies record index out; 0 when index >= count, there is no block or it cannot be locked.
[[nodiscard]] int ReadFrame(FrameRecord* record, const FrameList* list, int32_t index);
// Copies the record into position index; failures as ReadFrame.
[[nodiscard]] int WriteFrame(const FrameRecord& record, FrameList* list, int32_t index);
// Releases the record's image and mask when present and zeroes the record. Returns 1.
int ReleaseFrame(FrameRecord* record);
// Releases every record and the array block, and empties the list. Returns 1.
int FreeFrameList(FrameList* list);

}  // namespace segora
