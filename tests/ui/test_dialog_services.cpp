// SPDX-License-Identifier: MIT
// Dialog services: help through the host, choice combos, ranged edits, the three button looks,
// colour swatches, the textured background, static colouring, the emblem and the About box.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "image/palette.h"
#include "resources/bitmaps.h"
#include "resources/dialog_templates.h"
#include "settings/settings.h"
#include "settings/settings_table.h"
#include "support/fixtures.h"
#include "ui/dialog_services.h"
#include "ui/dialog_test_support.h"
#include "ui/draw/button_looks.h"
#include "ui/draw/items.h"
#include "ui/headless/headless_view.h"

namespace segora {
namespace {

using testing::BlockLeakCheck;
using testing::MakeFilledCanvas;
using testing::PixelAt;
using testing::RecordingHost;
using testing::UseRecordingHost;

constexpr uint32_t kMarker = 0x123456;  // what the canvases hold before drawing
constexpr uint32_t kFace = 0xC0C0C0;
constexpr uint32_t kShadow = 0x808080;
constexpr uint32_t kHighlight = 0xFFFFFF;
constexpr uint32_t kDarkShadow = 0x404040;
constexpr uint32_t kLight = 0xDFDFDF;
// The values are positional: face, shadow, highlight, dark shadow, light. A changed field order in
// ButtonColours would still compile and quietly swap the colours that the pixel checks below
// expect.
constexpr ButtonColours kColours{kFace, kShadow, kHighlight, kDarkShadow, kLight};

// Equal channels make the result independent of the red and blue byte order, so gradient steps can
// be written as plain levels. kFace is Grey(192) and kShadow is Grey(128).
uint32_t Grey(int v) {
  return MakeColour(v, v, v);
}

// The member order matters: the current view is taken from headless, and the window is created in
// it, so headless has to be declared first and is destroyed last. The members are built before
// SetUp runs, so the window already exists when the settings are reset.
class ServicesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetSettings();
    SetDialogHost(nullptr);
  }
  void TearDown() override {
    // Tests hand over the context of a RecordingHost that is local to the test body. That host is
    // gone by the time this runs, so the pointer is cleared here before a later test could reach
    // it.
    SetDialogHost(nullptr);
    ResetSettings();
  }

  HeadlessView headless;
  // Calls such as GetControlText and ShowHelp take a window but no view. They reach this headless
  // view because it is the current one for the life of the fixture.
  ScopedCurrentView use{HeadlessViewOf(&headless)};
  WindowId window = HeadlessCreateWindow(&headless, 0, nullptr);
};

// ---- Help -----------------------------------------------------------------------------------

TEST_F(ServicesTest, HelpGoesToTheHostWithDocumentAndTopic) {
  RecordingHost host;
  UseRecordingHost use_host(&host);
  SetDialogHost(&host.context);
  const std::string long_topic(300, 'T');
  // An empty and a null topic both give the bare document name without a '#'. The long topic
  // checks the cut at 260 characters: "SGRWIPE3.HTML#" takes 14 of them, so 246 of the 300 letters
  // remain.
  struct Case {
    const char* topic;
    std::string reference;
  } cases[] = {
      {"ADVANCED", "SGRWIPE3.HTML#ADVANCED"},
      {"", "SGRWIPE3.HTML"},
      {nullptr, "SGRWIPE3.HTML"},
      {long_topic.c_str(), ("SGRWIPE3.HTML#" + long_topic).substr(0, 260)},
  };
  for (const Case& c : cases) {
    host.help.clear();
    EXPECT_EQ(ShowHelp(window, c.topic), 1);
    ASSERT_EQ(host.help.size(), 1u);
    EXPECT_EQ(host.help[0], c.reference);
  }
  // The failure message belongs to failed requests, so four answered ones must leave no message
  // behind.
  EXPECT_TRUE(headless.messages.empty());
}

TEST_F(ServicesTest, HelpFailureShowsTheMessage) {
  RecordingHost host;
  UseRecordingHost use_host(&host);
  // Here the host exists but reports failure. The second half of the test removes the host
  // instead, and both ways must end in a result of 0 and one message each, which gives the two
  // messages counted below.
  host.help_result = 0;
  SetDialogHost(&host.context);
  EXPECT_EQ(ShowHelp(window, "OVERRIDE"), 0);
  SetDialogHost(nullptr);  // no host at all
  EXPECT_EQ(ShowHelp(window, nullptr), 0);
  ASSERT_EQ(headless.messages.size(), 2u);
  for (const HeadlessMessage& m : headless.messages) {
    EXPECT_EQ(m.text, "There has been an error displaying the Help document.");
    EXPECT_EQ(m.owner, window);
  }
}

TEST_F(ServicesTest, ColourRequestCarriesThePaletteAndTheColours) {
  RecordingHost host;
  UseRecordingHost use_host(&host);
  // The palette sent with the request follows this setting. It has to match the last argument of
  // StandardPalette below, or the two palettes would be built from different choices.
  g_settings.TransitionPalette = 1;
  host.colour_answer = 0x00332211;
  // The variable works in both directions: its value on entry travels in the request as the
  // starting colour, and an accepted answer replaces it.
  uint32_t colour = 0x00ABCDEF;
  ASSERT_EQ(ChooseColourFromHost(&host.context, window, 0x0010203, &colour), 1);
  EXPECT_EQ(colour, 0x00332211u);
  ASSERT_EQ(host.colour_requests.size(), 1u);
  // Size, version and depth are checked as numbers because the host reads the request as a plain
  // structure and depends on these exact values.
  const ColourRequest& r = host.colour_requests[0];
  EXPECT_EQ(r.size, static_cast<int32_t>(sizeof(ColourRequest)));
  EXPECT_EQ(r.version, 4096);
  EXPECT_EQ(r.depth, 24);
  EXPECT_EQ(r.reference, 0x0010203u);
  EXPECT_EQ(r.colour, 0x00ABCDEFu);
  EXPECT_EQ(r.owner, window);
  // 256 entries of three bytes each make 768 bytes.
  uint8_t expected[768];
  StandardPalette(expected, nullptr, 1);
  EXPECT_EQ(host.colour_palettes[0], std::vector<uint8_t>(expected, expected + 768));
  // A cancelled choice leaves the colour alone; no host, no request.
  host.colour_answer.reset();
  // With the answer reset the host is still asked but gives no colour, so the call returns 0 and
  // the earlier 0x00332211 must survive.
  EXPECT_EQ(ChooseColourFromHost(&host.context, window, 0, &colour), 0);
  EXPECT_EQ(colour, 0x00332211u);
  EXPECT_EQ(ChooseColourFromHost(nullptr, window, 0, &colour), 0);
  // The accepted and the cancelled choice each reached the host. The call with a null host added
  // nothing, so the count stays at two.
  EXPECT_EQ(host.colour_requests.size(), 2u);
}

// ---- Choice combos and ranged edits ---------------------------------------------------------

TEST_F(ServicesTest, FillChoiceComboSkipsEmptyEntries) {
  ASSERT_TRUE(HeadlessAddControl(&headless, window, 119, ControlKind::kComboBox));
  const std::string long_entry(300, 'x');
  // Runs of separators produce no blank entries: "a;;b;" gives two. An entry of 300 characters is
  // cut to 260, and the one after it is still read from behind the separator, so "y" arrives
  // whole.
  struct Case {
    std::string choices;
    std::vector<std::string> entries;
  } cases[] = {
      {"a;;b;", {"a", "b"}},
      {"", {}},
      {";;;", {}},
      {"Still;Track horizontal;Track vertical", {"Still", "Track horizontal", "Track vertical"}},
      {long_entry + ";y", {std::string(260, 'x'), "y"}},
  };
  for (const Case& c : cases) {
    // The stale entry proves that filling empties the combo first. This matters most for "" and
    // ";;;", where no new entry is added and the list must still end up empty.
    ComboAdd(window, 119, "left over");
    EXPECT_EQ(FillChoiceCombo(window, 119, c.choices.c_str()),
              static_cast<int32_t>(c.entries.size()))
        << c.choices;
    EXPECT_EQ(HeadlessFindControl(&headless, window, 119)->items, c.entries) << c.choices;
  }
}

TEST_F(ServicesTest, ClampedEditsFollowTheirUpDownText) {
  ASSERT_TRUE(HeadlessAddControl(&headless, window, 122, ControlKind::kEdit));
  // An edit and its up-down are paired by number: the up-down's id is the edit's id plus 10000.
  // The clamping functions are given 122 and find the range in the text of 10122.
  ASSERT_TRUE(HeadlessAddControl(&headless, window, 10122, ControlKind::kUpDown));
  // The text holds minimum, maximum and position, and parts that can't be read fall back to 0 and
  // 100. So "garbage" cuts 150 to 100, and "5" sets just the minimum, which lifts 2 to 5. When the
  // limits are reversed the maximum decides: 7 against "10,5,0" shows 5.
  struct SetCase {
    const char* range;
    int32_t value;
    const char* shown;
  } set_cases[] = {
      {"1,16,6", 999, "16"}, {"1,16,6", -5, "1"}, {"garbage", 150, "100"},       {"", -3, "0"},
      {"5", 2, "5"},         {"10,5,0", 7, "5"},  {"1,10000,100", 5000, "5000"},
  };
  char text[32];
  for (const SetCase& c : set_cases) {
    SetControlText(window, 10122, c.range);
    SetClampedEditValue(window, 122, c.value);
    GetControlText(window, 122, text, sizeof text);
    EXPECT_STREQ(text, c.shown) << c.range << " " << c.value;
  }
  // Text without a number counts as 0 and is then clamped, so "" gives the minimum 1 and not the
  // position 6. 3000000000 doesn't fit a signed 32-bit value but still counts as large and gives
  // 16, while 99999999999 exceeds 32 bits altogether and ends at the minimum. Spaces around a
  // number are ignored.
  struct ReadCase {
    const char* range;
    const char* typed;
    int32_t value;
  } read_cases[] = {
      {"1,16,6", "999", 16},
      {"1,16,6", "", 1},
      {"1,16,6", "abc", 1},
      {"1,16,6", "3000000000", 16},
      {"1,16,6", "99999999999", 1},
      {"-50,50,0", "-20", -20},
      {"-50,50,0", "-80", -50},
      {"0,359,45", " 7 ", 7},
      {"x", "250", 100},
  };
  for (const ReadCase& c : read_cases) {
    SetControlText(window, 10122, c.range);
    SetControlText(window, 122, c.typed);
    EXPECT_EQ(ClampedEditValue(window, 122), c.value) << c.range << " '" << c.typed << "'";
  }
}

TEST_F(ServicesTest, UpDownTextSetsRangeAndPositionOnlyWhenGiven) {
  ASSERT_TRUE(HeadlessAddControl(&headless, window, 10103, ControlKind::kUpDown));
  HeadlessControl* c = HeadlessFindControl(&headless, window, 10103);
  // The position is not forced into the range: the last case puts it at 20 while the range stays
  // at 3 to 9.
  struct Case {
    const char* text;
    int32_t minimum, maximum, position;
  } cases[] = {
      {"1,1000,100", 1, 1000, 100},
      {"0,1000", 0, 1000, 7},      // no position: it stays
      {"", 3, 9, 7},               // nothing readable: range and position stay
      {"-32767,50,20", 3, 9, 20},  // the "unread" minimum leaves the range alone
  };
  for (const Case& k : cases) {
    // The starting values 3, 9 and 7 are set again for each case, so a field that ApplyUpDownText
    // leaves alone can be told from one it wrote, and no case inherits the result of the one
    // before.
    c->minimum = 3;
    c->maximum = 9;
    c->position = 7;
    c->text = k.text;
    ApplyUpDownText(window, 10103);
    EXPECT_EQ(c->minimum, k.minimum) << k.text;
    EXPECT_EQ(c->maximum, k.maximum) << k.text;
    EXPECT_EQ(c->position, k.position) << k.text;
  }
}

// The name starts after the last backslash, slash or drive colon. Text without any of these comes
// back whole, and a path that ends in a separator gives an empty string rather than the folder's
// name.
TEST(FileNamePart, DropsDriveAndFolders) {
  EXPECT_STREQ(FileNamePart("C:\\pics\\sunset.gif"), "sunset.gif");
  EXPECT_STREQ(FileNamePart("/home/u/a.png"), "a.png");
  EXPECT_STREQ(FileNamePart("C:x.bmp"), "x.bmp");
  EXPECT_STREQ(FileNamePart("Clipboard image"), "Clipboard image");
  EXPECT_STREQ(FileNamePart("dir\\"), "");
}

// ---- Button looks ---------------------------------------------------------------------------

struct PixelCase {
  int x, y;
  uint32_t colour;
};

// The checks use EXPECT, so one wrong pixel doesn't hide the others, and the label with the
// coordinates tells which look and state failed.
void ExpectPixels(ImageHandle canvas, const std::vector<PixelCase>& cases, const char* what) {
  for (const PixelCase& c : cases)
    EXPECT_EQ(PixelAt(canvas, c.x, c.y), c.colour) << what << " at " << c.x << "," << c.y;
}

TEST(ButtonLooks, LookValuesMapToLooks) {
  // Look values outside 0 to 3 fall back to look 1, negative ones included. Look 0 is a valid
  // choice of its own and must not be caught by that fallback.
  const int32_t values[] = {0, 1, 2, 3, 4, 5, -1};
  const int looks[] = {0, 1, 2, 3, 1, 1, 1};
  for (size_t i = 0; i < std::size(values); ++i)
    EXPECT_EQ(ButtonLookNumber(values[i]), looks[i]) << values[i];
}

TEST(ButtonLooks, LookOneBandsAndCorners) {
  // Line i of a band with n lines has the level from + (to - from) x i / n, truncated, so the end
  // colour itself is never reached: the fourth top row is 255 - 63 x 3 / 4 = 207.75, drawn as 207.
  // Where bands overlap, (0, 1) shows the left band over the top one, and (0, 6) the bottom band
  // over the left one.
  OwnedBlock image(MakeFilledCanvas(10, 8, kMarker));
  {
    // The inner block ends the lock before the pixels are read back through the image handle.
    BlockLock lock(image.get());
    const ViewRect text =
        DrawButtonLookPixels({lock.as<DibHeader>(), 0, 0}, {0, 0, 10, 8}, 1, false, kColours);
    EXPECT_EQ(text.left, 0);
    EXPECT_EQ(text.top, 0);
    EXPECT_EQ(text.right, 10);
    // The text area is one row shorter than the button, 7 instead of 8, which lifts vertically
    // centred text slightly.
    EXPECT_EQ(text.bottom, 7);
  }
  // Top band highlight->face in 4 rows: 255, 239, 223, 207; bottom band face->shadow: 192, 176,
  // 160, 144; left band 2 columns highlight->face: 255, 223; right band 3 columns face->shadow:
  // 192, 170, 149; corners and the pixel 2 below the top-right corner in the face colour.
  ExpectPixels(image.get(),
               {{5, 0, Grey(255)}, {5, 1, Grey(239)}, {5, 2, Grey(223)}, {5, 3, Grey(207)},
                {5, 4, Grey(192)}, {5, 5, Grey(176)}, {5, 6, Grey(160)}, {5, 7, Grey(144)},
                {0, 1, Grey(255)}, {1, 3, Grey(223)}, {0, 6, Grey(160)}, {7, 3, Grey(192)},
                {8, 3, Grey(170)}, {9, 4, Grey(149)}, {9, 6, Grey(160)}, {0, 0, kFace},
                {9, 0, kFace},     {0, 7, kFace},     {9, 7, kFace},     {9, 2, kFace}},
               "look 1");
}

TEST(ButtonLooks, LookOnePressedShiftsTheBands) {
  OwnedBlock image(MakeFilledCanvas(10, 8, kMarker));
  {
    BlockLock lock(image.get());
    const ViewRect text =
        DrawButtonLookPixels({lock.as<DibHeader>(), 0, 0}, {0, 0, 10, 8}, 1, true, kColours);
    // The text moves with the bands, 2 to the right and 2 down, so the bottom goes from 7 to 9,
    // one row beyond the button's own rectangle.
    EXPECT_EQ(text.left, 2);
    EXPECT_EQ(text.top, 2);
    EXPECT_EQ(text.bottom, 9);
  }
  // The two rows and columns the shift opens up are filled with the shadow colour. The first top
  // row (255) is now at y = 2 and the first bottom row (192) at y = 6, so the bottom band's last
  // two rows, 160 and 144, fall outside the button. The face-coloured corner pixels do not move.
  ExpectPixels(image.get(),
               {{5, 0, kShadow},
                {5, 1, kShadow},
                {0, 4, kShadow},
                {1, 6, kShadow},
                {5, 2, Grey(255)},
                {5, 3, Grey(239)},
                {2, 3, Grey(255)},
                {3, 4, Grey(223)},
                {5, 6, Grey(192)},
                {5, 7, Grey(176)},
                {9, 4, Grey(192)},
                {0, 0, kFace},
                {9, 7, kFace},
                {9, 2, kFace}},
               "look 1 pressed");
}

TEST(ButtonLooks, LookTwoGradientAndBevel) {
  for (const bool pressed : {false, true}) {
    OwnedBlock image(MakeFilledCanvas(8, 6, kMarker));
    // Declared outside the block because it is checked after the lock has ended.
    ViewRect text;
    {
      BlockLock lock(image.get());
      text = DrawButtonLookPixels({lock.as<DibHeader>(), 0, 0}, {0, 0, 8, 6}, 2, pressed, kColours);
    }
    // Pressing swaps the two bevel colours, which makes the edge look sunken. The bevel is two
    // pixels wide on each side, which leaves 8 - 4 by 6 - 4 pixels for the gradient.
    const uint32_t light = pressed ? kShadow : kHighlight;
    const uint32_t dark = pressed ? kHighlight : kShadow;
    // The inner 4 x 2 gradient: highlight->shadow is 255, 191 (reversed while pressed).
    const uint32_t first = pressed ? Grey(128) : Grey(255);
    // Both directions meet at the same level: 255 - 63.5 is truncated to 191, and 128 + 63 is 191
    // too. With two gradient rows it is therefore the first row that tells the pressed state
    // apart.
    const uint32_t second = pressed ? Grey(128 + 127 / 2) : Grey(191);
    ExpectPixels(image.get(),
                 {{3, 0, light},
                  {0, 2, light},
                  {1, 2, light},
                  {3, 1, light},
                  {0, 4, light},
                  {7, 3, dark},
                  {3, 5, dark},
                  {6, 3, dark},
                  {3, 4, dark},
                  {1, 5, dark},
                  {3, 2, first},
                  {3, 3, second},
                  {0, 0, kFace},
                  {7, 0, kFace},
                  {0, 5, kFace},
                  {7, 5, kFace},
                  {1, 4, kMarker}},  // the end points the bevel lines leave out
                 pressed ? "look 2 pressed" : "look 2");
    EXPECT_EQ(text.left, 0);
    // Look 2 moves its text down by 2 when pressed but not sideways, unlike look 1, which moves it
    // both ways.
    EXPECT_EQ(text.top, pressed ? 2 : 0);
  }
}

TEST(ButtonLooks, LookThreeSplitGradientBorderAndUntouchedCorners) {
  // The one-pixel border covers the first and last gradient rows, so 255 and 185 can't be seen and
  // the readable levels start with 229 in row 1. Row 5 is the first of the lower part, where the
  // level jumps from 153 up to 159.
  OwnedBlock image(MakeFilledCanvas(6, 10, kMarker));
  {
    BlockLock lock(image.get());
    DrawButtonLookPixels({lock.as<DibHeader>(), 0, 0}, {0, 0, 6, 10}, 3, false, kColours);
  }
  // Split at 10 x 55 / 100 = 5: highlight->shadow 255, 229, 204, 178, 153; then the lightened
  // dark shadow 64 x 128 / 255 + 127 = 159 to face: 159, 165, 172, 178, 185.
  ExpectPixels(image.get(),
               {{2, 1, Grey(229)},
                {2, 2, Grey(204)},
                {2, 4, Grey(153)},
                {2, 5, Grey(159)},
                {2, 6, Grey(165)},
                {2, 8, Grey(178)},
                {2, 0, kShadow},
                {2, 9, kShadow},
                {0, 3, kShadow},
                {5, 3, kShadow},
                {0, 0, kMarker},
                {5, 0, kMarker},
                {0, 9, kMarker},
                {5, 9, kMarker}},
               "look 3");
}

TEST_F(ServicesTest, ButtonLookThroughTheViewDrawsTextInTheRightColour) {
  ASSERT_TRUE(HeadlessAddControl(&headless, window, 1, ControlKind::kPushButton));
  HeadlessControl* button = HeadlessFindControl(&headless, window, 1);
  button->rect = {0, 0, 20, 10};
  button->text = "OK";
  SetButtonLookValue(0);
  EXPECT_EQ(ButtonLook(window, 1), 0);  // look 0: the system's buttons
  EXPECT_FALSE(button->owner_draw);
  // 5 is not a look of its own and maps to look 1. ButtonLook then hands the button over to owner
  // drawing, while a control that doesn't exist gives 0.
  SetButtonLookValue(5);
  EXPECT_EQ(ButtonLook(window, 1), 1);
  EXPECT_EQ(ButtonLook(window, 77), 0);  // no such control
  EXPECT_TRUE(button->owner_draw);

  // The state combines pressed and disabled, so one drawing covers both effects: the moved text
  // and the shadow-coloured text. The canvas field starts as 0 and is filled in once the image
  // exists.
  OwnerDrawRequest request{1, 0, kDrawSelected | kDrawDisabled, {0, 0, 20, 10}, 0};
  OwnedBlock canvas(MakeFilledCanvas(20, 10, kMarker));
  request.canvas = canvas.get();
  ASSERT_EQ(DrawButtonLook(window, request), 1);
  ASSERT_EQ(headless.texts.size(), 1u);
  const HeadlessText& t = headless.texts[0];
  EXPECT_EQ(t.text, "OK");
  EXPECT_EQ(t.colour, SystemColour(kColourButtonShadow));  // disabled
  EXPECT_EQ(t.rect.left, 2);                               // look 1 (from value 5) pressed
  // The height of 10, less the one row look 1 leaves out, plus the pressed shift of 2 gives 11.
  EXPECT_EQ(t.rect.bottom, 11);
  EXPECT_EQ(t.format, kTextCentre | kTextVCentre | kTextSingleLine);
  EXPECT_EQ(PixelAt(canvas.get(), 5, 0), SystemColour(kColourButtonShadow));
  SetButtonLookValue(0);
  // With look 0 the request is declined, so the caller learns that nothing here draws the button.
  EXPECT_EQ(DrawButtonLook(window, request), 0);
}

// ---- Colour swatches ------------------------------------------------------------------------

TEST(Swatches, TextIsWhiteOnDarkAndBlackOnLight) {
  // The two greens lie on either side of the limit: 0xDA still gets white text and 0xDC gets
  // black, so a brightness of exactly 128 counts as dark. Colours are 0x00BBGGRR, which makes
  // 0x0000FF red.
  struct Case {
    uint32_t colour;
    uint32_t text;
  } cases[] = {
      {0x000000, 0xFFFFFF}, {0xCCCCCC, 0x000000}, {0x00DA00, 0xFFFFFF},  // brightness 128
      {0x00DC00, 0x000000}, {0xFFFFFF, 0x000000}, {0x0000FF, 0xFFFFFF},
  };
  for (const Case& c : cases) EXPECT_EQ(SwatchTextColour(c.colour), c.text) << std::hex << c.colour;
}

TEST(Swatches, SwatchLeavesThreeColumnsAndRowsAndDrawsTheEdge) {
  for (const bool pressed : {false, true}) {
    // On 12 x 10 pixels the colour ends before x = 9 and y = 7. Column 9 and row 7 show the face,
    // and the last two columns and rows hold the edge. The edge has an outer and an inner line,
    // and pressing swaps highlight with dark shadow and light with shadow.
    OwnedBlock image(MakeFilledCanvas(12, 10, kMarker));
    {
      BlockLock lock(image.get());
      DrawSwatchPixels({lock.as<DibHeader>(), 0, 0}, {0, 0, 12, 10}, 0x0000FF, pressed, false,
                       kColours);
    }
    ExpectPixels(image.get(),
                 {{4, 4, 0x0000FF},
                  {8, 6, 0x0000FF},
                  {9, 4, kFace},
                  {4, 7, kFace},
                  {0, 4, pressed ? kDarkShadow : kHighlight},
                  {1, 4, pressed ? kShadow : kLight},
                  {11, 4, pressed ? kHighlight : kDarkShadow},
                  {10, 4, pressed ? kLight : kShadow},
                  {4, 9, pressed ? kHighlight : kDarkShadow},
                  {4, 8, pressed ? kLight : kShadow}},
                 pressed ? "sunken" : "raised");
  }
}

TEST(Swatches, FocusFrameIsDottedInsideTheButton) {
  // The frame inverts what is below it instead of painting a fixed colour, so red 0x0000FF turns
  // into 0xFFFF00. The dots alternate with gaps that keep the swatch colour.
  OwnedBlock image(MakeFilledCanvas(12, 10, kMarker));
  {
    BlockLock lock(image.get());
    DrawSwatchPixels({lock.as<DibHeader>(), 0, 0}, {0, 0, 12, 10}, 0x0000FF, false, true, kColours);
  }
  // The frame 4 in from left and right, 3 from the top, 4 from the bottom: {4, 3, 8, 6}.
  EXPECT_EQ(PixelAt(image.get(), 4, 3), 0xFFFF00u);  // inverted
  EXPECT_EQ(PixelAt(image.get(), 5, 3), 0x0000FFu);  // the dot's gap
  EXPECT_EQ(PixelAt(image.get(), 6, 3), 0xFFFF00u);
  EXPECT_EQ(PixelAt(image.get(), 5, 4), 0x0000FFu);  // inside the frame
}

TEST_F(ServicesTest, DrawColourSwatchChoosesItsColourAndText) {
  ASSERT_TRUE(HeadlessAddControl(&headless, window, 107, ControlKind::kOwnerDrawButton));
  HeadlessControl* button = HeadlessFindControl(&headless, window, 107);
  button->rect = {0, 0, 12, 10};
  button->text = "255,0,0";
  uint8_t palette[768] = {};
  palette[3] = 10;  // entry 1: red 10, green 20, blue 30
  palette[4] = 20;
  palette[5] = 30;
  // The depth decides how the colour is read: at 24 bits it is the colour itself, at 8 bits it is
  // a palette index, so 1 selects the bytes from offset 3. A disabled button shows the plain face
  // and no text, which leaves its two text positions unused.
  struct Case {
    uint32_t state;
    uint32_t colour;
    int depth;
    uint32_t swatch;
    size_t texts;
    int32_t text_left, text_top;
  } cases[] = {
      {0, 0x0000FF, 24, 0x0000FF, 1, 0, 4},
      {kDrawSelected, 0x0000FF, 24, 0x0000FF, 1, -2, 3},
      {0, 1, 8, MakeColour(10, 20, 30), 1, 0, 4},
      {kDrawDisabled, 0x0000FF, 24, SystemColour(kColourButtonFace), 0, 0, 0},
  };
  for (const Case& c : cases) {
    headless.texts.clear();
    OwnedBlock canvas(MakeFilledCanvas(12, 10, kMarker));
    const OwnerDrawRequest request{107, 0, c.state, {0, 0, 12, 10}, canvas.get()};
    // The request counts as handled in all four states, also when the button is disabled and just
    // the face is drawn.
    EXPECT_EQ(DrawColourSwatch(window, request, palette, c.colour, c.depth), 1);
    EXPECT_EQ(PixelAt(canvas.get(), 4, 4), c.swatch);
    ASSERT_EQ(headless.texts.size(), c.texts);
    // Without text there is no first entry to look at, so the checks below must be skipped.
    if (c.texts == 0) continue;
    EXPECT_EQ(headless.texts[0].text, "255,0,0");
    // The text colour has to follow the colour actually shown. For the palette case that is the
    // looked-up entry, not the index 1.
    EXPECT_EQ(headless.texts[0].colour, SwatchTextColour(c.swatch));
    EXPECT_EQ(headless.texts[0].rect.left, c.text_left);
    EXPECT_EQ(headless.texts[0].rect.top, c.text_top);
  }
}

// ---- Background and labels ------------------------------------------------------------------

TEST(Background, TintIsTheFaceUnlessItIsBright) {
  EXPECT_EQ(BackgroundTint(0xC0C0C0, 0x808080), 0xC0C0C0u);  // brightness 190
  // A bright face is mixed per channel as (face + 2 x shadow) / 3, truncated: (240 + 2 x 160) / 3
  // = 186. The next check uses a shadow with unequal channels, so a mix-up between channels would
  // show.
  EXPECT_EQ(BackgroundTint(0xF0F0F0, 0xA0A0A0), MakeColour(186, 186, 186));
  EXPECT_EQ(BackgroundTint(0xFFFFFF, MakeColour(0, 30, 90)),
            MakeColour(85, (255 + 60) / 3, (255 + 180) / 3));
}

TEST_F(ServicesTest, SolidBackgroundIsThePlainFace) {
  // This window gets a template, which gives the painted background a real size. The canvas has to
  // be large enough for the inner point (300, 200) read below.
  WindowId dialog = HeadlessCreateWindow(&headless, 0, &kAdvancedDialogTemplate);
  g_settings.SolidBackground = 1;
  int handled = 0;
  OwnedBlock canvas(HeadlessPaintBackground(&headless, dialog, &handled));
  EXPECT_EQ(handled, 0);  // a window without logic does not answer
  ASSERT_TRUE(canvas);
  OwnerDrawRequest request{0, 0, 0, {0, 0, 0, 0}, canvas.get()};
  int32_t w = 0;
  int32_t h = 0;
  ASSERT_TRUE(ImageInfo(canvas.get(), &w, &h, nullptr, nullptr));
  // The rectangle can be set only now, because the canvas size is known from ImageInfo and not in
  // advance.
  request.rect = {0, 0, w, h};
  EXPECT_EQ(PaintDialogBackground(dialog, request), 1);
  for (const auto& [x, y] : {std::pair{0, 0}, std::pair{w - 1, h - 1}, std::pair{300, 200}})
    EXPECT_EQ(PixelAt(canvas.get(), x, y), SystemColour(kColourButtonFace));
}

TEST_F(ServicesTest, TexturedBackgroundIsTheTintedTextureTiled) {
  g_settings.SolidBackground = 0;
  headless.system_colours[kColourButtonFace] = 0xF0F0F0;  // bright: tinted towards the shadow
  headless.system_colours[kColourButtonShadow] = 0xA0A0A0;
  // The canvas is larger than the 256 x 256 texture in both directions, so the tiling has to start
  // again to the right and below.
  OwnedBlock canvas(MakeFilledCanvas(300, 270, kMarker));
  const OwnerDrawRequest request{0, 0, 0, {0, 0, 300, 270}, canvas.get()};
  ASSERT_EQ(PaintDialogBackground(window, request), 1);
  // Expected: each palette colour plus (186 - 128), clamped, looked up per pixel.
  OwnedBlock texture(LoadBackgroundTexture());
  uint8_t palette[768];
  ASSERT_TRUE(ImageInfo(texture.get(), nullptr, nullptr, nullptr, palette));
  auto expected = [&](int x, int y) {
    // The texture is a palette image, so its pixel value is an index, and three times the index is
    // the offset of the entry's red byte.
    const uint32_t index = PixelAt(texture.get(), x % 256, y % 256);
    // 186 is the tint that results from the two system colours set above, (240 + 2 x 160) / 3. The
    // shift is therefore +58: a channel of 100 becomes 158, and one of 220 stops at 255.
    auto tint = [](int c) { return std::min(255, std::max(0, c + 186 - 128)); };
    return MakeColour(tint(palette[3 * index]), tint(palette[3 * index + 1]),
                      tint(palette[3 * index + 2]));
  };
  // The points cover the first tile, its last pixel, the tile to the right, the one below, and the
  // corner where both coordinates have wrapped.
  for (const auto& [x, y] : {std::pair{0, 0}, std::pair{255, 255}, std::pair{256, 0},
                             std::pair{299, 269}, std::pair{17, 260}, std::pair{131, 77}}) {
    EXPECT_EQ(PixelAt(canvas.get(), x, y), expected(x, y)) << x << "," << y;
  }
  EXPECT_EQ(PixelAt(canvas.get(), 256, 3), PixelAt(canvas.get(), 0, 3));  // tiles meet
}

TEST(StaticColouring, AnswersStaticsAndCheckBoxesOnly) {
  // The event kind and the control kind must both fit. The last case has a static control but a
  // command event, and it must be left unanswered.
  struct Case {
    DialogEventKind kind;
    ControlKind control;
    int answered;
  } cases[] = {
      {DialogEventKind::kControlColour, ControlKind::kStatic, 1},
      {DialogEventKind::kControlColour, ControlKind::kCheckBox, 1},
      {DialogEventKind::kControlColour, ControlKind::kEdit, 0},
      {DialogEventKind::kControlColour, ControlKind::kPushButton, 0},
      {DialogEventKind::kControlColour, ControlKind::kListBox, 0},
      {DialogEventKind::kCommand, ControlKind::kStatic, 0},
  };
  for (const Case& c : cases) {
    DialogEvent event{};
    event.kind = c.kind;
    event.control_kind = c.control;
    EXPECT_EQ(ColourStaticControl(event), c.answered) << static_cast<int>(c.control);
  }
}

// ---- Emblem ---------------------------------------------------------------------------------

// A window of the About box's template whose logic only draws the emblem.
int DrawEmblemOnly(const DialogEvent& event, void* /*state*/) {
  return event.kind == DialogEventKind::kOwnerDraw ? DrawEmblem(event.dialog, event.draw) : 0;
}
// The window stores the address of this class, so it lives at namespace scope and outlasts the
// windows that use it.
const DialogClass kEmblemOnly{&kAboutBoxTemplate, DrawEmblemOnly};

// The dialog member is initialised after the base class, so the headless view is ready and current
// when the window is created. The window has no logic until SetUp attaches it, and without that no
// one would answer the owner-draw events of HeadlessDrawItem.
class EmblemTest : public ServicesTest {
 protected:
  void SetUp() override {
    ServicesTest::SetUp();
    HeadlessFindWindow(&headless, dialog)->dialog_class = &kEmblemOnly;
  }
  WindowId dialog = HeadlessCreateWindow(&headless, 0, &kAboutBoxTemplate);
  HeadlessControl* emblem() { return HeadlessFindControl(&headless, dialog, kAboutEmblem); }
  // Both the id and the period must match, so a timer 99 that runs at another speed counts as not
  // running.
  bool TimerRuns() {
    for (const HeadlessTimer& t : HeadlessFindWindow(&headless, dialog)->timers)
      if (t.id == 99 && t.period_ms == 60) return true;
    return false;
  }
};

TEST_F(EmblemTest, StartPreparesTheStripResizesAndStartsTimer99) {
  BlockLeakCheck leaks;
  // A copy, because StartEmblem resizes the control in place: the top-left corner stays and the
  // size becomes 52 x 52, a picture of 50 with a border of one pixel on each side.
  const ViewRect before = emblem()->rect;
  ASSERT_EQ(StartEmblem(dialog, kAboutEmblem), 1);
  EXPECT_EQ(emblem()->rect.left, before.left);
  EXPECT_EQ(emblem()->rect.top, before.top);
  EXPECT_EQ(emblem()->rect.right - emblem()->rect.left, 52);
  EXPECT_EQ(emblem()->rect.bottom - emblem()->rect.top, 52);
  EXPECT_TRUE(TimerRuns());
  EmblemState state;
  ASSERT_EQ(ReadEmblemState(dialog, kAboutEmblem, &state), 1);
  EXPECT_EQ(state.bits, 24);
  EXPECT_EQ(state.frame, 0);
  EXPECT_EQ(state.frame_count, 36);
  EXPECT_EQ(state.timer, 99);
  EXPECT_EQ(state.running, 1);
  int bits = 0;
  int32_t w = 0;
  int32_t h = 0;
  ASSERT_TRUE(ImageInfo(state.strip, &w, &h, &bits, nullptr));
  EXPECT_EQ(w, 50);
  // The strip stacks its frames from top to bottom: 36 frames of 50 rows make 1800.
  EXPECT_EQ(h, 1800);
  EXPECT_EQ(bits, 24);
  // Stopping ends the timer and releases the strip along with the emblem's state. The test frees
  // nothing itself, so the strip handle in state must not be used after this call.
  EXPECT_EQ(StopEmblem(dialog, kAboutEmblem), 1);
  EXPECT_FALSE(TimerRuns());
  EXPECT_EQ(ReadEmblemState(dialog, kAboutEmblem, &state), 0);
  EXPECT_EQ(leaks.LeakedBlocks(), 0);
}

TEST_F(EmblemTest, StartFailuresLeaveNothingBehind) {
  // Each round lets a different allocation of the start fail, so the clean-up is tested at three
  // depths. A failed start must return 0, leave no timer running and give back the blocks it had
  // already obtained.
  for (int n = 1; n <= 3; ++n) {
    BlockLeakCheck leaks;
    FailNthAllocation(n);
    EXPECT_EQ(StartEmblem(dialog, kAboutEmblem), 0) << n;
    // 0 switches the failure off again, so it can't hit an allocation outside the call being
    // tested.
    FailNthAllocation(0);
    EXPECT_FALSE(TimerRuns()) << n;
    EXPECT_EQ(leaks.LeakedBlocks(), 0) << n;
  }
}

TEST_F(EmblemTest, TicksRepaintWhileRunningAndDrawingAdvancesTheFrame) {
  ASSERT_EQ(StartEmblem(dialog, kAboutEmblem), 1);
  // Starting may already have caused repaints, so the checks below count from this value and not
  // from zero.
  const int repaints = emblem()->repaints;
  EXPECT_EQ(TickEmblem(dialog, kAboutEmblem, 99), 1);
  // A tick with another timer's id is refused and causes no repaint, which leaves it to whoever
  // owns that timer.
  EXPECT_EQ(TickEmblem(dialog, kAboutEmblem, 98), 0);
  EXPECT_EQ(emblem()->repaints, repaints + 1);
  PauseEmblem(dialog, kAboutEmblem);
  EXPECT_EQ(TickEmblem(dialog, kAboutEmblem, 99), 0);  // paused: the timer is not handled
  EXPECT_EQ(emblem()->repaints, repaints + 1);

  // Every repaint moves the animation on, paused or not, and wraps after 36 frames.
  EmblemState state;
  // The tick handled above did not move the frame, since the first drawing here gives 1. Drawing
  // number 36 returns to frame 0, and number 37 shows that the count goes on from there.
  for (int i = 1; i <= 37; ++i) {
    OwnedBlock canvas(HeadlessDrawItem(&headless, dialog, kAboutEmblem, 0));
    ASSERT_TRUE(canvas);
    ASSERT_EQ(ReadEmblemState(dialog, kAboutEmblem, &state), 1);
    EXPECT_EQ(state.frame, i % 36);
  }
  ResumeEmblem(dialog, kAboutEmblem);
  EXPECT_EQ(TickEmblem(dialog, kAboutEmblem, 99), 1);
  StopEmblem(dialog, kAboutEmblem);
}

TEST_F(EmblemTest, DrawShowsTheBlendedFrameInsideTheShadowFrame) {
  ASSERT_EQ(StartEmblem(dialog, kAboutEmblem), 1);
  EmblemState state;
  ASSERT_EQ(ReadEmblemState(dialog, kAboutEmblem, &state), 1);
  const uint32_t face = SystemColour(kColourButtonFace);
  for (const int solid : {0, 1}) {
    // The setting changes after StartEmblem and still takes effect, so it is read when the emblem
    // is drawn. It chooses the border colour: the shadow on the texture, the face on a solid
    // background.
    g_settings.SolidBackground = solid;
    ASSERT_EQ(ReadEmblemState(dialog, kAboutEmblem, &state), 1);
    // The frame has to be read before drawing, because drawing shows this frame and then moves on
    // to the next. The second round therefore compares with frame 1, which starts at row 50 of the
    // strip.
    const int frame = state.frame;
    OwnedBlock canvas(HeadlessDrawItem(&headless, dialog, kAboutEmblem, 0));
    ASSERT_TRUE(canvas);
    EXPECT_EQ(PixelAt(canvas.get(), 0, 0), solid ? face : SystemColour(kColourButtonShadow));
    EXPECT_EQ(PixelAt(canvas.get(), 51, 30), solid ? face : SystemColour(kColourButtonShadow));
    // The picture lies inside the one-pixel border, so strip pixel (x, y) of a frame appears at (x
    // + 1, y + 1) on the canvas.
    for (const auto& [x, y] : {std::pair{25, 25}, std::pair{0, 0}, std::pair{10, 40}})
      EXPECT_EQ(PixelAt(canvas.get(), x + 1, y + 1), PixelAt(state.strip, x, frame * 50 + y));
  }
  // The strip is the picture laid over the face colour: transparent corners are the face.
  EXPECT_EQ(PixelAt(state.strip, 0, 0), face);
  StopEmblem(dialog, kAboutEmblem);
}

TEST(EmblemBlend, EachTermTruncated) {
  OwnedBlock image(CreateImage(2, 1, nullptr, 32));
  {
    BlockLock lock(image.get());
    WritePixel(lock.as<DibHeader>(), 0, 0, 0x80FF6400u);  // alpha 128, blue 255, green 100
    WritePixel(lock.as<DibHeader>(), 1, 0, 0xFF0A0B0Cu);
  }
  // Green shows that the terms are truncated one by one: 50.2 and 9.96 give 50 + 9 = 59, while
  // truncating their sum would give 60.
  OwnedBlock blended(BlendOverColour(image.get(), 0x000A14C8));  // red 200, green 20, blue 10
  ASSERT_TRUE(blended);
  // red: 0 x 128 / 255 + 200 x 127 / 255 = 99; green: 100 x 128 / 255 + 20 x 127 / 255 = 50 + 9;
  // blue: 255 x 128 / 255 + 10 x 127 / 255 = 128 + 4.
  EXPECT_EQ(PixelAt(blended.get(), 0, 0), MakeColour(99, 59, 132));
  // Full alpha keeps the source colour unchanged, and the alpha byte is cleared from the result.
  EXPECT_EQ(PixelAt(blended.get(), 1, 0), 0x000A0B0Cu);
  OwnedBlock not_alpha(CreateImage(2, 1, nullptr, 24));
  // An image without an alpha channel can't be blended, and the caller gets a null handle instead
  // of a copy.
  EXPECT_EQ(BlendOverColour(not_alpha.get(), 0), 0u);
}

// ---- About box ------------------------------------------------------------------------------

TEST_F(ServicesTest, AboutBoxShowsTitleVersionAndAnswersItsButtons) {
  BlockLeakCheck leaks;
  RecordingHost host;
  UseRecordingHost use_host(&host);
  SetDialogHost(&host.context);
  // The web page request is made to fail, so the click on that button has to produce the browser
  // message checked below.
  headless.web_page_result = 0;
  testing::Player player;
  std::string title;
  std::string body;
  int32_t title_font = -1;
  bool emblem_timer = false;
  // This runs while AboutBox is still inside its modal loop. The dialog and its controls are gone
  // once AboutBox returns, so texts, font and timer are copied into the locals here.
  player.play = [&](HeadlessView* view, WindowId about) {
    char text[1024];
    GetControlText(about, kAboutTitleText, text, sizeof text);
    title = text;
    GetControlText(about, kAboutBodyText, text, sizeof text);
    body = text;
    title_font = HeadlessFindControl(view, about, kAboutTitleText)->font;
    for (const HeadlessTimer& t : HeadlessFindWindow(view, about)->timers)
      emblem_timer = emblem_timer || t.id == 99;
    HeadlessClick(view, about, kAboutWebPage);
    HeadlessClick(view, about, kButtonHelp);
    // OK ends the dialog, so it must be the last click.
    HeadlessClick(view, about, kButtonOk);
  };
  testing::SetPlayer(&headless, &player);
  EXPECT_EQ(AboutBox(window), 1);
  EXPECT_EQ(title, "Segora #3 Plugin");
  // rfind with position 0 can match only at the start, so this checks the prefix and leaves the
  // rest of the text free.
  EXPECT_EQ(body.rfind("Version 16.0a (revision 1)", 0), 0u) << body;
  EXPECT_EQ(title_font, kFontTitle);
  EXPECT_TRUE(emblem_timer);
  ASSERT_EQ(headless.web_pages.size(), 1u);
  EXPECT_EQ(headless.web_pages[0], kWebPageAddress);
  // The one message comes from the web page. The help request was answered by the host and must
  // not add a second one.
  ASSERT_EQ(headless.messages.size(), 1u);
  EXPECT_EQ(headless.messages[0].text, "There has been an error accessing your web browser.");
  ASSERT_EQ(host.help.size(), 1u);
  EXPECT_EQ(host.help[0], "SGRWIPE3.HTML#ABOUT");
  EXPECT_EQ(leaks.LeakedBlocks(), 0);  // the emblem went with the box
}

}  // namespace
}  // namespace segora
