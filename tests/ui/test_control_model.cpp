// SPDX-License-Identifier: MIT
// The control model's rules on their own: the caret and selection through insertions and
// deletions, the drop-down combo's close-up, Enter and Escape, the focus of a disabled control,
// the up-down's steps and the push button's pressed bit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/controls/control_model.h"
#include "ui/view.h"

namespace segora {
namespace {

struct Heard {
  int32_t control;
  int32_t notification;
  int32_t selection;  // a combo's selection as the notification arrived
};

struct Listener {
  ModelDialog* dialog = nullptr;
  std::vector<Heard> heard;
};

void Hear(void* user, int32_t control, int32_t notification) {
  auto* l = static_cast<Listener*>(user);
  l->heard.push_back({control, notification, ModelComboSelection(l->dialog, control)});
}

class ControlModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    listener_.dialog = &dialog_;
    AddModelControl(&dialog_, 113, ControlKind::kListBox, kStyleNotify, nullptr);
    AddModelControl(&dialog_, 108, ControlKind::kComboBox, 0, nullptr);
    AddModelControl(&dialog_, 104, ControlKind::kEdit, 0, "");
    AddModelControl(&dialog_, 10104, ControlKind::kUpDown, 0, nullptr);
    AddModelControl(&dialog_, 1, ControlKind::kDefaultButton, 0, "Build");
    AddModelControl(&dialog_, 2, ControlKind::kPushButton, 0, "Cancel");
    AddModelControl(&dialog_, 111, ControlKind::kCheckBox, 0, "Dither");
    for (const char* item : {"a", "b", "c"}) ModelComboAdd(&dialog_, 108, item);
  }
  ModelSink Sink() { return ModelSink{Hear, &listener_}; }
  void Fill(int32_t count) {
    for (int32_t i = 0; i < count; ++i) ModelListInsert(&dialog_, 113, -1, " ");
  }
  ModelDialog dialog_;
  Listener listener_;
};

TEST_F(ControlModelTest, TheCaretAndTheSelectionStayOnTheirEntries) {
  struct Case {
    const char* what;
    bool insert;
    int32_t index;
    int32_t caret;      // afterwards
    int32_t selection;  // afterwards
  };
  // Four entries, entry 2 selected (caret 2).
  const Case cases[] = {
      {"insert above", true, 0, 3, 3},         {"insert at the caret", true, 2, 3, 3},
      {"insert below", true, 3, 2, 2},         {"delete above", false, 1, 1, 1},
      {"delete the caret's", false, 2, 2, -1}, {"delete below", false, 3, 2, 2},
  };
  for (const Case& c : cases) {
    ModelDialog fresh = dialog_;
    ModelDialog* d = &fresh;
    for (int32_t i = 0; i < 4; ++i) ModelListInsert(d, 113, -1, " ");
    ASSERT_EQ(ModelListSetSelection(d, 113, 2), 1);
    if (c.insert) {
      EXPECT_EQ(ModelListInsert(d, 113, c.index, " "), c.index) << c.what;
    } else {
      EXPECT_EQ(ModelListDelete(d, 113, c.index), 3) << c.what;
    }
    EXPECT_EQ(ModelListCaret(d, 113), c.caret) << c.what;
    EXPECT_EQ(ModelListSelection(d, 113), c.selection) << c.what;
  }
  // The last entry deleted under the caret leaves it on the new last one; an empty list none.
  Fill(2);
  ModelListSetSelection(&dialog_, 113, 1);
  ModelListDelete(&dialog_, 113, 1);
  EXPECT_EQ(ModelListCaret(&dialog_, 113), 0);
  ModelListDelete(&dialog_, 113, 0);
  EXPECT_EQ(ModelListCaret(&dialog_, 113), -1);
  EXPECT_EQ(ModelListInsert(&dialog_, 113, 2, " "), -1);
}

TEST_F(ControlModelTest, AComboTellsItsListClosedOnlyWhenItWasOpenWithTheChoiceCurrent) {
  // Closing a list that is not open (the dialog hiding) says nothing.
  EXPECT_EQ(ModelCloseDropDown(&dialog_, 108, 2, Sink()), 0);
  EXPECT_TRUE(listener_.heard.empty());
  EXPECT_EQ(ModelComboSelection(&dialog_, 108), -1);
  ASSERT_EQ(ModelOpenDropDown(&dialog_, 108), 1);
  ModelCloseDropDown(&dialog_, 108, 2, Sink());
  ASSERT_EQ(listener_.heard.size(), 2u);
  EXPECT_EQ(listener_.heard[0].notification, kNotifySelectionChange);
  EXPECT_EQ(listener_.heard[1].notification, kNotifyCloseUp);
  EXPECT_EQ(listener_.heard[1].selection, 2);  // current before the close-up
  // Closed without a choice: the close-up alone, the selection as it was.
  listener_.heard.clear();
  ModelOpenDropDown(&dialog_, 108);
  ModelCloseDropDown(&dialog_, 108, -1, Sink());
  ASSERT_EQ(listener_.heard.size(), 1u);
  EXPECT_EQ(listener_.heard[0].notification, kNotifyCloseUp);
  EXPECT_EQ(listener_.heard[0].selection, 2);
  // The arrow keys at the closed combo move its selection without a close-up.
  listener_.heard.clear();
  ModelKeyInput(&dialog_, ModelKey::kUp, 1, Sink());
  ASSERT_EQ(listener_.heard.size(), 1u);
  EXPECT_EQ(listener_.heard[0].notification, kNotifySelectionChange);
  EXPECT_EQ(ModelComboSelection(&dialog_, 108), 1);
  // A disabled combo opens no list.
  EnableModelControl(&dialog_, 108, 0);
  EXPECT_EQ(ModelOpenDropDown(&dialog_, 108), 0);
}

TEST_F(ControlModelTest, EnterIsTheDefaultButtonsCommandAndEscapeIsCancel) {
  struct Case {
    const char* what;
    int32_t focus;
    int32_t default_id;
    bool default_enabled;
    int32_t command;  // -1: none
  };
  const Case cases[] = {
      {"focus on an edit", 104, 1, true, 1},       {"focus on a push button", 2, 1, true, 2},
      {"focus on a check box", 111, 1, true, 1},   {"no focus", 0, 1, true, 1},
      {"the default disabled", 104, 1, false, -1}, {"no default button", 104, 0, true, 1},
  };
  for (const Case& c : cases) {
    ModelDialog d = dialog_;
    d.default_id = c.default_id;
    d.focus = c.focus;
    if (!c.default_enabled) FindModelControl(&d, 1)->enabled = false;
    listener_.dialog = &d;
    listener_.heard.clear();
    ModelKeyInput(&d, ModelKey::kEnter, 1, Sink());
    if (c.command < 0) {
      EXPECT_TRUE(listener_.heard.empty()) << c.what;
    } else {
      ASSERT_EQ(listener_.heard.size(), 1u) << c.what;
      EXPECT_EQ(listener_.heard[0].control, c.command) << c.what;
      EXPECT_EQ(listener_.heard[0].notification, kNotifyClicked) << c.what;
    }
    listener_.heard.clear();
    ModelKeyInput(&d, ModelKey::kEscape, 1, Sink());
    ASSERT_EQ(listener_.heard.size(), 1u) << c.what;
    EXPECT_EQ(listener_.heard[0].control, 2) << c.what;
  }
}

TEST_F(ControlModelTest, AControlDisabledWithTheFocusLosesItAndTheDefaultStays) {
  EXPECT_EQ(dialog_.default_id, 1);
  SetModelFocus(&dialog_, 1);
  EnableModelControl(&dialog_, 1, 0);
  EXPECT_EQ(dialog_.focus, 0);
  EXPECT_EQ(dialog_.default_id, 1);
  // Enabled again, Build is Enter's once more though it has no focus.
  EnableModelControl(&dialog_, 1, 1);
  ModelKeyInput(&dialog_, ModelKey::kEnter, 1, Sink());
  ASSERT_EQ(listener_.heard.size(), 1u);
  EXPECT_EQ(listener_.heard[0].control, 1);
  // Tab goes on to the next control that can take the focus, skipping disabled ones.
  SetModelFocus(&dialog_, 104);
  EnableModelControl(&dialog_, 1, 0);
  ModelKeyInput(&dialog_, ModelKey::kTab, 1, Sink());
  EXPECT_EQ(dialog_.focus, 2);
}

TEST_F(ControlModelTest, TheUpDownStepsWithinItsRangeFromTheEditsNumber) {
  struct Case {
    const char* typed;
    int32_t delta;
    const char* after;
  };
  // Range 1..1000, position 10: a number beyond the range, or none, steps from the position.
  const Case cases[] = {
      {"5000", 1, "11"}, {"5000", -1, "9"},  {"0", -1, "9"}, {"7", 1, "8"},
      {"", 1, "11"},     {"12abc", -1, "9"}, {"1", -1, "1"}, {"1000", 1, "1000"},
  };
  ModelUpDownSetRange(&dialog_, 10104, 1, 1000);
  for (const Case& c : cases) {
    ModelUpDownSetPosition(&dialog_, 10104, 10);
    // What is typed stays as typed.
    ModelTypeText(&dialog_, 104, c.typed, Sink());
    EXPECT_EQ(*ModelText(&dialog_, 104), c.typed);
    listener_.heard.clear();
    ModelStepUpDown(&dialog_, 10104, c.delta, Sink());
    EXPECT_EQ(*ModelText(&dialog_, 104), c.after) << c.typed;
    ASSERT_EQ(listener_.heard.size(), 1u);
    EXPECT_EQ(listener_.heard[0].notification, kNotifyEditChange);
  }
  // The arrow keys at the edit step its up-down.
  SetModelFocus(&dialog_, 104);
  ModelKeyInput(&dialog_, ModelKey::kUp, 1, Sink());
  EXPECT_EQ(*ModelText(&dialog_, 104), "1000");
}

TEST_F(ControlModelTest, ThePressedBitFollowsTheLeftButtonAndNotThePointerOrSpace) {
  SetModelOwnerDraw(&dialog_, 2, 1);  // in the host's look
  const ModelControl& cancel = *FindModelControl(&dialog_, 2);
  ModelButtonDown(&dialog_, 2);
  EXPECT_TRUE(cancel.pressed);
  EXPECT_NE(ModelButtonDrawState(dialog_, cancel) & kDrawSelected, 0u);
  // Dragged off: the system's pushed state goes, the look's bit stays until the button is up.
  ModelButtonMove(&dialog_, 2, false);
  EXPECT_TRUE(cancel.pressed);
  EXPECT_FALSE(cancel.pushed);
  EXPECT_NE(ModelButtonDrawState(dialog_, cancel) & kDrawSelected, 0u);
  ModelButtonUp(&dialog_, 2, false, Sink());
  EXPECT_FALSE(cancel.pressed);
  EXPECT_TRUE(listener_.heard.empty());  // released off it: no click
  // Space pushes the focused button and clicks as it comes up; the look's bit stays clear.
  ModelKeyInput(&dialog_, ModelKey::kSpace, 1, Sink());
  EXPECT_TRUE(cancel.pushed);
  EXPECT_FALSE(cancel.pressed);
  EXPECT_EQ(ModelButtonDrawState(dialog_, cancel) & kDrawSelected, 0u);
  ModelKeyInput(&dialog_, ModelKey::kSpace, 0, Sink());
  ASSERT_EQ(listener_.heard.size(), 1u);
  EXPECT_EQ(listener_.heard[0].control, 2);
  // A button drawn by the system shows its pushed state instead.
  const ModelControl& build = *FindModelControl(&dialog_, 1);
  ModelButtonDown(&dialog_, 1);
  ModelButtonMove(&dialog_, 1, false);
  EXPECT_EQ(ModelButtonDrawState(dialog_, build) & kDrawSelected, 0u);
  ModelButtonMove(&dialog_, 1, true);
  EXPECT_NE(ModelButtonDrawState(dialog_, build) & kDrawSelected, 0u);
  ModelButtonUp(&dialog_, 1, true, Sink());
  EXPECT_EQ(listener_.heard.back().control, 1);
  // A check box toggles on a click.
  ModelClick(&dialog_, 111, Sink());
  EXPECT_EQ(ModelCheck(&dialog_, 111), 1);
}

}  // namespace
}  // namespace segora
