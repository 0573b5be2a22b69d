// SPDX-License-Identifier: MIT
// A host that set CapCancel stops a build by answering a Progress with 1: nothing is sent after
// that answer, no frame is handed over, every block the build made is freed and the list is as
// it was. Without the bit the answers are ignored and a build is what it always was.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "build_dialog.h"
#include "settings/settings.h"
#include "support/fixtures.h"
#include "ui/image_entries.h"
#include "ui/list_items.h"
#include "ui/main_dialog_build.h"
#include "ui/main_dialog_harness.h"

namespace segora {
namespace {

using testing::BuildDialog;
using testing::RecordingHost;

constexpr uint8_t kAllCaps = kCapSupercompress | kCapTrueColour | kCapCancel;

// Three entries of different sizes and colours, and the settings that run every stage.
class PipelineCancelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_settings = Settings{};
    g_settings.Supercompress = 1;
    g_settings.TransitionCustompalette = 1;
    g_settings.TransitionTruecolour = 0;
    g_settings.AddDescriptiveCommentBlock = 1;
  }

  // Opens the dialog with capabilities and three entries; returns the blocks live before the
  // build (the entries' images and records).
  size_t Open(RecordingHost* host, uint8_t capabilities) {
    dialog_.Open(host);
    dialog_.context.capabilities = capabilities;
    // Row 0 of the table is an effect with in-between frames, so there are frames to stop in.
    dialog_.AddEntry(testing::MakeImage24(12, 8, [](int x, int) { return x * 0x101010u; }), 3, 2,
                     0);
    dialog_.AddEntry(testing::MakeImage24(8, 10, [](int, int y) { return 0x0000FFu + y; }), 2);
    dialog_.AddEntry(
        testing::MakeImage24(10, 6, [](int x, int y) { return (x ^ y) ? 0xFF00u : 0u; }), 4, 3, 0);
    return LiveBlockCount();
  }

  BuildDialog dialog_;
};

struct StopCase {
  const char* name;
  int test;
  const char* stage;  // the stage whose Progress is answered "stop"
  int nth;            // which Progress of that stage (0 first, -1 the closing 0/0)
};

// The index among all Progress requests of the nth one after stage's name, in a full build's
// requests.
int ProgressIndex(const std::vector<testing::HostRequest>& requests, const StopCase& c) {
  int progress = -1;
  bool in_stage = false;
  std::vector<int> of_stage;
  for (const testing::HostRequest& r : requests) {
    if (r.code == kStageName) in_stage = r.detail == c.stage;
    if (r.code != kProgress) continue;
    ++progress;
    if (in_stage) of_stage.push_back(progress);
  }
  if (of_stage.empty()) return -1;
  if (c.nth < 0) return of_stage.back();
  return c.nth < static_cast<int>(of_stage.size()) ? of_stage[static_cast<size_t>(c.nth)] : -1;
}

TEST_F(PipelineCancelTest, AStopAtAnyProgressEndsTheBuildThereAndFreesEverything) {
  const StopCase cases[] = {
      {"first Adjusting step", 0, "Adjusting", 0},
      {"Adjusting's end", 0, "Adjusting", -1},
      {"second Building step", 0, "Building", 1},
      {"Supercompressing", 0, "Supercompressing", 2},
      {"Remapping's first frame", 0, "Remapping", 0},
      {"Remapping's end, just before the task", 0, "Remapping", -1},
      {"a Test build's Building", 1, "Building", 2},
      {"a Test build's last Remapping step", 1, "Remapping", -1},
  };
  for (const StopCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A whole build first, to know where that Progress falls.
    RecordingHost whole;
    Open(&whole, kAllCaps);
    whole.stop_at_progress = 1 << 30;  // answers 0 throughout
    ASSERT_EQ(BuildFromMainDialog(dialog_.dialog, &dialog_.context, c.test), 1);
    const int stop = ProgressIndex(whole.requests, c);
    ASSERT_GE(stop, 0);
    dialog_.Close();

    RecordingHost host;
    const size_t live_before = Open(&host, kAllCaps);
    host.stop_at_progress = stop;
    int cancelled = -1;
    EXPECT_EQ(BuildFromMainDialog(dialog_.dialog, &dialog_.context, c.test, &cancelled), 0);
    EXPECT_EQ(cancelled, 1);
    // The answered Progress is the last request: no stage, task, frame or comment after it.
    ASSERT_FALSE(host.requests.empty());
    EXPECT_EQ(host.requests.back().code, kProgress);
    EXPECT_EQ(host.Count(kProgress), stop + 1);
    EXPECT_EQ(host.tasks, 0);
    EXPECT_TRUE(host.frames.empty());
    // Nobody is told: the user asked for it.
    EXPECT_TRUE(dialog_.view.messages.empty());
    // Everything the build made is gone and the list holds the user's three entries, their
    // prepared images released.
    EXPECT_EQ(LiveBlockCount(), live_before);
    const std::vector<ListItem> entries = testing::Entries(dialog_.dialog);
    ASSERT_EQ(entries.size(), 3u);
    for (const ListItem& e : entries) EXPECT_EQ(e.prepared_image, 0u);
    dialog_.Close();
  }
}

TEST_F(PipelineCancelTest, ASingleImageStoppedLosesItsTemporaryEntry) {
  RecordingHost host;
  dialog_.Open(&host);
  dialog_.context.capabilities = kAllCaps;
  dialog_.AddEntry(testing::MakeImage24(6, 6, [](int x, int) { return x * 0x202020u; }));
  const size_t live_before = LiveBlockCount();
  host.stop_at_progress = 2;  // Building's first step
  int cancelled = 0;
  EXPECT_EQ(BuildFromMainDialog(dialog_.dialog, &dialog_.context, 0, &cancelled), 0);
  EXPECT_EQ(cancelled, 1);
  EXPECT_EQ(host.requests.back().code, kProgress);
  EXPECT_EQ(LiveBlockCount(), live_before);
  EXPECT_EQ(testing::Entries(dialog_.dialog).size(), 1u);
  dialog_.Close();
}

// What a build sent and handed over, to compare two builds by.
struct BuildTrace {
  std::vector<std::string> requests;  // code, value and detail of each
  std::vector<std::vector<uint8_t>> frames;
  std::vector<uint8_t> palette;
};

BuildTrace TraceOf(const RecordingHost& host) {
  BuildTrace t;
  for (const testing::HostRequest& r : host.requests)
    t.requests.push_back(std::to_string(r.code) + " " + std::to_string(r.value) + " " + r.detail);
  for (const testing::HandedFrame& f : host.frames) t.frames.push_back(f.dib);
  t.palette.assign(host.task.palette, host.task.palette + sizeof host.task.palette);
  return t;
}

TEST_F(PipelineCancelTest, WithoutTheBitEveryAnswerIsIgnoredAndTheBuildIsUnchanged) {
  struct Case {
    const char* name;
    uint8_t capabilities;
    int stop_at_progress;
  };
  // The reference: a host of today, answering 1 to every Progress.
  RecordingHost today;
  Open(&today, kCapSupercompress | kCapTrueColour);
  ASSERT_EQ(BuildFromMainDialog(dialog_.dialog, &dialog_.context, 0), 1);
  const BuildTrace reference = TraceOf(today);
  dialog_.Close();
  ASSERT_GT(reference.frames.size(), 3u);

  const Case cases[] = {
      {"no bit, a 1 at the third Progress", kCapSupercompress | kCapTrueColour, 3},
      {"no bit, a 1 at the first Progress", kCapSupercompress | kCapTrueColour, 0},
      {"the bit, never a 1", kAllCaps, 1 << 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingHost host;
    Open(&host, c.capabilities);
    host.stop_at_progress = c.stop_at_progress;
    int cancelled = -1;
    EXPECT_EQ(BuildFromMainDialog(dialog_.dialog, &dialog_.context, 0, &cancelled), 1);
    EXPECT_EQ(cancelled, 0);
    const BuildTrace trace = TraceOf(host);
    EXPECT_EQ(trace.requests, reference.requests);
    EXPECT_EQ(trace.frames, reference.frames);
    EXPECT_EQ(trace.palette, reference.palette);
    dialog_.Close();
  }
}

TEST(MainDialogCancel, AStoppedBuildLeavesTheDialogOpenWithItsListForAnotherTry) {
  testing::ResetDialogGlobals(0);
  const testing::ScopedConfigHome home;
  RecordingHost host;
  testing::DialogRun run;
  const HostContext context = testing::MakeContext(&host, kAllCaps);
  host.stop_at_progress = 1;
  bool stopped_and_open = false;
  run.driver = [&](HeadlessView* view, WindowId dialog) {
    for (const char* name : {"a.gif", "b.gif"}) {
      host.choices.push_back(testing::FileList({home.MakeFile(name)}));
      HeadlessClick(view, dialog, kMainAdd);
    }
    HeadlessClick(view, dialog, kMainBuild);
    stopped_and_open = !HeadlessFindWindow(view, dialog)->ended && host.tasks == 0 &&
                       testing::EntryNames(dialog) == std::vector<std::string>{"a.gif", "b.gif"};
    host.stop_at_progress = 1 << 30;  // the next one runs to the end
    HeadlessClick(view, dialog, kMainBuild);
  };
  EXPECT_EQ(run.Run(context), 1);
  EXPECT_TRUE(stopped_and_open);
  EXPECT_TRUE(run.Messages().empty());
  EXPECT_EQ(host.tasks, 1);
  EXPECT_EQ(host.Count(kBuildStarting), 2);
  testing::ResetDialogGlobals(0);
}

}  // namespace
}  // namespace segora
