// SPDX-License-Identifier: MIT
// The view contract on the Qt view: each scenario's script acted out at real widgets on the
// offscreen platform with QTest's mouse and key events, as a person would.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QTest>
#include <cstdlib>
#include <memory>

#include "contract/contract.h"
#include "plugin/plugin_build.h"
#include "qt/qt_user.h"
#include "ui/main_dialog.h"
#include "ui/qt/qt_view.h"

namespace segora::contract {
namespace {

struct KeyOf {
  ModelKey key;
  Qt::Key qt_key;
};

constexpr KeyOf kQtKeys[] = {
    {ModelKey::kEnter, Qt::Key_Return}, {ModelKey::kEscape, Qt::Key_Escape},
    {ModelKey::kTab, Qt::Key_Tab},      {ModelKey::kSpace, Qt::Key_Space},
    {ModelKey::kUp, Qt::Key_Up},        {ModelKey::kDown, Qt::Key_Down},
};

// The key goes where the keyboard sends it: the dialog's focus widget, else the dialog.
void PressKey(WindowId dialog, ModelKey key) {
  QWidget* window = QtDialogWidget(dialog);
  if (window == nullptr) return;
  QWidget* focused = window->focusWidget();
  QWidget* target = focused != nullptr ? focused : window;
  for (const KeyOf& k : kQtKeys)
    if (k.key == key) QTest::keyClick(target, k.qt_key);
}

// Pressed on the control, moved off it and released there.
void DragOff(WindowId dialog, int32_t control) {
  QWidget* w = qttest::Widget(dialog, control);
  if (w == nullptr) return;
  const QPoint off(w->width() + 40, w->height() / 2);
  QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, w->rect().center());
  QTest::mouseMove(w, off);
  QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, off);
}

int32_t ComboIndex(WindowId dialog, const ScriptAction& a) {
  auto* combo = qobject_cast<QComboBox*>(qttest::Widget(dialog, a.control));
  if (combo == nullptr) return -1;
  if (a.index == kScriptByText) return combo->findText(QString::fromStdString(a.text));
  return a.index == kScriptLast ? combo->count() - 1 : a.index;
}

int32_t EntryIndex(WindowId dialog, int32_t control, int32_t index) {
  return index == kScriptLast ? ListCount(dialog, control) - 1 : index;
}

void Perform(WindowId dialog, const ScriptAction& a) {
  switch (a.verb) {
    case ScriptVerb::kWait:
      return;
    case ScriptVerb::kClick:
      qttest::Click(dialog, a.control);
      return;
    case ScriptVerb::kCheck: {
      auto* box = qobject_cast<QCheckBox*>(qttest::Widget(dialog, a.control));
      if (box != nullptr && box->isChecked() != (a.index == 1)) qttest::Click(dialog, a.control);
      return;
    }
    case ScriptVerb::kType:
      qttest::Type(dialog, a.control, a.text);
      return;
    case ScriptVerb::kChoose:
      qttest::Choose(dialog, a.control, ComboIndex(dialog, a));
      return;
    case ScriptVerb::kSelect:
      qttest::ClickEntry(dialog, a.control, EntryIndex(dialog, a.control, a.index));
      return;
    case ScriptVerb::kDoubleClick:
      qttest::DoubleClickEntry(dialog, a.control, EntryIndex(dialog, a.control, a.index));
      return;
    case ScriptVerb::kDrag:
      qttest::DragEntry(dialog, a.control, EntryIndex(dialog, a.control, a.index),
                        a.target == kScriptLast ? -1 : a.target);
      return;
    case ScriptVerb::kClose:
      qttest::CloseBox(dialog);
      return;
    case ScriptVerb::kKey:
      PressKey(dialog, static_cast<ModelKey>(a.index));
      return;
    case ScriptVerb::kDragOff:
      DragOff(dialog, a.control);
      return;
    case ScriptVerb::kAnswerFiles:
    case ScriptVerb::kAnswerColour:
    case ScriptVerb::kAnswerPaste:
      return;  // the host's
  }
}

class QtContract : public ::testing::TestWithParam<size_t> {
 protected:
  qttest::ScopedQtView qt_view_;
};

TEST_P(QtContract, LeavesWhatTheScenarioSays) {
  size_t count = 0;
  const Scenario& scenario = Scenarios(&count)[GetParam()];
  Stage stage(scenario);
  qttest::User user;
  for (const ScriptAction& a : stage.script().actions) {
    if (IsHostAnswer(a.verb)) continue;
    ASSERT_NE(a.dialog_id, 0) << scenario.name << ": the contract names dialogs by template";
    user.On(a.dialog_id, [&a](WindowId dialog) { Perform(dialog, a); });
  }
  HostContext context = stage.Context();
  const ListStateRecorder list_state;
  user.Start();
  const int32_t result = RunMainDialog(0, &context);
  EXPECT_FALSE(user.TimedOut()) << scenario.name << ": a dialog the script names never opened";
  EXPECT_TRUE(user.Done()) << scenario.name;
  Outcome outcome = stage.Collect(result);
  outcome.list_state = list_state.text();
  ExpectOutcome(scenario, outcome, true);
  testing::ResetDialogGlobals(0);
}

// The same scenario played by the plug-in itself: the environment forces the Qt view and names
// the script, which the view plays as real Qt events. The plug-in's own result is 1 whatever
// the dialog's, so the dialog's result is not compared here, nor the list's state (the plug-in
// makes its view current itself).
TEST_P(QtContract, LeavesTheSameWhenThePlugInPlaysItFromTheEnvironment) {
  size_t count = 0;
  const Scenario& scenario = Scenarios(&count)[GetParam()];
  Stage stage(scenario);
  const ScopedCurrentView none(nullptr);
  setenv("SEGORA_VIEW", "qt", 1);
  setenv("SEGORA_SCRIPT", stage.ScriptFile().c_str(), 1);
  HostContext context = stage.Context();
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(RunPluginBuild(0, &context), 1);
  // Nothing of the plug-in's own (the offscreen platform may note what it cannot do).
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(said.find("script"), std::string::npos) << scenario.name << ": " << said;
  EXPECT_EQ(said.find("SEGORA"), std::string::npos) << scenario.name << ": " << said;
  unsetenv("SEGORA_VIEW");
  unsetenv("SEGORA_SCRIPT");
  ExpectOutcome(scenario, stage.Collect(0), false);
  testing::ResetDialogGlobals(0);
}

INSTANTIATE_TEST_SUITE_P(Scenarios, QtContract, ::testing::Range<size_t>(0, ScenarioCount()),
                         ScenarioName);

}  // namespace
}  // namespace segora::contract
