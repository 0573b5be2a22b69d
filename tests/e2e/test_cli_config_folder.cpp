// SPDX-License-Identifier: MIT
// The user's configuration folder around `segora build`: the plug-in's main dialog reads and
// writes its settings file and its list file when it opens and closes, but a batch build leaves
// the user's folder exactly as it was (files, bytes, times), never brings back the user's saved
// list, and cleans up the private folder the plug-in saw instead.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"
#include "host/host_test_support.h"

namespace segora::testing {
namespace {

struct FileState {
  Bytes bytes;
  int64_t modified_ns;
  bool operator==(const FileState&) const = default;
};

// Every file and folder under root by its relative path; folders with no bytes.
std::map<std::string, FileState> Snapshot(const std::string& root) {
  std::map<std::string, FileState> files;
  std::error_code error;
  for (const auto& e : std::filesystem::recursive_directory_iterator(root, error)) {
    struct stat info;
    if (stat(e.path().c_str(), &info) != 0) continue;
    const int64_t ns = int64_t(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    const std::string name = std::filesystem::relative(e.path(), root).string();
    files[name] = {e.is_regular_file() ? ReadBytes(e.path().string()) : Bytes{}, ns};
  }
  return files;
}

std::vector<std::string> LoadedPaths(const std::string& folder) {
  std::vector<std::string> paths;
  for (const TraceLine& l : ReadTrace(folder))
    if (l.name == "LoadImageFile") paths.push_back(l.detail);
  return paths;
}

TEST(CliConfigFolder, UsersFolderIsLeftExactlyAsItWas) {
  const std::string dir = ScratchFolder("cli-config-folder");
  const std::vector<std::string> img = WriteSamplePictures(dir, {0, 1, 2}, 16);
  ASSERT_EQ(img.size(), 3u);
  const std::string home = dir + "/home";
  const std::string maker = home + "/Brightmoor Studio";
  ASSERT_TRUE(std::filesystem::create_directories(maker + "/Segora 3"));
  const std::string ini = "TransitionPause = 44\r\nPreserveListContents = 1\r\n";
  ASSERT_TRUE(WriteBytes(maker + "/SGRWIPE3.INI", Bytes(ini.begin(), ini.end())));
  // A saved list naming a picture that exists: were it read, the picture would be loaded.
  const std::string saved = img[2] + "\t14\t5\t5\r\n";
  ASSERT_TRUE(WriteBytes(maker + "/Segora 3/SGRWIPE3_LIST.TXT", Bytes(saved.begin(), saved.end())));
  const std::string other = img[1] + "\r\n";
  ASSERT_TRUE(WriteBytes(dir + "/other.txt", Bytes(other.begin(), other.end())));
  const std::string tmp = dir + "/tmp";
  ASSERT_TRUE(std::filesystem::create_directories(tmp));
  const std::map<std::string, FileState> before = Snapshot(home);
  ASSERT_EQ(before.size(), 4u);

  struct Case {
    const char* name;
    std::vector<std::string> args;  // after "build", before "-o out"
    int status;
    std::vector<std::string> loaded;
  };
  const Case cases[] = {
      {"build", {img[0], img[1]}, 0, {img[0], img[1]}},
      {"test build", {img[0], "--test"}, 0, {img[0]}},
      {"list file", {"--list", dir + "/other.txt", img[0]}, 0, {img[1], img[0]}},
      {"failed build", {img[0], dir + "/missing.bmp"}, 1, {img[0], dir + "/missing.bmp"}},
      {"usage error", {img[0], "--override", "3:None:1:1"}, 2, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string out = dir + "/out-" + std::to_string(&c - cases);
    // The trace's copy: a failed build leaves no folder with a trace in it.
    const std::string trace = dir + "/trace-" + std::to_string(&c - cases);
    std::filesystem::create_directories(trace);
    std::vector<std::string> args{"build"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.insert(args.end(), {"-q", "--trace-copy", trace + "/trace.txt", "-o", out + "/"});
    const RunResult run = RunSegora(args, {{"SEGORA_CONFIG_HOME=" + home, "TMPDIR=" + tmp}});
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_EQ(LoadedPaths(trace), c.loaded);
    EXPECT_TRUE(Snapshot(home) == before);
    // The folder the plug-in saw instead is gone with what its close wrote there.
    EXPECT_TRUE(std::filesystem::is_empty(tmp));
  }
}

}  // namespace
}  // namespace segora::testing
