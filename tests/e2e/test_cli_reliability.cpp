// SPDX-License-Identifier: MIT
// `segora build` where outside things go wrong or are odd: builds racing for one output, links
// planted where the output is written, paths longer than an entry keeps.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "e2e/e2e_support.h"
#include "host/host_test_support.h"

namespace segora::testing {
namespace {

// A picture whose path is longer than the 260 characters an entry keeps is loaded by its whole
// path, never by the cut one: with another picture at the cut path, and with none there.
TEST(CliPaths, PicturePathsLongerThanAnEntryKeepsAreLoadedWhole) {
  const std::string dir = std::filesystem::absolute(ScratchFolder("cli-long-path")).string();
  std::filesystem::create_directories(dir + "/l");
  const std::vector<std::string> small = WriteSamplePictures(dir, {0}, 32);         // 20 x 15
  const std::vector<std::string> large = WriteSamplePictures(dir + "/l", {1}, 16);  // 40 x 30
  ASSERT_EQ(small.size(), 1u);
  ASSERT_EQ(large.size(), 1u);
  ASSERT_LT(dir.size(), 200u);
  // The long folder's name reaches past character 260, so the cut path names a file in dir.
  const std::string folder = dir + "/" + std::string(250 - (dir.size() % 10), 'a');
  const std::string picture = folder + "/picture.bmp";
  ASSERT_GT(picture.size(), 260u);
  ASSERT_LT(folder.size(), 260u + 250u);
  ASSERT_TRUE(std::filesystem::create_directories(folder));
  std::filesystem::rename(large[0], picture);
  const std::string cut = picture.substr(0, 260);
  ASSERT_EQ(cut.rfind(dir + "/aaa", 0), 0u);

  for (const bool decoy : {true, false}) {
    SCOPED_TRACE(decoy ? "a picture at the cut path" : "nothing at the cut path");
    if (decoy) {
      std::filesystem::copy_file(small[0], cut);
    } else {
      std::filesystem::remove(cut);
    }
    const std::string out = dir + "/out.gif";
    const RunResult run = RunSegora({"build", picture, "--transition", "None", "-o", out});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("(2 frames, 40 x 30)"), std::string::npos) << run.err;
  }
}

// Effect settings beyond the advanced dialog's range: --set refuses them with the range, a
// settings file's are told on standard error and the build holds them to the range, finishing
// at once where the raw values took gigabytes and minutes.
TEST(CliSettingRanges, ValuesOutsideARowsRangeAreRefusedOrToldAndHeld) {
  const std::string dir = ScratchFolder("cli-setting-ranges");
  const std::vector<std::string> pictures = WriteSamplePictures(dir, {0, 1}, 8);  // 40 x 30
  ASSERT_EQ(pictures.size(), 2u);
  const struct {
    const char* key;
    const char* value;
    const char* transition;
    const char* range;
    const char* read_as;
  } cases[] = {
      {"TransitionSoftSlideRadius", "2147483647", "Soft slide (horizontal)", "2..400", "400"},
      {"TransitionIrisRadius", "2147483647", "Soft iris (ellipse)", "2..400", "400"},
      {"TransitionSilentMovieRadius", "2147483647", "Silent movie", "2..400", "400"},
      {"TransitionSpikeCount", "65535", "Spikes (vertical)", "1..16", "16"},
      {"TransitionIrisStep", "0", "Soft iris (diamond)", "2..20", "2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    const std::string set = std::string(c.key) + "=" + c.value;
    const RunResult refused =
        RunSegora({"build", pictures[0], pictures[1], "--set", set, "-o", dir + "/x.gif"});
    EXPECT_EQ(refused.status, 2);
    EXPECT_NE(refused.err.find(std::string("out of range (") + c.range + ")"), std::string::npos)
        << refused.err;
    const std::string ini = dir + "/settings.ini";
    const std::string text = std::string("[PlugIn]\r\n") + c.key + " = " + c.value + "\r\n";
    ASSERT_TRUE(WriteBytes(ini, Bytes(text.begin(), text.end())));
    const RunResult held = RunSegora({"build", pictures[0], pictures[1], "--ini", ini,
                                      "--transition", c.transition, "-q", "-o", dir + "/x.gif"});
    EXPECT_EQ(held.status, 0) << held.err;
    EXPECT_NE(held.err.find(std::string(c.key) + " = " + c.value + " is outside " + c.range +
                            "; it is read as " + c.read_as),
              std::string::npos)
        << held.err;
  }
}

// Things that are no picture, list or settings file, and outputs that cannot be written, are
// refused with their reason before anything hangs or is read; listings that cannot be written
// whole fail; budget texts that do not read are usage errors.
TEST(CliRefusals, SpecialFilesBadOutputsAndBudgetsAreToldWithTheirReason) {
  const std::string dir = std::filesystem::absolute(ScratchFolder("cli-refusals")).string();
  const std::vector<std::string> pictures = WriteSamplePictures(dir, {0, 1}, 16);
  ASSERT_EQ(pictures.size(), 2u);
  const std::string fifo = dir + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::filesystem::create_directories(dir + "/folder.gif");
  const std::string home = dir + "/home";
  std::filesystem::create_directories(home + "/Brightmoor Studio");
  ASSERT_EQ(mkfifo((home + "/Brightmoor Studio/SGRWIPE3.INI").c_str(), 0600), 0);
  const std::string p = pictures[0];
  const std::string out = dir + "/x.gif";
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::string> env;
    int status;
    std::string message;
  };
  const Case cases[] = {
      {"a pipe as a picture", {"build", fifo, "-o", out}, {}, 1, "is not a regular file"},
      {"a device as a picture", {"build", "/dev/zero", "-o", out}, {}, 1, "is not a regular file"},
      {"a pipe as the list", {"build", p, "--list", fifo, "-o", out}, {}, 2, "is not a regular"},
      {"a device as the settings",
       {"build", p, "--ini", "/dev/zero", "-o", out},
       {},
       2,
       "is not a regular file"},
      {"a pipe as the settings", {"settings", "--ini", fifo}, {}, 2, "is not a regular file"},
      {"a pipe as the user's settings file",
       {"settings"},
       {"SEGORA_CONFIG_HOME=" + home},
       0,
       "SGRWIPE3.INI: is not a regular file (a device, pipe or socket); the built-in settings"},
      {"an empty picture name", {"build", "", "-o", out}, {}, 2, "an empty picture name"},
      {"an empty output name", {"build", p, "-o", ""}, {}, 2, "-o needs a file or folder name"},
      {"a folder named as the GIF",
       {"build", p, "-o", dir + "/folder.gif"},
       {},
       1,
       "it is a folder"},
      {"a device as the output",
       {"build", p, "--format", "gif", "-o", "/dev/full"},
       {},
       1,
       "it is not a regular file"},
      {"an output in no folder",
       {"build", p, "-o", dir + "/none/x.gif"},
       {},
       1,
       "No such file or directory"},
      {"a fractional budget",
       {"build", p, "-o", out},
       {"SEGORA_MEMORY_BUDGET=1.5G"},
       2,
       "is no budget"},
      {"a budget in terabytes", {"settings"}, {"SEGORA_MEMORY_BUDGET=1T"}, 2, "is no budget"},
      {"a word for a budget",
       {"build", p, "-o", out},
       {"SEGORA_MEMORY_BUDGET=abc"},
       2,
       "is no budget"},
      {"a negative budget",
       {"build", p, "-o", out},
       {"SEGORA_MEMORY_BUDGET=-1"},
       2,
       "is no budget"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto start = std::chrono::steady_clock::now();
    const RunResult run = RunSegora(c.args, {c.env});
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_FALSE(FileExists(out));
  }
  // A listing cut short by a full disk.
  for (const char* command : {"settings", "transitions"}) {
    const RunResult run = RunProgram(
        {"sh", "-c", std::string(SEGORA_BINARY_DIR) + "/segora " + command + " > /dev/full"});
    EXPECT_EQ(run.status, 1) << command;
    EXPECT_NE(run.err.find("No space left on device"), std::string::npos) << run.err;
  }
}

// A 37-byte GIF that declares a 16384 x 16384 screen is refused at once, before decoding,
// with the limit; allowed a larger area, it is refused for the memory budget instead.
TEST(CliRefusals, APictureBombIsRefusedBeforeItIsDecoded) {
  const std::string dir = ScratchFolder("cli-bomb");
  GifFrameSpec frame;
  frame.width = 1;
  frame.height = 1;
  frame.indices = {0};
  const Bytes bomb = MakeGif(16384, 16384, 0, {0, 0, 0, 255, 255, 255}, {frame});
  ASSERT_TRUE(WriteBytes(dir + "/bomb.gif", bomb));
  const struct {
    std::vector<std::string> options;
    std::vector<std::string> env;
    const char* reason;
  } cases[] = {
      {{}, {}, "too large (at most 16384 pixels a side and 134217728 pixels"},
      {{"--max-megapixels", "256"}, {"SEGORA_MEMORY_BUDGET=100M"}, "more than the"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args{"build", dir + "/bomb.gif", "-o", dir + "/x.gif"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const auto start = std::chrono::steady_clock::now();
    const RunResult run = RunSegora(args, {c.env});
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find("Error reading file"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(c.reason), std::string::npos) << run.err;
  }
}

// Every file of a folder output by name, with its bytes.
std::map<std::string, Bytes> FolderContents(const std::string& folder) {
  std::map<std::string, Bytes> files;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error))
    files[entry.path().filename().string()] = ReadBytes(entry.path().string());
  return files;
}

// Builds of different lengths started together for one output: each says it wrote it, and the
// output is exactly one of them, whole: as that build makes it alone, no other's bytes after
// it, no stale frames of a longer one. No part file stays behind.
TEST(CliConcurrency, BuildsToOneOutputLeaveOneBuildsWholeOutput) {
  const std::string dir = ScratchFolder("cli-concurrent");
  // Pictures large enough, and effects long enough, that the builds write at the same time.
  const std::vector<std::string> pictures = WriteSamplePictures(dir, {0, 1, 2, 3, 4, 5}, 8);
  ASSERT_EQ(pictures.size(), 6u);
  const struct {
    const char* output;
    int builds;
  } cases[] = {{"out.gif", 16}, {"frames", 6}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.output);
    const bool folder = std::string(c.output) == "frames";
    auto args = [&](int k, const std::string& out) {
      std::vector<std::string> a{"build"};
      for (int i = 0; i <= k % 6; ++i) a.push_back(pictures[i]);
      a.insert(a.end(), {"--transition", k % 2 == 0 ? "None" : "Soft iris (ellipse)", "-q", "-o",
                         out + (folder ? "/" : "")});
      return a;
    };
    // What each build makes alone.
    std::vector<std::map<std::string, Bytes>> alone;
    for (int k = 0; k < c.builds; ++k) {
      const std::string out = dir + "/alone" + std::to_string(k) + c.output;
      ASSERT_EQ(RunSegora(args(k, out)).status, 0);
      alone.push_back(folder ? FolderContents(out)
                             : std::map<std::string, Bytes>{{"", ReadBytes(out)}});
      if (folder) alone.back().erase("trace.txt");  // names the build's own pictures
    }
    const std::string out = dir + "/" + c.output;
    std::vector<RunResult> runs(c.builds);
    std::vector<std::thread> threads;
    for (int k = 0; k < c.builds; ++k)
      threads.emplace_back([&, k] { runs[k] = RunSegora(args(k, out)); });
    for (std::thread& t : threads) t.join();
    for (int k = 0; k < c.builds; ++k) EXPECT_EQ(runs[k].status, 0) << k << ": " << runs[k].err;
    std::map<std::string, Bytes> result =
        folder ? FolderContents(out) : std::map<std::string, Bytes>{{"", ReadBytes(out)}};
    const bool has_trace = result.erase("trace.txt") == 1;
    EXPECT_TRUE(!folder || has_trace);
    int matches = 0;
    for (const auto& one : alone) matches += one == result;
    EXPECT_GE(matches, 1) << "the output is no build's own";
    EXPECT_TRUE(PartFilesBeside(out).empty());
  }
}

// A link planted where an earlier version wrote its fixed part file, and a link as the output
// itself: the build writes its own new file and renames it over the output's name, so the
// links' targets keep their bytes.
TEST(CliOutputs, LinksPlantedAtTheOutputAreNeverFollowed) {
  const std::string dir = ScratchFolder("cli-links");
  const std::vector<std::string> pictures = WriteSamplePictures(dir, {0, 1}, 16);
  ASSERT_EQ(pictures.size(), 2u);
  const std::string target = dir + "/precious.txt";
  ASSERT_TRUE(WriteBytes(target, {'m', 'i', 'n', 'e'}));
  for (const char* planted : {"/out.gif.part", "/out.gif"}) {
    SCOPED_TRACE(planted);
    std::filesystem::remove(dir + "/out.gif");
    std::filesystem::remove(dir + "/out.gif.part");
    ASSERT_TRUE(WriteBytes(target, {'m', 'i', 'n', 'e'}));
    std::filesystem::create_symlink(target, dir + planted);
    const RunResult run = RunSegora(
        {"build", pictures[0], pictures[1], "--transition", "None", "-q", "-o", dir + "/out.gif"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ReadBytes(target), (Bytes{'m', 'i', 'n', 'e'}));
    EXPECT_FALSE(std::filesystem::is_symlink(dir + "/out.gif"));
    EXPECT_EQ(ReadBytes(dir + "/out.gif").size() > 6 && ReadBytes(dir + "/out.gif")[0] == 'G',
              true);
  }
}

}  // namespace
}  // namespace segora::testing
