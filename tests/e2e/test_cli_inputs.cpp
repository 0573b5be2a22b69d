// SPDX-License-Identifier: MIT
// The ways pictures reach `segora build` besides its arguments, and what a frame folder gives a
// video editor: plain file lists (--files, @FILE) in the order written, "-" as a picture from
// standard input, frames.txt for ffmpeg's concat demuxer (played by ffmpeg where it is
// installed), and -j leaving every byte as it was.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"
#include "host/host_test_support.h"
#include "support/fixtures.h"

namespace segora::testing {
namespace {

// The paths the host was asked to load, in order.
std::vector<std::string> LoadedPaths(const std::string& folder) {
  std::vector<std::string> paths;
  for (const TraceLine& line : ReadTrace(folder))
    if (line.name == "LoadImageFile") paths.push_back(line.detail);
  return paths;
}

std::string Text(const Bytes& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

TEST(CliInputs, PlainListsKeepTheirOrderAndThePluginsListItsOwn) {
  const std::string dir = ScratchFolder("cli-inputs-lists");
  const std::vector<std::string> img = WriteSamplePictures(dir, {0, 1, 2}, 16);
  ASSERT_EQ(img.size(), 3u);
  const std::string listed = img[2] + "\n" + img[0] + "\r\n\n";
  ASSERT_TRUE(WriteBytes(dir + "/files.txt", Bytes(listed.begin(), listed.end())));
  const struct {
    const char* name;
    std::vector<std::string> args;
    std::string input;
    std::vector<std::string> loaded;
  } cases[] = {
      {"--files from standard input", {"--files", "-"}, listed, {img[2], img[0]}},
      {"--files before the pictures",
       {img[1], "--files", dir + "/files.txt"},
       "",
       {img[2], img[0], img[1]}},
      {"@FILE in place",
       {img[1], "@" + dir + "/files.txt", img[1]},
       "",
       {img[1], img[2], img[0], img[1]}},
      // The plug-in's own format: the last line is the first entry.
      {"--list from standard input", {"--list", "-"}, listed, {img[0], img[2]}},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string out = dir + "/out" + std::to_string(n);
    std::vector<std::string> args{"build", "--transition", "None", "-q", "-o", out + "/"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    RunSetup setup;
    setup.input = c.input;
    const RunResult run = RunSegora(args, setup);
    ASSERT_EQ(run.status, 0) << run.err;
    // With no transition each entry is one frame: the frames are the entries in order, as a
    // build of the pictures named in that order makes them.
    const std::string direct = dir + "/direct" + std::to_string(n++);
    std::vector<std::string> named{"build", "--transition", "None", "-q", "-o", direct + "/"};
    named.insert(named.end(), c.loaded.begin(), c.loaded.end());
    ASSERT_EQ(RunSegora(named).status, 0);
    const std::vector<OwnedBlock> got = ReadFrameFolder(out), want = ReadFrameFolder(direct);
    ASSERT_EQ(got.size(), c.loaded.size());
    ASSERT_EQ(want.size(), c.loaded.size());
    for (size_t i = 0; i < got.size(); ++i)
      EXPECT_TRUE(SameImage(got[i].get(), want[i].get())) << i;
  }
}

TEST(CliInputs, DashReadsOnePictureFromStandardInputAndLeavesNoCopy) {
  const std::string dir = ScratchFolder("cli-inputs-stdin");
  const std::vector<std::string> img = WriteSamplePictures(dir, {0, 3}, 16);
  const std::string tmp = dir + "/tmp";
  std::filesystem::create_directories(tmp);
  const Bytes picture = ReadBytes(img[1]);
  RunSetup setup({"TMPDIR=" + tmp});
  setup.input = Text(picture);
  // "-" twice is the one picture twice.
  const RunResult run = RunSegora(
      {"build", img[0], "-", "-", "--transition", "None", "-q", "-o", dir + "/f/"}, setup);
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> loaded = LoadedPaths(dir + "/f");
  ASSERT_EQ(loaded.size(), 3u);
  EXPECT_EQ(loaded[0], img[0]);
  EXPECT_EQ(loaded[1], loaded[2]);
  EXPECT_NE(loaded[1], img[1]);
  // The frames of the second and third entries are the picture itself.
  const std::vector<OwnedBlock> frames = ReadFrameFolder(dir + "/f");
  ASSERT_EQ(frames.size(), 3u);
  const std::vector<OwnedBlock> direct = [&] {
    EXPECT_EQ(RunSegora({"build", img[0], img[1], img[1], "--transition", "None", "-q", "-o",
                         dir + "/g/"})
                  .status,
              0);
    return ReadFrameFolder(dir + "/g");
  }();
  ASSERT_EQ(direct.size(), 3u);
  for (size_t i = 0; i < 3; ++i) EXPECT_TRUE(SameImage(frames[i].get(), direct[i].get())) << i;
  EXPECT_TRUE(std::filesystem::is_empty(tmp));

  // Stopped while it writes (pictures large enough for the signal to come in time): the copy
  // goes with everything else of the run's.
  std::filesystem::create_directories(dir + "/big");
  const std::vector<std::string> big = WriteSamplePictures(dir + "/big", {0, 1, 2, 3, 4}, 2);
  RunSetup stopped({"TMPDIR=" + tmp});
  stopped.input = Text(ReadBytes(big[4]));
  stopped.signal_when_exists = dir + "/h.*";
  stopped.signal_number = SIGTERM;
  std::vector<std::string> args{"build"};
  args.insert(args.end(), big.begin(), big.begin() + 4);
  args.insert(args.end(), {"-", "--transition", "Soft iris (ellipse)", "-q", "-o", dir + "/h/"});
  const RunResult interrupted = RunSegora(args, stopped);
  EXPECT_EQ(interrupted.status, 143) << interrupted.err;
  EXPECT_TRUE(std::filesystem::is_empty(tmp));

  // Killed, it can remove nothing; the next run that reads standard input removes its copy.
  stopped.signal_number = SIGKILL;
  const RunResult killed = RunSegora(args, stopped);
  EXPECT_EQ(killed.signal, SIGKILL);
  bool left = false;
  for (const auto& entry : std::filesystem::directory_iterator(tmp))
    left |= entry.path().filename().string().rfind("segora-stdin-", 0) == 0;
  EXPECT_TRUE(left);
  RunSetup next({"TMPDIR=" + tmp});
  next.input = Text(picture);
  EXPECT_EQ(RunSegora({"build", img[0], "-", "-q", "-o", dir + "/k.gif"}, next).status, 0);
  for (const auto& entry : std::filesystem::directory_iterator(tmp))
    EXPECT_NE(entry.path().filename().string().rfind("segora-stdin-", 0), 0u) << entry.path();
}

TEST(CliInputs, FramesTxtListsEachFrameWithItsDurationAndFfmpegPlaysIt) {
  const std::string dir = ScratchFolder("cli-inputs-concat");
  const std::vector<std::string> img = WriteSamplePictures(dir, {0, 4}, 16);
  const std::string out = dir + "/frames";
  const RunResult run =
      RunSegora({"build", img[0], img[1], "--transition", "Soft iris (ellipse)", "--pause", "150",
                 "--delay", "4", "--frames", "png", "-q", "-o", out + "/"});
  ASSERT_EQ(run.status, 0) << run.err;
  std::string expected = "ffconcat version 1.0\n";
  std::string last;
  int total = 0;
  int frames = 0;
  for (const TraceLine& line : ReadTrace(out)) {
    if (line.name != "AddImage") continue;
    const int delay = static_cast<int>(DetailNumber(line.detail, "delay"));
    char entry[96];
    std::snprintf(entry, sizeof entry, "file 'frame_%04d.png'\nduration %d.%02d\n", frames,
                  delay / 100, delay % 100);
    expected += entry;
    last = entry;
    total += delay;
    ++frames;
  }
  ASSERT_GT(frames, 4);
  expected += last.substr(0, last.find('\n') + 1);
  EXPECT_EQ(Text(ReadBytes(out + "/frames.txt")), expected);
  EXPECT_EQ(total, 2 * 150 + (frames - 2) * 4);

  // The README's line, where ffmpeg is installed.
  if (std::system("ffmpeg -version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no ffmpeg here";
  const std::string video = dir + "/show.mp4";
  const RunResult made = RunProgram({"ffmpeg", "-v", "error", "-y", "-f", "concat", "-i",
                                     out + "/frames.txt", "-vf", "fps=25,format=yuv420p", video});
  ASSERT_EQ(made.status, 0) << made.err;
  const RunResult probe = RunProgram(
      {"ffprobe", "-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", video});
  ASSERT_EQ(probe.status, 0) << probe.err;
  EXPECT_NEAR(std::stod(probe.out), total / 100.0, 0.1) << probe.out;
}

TEST(CliInputs, ThreadsLeaveEveryByteAsItWas) {
  const std::string dir = ScratchFolder("cli-inputs-threads");
  const std::vector<std::string> img = WriteSamplePictures(dir, {0, 1, 5}, 8);
  for (const char* kind : {"gif", "png"}) {
    SCOPED_TRACE(kind);
    std::vector<std::vector<Bytes>> outputs;
    for (const char* threads : {"1", "3", "8"}) {
      const std::string out =
          dir + "/" + kind + threads + (std::string(kind) == "gif" ? ".gif" : "/");
      std::vector<std::string> args{"build", img[0], img[1], img[2], "-j",
                                    threads, "-q",   "-o",   out};
      if (std::string(kind) == "png") args.insert(args.end(), {"--frames", "png"});
      ASSERT_EQ(RunSegora(args).status, 0);
      std::vector<Bytes> files;
      if (std::string(kind) == "gif") {
        files.push_back(ReadBytes(out));
      } else {
        for (int f = 0;; ++f) {
          char name[32];
          std::snprintf(name, sizeof name, "frame_%04d.png", f);
          if (!FileExists(out + name)) break;
          files.push_back(ReadBytes(out + name));
        }
      }
      ASSERT_GT(files.size(), 0u);
      outputs.push_back(files);
    }
    EXPECT_EQ(outputs[1], outputs[0]);
    EXPECT_EQ(outputs[2], outputs[0]);
  }
}

}  // namespace
}  // namespace segora::testing
