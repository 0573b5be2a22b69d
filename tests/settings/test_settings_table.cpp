// SPDX-License-Identifier: MIT
// The settings table: its rows against the settings record, lookups by key and resetting.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "settings/settings_table.h"

namespace segora {
namespace {

// Byte offset of a row's variable inside g_settings.
size_t FieldOffset(const SettingDescriptor& row) {
  // Both pointers are cast to char pointers, so the difference is in bytes: a row bound to the
  // third 32-bit field gives 8.
  return static_cast<size_t>(reinterpret_cast<const char*>(row.value) -
                             reinterpret_cast<const char*>(&g_settings));
}

// The expected defaults come from a freshly built Settings, so the table and the record's own
// initialisers must agree. SCOPED_TRACE adds the row's key to a failure message, since the checks
// name no field.
TEST(SettingsTable, RowsFollowTheRecordInOrderWithItsDefaults) {
  const Settings defaults{};
  for (int32_t r = 0; r < kSettingsCount; ++r) {
    const SettingDescriptor& row = kSettingsTable[r];
    SCOPED_TRACE(row.key);
    // The record declares the fields in table order, so row r is field r.
    EXPECT_EQ(FieldOffset(row), r * sizeof(int32_t));
    int32_t field;
    // Reads the default at the same offset the row has in g_settings, so no field has to be named
    // here; memcpy reads the int32_t without an aliasing cast.
    std::memcpy(&field, reinterpret_cast<const char*>(&defaults) + FieldOffset(row), sizeof field);
    EXPECT_EQ(row.default_value, field);
    EXPECT_NE(row.flags & (kSettingYesNo | kSettingNumber), 0u);
    // Holds in both directions: a choice row must have a list, and a row without the flag must
    // have none.
    EXPECT_EQ(row.choices != nullptr, (row.flags & kSettingChoice) != 0);
  }
}

TEST(SettingsTable, KeysAndControlsAreUniqueAndTheAdvancedDialogBindsFiftyFive) {
  std::set<std::string> keys;
  std::set<int32_t> controls;
  int bound = 0;
  for (int32_t r = 0; r < kSettingsCount; ++r) {
    keys.insert(kSettingsTable[r].key);
    // Control 0 is shared by unbound rows such as PatchLevel, so counting it would spoil the
    // uniqueness check.
    if (kSettingsTable[r].control != 0) {
      ++bound;
      controls.insert(kSettingsTable[r].control);
    }
  }
  // A set drops duplicates, so a repeated key would lower this count. Likewise, two rows sharing
  // one control would leave bound at 55 but controls at 54.
  EXPECT_EQ(keys.size(), 67u);
  EXPECT_EQ(bound, 55);
  EXPECT_EQ(controls.size(), 55u);
}

TEST(SettingsTable, SampleRowsCarryTheirFlagsControlsAndDefaults) {
  struct Case {
    int32_t index;
    const char* key;
    uint32_t flags;
    int32_t control;
    int32_t default_value;
  };
  // The index is part of what is checked: a row inserted or removed earlier in the table shifts
  // the later samples.
  const Case cases[] = {
      {0, "AddDescriptiveCommentBlock", 0x8001, 103, 1},
      {4, "PatchLevel", 0x0104, 0, 1},
      {6, "RandomSeed", 0x0044, 106, 16129},
      {11, "TransitionAlphaTileColor", 0x4004, 140, 0xFFFFFF},
      {25, "TransitionImplodeTrack", 0x0014, 119, 1},
      {34, "TransitionMattcolour", 0x0004, 0, 0xCCCCCC},
      {52, "TransitionSparkleColor", 0x4004, 130, 0xFF33CC},
      {58, "TransitionSpiralStep", 0x0014, 133, 10},
      {63, "TransitionType", 0x0004, 0, 0},
      {66, "VersionNumber", 0x0104, 0, 512},
  };
  for (const Case& c : cases) {
    const SettingDescriptor& row = kSettingsTable[c.index];
    EXPECT_STREQ(row.key, c.key);
    EXPECT_EQ(row.flags, c.flags) << c.key;
    EXPECT_EQ(row.control, c.control) << c.key;
    EXPECT_EQ(row.default_value, c.default_value) << c.key;
  }
  EXPECT_STREQ(kSettingsTable[25].choices, "Still;Track horizontal;Track vertical");
  EXPECT_STREQ(kSettingsTable[58].choices,
               "1 degree;2 degrees;3 degrees;4 degrees;5 degrees;6 degrees;8 degrees;9 degrees;"
               "10 degrees;12 degrees;15 degrees;20 degrees;24 degrees;30 degrees;40 degrees;"
               "45 degrees;60 degrees");
}

TEST(SettingsTable, OnlyTheVersionStampIsWriteOnly) {
  std::set<std::string> write_only;
  for (int32_t r = 0; r < kSettingsCount; ++r)
    if (kSettingsTable[r].flags & kSettingWriteOnly) write_only.insert(kSettingsTable[r].key);
  EXPECT_EQ(write_only, (std::set<std::string>{"PatchLevel", "VersionNumber"}));
}

TEST(SettingsTable, FindSettingMatchesWholeKeysInExactCase) {
  const SettingDescriptor* row = FindSetting("FastRemap");
  // ASSERT ends the test here, because the next line dereferences row.
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->value, &g_settings.FastRemap);
  EXPECT_NE(FindSetting("VersionNumber"), nullptr);
  // The misses cover wrong case, a bare prefix, a trailing extra character, the empty key and a
  // leading space.
  for (const char* miss : {"fastremap", "FASTREMAP", "Fast", "FastRemapX", "", " FastRemap"})
    EXPECT_EQ(FindSetting(miss), nullptr) << miss;
}

TEST(SettingsTable, ResetPutsEveryDefaultBack) {
  // Gives every row its own value, -7 for row 0 and -73 for row 66, so a field the reset misses
  // shows up below.
  for (int32_t r = 0; r < kSettingsCount; ++r) *kSettingsTable[r].value = -7 - r;
  ResetSettings();
  const Settings defaults{};
  EXPECT_EQ(std::memcmp(&g_settings, &defaults, sizeof defaults), 0);
}

}  // namespace
}  // namespace segora
