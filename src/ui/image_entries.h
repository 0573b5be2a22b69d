// SPDX-License-Identifier: MIT
// Entries of the main dialog's image list as Add, Paste and the image list file make them: the
// host requests that deliver an image, a zeroed ListItem, inserting or removing an entry
// together with its record block and images, and the list read from or written to the file.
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

// ---- The image list file (settings/list_file.h) and list 113 of the main dialog --------------

// Writes the entries of list 113 of dialog to path, replacing the file (no folder is created):
// nothing when PreserveListContents is 0 or the list is empty; otherwise the last entry first,
// leaving out entries that cannot be read, pasted images and entries whose file no longer
// exists. Returns 1 when the file could be opened and everything was written.
int WriteImageList(const char* path, WindowId dialog);

// Reads path line by line into list 113 of dialog, each entry inserted at the top, so the list
// comes back in the order it was written. Missing fields (and a transition outside the table)
// take the dialog's defaults: the selection of combo 108 (0 if none), the numbers in edits 104
// and 105. Lines with an empty name or naming no existing file are skipped. The first image the
// host cannot load stops the reading with "Error reading file", the first memory or list failure
// with "Memory error"; the entries read so far stay. Returns the number of entries added (0 also
// when the file cannot be opened, which is not reported).
int ReadImageList(const char* path, WindowId dialog, const HostContext* host);

// The main dialog's calls, on the list file at ImageListFilePath. Nothing is reported when the
// file or its folder is missing.
void WriteImageListFile(WindowId dialog);
void ReadImageListFile(WindowId dialog, const HostContext* host);

}  // namespace segora
