// Entries of the main dialog's image list as Add, Paste and the image list file make them: the
// host requests that deliver an image, a zeroed ListItem, and inserting or removing an entry
// together with its record block and images.
#pragma once

#include <cstdint>

#include "records/host_records.h"
#include "ui/list_items.h"

namespace segora {

inline constexpr const char* kClipboardImageName = "Clipboard image";

// Sends one request to the host; 0 when there is no host or no callback.
int32_t SendHostRequest(const HostContext* host, int32_t code, int32_t value, intptr_t data);

// LoadImageFile for path, or PasteImage with the dialog as data. The image the host returns is
// checked (ValidateHostImage) before anything reads it; an image that fails is released and
// counts as none. Returns the image, which the caller owns, or 0.
[[nodiscard]] ImageHandle LoadHostImageFile(const HostContext* host, const char* path);
[[nodiscard]] ImageHandle PasteHostImage(const HostContext* host, WindowId dialog);

// A zeroed record with name (cut to kListItemNameChars characters), transition, pause and delay.
void MakeListItem(ListItem* item, const char* name, int32_t transition, int32_t pause,
                  int32_t delay);

// Puts a copy of item into a new record block and inserts an entry " " carrying it at index of
// the list. The entry then owns the block and item's images. On failure (no memory for the block,
// the insertion or the attachment refused) the half-made entry is removed and the block and
// item's added image are released; returns 0 and the caller reports "Memory error".
[[nodiscard]] int InsertImageEntry(WindowId dialog, int32_t list, int32_t index,
                                   const ListItem& item);

// Releases the entry's images (ReleaseListItem) and its record block, then deletes the entry.
// Returns 0 when there is no such entry.
int RemoveImageEntry(WindowId dialog, int32_t list, int32_t index);

// RemoveImageEntry for every entry, last first.
void RemoveAllImageEntries(WindowId dialog, int32_t list);

}  // namespace segora
