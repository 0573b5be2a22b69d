// SPDX-License-Identifier: MIT
// The image list view: images centred in rectangles, thumbnails scaled to their entries, the
// entries' grounds and labels, and reordering by dragging with its selection rules.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "resources/bitmaps.h"
#include "resources/dialog_templates.h"
#include "settings/settings.h"
#include "settings/settings_table.h"
#include "support/fixtures.h"
#include "ui/dialog_test_support.h"
#include "ui/headless/headless_view.h"
#include "ui/list_items.h"
#include "ui/list_view.h"

namespace segora {
namespace {

using testing::BlockLeakCheck;
using testing::MakeFilledCanvas;
using testing::MakeImage24;
using testing::PixelAt;

// The ground colour of the test canvases. Pattern always puts 200 in one channel and none of the
// marker's bytes has that value, so a pixel that still reads as the marker was not drawn from a
// Pattern image.
constexpr uint32_t kMarker = 0x123456;

// Each coordinate has a channel of its own, so one pixel read back tells which source pixel landed
// there: source pixel 3, 1 is MakeColour(13, 21, 200). A shifted, mirrored or transposed copy
// therefore fails the comparison.
uint32_t Pattern(int x, int y) {
  return MakeColour(10 + x, 20 + y, 200);
}

// ---- DrawImageCentred -----------------------------------------------------------------------

TEST(DrawImageCentred, CentresWithTruncatedOffsetsNeverNegative) {
  // The rectangle to centre in, the image's size, and the rectangle the call must return. The
  // result has the image's size even where that is larger than rect.
  struct Case {
    ViewRect rect;
    int w, h;
    ViewRect expected;
  } cases[] = {
      {{0, 0, 10, 6}, 4, 2, {3, 2, 7, 4}},
      {{0, 0, 10, 6}, 5, 3, {2, 1, 7, 4}},    // (10 - 5) / 2 = 2, (6 - 3) / 2 = 1
      {{0, 0, 10, 6}, 12, 8, {0, 0, 12, 8}},  // larger: the offsets become 0
      // The offsets, not the coordinates, are raised to 0: (4 - 7) / 2 = -1 gives 5 + 0.
      {{5, 5, 9, 9}, 7, 7, {5, 5, 12, 12}},
      {{20, 0, 24, 4}, 30, 2, {20, 1, 50, 3}},  // (4 - 30) / 2 = -13 gives 20 + 0; 0 + 1
      {{4, 3, 14, 9}, 5, 9, {6, 3, 11, 12}},    // 4 + (10 - 5) / 2 = 6; (6 - 9) / 2 = -1 gives 3
  };
  for (const Case& c : cases) {
    OwnedBlock image(MakeImage24(c.w, c.h, Pattern));
    OwnedBlock canvas(MakeFilledCanvas(40, 16, kMarker));
    ViewRect got;
    {
      // The lock ends with this scope, before PixelAt goes to the canvas through its handle again.
      BlockLock lock(canvas.get());
      got = DrawImageCentred({lock.as<DibHeader>(), 0, 0}, c.rect, image.get());
    }
    EXPECT_EQ(got.left, c.expected.left);
    EXPECT_EQ(got.top, c.expected.top);
    EXPECT_EQ(got.right, c.expected.right);
    EXPECT_EQ(got.bottom, c.expected.bottom);
    // The first pixel fixes the image's position and its diagonal neighbour fixes the direction of
    // both axes. The fifth case reaches x = 50 on a canvas 40 wide, so only its left 20 columns
    // have a place there.
    EXPECT_EQ(PixelAt(canvas.get(), got.left, got.top), Pattern(0, 0));
    EXPECT_EQ(PixelAt(canvas.get(), got.left + 1, got.top + 1), Pattern(1, 1));
    // The cases that start at x = 0 have no canvas pixel to their left to compare.
    if (got.left > 0) {
      EXPECT_EQ(PixelAt(canvas.get(), got.left - 1, got.top), kMarker);
    }
  }
}

TEST(DrawImageCentred, UnreadableImageDrawsNothing) {
  OwnedBlock canvas(MakeFilledCanvas(8, 8, kMarker));
  BlockLock lock(canvas.get());
  // Handle 0 gives no image to read. The result is then an empty rectangle at 0, 0 and not one
  // placed at the 2, 2 that was passed in.
  const ViewRect got = DrawImageCentred({lock.as<DibHeader>(), 0, 0}, {2, 2, 6, 6}, 0);
  EXPECT_EQ(got.left, 0);
  EXPECT_EQ(got.top, 0);
  EXPECT_TRUE(RectIsEmpty(got));
  // 3, 3 lies inside the requested rectangle, so it would have changed if anything had been drawn.
  // The canvas is still locked here and is read through its header.
  EXPECT_EQ(ReadPixel(lock.as<DibHeader>(), 3, 3), kMarker);
}

TEST(DrawImageCentred, CanvasOriginIsAClientPoint) {
  // A canvas for the client rectangle {100, 50, 110, 56}: the image lands at its client place.
  OwnedBlock image(MakeImage24(4, 2, Pattern));
  OwnedBlock canvas(MakeFilledCanvas(10, 6, kMarker));
  {
    BlockLock lock(canvas.get());
    // The two numbers after the header are the client point of the canvas's first pixel. The
    // target rectangle stays in client coordinates, so the drawing has to subtract that point.
    DrawImageCentred({lock.as<DibHeader>(), 100, 50}, {100, 50, 110, 56}, image.get());
  }
  // Centring gives client 100 + (10 - 4) / 2 = 103 and 50 + (6 - 2) / 2 = 52, which is canvas
  // pixel 3, 2 once the origin is taken off.
  EXPECT_EQ(PixelAt(canvas.get(), 3, 2), Pattern(0, 0));
  // The last pixel of the 4 x 2 image, at 3 + 3 and 2 + 1.
  EXPECT_EQ(PixelAt(canvas.get(), 6, 3), Pattern(3, 1));
}

// ---- DrawThumbnail --------------------------------------------------------------------------

TEST(DrawThumbnail, SmallImageAtItsOwnSizeCentredAndFramed) {
  OwnedBlock image(MakeImage24(10, 6, Pattern));
  OwnedBlock canvas(MakeFilledCanvas(40, 30, kMarker));
  ViewRect got;
  {
    BlockLock lock(canvas.get());
    got = DrawThumbnail({lock.as<DibHeader>(), 0, 0}, {0, 0, 40, 30}, image.get());
  }
  // A 10 x 6 image is not enlarged to fill the entry: (40 - 10) / 2 = 15 and (30 - 6) / 2 = 12,
  // and the size stays 10 x 6.
  EXPECT_EQ(got.left, 15);
  EXPECT_EQ(got.top, 12);
  EXPECT_EQ(got.right, 25);
  EXPECT_EQ(got.bottom, 18);
  const uint32_t shadow = SystemColour(kColourButtonShadow);
  EXPECT_EQ(PixelAt(canvas.get(), 15, 12), shadow);  // the frame is on the picture's own pixels
  EXPECT_EQ(PixelAt(canvas.get(), 24, 17), shadow);
  EXPECT_EQ(PixelAt(canvas.get(), 20, 12), shadow);
  // One pixel in from the corner the picture shows again, so the frame is a single pixel wide. The
  // next check does the same at the opposite corner, where 23, 16 is source pixel 8, 4.
  EXPECT_EQ(PixelAt(canvas.get(), 16, 13), Pattern(1, 1));
  EXPECT_EQ(PixelAt(canvas.get(), 23, 16), Pattern(8, 4));
  EXPECT_EQ(PixelAt(canvas.get(), 14, 12), kMarker);  // the rest is the caller's
}

TEST(DrawThumbnail, LargeImageScaledToTheBoxKeepingProportions) {
  BlockLeakCheck leaks;
  // The box is the entry less 6 pixels on each side, and the smaller of the two whole percentages
  // is used for both directions. The scaled picture is then centred in the entry: (200 - 188) / 2
  // = 6 and (100 - 47) / 2 = 26 for the first case, (200 - 22) / 2 = 89 and (100 - 88) / 2 = 6 for
  // the second.
  struct Case {
    int w, h;
    ViewRect entry;
    ViewRect expected;
  } cases[] = {
      // 400 x 100 into 200 x 100 (box 188 x 88): 47 percent, 188 x 47.
      {400, 100, {0, 0, 200, 100}, {6, 26, 194, 73}},
      // 100 x 400 into the same entry: min(188, 22) = 22 percent, 22 x 88.
      {100, 400, {0, 0, 200, 100}, {89, 6, 111, 94}},
  };
  for (const Case& c : cases) {
    // Coordinates run up to 399 here, so they are masked to fit a colour channel. The colours
    // themselves are not compared, because scaling decides which of them remain.
    OwnedBlock image(
        MakeImage24(c.w, c.h, [](int x, int y) { return MakeColour(x & 255, y & 255, 9); }));
    OwnedBlock canvas(MakeFilledCanvas(c.entry.right, c.entry.bottom, kMarker));
    ViewRect got;
    {
      BlockLock lock(canvas.get());
      got = DrawThumbnail({lock.as<DibHeader>(), 0, 0}, c.entry, image.get());
    }
    EXPECT_EQ(got.left, c.expected.left);
    EXPECT_EQ(got.top, c.expected.top);
    EXPECT_EQ(got.right, c.expected.right);
    EXPECT_EQ(got.bottom, c.expected.bottom);
    EXPECT_EQ(PixelAt(canvas.get(), got.left, got.top), SystemColour(kColourButtonShadow));
  }
  // The image and canvas of each case are released at the end of its pass through the loop, so any
  // block still counted here was left behind by DrawThumbnail.
  EXPECT_EQ(leaks.LeakedBlocks(), 0);  // the converted and scaled copies are released
}

TEST(DrawThumbnail, PaletteImagesAreDrawnInTheirColours) {
  // Three bytes for each of 256 entries, so entry 1 begins at byte 3. Entry 0 stays black.
  uint8_t palette[768] = {};
  palette[3] = 250;  // entry 1
  palette[4] = 40;
  palette[5] = 7;
  OwnedBlock image(CreateImage(6, 6, palette, 8));
  {
    BlockLock lock(image.get());
    // In an 8-bit image the value written is a palette index, not a colour.
    WritePixel(lock.as<DibHeader>(), 2, 2, 1);
  }
  OwnedBlock canvas(MakeFilledCanvas(20, 20, kMarker));
  {
    BlockLock lock(canvas.get());
    DrawThumbnail({lock.as<DibHeader>(), 0, 0}, {0, 0, 20, 20}, image.get());
  }
  // The 6 x 6 image starts at (20 - 6) / 2 = 7 both ways. Source pixels 2, 2 and 3, 2 are inside
  // the one-pixel frame, so they show palette entry 1 and entry 0 and not the frame's colour.
  EXPECT_EQ(PixelAt(canvas.get(), 7 + 2, 7 + 2), MakeColour(250, 40, 7));
  EXPECT_EQ(PixelAt(canvas.get(), 7 + 3, 7 + 2), 0u);
}

// ---- DrawListItem ---------------------------------------------------------------------------

// A window with the main dialog's list and logic that draws its entries and drags them.
struct ListLogic {
  // Counts every selection notification of the image list, whether the list box sent it or the
  // drag handling posted it. Tests set it back to 0 to count a single step.
  int selection_changes = 0;
  int swallowed = 0;
};

// The dialog procedure of the test window. The value returned for a mouse event decides who
// handles it: 0 lets the list box act on the event, 1 keeps it from the list box.
int ListHandler(const DialogEvent& event, void* state) {
  auto* logic = static_cast<ListLogic*>(state);
  switch (event.kind) {
    case DialogEventKind::kOwnerDraw:
      return DrawListItem(event.dialog, event.draw);
    case DialogEventKind::kMouse: {
      const int result = ListDrag(event);
      logic->swallowed += result;
      return result;
    }
    case DialogEventKind::kCommand:
      if (event.control == kMainImageList && event.notification == kNotifySelectionChange)
        logic->selection_changes++;
      return 1;
    default:
      return 0;
  }
}

// Pairs the real main dialog's template, and so its control ids and sizes, with the small handler
// above, leaving the rest of the dialog's logic out.
const DialogClass kListDialog{&kMainDialogTemplate, ListHandler};

// Gives each test a headless window whose image list is drawn by DrawListItem and dragged by
// ListDrag. The entries hold real ListItem records, which the fixture creates in AddEntry and
// frees in TearDown.
class ListViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetSettings();
    HeadlessWindow* w = HeadlessFindWindow(&headless, dialog);
    // The window was created from the template alone. The class and the state have to be in place
    // before events arrive, since ListHandler casts the state without checking it.
    w->dialog_class = &kListDialog;
    w->state = &logic;
    // The tests' coordinates depend on this height: entry n covers y from 40 * n to 40 * n + 39.
    ListSetItemHeight(dialog, kMainImageList, 40);
    AttachListDrag(dialog, kMainImageList);
  }
  void TearDown() override {
    while (ListCount(dialog, kMainImageList) > 0) {
      // The order matters: the images go while the record naming them can still be read, then the
      // record's block is fetched and freed, and the entry goes last because its item data is the
      // only way to that block. Working at index 0 lets the remaining entries move up until none
      // is left.
      ReleaseListItem(dialog, kMainImageList, 0);
      uint32_t block = 0;
      if (ListGetItemData(dialog, kMainImageList, 0, &block)) FreeBlock(block);
      ListDelete(dialog, kMainImageList, 0);
    }
    // Detaches the drag handling, so that it does not go on referring to this test's dialog.
    AttachListDrag(0, 0);
    ResetSettings();
  }

  // Appends an entry " " whose record names name and holds image (which the entry then owns).
  void AddEntry(const char* name, ImageHandle image) {
    ListItem item{};
    std::snprintf(item.name, sizeof item.name, "%s", name);
    item.added_image = image;
    // The entry keeps just the handle of this block in its item data. From then on the block
    // belongs to the entry, and with it the image handle copied into the record.
    const BlockHandle block = AllocBlock(kBlockMovable | kBlockZeroInit, sizeof(ListItem));
    {
      BlockLock lock(block);
      std::memcpy(lock.get(), &item, sizeof item);
    }
    const int32_t index = ListInsert(dialog, kMainImageList, -1, " ");
    ASSERT_TRUE(ListSetItemData(dialog, kMainImageList, index, block));
  }

  // Reads the names out of the records, since the list text of every entry is the same blank. A
  // record that cannot be loaded appears as "?" and so fails a comparison of the order.
  std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (int32_t i = 0; i < ListCount(dialog, kMainImageList); ++i) {
      ListItem item;
      names.emplace_back(LoadListItem(&item, dialog, kMainImageList, i) ? item.name : "?");
    }
    return names;
  }

  // The members are initialised in this order: the view exists before it is made current, and the
  // dialog is created in it after that. Destruction runs the other way.
  HeadlessView headless;
  ScopedCurrentView use{HeadlessViewOf(&headless)};
  WindowId dialog = HeadlessCreateWindow(&headless, 0, &kMainDialogTemplate);
  ListLogic logic;
};

TEST_F(ListViewTest, EntryGroundIsWhiteOrShadowAroundTheFramedPicture) {
  g_settings.ShowListLabels = 0;
  AddEntry("C:\\pics\\a.gif", MakeImage24(10, 6, Pattern));
  AddEntry("C:\\pics\\b.gif", MakeImage24(10, 6, Pattern));
  ListSetSelection(dialog, kMainImageList, 1);
  // Entries are 270 x 40 pixels: the 10 x 6 picture sits at 130, 17.
  for (const int32_t index : {0, 1}) {
    // The canvas starts as the marker, so the checks at both far corners show that the entry
    // paints its whole area.
    OwnedBlock canvas(HeadlessDrawItem(&headless, dialog, kMainImageList, index, 0, kMarker));
    ASSERT_TRUE(canvas);
    const uint32_t ground = index == 1 ? SystemColour(kColourButtonShadow) : 0xFFFFFFu;
    EXPECT_EQ(PixelAt(canvas.get(), 0, 0), ground);
    EXPECT_EQ(PixelAt(canvas.get(), 129, 20), ground);
    EXPECT_EQ(PixelAt(canvas.get(), 269, 39), ground);
    // For the selected entry the frame and the ground have the same colour, so only the pixel at
    // 131, 18 tells the picture from its surroundings.
    EXPECT_EQ(PixelAt(canvas.get(), 130, 17), SystemColour(kColourButtonShadow));
    EXPECT_EQ(PixelAt(canvas.get(), 131, 18), Pattern(1, 1));
  }
  EXPECT_TRUE(headless.texts.empty());  // no labels
}

TEST_F(ListViewTest, LabelBoxAndTextAtTheEntrysFoot) {
  g_settings.ShowListLabels = 1;
  AddEntry("C:\\pics\\sunset.gif", MakeImage24(10, 6, Pattern));
  AddEntry("Clipboard image", MakeImage24(4, 4, Pattern));
  OwnedBlock canvas(HeadlessDrawItem(&headless, dialog, kMainImageList, 0, 0, kMarker));
  ASSERT_TRUE(canvas);
  // Text height 13: the box is 4, 40 - 13 - 4, 270 - 4, 40 - 4 = {4, 23, 266, 36}.
  EXPECT_EQ(PixelAt(canvas.get(), 4, 23), 0x000000u);
  // The right and bottom edges are exclusive, so the box's last pixels are 265 and 35. One pixel
  // in from the border it is filled white.
  EXPECT_EQ(PixelAt(canvas.get(), 265, 35), 0x000000u);
  EXPECT_EQ(PixelAt(canvas.get(), 100, 35), 0x000000u);
  EXPECT_EQ(PixelAt(canvas.get(), 5, 24), 0xFFFFFFu);
  EXPECT_EQ(PixelAt(canvas.get(), 200, 30), 0xFFFFFFu);
  EXPECT_EQ(PixelAt(canvas.get(), 3, 30), 0xFFFFFFu);  // ground outside the box
  ASSERT_EQ(headless.texts.size(), 1u);
  const HeadlessText& t = headless.texts[0];
  // Only the part after the last backslash is drawn. The second entry's name has none and appears
  // whole.
  EXPECT_EQ(t.text, "sunset.gif");
  // The text rectangle is the box taken in by 4 at each side and moved up by 1: 4 + 4 = 8, 23 - 1
  // = 22, 266 - 4 = 262, 36 - 1 = 35.
  EXPECT_EQ(t.rect.left, 8);
  EXPECT_EQ(t.rect.top, 22);
  EXPECT_EQ(t.rect.right, 262);
  EXPECT_EQ(t.rect.bottom, 35);
  EXPECT_EQ(t.font, kFontLabel);
  EXPECT_EQ(t.colour, 0x000000u);
  EXPECT_EQ(t.format, kTextSingleLine | kTextVCentre | kTextNoPrefix | kTextEndEllipsis);
  OwnedBlock second(HeadlessDrawItem(&headless, dialog, kMainImageList, 1));
  ASSERT_EQ(headless.texts.size(), 2u);
  EXPECT_EQ(headless.texts[1].text, "Clipboard image");
}

TEST_F(ListViewTest, UnreadableEntryDrawsNothing) {
  ListInsert(dialog, kMainImageList, -1, " ");  // item data 0: no record
  OwnedBlock canvas(HeadlessDrawItem(&headless, dialog, kMainImageList, 0, 0, kMarker));
  ASSERT_TRUE(canvas);
  EXPECT_EQ(PixelAt(canvas.get(), 0, 0), kMarker);
  // The middle of the entry, where a picture would be. Without a record not even the ground is
  // painted.
  EXPECT_EQ(PixelAt(canvas.get(), 135, 20), kMarker);
}

// ---- Dragging -------------------------------------------------------------------------------

class ListDragTest : public ListViewTest {
 protected:
  // Four entries e0 to e3 without images, since dragging concerns only the records. They fill y 0
  // to 159 of the list.
  void SetUp() override {
    ListViewTest::SetUp();
    for (int i = 0; i < 4; ++i) {
      const char name[3] = {'e', static_cast<char>('0' + i), '\0'};
      AddEntry(name, 0);
    }
  }
  std::vector<std::string> Order() { return Names(); }
};

TEST_F(ListDragTest, DroppingReordersAndSelectsTheTargetIndex) {
  struct Case {
    int32_t from, to;
    std::vector<std::string> order;
    // Counted in the new order. Going from 0 to 2, e0 is put before e2 and its old place closes
    // up, giving e1 e0 e2 e3: index 2 is now e2, the entry dropped on, while the moved one is at
    // 1. Going up, nothing shifts before the target, so the index is the moved entry's own.
    int32_t selected;  // index
  } cases[] = {
      {0, 2, {"e1", "e0", "e2", "e3"}, 2},  // moving down: above the entry dropped on
      {3, 1, {"e0", "e3", "e1", "e2"}, 1},  // moving up: the moved entry is selected
      {0, 3, {"e1", "e2", "e0", "e3"}, 3},  {2, 0, {"e2", "e0", "e1", "e3"}, 0},
      {1, 1, {"e0", "e1", "e2", "e3"}, 1},   // released over the source: the press selected it
      {2, -1, {"e0", "e1", "e2", "e3"}, 2},  // released outside every entry
  };
  for (const Case& c : cases) {
    // Every case needs the original order, so the fixture is emptied and filled again. The regular
    // TearDown then clears the last case.
    TearDown();
    SetUp();
    ASSERT_TRUE(HeadlessDragListEntry(&headless, dialog, kMainImageList, c.from, c.to));
    EXPECT_EQ(Order(), c.order) << c.from << " -> " << c.to;
    EXPECT_EQ(ListSelection(dialog, kMainImageList), c.selected) << c.from << " -> " << c.to;
    EXPECT_EQ(ListCount(dialog, kMainImageList), 4);
    // Whether or not the drop moved anything, the release leaves no source, no mouse capture and
    // the ordinary cursor.
    EXPECT_EQ(ListDragSource(), -1);
    EXPECT_EQ(headless.capture_window, 0u);
    EXPECT_EQ(headless.cursor, kCursorArrow);
  }
}

TEST_F(ListDragTest, PressNotifiesAndOnlyAnAlreadySelectedEntryIsSwallowed) {
  // A press on an unselected entry goes on to the list box, which selects it and notifies; the
  // drag handling posts its own notification as well.
  EXPECT_EQ(HeadlessListMouse(&headless, dialog, kMainImageList, kMouseLeftDown, 10, 50), 0);
  EXPECT_EQ(ListSelection(dialog, kMainImageList), 1);
  // One notification from the list box and one posted by the drag handling.
  EXPECT_EQ(logic.selection_changes, 2);
  // The dialog holds the capture, so that moves and the release still arrive when the mouse is
  // outside the list.
  EXPECT_EQ(headless.capture_window, dialog);
  HeadlessListMouse(&headless, dialog, kMainImageList, kMouseLeftUp, 10, 50);
  // A press on the selected entry is swallowed: no re-selection, only the posted notification.
  logic.selection_changes = 0;
  EXPECT_EQ(HeadlessListMouse(&headless, dialog, kMainImageList, kMouseLeftDown, 10, 50), 1);
  EXPECT_EQ(logic.selection_changes, 1);
  // Dragging from it works as from any other entry.
  HeadlessListMouse(&headless, dialog, kMainImageList, kMouseMove, 10, 130);
  // y = 130 is in entry 3 (120 to 159), so e1 is put before e3.
  HeadlessListMouse(&headless, dialog, kMainImageList, kMouseLeftUp, 10, 130);
  EXPECT_EQ(Order(), (std::vector<std::string>{"e0", "e2", "e1", "e3"}));
  EXPECT_EQ(ListSelection(dialog, kMainImageList), 3);  // the entry it was dropped on
}

TEST_F(ListDragTest, PressOutsideEveryEntryStartsNoDrag) {
  // The four entries end at y = 160, so 300 is below them all.
  EXPECT_EQ(HeadlessListMouse(&headless, dialog, kMainImageList, kMouseLeftDown, 10, 300), 0);
  EXPECT_EQ(ListDragSource(), -1);
  EXPECT_EQ(headless.capture_window, 0u);
  EXPECT_EQ(logic.selection_changes, 1);  // the posted one; the list box found no entry
  // Without a source the drag handling passes moves and the release on, even over an entry.
  EXPECT_EQ(HeadlessListMouse(&headless, dialog, kMainImageList, kMouseMove, 10, 20), 0);
  EXPECT_EQ(HeadlessListMouse(&headless, dialog, kMainImageList, kMouseLeftUp, 10, 20), 0);
  EXPECT_EQ(Order(), (std::vector<std::string>{"e0", "e1", "e2", "e3"}));
}

TEST_F(ListDragTest, MovesInsideTheSourceGoToTheListThenTheCursorShowsTheDrag) {
  HeadlessListMouse(&headless, dialog, kMainImageList, kMouseLeftDown, 10, 45);
  EXPECT_EQ(HeadlessListMouse(&headless, dialog, kMainImageList, kMouseMove, 12, 50), 0);
  EXPECT_EQ(headless.cursor, kCursorArrow);
  // y = 90 is in entry 2, while the press at 45 and the first move to 50 were both in entry 1.
  // Leaving the source is what starts the visible drag.
  EXPECT_EQ(HeadlessListMouse(&headless, dialog, kMainImageList, kMouseMove, 12, 90), 1);
  EXPECT_EQ(headless.cursor, kDragCursorId);
  // Once it has left the source, even a move back over it is the drag's.
  EXPECT_EQ(HeadlessListMouse(&headless, dialog, kMainImageList, kMouseMove, 12, 50), 1);
  // Left of the list there is no entry to drop on. The move still belongs to the drag, and only
  // the cursor tells that a release here changes nothing.
  EXPECT_EQ(HeadlessListMouse(&headless, dialog, kMainImageList, kMouseMove, -5, 50), 1);
  EXPECT_EQ(headless.cursor, kCursorNotAllowed);
  EXPECT_EQ(HeadlessListMouse(&headless, dialog, kMainImageList, kMouseLeftUp, -5, 50), 0);
  EXPECT_EQ(headless.cursor, kCursorArrow);
  EXPECT_EQ(Order(), (std::vector<std::string>{"e0", "e1", "e2", "e3"}));
}

TEST_F(ListDragTest, FailedCopyKeepsEveryEntryOnce) {
  // The two ways the copy can fail: no new entry at all, or a new entry that cannot be given its
  // record. The second must not leave the bare entry behind, which would show as a fifth name "?".
  // Each hook is cleared before the next, and the unchanged order serves as the next start.
  for (int* hook : {&headless.fail_list_insert, &headless.fail_list_set_data}) {
    *hook = 1;
    HeadlessDragListEntry(&headless, dialog, kMainImageList, 0, 2);
    *hook = 0;
    EXPECT_EQ(Order(), (std::vector<std::string>{"e0", "e1", "e2", "e3"}));
  }
}

TEST_F(ListDragTest, EventsOfOtherControlsAreLeftAlone) {
  DialogEvent event{};
  event.kind = DialogEventKind::kMouse;
  event.dialog = dialog;
  // This event has the right kind but another control's id, and the one below has the list's id
  // but the wrong kind. Both must match before ListDrag acts.
  event.control = 108;
  event.mouse = {kMouseLeftDown, 10, 10, 10, 10};
  EXPECT_EQ(ListDrag(event), 0);
  event.control = kMainImageList;
  event.kind = DialogEventKind::kCommand;
  EXPECT_EQ(ListDrag(event), 0);
  EXPECT_EQ(headless.capture_window, 0u);
}

}  // namespace
}  // namespace segora
