// SPDX-License-Identifier: MIT
// The view contract on the headless view: each scenario's script played by the script player
// at the real dialogs.
#include <gtest/gtest.h>

#include "contract/contract.h"
#include "ui/headless/script_player.h"
#include "ui/main_dialog.h"

namespace segora::contract {
namespace {

class HeadlessContract : public ::testing::TestWithParam<size_t> {};

TEST_P(HeadlessContract, LeavesWhatTheScenarioSays) {
  size_t count = 0;
  const Scenario& scenario = Scenarios(&count)[GetParam()];
  Stage stage(scenario);
  testing::DialogRun run;
  ScriptPlayer player;
  player.script = &stage.script();
  AttachScriptPlayer(&run.view, &player);
  const ListStateRecorder list_state;
  const int32_t result = run.Run(stage.Context());
  EXPECT_EQ(player.error, "") << scenario.name;
  EXPECT_EQ(player.next, stage.script().actions.size()) << scenario.name << ": the play stopped";
  Outcome outcome = stage.Collect(result);
  outcome.list_state = list_state.text();
  ExpectOutcome(scenario, outcome, true);
  testing::ResetDialogGlobals(0);
}

INSTANTIATE_TEST_SUITE_P(Scenarios, HeadlessContract, ::testing::Range<size_t>(0, ScenarioCount()),
                         ScenarioName);

}  // namespace
}  // namespace segora::contract
