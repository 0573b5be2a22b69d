// The table of persistent settings: one descriptor per setting with its key, the variable of
// g_settings that holds it, its type flags, the advanced dialog's control and its choice text.
// The configuration file, the advanced dialog and the command line's --set are all driven by it.
#pragma once

#include <cstdint>
#include <string_view>

#include "settings/settings.h"

namespace segora {

// Flag bits of SettingDescriptor::flags.
inline constexpr uint32_t kSettingYesNo = 0x0001;      // 0 or 1
inline constexpr uint32_t kSettingNumber = 0x0004;     // whole number
inline constexpr uint32_t kSettingChoice = 0x0010;     // with kSettingNumber: index into choices
inline constexpr uint32_t kSettingRanged = 0x0040;     // with kSettingNumber: edit with up-down
inline constexpr uint32_t kSettingWriteOnly = 0x0100;  // with kSettingNumber: never read back
inline constexpr uint32_t kSettingColour = 0x4000;     // with kSettingNumber: 0x00BBGGRR
inline constexpr uint32_t kSettingCheckBox = 0x8000;   // with kSettingYesNo: advanced check box

struct SettingDescriptor {
  const char* key;        // name in the configuration file, exact case
  int32_t* value;         // the field of g_settings
  uint32_t flags;         // kSetting* bits
  int32_t control;        // control id in the advanced dialog, 0 = none
  const char* choices;    // ";"-separated entries of a choice row, nullptr otherwise
  int32_t default_value;  // the built-in default (equal to the field's initialiser)
};

inline constexpr int32_t kSettingsCount = 67;

// All settings in file order. Defined with its own length so a missing or extra row fails the
// build instead of leaving a zero row.
extern const SettingDescriptor kSettingsTable[];

// The row whose key equals name exactly (case-sensitive), or nullptr. Unlike the file reader it
// finds write-only rows too; callers that must not change them check kSettingWriteOnly.
[[nodiscard]] const SettingDescriptor* FindSetting(std::string_view name);

// Puts every setting of the table back to its default.
void ResetSettings();

}  // namespace segora
