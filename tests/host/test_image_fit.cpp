// SPDX-License-Identifier: MIT
// Fitting pictures to a size: the size each mode gives, where the matt colour shows, that the
// scaling is the filtered one (a flat picture stays flat, a palette picture is scaled by colour),
// and that nothing leaks on the way.
#include <gtest/gtest.h>

#include "image_fit.h"
#include "support/fixtures.h"

namespace segora {
namespace {

using host::FitMode;
using host::FitOptions;

constexpr uint32_t kMatt = 0x00FF00;     // green, 0x00BBGGRR
constexpr uint32_t kPicture = 0x203040;  // the flat picture's colour

FitOptions Fit(int32_t max_side, int32_t w, int32_t h, FitMode mode) {
  FitOptions o;
  o.max_side = max_side;
  o.width = w;
  o.height = h;
  o.mode = mode;
  o.matt = kMatt;
  return o;
}

TEST(ImageFit, EachModeGivesItsSizeAndShowsTheMattWhereThePictureIsNot) {
  const struct {
    const char* name;
    FitOptions options;
    int width, height;
    bool top_left_matt, centre_matt;
  } cases[] = {
      {"contain: 80 x 40 into 50 x 50, bands above and below", Fit(0, 50, 50, FitMode::kContain),
       50, 50, true, false},
      {"cover: cut at the sides", Fit(0, 50, 50, FitMode::kCover), 50, 50, false, false},
      {"stretch", Fit(0, 20, 70, FitMode::kStretch), 20, 70, false, false},
      {"none into a larger frame: centred, matt around", Fit(0, 100, 60, FitMode::kNone), 100, 60,
       true, false},
      {"none into a smaller frame: cut", Fit(0, 30, 30, FitMode::kNone), 30, 30, false, false},
      {"max-size on the longer side", Fit(40, 0, 0, FitMode::kNone), 40, 20, false, false},
      {"max-size above the picture: as it is", Fit(500, 0, 0, FitMode::kNone), 80, 40, false,
       false},
      {"max-size, then contain", Fit(40, 60, 60, FitMode::kContain), 60, 60, true, false},
  };
  testing::BlockLeakCheck leaks;
  OwnedBlock picture(testing::MakeImage24(80, 40, [](int, int) { return kPicture; }));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int32_t w = 0, h = 0;
    host::FittedSize(c.options, 80, 40, &w, &h);
    EXPECT_EQ(w, c.width);
    EXPECT_EQ(h, c.height);
    OwnedBlock fitted(host::FitImage(picture.get(), c.options));
    ASSERT_TRUE(fitted);
    int bits = 0;
    ASSERT_TRUE(ImageInfo(fitted.get(), &w, &h, &bits, nullptr));
    EXPECT_EQ(w, c.width);
    EXPECT_EQ(h, c.height);
    EXPECT_EQ(bits, 24);
    EXPECT_EQ(testing::PixelAt(fitted.get(), 0, 0), c.top_left_matt ? kMatt : kPicture);
    // Filtered scaling of a flat picture keeps it flat (the weights are normalised).
    EXPECT_EQ(testing::PixelAt(fitted.get(), w / 2, h / 2), c.centre_matt ? kMatt : kPicture);
  }
  picture.reset();
  EXPECT_EQ(leaks.LeakedBlocks(), 0);
}

TEST(ImageFit, PalettePicturesAreScaledByColourNotByIndex) {
  // Indices 0 and 2 alternate; a filter on indices would make index 1, which is red.
  uint8_t palette[768] = {};
  palette[3] = 255;                                  // 1: red
  palette[6] = 0, palette[7] = 0, palette[8] = 200;  // 2: blue
  OwnedBlock picture(CreateImage(64, 64, palette, 8));
  {
    BlockLock lock(picture.get());
    auto* h = lock.as<DibHeader>();
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x) WritePixel(h, x, y, ((x + y) & 1) ? 2 : 0);
  }
  OwnedBlock fitted(host::FitImage(picture.get(), Fit(16, 0, 0, FitMode::kNone)));
  ASSERT_TRUE(fitted);
  const uint32_t p = testing::PixelAt(fitted.get(), 8, 8);
  EXPECT_LE(p & 0xFF, 2u) << std::hex << p;                         // no red
  EXPECT_NEAR(static_cast<int>(p >> 16), 100, 3) << std::hex << p;  // half the blue
}

TEST(ImageFit, MemoryFailuresGiveNoImageAndLeaveNothing) {
  testing::BlockLeakCheck leaks;
  OwnedBlock picture(testing::MakeImage24(80, 40, [](int x, int) { return x * 3u; }));
  int failed = 0;
  for (int n = 1; n <= 8; ++n) {
    FailNthAllocation(n);
    OwnedBlock fitted(host::FitImage(picture.get(), Fit(40, 50, 50, FitMode::kContain)));
    FailNthAllocation(0);
    if (fitted) break;  // past the last allocation
    ++failed;
  }
  EXPECT_GE(failed, 3);  // the scaled picture, its scratch and the canvas each can fail
  picture.reset();
  EXPECT_EQ(leaks.LeakedBlocks(), 0);
}

}  // namespace
}  // namespace segora
