// SPDX-License-Identifier: MIT
// Dithering only what changes on its own: which pixels keep the index shown, how far a pixel may
// drift before it is redrawn, and the transparent index for what stays.
#include <gtest/gtest.h>

#include <vector>

#include "image/remap.h"
#include "support/fixtures.h"

namespace segora {
namespace {

ImageHandle Grey(int level) {
  return testing::MakeImage24(16, 4, [level](int, int) { return 0x010101u * level; });
}

TEST(RemapChanges, PixelsKeepTheirIndexUntilTheyMoveBeyondTheTolerance) {
  testing::BlockLeakCheck leaks;
  {
    uint8_t palette[768] = {};
    const int greys[] = {0, 100, 104, 160, 255};
    for (int k = 0; k < 5; ++k) palette[3 * k] = palette[3 * k + 1] = palette[3 * k + 2] = greys[k];
    OwnedRemapTables tables;
    ASSERT_EQ(PrepareRemapTables(tables.get(), palette, 5), 1);
    const RemapOptions options{false, 20, 20};
    std::vector<uint8_t> indices(64), colours(3 * 64);
    ShownPixels shown{indices.data(), colours.data(), 16, 4, 0};
    struct Step {
      int level;
      int tolerance;
      int transparent;
      uint32_t expected;  // every pixel's index
    };
    // 103 is nearest to 104, yet within the tolerance of the 100 it was drawn for; 106 is 6
    // levels from that 100 and is redrawn; a pixel shown again as it is goes transparent.
    const Step steps[] = {{100, 225, -1, 1}, {103, 225, -1, 1}, {106, 225, -1, 2},
                          {106, 225, 9, 9},  {103, 0, -1, 2},   {160, 225, -1, 3}};
    for (const Step& s : steps) {
      SCOPED_TRACE(s.level);
      const ImageHandle image = Grey(s.level);
      const ImageHandle out = RemapDitherKeepingShown(image, 8, tables.get(), options,
                                                      {&shown, s.tolerance, s.transparent, 12});
      ASSERT_NE(out, 0u);
      for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 16; ++x) ASSERT_EQ(testing::PixelAt(out, x, y), s.expected);
      FreeBlock(out);
      FreeBlock(image);
    }
    // A frame on its own of another size than the shown one's is refused.
    const ImageHandle wide = testing::MakeImage24(17, 4, [](int, int) { return 0u; });
    EXPECT_EQ(RemapDitherKeepingShown(wide, 8, tables.get(), options, {&shown, 0, -1, 12}), 0u);
    const ImageHandle alone =
        RemapDitherKeepingShown(wide, 8, tables.get(), options, {nullptr, 0, -1, 12});
    EXPECT_NE(alone, 0u);
    EXPECT_EQ(RemapDitherKeepingShown(wide, 4, tables.get(), options, {nullptr, 0, -1, 12}), 0u);
    FreeBlock(alone);
    FreeBlock(wide);
  }
  EXPECT_EQ(leaks.LeakedBlocks(), 0);
}

}  // namespace
}  // namespace segora
