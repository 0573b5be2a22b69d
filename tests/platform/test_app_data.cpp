// SPDX-License-Identifier: MIT
// Folders on the way to the plug-in's files: made inside a known application-data folder, never
// anywhere else (in particular not in the current folder when no such folder is known).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "host/host_test_support.h"
#include "platform/app_data.h"
#include "settings/list_file.h"

namespace segora {
namespace {

namespace fs = std::filesystem;

// Sets or clears environment variables and the current folder, and puts them back afterwards.
class ScopedEnvironment {
 public:
  ~ScopedEnvironment() {
    for (const auto& [name, value] : saved_) {
      if (value) {
        setenv(name.c_str(), value->c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
    }
    if (!cwd_.empty()) fs::current_path(cwd_);
  }
  void Set(const std::string& name, const char* value) {
    const char* old = std::getenv(name.c_str());
    saved_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
    if (value) {
      setenv(name.c_str(), value, 1);
    } else {
      unsetenv(name.c_str());
    }
  }
  void EnterFolder(const std::string& folder) {
    cwd_ = fs::current_path();
    fs::current_path(folder);
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
  fs::path cwd_;
};

TEST(AppData, WithNoApplicationDataFolderTheListFileFallbackCreatesNothing) {
  const std::string dir = fs::absolute(testing::ScratchFolder("app-data-none")).string();
  ScopedEnvironment env;
  for (const char* name : {"SEGORA_CONFIG_HOME", "XDG_CONFIG_HOME", "HOME"}) env.Set(name, nullptr);
  env.EnterFolder(dir);
  char path[kMaxPathChars + 1];
  ASSERT_TRUE(ImageListFilePath(path, sizeof path));
  ASSERT_FALSE(fs::path(path).is_absolute()) << path;
  EXPECT_EQ(CreateFoldersForFile(path), 0);
  // An absolute path is outside any application-data folder too.
  const std::string elsewhere = dir + "/Brightmoor Studio/SGRWIPE3.INI";
  EXPECT_EQ(CreateFoldersForFile(elsewhere.c_str()), 0);
  EXPECT_TRUE(fs::is_empty(dir));
}

TEST(AppData, FoldersAreMadeInsideTheApplicationDataFolderOnly) {
  const std::string dir = fs::absolute(testing::ScratchFolder("app-data-known")).string();
  const std::string home = dir + "/home";
  ScopedEnvironment env;
  env.Set("SEGORA_CONFIG_HOME", home.c_str());
  struct Case {
    std::string file;
    int result;
    bool folder_exists;
  };
  const Case cases[] = {
      {home + "/Brightmoor Studio/Segora 3/SGRWIPE3_LIST.TXT", 1, true},
      {home + "/Brightmoor Studio/SGRWIPE3.INI", 1, true},
      {dir + "/homeless/Brightmoor Studio/SGRWIPE3.INI", 0, false},  // shares a prefix only
      {dir + "/other/SGRWIPE3.INI", 0, false},
      {dir + "/SGRWIPE3.INI", 1, true},  // outside, but its folder is there
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CreateFoldersForFile(c.file.c_str()), c.result) << c.file;
    EXPECT_EQ(fs::is_directory(fs::path(c.file).parent_path()), c.folder_exists) << c.file;
  }
}

}  // namespace
}  // namespace segora
