// SPDX-License-Identifier: MIT
// What the main dialog hands to the other dialogs and services: the override dialog on a
// double-click, the advanced dialog, help, the About box, dragging entries, the emblem around a
// build, and the owner drawing, background and label colours it routes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/clipboard.h"
#include "platform/key_state.h"
#include "resources/dialog_templates.h"
#include "settings/settings.h"
#include "support/fixtures.h"
#include "transitions/transition.h"
#include "ui/dialog_services.h"
#include "ui/list_items.h"
#include "ui/main_dialog.h"
#include "ui/main_dialog_harness.h"

namespace segora {
namespace {

using testing::EntryNames;
using testing::FileList;
using testing::MakeContext;
using testing::RecordingHost;
using testing::ScopedConfigHome;
using testing::TemplateOf;
using Names = std::vector<std::string>;

// Run compares what TemplateOf reports with this first id to tell the main dialog from the ones it
// opens. If the two disagreed, play would never be called and the main dialog would be handled as
// an opened one.
constexpr int32_t kMainTemplate = 1000;
constexpr int32_t kOverrideTemplate = 1001;
constexpr int32_t kAdvancedTemplate = 1002;
constexpr int32_t kAboutTemplate = 8900;

class MainDialogServicesTest : public ::testing::Test {
 protected:
  // Tests in this class write process-wide state such as g_settings, so the reset runs on both
  // sides of a test: neither leftovers from earlier tests nor changes made here carry over.
  void SetUp() override { Reset(); }
  void TearDown() override { Reset(); }
  static void Reset() { testing::ResetDialogGlobals(1); }
  // Runs the main dialog; play acts in it, other plays the dialogs it opens.
  int32_t Run(std::function<void(WindowId)> play,
              std::function<void(int32_t, WindowId)> other = nullptr, int32_t look = 0) {
    HostContext context = MakeContext(&host_, kCapSupercompress | kCapTrueColour);
    context.button_look = look;
    // The driver holds play and other by reference, so it must not be called once Run has
    // returned.
    run_.driver = [&](HeadlessView* view, WindowId dialog) {
      const int32_t id = TemplateOf(view, dialog);
      if (id != kMainTemplate) {
        // The id is recorded before other runs, so inside other opened_.size() already counts the
        // current dialog: 1 for the first, 2 for the second.
        opened_.push_back(id);
        if (other) other(id, dialog);
        return;
      }
      play(dialog);
      // Cancel is pressed only if play has not ended the dialog itself, so a test need not close
      // it.
      if (!HeadlessFindWindow(view, dialog)->ended) HeadlessClick(view, dialog, kMainCancel);
    };
    return run_.Run(context);
  }
  HeadlessView* View() { return &run_.view; }
  void Add(WindowId dialog, const Names& strings) {
    // The host's answer has to be queued before the click, because the click is what asks the host
    // for files. With several names the first string is the folder; a single string is the whole
    // path.
    host_.choices.push_back(FileList(strings));
    HeadlessClick(View(), dialog, kMainAdd);
  }
  ListItem Entry(WindowId dialog, int32_t index) {
    ListItem item{};
    // ASSERT_TRUE cannot be used in a function that returns a value, so a failed load is reported
    // and the zeroed item goes back to the caller.
    EXPECT_TRUE(LoadListItem(&item, dialog, kMainImageList, index));
    return item;
  }

  // Declared first, so it is destroyed last: the configuration home stays in place while host_ and
  // run_ exist, and during SetUp and TearDown as well.
  ScopedConfigHome home_;
  RecordingHost host_;
  testing::DialogRun run_;
  std::vector<int32_t> opened_;
};

TEST_F(MainDialogServicesTest, DoubleClickOverridesTheCaretEntryOnOkOnly) {
  Run(
      [&](WindowId dialog) {
        Add(dialog, {"/p", "a", "b"});  // listed b, a
        HeadlessClickListEntry(View(), dialog, kMainImageList, 1);
        HeadlessSendCommand(View(), dialog, kMainImageList, kNotifyDoubleClick);  // OK
        // These are the values the second lambda enters: delay 4000, a cleared pause field read as
        // 0, and combo entry 3.
        const ListItem a = Entry(dialog, 1);
        EXPECT_EQ(a.delay, 4000);
        EXPECT_EQ(a.pause, 0);
        EXPECT_EQ(a.transition, 3);
        EXPECT_EQ(a.flags & kItemOverridden, kItemOverridden);

        HeadlessClickListEntry(View(), dialog, kMainImageList, 0);
        // The second round enters the same values for b but leaves by Cancel. The snapshot is
        // compared afterwards, so the test does not depend on what the defaults are.
        const ListItem before = Entry(dialog, 0);
        HeadlessSendCommand(View(), dialog, kMainImageList, kNotifyDoubleClick);  // Cancel
        const ListItem b = Entry(dialog, 0);
        EXPECT_EQ(b.delay, before.delay);
        EXPECT_EQ(b.transition, before.transition);
        EXPECT_EQ(b.flags, 0u);

        // Only the entry that was not overridden follows a new default.
        HeadlessTypeText(View(), dialog, kMainDelayEdit, "8");
        EXPECT_EQ(Entry(dialog, 0).delay, 8);
        EXPECT_EQ(Entry(dialog, 1).delay, 4000);
      },
      [&](int32_t id, WindowId dialog) {
        ASSERT_EQ(id, kOverrideTemplate);
        // The copy it edits is the caret entry's.
        EXPECT_NE(HeadlessFindWindow(View(), dialog)
                      ->caption.find(opened_.size() == 1 ? "[ a ]" : "[ b ]"),
                  std::string::npos);
        HeadlessTypeText(View(), dialog, kOverrideDelayEdit, "4000");
        HeadlessTypeText(View(), dialog, kOverridePauseEdit, "");
        HeadlessChooseComboEntry(View(), dialog, kOverrideTransition, 3);
        // One script serves both rounds: on the first opening opened_ has size 1 and OK is pressed
        // for a, on the second it has size 2 and Cancel is pressed for b.
        HeadlessClick(View(), dialog, opened_.size() == 1 ? kButtonOk : kButtonCancel);
      });
  EXPECT_EQ(opened_, (std::vector<int32_t>{kOverrideTemplate, kOverrideTemplate}));
}

TEST_F(MainDialogServicesTest, AdvancedHelpAndAboutOpenTheirDialogs) {
  int list_repaints = 0;
  Run(
      [&](WindowId dialog) {
        // Read just before the click, so that the comparison after it counts only repaints caused
        // by the advanced dialog. The list is repainted although that dialog is left with Cancel.
        list_repaints = HeadlessFindControl(View(), dialog, kMainImageList)->repaints;
        HeadlessClick(View(), dialog, kMainAdvanced);
        EXPECT_GT(HeadlessFindControl(View(), dialog, kMainImageList)->repaints, list_repaints);
        HeadlessClick(View(), dialog, kMainAbout);
        HeadlessClick(View(), dialog, kMainHelp);
        // With this result the second help request fails. The host therefore records two requests,
        // but only one error message is shown.
        host_.help_result = 0;
        HeadlessClick(View(), dialog, kMainHelp);
      },
      [&](int32_t id, WindowId dialog) {
        // The About box gets no press. A driver that returns with a dialog still open lets it
        // close, and the run goes on to the help clicks.
        if (id == kAdvancedTemplate) {
          HeadlessClick(View(), dialog, 104);  // "Show list labels": stored at once
          HeadlessClick(View(), dialog, kButtonCancel);
        }
      });
  EXPECT_EQ(opened_, (std::vector<int32_t>{kAdvancedTemplate, kAboutTemplate}));
  EXPECT_EQ(g_settings.ShowListLabels, 0);
  EXPECT_EQ(host_.help, (Names{"SGRWIPE3.HTML", "SGRWIPE3.HTML"}));
  EXPECT_EQ(run_.Messages(), Names{"There has been an error displaying the Help document."});
}

TEST_F(MainDialogServicesTest, DraggingReordersTheListAndAppliesTheButtonRule) {
  Run([&](WindowId dialog) {
    Add(dialog, {"/p", "3", "2", "1", "0"});  // listed 3, 2, 1, 0
    ASSERT_EQ(EntryNames(dialog), (Names{"3", "2", "1", "0"}));
    // The drop index counts in the old order: dropping entry 0 at 2 puts "3" in front of "1", and
    // taking it out of its old place leaves it at index 1. The selection ends on the drop index 2,
    // which now holds "1", not the moved entry.
    EXPECT_EQ(HeadlessDragListEntry(View(), dialog, kMainImageList, 0, 2), 1);
    EXPECT_EQ(EntryNames(dialog), (Names{"2", "3", "1", "0"}));
    EXPECT_EQ(ListSelection(dialog, kMainImageList), 2);
    EXPECT_TRUE(HeadlessFindControl(View(), dialog, kMainBuild)->enabled);
  });
}

TEST_F(MainDialogServicesTest, TheEmblemRunsAndIsPausedWhileABuildRuns) {
  std::vector<int32_t> running_during;
  host_.on_request = [&](int32_t code) {
    // The emblem is sampled only at this stage of the build. The newest window is taken as the
    // main dialog, and an unreadable state is stored as -1, which fails the check for 0 below.
    if (code != kStageName) return;
    EmblemState state{};
    running_during.push_back(
        ReadEmblemState(run_.view.windows.back()->id, kMainEmblem, &state) ? state.running : -1);
  };
  Run([&](WindowId dialog) {
    EmblemState state{};
    ASSERT_TRUE(ReadEmblemState(dialog, kMainEmblem, &state));
    EXPECT_EQ(state.running, 1);
    const int repaints = HeadlessFindControl(View(), dialog, kMainEmblem)->repaints;
    EXPECT_EQ(HeadlessFireTimer(View(), dialog, kEmblemTimer), 1);
    EXPECT_GT(HeadlessFindControl(View(), dialog, kMainEmblem)->repaints, repaints);
    Add(dialog, {"/p", "a", "b"});
    HeadlessClick(View(), dialog, kMainTest);
    ASSERT_TRUE(ReadEmblemState(dialog, kMainEmblem, &state));
    EXPECT_EQ(state.running, 1);
  });
  // Without this check the loop would pass on an empty vector if no build had reached the sampled
  // stage.
  ASSERT_FALSE(running_during.empty());
  for (int32_t running : running_during) EXPECT_EQ(running, 0);
}

TEST_F(MainDialogServicesTest, OwnerDrawingGoesToTheSwatchTheListTheEmblemAndTheButtons) {
  // Set before Run, so the dialog opens with this colour and the middle pixel of the swatch can be
  // compared with it.
  g_settings.TransitionMattcolour = 0x00336699;
  Run(
      [&](WindowId dialog) {
        Add(dialog, {"/p/a.gif"});
        OwnedBlock swatch(HeadlessDrawItem(View(), dialog, kMainMattColour, 0));
        ASSERT_NE(swatch.get(), 0u);
        int32_t w = 0;
        int32_t h = 0;
        int bits = 0;
        ASSERT_TRUE(ImageInfo(swatch.get(), &w, &h, &bits, nullptr));
        EXPECT_EQ(testing::PixelAt(swatch.get(), w / 2, h / 2), 0x00336699u);

        OwnedBlock entry(HeadlessDrawItem(View(), dialog, kMainImageList, 0));
        ASSERT_NE(entry.get(), 0u);
        // The selected entry.get()'s ground is the button-shadow colour.
        EXPECT_EQ(testing::PixelAt(entry.get(), 0, 0), View()->system_colours[kColourButtonShadow]);

        EmblemState before{};
        ASSERT_TRUE(ReadEmblemState(dialog, kMainEmblem, &before));
        OwnedBlock emblem(HeadlessDrawItem(View(), dialog, kMainEmblem, 0));
        EmblemState after{};
        ASSERT_TRUE(ReadEmblemState(dialog, kMainEmblem, &after));
        // Drawing the emblem is itself what moves it on by one frame; the remainder covers the
        // step from the last frame back to 0.
        EXPECT_EQ(after.frame, (before.frame + 1) % before.frame_count);

        // Cleared so that the last recorded text can only come from drawing the Build button.
        View()->texts.clear();
        OwnedBlock button(HeadlessDrawItem(View(), dialog, kMainBuild, 0));
        ASSERT_FALSE(View()->texts.empty());  // drawn in the host's look, text by the view
        EXPECT_EQ(View()->texts.back().text, "Build");
      },
      nullptr, /*look=*/2);
}

TEST_F(MainDialogServicesTest, TheBackgroundIsPaintedAndOnlyLabelsAndCheckBoxesAreTransparent) {
  Run([&](WindowId dialog) {
    int handled = 0;
    OwnedBlock background(HeadlessPaintBackground(View(), dialog, &handled));
    EXPECT_EQ(handled, 1);
    // The check box answers 1 while the list and the edit field answer 0, so a handler that
    // answered alike for all controls would fail here.
    EXPECT_EQ(HeadlessAskControlColour(View(), dialog, kMainDither), 1);
    EXPECT_EQ(HeadlessAskControlColour(View(), dialog, kMainImageList), 0);
    EXPECT_EQ(HeadlessAskControlColour(View(), dialog, kMainPauseEdit), 0);
  });
}

}  // namespace
}  // namespace segora
