// SPDX-License-Identifier: MIT
// The advanced settings dialog: controls filled from the settings (clamped to the up-downs'
// ranges), choice rows, OK storing clamped numbers, choices and colours, Cancel keeping them,
// check boxes changing at once, colour buttons through the host.
#include <gtest/gtest.h>

#include <string>

#include "image/palette.h"
#include "resources/dialog_templates.h"
#include "settings/settings.h"
#include "settings/settings_table.h"
#include "support/fixtures.h"
#include "ui/advanced_dialog.h"
#include "ui/dialog_services.h"
#include "ui/dialog_test_support.h"
#include "ui/headless/headless_view.h"

namespace segora {
namespace {

using testing::Player;
using testing::RecordingHost;
using testing::UseRecordingHost;

// Opens the advanced settings dialog on a headless view and checks what it shows and what it
// leaves in the global settings. A test puts its values into g_settings, assigns player.play, then
// calls AdvancedDialog; the lambda runs while the dialog is open, and the call returns 1 after OK
// and 0 after Cancel or a plain close. Checks inside the lambda see the open dialog, those after
// the call see what was stored. The settings outlive a test, so they are reset both before and
// after it.
class AdvancedDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetSettings();
    // The view keeps the address of player, so a test can assign a new play between two dialogs
    // without registering again.
    testing::SetPlayer(&headless, &player);
  }
  void TearDown() override { ResetSettings(); }

  std::string Text(WindowId dialog, int32_t control) {
    char text[300];
    GetControlText(dialog, control, text, sizeof text);
    return text;
  }

  HeadlessView headless;
  // Declared after headless, so the view exists before it becomes current and outlasts that scope;
  // host and use_host below follow the same order.
  ScopedCurrentView use{HeadlessViewOf(&headless)};
  Player player;
  RecordingHost host;
  UseRecordingHost use_host{&host};
};

TEST_F(AdvancedDialogTest, ControlsShowTheSettingsClampedToTheirRanges) {
  g_settings.TransitionIrisStep = 500;  // range 2..20
  g_settings.TransitionSpikeCount = 0;  // range 1..16
  g_settings.AddDescriptiveCommentBlock = 0;
  g_settings.TransitionSparkleColor = 0x00FF33CC;
  player.play = [&](HeadlessView* view, WindowId dialog) {
    EXPECT_EQ(Text(dialog, 111), "20");
    EXPECT_EQ(Text(dialog, 122), "1");
    EXPECT_EQ(Text(dialog, 106), "16129");  // the setting, not the start position 10000
    EXPECT_EQ(Text(dialog, 150), "500");
    // The up-down's id is its edit's id plus 10000, here 106 and 10106.
    const HeadlessControl* seed = HeadlessFindControl(view, dialog, 10106);
    EXPECT_EQ(seed->minimum, 100);
    EXPECT_EQ(seed->maximum, 32760);
    EXPECT_EQ(seed->position, 10000);
    EXPECT_EQ(GetCheck(dialog, 103), 0);
    EXPECT_EQ(GetCheck(dialog, 102), 1);
    // Red is the low byte: 0x00FF33CC splits into CC = 204, 33 = 51 and FF = 255.
    EXPECT_EQ(Text(dialog, 130), "204,51,255");
    EXPECT_EQ(Text(dialog, 140), "255,255,255");
    EXPECT_EQ(Text(dialog, 112), "128,128,128");
    EXPECT_EQ(GetFocusControl(dialog), kButtonOk);
    HeadlessClick(view, dialog, kButtonCancel);
  };
  EXPECT_EQ(AdvancedDialog(0, &host.context), 0);
  EXPECT_EQ(g_settings.TransitionIrisStep, 500);  // Cancel keeps the number
  EXPECT_EQ(g_settings.TransitionSpikeCount, 0);
}

// Both settings hold the index of an entry, not its meaning: spiral 10 selects "15 degrees". Of 17
// entries 16 is the last valid index, so 17 selects nothing and OK turns it into 0, as it does
// with a track of -1.
TEST_F(AdvancedDialogTest, ChoiceRowsOfferTheirEntriesAndSelectTheValue) {
  struct Case {
    int32_t track, spiral;
    int32_t track_selection, spiral_selection;
  } cases[] = {
      {1, 10, 1, 10},
      {2, 16, 2, 16},
      {3, 17, -1, -1},  // beyond the entries: nothing selected
      {-1, 0, -1, 0},
  };
  for (const Case& c : cases) {
    g_settings.TransitionImplodeTrack = c.track;
    g_settings.TransitionSpiralStep = c.spiral;
    player.play = [&](HeadlessView* view, WindowId dialog) {
      const HeadlessControl* track = HeadlessFindControl(view, dialog, 119);
      const HeadlessControl* spiral = HeadlessFindControl(view, dialog, 133);
      // A failed ASSERT leaves just the lambda, before the indexing below could run past the end
      // of the items.
      ASSERT_EQ(track->items.size(), 3u);
      EXPECT_EQ(track->items[1], "Track horizontal");
      ASSERT_EQ(spiral->items.size(), 17u);
      EXPECT_EQ(spiral->items[6], "8 degrees");  // there is no 7 degrees entry
      EXPECT_EQ(spiral->items[10], "15 degrees");
      EXPECT_EQ(track->selection, c.track_selection);
      EXPECT_EQ(spiral->selection, c.spiral_selection);
      HeadlessClick(view, dialog, kButtonOk);
    };
    EXPECT_EQ(AdvancedDialog(0, &host.context), 1);
    // OK stores the selection, 0 when none.
    EXPECT_EQ(g_settings.TransitionImplodeTrack, c.track_selection < 0 ? 0 : c.track_selection);
    EXPECT_EQ(g_settings.TransitionSpiralStep, c.spiral_selection < 0 ? 0 : c.spiral_selection);
  }
}

TEST_F(AdvancedDialogTest, OkStoresTypedNumbersClampedToTheirRanges) {
  struct Case {
    int32_t control;
    const char* typed;
    // A pointer to member lets one loop check a different setting in each row.
    int32_t Settings::*setting;
    int32_t stored;
  } cases[] = {
      {122, "999", &Settings::TransitionSpikeCount, 16},
      {121, "", &Settings::TransitionSpikeStep, 2},  // empty reads 0, raised to the minimum
      {127, "0", &Settings::TransitionMotionBlurAngle, 0},
      {106, "5", &Settings::RandomSeed, 100},
      {150, "3999", &Settings::TransitionFrameworkIntensity, 3999},
      {147, "abc", &Settings::TransitionPaintballPerturb, 0},
      {144, "4000000000", &Settings::TransitionAlphaBarCount, 256},
  };
  // No case types into this row, yet OK changes it: 500 is shown as 20, and the shown number is
  // what gets stored.
  g_settings.TransitionIrisStep = 500;
  player.play = [&](HeadlessView* view, WindowId dialog) {
    // All rows are typed into one open dialog, so a single OK has to store them together.
    // 4000000000 does not fit in 32 bits and must end at the maximum, 256; wrapped to a negative
    // number it would be clamped to the low end instead.
    for (const Case& c : cases) HeadlessTypeText(view, dialog, c.control, c.typed);
    HeadlessClick(view, dialog, kButtonOk);
  };
  EXPECT_EQ(AdvancedDialog(0, &host.context), 1);
  for (const Case& c : cases) EXPECT_EQ(g_settings.*c.setting, c.stored) << c.control;
  EXPECT_EQ(g_settings.TransitionIrisStep, 20);  // shown clamped, so stored clamped
  EXPECT_EQ(g_settings.DitherBrightness, 20);    // untouched rows keep their values
}

// Numbers and combo choices wait in their controls until OK, so Cancel drops the 3 and entry 2 and
// leaves the defaults 6 and 10. A check box writes its setting during the click, which leaves
// Cancel nothing to undo.
TEST_F(AdvancedDialogTest, CancelKeepsNumbersAndChoicesButNotCheckBoxes) {
  player.play = [&](HeadlessView* view, WindowId dialog) {
    HeadlessTypeText(view, dialog, 122, "3");
    HeadlessChooseComboEntry(view, dialog, 133, 2);
    HeadlessClick(view, dialog, 104);  // Show list labels: off at once
    EXPECT_EQ(g_settings.ShowListLabels, 0);
    HeadlessClick(view, dialog, 157);
    HeadlessClick(view, dialog, 157);  // twice: back on
    HeadlessClick(view, dialog, kButtonCancel);
  };
  EXPECT_EQ(AdvancedDialog(0, &host.context), 0);
  EXPECT_EQ(g_settings.TransitionSpikeCount, 6);
  EXPECT_EQ(g_settings.TransitionSpiralStep, 10);
  EXPECT_EQ(g_settings.ShowListLabels, 0);
  EXPECT_EQ(g_settings.TransitionSpiralShear, 1);
}

TEST_F(AdvancedDialogTest, ColourButtonsAskTheHostAndStoreOnlyAtOk) {
  g_settings.TransitionPalette = 3;
  host.colour_answer = 0x00332211;
  // The same pick is played with Cancel and then with OK, so the two rounds differ just in whether
  // the colour reaches the settings.
  for (const bool ok : {false, true}) {
    host.colour_requests.clear();
    player.play = [&](HeadlessView* view, WindowId dialog) {
      // Counted before the click because the control may have been repainted earlier; the pick has
      // to add exactly one.
      const int repaints = HeadlessFindControl(view, dialog, 140)->repaints;
      HeadlessClick(view, dialog, 140);
      // 0x00332211 reads from the low byte up: 11 = 17, 22 = 34, 33 = 51.
      EXPECT_EQ(Text(dialog, 140), "17,34,51");
      EXPECT_EQ(HeadlessFindControl(view, dialog, 140)->repaints, repaints + 1);
      EXPECT_EQ(g_settings.TransitionAlphaTileColor, 0xFFFFFF);  // not yet
      // The swatch shows the picked colour with dark-swatch text.
      headless.texts.clear();
      OwnedBlock canvas(HeadlessDrawItem(view, dialog, 140, 0));
      EXPECT_EQ(testing::PixelAt(canvas.get(), 6, 6), 0x00332211u);
      ASSERT_EQ(headless.texts.size(), 1u);
      EXPECT_EQ(headless.texts[0].colour, 0xFFFFFFu);
      HeadlessClick(view, dialog, ok ? kButtonOk : kButtonCancel);
    };
    EXPECT_EQ(AdvancedDialog(7, &host.context), ok ? 1 : 0);
    EXPECT_EQ(g_settings.TransitionAlphaTileColor, ok ? 0x00332211 : 0xFFFFFF);
    ASSERT_EQ(host.colour_requests.size(), 1u);
    const ColourRequest& r = host.colour_requests[0];
    EXPECT_EQ(r.reference, 0u);
    // The host is given the colour the button had before the pick, as its starting value.
    EXPECT_EQ(r.colour, 0xFFFFFFu);
    EXPECT_EQ(r.depth, 24);
    EXPECT_EQ(r.version, 4096);
    // Checked for being non-zero, without tying it to the 7 passed to AdvancedDialog.
    EXPECT_NE(r.owner, 0u);
    uint8_t palette[768];
    // The 3 is the TransitionPalette set at the top of the test; the two have to change together.
    StandardPalette(palette, nullptr, 3);
    EXPECT_EQ(host.colour_palettes[0], std::vector<uint8_t>(palette, palette + 768));
    // Puts the starting colour back, so a round does not depend on the one before it.
    g_settings.TransitionAlphaTileColor = 0xFFFFFF;
  }
}

TEST_F(AdvancedDialogTest, CancelledColourChoiceKeepsTheButton) {
  // With no answer set, the host reports the choice as cancelled.
  host.colour_answer.reset();
  player.play = [&](HeadlessView* view, WindowId dialog) {
    HeadlessClick(view, dialog, 138);
    EXPECT_EQ(Text(dialog, 138), "65,107,148");
    // Ends with OK rather than Cancel, so the unchanged setting shows that the button kept
    // 65,107,148, which is 0x946B41 from the low byte up.
    HeadlessClick(view, dialog, kButtonOk);
  };
  EXPECT_EQ(AdvancedDialog(0, &host.context), 1);
  EXPECT_EQ(g_settings.TransitionSubmergeColor, 0x946B41);
  // Without a host the buttons cannot change either, and nothing breaks.
  EXPECT_EQ(AdvancedDialog(0, nullptr), 1);
}

TEST_F(AdvancedDialogTest, HelpAndTheCloseBox) {
  SetDialogHost(&host.context);
  player.play = [&](HeadlessView* view, WindowId dialog) {
    HeadlessClick(view, dialog, kButtonHelp);
    // The lambda returns with the dialog still open and neither button clicked; the typed 3 must
    // then be dropped as with Cancel.
    HeadlessTypeText(view, dialog, 122, "3");
  };
  EXPECT_EQ(AdvancedDialog(0, &host.context), 0);  // closed without OK
  EXPECT_EQ(g_settings.TransitionSpikeCount, 6);
  ASSERT_EQ(host.help.size(), 1u);
  EXPECT_EQ(host.help[0], "SGRWIPE3.HTML#ADVANCED");
  // The context belongs to a fixture member, so the global pointer must not outlive the test.
  SetDialogHost(nullptr);
}

}  // namespace
}  // namespace segora
