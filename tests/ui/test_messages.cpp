// SPDX-License-Identifier: MIT
// The message services: string-table texts through the shared buffer, the message box through
// the current view (and as dialog logic), and centring windows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "resources/dialog_templates.h"
#include "support/fixtures.h"
#include "ui/dialog_services.h"
#include "ui/headless/headless_view.h"
#include "ui/messages.h"

namespace segora {
namespace {

TEST(StringTableText, GivesEntriesThroughOneBufferAndTheFallbackForMissingOnes) {
  // The text has to be compared before the next call, which overwrites it. Code that needs two
  // texts at once must copy the first.
  const char* first = StringTableText(3);
  EXPECT_STREQ(first, "Error reading file");
  const char* second = StringTableText(6);
  EXPECT_EQ(first, second);  // the same shared buffer, now holding only the second text
  EXPECT_STREQ(first, "Memory error");
  // The ids cover a negative value, a large one, and 1599 and 1609, the direct neighbours of the
  // palette names, so a range check that is off by one shows up.
  for (int32_t missing : {-1, 18, 1599, 1609, 100000})
    EXPECT_STREQ(StringTableText(missing), "String table error - this application may be damaged")
        << missing;
}

TEST(StringTableText, PaletteNamesAreEntries1600To1608InOrder) {
  const char* names[] = {"Black and white",      "Sixteen-color Windows", "32-color orthogonal",
                         "64-color orthogonal",  "128-color orthogonal",  "216-color safe",
                         "256-color orthogonal", "256-color with gray",   "256 gray levels"};
  // The position in the array is the offset from 1600, so the last pass, i = 8, reads 1608.
  // Comparing within the pass matters because the next call reuses the buffer.
  for (int32_t i = 0; i < 9; ++i) EXPECT_STREQ(StringTableText(1600 + i), names[i]);
}

TEST(MessageBoxTemplate, IsTheNamedBoxWithItsTextAndOkButton) {
  // The views build the box from this template; its texts and layout are what the user sees.
  const DialogTemplate& box = kMessageBoxTemplate;
  EXPECT_STREQ(box.name, "MessageBox");
  EXPECT_STREQ(box.caption, "Message");
  // Compared as one vector so that a failure prints all four numbers. The size is also what the
  // centring test further down converts to pixels.
  EXPECT_EQ((std::vector<int>{box.x, box.y, box.width, box.height}),
            (std::vector<int>{68, 57, 268, 106}));
  EXPECT_STREQ(box.font_face, "MS Sans Serif");
  EXPECT_EQ(box.font_size, 8);
  // Fatal on failure, because both controls are indexed next.
  ASSERT_EQ(box.control_count, 2);
  const ControlTemplate& text = box.controls[0];
  EXPECT_EQ(text.id, kMessageBoxText);
  EXPECT_EQ(text.kind, ControlKind::kStatic);
  EXPECT_EQ((std::vector<int>{text.x, text.y, text.width, text.height}),
            (std::vector<int>{8, 36, 196, 64}));
  EXPECT_NE(text.style & kStyleNoPrefix, 0u);  // "&" shows as itself
  const ControlTemplate& ok = box.controls[1];
  // This id is also the value ShowMessage returns when the button is pressed.
  EXPECT_EQ(ok.id, 1);
  EXPECT_EQ(ok.kind, ControlKind::kDefaultButton);
  EXPECT_STREQ(ok.text, "Ok");
  EXPECT_EQ((std::vector<int>{ok.x, ok.y, ok.width, ok.height}),
            (std::vector<int>{212, 4, 50, 14}));
}

class MessagesTest : public ::testing::Test {
 protected:
  // The view must be declared before the scope object that points to it, so that it is destroyed
  // after it. While the scope object lives, functions that take no view, such as ShowMessage and
  // CentreWindow, work on this one.
  HeadlessView headless;
  ScopedCurrentView use{HeadlessViewOf(&headless)};
};

TEST_F(MessagesTest, ShowMessageRecordsOwnerAndExactTextAndRepaintsTheOwner) {
  const WindowId owner = HeadlessCreateWindow(&headless, 0, nullptr);
  EXPECT_EQ(ShowMessage(owner, "Save & quit\n\nnow"), 1);
  EXPECT_EQ(ShowMessage(0, StringTableText(6)), 1);
  ASSERT_EQ(headless.messages.size(), 2u);
  EXPECT_EQ(headless.messages[0].owner, owner);
  EXPECT_EQ(headless.messages[0].text, "Save & quit\n\nnow");
  EXPECT_EQ(headless.messages[1].owner, 0u);
  EXPECT_EQ(headless.messages[1].text, "Memory error");
  // Exactly one repaint: the second message has owner 0 and so must not touch this window.
  EXPECT_EQ(HeadlessFindWindow(&headless, owner)->repaints, 1);
}

TEST(ShowMessage, WithoutAViewTheTextGoesToStandardError) {
  // A plain TEST, because the fixture would install a view. The check also catches a view left in
  // place by an earlier test.
  ASSERT_EQ(CurrentView(), nullptr);
  ::testing::internal::CaptureStderr();
  // The result is 1 just as with a view, so callers need not tell the two cases apart; the text
  // gains a line end on its way out.
  EXPECT_EQ(ShowMessage(0, "Clipboard error"), 1);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Clipboard error\n");
}

TEST_F(MessagesTest, CentreWindowTruncatesTowardZeroAndKeepsTheSize) {
  struct Case {
    int32_t screen_width, screen_height, width, height, x, y;
  };
  // Each position is (screen - window) / 2. In the second row 1025 - 400 = 625 gives 312 and 769 -
  // 300 = 469 gives 234. A window larger than the screen gets a negative position; rounding down
  // instead would turn -50 into -51 and 0 into -1.
  const Case cases[] = {
      {1024, 768, 400, 300, 312, 234},
      {1025, 769, 400, 300, 312, 234},
      {800, 600, 1200, 900, -200, -150},
      {1000, 1000, 1101, 1001, -50, 0},  // -101 / 2 and -1 / 2 truncate toward zero
      {640, 480, 640, 480, 0, 0},
  };
  for (const Case& c : cases) {
    headless.screen_width = c.screen_width;
    headless.screen_height = c.screen_height;
    const WindowId w = HeadlessCreateWindow(&headless, 0, nullptr);
    // The window starts away from the origin, so a result that added to the old position, or took
    // right and bottom for the size, would be wrong.
    HeadlessFindWindow(&headless, w)->rect = {7, 9, 7 + c.width, 9 + c.height};
    ASSERT_TRUE(CentreWindow(w));
    const ViewRect r = HeadlessFindWindow(&headless, w)->rect;
    EXPECT_EQ(r.left, c.x);
    EXPECT_EQ(r.top, c.y);
    EXPECT_EQ(r.right - r.left, c.width);
    EXPECT_EQ(r.bottom - r.top, c.height);
  }
  // An id that belongs to no window is reported as failure.
  EXPECT_FALSE(CentreWindow(0xDEAD));
}

// Plays the user of a message box: notes what it shows, then presses the button in user.
struct BoxObservation {
  int32_t press = 1;
  std::string text;
  int32_t focus = 0;
  ViewRect rect{};
  // Starts at -1, so a driver that never ran cannot pass the check for 0.
  int handled_other = -1;
};

// The user pointer must be a BoxObservation. Everything is read before the final click, since that
// click ends the dialog.
void ObserveAndPress(HeadlessView* view, WindowId dialog, void* user) {
  auto* seen = static_cast<BoxObservation*>(user);
  seen->text = HeadlessFindControl(view, dialog, kMessageBoxText)->text;
  seen->focus = HeadlessFindWindow(view, dialog)->model.focus;
  seen->rect = HeadlessFindWindow(view, dialog)->rect;
  seen->handled_other = HeadlessSendCommand(view, dialog, kMessageBoxText, kNotifyClicked);
  HeadlessClick(view, dialog, seen->press);
}

TEST_F(MessagesTest, TheMessageBoxLogicShowsTheTextFocusesOkAndCentres) {
  // Makes ShowMessage run the box as a real dialog, which calls the driver, besides recording the
  // message.
  headless.messages_as_dialogs = true;
  BoxObservation seen;
  headless.driver = ObserveAndPress;
  headless.driver_user = &seen;
  const WindowId owner = HeadlessCreateWindow(&headless, 0, nullptr);
  EXPECT_EQ(ShowMessage(owner, "A & B"), 1);
  EXPECT_EQ(seen.text, "A & B");
  // This template has no button 6, so the focus goes to OK.
  EXPECT_EQ(seen.focus, 1);
  EXPECT_EQ(seen.handled_other, 0);  // a command from the text does not end the box
  // 268 x 106 dialog units are 402 x 172 pixels; centred on 1024 x 768.
  EXPECT_EQ(seen.rect.left, (1024 - 402) / 2);
  // At 6 x 13 base units the size is 268 * 6 / 4 = 402 and 106 * 13 / 8 = 172, which puts the box
  // at left 311 and top 298.
  EXPECT_EQ(seen.rect.top, (768 - 172) / 2);
  EXPECT_EQ(headless.windows.size(), 1u);  // the box is gone again
  EXPECT_EQ(headless.messages.size(), 1u);
}

TEST_F(MessagesTest, ButtonSixTakesTheFocusAndButtonsOneTwoSixSevenEndTheBox) {
  // The built-in template has only an OK button, so the handler is given a larger box here. The
  // array must outlive the dialog runs, because the template only points to it.
  const ControlTemplate controls[] = {
      {101, ControlKind::kStatic, "", 8, 36, 196, 64, kStyleNoPrefix},
      {1, ControlKind::kPushButton, "Ok", 212, 4, 50, 14, 0},
      {6, ControlKind::kPushButton, "Yes", 212, 20, 50, 14, 0},
      {7, ControlKind::kPushButton, "No", 212, 36, 50, 14, 0},
      {2, ControlKind::kPushButton, "Cancel", 212, 52, 50, 14, 0},
  };
  const DialogTemplate box = {"MessageBox",    0, "Message", 68, 57, 268, 106,
                              "MS Sans Serif", 8, controls,  5};
  const DialogClass dialog{&box, MessageBoxHandler};
  for (int32_t press : {1, 2, 6, 7}) {
    BoxObservation seen;
    seen.press = press;
    headless.driver = ObserveAndPress;
    headless.driver_user = &seen;
    // The cast only satisfies the parameter type; the text is a literal and must not be written
    // through it. The handler is run directly, without ShowMessage.
    EXPECT_EQ(RunModalDialog(0, dialog, const_cast<char*>("Sure?")), press);
    EXPECT_EQ(seen.focus, 6);
  }
}

// What the box's buttons look like while it is open: which are drawn by the plug-in, and the
// corner pixel a drawing of each leaves on a marked canvas.
struct LookObservation {
  std::vector<int32_t> owner_drawn;
  std::vector<uint32_t> corners;
};

void ObserveLooks(HeadlessView* view, WindowId dialog, void* user) {
  auto* seen = static_cast<LookObservation*>(user);
  // The fixed order lets the results be compared with the expected vectors directly. All five ids
  // must exist in the template, because the found control is used unchecked.
  for (int32_t id : {1, 2, 3, 6, 7}) {
    if (HeadlessFindControl(view, dialog, id)->owner_draw) seen->owner_drawn.push_back(id);
    // The canvas is filled with a marker colour, so a corner that still holds it was not touched
    // by the drawing.
    OwnedBlock canvas(HeadlessDrawItem(view, dialog, id, 0, 0, 0x123456));
    seen->corners.push_back(testing::PixelAt(canvas.get(), 0, 0));
  }
  HeadlessClick(view, dialog, 1);
}

TEST_F(MessagesTest, TheBoxsEndingButtonsTakeTheHostsLook) {
  const ControlTemplate controls[] = {
      {101, ControlKind::kStatic, "", 8, 36, 196, 64, kStyleNoPrefix},
      {1, ControlKind::kPushButton, "Ok", 212, 4, 50, 14, 0},
      {6, ControlKind::kPushButton, "Yes", 212, 20, 50, 14, 0},
      {7, ControlKind::kPushButton, "No", 212, 36, 50, 14, 0},
      {2, ControlKind::kPushButton, "Cancel", 212, 52, 50, 14, 0},
      {3, ControlKind::kPushButton, "Other", 212, 68, 50, 14, 0},
  };
  const DialogTemplate box = {"MessageBox",    0, "Message", 68, 57, 268, 106,
                              "MS Sans Serif", 8, controls,  6};
  const DialogClass dialog{&box, MessageBoxHandler};
  const uint32_t face = SystemColour(kColourButtonFace);
  struct Case {
    int32_t look;
    std::vector<int32_t> owner_drawn;
    std::vector<uint32_t> corners;  // of buttons 1, 2, 3, 6, 7
  };
  const Case cases[] = {
      {0, {}, {0x123456, 0x123456, 0x123456, 0x123456, 0x123456}},
      // Look 2 sets the corner pixels to the face colour; button 3 is not one of the box's.
      {2, {1, 2, 6, 7}, {face, face, 0x123456, face, face}},
  };
  for (const Case& c : cases) {
    // Set before the dialog opens, so that its buttons are created and drawn with this look.
    SetButtonLookValue(c.look);
    LookObservation seen;
    headless.driver = ObserveLooks;
    headless.driver_user = &seen;
    EXPECT_EQ(RunModalDialog(0, dialog, const_cast<char*>("Sure?")), 1);
    EXPECT_EQ(seen.owner_drawn, c.owner_drawn) << c.look;
    EXPECT_EQ(seen.corners, c.corners) << c.look;
  }
  // The look is global and outlives the test, so it is put back to the value without owner
  // drawing.
  SetButtonLookValue(0);
}

}  // namespace
}  // namespace segora
