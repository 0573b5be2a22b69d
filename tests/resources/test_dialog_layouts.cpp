// The dialog templates control by control: ids, kinds, texts, styles and positions in dialog
// units of the main, override and advanced dialogs, and each advanced control's setting.
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include "resources/dialog_templates.h"
#include "settings/settings_table.h"

namespace segora {
namespace {

// A control as a layout table lists it; id -1 is an unaddressed label, found by its text.
struct Expected {
  int32_t id;
  ControlKind kind;
  const char* text;  // nullptr: not checked (written when the dialog starts)
  int16_t x, y, width, height;
  uint32_t style;  // bits that must be set
};

const ControlTemplate* FindById(const DialogTemplate& t, int32_t id) {
  for (int32_t i = 0; i < t.control_count; ++i)
    if (t.controls[i].id == id) return &t.controls[i];
  return nullptr;
}

const ControlTemplate* FindLabel(const DialogTemplate& t, const char* text) {
  for (int32_t i = 0; i < t.control_count; ++i)
    if (t.controls[i].id <= 0 && std::strcmp(t.controls[i].text, text) == 0) return &t.controls[i];
  return nullptr;
}

void ExpectLayout(const DialogTemplate& t, const Expected* expected, size_t count) {
  ASSERT_EQ(static_cast<size_t>(t.control_count), count) << t.id;
  for (size_t i = 0; i < count; ++i) {
    const Expected& e = expected[i];
    const ControlTemplate* c = e.id > 0 ? FindById(t, e.id) : FindLabel(t, e.text);
    const std::string what = std::to_string(e.id) + " " + (e.text != nullptr ? e.text : "");
    ASSERT_NE(c, nullptr) << what;
    EXPECT_EQ(c->kind, e.kind) << what;
    if (e.text != nullptr) {
      EXPECT_STREQ(c->text, e.text) << what;
    }
    EXPECT_EQ(c->x, e.x) << what;
    EXPECT_EQ(c->y, e.y) << what;
    EXPECT_EQ(c->width, e.width) << what;
    EXPECT_EQ(c->height, e.height) << what;
    EXPECT_EQ(c->style & e.style, e.style) << what;
  }
}

using K = ControlKind;
constexpr uint32_t kNumberEdit = kStyleDigitsOnly | kStyleBorder;

TEST(DialogLayout, MainDialog) {
  const DialogTemplate& t = kMainDialogTemplate;
  EXPECT_EQ(t.id, 1000);
  EXPECT_STREQ(t.caption, "Segora #3");
  EXPECT_EQ(t.width, 334);
  EXPECT_EQ(t.height, 338);
  EXPECT_STREQ(t.font_face, "MS Sans Serif");
  EXPECT_EQ(t.font_size, 8);
  const Expected controls[] = {
      {113, K::kListBox, "", 8, 8, 180, 296,
       kStyleOwnerDraw | kStyleNotify | kStyleVScroll | kStyleBorder},
      {101, K::kPushButton, "&Add", 8, 312, 50, 14, 0},
      {102, K::kPushButton, "&Paste", 74, 312, 50, 14, 0},
      {112, K::kPushButton, "&Remove", 138, 312, 50, 14, 0},
      {-1, K::kStatic, "Delay:", 200, 10, 25, 8, kStyleAlignRight},
      {105, K::kEdit, "", 228, 8, 27, 12, kNumberEdit},
      {10105, K::kUpDown, nullptr, 255, 8, 8, 12, kStyleNoThousands},
      {-1, K::kStatic, "Pause:", 195, 26, 30, 8, kStyleAlignRight},
      {104, K::kEdit, "", 228, 24, 27, 12, kNumberEdit},
      {10104, K::kUpDown, nullptr, 255, 24, 8, 12, kStyleNoThousands},
      {111, K::kCheckBox, "&Dither", 204, 40, 64, 12, 0},
      {110, K::kCheckBox, "&Custom palette", 204, 52, 64, 12, 0},
      {103, K::kCheckBox, "Tr&ue color", 204, 64, 64, 12, 0},
      {117, K::kCheckBox, "&Supercompress", 204, 76, 64, 12, 0},
      {-1, K::kStatic, "Palette:", 196, 92, 128, 8, 0},
      {109, K::kComboBox, "", 196, 101, 131, 92, 0},
      {-1, K::kStatic, "Default transition:", 196, 116, 128, 8, 0},
      {108, K::kComboBox, "", 196, 124, 131, 260, 0},
      {-1, K::kStatic, "Matt color:", 204, 147, 64, 8, kStyleAlignRight},
      {107, K::kOwnerDrawButton, nullptr, 276, 145, 50, 14, 0},
      {106, K::kPushButton, "Ad&vanced", 276, 165, 50, 14, 0},
      {1, K::kDefaultButton, "Build", 276, 8, 50, 14, 0},
      {2, K::kPushButton, "Cancel", 276, 28, 50, 14, 0},
      {9, K::kPushButton, "Help", 276, 48, 50, 14, 0},
      {998, K::kPushButton, "&Test", 276, 68, 50, 14, 0},
      {115, K::kOwnerDrawButton, "", 224, 292, 38, 32, 0},
      {116, K::kPushButton, "A&bout", 276, 312, 50, 14, 0},
  };
  ExpectLayout(t, controls, std::size(controls));
  // Each up-down attaches to the control just before it: its edit.
  for (int32_t edit : {105, 104}) EXPECT_EQ(FindById(t, edit + 10000) - FindById(t, edit), 1);
}

TEST(DialogLayout, OverrideDialog) {
  const DialogTemplate& t = kOverrideDialogTemplate;
  EXPECT_EQ(t.id, 1001);
  EXPECT_STREQ(t.caption, "Transition override [ %s ]");
  EXPECT_EQ(t.width, 216);
  EXPECT_EQ(t.height, 104);
  EXPECT_STREQ(t.font_face, "MS Sans Serif");
  EXPECT_EQ(t.font_size, 8);
  const Expected controls[] = {
      {1, K::kPushButton, "OK", 160, 4, 50, 14, 0},
      {2, K::kPushButton, "Cancel", 160, 24, 50, 14, 0},
      {9, K::kPushButton, "Help", 160, 44, 50, 14, 0},
      {101, K::kOwnerDrawButton, "", 4, 4, 74, 72, kStyleDisabled},
      {-1, K::kStatic, "Delay:", 88, 6, 25, 8, kStyleAlignRight},
      {103, K::kEdit, "", 116, 4, 27, 12, kNumberEdit},
      {10103, K::kUpDown, "1,1000,100", 143, 4, 9, 12, kStyleNoThousands},
      {-1, K::kStatic, "Pause:", 83, 22, 30, 8, kStyleAlignRight},
      {104, K::kEdit, "", 116, 20, 27, 12, kNumberEdit},
      {10104, K::kUpDown, "0,1000,100", 143, 20, 9, 12, kStyleNoThousands},
      {-1, K::kStatic, "Transition:", 4, 80, 128, 8, 0},
      {102, K::kComboBox, "", 4, 88, 127, 300, 0},
  };
  ExpectLayout(t, controls, std::size(controls));
  for (int32_t edit : {103, 104}) EXPECT_EQ(FindById(t, edit + 10000) - FindById(t, edit), 1);
}

// One bound row of the advanced dialog: its control, label, setting and up-down text.
enum class Row { kNumber, kColour, kChoice, kCheck };
struct AdvancedRow {
  int32_t id;
  int16_t x, y;
  Row kind;
  const char* label;
  const char* key;
  const char* range;  // "minimum,maximum,start" of a number's up-down
  int32_t default_value;
};

constexpr AdvancedRow kAdvancedRows[] = {
    {144, 80, 4, Row::kNumber, "Alpha bar count:", "TransitionAlphaBarCount", "4,256,20", 20},
    {143, 80, 46, Row::kNumber, "Alpha bar/tile step:", "TransitionAlphaTileStep", "2,50,5", 8},
    {141, 80, 18, Row::kNumber, "Alpha tile count:", "TransitionAlphaTileCount", "4,50,20", 20},
    {142, 80, 32, Row::kNumber, "Alpha tile size:", "TransitionAlphaTileSize", "2,128,16", 16},
    {131, 80, 74, Row::kNumber, "Backscatter size:", "TransitionSparkleSize", "3,100,10", 10},
    {132, 80, 60, Row::kNumber, "Backscatter step:", "TransitionSparkleStep", "2,50,5", 5},
    {116, 80, 102, Row::kNumber, "Distortion gravity:", "TransitionImplodeMax", "10,250,100", 150},
    {117, 80, 88, Row::kNumber, "Distortion horizontal:", "TransitionImplodeXPos", "30,70,50", 50},
    {115, 80, 116, Row::kNumber, "Distortion step:", "TransitionImplodeStep", "1,25,5", 5},
    {118, 80, 130, Row::kNumber, "Distortion vertical:", "TransitionImplodeYPos", "30,70,50", 50},
    {100, 80, 144, Row::kNumber, "Dither brightness:", "DitherBrightness", "1,50,20", 20},
    {101, 80, 158, Row::kNumber, "Dither contrast:", "DitherContrast", "1,50,20", 20},
    {149, 80, 172, Row::kNumber, "Framework cycles:", "TransitionFrameworkCycles", "4,40,20", 20},
    {150, 80, 186, Row::kNumber, "Framework energy:", "TransitionFrameworkIntensity",
     "200,4000,500", 500},
    {151, 200, 4, Row::kNumber, "Framework step:", "TransitionFrameworkStep", "2,64,10", 10},
    {127, 200, 18, Row::kNumber, "Hurricane angle:", "TransitionMotionBlurAngle", "0,359,45", 90},
    {128, 200, 32, Row::kNumber, "Hurricane radius:", "TransitionMotionBlurRadius", "5,300,50", 25},
    {129, 200, 46, Row::kNumber, "Hurricane step:", "TransitionMotionBlurStep", "2,20,5", 10},
    {110, 200, 60, Row::kNumber, "Iris blur:", "TransitionIrisRadius", "2,400,20", 100},
    {111, 200, 74, Row::kNumber, "Iris step:", "TransitionIrisStep", "2,20,5", 5},
    {136, 200, 88, Row::kNumber, "Liquid metal center X:", "TransitionLiquidMetalCenterX",
     "50,150,100", 100},
    {137, 200, 102, Row::kNumber, "Liquid metal center Y:", "TransitionLiquidMetalCenterY",
     "50,150,100", 100},
    {134, 200, 116, Row::kNumber, "Liquid metal step:", "TransitionLiquidMetalStep", "2,50,5", 10},
    {135, 200, 130, Row::kNumber, "Liquid metal viscosity:", "TransitionLiquidMetalViscosity",
     "200,600,400", 300},
    {147, 200, 158, Row::kNumber, "Paintball perturb:", "TransitionPaintballPerturb", "0,99,90",
     90},
    {148, 200, 144, Row::kNumber, "Paintball size:", "TransitionPaintballSize", "2,128,16", 16},
    {156, 200, 172, Row::kNumber, "Quad step:", "TransitionQuadStepSize", "2,50,10", 10},
    {106, 200, 186, Row::kNumber, "Random seed:", "RandomSeed", "100,32760,10000", 16129},
    {154, 320, 4, Row::kNumber, "Raster size:", "TransitionDiagonalRasterSize", "2,64,8", 8},
    {155, 320, 18, Row::kNumber, "Raster step:", "TransitionDiagonalRasterStep", "2,50,10", 10},
    {153, 320, 32, Row::kNumber, "Rollerblind step:", "TransitionRollerblindStep", "2,50,10", 10},
    {113, 320, 46, Row::kNumber, "Silent movie blur:", "TransitionSilentMovieRadius", "2,400,20",
     35},
    {114, 320, 60, Row::kNumber, "Silent movie step:", "TransitionSilentMovieStep", "2,20,5", 10},
    {123, 320, 74, Row::kNumber, "Slide blur:", "TransitionSoftSlideRadius", "2,400,20", 75},
    {124, 320, 88, Row::kNumber, "Slide step:", "TransitionSoftSlideStep", "2,50,5", 5},
    {125, 320, 102, Row::kNumber, "Solarize intensity:", "TransitionSolarizeIntensity", "10,100,50",
     50},
    {126, 320, 116, Row::kNumber, "Solarize step:", "TransitionSolarizeStep", "2,64,5", 5},
    {120, 320, 130, Row::kNumber, "Spike blur:", "TransitionSpikeRadius", "2,400,20", 25},
    {122, 320, 144, Row::kNumber, "Spike count:", "TransitionSpikeCount", "1,16,6", 6},
    {121, 320, 158, Row::kNumber, "Spike step:", "TransitionSpikeStep", "2,20,5", 5},
    {139, 320, 172, Row::kNumber, "Submerge step:", "TransitionSubmergeStep", "2,50,5", 10},
    {146, 320, 186, Row::kNumber, "Unplugged TV step:", "TransitionUnpluggedTVStep", "2,50,5", 10},
    {140, 68, 206, Row::kColour, "Alpha color:", "TransitionAlphaTileColor", nullptr, 16777215},
    {130, 68, 222, Row::kColour, "Backscatter color:", "TransitionSparkleColor", nullptr, 16724940},
    {112, 68, 238, Row::kColour, "Silent movie back:", "TransitionSilentMovieBackground", nullptr,
     8421504},
    {138, 68, 254, Row::kColour, "Submerge color:", "TransitionSubmergeColor", nullptr, 9726785},
    {119, 200, 206, Row::kChoice, "Distortion track:", "TransitionImplodeTrack", nullptr, 1},
    {133, 200, 224, Row::kChoice, "Spiral step:", "TransitionSpiralStep", nullptr, 10},
    {103, 156, 240, Row::kCheck, "Add comment block", "AddDescriptiveCommentBlock", nullptr, 1},
    {102, 156, 252, Row::kCheck, "Fast color remapping", "FastRemap", nullptr, 1},
    {105, 284, 216, Row::kCheck, "Preserve list contents", "PreserveListContents", nullptr, 1},
    {152, 284, 252, Row::kCheck, "Rollerblind shading", "TransitionRollerblindShading", nullptr, 1},
    {104, 284, 228, Row::kCheck, "Show list labels", "ShowListLabels", nullptr, 1},
    {145, 284, 240, Row::kCheck, "Unplugged TV afterglow", "TransitionUnpluggedTVAfterglow",
     nullptr, 1},
    {157, 284, 204, Row::kCheck, "Maximum spiral quality", "TransitionSpiralShear", nullptr, 1},
};

// The row's flags in the settings table.
uint32_t FlagsOf(Row kind) {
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

TEST(DialogLayout, AdvancedDialogRowsWithTheirSettings) {
  const DialogTemplate& t = kAdvancedDialogTemplate;
  EXPECT_STREQ(t.font_face, "MS Sans Serif");
  EXPECT_EQ(t.font_size, 8);
  const Expected buttons[] = {
      {1, K::kPushButton, "OK", 368, 4, 50, 14, 0},
      {2, K::kPushButton, "Cancel", 368, 24, 50, 14, 0},
      {9, K::kPushButton, "Help", 368, 44, 50, 14, 0},
  };
  int32_t expected_controls = 3;
  for (const Expected& e : buttons) {
    const ControlTemplate* c = FindById(t, e.id);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->kind, e.kind) << e.id;
    EXPECT_STREQ(c->text, e.text);
    EXPECT_EQ((std::vector<int>{c->x, c->y, c->width, c->height}),
              (std::vector<int>{e.x, e.y, e.width, e.height}));
  }
  int bound_rows = 0;
  for (const SettingDescriptor& s : std::span(kSettingsTable, kSettingsCount))
    bound_rows += s.control != 0 ? 1 : 0;
  EXPECT_EQ(bound_rows, static_cast<int>(std::size(kAdvancedRows)));

  for (const AdvancedRow& row : kAdvancedRows) {
    SCOPED_TRACE(row.label);
    const SettingDescriptor* setting = FindSetting(row.key);
    ASSERT_NE(setting, nullptr);
    EXPECT_EQ(setting->control, row.id);
    EXPECT_EQ(setting->flags, FlagsOf(row.kind));
    EXPECT_EQ(setting->default_value, row.default_value);
    const ControlTemplate* c = FindById(t, row.id);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->x, row.x);
    EXPECT_EQ(c->y, row.y);
    const ControlTemplate* label = row.kind == Row::kCheck ? c : FindLabel(t, row.label);
    ASSERT_NE(label, nullptr);
    EXPECT_STREQ(label->text, row.label);
    switch (row.kind) {
      case Row::kNumber: {
        expected_controls += 3;
        EXPECT_EQ(c->kind, K::kEdit);
        EXPECT_EQ((std::vector<int>{c->width, c->height}), (std::vector<int>{27, 12}));
        EXPECT_EQ(c->style & kNumberEdit, kNumberEdit);
        const ControlTemplate* updown = FindById(t, row.id + 10000);
        ASSERT_NE(updown, nullptr);
        EXPECT_EQ(updown - c, 1);  // attached to the edit before it
        EXPECT_EQ(updown->kind, K::kUpDown);
        EXPECT_STREQ(updown->text, row.range);
        EXPECT_EQ((std::vector<int>{updown->x, updown->y, updown->width, updown->height}),
                  (std::vector<int>{row.x + 27, row.y, 9, 12}));
        EXPECT_EQ((std::vector<int>{label->x, label->width, label->height}),
                  (std::vector<int>{row.x - 76, 73, 8}));
        EXPECT_GE(label->y, row.y + 1);
        EXPECT_LE(label->y, row.y + 2);
        EXPECT_NE(label->style & kStyleAlignRight, 0u);
        break;
      }
      case Row::kColour:
        expected_controls += 2;
        EXPECT_EQ(c->kind, K::kOwnerDrawButton);
        EXPECT_EQ((std::vector<int>{c->width, c->height}), (std::vector<int>{50, 14}));
        EXPECT_EQ((std::vector<int>{label->x, label->width, label->height}),
                  (std::vector<int>{4, 60, 8}));
        break;
      case Row::kChoice:
        expected_controls += 2;
        EXPECT_EQ(c->kind, K::kComboBox);
        EXPECT_EQ(c->width, 76);
        EXPECT_EQ((std::vector<int>{label->x, label->width, label->height}),
                  (std::vector<int>{138, 56, 8}));
        break;
      case Row::kCheck:
        expected_controls += 1;
        EXPECT_EQ(c->kind, K::kCheckBox);
        EXPECT_EQ((std::vector<int>{c->width, c->height}), (std::vector<int>{120, 12}));
        break;
    }
  }
  EXPECT_EQ(t.control_count, expected_controls);
}

}  // namespace
}  // namespace segora
