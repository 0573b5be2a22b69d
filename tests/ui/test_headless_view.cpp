// SPDX-License-Identifier: MIT
// The headless view through the view interface: list, combo, up-down and button state, modal
// dialogs and their events, timers, the wait cursor, and the calls without a current view.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "resources/dialog_templates.h"
#include "ui/headless/headless_view.h"

namespace segora {
namespace {

// Drives a headless view through calls that take a window id and a control id, and checks what
// comes back. The fixture tests share one window layout, built from the template below, and make
// their view current so that the plain calls find it. Calls starting with Headless take the view
// itself and act for the user or the test. In the modal test a driver plays the user while a
// handler writes the events into a list of strings, whose order is then compared.
const ControlTemplate kControls[] = {
    {113, ControlKind::kListBox, "", 8, 8, 180, 296, kStyleOwnerDraw | kStyleNotify},
    {114, ControlKind::kListBox, "", 8, 8, 180, 296, kStyleMultiSelect},
    {108, ControlKind::kComboBox, "", 196, 124, 131, 260, 0},
    {104, ControlKind::kEdit, "", 228, 24, 27, 12, kStyleDigitsOnly},
    {10104, ControlKind::kUpDown, "1,1000,10", 255, 24, 8, 12, 0},
    {111, ControlKind::kCheckBox, "&Dither", 204, 40, 64, 12, 0},
    {1, ControlKind::kDefaultButton, "Build", 276, 8, 50, 14, 0},
    {998, ControlKind::kPushButton, "&Test", 276, 68, 50, 14, kStyleDisabled},
    {-1, ControlKind::kStatic, "Pause:", 195, 26, 30, 8, kStyleAlignRight},
};
// The closing 9 is the number of rows in kControls, so a row added there needs this number raised
// too.
const DialogTemplate kDialog = {nullptr,         1000, "Segora #3", 0, 0, 334, 338,
                                "MS Sans Serif", 8,    kControls,   9};

class HeadlessViewTest : public ::testing::Test {
 protected:
  // Members are built in this order: the view, then the scope that makes it current, then the
  // window in it. They go in reverse, so the view outlives the scope that points to it.
  HeadlessView headless;
  ScopedCurrentView use{HeadlessViewOf(&headless)};
  WindowId dialog = HeadlessCreateWindow(&headless, 0, &kDialog);

  std::vector<std::string> Texts(int32_t list) {
    std::vector<std::string> texts;
    char text[64];
    for (int32_t i = 0; i < ListCount(dialog, list); ++i) {
      ListItemText(dialog, list, i, text, sizeof text);
      texts.emplace_back(text);
    }
    return texts;
  }
};

// Control id 0 stands for the window itself, so its text is the title. The returned length leaves
// out the terminator: "Segora #3" gives 9, and a buffer of 4 gives 3 characters plus the
// terminator.
TEST_F(HeadlessViewTest, WindowsAreBuiltFromTheirTemplates) {
  char text[32];
  EXPECT_EQ(GetControlText(dialog, 0, text, sizeof text), 9);
  EXPECT_STREQ(text, "Segora #3");
  EXPECT_EQ(GetControlText(dialog, 10104, text, sizeof text), 9);
  EXPECT_STREQ(text, "1,1000,10");
  EXPECT_TRUE(HasControl(dialog, 113));
  EXPECT_FALSE(HasControl(dialog, 9));
  EXPECT_TRUE(IsControlEnabled(dialog, 1));
  EXPECT_FALSE(IsControlEnabled(dialog, 998));
  // Text reads are cut to the buffer and always terminated.
  EXPECT_EQ(GetControlText(dialog, 0, text, 4), 3);
  EXPECT_STREQ(text, "Seg");
  EXPECT_EQ(GetControlText(dialog, 12345, text, sizeof text), 0);
  EXPECT_STREQ(text, "");
}

// Index -1 appends, and the return value is the index the entry got. An insert at 1 turns "a", "c"
// into "a", "b", "c", then "top" at 0 pushes all three down. With four entries, index 6 is refused
// and nothing is added.
TEST_F(HeadlessViewTest, ListEntriesInsertDeleteAndKeepTheirItemData) {
  EXPECT_EQ(ListCount(dialog, 113), 0);
  EXPECT_EQ(ListInsert(dialog, 113, -1, "a"), 0);
  EXPECT_EQ(ListInsert(dialog, 113, -1, "c"), 1);
  EXPECT_EQ(ListInsert(dialog, 113, 1, "b"), 1);
  EXPECT_EQ(ListInsert(dialog, 113, 0, "top"), 0);
  EXPECT_EQ(ListInsert(dialog, 113, 6, "beyond"), -1);
  EXPECT_EQ(Texts(113), (std::vector<std::string>{"top", "a", "b", "c"}));
  for (int32_t i = 0; i < 4; ++i) ASSERT_TRUE(ListSetItemData(dialog, 113, i, 0xA0000000u + i));
  // ListDelete returns the count that is left, 3 of 4. "a" goes together with 0xA0000001, so index
  // 1 now holds "b" with 0xA0000002, and index 3 is past the end.
  EXPECT_EQ(ListDelete(dialog, 113, 1), 3);
  uint32_t data = 0;
  ASSERT_TRUE(ListGetItemData(dialog, 113, 1, &data));
  EXPECT_EQ(data, 0xA0000002u);  // item data moves with its entry
  EXPECT_FALSE(ListGetItemData(dialog, 113, 3, &data));
  EXPECT_FALSE(ListSetItemData(dialog, 113, -1, 5));
  EXPECT_EQ(ListDelete(dialog, 113, 3), -1);
  EXPECT_EQ(ListCount(dialog, 108), -1);  // a combo box is not a list box
}

// Selection and caret are separate indices: both start at -1, and selecting an entry moves the
// caret there as well.
TEST_F(HeadlessViewTest, SelectionAndCaretFollowTheirEntries) {
  for (const char* t : {"0", "1", "2", "3"}) ListInsert(dialog, 113, -1, t);
  EXPECT_EQ(ListSelection(dialog, 113), -1);
  EXPECT_EQ(ListCaret(dialog, 113), -1);
  ASSERT_TRUE(ListSetSelection(dialog, 113, 2));
  EXPECT_EQ(ListCaret(dialog, 113), 2);
  ListInsert(dialog, 113, 0, "new");
  EXPECT_EQ(ListSelection(dialog, 113), 3);
  EXPECT_EQ(ListCaret(dialog, 113), 3);
  ListDelete(dialog, 113, 3);  // the selected entry goes: no selection, caret stays in place
  EXPECT_EQ(ListSelection(dialog, 113), -1);
  EXPECT_EQ(ListCaret(dialog, 113), 3);
  ListDelete(dialog, 113, 3);  // the caret was on the last entry
  EXPECT_EQ(ListCaret(dialog, 113), 2);
  ASSERT_TRUE(ListSetCaret(dialog, 113, 1));
  ListDelete(dialog, 113, 0);  // an entry above the caret goes: the caret keeps to its entry
  EXPECT_EQ(ListCaret(dialog, 113), 0);
  // A single-selection list keeps one selected entry.
  ListSelect(dialog, 113, 0, 1);
  ListSelect(dialog, 113, 1, 1);
  EXPECT_FALSE(ListIsSelected(dialog, 113, 0));
  EXPECT_TRUE(ListIsSelected(dialog, 113, 1));
  EXPECT_FALSE(ListSetSelection(dialog, 113, 9));
  ASSERT_TRUE(ListSetSelection(dialog, 113, -1));
  EXPECT_EQ(ListSelection(dialog, 113), -1);
}

// In this list ListSelection answers for the caret's entry: 2 while entry 2 is selected and holds
// the caret, then -1 once it is deselected, although entry 0 is still selected. ListIsSelected
// tells about the other entries.
TEST_F(HeadlessViewTest, AMultiSelectionListSelectsEntriesOnTheirOwn) {
  for (const char* t : {"0", "1", "2"}) ListInsert(dialog, 114, -1, t);
  ListSelect(dialog, 114, 0, 1);
  ListSelect(dialog, 114, 2, 1);
  EXPECT_TRUE(ListIsSelected(dialog, 114, 0));
  EXPECT_FALSE(ListIsSelected(dialog, 114, 1));
  EXPECT_TRUE(ListIsSelected(dialog, 114, 2));
  ASSERT_TRUE(ListSetCaret(dialog, 114, 2));
  EXPECT_EQ(ListSelection(dialog, 114), 2);
  ListSelect(dialog, 114, 2, 0);
  EXPECT_EQ(ListSelection(dialog, 114), -1);
  EXPECT_TRUE(ListIsSelected(dialog, 114, 0));
}

TEST_F(HeadlessViewTest, CombosUpDownsChecksAndFocus) {
  EXPECT_EQ(ComboAdd(dialog, 108, "None"), 0);
  EXPECT_EQ(ComboAdd(dialog, 108, "Spiral in"), 1);
  EXPECT_EQ(ComboCount(dialog, 108), 2);
  EXPECT_EQ(ComboSelection(dialog, 108), -1);
  EXPECT_FALSE(ComboSelect(dialog, 108, 2));
  ASSERT_TRUE(ComboSelect(dialog, 108, 1));
  char text[32];
  GetControlText(dialog, 108, text, sizeof text);
  EXPECT_STREQ(text, "Spiral in");
  ComboReset(dialog, 108);
  EXPECT_EQ(ComboCount(dialog, 108), 0);
  EXPECT_EQ(ComboSelection(dialog, 108), -1);

  ASSERT_TRUE(UpDownSetRange(dialog, 10104, 1, 1000));
  ASSERT_TRUE(UpDownSetPosition(dialog, 10104, 10));
  // Each start value differs from the expected one, so a read that reports success without writing
  // would be caught.
  int32_t lo = 0, hi = 0, pos = 0;
  ASSERT_TRUE(UpDownRange(dialog, 10104, &lo, &hi));
  ASSERT_TRUE(UpDownPosition(dialog, 10104, &pos));
  EXPECT_EQ(lo, 1);
  EXPECT_EQ(hi, 1000);
  EXPECT_EQ(pos, 10);
  EXPECT_FALSE(UpDownSetRange(dialog, 104, 0, 1));  // an edit is not an up-down

  ASSERT_TRUE(SetCheck(dialog, 111, 1));
  EXPECT_TRUE(GetCheck(dialog, 111));
  EXPECT_FALSE(SetCheck(dialog, 1, 1));
  ASSERT_TRUE(SetFocusControl(dialog, 1));
  EXPECT_EQ(GetFocusControl(dialog), 1);
  EXPECT_FALSE(SetFocusControl(dialog, 9));
  EXPECT_EQ(GetFocusControl(dialog), 1);
}

// A hook holds the number of the call that is to fail, counted from when it is set. With 2 the
// first insert works, the second returns -1 and the third gets index 1, which shows that the
// failed one added nothing. Later calls work without resetting the hook.
TEST_F(HeadlessViewTest, FailureHooksFailTheNthListCallOnce) {
  headless.fail_list_insert = 2;
  EXPECT_EQ(ListInsert(dialog, 113, -1, "a"), 0);
  EXPECT_EQ(ListInsert(dialog, 113, -1, "b"), -1);
  EXPECT_EQ(ListInsert(dialog, 113, -1, "c"), 1);
  headless.fail_list_set_data = 1;
  EXPECT_FALSE(ListSetItemData(dialog, 113, 0, 7));
  EXPECT_TRUE(ListSetItemData(dialog, 113, 0, 7));
}

TEST_F(HeadlessViewTest, TheWaitCursorIsRecorded) {
  EXPECT_EQ(headless.wait_cursor, 0);
  SetWaitCursor(1);
  EXPECT_EQ(headless.wait_cursor, 1);
  SetWaitCursor(0);
  EXPECT_EQ(headless.wait_cursor, 0);
  EXPECT_EQ(headless.wait_cursor_calls, 1);
}

TEST_F(HeadlessViewTest, SystemColoursComeFromTheViewWithoutTheirTopByte) {
  // A view may hand back a word with its top byte set (a toolkit's alpha, a system flag); the
  // logic paints with 0x00BBGGRR only.
  headless.system_colours[kColourButtonFace] = 0xFF123456u;
  headless.system_colours[kColourButtonShadow] = 0x00ABCDEFu;
  EXPECT_EQ(SystemColour(kColourButtonFace), 0x123456u);
  EXPECT_EQ(SystemColour(kColourButtonShadow), 0xABCDEFu);
  EXPECT_EQ(SystemColour(kSystemColourCount), 0u);
  EXPECT_EQ(SystemColour(-1), 0u);
}

// A small dialog logic that records every event and ends on button 1 with the Pause text.
struct Recorder {
  std::vector<std::string> events;
  int32_t child_result = -99;
};

// state is the Recorder handed to RunModalDialog, so it must not be null when a recorded kind
// arrives. Other kinds return 0 and leave no trace in the list.
int RecordingHandler(const DialogEvent& event, void* state) {
  auto* rec = static_cast<Recorder*>(state);
  switch (event.kind) {
    case DialogEventKind::kInit:
      rec->events.push_back("init");
      // Control 104 gets a number before button 1 can be pressed, because std::stoi throws on text
      // that does not start with one. The driver types 250 over it, so a result of 100 would mean
      // the typing was lost.
      SetControlText(event.dialog, 104, "100");
      return SetDialogTimer(event.dialog, 99, 60);
    case DialogEventKind::kCommand: {
      rec->events.push_back("command " + std::to_string(event.control) + "/" +
                            std::to_string(event.notification));
      // Only button 1 ends the dialog. The command of control 2 is recorded and returns 1 without
      // ending it, which the close-box case relies on.
      if (event.control == 1) {
        char text[16];
        GetControlText(event.dialog, 104, text, sizeof text);
        EndModalDialog(event.dialog, std::stoi(text));
      }
      return 1;
    }
    case DialogEventKind::kTimer:
      rec->events.push_back("timer " + std::to_string(event.timer));
      return 1;
    case DialogEventKind::kDestroy:
      rec->events.push_back("destroy");
      KillDialogTimer(event.dialog, 99);
      return 1;
    default:
      return 0;
  }
}

// Called by the view after the init event, to act out one session. Each action that gets through
// to the handler yields one event, so a change of order here changes the list the test expects.
void PlayUser(HeadlessView* view, WindowId dialog, void* /*user*/) {
  // The combo box starts empty, so without this entry there would be no index 0 to choose below.
  // Adding it sends no event.
  ComboAdd(dialog, 108, "x");
  HeadlessFireTimer(view, dialog, 99);
  HeadlessFireTimer(view, dialog, 98);  // not running: nothing arrives
  HeadlessClick(view, dialog, 111);
  HeadlessClick(view, dialog, 998);  // disabled: no command
  HeadlessChooseComboEntry(view, dialog, 108, 0);
  HeadlessTypeText(view, dialog, 104, "250");
  HeadlessClick(view, dialog, 1);
}

TEST_F(HeadlessViewTest, ModalDialogsGetInitEventsFromTheDriverAndDestroyInOrder) {
  Recorder rec;
  const DialogClass dialog_class{&kDialog, RecordingHandler};
  headless.driver = PlayUser;
  EXPECT_EQ(RunModalDialog(dialog, dialog_class, &rec), 250);
  // An edit tells its dialog of every change of its text, the logic's own at init included, and
  // a combo says its selection changed before it says its list closed, as the system's do.
  EXPECT_EQ(rec.events, (std::vector<std::string>{"init", "command 104/768", "timer 99",
                                                  "command 111/0", "command 108/1", "command 108/8",
                                                  "command 104/768", "command 1/0", "destroy"}));
  EXPECT_EQ(headless.windows.size(), 1u);  // only the window of the fixture is left
  // A dialog the user leaves open is closed by its close box: Cancel's command reaches the
  // logic, and a dialog that does not end on it ends with 0, as Cancel does.
  headless.driver = nullptr;
  rec.events.clear();
  EXPECT_EQ(RunModalDialog(dialog, dialog_class, &rec), 0);
  EXPECT_EQ(rec.events,
            (std::vector<std::string>{"init", "command 104/768", "command 2/0", "destroy"}));
}

TEST(HeadlessMainDialog, TheTemplateGivesTheBuildItsControls) {
  HeadlessView headless;
  const WindowId main = HeadlessCreateWindow(&headless, 0, &kMainDialogTemplate);
  struct Case {
    int32_t id;
    ControlKind kind;
  };
  const Case cases[] = {
      {kMainImageList, ControlKind::kListBox}, {kMainDefaultTransition, ControlKind::kComboBox},
      {kMainPalette, ControlKind::kComboBox},  {kMainPauseEdit, ControlKind::kEdit},
      {kMainDelayEdit, ControlKind::kEdit},    {10104, ControlKind::kUpDown},
      {10105, ControlKind::kUpDown},           {1, ControlKind::kDefaultButton},
      {998, ControlKind::kPushButton}};
  for (const Case& c : cases) {
    const HeadlessControl* control = HeadlessFindControl(&headless, main, c.id);
    ASSERT_NE(control, nullptr) << c.id;
    EXPECT_EQ(control->kind, c.kind) << c.id;
  }
  // 27 controls, five of them unaddressed labels.
  EXPECT_EQ(HeadlessFindWindow(&headless, main)->model.controls.size(), 22u);
}

TEST(ViewWithoutCurrentView, EveryCallFailsQuietly) {
  ASSERT_EQ(CurrentView(), nullptr);
  char text[8] = "stale";
  uint32_t data = 7;
  EXPECT_EQ(GetControlText(1, 2, text, sizeof text), 0);
  EXPECT_STREQ(text, "");
  EXPECT_EQ(ListCount(1, 113), -1);
  EXPECT_EQ(ListInsert(1, 113, 0, " "), -1);
  EXPECT_FALSE(ListGetItemData(1, 113, 0, &data));
  EXPECT_EQ(ComboSelection(1, 108), -1);
  // The handler would write through the null state on its init event, so the -1 has to come before
  // any event is sent. It also differs from the 0 of a cancelled dialog.
  EXPECT_EQ(RunModalDialog(0, DialogClass{&kDialog, RecordingHandler}, nullptr), -1);
  EXPECT_FALSE(SetWaitCursor(1));
}

}  // namespace
}  // namespace segora
