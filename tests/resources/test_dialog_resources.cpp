// The dialog templates against the settings table and their own rules, and the pictures the
// project makes: background texture, emblem strip and drag cursor.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "resources/bitmaps.h"
#include "resources/dialog_templates.h"
#include "settings/settings_table.h"
#include "support/fixtures.h"

namespace segora {
namespace {

using testing::PixelAt;

const ControlTemplate* FindControl(const DialogTemplate& t, int32_t id) {
  for (int32_t i = 0; i < t.control_count; ++i)
    if (t.controls[i].id == id) return &t.controls[i];
  return nullptr;
}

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
  std::set<int32_t> bound_ids;
  for (int i = 0; i < kSettingsCount; ++i) {
    const SettingDescriptor& row = kSettingsTable[i];
    if (row.control == 0) continue;
    bound++;
    bound_ids.insert(row.control);
    const ControlTemplate* c = FindControl(t, row.control);
    ASSERT_NE(c, nullptr) << row.key;
    EXPECT_EQ(c->kind, KindFor(row)) << row.key;
    if ((row.flags & kSettingRanged) == 0) continue;
    const ControlTemplate* updown = FindControl(t, row.control + kUpDownIdOffset);
    ASSERT_NE(updown, nullptr) << row.key;
    EXPECT_EQ(updown->kind, ControlKind::kUpDown) << row.key;
    EXPECT_EQ(updown->x, c->x + 27) << row.key;  // directly right of its 27-unit edit
    EXPECT_EQ(updown - c, 1) << row.key;         // and right after it: it attaches to it
    int minimum = 0;
    int maximum = 0;
    int start = 0;
    ASSERT_EQ(std::sscanf(updown->text, "%d,%d,%d", &minimum, &maximum, &start), 3) << row.key;
    EXPECT_LT(minimum, maximum) << row.key;
  }
  EXPECT_EQ(bound, 55);
  // Conversely every addressed control is a bound one, a command button or an up-down.
  std::set<int32_t> ids;
  for (int32_t i = 0; i < t.control_count; ++i) {
    const ControlTemplate& c = t.controls[i];
    if (c.id <= 0) {
      EXPECT_EQ(c.kind, ControlKind::kStatic);
      continue;
    }
    EXPECT_TRUE(ids.insert(c.id).second) << "duplicate id " << c.id;
    const bool command = c.id == 1 || c.id == 2 || c.id == 9;
    const bool updown = bound_ids.count(c.id - kUpDownIdOffset) != 0;
    EXPECT_TRUE(command || updown || bound_ids.count(c.id) != 0) << c.id;
    if (c.kind != ControlKind::kComboBox) {  // a combo's height is its drop-down list's
      EXPECT_LE(c.x + c.width, t.width) << c.id;
      EXPECT_LE(c.y + c.height, t.height) << c.id;
    }
  }
}

TEST(AdvancedTemplate, LabelsAndRangesOfSomeRows) {
  struct Case {
    int32_t id;
    const char* label;
    const char* range;
  } cases[] = {
      {122, "Spike count:", "1,16,6"},
      {106, "Random seed:", "100,32760,10000"},
      {150, "Framework energy:", "200,4000,500"},
      {127, "Hurricane angle:", "0,359,45"},
      {140, "Alpha color:", nullptr},
      {133, "Spiral step:", nullptr},
      {157, "Maximum spiral quality", nullptr},
  };
  const DialogTemplate& t = kAdvancedDialogTemplate;
  for (const Case& c : cases) {
    const ControlTemplate* control = FindControl(t, c.id);
    ASSERT_NE(control, nullptr);
    if (control->kind == ControlKind::kCheckBox) {
      EXPECT_STREQ(control->text, c.label);
      continue;
    }
    // The label is the static right before the control.
    const ControlTemplate* label = control - 1;
    EXPECT_EQ(label->kind, ControlKind::kStatic);
    EXPECT_STREQ(label->text, c.label);
    if (c.range != nullptr) {
      EXPECT_STREQ(FindControl(t, c.id + kUpDownIdOffset)->text, c.range);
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
  uint8_t palette[768];
  ASSERT_TRUE(ImageInfo(texture.get(), &w, &h, &bits, palette));
  EXPECT_EQ(w, 256);
  EXPECT_EQ(h, 256);
  EXPECT_EQ(bits, 8);
  {
    BlockLock lock(texture.get());
    EXPECT_EQ(lock.as<DibHeader>()->colours_used, 256u);
  }
  for (int i = 0; i < 256; ++i) {
    EXPECT_GE(palette[3 * i], 112);
    EXPECT_LE(palette[3 * i], 143);
  }
  // Not flat, and the same every time it is loaded.
  std::set<uint32_t> values;
  for (int y = 0; y < 256; y += 17)
    for (int x = 0; x < 256; x += 13) values.insert(PixelAt(texture.get(), x, y));
  EXPECT_GT(values.size(), 20u);
  OwnedBlock again(LoadBackgroundTexture());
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
  EXPECT_EQ(h / w, kEmblemFrameCount);
  for (int k = 0; k < kEmblemFrameCount; ++k) {
    EXPECT_EQ(PixelAt(strip.get(), 0, k * 50) >> 24, 0u) << k;          // transparent corner
    EXPECT_EQ(PixelAt(strip.get(), 25, k * 50 + 25) >> 24, 255u) << k;  // opaque middle
  }
  // The frames differ: the emblem turns.
  int differing = 0;
  for (int y = 0; y < 50; ++y)
    for (int x = 0; x < 50; ++x)
      differing += PixelAt(strip.get(), x, y) != PixelAt(strip.get(), x, 50 + y);
  EXPECT_GT(differing, 50);
}

TEST(DragCursor, IsA32By32MaskWithItsHotSpotOnTheTip) {
  const CursorResource& c = kDragCursor;
  EXPECT_EQ(c.id, 6001);
  ASSERT_EQ(c.width, 32);
  ASSERT_EQ(c.height, 32);
  for (int y = 0; y < c.height; ++y) {
    ASSERT_EQ(std::strlen(c.rows[y]), 32u) << y;
    for (int x = 0; x < c.width; ++x) EXPECT_NE(std::strchr(".#o", c.rows[y][x]), nullptr);
  }
  EXPECT_EQ(c.rows[c.hot_y][c.hot_x], '#');
}

}  // namespace
}  // namespace segora
