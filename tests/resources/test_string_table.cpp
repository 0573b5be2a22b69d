// SPDX-License-Identifier: MIT
// The string table's entries: 0..17 short error texts, 1600..1608 palette names, nothing else.
#include <gtest/gtest.h>

#include <cstring>

#include "resources/string_table.h"

namespace segora {
namespace {

// Walks FindStringResource over both id ranges and the ids around them, so a table that shifts,
// shrinks or grows shows up here.
TEST(StringTable, HoldsErrorTextsZeroToSeventeenAndThePaletteNamesOnly) {
  for (int32_t id = 0; id <= 17; ++id) {
    ASSERT_NE(FindStringResource(id), nullptr) << id;
    EXPECT_GT(std::strlen(FindStringResource(id)), 0u) << id;
  }
  EXPECT_STREQ(FindStringResource(kStringErrorReadingFile), "Error reading file");
  EXPECT_STREQ(FindStringResource(kStringMemoryError), "Memory error");
  EXPECT_STREQ(FindStringResource(0), "Ok");
  EXPECT_STREQ(FindStringResource(kStringFirstPaletteName), "Black and white");
  EXPECT_STREQ(FindStringResource(kStringFirstPaletteName + kPaletteNameCount - 1),
               "256 gray levels");
  // 18, 1599 and 1609 lie directly beside the two ranges, which catches an off-by-one at an edge;
  // an unknown id gives a null pointer, not an empty text.
  for (int32_t id : {-1, 18, 1599, 1609, 9001}) EXPECT_EQ(FindStringResource(id), nullptr) << id;
}

}  // namespace
}  // namespace segora
