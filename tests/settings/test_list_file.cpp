// SPDX-License-Identifier: MIT
// The image list file's line format: how a line is split and read, and the line written for an
// entry.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "settings/list_file.h"

namespace segora {
namespace {

TEST(ListFileLine, SplitsAtTabsAndReadsEachFieldAsADecimalNumber) {
  struct Case {
    std::string piece;
    std::string name;
    int32_t transition, pause, delay;
  };
  const Case cases[] = {
      {"/p/a.gif", "/p/a.gif", -1, -1, -1},
      {"/p/a.gif\t5", "/p/a.gif", 5, -1, -1},
      {"/p/a.gif\t5\t100\t7", "/p/a.gif", 5, 100, 7},
      {"/p/a.gif\t5\t100\t7\t9\t9", "/p/a.gif", 5, 100, 7},  // extra fields are ignored
      {"/p/a.gif\t", "/p/a.gif", -1, -1, -1},                // nothing after the tab
      {"/p/a.gif\t5\t", "/p/a.gif", 5, -1, -1},
      {"/p/a.gif\t\t100", "/p/a.gif", 0, 100, -1},  // an empty field before a tab reads 0
      {"/p/a.gif\tabc\t12x\t -3", "/p/a.gif", 0, 12, -3},
      {"/p/a.gif\t  +7\t-0\t 4 2", "/p/a.gif", 7, 0, 4},
      {"/p/a.gif\t99999999999\t-99999999999\t2147483648", "/p/a.gif", INT32_MAX, INT32_MIN,
       INT32_MAX},
      {"/p/a.gif\t5\r\n", "/p/a.gif", 5, -1, -1},
      {"/p/a.gif\t5\n", "/p/a.gif", 5, -1, -1},
      {"/p/a.gif\r\t5", "/p/a.gif", -1, -1, -1},  // cut at the carriage return first
      {"/p/a.gif\t5\n\t6\t7", "/p/a.gif", 5, -1, -1},
      {"\t5\t6\t7", "", 5, 6, 7},
      {"", "", -1, -1, -1},
  };
  for (const Case& c : cases) {
    const ListFileLine line = ParseListFileLine(c.piece);
    EXPECT_EQ(line.name, c.name) << c.piece;
    EXPECT_EQ(line.transition, c.transition) << c.piece;
    EXPECT_EQ(line.pause, c.pause) << c.piece;
    EXPECT_EQ(line.delay, c.delay) << c.piece;
  }
}

ListItem EntryNamed(const std::string& name, int32_t transition, int32_t pause, int32_t delay) {
  ListItem item;
  std::memset(&item, 0, sizeof item);
  std::snprintf(item.name, sizeof item.name, "%s", name.c_str());
  item.transition = transition;
  item.pause = pause;
  item.delay = delay;
  return item;
}

TEST(ListFileLine, IsWrittenWithSignedNumbersAndCrLf) {
  char line[400];
  const size_t n =
      FormatListFileLine(line, sizeof line, EntryNamed("/p/a b.gif", 3, -1, 2147483647));
  EXPECT_EQ(std::string(line, n), "/p/a b.gif\t3\t-1\t2147483647\r\n");
  // The longest name an entry keeps is written whole.
  EXPECT_EQ(FormatListFileLine(line, sizeof line, EntryNamed(std::string(300, 'n'), 0, 0, 0)),
            260u + 8u);
}

}  // namespace
}  // namespace segora
