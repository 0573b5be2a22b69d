// SPDX-License-Identifier: MIT
// The transition override dialog: what it shows on opening, what OK stores (unclamped, with the
// override flag), that Cancel and the close box change nothing, help, and the preview.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "records/list_records.h"
#include "resources/dialog_templates.h"
#include "settings/settings_table.h"
#include "support/fixtures.h"
#include "transitions/transition.h"
#include "ui/dialog_services.h"
#include "ui/dialog_test_support.h"
#include "ui/headless/headless_view.h"
#include "ui/override_dialog.h"

namespace segora {
namespace {

using testing::MakeImage24;
using testing::PixelAt;
using testing::Player;

// Red follows x and green follows y, so a pixel tells which source position it came from: (1, 1)
// gives 31, 61, 90.
uint32_t Pattern(int x, int y) {
  return MakeColour(30 + x, 60 + y, 90);
}

class OverrideDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetSettings();
    SetDialogHost(nullptr);
    // The player is attached once; each test then only assigns player.play before it opens the
    // dialog.
    testing::SetPlayer(&headless, &player);
    std::snprintf(item.name, sizeof item.name, "%s", "C:\\pics\\sunset.gif");
    item.transition = 4;
    item.pause = 100;
    item.delay = 5000;  // taken over from a main dialog with the range 1..10000
  }
  // The help test registers a host that lives on its own stack, so the pointer must be cleared
  // before another test runs.
  void TearDown() override { SetDialogHost(nullptr); }

  // Control 0 stands for the dialog itself, so Text(dialog, 0) reads the caption.
  std::string Text(WindowId dialog, int32_t control) {
    char text[300];
    GetControlText(dialog, control, text, sizeof text);
    return text;
  }

  HeadlessView headless;
  ScopedCurrentView use{HeadlessViewOf(&headless)};
  Player player;
  ListItem item{};
};

TEST_F(OverrideDialogTest, OpensWithTheItemsValuesAndItsFileNameInTheCaption) {
  player.play = [&](HeadlessView* view, WindowId dialog) {
    EXPECT_EQ(Text(dialog, 0), "Transition override [ sunset.gif ]");
    EXPECT_EQ(Text(dialog, kOverrideDelayEdit), "5000");
    EXPECT_EQ(Text(dialog, kOverridePauseEdit), "100");
    const HeadlessControl* combo = HeadlessFindControl(view, dialog, kOverrideTransition);
    // The combo lists the transitions in table order, which is why a selection index can be stored
    // directly as the transition. Fatal on failure, because entry 32 is read below.
    ASSERT_EQ(combo->items.size(), 33u);
    EXPECT_EQ(combo->items[0], kTransitionTable[0].name);
    EXPECT_EQ(combo->items[32], kTransitionTable[32].name);
    EXPECT_EQ(combo->selection, 4);
    const HeadlessControl* delay = HeadlessFindControl(view, dialog, 10103);
    EXPECT_EQ(delay->minimum, 1);
    EXPECT_EQ(delay->maximum, 1000);
    // The edit field shows the item's 5000, but this control ends at 1000 and stands at 100. The
    // two can differ, and OK stores what the edit field says.
    EXPECT_EQ(delay->position, 100);
    const HeadlessControl* pause = HeadlessFindControl(view, dialog, 10104);
    EXPECT_EQ(pause->minimum, 0);
    EXPECT_EQ(pause->maximum, 1000);
    EXPECT_EQ(GetFocusControl(dialog), kButtonOk);
    HeadlessClick(view, dialog, kButtonCancel);
  };
  EXPECT_EQ(OverrideDialog(0, &item), 0);
}

TEST_F(OverrideDialogTest, CaptionNamesTheFileWithoutDriveOrFolder) {
  // Both kinds of slash end the folder part, and a name without one is kept whole. The name with a
  // percent sign shows that it must be passed as data and never as a format string.
  struct Case {
    const char* name;
    const char* caption;
  } cases[] = {
      {"C:\\pics\\sunset.gif", "Transition override [ sunset.gif ]"},
      {"Clipboard image", "Transition override [ Clipboard image ]"},
      {"/home/u/a b.png", "Transition override [ a b.png ]"},
      {"100%s.gif", "Transition override [ 100%s.gif ]"},
  };
  for (const Case& c : cases) {
    char caption[300];
    FormatOverrideCaption(c.name, caption, sizeof caption);
    EXPECT_STREQ(caption, c.caption);
  }
}

TEST_F(OverrideDialogTest, OkStoresTheFieldsUnclampedAndMarksTheItem) {
  // A null pointer leaves the field alone, while an empty string clears it. 4294967295 is the
  // largest unsigned 32-bit value and becomes -1 in the signed field; 99999999999 does not fit and
  // gives 0. A pause of 2000 is kept although its slider ends at 1000.
  struct Case {
    const char* delay;
    const char* pause;
    int32_t transition;  // -1: leave the combo as it is
    int32_t stored_delay, stored_pause, stored_transition;
  } cases[] = {
      {nullptr, nullptr, -1, 5000, 100, 4},  // no change: the values as they were
      {"12", "", 7, 12, 0, 7},               // an empty field gives 0
      {"4294967295", "abc", 32, -1, 0, 32},  // read unsigned; letters give 0
      {"99999999999", "2000", -1, 0, 2000, 4},
  };
  for (const Case& c : cases) {
    // A fresh copy for each case, so that values stored by one case do not become the starting
    // point of the next.
    ListItem copy = item;
    player.play = [&](HeadlessView* view, WindowId dialog) {
      if (c.delay != nullptr) HeadlessTypeText(view, dialog, kOverrideDelayEdit, c.delay);
      if (c.pause != nullptr) HeadlessTypeText(view, dialog, kOverridePauseEdit, c.pause);
      if (c.transition >= 0)
        HeadlessChooseComboEntry(view, dialog, kOverrideTransition, c.transition);
      HeadlessClick(view, dialog, kButtonOk);
    };
    EXPECT_EQ(OverrideDialog(0, &copy), 1);
    EXPECT_EQ(copy.delay, c.stored_delay);
    EXPECT_EQ(copy.pause, c.stored_pause);
    EXPECT_EQ(copy.transition, c.stored_transition);
    EXPECT_EQ(copy.flags & kItemOverridden, kItemOverridden);
    EXPECT_STREQ(copy.name, item.name);
  }
}

TEST_F(OverrideDialogTest, NoSelectionStoresTransitionZero) {
  item.transition = 99;  // beyond the table: nothing is selected
  player.play = [&](HeadlessView* view, WindowId dialog) {
    EXPECT_EQ(ComboSelection(dialog, kOverrideTransition), -1);
    HeadlessClick(view, dialog, kButtonOk);
  };
  EXPECT_EQ(OverrideDialog(0, &item), 1);
  // The combo's -1 must not reach the item, and the old 99 must not survive either.
  EXPECT_EQ(item.transition, 0);
}

TEST_F(OverrideDialogTest, CancelAndTheCloseBoxLeaveTheItemExactlyAsItWas) {
  for (const bool cancel : {true, false}) {
    ListItem copy = item;
    player.play = [&](HeadlessView* view, WindowId dialog) {
      HeadlessTypeText(view, dialog, kOverrideDelayEdit, "7");
      HeadlessChooseComboEntry(view, dialog, kOverrideTransition, 9);
      // When nothing is pressed, the driver returns with the dialog still open, which is the close
      // box case; it gives 0 just like Cancel.
      if (cancel) HeadlessClick(view, dialog, kButtonCancel);
    };
    EXPECT_EQ(OverrideDialog(0, &copy), 0);
    // Comparing all bytes also catches a stray override flag or a changed field that the test did
    // not name.
    EXPECT_EQ(std::memcmp(&copy, &item, sizeof item), 0);
  }
}

TEST_F(OverrideDialogTest, HelpOpensTheOverrideTopic) {
  testing::RecordingHost host;
  testing::UseRecordingHost use_host(&host);
  // The dialog reaches the host only through this context, so it has to be set before the dialog
  // opens.
  SetDialogHost(&host.context);
  player.play = [&](HeadlessView* view, WindowId dialog) {
    HeadlessClick(view, dialog, kButtonHelp);
    // Help leaves the dialog open, so it still has to be ended.
    HeadlessClick(view, dialog, kButtonCancel);
  };
  EXPECT_EQ(OverrideDialog(0, &item), 0);
  ASSERT_EQ(host.help.size(), 1u);
  EXPECT_EQ(host.help[0], "SGRWIPE3.HTML#OVERRIDE");
}

// The preview button is 74 x 72 dialog units, 111 x 117 pixels; its box is {4, 4, 107, 113}.
TEST_F(OverrideDialogTest, PreviewCentresSmallImagesFramedOnTheFace) {
  constexpr uint32_t kMarker = 0x123456;
  const uint32_t face = SystemColour(kColourButtonFace);
  const uint32_t shadow = SystemColour(kColourButtonShadow);
  // The item only borrows the image handle, so the blocks are owned here and stay alive until the
  // dialog has closed.
  OwnedBlock image(MakeImage24(10, 6, Pattern));
  ImageHandle drawn_empty = 0;
  ImageHandle drawn_small = 0;
  ImageHandle drawn_large = 0;
  OwnedBlock large(MakeImage24(300, 100, Pattern));
  player.play = [&](HeadlessView* view, WindowId dialog) {
    // The item is changed while the dialog is open, and each drawing has to pick up the image it
    // holds at that moment.
    item.added_image = 0;
    drawn_empty = HeadlessDrawItem(view, dialog, kOverridePreview, 0, 0, kMarker);
    item.added_image = image.get();
    drawn_small = HeadlessDrawItem(view, dialog, kOverridePreview, 0, 0, kMarker);
    item.added_image = large.get();
    drawn_large = HeadlessDrawItem(view, dialog, kOverridePreview, 0, 0, kMarker);
    HeadlessClick(view, dialog, kButtonCancel);
  };
  EXPECT_EQ(OverrideDialog(0, &item), 0);
  OwnedBlock empty(drawn_empty);
  OwnedBlock small(drawn_small);
  OwnedBlock scaled(drawn_large);
  ASSERT_TRUE(empty && small && scaled);
  // Two opposite corners and the middle of the 111 x 117 button. Reading the face colour instead
  // of the marker proves that the whole ground is painted even without an image.
  for (const auto& [x, y] : {std::pair{0, 0}, std::pair{55, 58}, std::pair{110, 116}})
    EXPECT_EQ(PixelAt(empty.get(), x, y), face);
  // 10 x 6 at 4 + (103 - 10) / 2 = 50, 4 + (109 - 6) / 2 = 55.
  EXPECT_EQ(PixelAt(small.get(), 50, 55), shadow);
  // The last framed pixel is 50 + 10 - 1 = 59 across and 55 + 6 - 1 = 60 down: the frame covers
  // the image's outermost pixels and does not enlarge it. The next check, one pixel further in,
  // finds the image unscaled.
  EXPECT_EQ(PixelAt(small.get(), 59, 60), shadow);
  EXPECT_EQ(PixelAt(small.get(), 51, 56), Pattern(1, 1));
  EXPECT_EQ(PixelAt(small.get(), 49, 55), face);
  EXPECT_EQ(PixelAt(small.get(), 0, 0), face);
  EXPECT_EQ(PixelAt(small.get(), 110, 116), face);
  // 300 x 100 into 103 x 109: 34 percent, 102 x 34, at 4 + 0, 4 + 37.
  EXPECT_EQ(PixelAt(scaled.get(), 4, 41), shadow);
  // The far corner is 4 + 102 - 1 = 105 and 41 + 34 - 1 = 74. The scale is 103 * 100 / 300 = 34
  // after dropping the fraction, and the one spare column gives a left offset of 1 / 2 = 0.
  EXPECT_EQ(PixelAt(scaled.get(), 105, 74), shadow);
  EXPECT_EQ(PixelAt(scaled.get(), 3, 41), face);
  // Column 106 is still inside the box but beyond the image, so the spare column falls on the
  // right.
  EXPECT_EQ(PixelAt(scaled.get(), 106, 74), face);
  EXPECT_EQ(PixelAt(scaled.get(), 50, 40), face);
}

}  // namespace
}  // namespace segora
