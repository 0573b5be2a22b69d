// SPDX-License-Identifier: MIT
// The configuration file: the reader's line rules, value conversion, the writer's text, the
// round trip, the settings folder and the file wrappers (in a private configuration folder).
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/app_data.h"
#include "platform/key_state.h"
#include "platform/memory.h"
#include "settings/settings_file.h"

namespace segora {
namespace {

namespace fs = std::filesystem;

// Sets (or, with nullptr, unsets) an environment variable for a scope.
class ScopedEnv {
 public:
  // Keeps the name as a bare pointer, so it must outlive the object; the string literals used here
  // do. The old value is copied because the pointer from getenv may not survive the setenv that
  // follows.
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = std::string(old);
    if (value != nullptr) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  // Puts the old state back, including "not set at all". Nested objects for one variable unwind in
  // reverse order, so each restores what it found.
  ~ScopedEnv() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  const char* name_;
  // Empty means the variable did not exist, which differs from existing with an empty text.
  std::optional<std::string> old_;
};

// Every test starts from the defaults with Shift released.
class SettingsTest : public ::testing::Test {
 protected:
  // Settings and the Shift state are global. A Shift left down would make ReadSettings skip the
  // file in the next test.
  void SetUp() override {
    ResetSettings();
    SetShiftKeyDown(0);
  }
  void TearDown() override {
    ResetSettings();
    SetShiftKeyDown(0);
  }
  // Returns the number of lines that stored a value, counting a repeated key each time.
  static int Parse(std::string_view text) {
    return ParseSettings(text, kSettingsTable, kSettingsCount);
  }
};

// A private, empty configuration home for file tests.
class SettingsFileTest : public SettingsTest {
 protected:
  // The base class goes first, then the folder, then the variable, which needs the folder's final
  // name.
  void SetUp() override {
    SettingsTest::SetUp();
    char pattern[] = "/tmp/segora-settings-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    home_ = pattern;
    // Built in place on purpose of its destructor: a temporary copied into env_ would restore the
    // old variable as soon as it died.
    env_.emplace("SEGORA_CONFIG_HOME", home_.c_str());
  }
  // Runs SetUp's steps backwards: the variable stops pointing at the folder before the folder is
  // deleted.
  void TearDown() override {
    env_.reset();
    fs::remove_all(home_);
    SettingsTest::TearDown();
  }
  fs::path IniPath() const { return fs::path(home_) / "Brightmoor Studio" / "SGRWIPE3.INI"; }
  // An ofstream does not create folders, so they are made first. The temporary stream closes at
  // the end of its statement, and the bytes are in the file when this returns.
  void WriteIni(const std::string& bytes) const {
    fs::create_directories(IniPath().parent_path());
    std::ofstream(IniPath(), std::ios::binary) << bytes;
  }
  std::string ReadIni() const {
    std::ifstream in(IniPath(), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  std::string home_;
  std::optional<ScopedEnv> env_;
};

TEST(SettingValue, ConvertsSignAndLeadingDigitsAndSaturatesBeyond32Bits) {
  struct Case {
    const char* text;
    int32_t expected;
  };
  // At most one sign is taken, directly before the digits. Without a minus the digits form an
  // unsigned 32-bit number, capped at 4294967295, whose bits are then read as signed: 4294967295
  // gives -1. With a minus the result stops at INT32_MIN.
  const Case cases[] = {
      {"0", 0},
      {"", 0},
      {"abc", 0},
      {"12abc", 12},
      {"007", 7},
      {"+7", 7},
      {"-7", -7},
      {"- 7", 0},
      {"--7", 0},
      {"+-7", 0},
      {" 7", 0},  // the reader has already skipped the blanks
      {"16777215", 16777215},
      {"2147483647", INT32_MAX},
      {"2147483648", INT32_MIN},  // unsigned 32-bit: the writer's form of -2147483648
      {"4294967295", -1},         // the writer's form of -1
      {"4294967296", -1},         // past 32 bits: stops at 4294967295
      {"99999999999999999999999999999999999", -1},
      {"-2147483648", INT32_MIN},
      {"-2147483649", INT32_MIN},
      {"-99999999999999999999999999999999999", INT32_MIN},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseSettingValue(c.text), c.expected) << c.text;
}

TEST_F(SettingsTest, LineRulesDecideWhetherAndWhatFastRemapGets) {
  struct Case {
    const char* line;
    int32_t expected;  // 55 = unchanged
  };
  // A key must start the line and match in full, with its case. Blanks, a run of "=" and blanks
  // again may follow, and the "=" may be missing. A key without a usable number stores 0 and does
  // not leave the old value. Control characters end the line. The literal with \x01 is split in
  // two because the hex escape would otherwise swallow the 2.
  const Case cases[] = {
      {"FastRemap = 0", 0},
      {"FastRemap=0", 0},
      {"FastRemap 0", 0},
      {"FastRemap == 3", 3},
      {"FastRemap   =   4  junk", 4},
      {"FastRemap = = 5", 0},  // after the "=" run and blanks the text is "= 5"
      {"FastRemap = abc", 0},
      {"FastRemap = 12abc", 12},
      {"FastRemap", 0},
      {"FastRemap = 7\r", 7},
      {"FastRemap = 7\n", 7},
      {"FastRemap\t= 9", 0},  // a tab ends the line right after the key
      {"FastRemap = 1\x01"
       "2",
       1},
      {"", 55},
      {"\n", 55},
      {" FastRemap = 0", 55},
      {"=FastRemap = 0", 55},
      {";FastRemap = 0", 55},
      {"Fast = 0", 55},
      {"FastRemapX = 0", 55},
      {"fastremap = 0", 55},
      {"[PlugIn]", 55},
      {"FastRemap\xE9 = 0", 55},  // bytes above 127 do not end a key
  };
  for (const Case& c : cases) {
    // 55 is set anew for every line, since the case before may have stored something else; no line
    // here yields 55 by itself.
    g_settings.FastRemap = 55;
    Parse(c.line);
    EXPECT_EQ(g_settings.FastRemap, c.expected) << '"' << c.line << '"';
  }
}

TEST_F(SettingsTest, LaterLinesWinAndUnknownKeysAndSectionsAreIgnored) {
  // Three lines store: TransitionPalette twice and RandomSeed once. The section header and
  // NoSuchKey add nothing to the count.
  EXPECT_EQ(Parse("[PlugIn]\r\nTransitionPalette = 2\r\nNoSuchKey = 4\r\n"
                  "TransitionPalette = 3\r\nRandomSeed = 99"),
            3);
  EXPECT_EQ(g_settings.TransitionPalette, 3);
  EXPECT_EQ(g_settings.RandomSeed, 99);  // last line without a line end
  Parse("TransitionMattcolour = 16777215\n");
  EXPECT_EQ(g_settings.TransitionMattcolour, 0xFFFFFF);
}

TEST_F(SettingsTest, TheVersionStampIsNeverReadButAlwaysWritten) {
  // Both keys are in the table, yet their rows are write-only: the lines are passed over and not
  // counted, and the built-in values stay.
  EXPECT_EQ(Parse("VersionNumber = 7\nPatchLevel = 9\n"), 0);
  EXPECT_EQ(g_settings.VersionNumber, 512);
  EXPECT_EQ(g_settings.PatchLevel, 1);
  std::vector<char> text(8192);
  FormatSettings(text.data(), text.size(), kSettingsTable, kSettingsCount, 0);
  // The line ends on both sides make this match a whole line and not the tail of a longer key.
  EXPECT_NE(std::strstr(text.data(), "\r\nPatchLevel = 1\r\n"), nullptr);
  EXPECT_NE(std::strstr(text.data(), "\r\nVersionNumber = 512\r\n"), nullptr);
}

TEST_F(SettingsTest, LongLinesAreReadInPiecesOf259Characters) {
  // A piece that is exactly full ends there; the rest of the line is a line of its own.
  Parse(std::string(259, 'x') + "TransitionPause=7\n");
  EXPECT_EQ(g_settings.TransitionPause, 7);
  // One character less and the key straddles the cut: nothing matches.
  Parse(std::string(258, 'x') + "TransitionDelay=7\n");
  EXPECT_EQ(g_settings.TransitionDelay, 5);
  // A 100 000-character line: the piece boundaries fall every 259 characters.
  const size_t pieces = 100000 / 259;
  Parse(std::string(pieces * 259, 'A') + "TransitionType=4" + std::string(300, 'B') +
        "\nDitherContrast = 33\n");
  EXPECT_EQ(g_settings.TransitionType, 4);
  EXPECT_EQ(g_settings.DitherContrast, 33);
}

TEST_F(SettingsTest, NulBytesEndALineLikeAnyControlCharacter) {
  const char text[] = "FastRemap = 0\0DitherBrightness = 1\nDither\0Contrast = 2\nRandomSeed = 3";
  // The length is passed explicitly because a view built from the bare pointer would stop at the
  // first NUL; the - 1 drops the literal's own terminator.
  Parse(std::string_view(text, sizeof text - 1));
  EXPECT_EQ(g_settings.FastRemap, 0);
  EXPECT_EQ(g_settings.DitherBrightness, 20);  // after the NUL: not a line of its own
  EXPECT_EQ(g_settings.DitherContrast, 20);    // the key was cut to "Dither"
  EXPECT_EQ(g_settings.RandomSeed, 3);
}

TEST_F(SettingsTest, BinaryJunkChangesNothingAndLinesAfterItStillApply) {
  // A fixed seed and raw generator output, without a distribution, give the same bytes on every
  // run and every standard library.
  std::mt19937 random(1234);
  std::string text;
  for (int block = 0; block < 50; ++block) {
    const size_t n = random() % 2000;
    for (size_t i = 0; i < n; ++i) text += static_cast<char>(random() & 0xFF);
    // Ends the junk's last line, so that the next block, or RandomSeed after the loop, begins at
    // the start of a line.
    text += "\n";
  }
  text += "RandomSeed = 4242\n";
  for (int i = 0; i < 5000; ++i) text += static_cast<char>(random() & 0xFF);
  Parse(text);
  EXPECT_EQ(g_settings.RandomSeed, 4242);
  // RandomSeed is the one setting meant to change. With its default back, a single comparison
  // shows that the junk touched no other.
  g_settings.RandomSeed = 16129;
  const Settings defaults{};
  EXPECT_EQ(std::memcmp(&g_settings, &defaults, sizeof defaults), 0);
}

TEST_F(SettingsTest, WrittenTextHasTheHeaderAndOneUnsignedLinePerRow) {
  // The stamp is local time, so the zone is fixed before the text is made, and tzset makes the C
  // library take it up. Time 0 then gives the 1970 line expected below.
  ScopedEnv tz("TZ", "UTC");
  tzset();
  g_settings.RandomSeed = -1;
  // A null buffer only measures. The result leaves out the terminating zero, hence the length + 1
  // for the buffer.
  const size_t length = FormatSettings(nullptr, 0, kSettingsTable, kSettingsCount, 0);
  std::vector<char> text(length + 1);
  ASSERT_EQ(FormatSettings(text.data(), text.size(), kSettingsTable, kSettingsCount, 0), length);
  const std::string s(text.data(), length);
  const std::string header =
      ";Brightmoor Studio animtion plugin configuration file\r\n"
      ";Edit this at your own risk\r\n"
      ";Last updated Thu Jan  1 00:00:00 1970\r\n"
      ";\r\n"
      "[PlugIn]\r\n"
      "AddDescriptiveCommentBlock = 1\r\n"
      "DitherBrightness = 20\r\n";
  EXPECT_EQ(s.substr(0, header.size()), header);
  EXPECT_NE(s.find("\r\nRandomSeed = 4294967295\r\n"), std::string::npos);
  EXPECT_NE(s.find("\r\nTransitionMattcolour = 13421772\r\n"), std::string::npos);
  EXPECT_TRUE(s.ends_with("\r\nVersionNumber = 512\r\n"));
  size_t lines = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\n') {
      ++lines;
      EXPECT_EQ(s[i - 1], '\r');
    }
  }
  // Four comment lines and the section header, then one line for each of the 67 rows. A new row in
  // the table changes this number.
  EXPECT_EQ(lines, 5u + 67u);
  // A buffer too small gets a cut, terminated text and the full length as the result.
  char small[10];
  // Ten bytes hold nine characters and the zero. A caller can tell the text was cut because the
  // result is not below the buffer's size.
  EXPECT_EQ(FormatSettings(small, sizeof small, kSettingsTable, kSettingsCount, 0), length);
  EXPECT_STREQ(small, ";Brightmo");
}

TEST_F(SettingsTest, WriteThenReadRestoresEveryReadableValueNegativeOnesToo) {
  Settings written;
  for (int32_t r = 0; r < kSettingsCount; ++r) {
    // Row r gets values[r % 8]. The entries -1 and -42 also have r subtracted, so row 10 gets -11
    // and row 15 gets -57, and mixed-up rows show. INT32_MIN is left as it is, as subtracting from
    // it would overflow.
    const int32_t values[] = {0, 1, -1, INT32_MAX, INT32_MIN, 16777215, 123456789, -42};
    *kSettingsTable[r].value = values[r % 8] + (r % 8 == 2 || r % 8 == 7 ? -r : 0);
  }
  written = g_settings;
  const size_t length = FormatSettings(nullptr, 0, kSettingsTable, kSettingsCount, 1700000000);
  std::vector<char> text(length + 1);
  FormatSettings(text.data(), text.size(), kSettingsTable, kSettingsCount, 1700000000);
  ResetSettings();
  Parse(std::string_view(text.data(), length));
  for (int32_t r = 0; r < kSettingsCount; ++r) {
    const SettingDescriptor& row = kSettingsTable[r];
    // row.value points into g_settings, which now holds what was read back. The field's byte
    // offset finds the same field in the saved copy.
    const size_t offset = static_cast<size_t>(reinterpret_cast<const char*>(row.value) -
                                              reinterpret_cast<const char*>(&g_settings));
    int32_t expected;
    std::memcpy(&expected, reinterpret_cast<const char*>(&written) + offset, sizeof expected);
    // The reader passes over write-only rows, so after ResetSettings they hold their default and
    // not the value that was written.
    if (row.flags & kSettingWriteOnly) expected = row.default_value;
    EXPECT_EQ(*row.value, expected) << row.key;
  }
}

TEST(SettingsFolder, FollowsTheConfigurationHomeRules) {
  struct Case {
    const char* segora;
    const char* xdg;
    const char* home;
    const char* expected;  // "" = no folder
  };
  // The first usable home wins: SEGORA_CONFIG_HOME, then XDG_CONFIG_HOME, then .config below HOME.
  // Unset and empty count alike, a relative XDG path is passed over, and a trailing slash is not
  // doubled.
  const Case cases[] = {
      {"/tmp/own", "/xdg", "/home/u", "/tmp/own/Brightmoor Studio/SGRWIPE3.INI"},
      {"/tmp/own/", "/xdg", "/home/u", "/tmp/own/Brightmoor Studio/SGRWIPE3.INI"},
      {"", "/xdg", "/home/u", "/xdg/Brightmoor Studio/SGRWIPE3.INI"},
      {nullptr, "/xdg", "/home/u", "/xdg/Brightmoor Studio/SGRWIPE3.INI"},
      {nullptr, "relative", "/home/u", "/home/u/.config/Brightmoor Studio/SGRWIPE3.INI"},
      {nullptr, nullptr, "/home/u/", "/home/u/.config/Brightmoor Studio/SGRWIPE3.INI"},
      {nullptr, nullptr, nullptr, ""},
      {nullptr, "", "", ""},
  };
  for (const Case& c : cases) {
    // All three variables are set or unset in each round, so the environment the tests run in
    // cannot influence the result.
    ScopedEnv a("SEGORA_CONFIG_HOME", c.segora);
    ScopedEnv b("XDG_CONFIG_HOME", c.xdg);
    ScopedEnv h("HOME", c.home);
    // The old text shows that a failure empties the buffer: the last two cases expect "" and not
    // "stale".
    char path[261] = "stale";
    EXPECT_EQ(SettingsFolder("SGRWIPE3.INI", path, sizeof path), c.expected[0] != '\0' ? 1 : 0);
    EXPECT_STREQ(path, c.expected);
  }
  ScopedEnv a("SEGORA_CONFIG_HOME", "/cfg");
  char path[261];
  ASSERT_TRUE(ListFilePath(path, sizeof path));
  // The list file lies one folder deeper than the configuration file.
  EXPECT_STREQ(path, "/cfg/Brightmoor Studio/Segora 3/SGRWIPE3_LIST.TXT");
}

TEST(SettingsFolder, APathBeyond260CharactersIsRefusedRatherThanCut) {
  // "/" + folder + "/Brightmoor Studio/SGRWIPE3.INI" (31 characters) is exactly 260 long.
  const std::string fits = "/" + std::string(228, 'f');
  // One more character makes the path 261 long. It is refused although the 400-byte buffer has
  // room, so the limit does not depend on the buffer.
  const std::string too_long = fits + "g";
  char path[400];
  {
    ScopedEnv a("SEGORA_CONFIG_HOME", fits.c_str());
    ASSERT_TRUE(SettingsFolder("SGRWIPE3.INI", path, sizeof path));
    EXPECT_EQ(std::strlen(path), 260u);
    EXPECT_FALSE(SettingsFolder("SGRWIPE3.INI", path, 260));  // no room for the zero
    EXPECT_STREQ(path, "");
  }
  ScopedEnv a("SEGORA_CONFIG_HOME", too_long.c_str());
  EXPECT_FALSE(SettingsFolder("SGRWIPE3.INI", path, sizeof path));
  EXPECT_STREQ(path, "");
}

TEST_F(SettingsFileTest, WithoutAFileEverySettingKeepsItsDefault) {
  // Not the default, so a read that reset the settings when the file is missing would show.
  g_settings.RandomSeed = 5;
  ReadSettings(kSettingsFileName, kSettingsTable, kSettingsCount);
  EXPECT_EQ(g_settings.RandomSeed, 5);
  g_settings.RandomSeed = 16129;
  const Settings defaults{};
  EXPECT_EQ(std::memcmp(&g_settings, &defaults, sizeof defaults), 0);
}

TEST_F(SettingsFileTest, WritingCreatesTheMakersFolderAndReadingRestores) {
  ASSERT_FALSE(fs::exists(IniPath().parent_path()));
  g_settings.TransitionPalette = 2;
  g_settings.TransitionSpiralStep = 3;
  WriteSettings(kSettingsFileName, kSettingsTable, kSettingsCount);
  ASSERT_TRUE(fs::exists(IniPath()));
  const std::string text = ReadIni();
  // rfind with position 0 can match only at the start, so this checks how the file begins.
  EXPECT_EQ(text.rfind(";Brightmoor Studio animtion plugin configuration file\r\n", 0), 0u);
  EXPECT_NE(text.find("\r\nTransitionPalette = 2\r\n"), std::string::npos);
  ResetSettings();
  ReadSettings(kSettingsFileName, kSettingsTable, kSettingsCount);
  EXPECT_EQ(g_settings.TransitionPalette, 2);
  EXPECT_EQ(g_settings.TransitionSpiralStep, 3);
  // Rewriting replaces the old content.
  ResetSettings();
  WriteSettings(kSettingsFileName, kSettingsTable, kSettingsCount);
  EXPECT_NE(ReadIni().find("\r\nTransitionPalette = 6\r\n"), std::string::npos);
}

TEST_F(SettingsFileTest, HoldingShiftIgnoresTheFile) {
  WriteIni("[PlugIn]\r\nTransitionPalette = 0\r\n");
  // 4 is neither the file's 0 nor the default 6, so both reading the file and falling back to
  // defaults would be noticed.
  g_settings.TransitionPalette = 4;
  SetShiftKeyDown(1);
  ReadSettings(kSettingsFileName, kSettingsTable, kSettingsCount);
  EXPECT_EQ(g_settings.TransitionPalette, 4);
  SetShiftKeyDown(0);
  // The same file is taken once Shift is up, which proves that Shift, and not a wrong path, kept
  // it out before.
  ReadSettings(kSettingsFileName, kSettingsTable, kSettingsCount);
  EXPECT_EQ(g_settings.TransitionPalette, 0);
}

TEST_F(SettingsFileTest, FileReaderCutsPiecesAcrossItsReadChunks) {
  // Pieces must come out the same whatever the reader's chunk size: put piece boundaries and a
  // key across the 4096-byte chunk edge.
  std::string text = std::string(4090, 'z') + "\nFastRemap = 0\n" + std::string(259 * 20, 'q') +
                     "TransitionType = 9\nDitherBrightness = 7";
  text[100] = '\0';
  WriteIni(text);
  ASSERT_TRUE(ReadSettingsFile(IniPath().c_str(), kSettingsTable, kSettingsCount));
  // Copied before the reset, because the in-memory parse that serves as the reference stores into
  // the same global.
  const Settings from_file = g_settings;
  ResetSettings();
  Parse(text);
  EXPECT_EQ(std::memcmp(&from_file, &g_settings, sizeof from_file), 0);
  // Equal results could also mean that both readers missed the keys, so the values are checked as
  // well.
  EXPECT_EQ(g_settings.FastRemap, 0);
  EXPECT_EQ(g_settings.TransitionType, 9);
  EXPECT_EQ(g_settings.DitherBrightness, 7);
}

TEST_F(SettingsFileTest, AFolderThatCannotBeMadeSavesNothing) {
  // The configuration home is a plain file, so the maker's folder cannot be created in it.
  const std::string blocker = home_ + "/blocker";
  std::ofstream(blocker) << "x";
  // Covers the fixture's variable for this test and gives it back before TearDown runs.
  ScopedEnv a("SEGORA_CONFIG_HOME", blocker.c_str());
  WriteSettings(kSettingsFileName, kSettingsTable, kSettingsCount);
  EXPECT_FALSE(fs::exists(blocker + "/Brightmoor Studio"));
  EXPECT_FALSE(WriteSettingsFile("", kSettingsTable, kSettingsCount));
  EXPECT_FALSE(ReadSettingsFile("", kSettingsTable, kSettingsCount));
  EXPECT_FALSE(ReadSettingsFile((home_ + "/missing.ini").c_str(), kSettingsTable, kSettingsCount));
}

TEST_F(SettingsFileTest, WithoutMemoryForTheTextNothingIsWritten) {
  // Makes the next counted allocation fail. The file must not even be created then, and the count
  // of live blocks shows that nothing is left allocated.
  FailNthAllocation(1);
  WriteSettings(kSettingsFileName, kSettingsTable, kSettingsCount);
  EXPECT_FALSE(fs::exists(IniPath()));
  EXPECT_EQ(LiveBlockCount(), 0u);
}

TEST_F(SettingsFileTest, CreateFoldersMakesEveryMissingLevel) {
  const std::string file = home_ + "/a/b/c/file.txt";
  EXPECT_TRUE(CreateFoldersForFile(file.c_str()));
  EXPECT_TRUE(fs::is_directory(home_ + "/a/b/c"));
  EXPECT_FALSE(fs::exists(file));
  EXPECT_TRUE(CreateFoldersForFile(file.c_str()));  // already there
  // A bare file name has no folder part, so there is nothing to make and the call succeeds.
  EXPECT_TRUE(CreateFoldersForFile("plain.txt"));
}

}  // namespace
}  // namespace segora
