// SPDX-License-Identifier: MIT
// The image list file's line format (splitting a piece into name and fields, the line written
// for an entry) and where the file lives. Pure text work, so it can be tested and fuzzed without
// files or a view.
#include "settings/list_file.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/app_data.h"
#include "records/list_records.h"
#include "settings/settings_file.h"

namespace segora {
namespace {

// Leading blanks, an optional sign, digits; whatever follows is ignored and no digits give 0.
// Saturates instead of overflowing, so a field of any length is safe.
int32_t ParseListNumber(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    if (value > int64_t{INT32_MAX} + 1) value = int64_t{INT32_MAX} + 1;
  }
  if (negative) return static_cast<int32_t>(-value);
  return static_cast<int32_t>(std::min<int64_t>(value, INT32_MAX));
}

}  // namespace

ListFileLine ParseListFileLine(std::string_view piece) {
  piece = piece.substr(0, std::min(piece.find('\n'), piece.size()));
  piece = piece.substr(0, std::min(piece.find('\r'), piece.size()));
  ListFileLine line{piece, kListFieldMissing, kListFieldMissing, kListFieldMissing};
  int32_t* const fields[] = {&line.transition, &line.pause, &line.delay};
  size_t tab = piece.find('\t');
  if (tab == std::string_view::npos) return line;
  line.name = piece.substr(0, tab);
  for (int32_t* field : fields) {
    if (tab == std::string_view::npos || tab + 1 >= piece.size()) break;
    const std::string_view rest = piece.substr(tab + 1);
    const size_t next = rest.find('\t');
    *field = ParseListNumber(rest.substr(0, std::min(next, rest.size())));
    tab = next == std::string_view::npos ? next : tab + 1 + next;
  }
  return line;
}

size_t FormatListFileLine(char* out, size_t capacity, const ListItem& item) {
  char name[kListItemNameChars + 1];
  std::memcpy(name, item.name, kListItemNameChars);
  name[kListItemNameChars] = '\0';
  const int n = std::snprintf(out, capacity, "%s\t%d\t%d\t%d\r\n", name, item.transition,
                              item.pause, item.delay);
  return n > 0 ? static_cast<size_t>(n) : 0;
}

int ImageListFilePath(char* path, size_t capacity) {
  if (ListFilePath(path, capacity)) return 1;
  char folder[kMaxPathChars + 1];
  if (ApplicationDataFolder(folder, sizeof folder)) return 0;  // known, but the path too long
  const int n =
      std::snprintf(path, capacity, "%s%c%s", kListFolderName, kPathSeparator, kListFileName);
  if (n < 0 || static_cast<size_t>(n) >= capacity) {
    if (capacity > 0) path[0] = '\0';
    return 0;
  }
  return 1;
}

}  // namespace segora
