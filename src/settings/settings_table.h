// SPDX-License-Identifier: MIT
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
  // Ranged rows (kSettingRanged): the advanced dialog's range and its up-down's start position.
  // The dialog's up-down text is made from them, and whatever reads the setting holds it to
  // minimum..maximum (ReadRangedSetting); 0 on other rows.
  int32_t minimum = 0;
  int32_t maximum = 0;
  int32_t start = 0;
};

inline constexpr int32_t kSettingsCount = 67;

inline constexpr char kImplodeTrackChoices[] = "Still;Track horizontal;Track vertical";
inline constexpr char kSpiralStepChoices[] =
    "1 degree;2 degrees;3 degrees;4 degrees;5 degrees;6 degrees;8 degrees;9 degrees;10 degrees;"
    "12 degrees;15 degrees;20 degrees;24 degrees;30 degrees;40 degrees;45 degrees;60 degrees";

// All settings in file order. It is a constant expression so that the advanced dialog's
// template, itself built at compile time, takes its range texts from here. Defined with its own
// length so a missing or extra row fails the build instead of leaving a zero row.
inline constexpr SettingDescriptor kSettingsTable[] = {
    {"AddDescriptiveCommentBlock", &g_settings.AddDescriptiveCommentBlock, 0x8001, 103, nullptr, 1},
    {"DitherBrightness", &g_settings.DitherBrightness, 0x0044, 100, nullptr, 20, 1, 50, 20},
    {"DitherContrast", &g_settings.DitherContrast, 0x0044, 101, nullptr, 20, 1, 50, 20},
    {"FastRemap", &g_settings.FastRemap, 0x8001, 102, nullptr, 1},
    {"PatchLevel", &g_settings.PatchLevel, 0x0104, 0, nullptr, 1},
    {"PreserveListContents", &g_settings.PreserveListContents, 0x8001, 105, nullptr, 1},
    {"RandomSeed", &g_settings.RandomSeed, 0x0044, 106, nullptr, 16129, 100, 32760, 10000},
    {"ShowListLabels", &g_settings.ShowListLabels, 0x8001, 104, nullptr, 1},
    {"SolidBackground", &g_settings.SolidBackground, 0x0001, 0, nullptr, 1},
    {"Supercompress", &g_settings.Supercompress, 0x0001, 0, nullptr, 1},
    {"TransitionAlphaBarCount", &g_settings.TransitionAlphaBarCount, 0x0044, 144, nullptr, 20, 4,
     256, 20},
    {"TransitionAlphaTileColor", &g_settings.TransitionAlphaTileColor, 0x4004, 140, nullptr,
     0xFFFFFF},
    {"TransitionAlphaTileCount", &g_settings.TransitionAlphaTileCount, 0x0044, 141, nullptr, 20, 4,
     50, 20},
    {"TransitionAlphaTileSize", &g_settings.TransitionAlphaTileSize, 0x0044, 142, nullptr, 16, 2,
     128, 16},
    {"TransitionAlphaTileStep", &g_settings.TransitionAlphaTileStep, 0x0044, 143, nullptr, 8, 2, 50,
     5},
    {"TransitionCustompalette", &g_settings.TransitionCustompalette, 0x0001, 0, nullptr, 1},
    {"TransitionDelay", &g_settings.TransitionDelay, 0x0004, 0, nullptr, 5},
    {"TransitionDiagonalRasterSize", &g_settings.TransitionDiagonalRasterSize, 0x0044, 154, nullptr,
     8, 2, 64, 8},
    {"TransitionDiagonalRasterStep", &g_settings.TransitionDiagonalRasterStep, 0x0044, 155, nullptr,
     10, 2, 50, 10},
    {"TransitionDither", &g_settings.TransitionDither, 0x0001, 0, nullptr, 1},
    {"TransitionFrameworkCycles", &g_settings.TransitionFrameworkCycles, 0x0044, 149, nullptr, 20,
     4, 40, 20},
    {"TransitionFrameworkIntensity", &g_settings.TransitionFrameworkIntensity, 0x0044, 150, nullptr,
     500, 200, 4000, 500},
    {"TransitionFrameworkStep", &g_settings.TransitionFrameworkStep, 0x0044, 151, nullptr, 10, 2,
     64, 10},
    {"TransitionImplodeStep", &g_settings.TransitionImplodeStep, 0x0044, 115, nullptr, 5, 1, 25, 5},
    {"TransitionImplodeMax", &g_settings.TransitionImplodeMax, 0x0044, 116, nullptr, 150, 10, 250,
     100},
    {"TransitionImplodeTrack", &g_settings.TransitionImplodeTrack, 0x0014, 119,
     kImplodeTrackChoices, 1},
    {"TransitionImplodeXPos", &g_settings.TransitionImplodeXPos, 0x0044, 117, nullptr, 50, 30, 70,
     50},
    {"TransitionImplodeYPos", &g_settings.TransitionImplodeYPos, 0x0044, 118, nullptr, 50, 30, 70,
     50},
    {"TransitionIrisStep", &g_settings.TransitionIrisStep, 0x0044, 111, nullptr, 5, 2, 20, 5},
    {"TransitionIrisRadius", &g_settings.TransitionIrisRadius, 0x0044, 110, nullptr, 100, 2, 400,
     20},
    {"TransitionLiquidMetalStep", &g_settings.TransitionLiquidMetalStep, 0x0044, 134, nullptr, 10,
     2, 50, 5},
    {"TransitionLiquidMetalViscosity", &g_settings.TransitionLiquidMetalViscosity, 0x0044, 135,
     nullptr, 300, 200, 600, 400},
    {"TransitionLiquidMetalCenterX", &g_settings.TransitionLiquidMetalCenterX, 0x0044, 136, nullptr,
     100, 50, 150, 100},
    {"TransitionLiquidMetalCenterY", &g_settings.TransitionLiquidMetalCenterY, 0x0044, 137, nullptr,
     100, 50, 150, 100},
    {"TransitionMattcolour", &g_settings.TransitionMattcolour, 0x0004, 0, nullptr, 0xCCCCCC},
    {"TransitionMotionBlurAngle", &g_settings.TransitionMotionBlurAngle, 0x0044, 127, nullptr, 90,
     0, 359, 45},
    {"TransitionMotionBlurRadius", &g_settings.TransitionMotionBlurRadius, 0x0044, 128, nullptr, 25,
     5, 300, 50},
    {"TransitionMotionBlurStep", &g_settings.TransitionMotionBlurStep, 0x0044, 129, nullptr, 10, 2,
     20, 5},
    {"TransitionPalette", &g_settings.TransitionPalette, 0x0004, 0, nullptr, 6},
    {"TransitionPaintballPerturb", &g_settings.TransitionPaintballPerturb, 0x0044, 147, nullptr, 90,
     0, 99, 90},
    {"TransitionPaintballSize", &g_settings.TransitionPaintballSize, 0x0044, 148, nullptr, 16, 2,
     128, 16},
    {"TransitionPause", &g_settings.TransitionPause, 0x0004, 0, nullptr, 100},
    {"TransitionQuadStepSize", &g_settings.TransitionQuadStepSize, 0x0044, 156, nullptr, 10, 2, 50,
     10},
    {"TransitionRollerblindShading", &g_settings.TransitionRollerblindShading, 0x8001, 152, nullptr,
     1},
    {"TransitionRollerblindStep", &g_settings.TransitionRollerblindStep, 0x0044, 153, nullptr, 10,
     2, 50, 10},
    {"TransitionSilentMovieStep", &g_settings.TransitionSilentMovieStep, 0x0044, 114, nullptr, 10,
     2, 20, 5},
    {"TransitionSilentMovieRadius", &g_settings.TransitionSilentMovieRadius, 0x0044, 113, nullptr,
     35, 2, 400, 20},
    {"TransitionSilentMovieBackground", &g_settings.TransitionSilentMovieBackground, 0x4004, 112,
     nullptr, 0x808080},
    {"TransitionSoftSlideRadius", &g_settings.TransitionSoftSlideRadius, 0x0044, 123, nullptr, 75,
     2, 400, 20},
    {"TransitionSoftSlideStep", &g_settings.TransitionSoftSlideStep, 0x0044, 124, nullptr, 5, 2, 50,
     5},
    {"TransitionSolarizeIntensity", &g_settings.TransitionSolarizeIntensity, 0x0044, 125, nullptr,
     50, 10, 100, 50},
    {"TransitionSolarizeStep", &g_settings.TransitionSolarizeStep, 0x0044, 126, nullptr, 5, 2, 64,
     5},
    {"TransitionSparkleColor", &g_settings.TransitionSparkleColor, 0x4004, 130, nullptr, 0xFF33CC},
    {"TransitionSparkleSize", &g_settings.TransitionSparkleSize, 0x0044, 131, nullptr, 10, 3, 100,
     10},
    {"TransitionSparkleStep", &g_settings.TransitionSparkleStep, 0x0044, 132, nullptr, 5, 2, 50, 5},
    {"TransitionSpikeCount", &g_settings.TransitionSpikeCount, 0x0044, 122, nullptr, 6, 1, 16, 6},
    {"TransitionSpikeStep", &g_settings.TransitionSpikeStep, 0x0044, 121, nullptr, 5, 2, 20, 5},
    {"TransitionSpikeRadius", &g_settings.TransitionSpikeRadius, 0x0044, 120, nullptr, 25, 2, 400,
     20},
    {"TransitionSpiralStep", &g_settings.TransitionSpiralStep, 0x0014, 133, kSpiralStepChoices, 10},
    {"TransitionSpiralShear", &g_settings.TransitionSpiralShear, 0x8001, 157, nullptr, 1},
    {"TransitionSubmergeColor", &g_settings.TransitionSubmergeColor, 0x4004, 138, nullptr,
     0x946B41},
    {"TransitionSubmergeStep", &g_settings.TransitionSubmergeStep, 0x0044, 139, nullptr, 10, 2, 50,
     5},
    {"TransitionTruecolour", &g_settings.TransitionTruecolour, 0x0001, 0, nullptr, 0},
    {"TransitionType", &g_settings.TransitionType, 0x0004, 0, nullptr, 0},
    {"TransitionUnpluggedTVAfterglow", &g_settings.TransitionUnpluggedTVAfterglow, 0x8001, 145,
     nullptr, 1},
    {"TransitionUnpluggedTVStep", &g_settings.TransitionUnpluggedTVStep, 0x0044, 146, nullptr, 10,
     2, 50, 5},
    {"VersionNumber", &g_settings.VersionNumber, 0x0104, 0, nullptr, 512},
};
static_assert(sizeof(kSettingsTable) / sizeof(kSettingsTable[0]) == kSettingsCount);

// The row whose key equals name exactly (case-sensitive), or nullptr. Unlike the file reader it
// finds write-only rows too; callers that must not change them check kSettingWriteOnly.
[[nodiscard]] const SettingDescriptor* FindSetting(std::string_view name);

// The value of a ranged setting, given as its field of g_settings, held to its row's range.
// Settings reach their readers unchecked from the configuration file; outside the range a value
// can keep an effect from finishing or make it take the machine's memory and hours, so every
// reader of a ranged setting takes it through here. Values inside the range, and every value of
// a row not held to its range (SettingHeldToRange), come back as they are.
[[nodiscard]] int32_t ReadRangedSetting(const int32_t& variable);

// Whether the row's value is held to its range wherever it is read: every ranged row but the
// random seed, whose range is the advanced dialog's only. Any seed is a seed (it cannot make
// an effect run long or take memory), and holding it would change the frames a settings file
// with another seed has always given.
[[nodiscard]] bool SettingHeldToRange(const SettingDescriptor& row);

// Puts every setting of the table back to its default.
void ResetSettings();

}  // namespace segora
