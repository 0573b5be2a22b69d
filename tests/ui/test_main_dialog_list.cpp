// SPDX-License-Identifier: MIT
// The main dialog's list commands: Add with the host's file list (order, sorting, folder rule,
// the 260-name limit, failures), Paste, Remove, the defaults reaching non-overridden entries,
// the override on double-click, and the list carried to the next run through the list file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/clipboard.h"
#include "platform/key_state.h"
#include "resources/dialog_templates.h"
#include "settings/settings.h"
#include "support/fixtures.h"
#include "transitions/transition.h"
#include "ui/list_items.h"
#include "ui/main_dialog.h"
#include "ui/main_dialog_harness.h"

namespace segora {
namespace {

using testing::BlockLeakCheck;
using testing::DialogRun;
using testing::EntryNames;
using testing::FileList;
using testing::MakeContext;
using testing::RecordingHost;
using testing::ScopedConfigHome;

constexpr uint8_t kBothCaps = kCapSupercompress | kCapTrueColour;
using Names = std::vector<std::string>;

// One fixture can host several Run calls, and home_, host_ and run_ live through all of them. A
// second run therefore reads the list file that the first one saved, and the tests that compare
// loads or messages run by run clear those records first.
class MainDialogListTest : public ::testing::Test {
 protected:
  // Tests write process-wide state, for example g_settings.PreserveListContents, so the reset runs
  // both before and after each test.
  void SetUp() override { Reset(); }
  void TearDown() override { Reset(); }
  static void Reset() { testing::ResetDialogGlobals(1); }
  HeadlessControl* Control(WindowId dialog, int32_t id) {
    return HeadlessFindControl(&run_.view, dialog, id);
  }
  // The host's answer is queued before the click because the click asks for it at once; with
  // nothing queued the host returns 0. One string is a complete path, while two or more are a
  // folder followed by names inside it.
  void Add(WindowId dialog, const Names& strings) {
    host_.choices.push_back(FileList(strings));
    HeadlessClick(&run_.view, dialog, kMainAdd);
  }
  int32_t Selection(WindowId dialog) { return ListSelection(dialog, kMainImageList); }
  bool BuildEnabled(WindowId dialog) { return Control(dialog, kMainBuild)->enabled; }
  // Runs the dialog with the driver and ends it with Cancel if the driver did not.
  int32_t Run(std::function<void(WindowId)> play) {
    const HostContext context = MakeContext(&host_, kBothCaps);
    // The driver captures play by reference, and play lives only as long as this call, so each Run
    // installs a new driver instead of reusing the last one. The template check keeps play from
    // being run on a dialog opened from the main one.
    run_.driver = [&](HeadlessView* view, WindowId dialog) {
      if (testing::TemplateOf(view, dialog) != 1000) return;
      play(dialog);
      if (!HeadlessFindWindow(view, dialog)->ended) HeadlessClick(view, dialog, kMainCancel);
    };
    return run_.Run(context);
  }

  ScopedConfigHome home_;
  RecordingHost host_;
  DialogRun run_;
};

// The names are loaded in ascending order, but each is inserted at the same place, directly below
// the entry that was selected when Add began. With entry 0 selected, a.gif goes to row 1, then
// b.gif takes row 1, then c.gif, which gives c, b, a between the two old entries.
TEST_F(MainDialogListTest, AMultiSelectionGoesBelowTheSelectedEntryInDescendingOrder) {
  Run([&](WindowId dialog) {
    Add(dialog, {"/p/first.gif"});
    Add(dialog, {"/p/second.gif"});  // after the selected (last) entry
    EXPECT_EQ(EntryNames(dialog), (Names{"first.gif", "second.gif"}));
    HeadlessClickListEntry(&run_.view, dialog, kMainImageList, 0);
    // Drops the loads of first.gif and second.gif, so the next comparison sees just the
    // multi-selection.
    host_.loaded.clear();
    Add(dialog, {"/pics", "b.gif", "a.gif", "c.gif"});
    EXPECT_EQ(host_.loaded, (Names{"/pics/a.gif", "/pics/b.gif", "/pics/c.gif"}));
    EXPECT_EQ(EntryNames(dialog), (Names{"first.gif", "c.gif", "b.gif", "a.gif", "second.gif"}));
    EXPECT_EQ(Selection(dialog), 4);  // the last entry of the whole list
  });
}

TEST_F(MainDialogListTest, WithNothingSelectedNewEntriesGoToTheTop) {
  Run([&](WindowId dialog) {
    Add(dialog, {"/p/x.gif"});
    // Add left x.gif selected; without this line the new names would go below it. With -1 they go
    // to row 0: m.gif first, then n.gif above it.
    ListSetSelection(dialog, kMainImageList, -1);
    Add(dialog, {"/q", "m.gif", "n.gif"});
    EXPECT_EQ(EntryNames(dialog), (Names{"n.gif", "m.gif", "x.gif"}));
    EXPECT_EQ(Selection(dialog), 2);
  });
}

TEST_F(MainDialogListTest, TheFolderGetsOneSeparatorAndNamesSortByBytes) {
  struct Case {
    Names strings;
    Names loaded;
  };
  // A folder without a trailing slash gets one and a folder that has one gets no second. The third
  // case fixes the order as unsigned bytes: B (0x42), _ (0x5F), a (0x61), b (0x62), 0xE9. A
  // comparison of signed chars would put 0xE9 first, and one that ignores case would put a before
  // B.
  const std::vector<Case> cases = {
      {{"/pics", "a"}, {"/pics/a"}},
      {{"/pics/", "a"}, {"/pics/a"}},
      {{"/d", "b", "B", "a", "_", "\xE9"}, {"/d/B", "/d/_", "/d/a", "/d/b", "/d/\xE9"}},
      {{"/single/path.gif"}, {"/single/path.gif"}},
  };
  for (const Case& c : cases) {
    host_.loaded.clear();
    Run([&](WindowId dialog) { Add(dialog, c.strings); });
    EXPECT_EQ(host_.loaded, c.loaded) << c.strings[0];
  }
}

TEST_F(MainDialogListTest, OnlyTheFirst260NamesOfTheHostsListAreAdded) {
  Names strings = {"/many"};
  // The names are listed in descending order to show that the limit is applied before the sort.
  // Cutting first keeps n299 to n040, which is 260 names; sorting first would have kept n000 to
  // n259.
  for (int i = 299; i >= 0; --i) {
    char name[16];  // room for any int, so no compiler sees a cut
    // Padding to three digits makes byte order and numeric order agree, which the front and back
    // checks below rely on.
    std::snprintf(name, sizeof name, "n%03d", i);
    strings.push_back(name);
  }
  Run([&](WindowId dialog) {
    Add(dialog, strings);
    // The host listed n299 down to n000; n299..n040 are kept and added in byte order.
    ASSERT_EQ(host_.loaded.size(), 260u);
    EXPECT_EQ(host_.loaded.front(), "/many/n040");
    EXPECT_EQ(host_.loaded.back(), "/many/n299");
    EXPECT_TRUE(std::is_sorted(host_.loaded.begin(), host_.loaded.end()));
    EXPECT_EQ(ListCount(dialog, kMainImageList), 260);
  });
}

// The host has two ways to say that no file was chosen: a result of 0, or a result of 1 with an
// empty buffer. Neither may lead to a load, an entry or a message.
TEST_F(MainDialogListTest, ChoosingNothingChangesNothing) {
  Run([&](WindowId dialog) {
    HeadlessClick(&run_.view, dialog, kMainAdd);  // the host returns 0
    // The request for files carries the dialog's id as its value.
    EXPECT_EQ(host_.choose_files_value, static_cast<int32_t>(dialog));
    Add(dialog, {});  // the host returns 1 with an empty list
    EXPECT_EQ(host_.Count(kLoadImageFile), 0);
    EXPECT_EQ(ListCount(dialog, kMainImageList), 0);
  });
  EXPECT_TRUE(run_.Messages().empty());
}

TEST_F(MainDialogListTest, NewEntriesTakeTheDefaultsOfTheControls) {
  Run([&](WindowId dialog) {
    HeadlessTypeText(&run_.view, dialog, kMainPauseEdit, "250");
    HeadlessTypeText(&run_.view, dialog, kMainDelayEdit, "x");  // unreadable: 0
    // Nothing in the test sends a selection change here, so 9 can reach the new entries only by
    // being read from the control when they are made.
    ComboSelect(dialog, kMainDefaultTransition, 9);
    Add(dialog, {"/p/a.gif"});
    // Paste makes an entry by another route than Add, and the loop below holds both entries to the
    // same defaults.
    HeadlessClick(&run_.view, dialog, kMainPaste);
    for (const ListItem& item : testing::Entries(dialog)) {
      EXPECT_EQ(item.pause, 250);
      EXPECT_EQ(item.delay, 0);
      EXPECT_EQ(item.transition, 9);
      EXPECT_EQ(item.flags, 0u);
      EXPECT_NE(item.added_image, 0u);
      EXPECT_EQ(item.prepared_image, 0u);
    }
  });
}

// The names sort to a, b, c, so a.gif is already in the list when b.gif fails. The failure ends
// the loop over the names but does not undo a.gif, and the buttons are still enabled for the entry
// that was kept.
TEST_F(MainDialogListTest, AFileTheHostCannotLoadEndsTheAddKeepingEarlierEntries) {
  for (bool corrupt : {false, true}) {
    // Made before the dialog opens and read after it has closed, so blocks held by the kept entry
    // are released by then and do not count as leaks.
    const BlockLeakCheck leaks;
    // Both sets are emptied so that each pass has one kind of failure: a file that cannot be
    // loaded, or one that yields a corrupt block.
    host_.unloadable.clear();
    host_.corrupt.clear();
    (corrupt ? host_.corrupt : host_.unloadable).insert("/p/b.gif");
    host_.loaded.clear();
    run_.view.messages.clear();
    Run([&](WindowId dialog) {
      Add(dialog, {"/p", "c.gif", "b.gif", "a.gif"});
      EXPECT_EQ(EntryNames(dialog), Names{"a.gif"});
      EXPECT_TRUE(BuildEnabled(dialog));
      EXPECT_TRUE(Control(dialog, kMainRemove)->enabled);
    });
    EXPECT_EQ(host_.loaded, (Names{"/p/a.gif", "/p/b.gif"}));  // c.gif is never asked for
    EXPECT_EQ(run_.Messages(), Names{"Error reading file"});
    EXPECT_EQ(leaks.LeakedBlocks(), 0);  // the corrupt block was released too
  }
}

TEST_F(MainDialogListTest, MemoryAndListFailuresReleaseTheHalfMadeEntry) {
  // The three points at which making an entry can fail, in the order they are reached. The later
  // the failure, the more there is to undo: with kAttach the row is already in the list and has to
  // be taken out again.
  enum Failure { kRecordBlock, kInsert, kAttach };
  for (Failure failure : {kRecordBlock, kInsert, kAttach}) {
    const BlockLeakCheck leaks;
    run_.view.messages.clear();
    Run([&](WindowId dialog) {
      // Added before a failure is armed, so the failure hits b.gif and a.gif shows that older
      // entries survive.
      Add(dialog, {"/p/a.gif"});
      switch (failure) {
        case kRecordBlock:
          host_.fail_next_record = true;
          break;
        case kInsert:
          run_.view.fail_list_insert = 1;
          break;
        case kAttach:
          run_.view.fail_list_set_data = 1;
          break;
      }
      Add(dialog, {"/p", "b.gif", "c.gif"});
      EXPECT_EQ(EntryNames(dialog), Names{"a.gif"}) << failure;
      EXPECT_EQ(host_.loaded.back(), "/p/b.gif");  // the Add ended at the failure
    });
    EXPECT_EQ(run_.Messages(), Names{"Memory error"}) << failure;
    EXPECT_EQ(leaks.LeakedBlocks(), 0) << failure;
  }
}

TEST_F(MainDialogListTest, PasteAddsAClipboardImageOrSaysClipboardError) {
  Run([&](WindowId dialog) {
    Add(dialog, {"/p/a.gif"});
    Add(dialog, {"/p/b.gif"});
    // Selecting row 0 makes the pasted entry land in the middle; with the last row still selected
    // it would simply be appended.
    HeadlessClickListEntry(&run_.view, dialog, kMainImageList, 0);
    HeadlessClick(&run_.view, dialog, kMainPaste);
    EXPECT_EQ(EntryNames(dialog), (Names{"a.gif", "Clipboard image", "b.gif"}));
    EXPECT_EQ(Selection(dialog), 2);
    EXPECT_EQ(host_.Count(kPasteImage), 1);

    host_.paste_fails = true;
    // Moves the selection away from row 2, so that finding it there afterwards proves the failed
    // paste set it.
    HeadlessClickListEntry(&run_.view, dialog, kMainImageList, 0);
    HeadlessClick(&run_.view, dialog, kMainPaste);
    EXPECT_EQ(ListCount(dialog, kMainImageList), 3);
    EXPECT_EQ(Selection(dialog), 2);  // the last entry is selected either way
  });
  EXPECT_EQ(run_.Messages(), Names{"Clipboard error"});
}

// The selected index stays equal to the removed one as long as a row follows. Removing row 1 of c,
// b, a leaves c, a with row 1, now a, selected; removing row 2 leaves no row 2, so the index drops
// to 1.
TEST_F(MainDialogListTest, RemoveTakesTheCaretEntryAndSelectsItsSuccessor) {
  struct Case {
    int32_t caret;
    Names left;
    int32_t selected;
  };
  const Case cases[] = {
      {0, {"b", "a"}, 0},
      {1, {"c", "a"}, 1},
      {2, {"c", "b"}, 1},  // the last one: the new last entry
  };
  // Each case starts with an empty list although the home folder is shared: these paths name no
  // existing files, and such entries are not written to the list file.
  for (const Case& c : cases) {
    const BlockLeakCheck leaks;
    Run([&](WindowId dialog) {
      Add(dialog, {"/p", "a", "b", "c"});  // listed c, b, a
      // With no selection at all, only the caret can tell Remove which entry is meant.
      ListSetSelection(dialog, kMainImageList, -1);
      ListSetCaret(dialog, kMainImageList, c.caret);
      // Counted directly before the click, so that the difference is what Remove itself released.
      const size_t live = LiveBlockCount();
      HeadlessClick(&run_.view, dialog, kMainRemove);
      EXPECT_EQ(EntryNames(dialog), c.left);
      EXPECT_EQ(Selection(dialog), c.selected);
      EXPECT_EQ(LiveBlockCount(), live - 2);  // the image and the record block
    });
    EXPECT_EQ(leaks.LeakedBlocks(), 0);
  }
}

TEST_F(MainDialogListTest, RemovingTheLastEntryDisablesBuildTestAndRemove) {
  Run([&](WindowId dialog) {
    Add(dialog, {"/p/a.gif"});
    for (int32_t id : {kMainBuild, kMainTest, kMainRemove})
      EXPECT_TRUE(Control(dialog, id)->enabled) << id;
    const int repaints = Control(dialog, kMainBuild)->repaints;
    HeadlessClick(&run_.view, dialog, kMainRemove);
    for (int32_t id : {kMainBuild, kMainTest, kMainRemove})
      EXPECT_FALSE(Control(dialog, id)->enabled) << id;
    EXPECT_GT(Control(dialog, kMainBuild)->repaints, repaints);    // repainted on the change
    EXPECT_EQ(HeadlessClick(&run_.view, dialog, kMainRemove), 0);  // cannot be pressed now
  });
}

TEST_F(MainDialogListTest, DefaultChangesReachEveryEntryButTheOverriddenOne) {
  Run([&](WindowId dialog) {
    Add(dialog, {"/p", "a", "b", "c"});  // listed c, b, a
    ListItem item;
    // item is a copy of row 1, which is b. The changes take effect only when StoreListItem writes
    // them back, and the flag must be stored along with the values or the next default would
    // replace them.
    ASSERT_TRUE(LoadListItem(&item, dialog, kMainImageList, 1));
    item.flags |= kItemOverridden;
    item.pause = 11;
    item.delay = 22;
    item.transition = 3;
    ASSERT_TRUE(StoreListItem(item, dialog, kMainImageList, 1));

    HeadlessTypeText(&run_.view, dialog, kMainPauseEdit, "5000");  // stored unclamped
    HeadlessTypeText(&run_.view, dialog, kMainDelayEdit, "7");
    HeadlessChooseComboEntry(&run_.view, dialog, kMainDefaultTransition, kTransitionNone);
    // A selection made without opening the list is not copied.
    ComboSelect(dialog, kMainDefaultTransition, 5);
    // The control now shows 5 and the notification arrives, yet the entries keep kTransitionNone,
    // because the list of the combo box was never opened.
    HeadlessSendCommand(&run_.view, dialog, kMainDefaultTransition, kNotifySelectionChange);
    const std::vector<ListItem> entries = testing::Entries(dialog);
    for (int i : {0, 2}) {
      EXPECT_EQ(entries[i].pause, 5000) << i;
      EXPECT_EQ(entries[i].delay, 7) << i;
      EXPECT_EQ(entries[i].transition, kTransitionNone) << i;
    }
    EXPECT_EQ(entries[1].pause, 11);
    EXPECT_EQ(entries[1].delay, 22);
    EXPECT_EQ(entries[1].transition, 3);
    // The control still shows 5 from the step above; this brings it back in line with the entries
    // before Test is pressed. The typed 5000 stays as it is in the entries, while the setting
    // becomes 1000.
    ComboSelect(dialog, kMainDefaultTransition, kTransitionNone);
    HeadlessClick(&run_.view, dialog, kMainTest);
    EXPECT_EQ(g_settings.TransitionPause, 1000);  // the setting is clamped at the build
  });
}

// The list is empty, so there is no caret entry to copy for the override dialog, and the failed
// copy is reported with the text used for a failed allocation.
TEST_F(MainDialogListTest, DoubleClickWithoutACaretEntrySaysMemoryError) {
  Run([&](WindowId dialog) {
    HeadlessSendCommand(&run_.view, dialog, kMainImageList, kNotifyDoubleClick);
  });
  EXPECT_EQ(run_.Messages(), Names{"Memory error"});
}

TEST_F(MainDialogListTest, TheListComesBackInOrderWithItsValuesButNotItsOverride) {
  const std::string a = home_.MakeFile("a.gif");
  const std::string b = home_.MakeFile("b.gif");
  const std::string c = home_.MakeFile("c.gif");
  Run([&](WindowId dialog) {
    // One Add per file keeps the order a, b, c, because each goes below the previous one; a single
    // Add of all three would list them reversed.
    for (const std::string& path : {a, b, c}) Add(dialog, {path});
    Add(dialog, {home_.Home() + "/gone.gif"});      // no such file: not written
    HeadlessClick(&run_.view, dialog, kMainPaste);  // pasted images are never written
    ListItem item;
    ASSERT_TRUE(LoadListItem(&item, dialog, kMainImageList, 1));
    item.flags |= kItemOverridden;
    item.transition = 3;
    item.pause = -4;
    item.delay = 77;
    ASSERT_TRUE(StoreListItem(item, dialog, kMainImageList, 1));
  });
  // A line holds the path, transition, pause and delay, separated by tabs and ended by CR LF. The
  // list is written from the bottom up, so c comes first; the negative pause is kept as it is, and
  // no field records the override.
  EXPECT_EQ(testing::ReadWholeFile(home_.ListPath()),
            c + "\t14\t100\t5\r\n" + b + "\t3\t-4\t77\r\n" + a + "\t14\t100\t5\r\n");

  host_.loaded.clear();
  Run([&](WindowId dialog) {
    // The lines are loaded as c, b, a, and each new entry goes above the one before, which
    // restores a, b, c. Unlike after an Add, the first entry is selected.
    EXPECT_EQ(EntryNames(dialog), (Names{"a.gif", "b.gif", "c.gif"}));
    EXPECT_EQ(Selection(dialog), 0);
    EXPECT_TRUE(BuildEnabled(dialog));
    const std::vector<ListItem> entries = testing::Entries(dialog);
    EXPECT_EQ(entries[1].transition, 3);
    EXPECT_EQ(entries[1].pause, -4);
    EXPECT_EQ(entries[1].delay, 77);
    EXPECT_EQ(entries[1].flags, 0u);
    // Without its override flag the entry follows the defaults again.
    HeadlessTypeText(&run_.view, dialog, kMainPauseEdit, "60");
    EXPECT_EQ(testing::Entries(dialog)[1].pause, 60);
  });
  EXPECT_EQ(host_.loaded, (Names{c, b, a}));
}

TEST_F(MainDialogListTest, ListLinesWithoutFieldsTakeTheControlsFilledFromTheConfiguration) {
  // The list file is read after the controls show the configuration file's values, so the
  // defaults of a bare path are the saved ones, taken from the edits as they stand (unclamped).
  const std::string a = home_.MakeFile("a.gif");
  testing::WriteWholeFile(home_.IniPath(),
                          "[PlugIn]\r\nTransitionPause = 5000\r\nTransitionDelay = 8\r\n"
                          "TransitionType = 5\r\n");
  // The second line has a single field, 40, and it counts as a line without fields: its transition
  // becomes 5 from the control and not 40. The same path may appear twice and gives two entries.
  testing::WriteWholeFile(home_.ListPath(), a + "\r\n" + a + "\t40\r\n");
  Run([&](WindowId dialog) {
    const std::vector<ListItem> entries = testing::Entries(dialog);
    ASSERT_EQ(entries.size(), 2u);
    for (const ListItem& item : entries) {
      EXPECT_EQ(item.transition, 5);
      EXPECT_EQ(item.pause, 5000);
      EXPECT_EQ(item.delay, 8);
    }
  });
}

// The setting affects only the closing, not the opening: the first run still shows the saved
// a.gif, then empties the file, and so the second run starts with no entries.
TEST_F(MainDialogListTest, WithoutPreserveListContentsTheFileIsEmptiedAtEveryClose) {
  const std::string a = home_.MakeFile("a.gif");
  testing::WriteWholeFile(home_.ListPath(), a + "\t14\t100\t5\r\n");
  g_settings.PreserveListContents = 0;
  Run([&](WindowId dialog) { EXPECT_EQ(EntryNames(dialog), Names{"a.gif"}); });
  EXPECT_EQ(testing::ReadWholeFile(home_.ListPath()), "");
  Run([&](WindowId dialog) { EXPECT_EQ(ListCount(dialog, kMainImageList), 0); });
}

}  // namespace
}  // namespace segora

namespace segora {
namespace {

// The count includes the folder: "/d", "x", "y" give 3 with two names. A single path gives 1 with
// no names, and an empty first string gives 0.
TEST(FileList, SplitsTheHostsStringsWithinTheBuffer) {
  struct Case {
    std::string bytes;  // what the host wrote; the rest of the buffer is zero
    int32_t count;
    Names names;
  };
  // The lengths are passed explicitly because a std::string made from the bare literal would stop
  // at its first zero byte.
  const Case cases[] = {
      {std::string("\0", 1), 0, {}},
      {std::string("/a/b.gif\0", 9), 1, {}},
      {std::string("/d\0x\0y\0\0z\0", 11), 3, {"x", "y"}},  // the empty string ends the list
      {std::string(kFileListBufferSize, 'z'), 1, {}},       // no terminator at all
  };
  for (const Case& c : cases) {
    // The two extra zero bytes end even a string that fills all kFileListBufferSize bytes, as in
    // the last case.
    std::vector<char> buffer(kFileListBufferSize + 2, '\0');
    std::copy(c.bytes.begin(), c.bytes.end(), buffer.begin());
    FileListChoice choice;
    ParseFileList(buffer.data(), buffer.size(), &choice);
    EXPECT_EQ(choice.count, c.count);
    Names names(choice.names, choice.names + choice.name_count);
    EXPECT_EQ(names, c.names);
    if (c.count > 0) {
      // Without a zero in bytes, find returns npos and substr yields the whole string, so the
      // unterminated case is compared in full.
      EXPECT_EQ(std::string(choice.folder), c.bytes.substr(0, c.bytes.find('\0')));
    }
  }
}

}  // namespace
}  // namespace segora
