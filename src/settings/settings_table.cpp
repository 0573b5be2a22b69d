// SPDX-License-Identifier: MIT
// Lookups in the settings table, resetting it, and holding ranged settings to their range.
#include "settings/settings_table.h"

#include <algorithm>
#include <cassert>

namespace segora {

const SettingDescriptor* FindSetting(std::string_view name) {
  for (const SettingDescriptor& row : kSettingsTable)
    if (name == row.key) return &row;
  return nullptr;
}

int32_t ReadRangedSetting(const int32_t& variable) {
  for (const SettingDescriptor& row : kSettingsTable) {
    // Rows are matched by address, not by value, so a caller must pass the g_settings field
    // itself; a local copy matches no row.
    if (row.value != &variable) continue;
    assert((row.flags & kSettingRanged) != 0);
    if (!SettingHeldToRange(row)) return variable;
    // A TransitionAlphaTileStep of 0 comes back as 2 and one of 90 as 50, while the field itself
    // stays unchanged.
    return std::clamp(variable, row.minimum, row.maximum);
  }
  assert(!"not a field of g_settings");
  return variable;
}

bool SettingHeldToRange(const SettingDescriptor& row) {
  return (row.flags & kSettingRanged) != 0 && row.value != &g_settings.RandomSeed;
}

void ResetSettings() {
  // Covers write-only rows too, but leaves g_extra_settings alone.
  for (const SettingDescriptor& row : kSettingsTable) *row.value = row.default_value;
}

}  // namespace segora
