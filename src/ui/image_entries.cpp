// SPDX-License-Identifier: MIT
// Host images into list entries, and entries out again with everything they own.
#include "ui/image_entries.h"

#include <cstring>

#include "ui/view.h"

namespace segora {
namespace {

// The host hands over a block handle; anything that is not a sound image is released at once,
// so no pixel of it is ever read.
ImageHandle AcceptHostImage(int32_t result) {
  const ImageHandle image = static_cast<ImageHandle>(result);
  if (image == 0) return 0;
  if (!ValidateHostImage(image)) {
    FreeBlock(image);
    return 0;
  }
  return image;
}

}  // namespace

int32_t SendHostRequest(const HostContext* host, int32_t code, int32_t value, intptr_t data) {
  if (host == nullptr || host->callback == nullptr) return 0;
  return host->callback(nullptr, code, value, data);
}

ImageHandle LoadHostImageFile(const HostContext* host, const char* path) {
  return AcceptHostImage(
      SendHostRequest(host, kLoadImageFile, 0, reinterpret_cast<intptr_t>(path)));
}

ImageHandle PasteHostImage(const HostContext* host, WindowId dialog) {
  return AcceptHostImage(SendHostRequest(host, kPasteImage, 0, static_cast<intptr_t>(dialog)));
}

void MakeListItem(ListItem* item, const char* name, int32_t transition, int32_t pause,
                  int32_t delay) {
  std::memset(item, 0, sizeof *item);
  size_t n = 0;
  while (n < static_cast<size_t>(kListItemNameChars) && name[n] != '\0') ++n;
  std::memcpy(item->name, name, n);
  item->transition = transition;
  item->pause = pause;
  item->delay = delay;
}

int InsertImageEntry(WindowId dialog, int32_t list, int32_t index, const ListItem& item) {
  OwnedBlock image(item.added_image);
  OwnedBlock record(AllocBlock(kBlockMovable | kBlockZeroInit, sizeof(ListItem)));
  if (!record) return 0;
  {
    BlockLock lock(record.get());
    if (!lock.ok()) return 0;
    std::memcpy(lock.get(), &item, sizeof item);
  }
  const int32_t at = ListInsert(dialog, list, index, " ");
  if (at < 0) return 0;
  if (!ListSetItemData(dialog, list, at, record.get())) {
    ListDelete(dialog, list, at);
    return 0;
  }
  // The entry owns both from here on.
  (void)record.release();
  (void)image.release();
  return 1;
}

int RemoveImageEntry(WindowId dialog, int32_t list, int32_t index) {
  uint32_t block = 0;
  if (!ListGetItemData(dialog, list, index, &block)) return 0;
  ReleaseListItem(dialog, list, index);
  FreeBlock(block);
  return ListDelete(dialog, list, index) >= 0 ? 1 : 0;
}

void RemoveAllImageEntries(WindowId dialog, int32_t list) {
  for (int32_t i = ListCount(dialog, list) - 1; i >= 0; --i) RemoveImageEntry(dialog, list, i);
}

}  // namespace segora
