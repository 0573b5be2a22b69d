// SPDX-License-Identifier: MIT
// User scripts: the parser and its errors, the host's answers, and the player acting out a
// script at the real main and override dialogs, including the ways a play ends early; and the
// plug-in's own headless view playing the script its environment names.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "plugin/plugin_build.h"
#include "resources/dialog_templates.h"
#include "ui/headless/script_player.h"
#include "ui/headless/user_script.h"
#include "ui/main_dialog_harness.h"

namespace segora {
namespace {

using testing::BaseName;
using testing::DialogRun;
using testing::MakeContext;
using testing::RecordingHost;
using testing::ScopedConfigHome;

// A parse failure is recorded without ending the test, because EXPECT_TRUE carries on, and the
// script comes back as the parser left it. Callers that index into the actions therefore check the
// size first.
UserScript Parse(const std::string& text) {
  UserScript script;
  std::string error;
  EXPECT_TRUE(ParseUserScript(text, &script, &error)) << error;
  return script;
}

TEST(UserScriptParse, ActionsCarryTheirDialogControlAndArguments) {
  const UserScript s = Parse(
      "# a comment\n"
      "\n"
      "  click 1000 101\n"
      "check 1000 111 1\n"
      "type \"Segora #3\" 104 \"2\\\"0\"\n"
      "choose 1001 102 \"Soft iris (ellipse)\"\n"
      "choose 1001 102 4\n"
      "select 1000 113 last\n"
      "drag 1000 113 0 end\n"
      "answer-files \"/pics\" \"a.png\" \"b.png\"\n"
      "answer-colour 0x00FF80\n"
      "answer-paste none\n");
  // This has to be an ASSERT: with fewer actions, the indexing below would read past the end of
  // the vector.
  ASSERT_EQ(s.actions.size(), 10u);
  const ScriptAction& click = s.actions[0];
  // Comment and blank lines yield no action but still count as lines, so the first action,
  // indented on the third line, reports 3.
  EXPECT_EQ(click.line, 3);
  EXPECT_EQ(click.verb, ScriptVerb::kClick);
  EXPECT_EQ(click.dialog_id, 1000);
  EXPECT_EQ(click.control, 101);
  EXPECT_EQ(s.actions[1].index, 1);
  // A dialog named by its caption leaves dialog_id at 0 and fills dialog_caption instead.
  EXPECT_EQ(s.actions[2].dialog_id, 0);
  EXPECT_EQ(s.actions[2].dialog_caption, "Segora #3");
  // Two layers of escaping are at work: the C++ literal puts 2\"0 between the script's quotes, and
  // the parser turns that into 2"0.
  EXPECT_EQ(s.actions[2].text, "2\"0");
  // The index field tells the two forms of choose apart: kScriptByText means the entry is looked
  // up by text, while a plain number, as in the next action, is the index itself.
  EXPECT_EQ(s.actions[3].index, kScriptByText);
  EXPECT_EQ(s.actions[3].text, "Soft iris (ellipse)");
  EXPECT_EQ(s.actions[4].index, 4);
  EXPECT_EQ(s.actions[5].index, kScriptLast);
  // The word "end" of a drag gives the same value as the word "last" of a select, but in target,
  // since index is for the entry dragged.
  EXPECT_EQ(s.actions[6].target, kScriptLast);
  EXPECT_EQ(s.actions[7].texts, (std::vector<std::string>{"/pics", "a.png", "b.png"}));
  EXPECT_EQ(s.actions[8].colour, 0x00FF80u);
  EXPECT_TRUE(s.actions[9].cancelled);
}

TEST(UserScriptParse, WrongLinesAreRefusedWithTheirNumberAndReason) {
  struct Case {
    const char* text;
    const char* error;
  };
  // Several cases sit just outside a limit: state 2 where 0 and 1 are allowed, and 0x1000000, one
  // above the largest 24-bit colour. The second case starts with an empty line to show that the
  // count includes it.
  const Case cases[] = {
      {"jump 1000 1", "line 1: unknown action \"jump\""},
      {"\nclick 1000", "line 2: expected DIALOG CONTROL"},
      {"click x 1", "line 1: \"x\" is not a dialog"},
      {"click 1000 -3", "line 1: \"-3\" is not a control id"},
      {"type 1000 104 200", "line 1: the text to type goes in double quotes"},
      {"type 1000 104 \"200", "line 1: a text has no closing quote"},
      {"type 1000 104 \"\\q\"", "line 1: unknown escape \\q"},
      {"check 1000 111 2", "line 1: a check box state is 0 or 1"},
      {"select 1000 113 first", "line 1: a list entry is an index from 0 or last"},
      {"answer-colour 0x1000000", "line 1: a colour is a word 0xBBGGRR"},
      {"answer-files a.png", "line 1: file names go in double quotes"},
  };
  for (const Case& c : cases) {
    UserScript script;
    std::string error;
    EXPECT_FALSE(ParseUserScript(c.text, &script, &error)) << c.text;
    // Calling rfind with position 0 matches at the start of the text alone, so this is a prefix
    // test. The table may leave off the tail of a message, but the line number and reason must
    // come first.
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.text << " gave: " << error;
  }
}

TEST(UserScriptParse, QuotedTextsComeBackAsTheyWere) {
  // The text holds a backslash, quotes, a tab, a newline and a carriage return. An unescaped
  // newline would split the action over two lines, so the single action expected below also shows
  // that it was escaped.
  const std::string tricky = "C:\\pics\\\"odd\"\tname\nwith\rbreaks";
  const UserScript s = Parse("type 1000 104 " + QuoteScriptText(tricky) + "\n");
  ASSERT_EQ(s.actions.size(), 1u);
  EXPECT_EQ(s.actions[0].text, tricky);
}

TEST(UserScriptAnswers, EachKindIsTakenInOrderAndLaidOutAsAFileList) {
  const UserScript s = Parse(
      "answer-files \"/a/one.png\"\n"
      "answer-colour 0x123456\n"
      "answer-files \"/pics\" \"b.png\" \"c.png\"\n"
      "answer-files cancel\n");
  ScriptAnswers answers{&s};
  char buffer[64];
  const ScriptAction* first = TakeScriptAnswer(&answers, ScriptVerb::kAnswerFiles);
  ASSERT_NE(first, nullptr);
  ASSERT_TRUE(FillFileListAnswer(*first, buffer, sizeof buffer));
  // The list is 10 characters and two closing zeros, 12 bytes. Both strings are built with a
  // length because a plain C string would end at the first zero.
  EXPECT_EQ(std::string(buffer, 12), std::string("/a/one.png\0\0", 12));
  const ScriptAction* colour = TakeScriptAnswer(&answers, ScriptVerb::kAnswerColour);
  ASSERT_NE(colour, nullptr);
  EXPECT_EQ(colour->colour, 0x123456u);
  // The kinds advance separately: the colours are used up here, yet two file answers are still to
  // come, and taking the colour has not skipped them.
  EXPECT_EQ(TakeScriptAnswer(&answers, ScriptVerb::kAnswerColour), nullptr);
  const ScriptAction* several = TakeScriptAnswer(&answers, ScriptVerb::kAnswerFiles);
  ASSERT_NE(several, nullptr);
  ASSERT_TRUE(FillFileListAnswer(*several, buffer, sizeof buffer));
  // Folder, names, separators and closing pair need 5 + 1 + 5 + 1 + 5 + 2 = 19 bytes, so the 18
  // offered in the next check are one too few.
  EXPECT_EQ(std::string(buffer, 18), std::string("/pics\0b.png\0c.png\0\0", 18));
  // A list that does not fit the buffer is not cut into another choice.
  EXPECT_FALSE(FillFileListAnswer(*several, buffer, 18));
  const ScriptAction* cancel = TakeScriptAnswer(&answers, ScriptVerb::kAnswerFiles);
  ASSERT_NE(cancel, nullptr);
  // A cancelled chooser is still an answer and uses up its turn; it differs from the null pointer
  // below, which means that no answer is left.
  EXPECT_FALSE(FillFileListAnswer(*cancel, buffer, sizeof buffer));
  EXPECT_EQ(TakeScriptAnswer(&answers, ScriptVerb::kAnswerFiles), nullptr);
}

// The main dialog played by a script, with the fake host answering the file chooser from the
// script's answers.
class ScriptPlayerTest : public ::testing::Test {
 protected:
  // The dialog's globals outlive a test, so they are reset on both sides: neither an earlier
  // test's state nor this one's leaks across.
  void SetUp() override { testing::ResetDialogGlobals(0); }
  void TearDown() override { testing::ResetDialogGlobals(0); }

  // File answers are all moved to the host before the dialog opens, so their order among
  // themselves matters, not their place between the clicks. A cancelled answer adds no choice at
  // all. The script goes into the fixture because the player keeps a pointer to it and tests
  // inspect it afterwards.
  int32_t Play(const std::string& text) {
    script = Parse(text);
    ScriptAnswers answers{&script};
    while (const ScriptAction* a = TakeScriptAnswer(&answers, ScriptVerb::kAnswerFiles)) {
      char buffer[kFileListBufferSize];
      if (FillFileListAnswer(*a, buffer, sizeof buffer)) {
        // Stops at the first of two adjacent zeros, since single zeros separate names. For
        // "/p/a.png" n ends at 8 and 10 bytes are passed on, closing pair included.
        size_t n = 0;
        while (buffer[n] != '\0' || buffer[n + 1] != '\0') ++n;
        host.choices.emplace_back(buffer, n + 2);
      }
    }
    player.script = &script;
    AttachScriptPlayer(&run.view, &player);
    // The harness's own driver would play instead; the script's player takes its place.
    run.view.driver = PlayScript;
    run.view.driver_user = &player;
    return run.Run(MakeContext(&host, kCapSupercompress | kCapTrueColour));
  }

  // Members are destroyed in reverse order, so the configuration home outlasts the host and the
  // run declared after it.
  ScopedConfigHome home;
  RecordingHost host;
  DialogRun run;
  UserScript script;
  ScriptPlayer player;
};

TEST_F(ScriptPlayerTest, AScriptAddsDragsOverridesAndTests) {
  // The list is copied while the build is starting, when the dialog is still open; the script
  // closes it before Play returns.
  std::vector<ListItem> seen;
  host.on_build_starting = [&]() { seen = testing::Entries(run.view.windows.back()->id); };
  const int32_t result = Play(
      "answer-files \"/p/a.png\"\n"
      "click 1000 101\n"
      "answer-files \"/p\" \"b.png\" \"c.png\"\n"
      "click 1000 101\n"
      "drag 1000 113 0 2\n"
      "double-click \"Segora #3\" 113 last\n"
      "wait 1001\n"
      "type 1001 103 \"7\"\n"
      "type 1001 104 \"250\"\n"
      "choose 1001 102 \"Spiral in\"\n"
      "click 1001 1\n"
      "click 1000 998\n"
      "click 1000 2\n"
      "click 1000 1\n");  // never played: Cancel has ended the dialog
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(player.error.empty()) << player.error;
  EXPECT_FALSE(player.stopped);
  // Answers count as actions too: of the 14 here, next stays at 13, the index of the click left
  // unplayed. A dialog ended by its own button does not set stopped.
  EXPECT_EQ(player.next, script.actions.size() - 1);
  EXPECT_EQ(host.Count(kBuildStarting), 1);
  EXPECT_EQ(host.loaded, (std::vector<std::string>{"/p/a.png", "/p/b.png", "/p/c.png"}));
  // a, then c and b below it (a selection goes in descending order after the selected entry);
  // a dragged down onto b lands just above it; b, now last, is overridden.
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(BaseName(seen[0].name), "c.png");
  EXPECT_EQ(BaseName(seen[1].name), "a.png");
  EXPECT_EQ(BaseName(seen[2].name), "b.png");
  EXPECT_EQ(seen[2].delay, 7);
  EXPECT_EQ(seen[2].pause, 250);
  EXPECT_NE(seen[2].flags & kItemOverridden, 0u);
  EXPECT_EQ(seen[0].flags & kItemOverridden, 0u);
}

TEST_F(ScriptPlayerTest, AMessageEndsThePlayAndClosesTheDialogs) {
  host.unloadable.insert("/p/bad.png");
  const int32_t result = Play(
      "answer-files \"/p/bad.png\"\n"
      "click 1000 101\n"
      "answer-files \"/p/a.png\"\n"
      "click 1000 101\n");
  EXPECT_EQ(result, 0);  // closed by its close box
  EXPECT_TRUE(player.stopped);
  // A message stops the play without being an error of the script, so stopped is set and error
  // stays empty.
  EXPECT_TRUE(player.error.empty());
  EXPECT_EQ(run.Messages(), (std::vector<std::string>{"Error reading file"}));
  EXPECT_EQ(host.loaded, (std::vector<std::string>{"/p/bad.png"}));  // the second Add never came
}

TEST_F(ScriptPlayerTest, AnActionThePersonCannotDoEndsThePlayWithItsLine) {
  struct Case {
    const char* script;
    const char* error;
  };
  const Case cases[] = {
      {"click 1000 998\n", "script line 1: control 998 of dialog 1000 is disabled"},
      {"click 1000 4242\n", "script line 1: there is no control 4242 of dialog 1000"},
      {"type 1000 101 \"x\"\n", "script line 1: control 101 of dialog 1000 is not an edit"},
      {"wait 1001\n", "script line 1: dialog 1001 is not open"},
      {"choose 1000 108 \"No such effect\"\n",
       "script line 1: combo box 108 has no entry \"No such effect\""},
      {"select 1000 113 0\n", "script line 1: control 113 of dialog 1000 has no entry 0"},
      {"answer-files \"/p/a.png\"\nclick 1000 101\ndouble-click 1000 113 0\nclick 1000 1\n",
       "script line 4: dialog 1000 is behind another open dialog"},
  };
  for (const Case& c : cases) {
    // SetUp runs once for the whole test, so each case renews the globals, host and player by
    // hand. Otherwise stopped, error and next would carry over from the case before.
    testing::ResetDialogGlobals(0);
    RecordingHost fresh;
    host = fresh;
    player = ScriptPlayer{};
    EXPECT_EQ(Play(c.script), 0) << c.script;
    EXPECT_TRUE(player.stopped) << c.script;
    EXPECT_EQ(player.error, c.error) << c.script;
    EXPECT_EQ(host.Count(kBuildStarting), 0) << c.script;
  }
}

TEST_F(ScriptPlayerTest, TheReadyHookSeesTheOpenDialogAndCanStopThePlay) {
  int32_t seen_template = 0;
  player.ready_user = &seen_template;
  // The hook captures nothing and reports through ready_user. Control 0 stands for the dialog
  // itself, so its text is the caption. Returning 0 stops the play before the click, which is why
  // no file is loaded.
  player.on_ready = [](ScriptPlayer*, WindowId dialog, void* user) {
    char caption[32];
    GetControlText(dialog, 0, caption, sizeof caption);
    *static_cast<int32_t*>(user) = std::string(caption) == "Segora #3" ? 1000 : -1;
    return 0;
  };
  Play("answer-files \"/p/a.png\"\nclick 1000 101\n");
  EXPECT_EQ(seen_template, 1000);
  EXPECT_TRUE(player.stopped);
  EXPECT_TRUE(host.loaded.empty());
}

// The plug-in as a host that makes no view current runs it: the environment forces the
// headless view and names the script it plays.
class PluginScriptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::ResetDialogGlobals(0);
    setenv("SEGORA_VIEW", "headless", 1);
  }
  // Environment variables belong to the whole process, so both are removed here, even after a
  // failed ASSERT; a script left set would be played by the next test.
  void TearDown() override {
    unsetenv("SEGORA_VIEW");
    unsetenv("SEGORA_SCRIPT");
    testing::ResetDialogGlobals(0);
  }
  ScopedConfigHome home;
  RecordingHost host;
};

TEST_F(PluginScriptTest, TheEnvironmentsScriptIsPlayedAtTheRealDialog) {
  const std::string path = home.Home() + "/user.txt";
  testing::WriteWholeFile(path, "click 1000 9\nclick 1000 2\n");
  setenv("SEGORA_SCRIPT", path.c_str(), 1);
  // A view that is already current would defeat the test, which needs the plug-in to set up its
  // own from the environment.
  ASSERT_EQ(CurrentView(), nullptr);
  const HostContext context = MakeContext(&host, kCapSupercompress | kCapTrueColour);
  // The build call returns 1 even though the script ends the dialog with Cancel.
  EXPECT_EQ(RunPluginBuild(0, &context), 1);
  EXPECT_EQ(host.help, (std::vector<std::string>{"SGRWIPE3.HTML"}));
  EXPECT_EQ(CurrentView(), nullptr);  // the plug-in's view was current only while it ran
}

TEST_F(PluginScriptTest, WithoutAScriptEveryDialogClosesAtOnceAndStillSavesItsSettings) {
  const HostContext context = MakeContext(&host, kCapSupercompress | kCapTrueColour);
  EXPECT_EQ(RunPluginBuild(0, &context), 1);
  EXPECT_TRUE(host.requests.empty());
  // With SEGORA_SCRIPT unset there are no actions to play, so a settings file with content shows
  // that closing the dialog alone writes it.
  EXPECT_FALSE(testing::ReadWholeFile(home.IniPath()).empty());
}

}  // namespace
}  // namespace segora
