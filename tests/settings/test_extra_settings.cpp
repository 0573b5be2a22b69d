// SPDX-License-Identifier: MIT
// The opt-in settings: the curve texts, --set's strict values, their section of the
// configuration file, and that the 67's part of the file neither sees nor changes because of it.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "settings/extra_settings.h"
#include "settings/settings_file.h"
#include "settings/settings_table.h"

namespace segora {
namespace {

namespace fs = std::filesystem;

// Drives the easing parser, the strict setter and the lenient file reader on local values first,
// then takes the same settings through a real file in a private folder. The helpers turn a curve
// or a whole settings object into text, so that round trips can be compared as text. The file
// tests work on the globals g_settings and g_extra_settings, which the fixture resets before and
// after each test, because reading a file adds to what is there and does not reset it.
std::string FormatEasingText(const EasingCurve& curve) {
  char text[160];
  (void)FormatEasing(curve, text, sizeof text);
  return text;
}

std::string ExtraSectionText(const ExtraSettings& settings) {
  // The first call has no buffer and returns the length without the terminating zero. The second
  // may use size() + 1 bytes because a std::string keeps room for a zero behind its last
  // character.
  std::string text(FormatExtraSettings(nullptr, 0, settings), '\0');
  FormatExtraSettings(text.data(), text.size() + 1, settings);
  return text;
}

TEST(Easing, NamesAndCurvesReadBackAsTheirCanonicalText) {
  struct Case {
    const char* text;
    int ok;
    const char* canonical;
  };
  // Blanks around a name or a number are accepted and dropped from the canonical text. The first
  // and third numbers, the x values, must lie in 0..1; the y values may leave it, as -0.5 and 1.5
  // do.
  const Case cases[] = {
      {"linear", 1, "linear"},
      {"in", 1, "in"},
      {" out ", 1, "out"},
      {"in-out", 1, "in-out"},
      {"cubic-bezier(0.25, 0.1, 0.25, 1)", 1, "cubic-bezier(0.25,0.1,0.25,1)"},
      {"cubic-bezier(0,-0.5,1,1.5)", 1, "cubic-bezier(0,-0.5,1,1.5)"},
      {"cubic-bezier(1.5,0,0.5,1)", 0, nullptr},  // x beyond 1 would go back in time
      {"cubic-bezier(0.5,0,-0.1,1)", 0, nullptr},
      {"cubic-bezier(0.5,0,0.5)", 0, nullptr},
      {"cubic-bezier(0.5,0,0.5,1,1)", 0, nullptr},
      {"cubic-bezier(0.5,0,0.5,nan)", 0, nullptr},
      {"cubic-bezier(0.5,0,0.5,1", 0, nullptr},
      {"cubic-bezier(a,0,0.5,1)", 0, nullptr},
      {"Linear", 0, nullptr},
      {"", 0, nullptr},
      {"ease", 0, nullptr},
  };
  for (const Case& c : cases) {
    EasingCurve curve;
    // A value set beforehand makes it visible if a refused text writes to the curve before the
    // parser finds the error.
    curve.kind = EasingKind::kOut;
    ASSERT_EQ(ParseEasing(c.text, &curve), c.ok) << c.text;
    if (!c.ok) {
      EXPECT_EQ(curve.kind, EasingKind::kOut) << c.text << " changed the curve";
      continue;
    }
    EXPECT_EQ(FormatEasingText(curve), c.canonical) << c.text;
    EasingCurve again;
    ASSERT_EQ(ParseEasing(FormatEasingText(curve), &again), 1);
    EXPECT_EQ(FormatEasingText(again), c.canonical);
    // Compared exactly, so the formatted text must carry enough digits to give the same number
    // back.
    EXPECT_EQ(again.y1, curve.y1);
  }
}

TEST(ExtraSettings, SetTakesOnlyZeroOrOneWhereTheFileTakesAnyNumber) {
  const ExtraSettingDescriptor* planned = FindExtraSetting("PlannedPalette");
  ASSERT_NE(planned, nullptr);
  EXPECT_EQ(FindExtraSetting("plannedpalette"), nullptr);
  EXPECT_EQ(FindSetting("PlannedPalette"), nullptr) << "kept apart from the 67";
  ExtraSettings s;
  EXPECT_EQ(SetExtraSetting(*planned, "2", &s), 0);
  EXPECT_EQ(SetExtraSetting(*planned, "yes", &s), 0);
  EXPECT_EQ(s.PlannedPalette, 0);
  EXPECT_EQ(SetExtraSetting(*planned, "1", &s), 1);
  EXPECT_EQ(s.PlannedPalette, 1);
  // The file's conversion takes the leading digits, so 7x stores 7, where SetExtraSetting refused
  // even a plain 2.
  EXPECT_EQ(ApplyExtraSetting(*planned, "7x", &s), 1);
  EXPECT_EQ(s.PlannedPalette, 7);
  const ExtraSettingDescriptor* easing = FindExtraSetting("Easing");
  ASSERT_NE(easing, nullptr);
  EXPECT_EQ(SetExtraSetting(*easing, "in-out", &s), 1);
  EXPECT_EQ(s.Easing.kind, EasingKind::kInOut);
  EXPECT_EQ(ApplyExtraSetting(*easing, "sideways", &s), 0);
  EXPECT_EQ(s.Easing.kind, EasingKind::kInOut);
}

TEST(ExtraSettings, TheSectionIsWrittenOnlyWhenSomethingDiffersAndReadsBack) {
  EXPECT_EQ(FormatExtraSettings(nullptr, 0, ExtraSettings{}), 0u);
  ExtraSettings s;
  s.DitherChangesOnly = 1;
  ASSERT_EQ(ParseEasing("cubic-bezier(0.42,0,0.58,1)", &s.Easing), 1);
  const std::string text = ExtraSectionText(s);
  // One differing value brings out all three rows, so PlannedPalette = 0 is written too and the
  // reader below counts 3.
  EXPECT_EQ(text,
            "[Extras]\r\nPlannedPalette = 0\r\nDitherChangesOnly = 1\r\n"
            "Easing = cubic-bezier(0.42,0,0.58,1)\r\n");
  ExtraSettings back;
  EXPECT_EQ(ParseExtraSettings(text, &back), 3);
  EXPECT_EQ(ExtraSectionText(back), text);
}

TEST(ExtraSettings, OnlyTheSectionsOwnLinesAreRead) {
  const std::string text =
      "[PlugIn]\r\nPlannedPalette = 1\r\n"               // the 67's section: not ours
      "[Extras]\r\n;DitherChangesOnly = 1\r\n"           // a comment
      "Easing=in\r\nUnknownKey = 5\r\nEasing = bad\r\n"  // a bad curve keeps the good one
      "[Other]\r\nDitherChangesOnly = 1\r\n";
  ExtraSettings s;
  // The result counts stored lines. Inside [Extras] the comment, the unknown key and the bad curve
  // store nothing, which leaves Easing=in.
  EXPECT_EQ(ParseExtraSettings(text, &s), 1);
  EXPECT_EQ(s.PlannedPalette, 0);
  EXPECT_EQ(s.DitherChangesOnly, 0);
  EXPECT_EQ(s.Easing.kind, EasingKind::kIn);
}

class ExtraSettingsFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X's in place, so the pattern has to be a writable array.
    char pattern[] = "/tmp/segora-extras-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    path_ = dir_ + "/SGRWIPE3.INI";
    ResetSettings();
    g_extra_settings = ExtraSettings{};
  }
  void TearDown() override {
    ResetSettings();
    g_extra_settings = ExtraSettings{};
    fs::remove_all(dir_);
  }
  std::string ReadBack() const {
    std::ifstream in(path_, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // The 67's text as the writer makes it, apart from the time stamp's line.
  static std::string WithoutStamp(std::string text) {
    const size_t stamp = text.find(";Last updated");
    // Erases up to the line feed but leaves it, so the carriage return goes and the number of
    // lines stays.
    if (stamp != std::string::npos) text.erase(stamp, text.find('\n', stamp) - stamp);
    return text;
  }
  std::string dir_, path_;
};

TEST_F(ExtraSettingsFileTest, WritingKeepsThe67sBytesAndAddsTheSectionAfterThem) {
  g_settings.TransitionDelay = 9;
  ASSERT_EQ(WriteSettingsFile(path_.c_str(), kSettingsTable, kSettingsCount), 1);
  const std::string plain = ReadBack();
  // This length is taken with time 0 while the file carries the current time; the two agree
  // because the stamp's text has a fixed width.
  const size_t main_length = FormatSettings(nullptr, 0, kSettingsTable, kSettingsCount, 0);
  EXPECT_EQ(plain.size(), main_length) << "all defaults: no section";

  g_extra_settings.PlannedPalette = 1;
  ASSERT_EQ(WriteSettingsFile(path_.c_str(), kSettingsTable, kSettingsCount), 1);
  const std::string with = ReadBack();
  ASSERT_GT(with.size(), plain.size());
  // Cutting at plain.size() relies on that same width. The stamps themselves may differ if the
  // clock passes a second between the two writes.
  EXPECT_EQ(WithoutStamp(with.substr(0, plain.size())), WithoutStamp(plain));
  EXPECT_EQ(with.substr(plain.size()), ExtraSectionText(g_extra_settings));

  // The 67's reader takes nothing from the section: it stores what it stores without it.
  EXPECT_EQ(ParseSettings(with, kSettingsTable, kSettingsCount),
            ParseSettings(plain, kSettingsTable, kSettingsCount));

  ResetSettings();
  g_extra_settings = ExtraSettings{};
  ASSERT_EQ(ReadSettingsFile(path_.c_str(), kSettingsTable, kSettingsCount), 1);
  EXPECT_EQ(g_settings.TransitionDelay, 9);
  EXPECT_EQ(g_extra_settings.PlannedPalette, 1);
  // Written again, the values stay.
  ASSERT_EQ(WriteSettingsFile(path_.c_str(), kSettingsTable, kSettingsCount), 1);
  EXPECT_EQ(ReadBack().substr(plain.size()), with.substr(plain.size()));
}

TEST_F(ExtraSettingsFileTest, AFileWithoutTheSectionLeavesTheDefaults) {
  {
    // The end of the block closes the stream, which flushes the text before the file is read.
    std::ofstream out(path_, std::ios::binary);
    out << "[PlugIn]\r\nPlannedPalette = 1\r\nFastRemap = 0\r\n";
  }
  g_extra_settings.DitherChangesOnly = 1;  // what was there before stays
  ASSERT_EQ(ReadSettingsFile(path_.c_str(), kSettingsTable, kSettingsCount), 1);
  EXPECT_EQ(g_settings.FastRemap, 0);
  EXPECT_EQ(g_extra_settings.PlannedPalette, 0);
  EXPECT_EQ(g_extra_settings.DitherChangesOnly, 1);
}

}  // namespace
}  // namespace segora
