// The image list file "SGRWIPE3_LIST.TXT": the main dialog's list written when it closes (bottom
// entry first, one "name TAB transition TAB pause TAB delay" line each) and read back when it
// starts. Only names and numbers are stored; the images are loaded again through the host.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "records/host_records.h"
#include "records/list_records.h"

namespace segora {

// Longest piece of a line the reader takes at once; a longer line is read as several lines.
inline constexpr size_t kListPieceChars = 1023;

// One line as read. A number field that is absent is -1.
struct ListFileLine {
  std::string_view name;  // the text before the first tab (all of the line without one)
  int32_t transition;
  int32_t pause;
  int32_t delay;
};

// Splits a piece (at most kListPieceChars characters) as the reader does: cut at its first line
// feed, then at its first carriage return; the name runs to the first tab; each field is the text
// between its tab and the next one, present when any text follows its tab, and read as a decimal
// number (leading blanks, an optional sign, digits; anything else gives 0; saturated to 32 bits).
[[nodiscard]] ListFileLine ParseListFileLine(std::string_view piece);

// The line written for an entry: "name\ttransition\tpause\tdelay" and CR LF, the numbers signed
// decimal. Writes at most capacity - 1 characters and a zero; returns the full length.
size_t FormatListFileLine(char* out, size_t capacity, const ListItem& item);

// Path of the list file: ListFilePath; when the application-data folder cannot be determined,
// "Segora 3" + separator + "SGRWIPE3_LIST.TXT" relative to the current folder. 0 with path empty
// when even that does not fit or the full path would exceed 260 characters.
[[nodiscard]] int ImageListFilePath(char* path, size_t capacity);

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
