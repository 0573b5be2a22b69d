// SPDX-License-Identifier: MIT
// The records that carry images through a build: one ListItem per list entry (also the context
// every effect receives), and the frame list the effects append to.
#pragma once

#include <cstdint>

#include "platform/memory.h"
#include "platform/window.h"
#include "records/image_handle.h"

namespace segora {

struct FrameList;

// Bit 0 of ListItem::flags: the entry's transition, pause and delay were set on their own, so
// changes of the main dialog's defaults leave it alone.
inline constexpr uint32_t kItemOverridden = 0x0001;

// Longest name a list entry keeps (its ListItem::name holds this many characters and a zero).
inline constexpr int32_t kListItemNameChars = 260;

struct ListItem {
  ImageHandle added_image;            // as the host delivered it; owned by the entry
  char name[kListItemNameChars + 1];  // full path, "Clipboard image" or "TEMP"
  int32_t transition;                 // row of the transition table
  int32_t pause;                      // delay of the still frame
  int32_t delay;                      // delay of each in-between frame
  ImageHandle prepared_image;         // 24 bits, canvas size, during a build; owned by the entry
  ImageHandle next_image;             // borrowed: the next entry's prepared image
  ImageHandle previous_image;         // borrowed: the previous entry's prepared image
  int32_t carry;                      // pipeline bookkeeping, always 1
  int32_t palette_depth;              // bits of the build's standard palette
  uint8_t palette[768];               // the build palette, 256 RGB triples
  uint32_t flags;                     // kItemOverridden
  FrameList* frame_list;              // borrowed: where the effect appends its frames
  WindowId window;                    // the main dialog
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

}  // namespace segora
