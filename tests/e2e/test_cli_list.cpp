// SPDX-License-Identifier: MIT
// `segora build --list FILE`: an image list file read into the plug-in's main dialog before the
// command line's images. A file the plug-in's own writer made builds exactly as the same entries
// given one by one with their values as overrides; hand-written lines follow the list file's
// rules (missing fields, bad numbers, missing files, long lines, line ends); a picture the host
// cannot load stops the run.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/e2e_support.h"
#include "host/host_test_support.h"
#include "records/list_records.h"
#include "resources/dialog_templates.h"
#include "settings/list_file.h"
#include "support/fixtures.h"
#include "ui/headless/headless_view.h"
#include "ui/image_entries.h"

namespace segora::testing {
namespace {

constexpr int32_t kNone = 14;
constexpr int32_t kSoftIrisEllipse = 23;

struct Entry {
  std::string path;
  int32_t transition, pause, delay;
};

// The list file the plug-in writes when its main dialog closes with these entries (first entry
// first), made by its own writer on a headless dialog.
bool WritePluginList(const std::string& path, const std::vector<Entry>& entries) {
  HeadlessView view;
  ScopedCurrentView current(HeadlessViewOf(&view));
  const WindowId dialog = HeadlessCreateWindow(&view, 0, &kMainDialogTemplate);
  bool ok = dialog != 0;
  for (size_t i = 0; ok && i < entries.size(); ++i) {
    ListItem item;
    MakeListItem(&item, entries[i].path.c_str(), entries[i].transition, entries[i].pause,
                 entries[i].delay);
    ok = InsertImageEntry(dialog, kMainImageList, static_cast<int32_t>(i), item) != 0;
  }
  ok = ok && WriteImageList(path.c_str(), dialog) != 0;
  RemoveAllImageEntries(dialog, kMainImageList);
  HeadlessDestroyWindow(&view, dialog);
  return ok;
}

std::string Override(int position, int32_t transition, int32_t pause, int32_t delay) {
  return std::to_string(position) + ":" + std::to_string(transition) + ":" + std::to_string(pause) +
         ":" + std::to_string(delay);
}

std::vector<std::string> Build(const std::vector<std::string>& inputs,
                               const std::vector<std::string>& options, const std::string& out) {
  std::vector<std::string> args{"build"};
  args.insert(args.end(), inputs.begin(), inputs.end());
  args.insert(args.end(), options.begin(), options.end());
  args.insert(args.end(), {"-q", "-o", out.find(".gif") == std::string::npos ? out + "/" : out});
  return args;
}

// The requests from BuildStarting on: what the build made of the list.
std::vector<TraceLine> BuildRequests(const std::string& folder) {
  std::vector<TraceLine> lines;
  for (const TraceLine& l : ReadTrace(folder))
    if (l.name != "LoadImageFile") lines.push_back(l);
  return lines;
}

// Two frame folders hold the same frames, task and build requests.
void ExpectSameOutput(const std::string& a, const std::string& b) {
  EXPECT_EQ(ReadBytes(a + "/task.txt"), ReadBytes(b + "/task.txt"));
  const std::vector<TraceLine> requests = BuildRequests(a);
  EXPECT_FALSE(requests.empty());
  EXPECT_TRUE(requests == BuildRequests(b)) << FormatTrace(requests) << "\n"
                                            << FormatTrace(BuildRequests(b));
  const std::vector<OwnedBlock> frames_a = ReadFrameFolder(a);
  const std::vector<OwnedBlock> frames_b = ReadFrameFolder(b);
  ASSERT_FALSE(frames_a.empty());
  ASSERT_EQ(frames_a.size(), frames_b.size());
  for (size_t i = 0; i < frames_a.size(); ++i)
    EXPECT_TRUE(SameImage(frames_a[i].get(), frames_b[i].get())) << "frame " << i;
}

std::vector<std::string> LoadedPaths(const std::string& folder) {
  std::vector<std::string> paths;
  for (const TraceLine& l : ReadTrace(folder))
    if (l.name == "LoadImageFile") paths.push_back(l.detail);
  return paths;
}

TEST(CliList, PluginsOwnListBuildsLikeTheSameEntriesGivenOneByOne) {
  const std::string dir = ScratchFolder("cli-list-round-trip");
  const std::vector<std::string> images = WriteSamplePictures(dir, {0, 1, 2, 3}, 8);
  ASSERT_EQ(images.size(), 4u);
  const std::vector<Entry> entries = {
      {images[0], kNone, 30, 4}, {images[1], kSoftIrisEllipse, 12, 3}, {images[2], kNone, 7, 9}};
  ASSERT_TRUE(WritePluginList(dir + "/saved.txt", entries));

  // The list's entries come first, so --override 3 is the picture after them.
  const std::vector<std::string> defaults{
      "--transition", "None", "--pause",    "20",
      "--delay",      "2",    "--override", Override(3, kSoftIrisEllipse, 15, 2)};
  std::vector<std::string> listed_options = defaults;
  listed_options.insert(listed_options.end(), {"--list", dir + "/saved.txt"});
  const RunResult listed = RunSegora(Build({images[3]}, listed_options, dir + "/listed"));
  ASSERT_EQ(listed.status, 0) << listed.err;
  EXPECT_EQ(listed.err, "");

  std::vector<std::string> one_by_one = defaults;
  for (size_t i = 0; i < entries.size(); ++i) {
    one_by_one.insert(one_by_one.end(),
                      {"--override", Override(static_cast<int>(i), entries[i].transition,
                                              entries[i].pause, entries[i].delay)});
  }
  const RunResult given = RunSegora(Build(images, one_by_one, dir + "/given"));
  ASSERT_EQ(given.status, 0) << given.err;

  // The file lists the bottom entry first, and each line read goes to the top of the list.
  EXPECT_EQ(LoadedPaths(dir + "/listed"),
            (std::vector<std::string>{images[2], images[1], images[0], images[3]}));
  ExpectSameOutput(dir + "/listed", dir + "/given");
}

TEST(CliList, HandWrittenLinesFollowTheListFileRules) {
  const std::string dir = ScratchFolder("cli-list-lines");
  const std::vector<std::string> img = WriteSamplePictures(dir, {0, 1, 2, 3, 4, 5}, 8);
  ASSERT_EQ(img.size(), 6u);
  // Read top to bottom, each kept line going to the top of the list.
  const std::string text =
      img[0] + "\n" +                       // name only: every default
      img[1] + "\t14\r\n" +                 // transition only
      dir + "/missing.bmp\t14\t5\t5\r\n" +  // no such file: skipped
      "\t14\t5\t5\r\n" +                    // empty name: skipped
      std::string(5000, 'x') + "\r\n" +     // read in pieces, each naming no file
      img[2] + "\t40\t7\t3\r\n" +           // transition beyond the table: the default
      img[3] + "\t-3\t8\t2\n" +             // negative transition: the default
      img[4] + "\tabc\tdef\t\r\n" +         // letters read as 0; an empty delay is missing
      std::string(1023, 'x') + img[5] + "\t14\t9\t9\r\n" +  // the second piece is a line
      "\r\n";
  ASSERT_TRUE(WriteBytes(dir + "/hand.txt", Bytes(text.begin(), text.end())));
  const std::vector<std::string> defaults{
      "--transition", "Soft iris (ellipse)", "--pause", "20", "--delay", "2"};
  std::vector<std::string> listed_options = defaults;
  listed_options.insert(listed_options.end(), {"--list", dir + "/hand.txt"});
  const RunResult listed = RunSegora(Build({}, listed_options, dir + "/listed"));
  ASSERT_EQ(listed.status, 0) << listed.err;
  // The lines the plug-in skips are named, with the file's line number.
  EXPECT_EQ(listed.err, "segora: " + dir + "/hand.txt:3: " + dir +
                            "/missing.bmp: no such file; skipped\nsegora: " + dir +
                            "/hand.txt:4: no picture named; skipped\n");

  const std::vector<std::string> order{img[5], img[4], img[3], img[2], img[1], img[0]};
  std::vector<std::string> one_by_one = defaults;
  for (const std::string& o :
       {Override(0, kNone, 9, 9), Override(1, 0, 0, 2), Override(2, kSoftIrisEllipse, 8, 2),
        Override(3, kSoftIrisEllipse, 7, 3), Override(4, kNone, 20, 2)})
    one_by_one.insert(one_by_one.end(), {"--override", o});
  const RunResult given = RunSegora(Build(order, one_by_one, dir + "/given"));
  ASSERT_EQ(given.status, 0) << given.err;

  EXPECT_EQ(LoadedPaths(dir + "/listed"), (std::vector<std::string>(order.rbegin(), order.rend())));
  ExpectSameOutput(dir + "/listed", dir + "/given");
}

TEST(CliList, PictureTheHostCannotLoadEndsTheRun) {
  const std::string dir = ScratchFolder("cli-list-bad-picture");
  const std::vector<std::string> img = WriteSamplePictures(dir, {0, 1}, 8);
  ASSERT_EQ(img.size(), 2u);
  const std::string bad = dir + "/bad.png";
  ASSERT_TRUE(WriteBytes(bad, {'n', 'o', ' ', 'p', 'i', 'c'}));
  const std::string text = img[0] + "\t14\t5\t5\r\n" + bad + "\t14\t5\t5\r\n" + img[1] + "\r\n";
  ASSERT_TRUE(WriteBytes(dir + "/list.txt", Bytes(text.begin(), text.end())));
  const RunResult run = RunSegora(Build({img[1]}, {"--list", dir + "/list.txt"}, dir + "/out.gif"));
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "Error reading file\nsegora: " + bad +
                         ": not a picture (PNG, JPEG, GIF, BMP or WebP)\n");
  EXPECT_FALSE(FileExists(dir + "/out.gif"));
}

TEST(CliList, ListsThatLeaveNothingToDoAreUsageErrors) {
  const std::string dir = ScratchFolder("cli-list-usage");
  const std::vector<std::string> img = WriteSamplePictures(dir, {0, 1}, 8);
  ASSERT_EQ(img.size(), 2u);
  const std::string gone = dir + "/gone.bmp\r\n" + dir + "/also-gone.bmp\t14\r\n";
  ASSERT_TRUE(WriteBytes(dir + "/gone.txt", Bytes(gone.begin(), gone.end())));
  ASSERT_TRUE(WritePluginList(dir + "/two.txt", {{img[0], kNone, 5, 5}, {img[1], kNone, 6, 6}}));
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const Case cases[] = {
      {{"--list", dir + "/gone.txt"}, "names no picture that exists"},
      {{"--list", dir + "/two.txt", "--override", "2:None:1:1"},
       "--override names entry 2, but the list holds 2 entries"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    const RunResult run = RunSegora(Build({}, c.args, dir + "/out"));
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
    // Nothing is written for a usage error, not even the folder's trace.
    EXPECT_FALSE(FileExists(dir + "/out"));
  }
}

}  // namespace
}  // namespace segora::testing
