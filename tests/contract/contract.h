// SPDX-License-Identifier: MIT
// The view contract: scenarios written as user scripts, each with what it must leave behind
// (the host's requests, the list file, the settings file, the main dialog's result). Every view
// plays the same table; the outcomes must be the same. The headless view plays a script with
// its script player; the Qt view with real key and mouse events (tests/contract/qt).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "support/recording_host.h"
#include "ui/headless/user_script.h"
#include "ui/main_dialog_harness.h"

namespace segora::contract {

struct Scenario {
  const char* name;
  // The list file before the run ("$DIR" is the pictures' folder, holding a.png to e.png);
  // nullptr for none.
  const char* list_before;
  const char* script;
  // The requests the person's actions make, by name in order (ChooseFiles, LoadImageFile,
  // OpenHelp, ChooseColour, PasteImage, BuildStarting, CreateTask, CreateTestTask, FinishTask).
  const char* requests;
  // The list file afterwards ("$DIR" as above).
  const char* list_after;
  // "Key = value" lines the settings file must hold afterwards, each ended by a line feed.
  const char* settings;
  // The main list's caret and selection as the main dialog ends ("caret 2 selection 2", -1 for
  // none); nullptr when the scenario says nothing of them.
  const char* list_state;
  int32_t result;  // the main dialog's
};

[[nodiscard]] const Scenario* Scenarios(size_t* count);

struct Outcome {
  std::string requests;
  std::string list_file;
  std::string settings;    // the scenario's keys, as the file holds them
  std::string list_state;  // as Scenario::list_state; empty when nobody looked
  int32_t result = -2;
};

// Notes the main list's caret and selection at the moment the main dialog's logic ends it: for
// its lifetime the current view is the one it found, with that one operation looked through.
// One at a time.
class ListStateRecorder {
 public:
  ListStateRecorder();
  ~ListStateRecorder();
  ListStateRecorder(const ListStateRecorder&) = delete;
  ListStateRecorder& operator=(const ListStateRecorder&) = delete;
  [[nodiscard]] const std::string& text() const;

 private:
  std::unique_ptr<ScopedCurrentView> scope_;
};

// One scenario's stage: a private configuration home with the list file, the pictures'
// folder, the script with its folder filled in, and the recording host answering the file and
// colour choosers from the script.
class Stage {
 public:
  explicit Stage(const Scenario& scenario);
  Stage(const Stage&) = delete;
  Stage& operator=(const Stage&) = delete;

  [[nodiscard]] const UserScript& script() const { return script_; }
  // The script as a file under the stage's home, for SEGORA_SCRIPT.
  [[nodiscard]] std::string ScriptFile() const;
  [[nodiscard]] testing::RecordingHost& host() { return host_; }
  [[nodiscard]] HostContext Context();
  // What the run left behind (list_state is the caller's).
  [[nodiscard]] Outcome Collect(int32_t result) const;

 private:
  const Scenario& scenario_;
  testing::ScopedConfigHome home_;
  std::string pictures_;
  std::string script_text_;
  UserScript script_;
  testing::RecordingHost host_;
};

// Checks a run's outcome against what the scenario asks for (its result and the list's state
// only when the runner could see them).
void ExpectOutcome(const Scenario& scenario, const Outcome& got, bool with_result);

// For the parameterised tests over the table: the number of scenarios and a case's name.
[[nodiscard]] size_t ScenarioCount();
[[nodiscard]] std::string ScenarioName(const ::testing::TestParamInfo<size_t>& info);

}  // namespace segora::contract
