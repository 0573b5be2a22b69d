// SPDX-License-Identifier: MIT
// The string-table entries. Only 3, 6 and the palette names are shown by the plug-in; the other
// error texts complete the table the maker's shared routines number.
#include "resources/string_table.h"

#include <iterator>

namespace segora {
namespace {

struct StringEntry {
  int32_t id;
  const char* text;
};

const StringEntry kStrings[] = {
    {0, "Ok"},
    {1, "Error opening file"},
    {2, "Error creating file"},
    {3, "Error reading file"},
    {4, "Error writing file"},
    {5, "Corrupted file"},
    {6, "Memory error"},
    {7, "Unsupported file format"},
    {8, "Unsupported color depth"},
    {9, "Image too large"},
    {10, "Disk full"},
    {11, "File not found"},
    {12, "Path not found"},
    {13, "Access denied"},
    {14, "Too many open files"},
    {15, "Operation cancelled"},
    {16, "Invalid parameter"},
    {17, "Internal error"},
    {1600, "Black and white"},
    {1601, "Sixteen-color Windows"},
    {1602, "32-color orthogonal"},
    {1603, "64-color orthogonal"},
    {1604, "128-color orthogonal"},
    {1605, "216-color safe"},
    {1606, "256-color orthogonal"},
    {1607, "256-color with gray"},
    {1608, "256 gray levels"},
};
static_assert(std::size(kStrings) == 18 + kPaletteNameCount);

}  // namespace

const char* FindStringResource(int32_t id) {
  for (const StringEntry& entry : kStrings)
    if (entry.id == id) return entry.text;
  return nullptr;
}

}  // namespace segora
