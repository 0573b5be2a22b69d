// `segora build` where outside things go wrong or are odd: paths longer than an entry keeps,
// effect settings that would exhaust the machine.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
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

}  // namespace
}  // namespace segora::testing
