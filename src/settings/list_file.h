// SPDX-License-Identifier: MIT
// The image list file "SGRWIPE3_LIST.TXT": one "name TAB transition TAB pause TAB delay" line per
// entry, the bottom entry first. Only names and numbers are stored; the images are loaded again
// through the host. Here are the line format and the file's place; reading the file into the
// main dialog's list and writing it from there belong to the dialog (ui/image_entries.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "records/list_records.h"

namespace segora {

// Longest piece of a line the reader takes at once; a longer line is read as several lines.
inline constexpr size_t kListPieceChars = 1023;

// A number field the line does not give.
inline constexpr int32_t kListFieldMissing = -1;

// One line as read; a number field that is absent is kListFieldMissing.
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

}  // namespace segora
