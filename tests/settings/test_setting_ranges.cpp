// SPDX-License-Identifier: MIT
// Ranged settings outside their range: every effect that reads one holds it to the range its
// row of the settings table carries, so a value from a configuration file can neither run an
// effect for hours nor take the machine's memory.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "settings/settings_table.h"
#include "transitions/effect_harness.h"
#include "transitions/random_image.h"

namespace segora {
namespace {

using testing::EffectRun;
using testing::ExpectSameFrames;
using testing::NoiseImage;

// The effect that reads each ranged setting, by its display name; nullptr for the rows no
// effect reads: the dither rows belong to the remapper, and "Framework" runs on fixed values.
struct Reader {
  const char* key;
  const char* effect;
};

constexpr Reader kReaders[] = {
    {"DitherBrightness", nullptr},
    {"DitherContrast", nullptr},
    {"RandomSeed", "Backscatter (horizontal)"},
    {"TransitionAlphaBarCount", "Alpha horizontal bar (opaque)"},
    {"TransitionAlphaTileCount", "Alpha tile (opaque)"},
    {"TransitionAlphaTileSize", "Alpha tile (transparent)"},
    {"TransitionAlphaTileStep", "Alpha vertical bar (transparent)"},
    {"TransitionDiagonalRasterSize", "Diagonal raster (left)"},
    {"TransitionDiagonalRasterStep", "Diagonal raster (right)"},
    {"TransitionFrameworkCycles", nullptr},
    {"TransitionFrameworkIntensity", nullptr},
    {"TransitionFrameworkStep", nullptr},
    {"TransitionImplodeStep", "Burp"},
    {"TransitionImplodeMax", "Quantum singularity"},
    {"TransitionImplodeXPos", "Burp"},
    {"TransitionImplodeYPos", "Quantum singularity"},
    {"TransitionIrisStep", "Soft iris (diamond)"},
    {"TransitionIrisRadius", "Soft iris (ellipse)"},
    {"TransitionLiquidMetalStep", "Liquid metal"},
    {"TransitionLiquidMetalViscosity", "Liquid metal"},
    {"TransitionLiquidMetalCenterX", "Liquid metal"},
    {"TransitionLiquidMetalCenterY", "Liquid metal"},
    {"TransitionMotionBlurAngle", "Hurricane"},
    {"TransitionMotionBlurRadius", "Hurricane"},
    {"TransitionMotionBlurStep", "Hurricane"},
    {"TransitionPaintballPerturb", "Paintball"},
    {"TransitionPaintballSize", "Paintball"},
    {"TransitionQuadStepSize", "Quad (expand)"},
    {"TransitionRollerblindStep", "Rollerblind (vertical)"},
    {"TransitionSilentMovieStep", "Silent movie"},
    {"TransitionSilentMovieRadius", "Silent movie"},
    {"TransitionSoftSlideRadius", "Soft slide (horizontal)"},
    {"TransitionSoftSlideStep", "Soft slide (vertical)"},
    {"TransitionSolarizeIntensity", "Solarize"},
    {"TransitionSolarizeStep", "Solarize"},
    {"TransitionSparkleSize", "Backscatter (vertical)"},
    {"TransitionSparkleStep", "Backscatter (horizontal)"},
    {"TransitionSpikeCount", "Spikes (horizontal)"},
    {"TransitionSpikeStep", "Spikes (vertical)"},
    {"TransitionSpikeRadius", "Spikes (horizontal)"},
    {"TransitionSubmergeStep", "Submerge"},
    {"TransitionUnpluggedTVStep", "Unplugged TV"},
};

const Reader* FindReader(const char* key) {
  for (const Reader& reader : kReaders)
    if (std::string(reader.key) == key) return &reader;
  return nullptr;
}

class SettingRanges : public testing::EffectTest {};

// For every ranged row: just past each end of the range, and at the ends of the 32-bit range
// (the values that cost gigabytes and hours), the effect that reads the setting makes exactly
// the frames it makes at that end of the range.
TEST_F(SettingRanges, EveryEffectHoldsEveryRangedSettingItReadsToItsRowsRange) {
  OwnedBlock current(NoiseImage(20, 14, 1)), next(NoiseImage(20, 14, 2));
  int checked = 0;
  for (const SettingDescriptor& row : kSettingsTable) {
    if (!SettingHeldToRange(row)) continue;
    SCOPED_TRACE(row.key);
    ASSERT_LT(row.minimum, row.maximum);
    EXPECT_GE(row.default_value, row.minimum);
    EXPECT_LE(row.default_value, row.maximum);
    const Reader* reader = FindReader(row.key);
    ASSERT_NE(reader, nullptr) << "a ranged row without its reader in this test";
    if (reader->effect == nullptr) continue;
    const int index = FindTransition(reader->effect);
    ASSERT_GE(index, 0) << reader->effect;
    const TransitionFunction effect = kTransitionTable[index].function;
    const struct {
      int32_t odd, held;
    } cases[] = {
        {row.maximum + 1, row.maximum},
        {INT32_MAX, row.maximum},
        {row.minimum - 1, row.minimum},
        {INT32_MIN, row.minimum},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(::testing::Message() << c.odd << " read as " << c.held);
      g_settings = Settings{};
      *row.value = c.odd;
      const EffectRun odd(effect, current.get(), next.get());
      *row.value = c.held;
      const EffectRun held(effect, current.get(), next.get());
      ExpectSameFrames(odd, held);
    }
    ++checked;
  }
  EXPECT_GT(checked, 0);
}

// The seed is the one ranged row read as it is: a settings file's seed outside the dialog's
// range gives the frames of that seed, not those of the nearer end of the range.
TEST_F(SettingRanges, TheRandomSeedIsReadAsItIsStored) {
  const SettingDescriptor* row = FindSetting("RandomSeed");
  ASSERT_NE(row, nullptr);
  EXPECT_FALSE(SettingHeldToRange(*row));
  OwnedBlock current(NoiseImage(64, 48, 1)), next(NoiseImage(64, 48, 2));
  for (const char* name : {"Paintball", "Alpha tile (opaque)", "Backscatter (horizontal)"}) {
    SCOPED_TRACE(name);
    const TransitionFunction effect = kTransitionTable[FindTransition(name)].function;
    g_settings = Settings{};
    // Small cells and tiles: many random draws.
    g_settings.TransitionPaintballSize = 4;
    g_settings.TransitionAlphaTileSize = 4;
    g_settings.RandomSeed = 7;
    const EffectRun seven(effect, current.get(), next.get());
    g_settings.RandomSeed = 7;
    const EffectRun again(effect, current.get(), next.get());
    ExpectSameFrames(seven, again);
    g_settings.RandomSeed = 100;
    const EffectRun hundred(effect, current.get(), next.get());
    const std::vector<testing::Frame> a = seven.Frames(), b = hundred.Frames();
    bool differs = a.size() != b.size();
    for (size_t i = 0; !differs && i < a.size(); ++i)
      differs = !testing::SameImage(a[i].image, b[i].image);
    EXPECT_TRUE(differs) << "seed 7 builds as the held seed 100 does";
  }
}

TEST_F(SettingRanges, ReadRangedSettingPassesValuesInsideTheRangeAndHoldsTheOthers) {
  struct Case {
    int32_t Settings::*field;
    int32_t value, read;
  };
  const Case cases[] = {
      {&Settings::TransitionSpikeCount, 1, 1},
      {&Settings::TransitionSpikeCount, 16, 16},
      {&Settings::TransitionSpikeCount, 65535, 16},
      {&Settings::TransitionSpikeCount, 0, 1},
      {&Settings::TransitionSoftSlideRadius, 2147483647, 400},
      {&Settings::TransitionIrisRadius, 399, 399},
      {&Settings::TransitionMotionBlurAngle, 0, 0},
      {&Settings::TransitionMotionBlurAngle, -1, 0},
      {&Settings::RandomSeed, 16129, 16129},
      // The seed's range is the dialog's only: any seed is read as it is.
      {&Settings::RandomSeed, 99, 99},
      {&Settings::RandomSeed, 7, 7},
      {&Settings::RandomSeed, INT32_MIN, INT32_MIN},
  };
  for (const Case& c : cases) {
    g_settings.*c.field = c.value;
    EXPECT_EQ(ReadRangedSetting(g_settings.*c.field), c.read) << c.value;
  }
}

}  // namespace
}  // namespace segora
