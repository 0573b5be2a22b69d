// SPDX-License-Identifier: MIT
// The other faces of the `segora` program: where a build's settings come from (per-user file,
// --ini, --set, the dialog fields) and that nothing is written back; the settings and
// transitions listings; the help; the progress line on a terminal only.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"
#include "host/host_test_support.h"
#include "settings/extra_settings.h"
#include "settings/settings_table.h"
#include "transitions/transition.h"

namespace segora::testing {
namespace {

// Runs the segora program with RunSegora and judges it from outside, by its exit status and by
// what it put on standard output and standard error. Builds whose output is a folder are judged by
// the trace read back from it: HandedDelays and HasComment reduce that trace to the two facts the
// settings tests compare, and those tests assert the exit status before reading it. Lines splits
// the printed listings so that they can be compared row by row with the program's own tables. For
// the progress display, ProgressLines cuts a terminal capture into single redraws, and
// IsProgressField, built on AllOf, judges their words. Tests that write files each take a scratch
// folder with a name of its own.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Gives one delay for each AddImage record, in trace order, so comparing the result with a
// two-element vector checks the number of frames as well as their delays.
std::vector<int64_t> HandedDelays(const std::string& folder) {
  std::vector<int64_t> delays;
  for (const TraceLine& l : ReadTrace(folder))
    if (l.name == "AddImage") delays.push_back(DetailNumber(l.detail, "delay"));
  return delays;
}

// True as soon as one AddComment record turns up; the setting tests use it to see whether
// AddDescriptiveCommentBlock took effect.
bool HasComment(const std::string& folder) {
  for (const TraceLine& l : ReadTrace(folder))
    if (l.name == "AddComment") return true;
  return false;
}

TEST(CliSettings, PerUserFileIsReadAndNeverWritten) {
  const std::string dir = ScratchFolder("cli-per-user");
  const std::vector<std::string> images = WriteSamplePictures(dir, {0, 1}, 16);
  const std::string home = dir + "/home";
  const std::string ini = home + "/Brightmoor Studio/SGRWIPE3.INI";
  ASSERT_TRUE(std::filesystem::create_directories(home + "/Brightmoor Studio"));
  // The text has a remark, a section header and CR LF line ends, so the comparison after the run
  // would notice a rewrite that only tidied the file.
  const Bytes content = [] {
    const std::string text =
        ";a user's file\r\n[PlugIn]\r\nTransitionType = 14\r\nAddDescriptiveCommentBlock = 0\r\n"
        "TransitionPause = 44\r\n";
    return Bytes(text.begin(), text.end());
  }();
  ASSERT_TRUE(WriteBytes(ini, content));

  // No --transition: the file's TransitionType (None) is the default.
  const RunResult run = RunSegora({"build", images[0], images[1], "-q", "-o", dir + "/out/"},
                                  {{"SEGORA_CONFIG_HOME=" + home}});
  ASSERT_EQ(run.status, 0) << run.err;
  // Transition None adds no frames between the pictures, so two pictures give two AddImage
  // records, both with the file's pause of 44.
  EXPECT_EQ(HandedDelays(dir + "/out"), (std::vector<int64_t>{44, 44}));
  EXPECT_FALSE(HasComment(dir + "/out"));
  EXPECT_EQ(ReadBytes(ini), content);

  // Without a file none is made.
  const std::string empty_home = dir + "/empty";
  ASSERT_TRUE(std::filesystem::create_directories(empty_home));
  ASSERT_EQ(RunSegora({"build", images[0], "--transition", "None", "-q", "-o", dir + "/x.gif"},
                      {{"SEGORA_CONFIG_HOME=" + empty_home}})
                .status,
            0);
  // The build succeeded with an empty settings folder, and the folder must still be empty: neither
  // the file nor its parent directory may appear.
  EXPECT_TRUE(std::filesystem::is_empty(empty_home));
}

TEST(CliSettings, LaterSourcesWinOverEarlierOnes) {
  const std::string dir = ScratchFolder("cli-setting-order");
  const std::vector<std::string> images = WriteSamplePictures(dir, {2, 3}, 16);
  const std::string home = dir + "/home";
  ASSERT_TRUE(std::filesystem::create_directories(home + "/Brightmoor Studio"));
  // Neither this text nor own.ini below has a section header, so the expected 44 and 55 also
  // require that entries ahead of any header count.
  const std::string per_user = "TransitionPause = 44\r\nAddDescriptiveCommentBlock = 0\r\n";
  ASSERT_TRUE(WriteBytes(home + "/Brightmoor Studio/SGRWIPE3.INI",
                         Bytes(per_user.begin(), per_user.end())));
  // Leaves out AddDescriptiveCommentBlock on purpose of the second case: if the two files were
  // merged, the per-user 0 would suppress the comment, while a true replacement falls back to the
  // default and writes it.
  const std::string own = "TransitionPause = 55\n";
  ASSERT_TRUE(WriteBytes(dir + "/own.ini", Bytes(own.begin(), own.end())));

  struct Case {
    std::vector<std::string> options;
    // The delay expected on both frames; it differs in every row, so it also serves as the label
    // in a failure message.
    int64_t pause;
    bool comment;
  };
  const Case cases[] = {
      {{}, 44, false},                          // the per-user file
      {{"--ini", dir + "/own.ini"}, 55, true},  // instead of it, defaults beside
      {{"--ini", dir + "/own.ini", "--set", "TransitionPause=66"}, 66, true},
      {{"--set", "TransitionPause=66", "--pause", "77"}, 77, false},  // the dialog field last
      {{"--pause", "5000"}, 5000, false},  // entries take the field as typed, unclamped
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pause);
    // All cases build into the same folder, and the check for exactly two delays holds only if a
    // run's trace does not add to the one before it.
    std::vector<std::string> args{"build", images[0], images[1], "--transition",
                                  "None",  "-q",      "-o",      dir + "/out/"};
    // The options of the case go after the common ones; --transition None stays in force for each
    // row, which keeps the frame count at two.
    args.insert(args.end(), c.options.begin(), c.options.end());
    const RunResult run = RunSegora(args, {{"SEGORA_CONFIG_HOME=" + home}});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(HandedDelays(dir + "/out"), (std::vector<int64_t>{c.pause, c.pause}));
    EXPECT_EQ(HasComment(dir + "/out"), c.comment);
  }
}

TEST(CliSettings, SettingsCommandPrintsTheTableAndReadsItsOutputBack) {
  const std::string dir = ScratchFolder("cli-settings-command");
  const RunResult defaults = RunSegora({"settings"});
  ASSERT_EQ(defaults.status, 0) << defaults.err;
  const std::vector<std::string> lines = Lines(defaults.out);
  // The 67, then the opt-in settings in their own section.
  ASSERT_EQ(lines.size(), static_cast<size_t>(kSettingsCount + 2 + kExtraSettingsCount));
  // The layout is kSettingsCount rows, a blank line, the section header, then the extra settings.
  // The first extra is therefore at kSettingsCount + 2 and the third at + 4. The size assertion
  // above keeps these indexes in range.
  EXPECT_EQ(lines[kSettingsCount], "");
  EXPECT_EQ(lines[kSettingsCount + 1], kExtraSettingsSection);
  EXPECT_EQ(lines[kSettingsCount + 2], "PlannedPalette = 0");
  EXPECT_EQ(lines[kSettingsCount + 4], "Easing = linear");
  for (int r = 0; r < kSettingsCount; ++r) {
    const SettingDescriptor& row = kSettingsTable[r];
    // rfind with position 0 tests for a prefix, which leaves room for a remark such as the colour
    // after the number. The cast to uint32_t matches the unsigned printing: a default of -1 would
    // have to appear as 4294967295.
    EXPECT_EQ(lines[r].rfind(std::string(row.key) + " = " +
                                 std::to_string(static_cast<uint32_t>(row.default_value)),
                             0),
              0u)
        << lines[r];
  }
  EXPECT_NE(defaults.out.find("TransitionMattcolour = 13421772  ; #CCCCCC\n"), std::string::npos);

  // The colour #102030 has three different bytes in order to show their order in the number: red
  // is the lowest, so 0x10 + 0x20 * 256 + 0x30 * 65536 = 3153936. The second colour goes in as a
  // plain number, 4276545 = 0x414141, and must come out with its hex form beside it.
  const RunResult changed =
      RunSegora({"settings", "--set", "TransitionMattcolour=#102030", "--set",
                 "TransitionSubmergeColor=4276545", "--set", "TransitionPause=65535", "--set",
                 "TransitionSpiralStep=16", "--set", "PlannedPalette=1", "--set", "Easing=in-out"});
  ASSERT_EQ(changed.status, 0) << changed.err;
  // DitherChangesOnly was not set and still appears with its default between the two that were, so
  // the section is printed whole and in table order.
  EXPECT_NE(changed.out.find("\n[Extras]\nPlannedPalette = 1\nDitherChangesOnly = 0\n"
                             "Easing = in-out\n"),
            std::string::npos);
  EXPECT_NE(changed.out.find("TransitionMattcolour = 3153936  ; #102030\n"), std::string::npos);
  EXPECT_NE(changed.out.find("TransitionSubmergeColor = 4276545  ; #414141\n"), std::string::npos);
  EXPECT_NE(changed.out.find("TransitionPause = 65535\n"), std::string::npos);
  EXPECT_NE(changed.out.find("TransitionSpiralStep = 16  ; 60 degrees\n"), std::string::npos);

  // The printed text goes back in as it is, with its remarks after the values, its blank line and
  // its [Extras] header. Equal output the second time shows that the reader skips the remarks and
  // that no changed value is lost.
  ASSERT_TRUE(WriteBytes(dir + "/printed.ini", Bytes(changed.out.begin(), changed.out.end())));
  const RunResult again = RunSegora({"settings", "--ini", dir + "/printed.ini"});
  EXPECT_EQ(again.status, 0);
  EXPECT_EQ(again.out, changed.out);
}

TEST(CliCommands, TransitionsListsTheTable) {
  const RunResult run = RunSegora({"transitions"});
  ASSERT_EQ(run.status, 0);
  const std::vector<std::string> lines = Lines(run.out);
  ASSERT_EQ(lines.size(), static_cast<size_t>(kTransitionCount));
  // Pins the number 14 to None independently of the table, since settings files store the
  // transition as this number.
  EXPECT_EQ(lines[14], "14  None");
  for (int i = 0; i < kTransitionCount; ++i) {
    char expected[64];
    // The width of 2 right-aligns the index, so row 0 starts with a space and row 14 does not.
    std::snprintf(expected, sizeof expected, "%2d  %s", i, kTransitionTable[i].name);
    EXPECT_EQ(lines[i], expected);
  }
}

TEST(CliCommands, HelpDocumentsEveryOption) {
  const RunResult run = RunSegora({"build", "--help"});
  ASSERT_EQ(run.status, 0);
  for (const char* option : {"-o,--output",
                             "--format",
                             "--frames",
                             "--transition",
                             "--pause",
                             "--delay",
                             "--override",
                             "--size",
                             "--fit",
                             "--max-size",
                             "--palette",
                             "--lossy",
                             "--quality",
                             "--loop",
                             "--no-clobber",
                             "--set",
                             "--ini",
                             "--list",
                             "--test",
                             "--quiet",
                             "--verbose",
                             "SEGORA_CONFIG_HOME",
                             "SEGORA_MEMORY_BUDGET",
                             "Exit status",
                             "Default 100"}) {
    // A plain substring search, so the wording and layout of the help may change as long as these
    // pieces remain.
    EXPECT_NE(run.out.find(option), std::string::npos) << option;
  }
  // The switches that make the host fail on purpose are for tests: not in the help, still taken.
  for (const char* hidden : {"--refuse-create", "--refuse-add"})
    EXPECT_EQ(run.out.find(hidden), std::string::npos) << hidden;
  const RunResult top = RunSegora({"--help"});
  EXPECT_EQ(top.status, 0);
  for (const char* command : {"build", "transitions", "settings"})
    EXPECT_NE(top.out.find(command), std::string::npos) << command;
}

TEST(CliCommands, CommandLineErrorsAreUsageErrors) {
  // The first element spells out its type because the loop deduces the list's element type from
  // it; the bare braces after it could not supply one. It stands for a call with no arguments at
  // all.
  for (const std::vector<std::string>& args : {std::vector<std::string>{},
                                               {"--nothing"},
                                               {"paint"},
                                               {"settings", "--set", "Nope=1"},
                                               {"settings", "--ini", "/no/such/file.ini"},
                                               {"transitions", "extra"}}) {
    const RunResult run = RunSegora(args);
    // The label guards against the empty argument list, where args[0] does not exist.
    EXPECT_EQ(run.status, 2) << (args.empty() ? "" : args[0]);
    // Standard output stays empty on a usage error, so a caller that redirects a listing gets no
    // message mixed into it.
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err.rfind("segora: ", 0), 0u) << run.err;
  }
}

TEST(CliCommands, ProgressLineOnlyOnATerminal) {
  const std::string dir = ScratchFolder("cli-progress");
  const std::vector<std::string> images = WriteSamplePictures(dir, {0, 1}, 16);
  const std::vector<std::string> args{"build", images[0], images[1],     "--transition",
                                      "None",  "-o",      dir + "/x.gif"};

  RunSetup terminal;
  // Only standard error is made a terminal here, as that is the stream the progress line is drawn
  // on.
  terminal.stderr_terminal = true;
  const RunResult shown = RunSegora(args, terminal);
  ASSERT_EQ(shown.status, 0) << shown.err;
  // Every phase shows, the host's own (loading, writing) with the plug-in's.
  for (const char* piece :
       {"\rLoading", "\rAdjusting", "] 2/2", "\rQuantizing", "\rSupercompressing", "\rRemapping",
        "\rWriting", "] 2/2  0:00", "\r\033[K"}) {
    EXPECT_NE(shown.err.find(piece), std::string::npos) << piece;
  }
  // The line is cleared before the summary.
  EXPECT_NE(shown.err.find("\r\033[Ksegora: wrote"), std::string::npos);

  // The same command without the terminal: no carriage return may appear, and the summary must be
  // the very first thing on standard error.
  const RunResult piped = RunSegora(args);
  ASSERT_EQ(piped.status, 0);
  EXPECT_EQ(piped.err.find('\r'), std::string::npos);
  EXPECT_EQ(piped.err.rfind("segora: wrote " + dir + "/x.gif (2 frames, 40 x 30)", 0), 0u)
      << piped.err;

  std::vector<std::string> quiet = args;
  quiet.push_back("--quiet");
  // Run with the terminal again, because without one the missing progress line would prove nothing
  // about --quiet.
  const RunResult silent = RunSegora(quiet, terminal);
  ASSERT_EQ(silent.status, 0);
  EXPECT_EQ(silent.err, "");
}

// Empty text counts as false, which is what makes IsProgressField reject "3/", "/3" and "[]".
bool AllOf(const std::string& text, const char* set) {
  return !text.empty() && text.find_first_not_of(set) == std::string::npos;
}

// A whole field of the progress line after the stage: a bar, a count N/M, a time M:SS, "ETA",
// a count without total, or a turning mark.
bool IsProgressField(const std::string& w) {
  // The order of the tests matters. A lone "/" is a turning mark, so the count test asks for more
  // than one character and lets it fall through to the last line. "3/12" splits into 3 and 12;
  // "0:07" has its colon at 1 and passes because its size is 1 + 3, while "0:7" fails.
  const size_t slash = w.find('/'), colon = w.find(':');
  if (w.size() >= 3 && w.front() == '[' && w.back() == ']')
    return AllOf(w.substr(1, w.size() - 2), "#-");
  if (w.size() > 1 && slash != std::string::npos)
    return AllOf(w.substr(0, slash), "0123456789") && AllOf(w.substr(slash + 1), "0123456789");
  if (colon != std::string::npos)
    return AllOf(w.substr(0, colon), "0123456789") && w.size() == colon + 3 &&
           AllOf(w.substr(colon + 1), "0123456789");
  return w == "ETA" || AllOf(w, "0123456789") || (w.size() == 1 && AllOf(w, "|/-\\"));
}

// The progress lines a terminal received: the text after each carriage return that is no
// clearing of the line.
std::vector<std::string> ProgressLines(const std::string& terminal) {
  std::vector<std::string> lines;
  for (size_t at = terminal.find('\r'); at != std::string::npos; at = terminal.find('\r', at + 1)) {
    // The erase sequence is three characters long: escape, "[" and "K". What follows it, such as
    // the summary, is not a progress line.
    if (terminal.compare(at + 1, 3, "\033[K") == 0) continue;
    // A redraw ends at the next carriage return, line end or escape, or at the end of the capture.
    // From "\rLoading 1/2\r\033[Ksegora: wrote x\r\n" only "Loading 1/2" is kept.
    const size_t end = terminal.find_first_of("\r\n\033", at + 1);
    // The terminal turns each line end into CR LF: those carriage returns start no line.
    if (end == at + 1) continue;
    lines.push_back(terminal.substr(at + 1, end == std::string::npos ? end : end - at - 1));
  }
  return lines;
}

TEST(CliCommands, ProgressIsRedrawnAtMostTenTimesASecondAndFitsNarrowTerminals) {
  const std::string dir = ScratchFolder("cli-progress-rate");
  // Six pictures with the default effect: about a thousand progress reports.
  const std::vector<std::string> images = WriteSamplePictures(dir, {0, 1, 2, 3, 4, 5}, 8);
  std::vector<std::string> args{"build"};
  args.insert(args.end(), images.begin(), images.end());
  args.insert(args.end(), {"-o", dir + "/x.gif"});
  for (const int columns : {80, 40, 24}) {
    SCOPED_TRACE(columns);
    RunSetup terminal;
    terminal.stderr_terminal = true;
    terminal.terminal_columns = columns;
    // The clock covers the whole run, start-up included, so the seconds are never less than the
    // time spent drawing and a slow machine only raises the limit below.
    const auto start = std::chrono::steady_clock::now();
    const RunResult run = RunSegora(args, terminal);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> lines = ProgressLines(run.err);
    // Two forced draws a stage (its start and the end of its count) for the eight stages, and
    // ten a second besides.
    EXPECT_LE(lines.size(), 2 * 8 + 10 * seconds + 2) << seconds << " s";
    // At least one line for each of the eight stages; without this a run that drew nothing would
    // meet the upper limit. That limit for a run of 1.5 s is 16 + 15 + 2 = 33 lines.
    EXPECT_GE(lines.size(), 8u);
    for (const std::string& line : lines) {
      // Strictly less than the width: at 24 columns a line has at most 23 characters, so the last
      // column stays free and the line cannot wrap, which would stop a carriage return from
      // reaching its start.
      EXPECT_LT(line.size(), static_cast<size_t>(columns)) << line;
      // Whole fields only: the stage, then a bar, a count N/M (M at least N), a time M:SS,
      // "ETA" before a time, a count without total or a turning mark; nothing cut short.
      std::istringstream words(line);
      std::string word, previous;
      // The first word is the stage name, checked apart from the fields: one capital followed by
      // at least one small letter.
      words >> word;
      EXPECT_TRUE(word.size() > 1 && word[0] >= 'A' && word[0] <= 'Z' &&
                  AllOf(word.substr(1), "abcdefghijklmnopqrstuvwxyz"))
          << "[" << line << "]";
      while (words >> word) {
        EXPECT_TRUE(IsProgressField(word)) << word << " in " << line;
        const size_t slash = word.find('/');
        // Both sides of the slash must be non-empty before std::stoi sees them, since it throws on
        // empty text; this leaves out the turning mark "/".
        if (slash != std::string::npos && slash > 0 && slash + 1 < word.size()) {
          EXPECT_GE(std::stoi(word.substr(slash + 1)), std::stoi(word.substr(0, slash))) << line;
        }
        previous = word;
      }
      // After the loop previous holds the last word of the line, so this catches an "ETA" whose
      // time was dropped to fit the width.
      EXPECT_NE(previous, "ETA") << line;
    }
  }
}

}  // namespace
}  // namespace segora::testing
