// SPDX-License-Identifier: MIT
// The plug-in's persistent settings: process-wide 32-bit values with their built-in defaults,
// in the order of the settings table (which the configuration file follows).
#pragma once

#include <cstdint>

namespace segora {

// Holds every persistent setting as a plain 32-bit number whose default stands beside it. Because
// the defaults are constant member initialisers, the global object has them before any other code
// runs, and assigning a fresh Settings{} restores them all at once. Switches, sizes, counts and
// colours share the one type, and the struct checks no ranges, so a value written here reaches
// every reader as it is.
struct Settings {
  int32_t AddDescriptiveCommentBlock = 1;
  int32_t DitherBrightness = 20;
  int32_t DitherContrast = 20;
  int32_t FastRemap = 1;
  int32_t PatchLevel = 1;
  int32_t PreserveListContents = 1;
  int32_t RandomSeed = 16129;
  int32_t ShowListLabels = 1;
  int32_t SolidBackground = 1;
  int32_t Supercompress = 1;
  int32_t TransitionAlphaBarCount = 20;
  // Colours fit the signed type without turning negative: 0xFFFFFF is 16777215.
  int32_t TransitionAlphaTileColor = 0xFFFFFF;
  int32_t TransitionAlphaTileCount = 20;
  int32_t TransitionAlphaTileSize = 16;
  int32_t TransitionAlphaTileStep = 8;
  int32_t TransitionCustompalette = 1;
  int32_t TransitionDelay = 5;
  int32_t TransitionDiagonalRasterSize = 8;
  int32_t TransitionDiagonalRasterStep = 10;
  int32_t TransitionDither = 1;
  int32_t TransitionFrameworkCycles = 20;
  int32_t TransitionFrameworkIntensity = 500;
  int32_t TransitionFrameworkStep = 10;
  // The fields are not strictly alphabetical, as this one before TransitionImplodeMax shows. Do
  // not sort them, or they part from the order of the settings table.
  int32_t TransitionImplodeStep = 5;
  int32_t TransitionImplodeMax = 150;
  int32_t TransitionImplodeTrack = 1;
  int32_t TransitionImplodeXPos = 50;
  int32_t TransitionImplodeYPos = 50;
  int32_t TransitionIrisStep = 5;
  int32_t TransitionIrisRadius = 100;
  int32_t TransitionLiquidMetalStep = 10;
  int32_t TransitionLiquidMetalViscosity = 300;
  int32_t TransitionLiquidMetalCenterX = 100;
  int32_t TransitionLiquidMetalCenterY = 100;
  int32_t TransitionMattcolour = 0xCCCCCC;
  int32_t TransitionMotionBlurAngle = 90;
  int32_t TransitionMotionBlurRadius = 25;
  int32_t TransitionMotionBlurStep = 10;
  int32_t TransitionPalette = 6;
  int32_t TransitionPaintballPerturb = 90;
  int32_t TransitionPaintballSize = 16;
  int32_t TransitionPause = 100;
  int32_t TransitionQuadStepSize = 10;
  int32_t TransitionRollerblindShading = 1;
  int32_t TransitionRollerblindStep = 10;
  int32_t TransitionSilentMovieStep = 10;
  int32_t TransitionSilentMovieRadius = 35;
  int32_t TransitionSilentMovieBackground = 0x808080;
  int32_t TransitionSoftSlideRadius = 75;
  int32_t TransitionSoftSlideStep = 5;
  int32_t TransitionSolarizeIntensity = 50;
  int32_t TransitionSolarizeStep = 5;
  int32_t TransitionSparkleColor = 0xFF33CC;
  int32_t TransitionSparkleSize = 10;
  int32_t TransitionSparkleStep = 5;
  int32_t TransitionSpikeCount = 6;
  int32_t TransitionSpikeStep = 5;
  int32_t TransitionSpikeRadius = 25;
  int32_t TransitionSpiralStep = 10;
  int32_t TransitionSpiralShear = 1;
  int32_t TransitionSubmergeColor = 0x946B41;
  int32_t TransitionSubmergeStep = 10;
  int32_t TransitionTruecolour = 0;
  int32_t TransitionType = 0;
  int32_t TransitionUnpluggedTVAfterglow = 1;
  int32_t TransitionUnpluggedTVStep = 10;
  int32_t VersionNumber = 512;
};
// Stops the build when a field is added or removed without changing the count, or when one has
// another size: 67 fields of 4 bytes make 268. It does not notice two fields that swap places.
static_assert(sizeof(Settings) == 67 * sizeof(int32_t));

// The one set of settings of the process. Dialogs, the build and the effects read and change it
// directly; tests reset it with `g_settings = Settings{}`.
extern Settings g_settings;

}  // namespace segora
