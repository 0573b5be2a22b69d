// SPDX-License-Identifier: MIT
// `segora build` and what it leaves on disk: builds racing into a folder that holds the user's
// files, names planted while a build works, --no-clobber against a name taken meanwhile, failed
// folder builds, every signal that ends a program (and SIGKILL, whose leftovers the next run
// removes), standard output that closes early, and a list on standard input that never ends.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "e2e/e2e_support.h"
#include "host/host_test_support.h"
#include "task_writer.h"

namespace segora::testing {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> BuildArgs(const std::vector<std::string>& pictures, const char* transition,
                                   const std::string& out,
                                   const std::vector<std::string>& options = {}) {
  std::vector<std::string> args{"build"};
  args.insert(args.end(), pictures.begin(), pictures.end());
  args.insert(args.end(), {"--transition", transition, "-q"});
  args.insert(args.end(), options.begin(), options.end());
  args.insert(args.end(), {"-o", out});
  return args;
}

// The plain files of a folder by name, with their bytes; a folder in it counts with no bytes.
std::map<std::string, Bytes> FolderFiles(const std::string& folder) {
  std::map<std::string, Bytes> files;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error))
    files[entry.path().filename().string()] =
        entry.is_directory(error) ? Bytes{} : ReadBytes(entry.path().string());
  return files;
}

// The first name in folder that begins with prefix, "" while there is none.
std::string FindStartingWith(const std::string& folder, const std::string& prefix) {
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(prefix, 0) == 0) return entry.path().string();
  }
  return "";
}

// Runs segora; as soon as a name beginning with prefix appears in folder, act(path) is called
// (once) while the build goes on.
RunResult RunActingOnAppearance(const std::vector<std::string>& args, const RunSetup& setup,
                                const std::string& folder, const std::string& prefix,
                                const std::function<void(const std::string&)>& act, bool* acted) {
  std::atomic<bool> done{false};
  RunResult result;
  std::thread run([&] {
    result = RunSegora(args, setup);
    done = true;
  });
  *acted = false;
  while (!done) {
    const std::string path = FindStartingWith(folder, prefix);
    if (!path.empty()) {
      act(path);
      *acted = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  run.join();
  return result;
}

struct Pictures {
  std::string dir;
  std::vector<std::string> paths;
};

// Photographs of 80 x 60 (or, reduced by step 2, of 320 x 240: enough that a long transition
// writes for a while, for a signal to find it writing), in a folder of the running test's own
// (the tests run side by side).
Pictures TestPictures(int step = 8) {
  Pictures p;
  p.dir = ScratchFolder(std::string("cli-pictures-") +
                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
  p.paths = WriteSamplePictures(p.dir, {0, 1, 2, 3, 4, 5}, step);
  return p;
}

// Builds of different lengths racing into a folder that holds a file and a folder of the
// user's: every build says it wrote the output, and the output is then exactly one build's
// files (task, trace and frames, as that build makes them alone) beside the user's, untouched.
// (scripts/stress-frame-folder runs many more rounds.)
TEST(CliConcurrency, BuildsIntoAFolderOfTheUsersLeaveOneBuildsWholeOutput) {
  const Pictures p = TestPictures();
  ASSERT_EQ(p.paths.size(), 6u);
  const std::string dir = ScratchFolder("cli-user-folder");
  constexpr int kKinds = 4;
  auto args = [&](int k, const std::string& out) {
    const std::vector<std::string> some(p.paths.begin(), p.paths.begin() + 2 + k % kKinds);
    return BuildArgs(some, k % 2 == 0 ? "None" : "Unplugged TV", out + "/");
  };
  std::vector<std::map<std::string, Bytes>> alone;
  for (int k = 0; k < kKinds; ++k) {
    const std::string out = dir + "/alone" + std::to_string(k);
    ASSERT_EQ(RunSegora(args(k, out)).status, 0);
    alone.push_back(FolderFiles(out));
  }
  const std::string out = dir + "/shared";
  fs::create_directories(out + "/album");
  ASSERT_TRUE(WriteBytes(out + "/mine.txt", {'m', 'i', 'n', 'e'}));
  ASSERT_TRUE(WriteBytes(out + "/album/a.txt", {'a'}));
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::vector<RunResult> runs(16);
    std::vector<std::thread> threads;
    for (int k = 0; k < 16; ++k)
      threads.emplace_back([&, k] { runs[k] = RunSegora(args(k, out)); });
    for (std::thread& t : threads) t.join();
    for (int k = 0; k < 16; ++k) EXPECT_EQ(runs[k].status, 0) << k << ": " << runs[k].err;
    std::map<std::string, Bytes> result = FolderFiles(out);
    EXPECT_EQ(result["mine.txt"], (Bytes{'m', 'i', 'n', 'e'}));
    EXPECT_EQ(ReadBytes(out + "/album/a.txt"), Bytes{'a'});
    result.erase("mine.txt");
    result.erase("album");
    int matches = 0;
    for (const auto& one : alone) matches += one == result;
    EXPECT_EQ(matches, 1) << "the output is no build's own (" << result.size() << " files)";
    EXPECT_TRUE(PartFilesBeside(out).empty());
  }
}

// The working folder is its owner's alone, and every file in it is created new: a name planted
// there (here by the same user, who alone can) is never written through, and the build fails
// rather than writing a frame into another file.
TEST(CliPlantedNames, AFrameNamePlantedInTheWorkingFolderIsNeverWrittenThrough) {
  // The larger pictures keep the build from reaching frame 150 before the name is planted,
  // however busy the machine.
  const Pictures p = TestPictures(2);
  const std::string dir = ScratchFolder("cli-planted");
  const std::string victim = dir + "/victim.txt";
  ASSERT_TRUE(WriteBytes(victim, {'v'}));
  mode_t mode = 0;
  bool acted = false;
  const RunResult run = RunActingOnAppearance(
      BuildArgs(p.paths, "Unplugged TV", dir + "/out/"), {}, dir, "out.",
      [&](const std::string& part) {
        struct stat info {};
        if (stat(part.c_str(), &info) == 0) mode = info.st_mode & 07777;
        EXPECT_EQ(symlink(victim.c_str(), (part + "/frame_0150.bmp").c_str()), 0);
      },
      &acted);
  ASSERT_TRUE(acted);
  EXPECT_EQ(mode, 0700u);
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_NE(run.err.find("a frame cannot be written: File exists"), std::string::npos) << run.err;
  EXPECT_EQ(ReadBytes(victim), Bytes{'v'});
  EXPECT_FALSE(fs::exists(dir + "/out"));
  EXPECT_TRUE(PartFilesBeside(dir + "/out").empty());
}

// A built folder is opened to others as any new folder is (0777 less the umask).
TEST(CliPlantedNames, AFinishedFolderHasTheModeOfANewFolder) {
  const Pictures p = TestPictures();
  const std::string dir = ScratchFolder("cli-folder-mode");
  const RunResult run = RunSegora(BuildArgs({p.paths[0]}, "None", dir + "/out/"));
  ASSERT_EQ(run.status, 0) << run.err;
  fs::create_directory(dir + "/reference");
  struct stat made {
  }, reference{};
  ASSERT_EQ(stat((dir + "/out").c_str(), &made), 0);
  ASSERT_EQ(stat((dir + "/reference").c_str(), &reference), 0);
  EXPECT_EQ(made.st_mode & 07777, reference.st_mode & 07777);
}

// --no-clobber holds to the end: a file or folder that takes the output's name while the build
// works is kept and the build fails; of builds racing for a free name exactly one wins.
TEST(CliNoClobber, ANameTakenMeanwhileIsKeptAndOnlyOneRacingBuildWins) {
  const Pictures p = TestPictures();
  for (const char* name : {"out.gif", "out"}) {
    SCOPED_TRACE(name);
    const std::string dir = ScratchFolder("cli-no-clobber");
    const bool folder = std::string(name) == "out";
    const std::string out = dir + "/" + name;
    const std::string given = out + (folder ? "/" : "");
    bool acted = false;
    const RunResult late = RunActingOnAppearance(
        BuildArgs(p.paths, "Unplugged TV", given, {"--no-clobber"}), {}, dir,
        std::string(name) + ".",
        [&](const std::string&) {
          if (folder) fs::create_directory(out);
          ASSERT_TRUE(WriteBytes(folder ? out + "/mine.txt" : out, {'m'}));
        },
        &acted);
    ASSERT_TRUE(acted);
    EXPECT_EQ(late.status, 1) << late.err;
    EXPECT_NE(late.err.find("--no-clobber leaves it as it is"), std::string::npos) << late.err;
    EXPECT_EQ(ReadBytes(folder ? out + "/mine.txt" : out), Bytes{'m'});
    if (folder) {
      EXPECT_EQ(FolderFiles(out).size(), 1u);
    }
    EXPECT_TRUE(PartFilesBeside(out).empty());

    fs::remove_all(out);
    std::vector<RunResult> runs(6);
    std::vector<std::thread> threads;
    for (int k = 0; k < 6; ++k)
      threads.emplace_back([&, k] {
        runs[k] = RunSegora(BuildArgs({p.paths[0], p.paths[1]}, "None", given, {"--no-clobber"}));
      });
    for (std::thread& t : threads) t.join();
    int built = 0;
    for (const RunResult& r : runs) {
      built += r.status == 0;
      EXPECT_TRUE(r.status == 0 || r.status == 1) << r.err;
    }
    EXPECT_EQ(built, 1);
    EXPECT_TRUE(PartFilesBeside(out).empty());
  }
}

// A folder build that fails leaves no output at all: not the frames it got to, not a trace.
TEST(CliFailedFolders, AFailedFolderBuildLeavesNoFolder) {
  const Pictures p = TestPictures();
  const struct {
    const char* name;
    std::vector<std::string> pictures;
    std::vector<std::string> options;
  } cases[] = {
      {"a refused frame", {p.paths[0], p.paths[1]}, {"--refuse-add", "5"}},
      {"a refused task", {p.paths[0], p.paths[1]}, {"--refuse-create"}},
      {"a missing picture", {p.paths[0], p.dir + "/missing.bmp"}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir = ScratchFolder("cli-failed-folder");
    const RunResult run =
        RunSegora(BuildArgs(c.pictures, "Soft iris (ellipse)", dir + "/out/", c.options));
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_FALSE(fs::exists(dir + "/out"));
    EXPECT_TRUE(PartFilesBeside(dir + "/out").empty());
  }
}

// Every signal whose default ends a program ends a build with 128 + its number and leaves
// nothing of ours: no part file, no private folder. SIGXFSZ is ignored: the build goes on.
TEST(CliSignals, EverySignalThatEndsABuildLeavesNothingBehind) {
  const Pictures p = TestPictures(2);
  const int signals[] = {SIGHUP,  SIGINT,  SIGQUIT, SIGTERM, SIGPIPE,
                         SIGALRM, SIGUSR1, SIGUSR2, SIGXCPU, SIGXFSZ};
  for (const int s : signals) {
    for (const char* name : {"x.gif", "frames"}) {
      SCOPED_TRACE(std::string(strsignal(s)) + " " + name);
      const std::string dir = ScratchFolder("cli-every-signal");
      const std::string tmp = dir + "/tmp";
      fs::create_directories(tmp);
      const bool folder = std::string(name) == "frames";
      const std::string out = dir + "/" + name;
      RunSetup setup({"TMPDIR=" + tmp});
      setup.signal_when_exists = out + ".*";
      setup.signal_number = s;
      const RunResult run =
          RunSegora(BuildArgs(p.paths, "Unplugged TV", out + (folder ? "/" : "")), setup);
      EXPECT_EQ(run.signal, 0);
      if (s == SIGXFSZ) {
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_TRUE(fs::exists(out));
      } else {
        EXPECT_EQ(run.status, 128 + s) << run.err;
        EXPECT_FALSE(fs::exists(out));
      }
      EXPECT_TRUE(PartFilesBeside(out).empty());
      EXPECT_TRUE(fs::is_empty(tmp)) << "the private folder is left in " << tmp;
    }
  }
}

// A file past `ulimit -f` fails the build with the reason, as a full disk does, and leaves
// nothing behind.
TEST(CliSignals, AFileSizeLimitFailsTheBuildWithItsReason) {
  const Pictures p = TestPictures();
  const std::string dir = ScratchFolder("cli-file-size");
  const std::string tmp = dir + "/tmp";
  fs::create_directories(tmp);
  std::string command = "ulimit -f 64; TMPDIR=" + tmp + " SEGORA_CONFIG_HOME=" + dir + " " +
                        std::string(SEGORA_BINARY_DIR) + "/segora";
  for (const std::string& a : BuildArgs(p.paths, "Unplugged TV", dir + "/x.gif"))
    command += " '" + a + "'";
  const RunResult run = RunProgram({"sh", "-c", command});
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_NE(run.err.find("File too large"), std::string::npos) << run.err;
  EXPECT_FALSE(fs::exists(dir + "/x.gif"));
  EXPECT_TRUE(PartFilesBeside(dir + "/x.gif").empty());
  EXPECT_TRUE(fs::is_empty(tmp));
}

// SIGKILL leaves no time to remove anything: the next run to the same output removes the killed
// run's part file or working folder and its private folder; another live build's stay.
TEST(CliSignals, TheNextRunRemovesWhatAKilledRunLeft) {
  const Pictures p = TestPictures(2);
  for (const char* name : {"x.gif", "frames"}) {
    SCOPED_TRACE(name);
    const std::string dir = ScratchFolder("cli-killed");
    const std::string tmp = dir + "/tmp";
    fs::create_directories(tmp);
    const bool folder = std::string(name) == "frames";
    const std::string out = dir + "/" + name;
    const std::string given = out + (folder ? "/" : "");
    RunSetup setup({"TMPDIR=" + tmp});
    setup.signal_when_exists = out + ".*";
    setup.signal_number = SIGKILL;
    const RunResult killed = RunSegora(BuildArgs(p.paths, "Unplugged TV", given), setup);
    ASSERT_EQ(killed.signal, SIGKILL);
    ASSERT_EQ(PartFilesBeside(out).size(), 1u);
    ASSERT_FALSE(fs::is_empty(tmp));
    // A part file of a live process (this one) beside it.
    const std::string live_part = host::OwnTemporaryName(out + ".", ".part", 0);
    ASSERT_TRUE(WriteBytes(live_part, {'l'}));
    const RunResult next = RunSegora(BuildArgs({p.paths[0]}, "None", given), {{"TMPDIR=" + tmp}});
    EXPECT_EQ(next.status, 0) << next.err;
    EXPECT_EQ(PartFilesBeside(out), std::vector<std::string>{fs::path(live_part).filename()});
    EXPECT_TRUE(fs::is_empty(tmp));
  }
}

// -o -: the animation waits in the private folder until it is copied, and neither a reader
// that stops early nor a signal during the copy leaves it behind.
TEST(CliStdout, AReaderThatStopsEarlyLeavesNothingBehind) {
  const Pictures p = TestPictures(2);
  const std::string dir = ScratchFolder("cli-stdout-early");
  const std::string tmp = dir + "/tmp";
  fs::create_directories(tmp);
  std::string command = "TMPDIR=" + tmp + " SEGORA_CONFIG_HOME=" + dir + " " +
                        std::string(SEGORA_BINARY_DIR) + "/segora";
  for (const std::string& a :
       BuildArgs(p.paths, "Unplugged TV", "-", {"--format", "gif", "--loop", "3"}))
    command += " '" + a + "'";
  command += " | head -c 10 > " + dir + "/head.bin; exit ${PIPESTATUS[0]}";
  const RunResult run = RunProgram({"bash", "-c", command});
  EXPECT_EQ(run.status, 128 + SIGPIPE) << run.err;
  EXPECT_EQ(ReadBytes(dir + "/head.bin").size(), 10u);
  EXPECT_TRUE(fs::is_empty(tmp)) << "the animation is left in " << tmp;
}

// An output the end of the build could not replace is refused before any picture is read (the
// picture named here does not exist, and is never reached): a symbolic link to a folder, and a
// mount point.
TEST(CliOutputs, OutputsTheEndCannotReplaceAreRefusedAtOnce) {
  const std::string dir = ScratchFolder("cli-unreplaceable");
  fs::create_directories(dir + "/real");
  fs::create_directory_symlink(dir + "/real", dir + "/link");
  struct stat shm {
  }, dev{};
  const bool shm_mounted = stat("/dev/shm", &shm) == 0 && stat("/dev", &dev) == 0 &&
                           S_ISDIR(shm.st_mode) && shm.st_dev != dev.st_dev;
  const struct {
    std::string output;
    const char* reason;
  } cases[] = {
      {dir + "/link/", "it is a symbolic link to a folder"},
      {"/dev/shm/", "it is a mount point"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.output);
    if (c.output == "/dev/shm/" && !shm_mounted) continue;  // no mount point to try here
    const RunResult run = RunSegora({"build", dir + "/missing.bmp", "-o", c.output});
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find(c.reason), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("missing.bmp"), std::string::npos) << run.err;
  }
  EXPECT_TRUE(fs::is_empty(dir + "/real"));
}

// A picture whose path the system refuses for its length is told so, not as a permission or
// input/output error.
TEST(CliPaths, APathTooLongForTheSystemIsToldSo) {
  const std::string dir = ScratchFolder("cli-name-too-long");
  const RunResult run =
      RunSegora({"build", dir + "/" + std::string(300, 'a') + ".png", "-o", dir + "/x.gif"});
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_NE(run.err.find(": the path is longer than the system takes"), std::string::npos)
      << run.err;
  EXPECT_EQ(run.err.find("permission"), std::string::npos) << run.err;
}

// A picture named by a relative path that opens is read, although its absolute form is longer
// than the system takes: it is handed to the plug-in as given.
TEST(CliPaths, ARelativePathWhoseAbsoluteFormIsTooLongIsRead) {
  const Pictures p = TestPictures();
  const std::string dir = ScratchFolder("cli-deep-path");
  const std::string level(200, 'd');
  // 22 folders of 200 characters: the picture's absolute path passes 4096; from the 10th the
  // rest is 12 levels, some 2,400 characters.
  std::string command = "cd '" + dir + "' && for i in $(seq 22); do mkdir " + level + " && cd " +
                        level + " || exit 9; done && cp '" + p.paths[0] + "' p.png && cd '" + dir +
                        "'";
  for (int i = 0; i < 10; ++i) command += " && cd " + level;
  std::string relative;
  for (int i = 0; i < 12; ++i) relative += level + "/";
  relative += "p.png";
  ASSERT_GT(dir.size() + 22 * 201, 4096u);
  command += " && SEGORA_CONFIG_HOME='" + dir + "' '" + SEGORA_BINARY_DIR + "/segora' build " +
             relative + " --transition None -q -o '" + dir + "/out.gif'";
  const RunResult run = RunProgram({"bash", "-c", command});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(FileExists(dir + "/out.gif"));
  RunProgram({"rm", "-rf", dir + "/" + level});
}

// A build whose temporary store cannot be written (here its file passes `ulimit -f`, as a full
// disk would stop it) fails with what failed and where, after the plug-in's own message.
TEST(CliStore, AStoreThatCannotBeWrittenIsToldWithItsFolder) {
  const Pictures p = TestPictures(2);
  const std::string dir = ScratchFolder("cli-store-full");
  const std::string tmp = dir + "/tmp";
  fs::create_directories(tmp);
  std::string command = "ulimit -f 256; SEGORA_RESIDENT_LIMIT=1M TMPDIR=" + tmp +
                        " SEGORA_CONFIG_HOME=" + dir + " '" + SEGORA_BINARY_DIR + "/segora'";
  for (const std::string& a : BuildArgs(p.paths, "Soft iris (ellipse)", dir + "/x.gif"))
    command += " '" + a + "'";
  const RunResult run = RunProgram({"bash", "-c", command});
  EXPECT_EQ(run.status, 1) << run.err;
  // (Depending on when the store fills, the plug-in's message is "Memory error" or the
  // picture it could not load for want of memory.)
  EXPECT_NE(run.err.find("\nsegora: the temporary store in " + tmp +
                         " could not be written: File too large"),
            std::string::npos)
      << run.err;
  EXPECT_FALSE(fs::exists(dir + "/x.gif"));
  EXPECT_TRUE(fs::is_empty(tmp));
}

// --list - is bounded as a list file is: an endless standard input is refused with the bound,
// not read until memory runs out.
TEST(CliListBound, AListOnStandardInputPastTheBoundIsRefused) {
  const Pictures p = TestPictures();
  const std::string dir = ScratchFolder("cli-list-bound");
  const std::string tmp = dir + "/tmp";
  fs::create_directories(tmp);
  const std::string command = "head -c 100000000 /dev/zero | TMPDIR=" + tmp +
                              " SEGORA_CONFIG_HOME=" + dir + " " + SEGORA_BINARY_DIR +
                              "/segora build '" + p.paths[0] + "' --list - -o " + dir + "/x.gif";
  const RunResult run = RunProgram({"bash", "-c", command + "; exit ${PIPESTATUS[1]}"});
  EXPECT_EQ(run.status, 2) << run.err;
  EXPECT_NE(run.err.find("is longer than 16 MB"), std::string::npos) << run.err;
  EXPECT_FALSE(fs::exists(dir + "/x.gif"));
  EXPECT_TRUE(fs::is_empty(tmp));
}

}  // namespace
}  // namespace segora::testing
