// SPDX-License-Identifier: MIT
// Pictures decoded ahead of the plug-in's requests: whatever the budget, every byte of the
// animation and every message the same with one thread as with several, "over budget" met by
// the same picture, a corrupt picture told with its decoder's reason.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"
#include "host/host_test_support.h"

namespace segora::testing {
namespace {

std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(CliLoadAhead, EveryBudgetGivesTheSerialRunsBytesAndMessages) {
  const std::string dir = ScratchFolder("cli-load-ahead");
  // Sizes that differ (320 x 240, 160 x 120, 640 x 480, ...), so that a budget can run out at
  // a later picture than the first.
  std::vector<std::string> pictures;
  for (const int step : {2, 4, 1, 4, 2, 4}) {
    const std::string folder = dir + "/s" + std::to_string(pictures.size());
    std::filesystem::create_directories(folder);
    const std::vector<std::string> one =
        WriteSamplePictures(folder, {static_cast<int>(pictures.size())}, step);
    ASSERT_EQ(one.size(), 1u);
    pictures.push_back(one[0]);
  }
  // The same list with a truncated picture in the middle.
  std::vector<std::string> with_corrupt = pictures;
  {
    const std::string bytes = FileBytes(pictures[1]);
    std::ofstream(dir + "/cut.bmp", std::ios::binary) << bytes.substr(0, bytes.size() / 2);
    with_corrupt.insert(with_corrupt.begin() + 3, dir + "/cut.bmp");
  }
  struct Case {
    const char* what;
    const std::vector<std::string>* pictures;
  };
  const Case cases[] = {{"pictures", &pictures}, {"a corrupt one", &with_corrupt}};
  int over_budget_later = 0, built = 0;
  const std::string out = dir + "/x.gif";
  for (const Case& c : cases) {
    for (const char* budget : {"600K", "900K", "1200K", "1500K", "3M", "64M"}) {
      SCOPED_TRACE(std::string(c.what) + ", budget " + budget);
      std::vector<std::string> args{"build"};
      args.insert(args.end(), c.pictures->begin(), c.pictures->end());
      args.insert(args.end(), {"--transition", "None", "-o", out});
      RunResult serial;
      std::string serial_bytes;
      for (const char* threads : {"1", "2", "8"}) {
        std::remove(out.c_str());
        const RunResult run = RunSegora(args, {{std::string("SEGORA_MEMORY_BUDGET=") + budget,
                                                std::string("SEGORA_THREADS=") + threads}});
        ASSERT_EQ(run.signal, 0);
        const std::string bytes = FileBytes(out);
        if (threads[0] == '1') {
          serial = run;
          serial_bytes = bytes;
          // "segora: PATH: the decoded picture needs ...", PATH not the first picture's.
          if (run.err.find(": the decoded picture needs") != std::string::npos &&
              run.err.find(c.pictures->at(0) + ": ") == std::string::npos)
            ++over_budget_later;
          built += run.status == 0 ? 1 : 0;
          continue;
        }
        EXPECT_EQ(run.status, serial.status) << threads << " threads";
        EXPECT_EQ(run.out, serial.out) << threads << " threads";
        EXPECT_EQ(run.err, serial.err) << threads << " threads";
        EXPECT_TRUE(bytes == serial_bytes) << threads << " threads";
      }
    }
  }
  // The sweep covers what it is for: a budget that a later picture meets, and whole builds.
  EXPECT_GT(over_budget_later, 0);
  EXPECT_GT(built, 0);
}

}  // namespace
}  // namespace segora::testing
