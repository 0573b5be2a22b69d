// SPDX-License-Identifier: MIT
// PLUGIN16DoBuild end to end: the main dialog run modally through the current view with the
// host's context, the label font alive exactly while it runs, result 1 however it ends.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/key_state.h"
#include "plugin/plugin_build.h"
#include "resources/dialog_templates.h"
#include "settings/settings.h"
#include "support/fixtures.h"
#include "transitions/transition.h"
#include "ui/main_dialog_harness.h"

namespace segora {
namespace {

using testing::FileList;

// Each test runs RunPluginBuild against a headless view and then reads what was recorded: requests
// and frames in host_, messages and repaints in run_.view. SetUp puts the global settings and the
// shift key in a known state and makes the parent window. A test that works the dialog sets
// run_.driver before the call, since the clicks have to come while RunPluginBuild is still
// running.
class PluginDoBuildTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_settings = Settings{};
    g_settings.TransitionType = kTransitionNone;
    SetShiftKeyDown(0);
    parent_ = HeadlessCreateWindow(&run_.view, 0, nullptr);
  }
  // The settings are global to the process, so what a dialog leaves in them would otherwise reach
  // later tests.
  void TearDown() override { g_settings = Settings{}; }

  testing::ScopedConfigHome home_;
  testing::RecordingHost host_;
  testing::DialogRun run_;
  WindowId parent_ = 0;
};

TEST_F(PluginDoBuildTest, CancelEndsTheDialogAndTheCallStillReturnsOne) {
  const HostContext context = testing::MakeContext(&host_, kCapSupercompress);
  EXPECT_EQ(CurrentLabelFont(), nullptr);
  run_.driver = [&](HeadlessView* view, WindowId dialog) {
    EXPECT_EQ(testing::TemplateOf(view, dialog), 1000);
    EXPECT_EQ(HeadlessFindWindow(view, dialog)->owner, parent_);
    const LabelFont* font = CurrentLabelFont();
    ASSERT_NE(font, nullptr);
    EXPECT_STREQ(font->face, "Arial");
    EXPECT_EQ(font->height, 13);
    HeadlessClick(view, dialog, kMainCancel);
  };
  // Counted before the run, because the check below asks for an increase and not for a fixed
  // number of repaints.
  const int parent_repaints = HeadlessFindWindow(&run_.view, parent_)->repaints;
  EXPECT_EQ(RunPluginBuild(parent_, &context), 1);
  EXPECT_EQ(run_.driver_calls, 1);
  EXPECT_EQ(CurrentLabelFont(), nullptr);
  EXPECT_GT(HeadlessFindWindow(&run_.view, parent_)->repaints, parent_repaints);
  EXPECT_EQ(host_.Count(kBuildStarting), 0);
  EXPECT_TRUE(run_.Messages().empty());
}

TEST_F(PluginDoBuildTest, BuildHandsTheAnimationToTheHostAndReturnsOne) {
  const testing::BlockLeakCheck leaks;
  const HostContext context = testing::MakeContext(&host_, kCapSupercompress | kCapTrueColour);
  run_.driver = [&](HeadlessView* view, WindowId dialog) {
    // The chooser's answer, a folder followed by two names in it, is queued before the click on
    // Add that asks for it.
    host_.choices.push_back(FileList({"/pics", "b.gif", "a.gif"}));
    HeadlessClick(view, dialog, kMainAdd);
    HeadlessClick(view, dialog, kMainBuild);
  };
  EXPECT_EQ(RunPluginBuild(parent_, &context), 1);
  EXPECT_EQ(host_.Count(kBuildStarting), 1);
  EXPECT_EQ(host_.Count(kCreateTask), 1);
  EXPECT_EQ(host_.Count(kFinishTask), 1);
  EXPECT_FALSE(host_.frames.empty());
  EXPECT_TRUE(run_.Messages().empty());
  EXPECT_EQ(leaks.LeakedBlocks(), 0);
}

TEST_F(PluginDoBuildTest, ANullCallbackShowsInternalErrorAndClosesAtOnce) {
  HostContext context = testing::MakeContext(&host_, kCapSupercompress);
  context.callback = nullptr;
  EXPECT_EQ(RunPluginBuild(parent_, &context), 1);
  // No driver is installed here; the zero count shows that the dialog ended before a driver would
  // have had its turn, yet the call still returns 1.
  EXPECT_EQ(run_.driver_calls, 0);
  ASSERT_EQ(run_.view.messages.size(), 1u);
  EXPECT_EQ(run_.view.messages[0].text, "Internal error");
  EXPECT_EQ(CurrentLabelFont(), nullptr);
}

}  // namespace
}  // namespace segora
