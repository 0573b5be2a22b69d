// SPDX-License-Identifier: MIT
// The main dialog's start, its settings to and from the controls, Build and Test, Cancel and the
// close steps, driven through the headless view with a recording host.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "image/palette.h"
#include "platform/clipboard.h"
#include "platform/key_state.h"
#include "resources/dialog_templates.h"
#include "settings/settings.h"
#include "settings/settings_file.h"
#include "settings/settings_table.h"
#include "support/fixtures.h"
#include "transitions/transition.h"
#include "ui/main_dialog.h"
#include "ui/main_dialog_harness.h"

namespace segora {
namespace {

using testing::BlockLeakCheck;
using testing::DialogRun;
using testing::FileList;
using testing::MakeContext;
using testing::RecordingHost;
using testing::ScopedConfigHome;

// Used where a test does not depend on the host's abilities. It enables both options and gives
// delay and pause the range 1 to 1000.
constexpr uint8_t kBothCaps = kCapSupercompress | kCapTrueColour;

// Each test puts its steps in run_.driver, which Run calls with the dialog open. Checks on
// controls belong in the driver, since the dialog is closed when Run returns. Checks on saved
// files and on the result belong after Run.
class MainDialogTest : public ::testing::Test {
 protected:
  // The dialog works on global settings and key and clipboard state, so they are reset before and
  // after each test.
  void SetUp() override { Reset(); }
  void TearDown() override { Reset(); }
  static void Reset() { testing::ResetDialogGlobals(0); }
  HeadlessControl* Control(WindowId dialog, int32_t id) {
    return HeadlessFindControl(&run_.view, dialog, id);
  }
  // Adds one file through Add.
  void AddFile(WindowId dialog, const std::string& path) {
    // The answer has to be waiting before the click, because Add asks the host for files while the
    // click is being handled.
    host_.choices.push_back(FileList({path}));
    HeadlessClick(&run_.view, dialog, kMainAdd);
  }
  // The settings the configuration file holds now, read into fresh defaults.
  Settings SavedSettings() {
    // ReadSettingsFile has no destination argument: the values go where the table points, which is
    // g_settings. The live settings are therefore put aside and restored, and a check made after
    // this call still sees them.
    const Settings now = g_settings;
    // Starting from defaults means that a setting absent from the file reads as its default and
    // not as the live value.
    g_settings = Settings{};
    EXPECT_TRUE(ReadSettingsFile(home_.IniPath().c_str(), kSettingsTable, kSettingsCount));
    const Settings saved = g_settings;
    g_settings = now;
    return saved;
  }

  // Declared first and so destroyed last: the configuration directory exists for as long as the
  // host and the dialog run do.
  ScopedConfigHome home_;
  RecordingHost host_;
  DialogRun run_;
};

TEST_F(MainDialogTest, StartFillsTheControlsFromTheSettingsAndDisablesBuildWhileEmpty) {
  g_settings.TransitionPalette = 3;
  g_settings.TransitionType = 7;
  g_settings.TransitionDelay = 12;
  g_settings.TransitionPause = -1;  // written unsigned
  g_settings.TransitionDither = 0;
  g_settings.TransitionCustompalette = 0;
  g_settings.TransitionMattcolour = 0x00336699;  // red 0x99, green 0x66, blue 0x33
  const HostContext context = MakeContext(&host_, kBothCaps);
  run_.driver = [&](HeadlessView* view, WindowId dialog) {
    HeadlessWindow* w = HeadlessFindWindow(view, dialog);
    EXPECT_EQ(w->caption, "Segora #3");
    // Build had the focus until the empty list disabled it; a disabled control keeps no focus,
    // and the default button stays Build.
    EXPECT_EQ(w->model.focus, 0);
    EXPECT_EQ(w->model.default_id, kMainBuild);
    EXPECT_EQ(w->rect.left, (view->screen_width - (w->rect.right - w->rect.left)) / 2);
    EXPECT_EQ(w->rect.top, (view->screen_height - (w->rect.bottom - w->rect.top)) / 2);
    EXPECT_EQ(Control(dialog, kMainImageList)->item_height, 100);

    const std::vector<std::string> palettes = {
        "Black and white",      "Sixteen-color Windows", "32-color orthogonal",
        "64-color orthogonal",  "128-color orthogonal",  "216-color safe",
        "256-color orthogonal", "256-color with gray",   "256 gray levels"};
    EXPECT_EQ(Control(dialog, kMainPalette)->items, palettes);
    EXPECT_EQ(Control(dialog, kMainPalette)->selection, 3);
    const HeadlessControl* transitions = Control(dialog, kMainDefaultTransition);
    ASSERT_EQ(transitions->items.size(), static_cast<size_t>(kTransitionCount));
    for (int i = 0; i < kTransitionCount; ++i)
      EXPECT_EQ(transitions->items[static_cast<size_t>(i)], kTransitionTable[i].name);
    EXPECT_EQ(transitions->selection, 7);

    EXPECT_EQ(Control(dialog, kMainDelayEdit)->text, "12");
    EXPECT_EQ(Control(dialog, kMainPauseEdit)->text, "4294967295");
    EXPECT_EQ(Control(dialog, kMainDither)->checked, 0);
    EXPECT_EQ(Control(dialog, kMainCustomPalette)->checked, 0);
    EXPECT_TRUE(Control(dialog, kMainPalette)->enabled);  // follows Custom palette
    EXPECT_EQ(Control(dialog, kMainMattColour)->text, "153,102,51");

    for (int32_t id : {kMainBuild, kMainTest, kMainRemove})
      EXPECT_FALSE(Control(dialog, id)->enabled) << id;
    EXPECT_TRUE(Control(dialog, kMainAdd)->enabled);
    HeadlessClick(view, dialog, kMainCancel);
  };
  EXPECT_EQ(run_.Run(context), 0);
  EXPECT_EQ(run_.driver_calls, 1);
  EXPECT_TRUE(run_.Messages().empty());
}

TEST_F(MainDialogTest, HostCapabilitiesSetTheRangesAndTheColourOptions) {
  // The supercompress capability selects the range of both up-downs as well as its own check box.
  // The true colour capability affects its check box alone.
  struct Case {
    uint8_t caps;
    const char* range;
    int32_t maximum, position;
    bool true_colour_enabled, true_colour_checked;
    bool supercompress_enabled, supercompress_checked;
  };
  const Case cases[] = {
      {0, "1,10000,100", 10000, 100, false, false, false, false},
      {kCapSupercompress, "1,1000,10", 1000, 10, false, false, true, true},
      {kCapTrueColour, "1,10000,100", 10000, 100, true, true, false, false},
      {kBothCaps, "1,1000,10", 1000, 10, true, true, true, true},
  };
  for (const Case& c : cases) {
    std::remove(home_.IniPath().c_str());  // what the previous case saved
    // Both options are stored as on, so a box that shows unchecked is due to the missing
    // capability and not to the setting.
    g_settings.TransitionTruecolour = 1;
    g_settings.Supercompress = 1;
    const HostContext context = MakeContext(&host_, c.caps);
    run_.driver = [&](HeadlessView* view, WindowId dialog) {
      for (int32_t updown : {kMainDelayUpDown, kMainPauseUpDown}) {
        const HeadlessControl* u = Control(dialog, updown);
        // The control's text lists its minimum, maximum and position, which the three checks below
        // find again as numbers.
        EXPECT_EQ(u->text, c.range);
        EXPECT_EQ(u->minimum, 1);
        EXPECT_EQ(u->maximum, c.maximum);
        EXPECT_EQ(u->position, c.position);
      }
      EXPECT_EQ(Control(dialog, kMainTrueColour)->enabled, c.true_colour_enabled);
      EXPECT_EQ(Control(dialog, kMainTrueColour)->checked != 0, c.true_colour_checked);
      EXPECT_EQ(Control(dialog, kMainSupercompress)->enabled, c.supercompress_enabled);
      EXPECT_EQ(Control(dialog, kMainSupercompress)->checked != 0, c.supercompress_checked);
      HeadlessClick(view, dialog, kMainCancel);
    };
    EXPECT_EQ(run_.Run(context), 0) << int{c.caps};
  }
}

TEST_F(MainDialogTest, PasteIsEnabledOnceFromTheClipboardStateAtStart) {
  for (int has_image : {0, 1}) {
    SetClipboardHasImage(has_image);
    const HostContext context = MakeContext(&host_, kBothCaps);
    run_.driver = [&](HeadlessView* view, WindowId dialog) {
      // The button's state comes from the clipboard as it was before Run, so the value is set
      // ahead of it.
      EXPECT_EQ(Control(dialog, kMainPaste)->enabled, has_image == 1);
      SetClipboardHasImage(1 - has_image);  // decided once: a later change is not seen
      // Adding an entry makes the dialog update its buttons, which must leave Paste as it was.
      AddFile(dialog, home_.MakeFile("a.gif"));
      EXPECT_EQ(Control(dialog, kMainPaste)->enabled, has_image == 1);
      HeadlessClick(view, dialog, kMainCancel);
    };
    EXPECT_EQ(run_.Run(context), 0);
  }
}

TEST_F(MainDialogTest, AHostWithoutCallbackGetsInternalErrorAndKeepsItsSavedList) {
  const std::string saved = home_.MakeFile("a.gif") + "\t3\t100\t5\r\n";
  testing::WriteWholeFile(home_.ListPath(), saved);
  HostContext context = MakeContext(&host_, kBothCaps);
  // The context is otherwise complete, so the missing callback is the one reason for the start to
  // fail.
  context.callback = nullptr;
  EXPECT_EQ(run_.Run(context), 0);
  EXPECT_EQ(run_.driver_calls, 0);  // ended during its start
  EXPECT_EQ(run_.Messages(), std::vector<std::string>{"Internal error"});
  // The file must stay byte for byte the same. The dialog ended with nothing in its list, and
  // writing that list out would have emptied the file.
  EXPECT_EQ(testing::ReadWholeFile(home_.ListPath()), saved);
  // The other close steps still ran: the settings were saved.
  EXPECT_NE(testing::ReadWholeFile(home_.IniPath()).find("TransitionDither = 1"),
            std::string::npos);
}

TEST_F(MainDialogTest, HoldingShiftIgnoresTheConfigurationAndTheListFile) {
  testing::WriteWholeFile(home_.IniPath(), "[PlugIn]\r\nTransitionDither = 0\r\n");
  testing::WriteWholeFile(home_.ListPath(), home_.MakeFile("a.gif") + "\t3\t100\t5\r\n");
  // Set before Run, because the key is looked at while the dialog starts.
  SetShiftKeyDown(1);
  const HostContext context = MakeContext(&host_, kBothCaps);
  run_.driver = [&](HeadlessView* view, WindowId dialog) {
    EXPECT_EQ(ListCount(dialog, kMainImageList), 0);
    // The file says 0 and the default is 1, so a checked box proves that the file was not read.
    EXPECT_EQ(Control(dialog, kMainDither)->checked, 1);
    HeadlessClick(view, dialog, kMainCancel);
  };
  EXPECT_EQ(run_.Run(context), 0);
  // An entry from the list file would have made the dialog ask the host to load its image.
  EXPECT_EQ(host_.Count(kLoadImageFile), 0);
  // Closing rewrites the file from the (empty) list: the old list is gone.
  EXPECT_EQ(testing::ReadWholeFile(home_.ListPath()), "");
}

TEST_F(MainDialogTest, BuildSendsBuildStartingFirstTakesTheControlsAndCloses) {
  const HostContext context = MakeContext(&host_, kBothCaps);
  run_.driver = [&](HeadlessView* view, WindowId dialog) {
    AddFile(dialog, home_.MakeFile("a.gif"));
    AddFile(dialog, home_.MakeFile("b.gif"));
    HeadlessTypeText(view, dialog, kMainDelayEdit, "7");
    HeadlessClick(view, dialog, kMainDither);        // on by default: now off
    ComboSelect(dialog, kMainDefaultTransition, 2);  // taken at the build, not copied to entries
    ComboSelect(dialog, kMainPalette, 4);
    // Called by the host in the middle of the click on Build. At that moment the typed 7 is still
    // only in the control, the setting has its default of 5, and no task exists.
    host_.on_build_starting = [&] {
      EXPECT_EQ(g_settings.TransitionDelay, 5);  // the controls are read after BuildStarting
      EXPECT_EQ(host_.tasks, 0);
    };
    HeadlessClick(view, dialog, kMainBuild);
    // Build ends the dialog within its own click, so no Cancel is needed.
    EXPECT_TRUE(HeadlessFindWindow(view, dialog)->ended);
  };
  // 1 tells the caller that a build was made. Cancel and a failed start give 0.
  EXPECT_EQ(run_.Run(context), 1);
  const std::vector<int32_t> codes = host_.Codes();
  ASSERT_GE(codes.size(), 3u);
  EXPECT_EQ(host_.Count(kBuildStarting), 1);
  const auto starting = std::find(codes.begin(), codes.end(), kBuildStarting);
  // BuildStarting goes out before any other build message, and the stage name follows it directly.
  EXPECT_EQ(*(starting + 1), kStageName);
  EXPECT_EQ(host_.tasks, 1);
  EXPECT_EQ(host_.Count(kCreateTask), 1);
  EXPECT_FALSE(host_.frames.empty());
  EXPECT_EQ(g_settings.TransitionDelay, 7);
  EXPECT_EQ(g_settings.TransitionDither, 0);
  // The transition and the palette chosen in the combos reach the settings as part of the build,
  // like the typed delay.
  EXPECT_EQ(g_settings.TransitionType, 2);
  EXPECT_EQ(g_settings.TransitionPalette, 4);
  EXPECT_TRUE(run_.Messages().empty());
  // What the build stored is saved at the close.
  const Settings saved = SavedSettings();
  EXPECT_EQ(saved.TransitionDelay, 7);
  EXPECT_EQ(saved.TransitionDither, 0);
  EXPECT_EQ(saved.TransitionType, 2);
}

TEST_F(MainDialogTest, BuildClampsDelayAndPauseUnsignedToTheUpDownRanges) {
  // The texts typed for delay and pause, and the settings they must become. The upper limit
  // depends on caps: 5000 becomes 1000 with supercompress and stays 5000 without it, where the
  // limit is 10000.
  struct Case {
    uint8_t caps;
    const char* delay;
    const char* pause;
    int32_t expected_delay, expected_pause;
  };
  const Case cases[] = {
      {kBothCaps, "0", "5000", 1, 1000},
      {kCapTrueColour, "0", "5000", 1, 5000},
      {kCapTrueColour, "20000", "10000", 10000, 10000},
      {kBothCaps, "", "abc", 1, 1},       // empty and unreadable read 0
      {kBothCaps, "12a", " 30 ", 1, 30},  // letters make it unreadable; blanks do not
      {kBothCaps, "4294967295", "4294967296", 1000, 1},  // unsigned compare; beyond 32 bits is 0
      {kBothCaps, "1000", "1", 1000, 1},
  };
  for (const Case& c : cases) {
    const HostContext context = MakeContext(&host_, c.caps);
    run_.driver = [&](HeadlessView* view, WindowId dialog) {
      AddFile(dialog, home_.MakeFile("a.gif"));
      HeadlessTypeText(view, dialog, kMainDelayEdit, c.delay);
      HeadlessTypeText(view, dialog, kMainPauseEdit, c.pause);
      // Test takes the controls into the settings but leaves the dialog open, so the results can
      // be read at once.
      HeadlessClick(view, dialog, kMainTest);
      // The comparison is unsigned: 4294967295 is above the maximum and becomes 1000, where a
      // signed reading would be -1 and end at 1. A text that reads as 0 is raised to the minimum
      // of 1.
      EXPECT_EQ(g_settings.TransitionDelay, c.expected_delay) << c.delay;
      EXPECT_EQ(g_settings.TransitionPause, c.expected_pause) << c.pause;
      HeadlessClick(view, dialog, kMainCancel);
    };
    EXPECT_EQ(run_.Run(context), 0);
  }
}

TEST_F(MainDialogTest, TestBuildsATestTaskAndStaysOpenWithTheListUnchanged) {
  const HostContext context = MakeContext(&host_, kBothCaps);
  run_.driver = [&](HeadlessView* view, WindowId dialog) {
    AddFile(dialog, home_.MakeFile("a.gif"));
    AddFile(dialog, home_.MakeFile("b.gif"));
    // Copies of the records, taken before the build so that they can be compared with the list
    // afterwards.
    const std::vector<ListItem> before = testing::Entries(dialog);
    const int repaints = HeadlessFindWindow(view, dialog)->repaints;
    HeadlessClick(view, dialog, kMainTest);
    EXPECT_FALSE(HeadlessFindWindow(view, dialog)->ended);
    // The window is repainted at least once by the test build.
    EXPECT_GT(HeadlessFindWindow(view, dialog)->repaints, repaints);
    const std::vector<ListItem> after = testing::Entries(dialog);
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < after.size(); ++i) {
      // The same handle, not just an equal picture: the entry still owns the image it was added
      // with.
      EXPECT_EQ(after[i].added_image, before[i].added_image);
      // No image prepared for the build stays attached to an entry.
      EXPECT_EQ(after[i].prepared_image, 0u);
      EXPECT_STREQ(after[i].name, before[i].name);
    }
    EXPECT_TRUE(Control(dialog, kMainBuild)->enabled);
    HeadlessClick(view, dialog, kMainCancel);
  };
  EXPECT_EQ(run_.Run(context), 0);
  // A test build asks the host for a different kind of task but announces itself with
  // BuildStarting just as a real one does.
  EXPECT_EQ(host_.Count(kCreateTestTask), 1);
  EXPECT_EQ(host_.Count(kCreateTask), 0);
  EXPECT_EQ(host_.Count(kBuildStarting), 1);
}

TEST_F(MainDialogTest, CancelSavesThePaletteAndMattColourButNotTheOtherControls) {
  // Gives the host's colour dialog an answer, so the click on the matt colour below counts as
  // accepted.
  host_.colour_answer = 0x00102030;
  // The values in force before the dialog opens. Controls that are stored only by a build must
  // come back from the file with these.
  const Settings before = g_settings;
  const HostContext context = MakeContext(&host_, kBothCaps);
  run_.driver = [&](HeadlessView* view, WindowId dialog) {
    HeadlessClick(view, dialog, kMainDither);
    HeadlessClick(view, dialog, kMainCustomPalette);
    HeadlessClick(view, dialog, kMainSupercompress);
    HeadlessTypeText(view, dialog, kMainPauseEdit, "300");
    HeadlessTypeText(view, dialog, kMainDelayEdit, "9");
    // Both combos are operated in the same way, yet only the palette is stored at the moment of
    // choosing. The transition waits for a build and is lost by Cancel.
    HeadlessChooseComboEntry(view, dialog, kMainDefaultTransition, 5);
    HeadlessChooseComboEntry(view, dialog, kMainPalette, 2);
    HeadlessClick(view, dialog, kMainMattColour);
    HeadlessClick(view, dialog, kMainCancel);
  };
  EXPECT_EQ(run_.Run(context), 0);
  const Settings saved = SavedSettings();
  const Settings& defaults = before;
  // These two are written to the settings as soon as the user chooses them, and every close saves
  // the settings.
  EXPECT_EQ(saved.TransitionPalette, 2);
  EXPECT_EQ(saved.TransitionMattcolour, 0x00102030);
  EXPECT_EQ(saved.TransitionDither, defaults.TransitionDither);
  EXPECT_EQ(saved.TransitionCustompalette, defaults.TransitionCustompalette);
  EXPECT_EQ(saved.Supercompress, defaults.Supercompress);
  EXPECT_EQ(saved.TransitionPause, defaults.TransitionPause);
  EXPECT_EQ(saved.TransitionDelay, defaults.TransitionDelay);
  EXPECT_EQ(saved.TransitionType, defaults.TransitionType);
}

TEST_F(MainDialogTest, MattColourAsksTheHostWithTheCurrentPaletteAndColour) {
  g_settings.TransitionMattcolour = 0x00CCBBAA;
  g_settings.TransitionPalette = 1;
  g_settings.TransitionCustompalette = 0;  // the palette combo is chosen from below
  const HostContext context = MakeContext(&host_, kBothCaps);
  run_.driver = [&](HeadlessView* view, WindowId dialog) {
    // The user cancels the host's colour dialog: nothing changes.
    const int repaints = Control(dialog, kMainMattColour)->repaints;
    HeadlessClick(view, dialog, kMainMattColour);
    ASSERT_EQ(host_.colour_requests.size(), 1u);
    // The record is packed: its fields are read by value, never through references.
    const ColourRequest r = host_.colour_requests.back();
    EXPECT_EQ(int32_t{r.size}, static_cast<int32_t>(sizeof(ColourRequest)));
    EXPECT_EQ(int32_t{r.version}, 4096);
    EXPECT_EQ(int32_t{r.depth}, 24);
    EXPECT_EQ(uint32_t{r.reference}, 0x00CCBBAAu);
    EXPECT_EQ(uint32_t{r.colour}, 0x00CCBBAAu);
    EXPECT_EQ(WindowId{r.owner}, dialog);
    uint8_t expected[kPaletteBytes];
    StandardPalette(expected, nullptr, 1);
    EXPECT_EQ(host_.colour_palettes.back(),
              std::vector<uint8_t>(expected, expected + kPaletteBytes));
    EXPECT_EQ(g_settings.TransitionMattcolour, 0x00CCBBAA);
    EXPECT_EQ(Control(dialog, kMainMattColour)->text, "170,187,204");
    EXPECT_EQ(Control(dialog, kMainMattColour)->repaints, repaints);

    // The palette the request carries follows the palette combo once its list has closed.
    HeadlessChooseComboEntry(view, dialog, kMainPalette, 0);
    host_.colour_answer = 0x000000FF;
    HeadlessClick(view, dialog, kMainMattColour);
    StandardPalette(expected, nullptr, 0);
    EXPECT_EQ(host_.colour_palettes.back(),
              std::vector<uint8_t>(expected, expected + kPaletteBytes));
    EXPECT_EQ(g_settings.TransitionMattcolour, 0x000000FF);
    EXPECT_EQ(Control(dialog, kMainMattColour)->text, "255,0,0");
    EXPECT_GT(Control(dialog, kMainMattColour)->repaints, repaints);
    HeadlessClick(view, dialog, kMainCancel);
  };
  EXPECT_EQ(run_.Run(context), 0);
}

TEST_F(MainDialogTest, CustomPaletteDisablesThePaletteCombo) {
  const HostContext context = MakeContext(&host_, kBothCaps);
  run_.driver = [&](HeadlessView* view, WindowId dialog) {
    EXPECT_EQ(Control(dialog, kMainCustomPalette)->checked, 1);  // the default
    // The combo is enabled exactly when the box is not checked. The two clicks go through both
    // directions, so the state follows each click and not only the start.
    EXPECT_FALSE(Control(dialog, kMainPalette)->enabled);
    HeadlessClick(view, dialog, kMainCustomPalette);
    EXPECT_TRUE(Control(dialog, kMainPalette)->enabled);
    HeadlessClick(view, dialog, kMainCustomPalette);
    EXPECT_FALSE(Control(dialog, kMainPalette)->enabled);
    HeadlessClick(view, dialog, kMainCancel);
  };
  EXPECT_EQ(run_.Run(context), 0);
}

TEST_F(MainDialogTest, ClosingReleasesEveryEntryHoweverTheDialogEnds) {
  // Cancel, Build, and the close box (the driver returns with the dialog open).
  SetClipboardHasImage(1);
  // 0 stands for no click at all: the driver returns and the run closes the dialog itself.
  for (int32_t end : {kMainCancel, kMainBuild, 0}) {
    // Made anew for each way of ending, so a leak is reported with the ending that caused it.
    const BlockLeakCheck leaks;
    const HostContext context = MakeContext(&host_, kBothCaps);
    run_.driver = [&](HeadlessView* view, WindowId dialog) {
      AddFile(dialog, home_.MakeFile("a.gif"));
      AddFile(dialog, home_.MakeFile("b.gif"));
      HeadlessClick(view, dialog, kMainPaste);
      // Two files and the pasted picture, so entries from both sources have to be released.
      EXPECT_EQ(ListCount(dialog, kMainImageList), 3);
      if (end != 0) HeadlessClick(view, dialog, end);
    };
    // The result is not checked, since it is 1 after Build and 0 otherwise.
    run_.Run(context);
    EXPECT_EQ(leaks.LeakedBlocks(), 0) << end;
    // The close has written the entries to the list file. Without Shift the next start would load
    // them again and the count of 3 would no longer hold.
    SetShiftKeyDown(1);  // the next run starts empty
  }
}

}  // namespace
}  // namespace segora
