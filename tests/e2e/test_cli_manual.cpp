// SPDX-License-Identifier: MIT
// The manual page of segora as man shows it at 80 columns: its sections, every command, option
// and environment variable of the program, and no line past the width.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"
#include "host/host_test_support.h"

namespace segora::testing {
namespace {

// Columns a line takes: UTF-8 continuation bytes take none (man writes its hyphens as U+2010).
size_t Columns(const std::string& line) {
  size_t columns = 0;
  for (unsigned char c : line) columns += (c & 0xC0) != 0x80 ? 1 : 0;
  return columns;
}

// The text without man's overstriking (x BACKSPACE x for bold, _ BACKSPACE x for italics).
std::string Plain(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\b') {
      if (!out.empty()) out.pop_back();
      continue;
    }
    out += c;
  }
  return out;
}

TEST(CliManual, ThePageHasEverySectionOptionAndVariableWithinEightyColumns) {
  const std::string page = std::string(SEGORA_BINARY_DIR) + "/host/segora.1";
  ASSERT_TRUE(FileExists(page));
  const RunResult shown =
      RunProgram({"sh", "-c", "MANWIDTH=80 MANPAGER=cat PAGER=cat man -l '" + page + "' 2>&1"});
  if (shown.status == 127 || shown.out.find("not found") != std::string::npos)
    GTEST_SKIP() << "needs man (scripts/bootstrap installs man-db)";
  ASSERT_EQ(shown.status, 0) << shown.out;
  const std::string text = Plain(shown.out);
  std::istringstream lines(text);
  std::string line;
  int count = 0;
  while (std::getline(lines, line)) {
    ++count;
    EXPECT_LE(Columns(line), 80u) << line;
  }
  EXPECT_GT(count, 100);
  for (const char* section : {"NAME", "SYNOPSIS", "DESCRIPTION", "COMMANDS", "BUILD OPTIONS",
                              "ENVIRONMENT", "FILES", "EXIT STATUS", "EXAMPLES", "SEE ALSO"}) {
    EXPECT_NE(text.find("\n" + std::string(section) + "\n"), std::string::npos) << section;
  }
  for (const char* word :
       {"SEGORA_CONFIG_HOME", "SEGORA_THREADS", "SEGORA_MEMORY_BUDGET", "SEGORA_RESIDENT_LIMIT",
        "SGRWIPE3.INI", "frames.txt", "transitions", "settings", "ffmpeg -f concat"}) {
    EXPECT_NE(text.find(word), std::string::npos) << word;
  }
  // Every option the program's own help names (the hidden test switches are not in it).
  const RunResult help = RunSegora({"build", "--help"});
  ASSERT_EQ(help.status, 0);
  std::set<std::string> options;
  std::istringstream words(help.out);
  std::string word;
  while (words >> word) {
    // "-o,--output", "--pause", "-j,--threads": the names before any punctuation of the text.
    std::istringstream names(word);
    std::string name;
    while (std::getline(names, name, ',')) {
      if (name.size() < 2 || name[0] != '-') continue;
      const size_t end = name.find_first_not_of("-abcdefghijklmnopqrstuvwxyzV", 1);
      if (end != std::string::npos) name.resize(end);
      if (name.size() > 1 && name != "--" && name.back() != '-') options.insert(name);
    }
  }
  EXPECT_GT(options.size(), 25u);
  for (const std::string& name : options) EXPECT_NE(text.find(name), std::string::npos) << name;
}

}  // namespace
}  // namespace segora::testing
