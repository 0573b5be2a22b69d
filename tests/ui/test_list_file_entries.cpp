// SPDX-License-Identifier: MIT
// The image list file and the main dialog's list: the bottom-first writing with what it leaves
// out, and reading it back into a main-dialog list through a host, with bad lines, long lines,
// missing files and failing loads.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "resources/dialog_templates.h"
#include "settings/list_file.h"
#include "settings/settings.h"
#include "support/fixtures.h"
#include "transitions/transition.h"
#include "ui/image_entries.h"
#include "ui/main_dialog_harness.h"

namespace segora {
namespace {

using testing::BlockLeakCheck;
using testing::MakeContext;
using testing::ReadWholeFile;
using testing::RecordingHost;
using testing::ScopedConfigHome;
using testing::WriteWholeFile;
using Names = std::vector<std::string>;

// A main-dialog window (without running it) whose defaults the reader takes, and a host.
class ListFileTest : public ::testing::Test {
 protected:
  // Settings and the allocation hook are process-wide, so both are reset here and once more in
  // TearDown, which keeps one test from changing the next.
  void SetUp() override {
    g_settings = Settings{};
    FailNthAllocation(0);
    dialog_ = HeadlessCreateWindow(&run_.view, 0, &kMainDialogTemplate);
    for (int i = 0; i < kTransitionCount; ++i)
      ComboAdd(dialog_, kMainDefaultTransition, kTransitionTable[i].name);
    // These three are the values the reader uses for missing fields: transition 7, pause 123,
    // delay 9.
    ComboSelect(dialog_, kMainDefaultTransition, 7);
    SetControlText(dialog_, kMainPauseEdit, "123");
    SetControlText(dialog_, kMainDelayEdit, "9");
    context_ = MakeContext(&host_, 0);
  }
  void TearDown() override {
    RemoveAllImageEntries(dialog_, kMainImageList);
    HeadlessDestroyWindow(&run_.view, dialog_);
    g_settings = Settings{};
    FailNthAllocation(0);
  }
  void Insert(const std::string& name, int32_t transition, int32_t pause, int32_t delay) {
    ListItem item;
    MakeListItem(&item, name.c_str(), transition, pause, delay);
    ASSERT_TRUE(InsertImageEntry(dialog_, kMainImageList, -1, item));
  }
  std::vector<ListItem> Entries() { return testing::Entries(dialog_); }
  Names EntryPaths() {
    Names names;
    for (const ListItem& item : Entries()) names.push_back(item.name);
    return names;
  }
  // Returns the number of entries added. The path is that of home_, so a test with its own config
  // home has to call ReadImageListFile instead.
  int Read() { return ReadImageList(home_.ListPath().c_str(), dialog_, &context_); }

  ScopedConfigHome home_;
  RecordingHost host_;
  testing::DialogRun run_;
  HostContext context_{};
  WindowId dialog_ = 0;
};

// Six entries go in, and a, b and c are written. The file runs c, b, a because the reader puts
// each line above the ones before it, which restores the order. The fields are transition, pause
// and delay, split by tabs, and a negative pause such as -11 is written as it is.
TEST_F(ListFileTest, WritesTheBottomEntryFirstLeavingOutPastedAndVanishedImages) {
  const std::string a = home_.MakeFile("a.gif");
  const std::string b = home_.MakeFile("b.gif");
  const std::string c = home_.MakeFile("c.gif");
  Insert(a, 1, 2, 3);
  Insert(home_.Home() + "/gone.gif", 4, 5, 6);
  Insert(b, 7, 8, 9);
  Insert(kClipboardImageName, 0, 0, 0);
  Insert(home_.Home(), 0, 0, 0);  // a folder is no image file
  Insert(c, 10, -11, 12);
  WriteImageListFile(dialog_);
  EXPECT_EQ(ReadWholeFile(home_.ListPath()),
            c + "\t10\t-11\t12\r\n" + b + "\t7\t8\t9\r\n" + a + "\t1\t2\t3\r\n");
}

// Old content is put back before each pass, so an empty file proves that the writer cut it. The
// first pass has no entry and the setting at its default; the second has one entry and the setting
// off.
TEST_F(ListFileTest, AnEmptyListOrPreserveListContentsOffEmptiesTheFile) {
  for (bool with_entry : {false, true}) {
    WriteWholeFile(home_.ListPath(), "old content\r\n");
    if (with_entry) {
      Insert(home_.MakeFile("a.gif"), 1, 2, 3);
      g_settings.PreserveListContents = 0;
    }
    WriteImageListFile(dialog_);
    EXPECT_EQ(ReadWholeFile(home_.ListPath()), "") << with_entry;
  }
}

TEST_F(ListFileTest, AMissingListFolderIsNotReadFromButIsMadeWhenWriting) {
  ScopedConfigHome bare(/*with_list_folder=*/false);
  const std::string a = bare.MakeFile("a.gif");
  // This call takes no path, so it looks in the config home made above. A missing folder counts as
  // nothing to read: no entry, no message, no request to the host.
  ReadImageListFile(dialog_, &context_);
  EXPECT_EQ(ListCount(dialog_, kMainImageList), 0);
  EXPECT_TRUE(run_.view.messages.empty());
  EXPECT_TRUE(host_.requests.empty());

  Insert(a, 1, 2, 3);
  WriteImageListFile(dialog_);
  ASSERT_TRUE(std::filesystem::exists(bare.ListPath()));
  EXPECT_EQ(ReadWholeFile(bare.ListPath()), a + "\t1\t2\t3\r\n");
}

TEST_F(ListFileTest, WritingThenReadingGivesTheSameListWithoutOverrides) {
  const std::string a = home_.MakeFile("a.gif");
  const std::string b = home_.MakeFile("b.gif");
  const std::string c = home_.MakeFile("c.gif");
  Insert(a, 0, 1, 2);
  Insert(b, 32, 100, 5);
  Insert(c, 14, -7, 0);
  ListItem item;
  ASSERT_TRUE(LoadListItem(&item, dialog_, kMainImageList, 1));
  // The file has no field for flags, so the override mark set on b is gone after reading and all
  // flags are 0.
  item.flags |= kItemOverridden;
  ASSERT_TRUE(StoreListItem(item, dialog_, kMainImageList, 1));
  WriteImageListFile(dialog_);
  RemoveAllImageEntries(dialog_, kMainImageList);

  EXPECT_EQ(Read(), 3);
  EXPECT_EQ(EntryPaths(), (Names{a, b, c}));
  const std::vector<ListItem> items = Entries();
  const int32_t expected[3][3] = {{0, 1, 2}, {32, 100, 5}, {14, -7, 0}};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(items[i].transition, expected[i][0]);
    EXPECT_EQ(items[i].pause, expected[i][1]);
    EXPECT_EQ(items[i].delay, expected[i][2]);
    EXPECT_EQ(items[i].flags, 0u);
    EXPECT_NE(items[i].added_image, 0u);
  }
  EXPECT_EQ(ListSelection(dialog_, kMainImageList), -1);
}

// A field that is absent or -1 takes the dialog's value, while an empty one between tabs reads 0.
// So "-3\t\t2" gives {7, 0, 2}: -3 is no row in the table, the pause is empty and the delay is 2.
// Other negative pauses are kept, as -7 is in the round trip above.
TEST_F(ListFileTest, MissingFieldsAndUnknownTransitionsTakeTheDialogsDefaults) {
  const std::string a = home_.MakeFile("a.gif");
  WriteWholeFile(home_.ListPath(), a + "\n" +                    // path only
                                       a + "\t5\n" +             // transition only
                                       a + "\t40\t1\n" +         // beyond the table
                                       a + "\t-3\t\t2\n" +       // empty pause field reads 0
                                       a + "\t-1\t-1\t-1\r\n");  // -1 is "missing"
  EXPECT_EQ(Read(), 5);
  struct Expected {
    int32_t transition, pause, delay;
  };
  // The list holds the lines bottom first.
  const Expected expected[] = {{7, 123, 9}, {7, 0, 2}, {7, 1, 9}, {5, 123, 9}, {7, 123, 9}};
  const std::vector<ListItem> items = Entries();
  ASSERT_EQ(items.size(), 5u);
  for (size_t i = 0; i < items.size(); ++i) {
    EXPECT_EQ(items[i].transition, expected[i].transition) << i;
    EXPECT_EQ(items[i].pause, expected[i].pause) << i;
    EXPECT_EQ(items[i].delay, expected[i].delay) << i;
  }
}

// The reader takes at most 1023 characters at a time. The 5000 x's make four pieces of 1023 and
// one of 908, and the 1023 y's fill one piece exactly, so the next starts at b's path and is taken
// as a full line. Skipped pieces raise no message and do not count in the result.
TEST_F(ListFileTest, BadLinesAreSkippedAndLongLinesReadInPieces) {
  const std::string a = home_.MakeFile("a.gif");
  const std::string b = home_.MakeFile("b.gif");
  std::string text;
  text += "\n\r\n\t1\t2\t3\n";                     // empty names
  text += home_.Home() + "/gone.gif\t1\n";         // no such file
  text += std::string(5000, 'x') + "\n";           // five pieces, none names a file
  text += std::string(1023, 'y') + b + "\t3\r\n";  // the second piece is a line of its own
  text += "not a path at all\t1\t2\t3\n";
  text += a + "\tzz\tyy\txx";  // no final line feed
  WriteWholeFile(home_.ListPath(), text);
  EXPECT_EQ(Read(), 2);
  EXPECT_EQ(EntryPaths(), (Names{a, b}));
  EXPECT_EQ(Entries()[0].transition, 0);  // "zz" reads 0, which is a valid row
  EXPECT_EQ(Entries()[1].transition, 3);
  EXPECT_EQ(host_.loaded, (Names{b, a}));
  EXPECT_TRUE(run_.view.messages.empty());
}

TEST_F(ListFileTest, LineEndingsInCrLfOrLfReadTheSame) {
  const std::string a = home_.MakeFile("a.gif");
  for (const char* ending : {"\r\n", "\n"}) {
    RemoveAllImageEntries(dialog_, kMainImageList);
    WriteWholeFile(home_.ListPath(), a + "\t2\t3\t4" + ending + a + "\t5\t6\t7" + ending);
    EXPECT_EQ(Read(), 2);
    EXPECT_EQ(Entries()[0].transition, 5);
    EXPECT_EQ(Entries()[0].delay, 7);
    EXPECT_EQ(Entries()[1].delay, 4);
  }
}

// The path is split into a folder name of 200 and a file name of 104 characters, since file
// systems commonly limit one name to 255. Together they pass 260, so the record keeps the first
// 260 while the host loads by the full path.
TEST_F(ListFileTest, NamesAreCutTo260CharactersButTheHostGetsTheWholeName) {
  const std::string deep = home_.Home() + "/" + std::string(200, 'd');
  std::filesystem::create_directories(deep);
  const std::string path = deep + "/" + std::string(100, 'f') + ".gif";
  WriteWholeFile(path, "");
  WriteWholeFile(home_.ListPath(), path + "\t1\n");
  ASSERT_GT(path.size(), 260u);
  EXPECT_EQ(Read(), 1);
  EXPECT_EQ(host_.loaded, Names{path});
  EXPECT_EQ(std::string(Entries()[0].name), path.substr(0, 260));
}

// Each case makes b, the second line, fail: in loading, in its record block, on insertion or on
// attachment. c stays, the result is 1 and one message is shown. In the attachment case b is
// already in the list when its item data cannot be set, so finding just c shows that the entry was
// taken out again.
TEST_F(ListFileTest, AFailedLoadOrMemoryFailureStopsReadingAndKeepsEarlierEntries) {
  const std::string a = home_.MakeFile("a.gif");
  const std::string b = home_.MakeFile("b.gif");
  const std::string c = home_.MakeFile("c.gif");
  struct Case {
    const char* what;
    void (*arrange)(RecordingHost* host, HeadlessView* view, const std::string& second);
    const char* message;
  };
  const Case cases[] = {
      {"unloadable",
       [](RecordingHost* h, HeadlessView*, const std::string& s) { h->unloadable.insert(s); },
       "Error reading file"},
      {"corrupt",
       [](RecordingHost* h, HeadlessView*, const std::string& s) { h->corrupt.insert(s); },
       "Error reading file"},
      {"record block",
       [](RecordingHost* h, HeadlessView*, const std::string& s) { h->fail_record_for.insert(s); },
       "Memory error"},
      {"insertion",
       [](RecordingHost*, HeadlessView* v, const std::string&) { v->fail_list_insert = 2; },
       "Memory error"},
      {"attachment",
       [](RecordingHost*, HeadlessView* v, const std::string&) { v->fail_list_set_data = 2; },
       "Memory error"},
  };
  WriteWholeFile(home_.ListPath(), c + "\t1\n" + b + "\t2\n" + a + "\t3\n");
  for (const Case& k : cases) {
    // Counts from before the read until the entries are removed, so an image or record of the
    // failed b that is not freed shows as a leak.
    const BlockLeakCheck leaks;
    // A fresh host drops the failure set up by the case before. The view's hooks need no reset, as
    // they fail one call and are then spent.
    host_ = RecordingHost{};
    context_ = MakeContext(&host_, 0);
    run_.view.messages.clear();
    k.arrange(&host_, &run_.view, b);
    EXPECT_EQ(Read(), 1) << k.what;
    EXPECT_EQ(EntryPaths(), Names{c}) << k.what;
    EXPECT_EQ(host_.loaded, (Names{c, b})) << k.what;  // a is never asked for
    ASSERT_EQ(run_.view.messages.size(), 1u) << k.what;
    EXPECT_EQ(run_.view.messages[0].text, k.message);
    RemoveAllImageEntries(dialog_, kMainImageList);
    EXPECT_EQ(leaks.LeakedBlocks(), 0) << k.what;
  }
}

}  // namespace
}  // namespace segora
