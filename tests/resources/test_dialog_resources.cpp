// SPDX-License-Identifier: MIT
// The dialog templates against the settings table and their own rules, and the pictures the
// project makes: background texture, emblem strip and drag cursor.
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <set>
#include <string>

#include "resources/bitmaps.h"
#include "resources/dialog_templates.h"
#include "settings/settings_table.h"
#include "support/fixtures.h"

namespace segora {
namespace {

using testing::PixelAt;

// Gives the first control with the id, or null. The pointer leads into the template's array, so
// subtracting two results gives their distance in controls.
const ControlTemplate* FindControl(const DialogTemplate& t, int32_t id) {
  for (int32_t i = 0; i < t.control_count; ++i)
    if (t.controls[i].id == id) return &t.controls[i];
  return nullptr;
}

// Derives the expected control from the setting's flags. The tests run in order and the first
// match wins; a row with none of the three flags is expected to be a check box.
ControlKind KindFor(const SettingDescriptor& row) {
  if ((row.flags & kSettingRanged) != 0) return ControlKind::kEdit;
  if ((row.flags & kSettingChoice) != 0) return ControlKind::kComboBox;
  if ((row.flags & kSettingColour) != 0) return ControlKind::kOwnerDrawButton;
  return ControlKind::kCheckBox;
}

TEST(AdvancedTemplate, EveryBoundRowHasItsControlOfTheRightKind) {
  const DialogTemplate& t = kAdvancedDialogTemplate;
  EXPECT_EQ(t.id, 1002);
  EXPECT_STREQ(t.caption, "Advanced");
  EXPECT_EQ(t.width, 428);
  EXPECT_EQ(t.height, 272);
  int bound = 0;
  // Kept for the second half of the test, which goes the other way, from the controls back to the
  // settings.
  std::set<int32_t> bound_ids;
  for (int i = 0; i < kSettingsCount; ++i) {
    const SettingDescriptor& row = kSettingsTable[i];
    if (row.control == 0) continue;
    bound++;
    bound_ids.insert(row.control);
    const ControlTemplate* c = FindControl(t, row.control);
    ASSERT_NE(c, nullptr) << row.key;
    // This ties the two tables together: changing a setting's type flags without changing its
    // control in the template fails here.
    EXPECT_EQ(c->kind, KindFor(row)) << row.key;
    if ((row.flags & kSettingRanged) == 0) continue;
    // Only ranged rows get this far, so the lookup expects an up-down for each of them.
    const ControlTemplate* updown = FindControl(t, row.control + kUpDownIdOffset);
    ASSERT_NE(updown, nullptr) << row.key;
    EXPECT_EQ(updown->kind, ControlKind::kUpDown) << row.key;
    EXPECT_EQ(updown->x, c->x + 27) << row.key;  // directly right of its 27-unit edit
    EXPECT_EQ(updown - c, 1) << row.key;         // and right after it: it attaches to it
    int minimum = 0;
    int maximum = 0;
    int start = 0;
    // Parses the text in the order minimum, maximum, start; "2,50,5" gives 2, 50 and 5. Fewer than
    // three converted fields ends the test.
    ASSERT_EQ(std::sscanf(updown->text, "%d,%d,%d", &minimum, &maximum, &start), 3) << row.key;
    EXPECT_LT(minimum, maximum) << row.key;
  }
  // Pins the number of settings that have a control. A new bound setting needs this number raised
  // and a row added to kAdvancedRows, whose size is compared with the same count.
  EXPECT_EQ(bound, 55);
  // Conversely every addressed control is a bound one, a command button or an up-down.
  std::set<int32_t> ids;
  for (int32_t i = 0; i < t.control_count; ++i) {
    const ControlTemplate& c = t.controls[i];
    // Unaddressed controls must be labels, and they skip the uniqueness check because they may
    // share an id.
    if (c.id <= 0) {
      EXPECT_EQ(c.kind, ControlKind::kStatic);
      continue;
    }
    // insert reports false in second when the id was already in the set, so the check fails at the
    // second control that uses an id.
    EXPECT_TRUE(ids.insert(c.id).second) << "duplicate id " << c.id;
    // These three are the dialog's command buttons, which have no settings row behind them.
    const bool command = c.id == 1 || c.id == 2 || c.id == 9;
    // Undoes the offset: an up-down is accepted when the id of its edit belongs to a bound
    // setting.
    const bool updown = bound_ids.count(c.id - kUpDownIdOffset) != 0;
    // Catches a control left in the template after its setting was removed or given another id.
    EXPECT_TRUE(command || updown || bound_ids.count(c.id) != 0) << c.id;
    if (c.kind != ControlKind::kComboBox) {  // a combo's height is its drop-down list's
      EXPECT_LE(c.x + c.width, t.width) << c.id;
      EXPECT_LE(c.y + c.height, t.height) << c.id;
    }
  }
}

// Every bound row of the advanced dialog: its control, label, setting, up-down range and the
// setting's built-in default, so that no control ends up showing another setting's value.
enum class Row { kNumber, kColour, kChoice, kCheck };
// One expected row, written out independently of the settings table and the template so that a
// change in either shows up as a difference.
struct AdvancedRow {
  int32_t id;
  Row kind;
  const char* label;
  const char* key;
  const char* range;  // "minimum,maximum,start" of a number's up-down
  // The setting's own default, which need not equal the start value in range: "Distortion
  // gravity:" starts at 100 but defaults to 150.
  int32_t default_value;
};

// The 55 rows are 42 numbers, 4 colours, 2 choices and 7 check boxes. Colour defaults are packed
// values written in decimal: 8421504 is 0x808080, a middle grey, and 16777215 is 0xFFFFFF, white.
// The choice and check rows have no range either, so only the number rows have their up-down
// compared.
constexpr AdvancedRow kAdvancedRows[] = {
    {144, Row::kNumber, "Alpha bar count:", "TransitionAlphaBarCount", "4,256,20", 20},
    {143, Row::kNumber, "Alpha bar/tile step:", "TransitionAlphaTileStep", "2,50,5", 8},
    {141, Row::kNumber, "Alpha tile count:", "TransitionAlphaTileCount", "4,50,20", 20},
    {142, Row::kNumber, "Alpha tile size:", "TransitionAlphaTileSize", "2,128,16", 16},
    {131, Row::kNumber, "Backscatter size:", "TransitionSparkleSize", "3,100,10", 10},
    {132, Row::kNumber, "Backscatter step:", "TransitionSparkleStep", "2,50,5", 5},
    {116, Row::kNumber, "Distortion gravity:", "TransitionImplodeMax", "10,250,100", 150},
    {117, Row::kNumber, "Distortion horizontal:", "TransitionImplodeXPos", "30,70,50", 50},
    {115, Row::kNumber, "Distortion step:", "TransitionImplodeStep", "1,25,5", 5},
    {118, Row::kNumber, "Distortion vertical:", "TransitionImplodeYPos", "30,70,50", 50},
    {100, Row::kNumber, "Dither brightness:", "DitherBrightness", "1,50,20", 20},
    {101, Row::kNumber, "Dither contrast:", "DitherContrast", "1,50,20", 20},
    {149, Row::kNumber, "Framework cycles:", "TransitionFrameworkCycles", "4,40,20", 20},
    {150, Row::kNumber, "Framework energy:", "TransitionFrameworkIntensity", "200,4000,500", 500},
    {151, Row::kNumber, "Framework step:", "TransitionFrameworkStep", "2,64,10", 10},
    {127, Row::kNumber, "Hurricane angle:", "TransitionMotionBlurAngle", "0,359,45", 90},
    {128, Row::kNumber, "Hurricane radius:", "TransitionMotionBlurRadius", "5,300,50", 25},
    {129, Row::kNumber, "Hurricane step:", "TransitionMotionBlurStep", "2,20,5", 10},
    {110, Row::kNumber, "Iris blur:", "TransitionIrisRadius", "2,400,20", 100},
    {111, Row::kNumber, "Iris step:", "TransitionIrisStep", "2,20,5", 5},
    {136, Row::kNumber, "Liquid metal center X:", "TransitionLiquidMetalCenterX", "50,150,100",
     100},
    {137, Row::kNumber, "Liquid metal center Y:", "TransitionLiquidMetalCenterY", "50,150,100",
     100},
    {134, Row::kNumber, "Liquid metal step:", "TransitionLiquidMetalStep", "2,50,5", 10},
    {135, Row::kNumber, "Liquid metal viscosity:", "TransitionLiquidMetalViscosity", "200,600,400",
     300},
    {147, Row::kNumber, "Paintball perturb:", "TransitionPaintballPerturb", "0,99,90", 90},
    {148, Row::kNumber, "Paintball size:", "TransitionPaintballSize", "2,128,16", 16},
    {156, Row::kNumber, "Quad step:", "TransitionQuadStepSize", "2,50,10", 10},
    {106, Row::kNumber, "Random seed:", "RandomSeed", "100,32760,10000", 16129},
    {154, Row::kNumber, "Raster size:", "TransitionDiagonalRasterSize", "2,64,8", 8},
    {155, Row::kNumber, "Raster step:", "TransitionDiagonalRasterStep", "2,50,10", 10},
    {153, Row::kNumber, "Rollerblind step:", "TransitionRollerblindStep", "2,50,10", 10},
    {113, Row::kNumber, "Silent movie blur:", "TransitionSilentMovieRadius", "2,400,20", 35},
    {114, Row::kNumber, "Silent movie step:", "TransitionSilentMovieStep", "2,20,5", 10},
    {123, Row::kNumber, "Slide blur:", "TransitionSoftSlideRadius", "2,400,20", 75},
    {124, Row::kNumber, "Slide step:", "TransitionSoftSlideStep", "2,50,5", 5},
    {125, Row::kNumber, "Solarize intensity:", "TransitionSolarizeIntensity", "10,100,50", 50},
    {126, Row::kNumber, "Solarize step:", "TransitionSolarizeStep", "2,64,5", 5},
    {120, Row::kNumber, "Spike blur:", "TransitionSpikeRadius", "2,400,20", 25},
    {122, Row::kNumber, "Spike count:", "TransitionSpikeCount", "1,16,6", 6},
    {121, Row::kNumber, "Spike step:", "TransitionSpikeStep", "2,20,5", 5},
    {139, Row::kNumber, "Submerge step:", "TransitionSubmergeStep", "2,50,5", 10},
    {146, Row::kNumber, "Unplugged TV step:", "TransitionUnpluggedTVStep", "2,50,5", 10},
    {140, Row::kColour, "Alpha color:", "TransitionAlphaTileColor", nullptr, 16777215},
    {130, Row::kColour, "Backscatter color:", "TransitionSparkleColor", nullptr, 16724940},
    {112, Row::kColour, "Silent movie back:", "TransitionSilentMovieBackground", nullptr, 8421504},
    {138, Row::kColour, "Submerge color:", "TransitionSubmergeColor", nullptr, 9726785},
    {119, Row::kChoice, "Distortion track:", "TransitionImplodeTrack", nullptr, 1},
    {133, Row::kChoice, "Spiral step:", "TransitionSpiralStep", nullptr, 10},
    {103, Row::kCheck, "Add comment block", "AddDescriptiveCommentBlock", nullptr, 1},
    {102, Row::kCheck, "Fast color remapping", "FastRemap", nullptr, 1},
    {105, Row::kCheck, "Preserve list contents", "PreserveListContents", nullptr, 1},
    {152, Row::kCheck, "Rollerblind shading", "TransitionRollerblindShading", nullptr, 1},
    {104, Row::kCheck, "Show list labels", "ShowListLabels", nullptr, 1},
    {145, Row::kCheck, "Unplugged TV afterglow", "TransitionUnpluggedTVAfterglow", nullptr, 1},
    {157, Row::kCheck, "Maximum spiral quality", "TransitionSpiralShear", nullptr, 1},
};

// The row's flags in the settings table.
uint32_t FlagsOf(Row kind) {
  // Each kind maps to the complete flags word. The test compares it for equality, so one extra or
  // missing bit in a settings row fails, which the looser bit tests in KindFor would let through.
  switch (kind) {
    case Row::kNumber:
      return 0x0044;
    case Row::kColour:
      return 0x4004;
    case Row::kChoice:
      return 0x0014;
    case Row::kCheck:
      return 0x8001;
  }
  return 0;
}

TEST(AdvancedTemplate, EveryRowShowsItsSettingUnderItsLabelWithItsRange) {
  const DialogTemplate& t = kAdvancedDialogTemplate;
  int bound_rows = 0;
  // Together with the loop below this makes the match complete: the counts are equal and every key
  // listed here, each a different one, must be found, so a bound setting that is not listed cannot
  // go unnoticed.
  for (int i = 0; i < kSettingsCount; ++i) bound_rows += kSettingsTable[i].control != 0 ? 1 : 0;
  EXPECT_EQ(bound_rows, static_cast<int>(std::size(kAdvancedRows)));
  for (const AdvancedRow& row : kAdvancedRows) {
    SCOPED_TRACE(row.label);
    const SettingDescriptor* setting = FindSetting(row.key);
    ASSERT_NE(setting, nullptr);
    // Guards against two settings having their control ids swapped, which would leave both
    // controls present but each showing the other's value.
    EXPECT_EQ(setting->control, row.id);
    EXPECT_EQ(setting->flags, FlagsOf(row.kind));
    EXPECT_EQ(setting->default_value, row.default_value);
    const ControlTemplate* control = FindControl(t, row.id);
    ASSERT_NE(control, nullptr);
    // A check box carries its label as its own text, so it has no static before it to look at.
    if (row.kind == Row::kCheck) {
      EXPECT_STREQ(control->text, row.label);
      continue;
    }
    // The label is the static right before the control.
    const ControlTemplate* label = control - 1;
    EXPECT_EQ(label->kind, ControlKind::kStatic);
    EXPECT_STREQ(label->text, row.label);
    // Only number rows have a range, and the column layout checked here applies to them alone.
    if (row.range != nullptr) {
      // The text is compared character by character, so a space after a comma would fail even
      // though it parses to the same numbers.
      EXPECT_STREQ(FindControl(t, row.id + kUpDownIdOffset)->text, row.range);
      // A label 73 units wide that starts 76 units left of its edit leaves a gap of 3. For an edit
      // at x 100 the label runs from 24 to 97, and right alignment puts its text next to that gap.
      EXPECT_EQ(label->x, control->x - 76);
      EXPECT_EQ(label->width, 73);
      EXPECT_NE(label->style & kStyleAlignRight, 0u);
    }
  }
}

TEST(AboutTemplate, ControlsAsTheBoxUsesThem) {
  const DialogTemplate& t = kAboutBoxTemplate;
  EXPECT_EQ(t.id, 8900);
  EXPECT_STREQ(t.caption, "About");
  EXPECT_EQ(t.width, 308);
  EXPECT_EQ(t.height, 185);
  // Id 1 is also a command button in the advanced dialog, but here its text is "Close".
  EXPECT_STREQ(FindControl(t, 1)->text, "Close");
  EXPECT_STREQ(FindControl(t, 205)->text, "Web page");
  EXPECT_STREQ(FindControl(t, 9)->text, "Help");
  EXPECT_EQ(FindControl(t, 106)->kind, ControlKind::kOwnerDrawButton);
  EXPECT_EQ(FindControl(t, 101)->kind, ControlKind::kStatic);
  EXPECT_EQ(FindControl(t, 102)->kind, ControlKind::kStatic);
}

TEST(BackgroundTexture, Is256By256With256GreysAroundTheMiddle) {
  OwnedBlock texture(LoadBackgroundTexture());
  ASSERT_TRUE(texture);
  int32_t w = 0;
  int32_t h = 0;
  int bits = 0;
  // Room for 256 entries of three bytes each.
  uint8_t palette[768];
  ASSERT_TRUE(ImageInfo(texture.get(), &w, &h, &bits, palette));
  EXPECT_EQ(w, 256);
  EXPECT_EQ(h, 256);
  EXPECT_EQ(bits, 8);
  {
    // The lock lives in a block of its own so that it ends before the pixel reads further down.
    BlockLock lock(texture.get());
    EXPECT_EQ(lock.as<DibHeader>()->colours_used, 256u);
  }
  for (int i = 0; i < 256; ++i) {
    // Reads the first byte of each three-byte entry. The bounds 112 and 143 allow 32 levels, from
    // 16 below 128 to 15 above it.
    EXPECT_GE(palette[3 * i], 112);
    EXPECT_LE(palette[3 * i], 143);
  }
  // Not flat, and the same every time it is loaded.
  std::set<uint32_t> values;
  // Steps of 17 and 13 give 16 rows by 20 columns, 320 samples. Being odd, they do not fall into
  // step with a pattern that repeats every 8 or 16 pixels.
  for (int y = 0; y < 256; y += 17)
    for (int x = 0; x < 256; x += 13) values.insert(PixelAt(texture.get(), x, y));
  EXPECT_GT(values.size(), 20u);
  OwnedBlock again(LoadBackgroundTexture());
  // Compares two separately loaded textures, so a texture with any variation between loads would
  // fail.
  EXPECT_TRUE(testing::SameImage(texture.get(), again.get()));
}

TEST(EmblemStrip, Is36FramesOf50PixelsWithAlpha) {
  OwnedBlock strip(LoadEmblemStrip());
  ASSERT_TRUE(strip);
  int32_t w = 0;
  int32_t h = 0;
  int bits = 0;
  ASSERT_TRUE(ImageInfo(strip.get(), &w, &h, &bits, nullptr));
  EXPECT_EQ(w, 50);
  EXPECT_EQ(h, 1800);
  EXPECT_EQ(bits, 32);
  // The frames are square and stacked in one column, so height divided by width is the frame
  // count: 1800 / 50 = 36.
  EXPECT_EQ(h / w, kEmblemFrameCount);
  for (int k = 0; k < kEmblemFrameCount; ++k) {
    // Frame k starts at row k * 50, and the shift by 24 leaves the alpha byte. For k = 2 the
    // corner is read at row 100 and the middle at row 125.
    EXPECT_EQ(PixelAt(strip.get(), 0, k * 50) >> 24, 0u) << k;          // transparent corner
    EXPECT_EQ(PixelAt(strip.get(), 25, k * 50 + 25) >> 24, 255u) << k;  // opaque middle
  }
  // The frames differ: the emblem turns.
  int differing = 0;
  // Compares the first frame with the second, pixel by pixel; each comparison adds 0 or 1. More
  // than 50 of the 2500 pixels must differ, so a few stray pixels are not enough.
  for (int y = 0; y < 50; ++y)
    for (int x = 0; x < 50; ++x)
      differing += PixelAt(strip.get(), x, y) != PixelAt(strip.get(), x, 50 + y);
  EXPECT_GT(differing, 50);
}

TEST(DragCursor, IsA32By32MaskWithItsHotSpotOnTheTip) {
  const CursorResource& c = kDragCursor;
  EXPECT_EQ(c.id, 6001);
  // The size checks are assertions because both loops below use these numbers as their bounds.
  ASSERT_EQ(c.width, 32);
  ASSERT_EQ(c.height, 32);
  for (int y = 0; y < c.height; ++y) {
    // Must come before the inner loop, which indexes 32 characters of the row. It also matters for
    // strchr, which would accept a terminating zero as a match.
    ASSERT_EQ(std::strlen(c.rows[y]), 32u) << y;
    for (int x = 0; x < c.width; ++x) EXPECT_NE(std::strchr(".#o", c.rows[y][x]), nullptr);
  }
  // The hot spot is indexed row first, so hot_y picks the string and hot_x the character in it.
  // Swapping the two would test another pixel unless they are equal.
  EXPECT_EQ(c.rows[c.hot_y][c.hot_x], '#');
}

}  // namespace
}  // namespace segora
