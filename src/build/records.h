// The records that carry images through a build: one ListItem per list entry (also the context
// every effect receives), and the growable frame list the effects append to.
#pragma once

#include <cstdint>

#include "image/dib.h"
#include "platform/window.h"

namespace segora {

struct FrameList;

// Bit 0 of ListItem::flags: the entry's transition, pause and delay were set on their own, so
// changes of the main dialog's defaults leave it alone.
inline constexpr uint32_t kItemOverridden = 0x0001;

struct ListItem {
  ImageHandle added_image;     // as the host delivered it; owned by the entry
  char name[261];              // full path, "Clipboard image" or "TEMP"
  int32_t transition;          // row of the transition table
  int32_t pause;               // delay of the still frame
  int32_t delay;               // delay of each in-between frame
  ImageHandle prepared_image;  // 24 bits, canvas size, during a build; owned by the entry
  ImageHandle next_image;      // borrowed: the next entry's prepared image
  ImageHandle previous_image;  // borrowed: the previous entry's prepared image
  int32_t carry;               // pipeline bookkeeping, always 1
  int32_t palette_depth;       // bits of the build's standard palette
  uint8_t palette[768];        // the build palette, 256 RGB triples
  uint32_t flags;              // kItemOverridden
  FrameList* frame_list;       // borrowed: where the effect appends its frames
  WindowId window;             // the main dialog
};

// Effects see the list entry of their position, completed by the pipeline.
using TransitionContext = ListItem;

struct FrameRecord {
  ImageHandle image;  // owned by the frame list
  ImageHandle mask;   // 1-bit "unchanged" mask from supercompression, 0 when none
  int32_t delay;
  int32_t transparent;  // -1 none; palette index, or 0x00BBGGRR for 24-bit frames
};

struct FrameList {
  BlockHandle records = 0;  // block of exactly count FrameRecords; 0 while empty
  int32_t count = 0;
};

// ---- List entries --------------------------------------------------------------------------
// An entry of a list control (dialog window, control id) of the current view carries, as its
// item data, the handle of a movable block holding its ListItem. The record is copied whole.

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
