// SPDX-License-Identifier: MIT
// The contract's stage: the files a scenario starts from, the host's answers and what a run
// leaves behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "contract/contract.h"
#include "records/host_records.h"

namespace segora::contract {
namespace {

namespace fs = std::filesystem;

// Stands for the pictures' folder in the table. Stage puts the real path in before a run, and
// Collect puts the mark back afterwards, so expected texts never hold a machine's own path.
constexpr const char* kFolderMark = "$DIR";
constexpr int32_t kMainListControl = 113;

// The search resumes after the text just put in, so a replacement that contains the searched text
// is not replaced again. The searched text must not be empty, or the search would keep matching.
std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

struct RequestName {
  int32_t code;
  const char* name;
};

// The requests a person's actions make; stage names, progress and frames are the build's.
constexpr RequestName kPersonRequests[] = {
    {kChooseFiles, "ChooseFiles"}, {kLoadImageFile, "LoadImageFile"},
    {kOpenHelp, "OpenHelp"},       {kChooseColour, "ChooseColour"},
    {kPasteImage, "PasteImage"},   {kBuildStarting, "BuildStarting"},
    {kCreateTask, "CreateTask"},   {kCreateTestTask, "CreateTestTask"},
    {kFinishTask, "FinishTask"},
};

// The line "Key = value" of the settings text, without its line end; empty when missing.
std::string SettingsLine(const std::string& text, const std::string& key) {
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    // std::getline removes only the line feed, so a line ended by CR LF still carries its carriage
    // return, which the scenarios' expected lines do not have.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // The match is on the start of the line with " = " included, so the key "Transition" does not
    // match "TransitionDelay = 7". The first matching line wins.
    if (line.rfind(key + " = ", 0) == 0) return line;
  }
  return std::string();
}

}  // namespace

// The order matters: the pictures' folder must be known before the list file and the script are
// filled in. The scenario is kept by reference and must outlive the stage, which the static table
// does.
Stage::Stage(const Scenario& scenario) : scenario_(scenario) {
  testing::ResetDialogGlobals(0);
  pictures_ = (fs::path(home_.Home()) / "pics").string();
  fs::create_directories(pictures_);
  for (const char* name : {"a.png", "b.png", "c.png", "d.png", "e.png"})
    testing::WriteWholeFile((fs::path(pictures_) / name).string(), "");
  if (scenario.list_before != nullptr)
    testing::WriteWholeFile(home_.ListPath(),
                            ReplaceAll(scenario.list_before, kFolderMark, pictures_));
  std::string error;
  script_text_ = ReplaceAll(scenario.script, kFolderMark, pictures_);
  // EXPECT rather than ASSERT, because a constructor cannot use ASSERT's early return. The stage
  // goes on after a script that does not parse, with the failure on record.
  EXPECT_TRUE(ParseUserScript(script_text_, &script_, &error)) << scenario.name << ": " << error;
  ScriptAnswers answers{&script_};
  while (const ScriptAction* a = TakeScriptAnswer(&answers, ScriptVerb::kAnswerFiles)) {
    char buffer[kFileListBufferSize];
    if (!FillFileListAnswer(*a, buffer, sizeof buffer)) continue;
    // The answer holds NUL characters inside and ends with two of them, so its length has to be
    // found by hand. For "pics", NUL, "a.png", NUL, NUL the loop stops at n = 10, and 12
    // characters are kept, both closing NULs among them.
    size_t n = 0;
    while (buffer[n] != '\0' || buffer[n + 1] != '\0') ++n;
    host_.choices.emplace_back(buffer, n + 2);
  }
  while (const ScriptAction* a = TakeScriptAnswer(&answers, ScriptVerb::kAnswerColour))
    if (!a->cancelled) host_.colour_answer = a->colour;
}

std::string Stage::ScriptFile() const {
  const std::string path = (fs::path(home_.Home()) / "user-script.txt").string();
  testing::WriteWholeFile(path, script_text_);
  return path;
}

HostContext Stage::Context() {
  return testing::MakeContext(&host_, kCapSupercompress | kCapTrueColour);
}

// Call it after the run. Requests keep the order the host recorded them in, and those whose code
// is not in kPersonRequests drop out.
Outcome Stage::Collect(int32_t result) const {
  Outcome out;
  for (const testing::HostRequest& r : host_.requests) {
    for (const RequestName& n : kPersonRequests) {
      if (n.code != r.code) continue;
      if (!out.requests.empty()) out.requests += ' ';
      out.requests += n.name;
    }
  }
  out.list_file = ReplaceAll(testing::ReadWholeFile(home_.ListPath()), "\r\n", "\n");
  out.list_file = ReplaceAll(out.list_file, pictures_, kFolderMark);
  const std::string settings = testing::ReadWholeFile(home_.IniPath());
  std::istringstream wanted(scenario_.settings);
  std::string line;
  while (std::getline(wanted, line)) {
    // Only the key is taken from the wanted line; the value comes from the file. "TransitionDelay
    // = 7" asks for "TransitionDelay", and if the file holds 5 the outcome says "TransitionDelay =
    // 5". A missing key leaves a bare line feed, so the comparison fails.
    const std::string key = line.substr(0, line.find(" = "));
    out.settings += SettingsLine(settings, key) + "\n";
  }
  out.result = result;
  return out;
}

namespace {

struct Recording {
  const View* inner = nullptr;
  ViewOps ops{};
  View view{nullptr, nullptr};
  std::string text;
};

// Global because EndDialogNoting receives only the inner view's self pointer and has no other way
// to reach the recording.
Recording g_recording;

// The list is read before the call is passed on, while the dialog still stands. Other dialogs pass
// through unrecorded.
int EndDialogNoting(void* self, WindowId dialog, int32_t result) {
  const ViewOps& inner = *g_recording.inner->ops;
  // Only the main dialog has a list box 113.
  if (inner.list_count(self, dialog, kMainListControl) >= 0) {
    g_recording.text =
        "caret " + std::to_string(inner.list_get_caret(self, dialog, kMainListControl)) +
        " selection " + std::to_string(inner.list_get_selection(self, dialog, kMainListControl));
  }
  return inner.end_dialog(self, dialog, result);
}

}  // namespace

// Make the view under test current first, since that is the view wrapped here. The operations are
// copied and one is replaced; the inner self pointer is kept, so the other operations work as
// before. Without a current view nothing is recorded and the text stays empty.
ListStateRecorder::ListStateRecorder() {
  g_recording = Recording{};
  g_recording.inner = CurrentView();
  if (g_recording.inner == nullptr) return;
  g_recording.ops = *g_recording.inner->ops;
  g_recording.ops.end_dialog = EndDialogNoting;
  g_recording.view = View{&g_recording.ops, g_recording.inner->self};
  scope_ = std::make_unique<ScopedCurrentView>(&g_recording.view);
}

// The wrapping view is withdrawn before inner is cleared, because EndDialogNoting reads through
// inner.
ListStateRecorder::~ListStateRecorder() {
  scope_.reset();
  g_recording.inner = nullptr;
}

const std::string& ListStateRecorder::text() const {
  return g_recording.text;
}

// EXPECT throughout, so that one run reports every difference and not just the first.
void ExpectOutcome(const Scenario& scenario, const Outcome& got, bool with_result) {
  EXPECT_EQ(got.requests, scenario.requests) << scenario.name;
  EXPECT_EQ(got.list_file, scenario.list_after) << scenario.name;
  EXPECT_EQ(got.settings, scenario.settings) << scenario.name;
  if (with_result && scenario.list_state != nullptr) {
    EXPECT_EQ(got.list_state, scenario.list_state) << scenario.name;
  }
  if (with_result) {
    EXPECT_EQ(got.result, scenario.result) << scenario.name;
  }
}

size_t ScenarioCount() {
  size_t count = 0;
  (void)Scenarios(&count);
  return count;
}

std::string ScenarioName(const ::testing::TestParamInfo<size_t>& info) {
  size_t count = 0;
  return Scenarios(&count)[info.param].name;
}

}  // namespace segora::contract
