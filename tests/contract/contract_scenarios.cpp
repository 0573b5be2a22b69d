// SPDX-License-Identifier: MIT
// The contract's table of scenarios. The pictures' folder holds a.png to e.png; a list file
// names the bottom entry first, each line "path, transition, Pause, Delay" with tabs between.
// Transition 14 is "None" (the default transition the tests start with), 23 "Soft iris
// (ellipse)".
#include "contract/contract.h"

namespace segora::contract {
namespace {

// The four pictures a to d in that order, each with transition 0, Pause 100 and Delay 10.
#define SEGORA_FOUR_ENTRIES                                                                    \
  "$DIR/d.png\t0\t100\t10\n$DIR/c.png\t0\t100\t10\n$DIR/b.png\t0\t100\t10\n$DIR/a.png\t0\t100" \
  "\t10\n"

// The list shows the reverse of the file's order: the four entries d, c, b, a in the file are a,
// b, c, d at indices 0 to 3. "drag 1000 113 0 2" drops a on c and gives b, a, c, d, which the file
// holds as d, c, a, b. "drag 1000 113 3 1" gives a, d, b, c; removing twice at index 1 then takes
// d and b, leaving a, c. In each scenario LoadImageFile comes once for each entry of the starting
// list, and once more for a picture added during the script.
constexpr Scenario kTable[] = {
    {"OpenedAndCancelledAtOnceTheEntriesKeepTheirTransitions",
     "$DIR/c.png\t3\t100\t10\n$DIR/b.png\t26\t100\t10\n$DIR/a.png\t0\t100\t10\n", "click 1000 2\n",
     "LoadImageFile LoadImageFile LoadImageFile",
     "$DIR/c.png\t3\t100\t10\n$DIR/b.png\t26\t100\t10\n$DIR/a.png\t0\t100\t10\n",
     "TransitionType = 14\n", "caret 0 selection 0", 0},
    {"AChosenDefaultTransitionReachesTheEntriesAsItsListCloses",
     "$DIR/b.png\t0\t100\t10\n$DIR/a.png\t0\t100\t10\n",
     "choose 1000 108 23\n"
     "double-click 1000 113 0\n"
     "wait 1001\n"
     "click 1001 1\n"
     "click 1000 2\n",
     "LoadImageFile LoadImageFile", "$DIR/b.png\t23\t100\t10\n$DIR/a.png\t23\t100\t10\n",
     "TransitionType = 14\n", nullptr, 0},
    {"ADownKeyAtTheClosedComboThenCancelDoesNotReachTheEntries",
     "$DIR/b.png\t0\t100\t10\n$DIR/a.png\t0\t100\t10\n",
     "choose 1000 108 5\n"
     "key 1000 Down\n"
     "click 1000 2\n",
     "LoadImageFile LoadImageFile", "$DIR/b.png\t5\t100\t10\n$DIR/a.png\t5\t100\t10\n",
     "TransitionType = 14\n", nullptr, 0},
    {"EnterInTheOverrideDialogIsOk", "$DIR/a.png\t0\t100\t10\n",
     "double-click 1000 113 0\n"
     "wait 1001\n"
     "type 1001 103 \"42\"\n"
     "key 1001 Enter\n"
     "click 1000 2\n",
     "LoadImageFile", "$DIR/a.png\t0\t100\t42\n", "TransitionType = 14\n", nullptr, 0},
    {"EnterInTheAdvancedDialogIsOk", nullptr,
     "click 1000 106\n"
     "wait 1002\n"
     "type 1002 144 \"30\"\n"
     "key 1002 Enter\n"
     "click 1000 2\n",
     "", "", "TransitionAlphaBarCount = 30\n", nullptr, 0},
    {"EscapeInTheAdvancedDialogIsCancel", nullptr,
     "click 1000 106\n"
     "wait 1002\n"
     "type 1002 144 \"30\"\n"
     "key 1002 Escape\n"
     "key 1000 Escape\n",
     "", "", "TransitionAlphaBarCount = 20\n", nullptr, 0},
    {"EnterInTheMainDialogBuildsAlsoWhenTheListStartedEmpty", nullptr,
     "key 1000 Enter\n"
     "answer-files \"$DIR/a.png\"\n"
     "click 1000 101\n"
     "type 1000 105 \"7\"\n"
     "type 1000 104 \"300\"\n"
     "key 1000 Enter\n",
     "ChooseFiles LoadImageFile BuildStarting CreateTask FinishTask", "$DIR/a.png\t14\t300\t7\n",
     "TransitionDelay = 7\nTransitionPause = 300\n", nullptr, 1},
    {"EnterInTheAboutBoxClosesIt", nullptr,
     "click 1000 116\n"
     "wait 8900\n"
     "key 8900 Enter\n"
     "click 1000 9\n"
     "key 1000 Escape\n",
     "OpenHelp", "", "TransitionType = 14\n", nullptr, 0},
    {"TabMovesTheFocusOnAndSpacePressesWhatItReached", "$DIR/a.png\t0\t100\t10\n",
     "key 1000 Tab\n"
     "key 1000 Tab\n"
     "key 1000 Space\n"
     "key 1000 Escape\n",
     "LoadImageFile OpenHelp", "$DIR/a.png\t0\t100\t10\n", "TransitionType = 14\n", nullptr, 0},
    {"DraggingDownPlacesTheEntryAboveTheOneItWasDroppedOn", SEGORA_FOUR_ENTRIES,
     "drag 1000 113 0 2\n"
     "click 1000 2\n",
     "LoadImageFile LoadImageFile LoadImageFile LoadImageFile",
     "$DIR/d.png\t0\t100\t10\n$DIR/c.png\t0\t100\t10\n$DIR/a.png\t0\t100\t10\n$DIR/b.png\t0\t100"
     "\t10\n",
     "TransitionType = 14\n", "caret 2 selection 2", 0},
    {"DraggingUpPlacesTheEntryAtTheTargetAndRemoveTakesIt", SEGORA_FOUR_ENTRIES,
     "drag 1000 113 3 1\n"
     "click 1000 112\n"
     "click 1000 112\n"
     "click 1000 2\n",
     "LoadImageFile LoadImageFile LoadImageFile LoadImageFile",
     "$DIR/c.png\t0\t100\t10\n$DIR/a.png\t0\t100\t10\n", "TransitionType = 14\n",
     "caret 1 selection 1", 0},
    {"ReleasingOverTheSourceOrBelowEveryEntryChangesNothing", SEGORA_FOUR_ENTRIES,
     "drag 1000 113 1 1\n"
     "drag 1000 113 2 end\n"
     "click 1000 2\n",
     "LoadImageFile LoadImageFile LoadImageFile LoadImageFile", SEGORA_FOUR_ENTRIES,
     "TransitionType = 14\n", "caret 2 selection 2", 0},
    {"RemoveTakesTheCaretEntryAndSelectsTheOneNowAtItsPlace", SEGORA_FOUR_ENTRIES,
     "select 1000 113 2\n"
     "answer-files \"$DIR/e.png\"\n"
     "click 1000 101\n"
     "click 1000 112\n"
     "select 1000 113 1\n"
     "click 1000 112\n"
     "click 1000 112\n"
     "click 1000 2\n",
     "LoadImageFile LoadImageFile LoadImageFile LoadImageFile ChooseFiles LoadImageFile",
     "$DIR/e.png\t14\t100\t5\n$DIR/a.png\t0\t100\t10\n", "TransitionType = 14\n",
     "caret 1 selection 1", 0},
    {"ATypedPauseBeyondTheRangeStaysAndTheBuildClampsIt", "$DIR/a.png\t0\t100\t10\n",
     "type 1000 104 \"5000\"\n"
     "click 1000 998\n"
     "click 1000 2\n",
     "LoadImageFile BuildStarting CreateTestTask FinishTask", "$DIR/a.png\t0\t5000\t10\n",
     "TransitionPause = 1000\n", nullptr, 0},
    {"AnArrowKeyPassesOverATypedNumberBeyondTheRangeAndStepsFromThePosition",
     "$DIR/a.png\t0\t100\t10\n",
     "type 1000 104 \"5000\"\n"
     "key 1000 Up\n"
     "type 1000 105 \"0\"\n"
     "key 1000 Down\n"
     "click 1000 2\n",
     "LoadImageFile", "$DIR/a.png\t0\t11\t9\n", "TransitionType = 14\n", nullptr, 0},
    {"DraggingOffAButtonDoesNotPressItAndSpacePressesTheFocusedOne", nullptr,
     "drag-off 1000 9\n"
     "click 1000 9\n"
     "key 1000 Space\n"
     "drag-off 1000 111\n"
     "key 1000 Escape\n",
     "OpenHelp OpenHelp", "", "TransitionType = 14\n", nullptr, 0},
    // Up and Down move the focused list's caret and selection together; Add inserts below the
    // selection and then selects the last entry; Remove takes the caret entry and selects the
    // one now at its place, or the last.
    {"TheListsCaretFollowsTheArrowKeysAndEndsWhereAddAndRemovePutIt", SEGORA_FOUR_ENTRIES,
     "select 1000 113 1\n"
     "key 1000 Down\n"
     "key 1000 Down\n"
     "key 1000 Up\n"
     "answer-files \"$DIR/e.png\"\n"
     "click 1000 101\n"
     "click 1000 112\n"
     "click 1000 2\n",
     "LoadImageFile LoadImageFile LoadImageFile LoadImageFile ChooseFiles LoadImageFile",
     "$DIR/e.png\t14\t100\t5\n$DIR/c.png\t0\t100\t10\n$DIR/b.png\t0\t100\t10\n$DIR/a.png\t0\t100"
     "\t10\n",
     "TransitionType = 14\n", "caret 3 selection 3", 0},
};

#undef SEGORA_FOUR_ENTRIES

}  // namespace

// Only list_before and list_state may be nullptr. The other texts are turned into std::string or
// compared with one, so "nothing" is written there as an empty string. Fields are given by
// position, so a new field in Scenario shifts the ones after it in each row. Names become parts of
// test names, so they must be unique and hold only letters, digits and underscores. A new row
// needs no other change: both views' tests and the JSON export take the number of rows from here.
// The count pointer must not be null.
const Scenario* Scenarios(size_t* count) {
  *count = sizeof kTable / sizeof kTable[0];
  // The table is a constant with static storage, so the pointer stays valid for the whole program
  // and is ready however early the tests ask for it. Its order does not change between calls, so
  // the index a test receives as its parameter names the same scenario in ScenarioName and in the
  // test body.
  return kTable;
}

}  // namespace segora::contract
