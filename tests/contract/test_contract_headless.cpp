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
  const int32_t result = run.Run(stage.Context());
  EXPECT_EQ(player.error, "") << scenario.name;
  EXPECT_EQ(player.next, stage.script().actions.size()) << scenario.name << ": the play stopped";
  const Outcome got = stage.Collect(result);
  const Outcome want = Expected(scenario);
  EXPECT_EQ(got.requests, want.requests) << scenario.name;
  EXPECT_EQ(got.list_file, want.list_file) << scenario.name;
  EXPECT_EQ(got.settings, want.settings) << scenario.name;
  EXPECT_EQ(got.result, want.result) << scenario.name;
  testing::ResetDialogGlobals(0);
}

std::string ScenarioName(const ::testing::TestParamInfo<size_t>& info) {
  size_t count = 0;
  return Scenarios(&count)[info.param].name;
}

size_t ScenarioCount() {
  size_t count = 0;
  (void)Scenarios(&count);
  return count;
}

INSTANTIATE_TEST_SUITE_P(Scenarios, HeadlessContract, ::testing::Range<size_t>(0, ScenarioCount()),
                         ScenarioName);

}  // namespace
}  // namespace segora::contract
