// SPDX-License-Identifier: MIT
// The Gaussian kernel and BlurImage, checked against a pixel-by-pixel reference of the
// convolution rules (short run, edges renormalised, inner taps as they are).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "support/fixtures.h"
#include "transitions/random_image.h"
#include "transitions/transition.h"

namespace segora {
namespace {

using testing::BlockLeakCheck;
using testing::MakeImage24;
using testing::PixelAt;
using testing::RandomImage;
using testing::SameImage;

// ---- Reference ------------------------------------------------------------------------------

std::vector<double> ReferenceKernel(int n, double sigma) {
  std::vector<double> w(n, 0.0);
  // For odd n this gives 2e + 1 = 3n samples, three for each weight: n = 3 has e = 4 and samples
  // -4 .. 4. An even n would produce one sample too many and write past the end of w, so callers
  // must pass an odd count.
  const int e = 3 * n / 2;
  // Samples lie a third of a pixel apart, hence 18 = 2 * 9 in the exponent. With n = 3 and sigma
  // 10 the middle weight sums i = -1, 0, 1 to 2.99889 and each outer one reaches 2.98394; divided
  // by the total these are 0.334445 and 0.332778.
  for (int i = -e; i <= e; ++i) w[(i + e) / 3] += std::exp(-double(i) * i / (18 * (sigma * sigma)));
  double sum = 0;
  for (double v : w) sum += v;
  for (double& v : w) v /= sum;
  return w;
}

// One channel of a run, straight from the rules.
std::vector<uint8_t> ReferenceRun(const std::vector<uint8_t>& in, const std::vector<double>& w) {
  const int m = static_cast<int>(in.size()), n = static_cast<int>(w.size()), h = n / 2;
  std::vector<uint8_t> out(m);
  for (int i = 0; i < m; ++i) {
    double s = 0, total = 0;
    for (int j = 0; j < m; ++j) {
      // Past this check h + j - i lies within 0 .. 2h, so the weight index is valid for an odd
      // number of weights.
      if (std::abs(j - i) > h) continue;
      s += w[h + j - i] * in[j];
      total += w[h + j - i];
    }
    const bool all_inside = i - h >= 0 && i + h < m;
    // At an edge the rounding half is divided by the reachable weight as well, so it counts for
    // more than a half there: a total of 0.5 adds a full 1. Inner pixels skip the division, even
    // though their total may differ from 1 in the last bits.
    const double v = all_inside ? s + 0.5 : (s + 0.5) / total;
    // The limit has to come before the cast, because a value of 256 would not fit the byte.
    out[i] = static_cast<uint8_t>(std::min(255.0, std::trunc(v)));
  }
  return out;
}

// Both images belong to the caller, who must free them. The horizontal pass is kept because
// BlurImage leaves it in its input, and the tests compare that too.
struct Blurred {
  ImageHandle horizontal;  // the input after the call
  ImageHandle result;
};

// Pixel reads and writes only; the input is left untouched.
Blurred ReferenceBlur(ImageHandle image, int window, int spread) {
  int32_t width = 0, height = 0;
  EXPECT_TRUE(ImageInfo(image, &width, &height, nullptr, nullptr));
  // Window and spread are given in tenths: a window of 25 rounds up to 3 pixels on each side and
  // so 7 weights, and a spread of 100 is a deviation of 10. The window must not be negative here,
  // as the count could then fall below 1.
  const auto w = ReferenceKernel(2 * static_cast<int>(std::ceil(window * 0.1)) + 1, spread * 0.1);
  Blurred out{CreateImage(width, height, nullptr, 24), CreateImage(width, height, nullptr, 24)};
  auto channel = [](uint32_t v, int c) { return static_cast<uint8_t>(v >> (8 * c)); };
  for (int y = 0; y < height; ++y) {
    for (int c = 0; c < 3; ++c) {
      std::vector<uint8_t> run(width);
      for (int x = 0; x < width; ++x) run[x] = channel(PixelAt(image, x, y), c);
      run = ReferenceRun(run, w);
      BlockLock lock(out.horizontal);
      for (int x = 0; x < width; ++x) {
        auto* h = lock.as<DibHeader>();
        // Each pass over a channel replaces one byte and keeps the other two, so the pixel is
        // complete only after the third.
        WritePixel(h, x, y,
                   (ReadPixel(h, x, y) & ~(0xFFu << (8 * c))) | uint32_t(run[x]) << (8 * c));
      }
    }
  }
  // The columns are read from the horizontal result, already cut to whole bytes. Running the
  // passes in the other order, or keeping fractions between them, could change the outcome by a
  // level.
  for (int x = 0; x < width; ++x) {
    for (int c = 0; c < 3; ++c) {
      std::vector<uint8_t> run(height);
      for (int y = 0; y < height; ++y) run[y] = channel(PixelAt(out.horizontal, x, y), c);
      run = ReferenceRun(run, w);
      BlockLock lock(out.result);
      for (int y = 0; y < height; ++y) {
        auto* h = lock.as<DibHeader>();
        WritePixel(h, x, y,
                   (ReadPixel(h, x, y) & ~(0xFFu << (8 * c))) | uint32_t(run[y]) << (8 * c));
      }
    }
  }
  return out;
}

// ---- Kernel ---------------------------------------------------------------------------------

TEST(GaussianKernel, MatchesPublishedWeights) {
  struct Case {
    int n;
    std::vector<double> expected;
  };
  const Case cases[] = {
      {3, {0.332778, 0.334445, 0.332778}},
      {5, {0.198005, 0.200995, 0.202001, 0.200995, 0.198005}},
  };
  for (const Case& c : cases) {
    std::vector<double> w(c.n);
    GaussianKernel(w.data(), c.n, 10.0);
    // The tolerance is half a unit in the sixth decimal, the precision of the listed weights.
    for (int i = 0; i < c.n; ++i) EXPECT_NEAR(w[i], c.expected[i], 5e-7) << c.n << " " << i;
  }
}

TEST(GaussianKernel, SumsToOneIsSymmetricAndDefaultsToThree) {
  for (int n : {1, 3, 9, 21, 81}) {
    for (double sigma : {1.0, 10.0, 0.3}) {
      std::vector<double> w(n);
      GaussianKernel(w.data(), n, sigma);
      const auto ref = ReferenceKernel(n, sigma);
      double sum = 0;
      for (int i = 0; i < n; ++i) {
        sum += w[i];
        // Mirrored weights add their samples in opposite order and may differ in the last bits, so
        // the comparison allows for a few units of rounding instead of asking for equality.
        EXPECT_DOUBLE_EQ(w[i], w[n - 1 - i]);
        EXPECT_DOUBLE_EQ(w[i], ref[i]);
      }
      EXPECT_NEAR(sum, 1.0, 1e-12);
    }
  }
  double w[4] = {9, 9, 9, 42};
  GaussianKernel(w, 0, 10.0);
  EXPECT_NEAR(w[1], 0.334445, 5e-7);
  EXPECT_EQ(w[3], 42);  // only three weights written
  GaussianKernel(w, -7, 10.0);
  EXPECT_NEAR(w[0], 0.332778, 5e-7);
}

TEST(GaussianKernel, ZeroDeviationPutsAllWeightInTheMiddle) {
  double w[5];
  // The expected values are written out because the reference cannot supply them: at i = 0 a
  // deviation of zero makes it divide zero by zero.
  GaussianKernel(w, 5, 0.0);
  EXPECT_EQ(w[0], 0.0);
  EXPECT_EQ(w[1], 0.0);
  EXPECT_EQ(w[2], 1.0);
  EXPECT_EQ(w[4], 0.0);
}

// ---- BlurImage ------------------------------------------------------------------------------

TEST(BlurImage, WindowSetsTheNumberOfWeights) {
  // A bright vertical line spreads over exactly as many columns as the kernel has weights. The
  // image is tall enough for the vertical pass to leave its uniform columns alone.
  struct Case {
    int window, weights;
  };
  // A window of 75 gives ceil(7.5) = 8 and 2 * 8 + 1 = 17 weights. A window of -25 gives
  // ceil(-2.5) = -2 and a count of -3, for which the kernel falls back to three weights.
  const Case cases[] = {{1, 3},   {10, 3},   {11, 5}, {20, 5}, {25, 7},
                        {75, 17}, {100, 21}, {0, 1},  {-25, 3}};
  for (const Case& c : cases) {
    BlockLeakCheck leaks;
    // Column 30 of 61 leaves room for the widest reach of 10 on both sides. Row 12 of 25 is an
    // inner row for the same reach, so no edge rule affects the count.
    ImageHandle line = MakeImage24(61, 25, [](int x, int) { return x == 30 ? 0xFFFFFFu : 0u; });
    OwnedBlock blurred(BlurImage(line, c.window, 100));
    ASSERT_NE(blurred.get(), 0u);
    int lit = 0;
    for (int x = 0; x < 61; ++x) lit += PixelAt(blurred.get(), x, 12) != 0;
    EXPECT_EQ(lit, c.weights) << "window " << c.window;
    FreeBlock(line);
    blurred.reset();
    EXPECT_EQ(leaks.LeakedBlocks(), 0);
  }
}

TEST(BlurImage, UniformImageStaysUniform) {
  // Runs of at least h + 1 pixels keep a flat colour at every position, edges included.
  struct Case {
    int width, height, window;
    uint32_t colour;
  };
  // The second case is the tightest: 11 pixels with a reach of 10. The end pixel still has the
  // centre weight and one whole side, more than half of the total, so the rounding half grows to
  // less than 1 and is truncated away.
  const Case cases[] = {{40, 30, 100, 0x896A1Fu},
                        {11, 11, 100, 0xFFFFFFu},
                        {25, 9, 32, 0x010203u},
                        {7, 60, 20, 0x000000u}};
  for (const Case& c : cases) {
    ImageHandle image = MakeImage24(c.width, c.height, [&](int, int) { return c.colour; });
    OwnedBlock blurred(BlurImage(image, c.window, 100));
    ASSERT_NE(blurred.get(), 0u);
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < c.width; ++x)
        ASSERT_EQ(PixelAt(blurred.get(), x, y), c.colour) << x << "," << y;
    FreeBlock(image);
  }
}

TEST(BlurImage, ShortRunIsTheWeightedMeanOfTheWholeRow) {
  // 10 pixels with 21 weights: every output sees the whole row, weights centred on itself.
  // Eleven rows of the same row, so the vertical pass leaves it as it is.
  const uint8_t row[10] = {0, 20, 40, 60, 80, 100, 120, 140, 160, 250};
  ImageHandle image = MakeImage24(10, 11, [&](int x, int) { return uint32_t(row[x]) * 0x010101u; });
  OwnedBlock blurred(BlurImage(image, 100, 100));
  ASSERT_NE(blurred.get(), 0u);
  const auto w = ReferenceKernel(21, 10.0);
  // The index 10 + j - i runs from 1 to 19 here, so no pixel of the row is ever out of reach and
  // no output uses the plain inner rule.
  for (int i = 0; i < 10; ++i) {
    double s = 0, total = 0;
    for (int j = 0; j < 10; ++j) {
      s += w[10 + j - i] * row[j];
      total += w[10 + j - i];
    }
    const uint32_t expected = static_cast<uint32_t>((s + 0.5) / total);
    EXPECT_EQ(PixelAt(blurred.get(), i, 5), expected * 0x010101u) << i;
  }
  FreeBlock(image);
}

TEST(BlurImage, ShortRunOfWhiteIsHeldAtWhite) {
  // Ten pixels with 21 weights: at the ends the weights in reach sum to less than 0.5, so the
  // renormalised value of 255 passes 256 and is clamped; a mid grey is lifted by one there.
  ImageHandle white = MakeImage24(10, 11, [](int, int) { return 0xFFFFFFu; });
  ImageHandle grey = MakeImage24(10, 11, [](int, int) { return 0x898989u; });
  ImageHandle blurred_white = BlurImage(white, 100, 100);
  ImageHandle blurred_grey = BlurImage(grey, 100, 100);
  ASSERT_NE(blurred_white, 0u);
  ASSERT_NE(blurred_grey, 0u);
  for (int x = 0; x < 10; ++x) EXPECT_EQ(PixelAt(blurred_white, x, 3), 0xFFFFFFu) << x;
  // At x = 0 the weights in reach sum to about 0.494, so 137 + 0.5 / 0.494 = 138.01 gives 0x8A. At
  // x = 5 they sum to about 0.54 and the result truncates back to 137. The column pass over eleven
  // rows changes neither.
  EXPECT_EQ(PixelAt(blurred_grey, 0, 0), 0x8A8A8Au);
  EXPECT_EQ(PixelAt(blurred_grey, 5, 0), 0x898989u);
  for (ImageHandle h : {white, grey, blurred_white, blurred_grey}) FreeBlock(h);
}

TEST(BlurImage, MatchesReferenceAndLeavesHorizontalPassInInput) {
  struct Case {
    int width, height, window, spread;
  };
  // The extremes matter most: window 400 has 81 weights against 5 rows, window 0 has a single
  // weight and must return the image as it was, and spread 3 with window 5 gives three weights
  // with a deviation of 0.3.
  const Case cases[] = {
      {1, 1, 100, 100},  {2, 3, 25, 100},    {10, 7, 100, 100}, {21, 22, 100, 100},
      {33, 17, 25, 100}, {64, 48, 100, 100}, {37, 29, 32, 10},  {50, 5, 400, 100},
      {19, 41, 0, 100},  {23, 13, 5, 3},
  };
  unsigned seed = 1;
  for (const Case& c : cases) {
    BlockLeakCheck leaks;
    ImageHandle image = RandomImage(c.width, c.height, 24, seed++);
    // BlurImage overwrites its input, so the reference works from a duplicate taken before the
    // call.
    ImageHandle copy = DuplicateImage(image);
    Blurred expected = ReferenceBlur(copy, c.window, c.spread);
    ImageHandle blurred = BlurImage(image, c.window, c.spread);
    ASSERT_NE(blurred, 0u);
    EXPECT_TRUE(SameImage(blurred, expected.result))
        << c.width << "x" << c.height << " w" << c.window;
    EXPECT_TRUE(SameImage(image, expected.horizontal)) << c.width << "x" << c.height;
    for (ImageHandle h : {image, copy, blurred, expected.result, expected.horizontal}) FreeBlock(h);
    EXPECT_EQ(leaks.LeakedBlocks(), 0);
  }
}

TEST(BlurImage, MatchesReferenceOnAPhotograph) {
  ImageHandle photo = testing::LoadPhotoSampled(3, 4);
  ASSERT_NE(photo, 0u);
  ImageHandle copy = DuplicateImage(photo);
  Blurred expected = ReferenceBlur(copy, 100, 100);
  ImageHandle blurred = BlurImage(photo, 100, 100);
  ASSERT_NE(blurred, 0u);
  EXPECT_TRUE(SameImage(blurred, expected.result));
  EXPECT_TRUE(SameImage(photo, expected.horizontal));
  for (ImageHandle h : {photo, copy, blurred, expected.result, expected.horizontal}) FreeBlock(h);
}

TEST(BlurImage, EmptyAndUnsupportedImages) {
  BlockLeakCheck leaks;
  ImageHandle empty = CreateImage(0, 5, nullptr, 24);
  ImageHandle blurred = BlurImage(empty, 100, 100);
  ASSERT_NE(blurred, 0u);
  // Starting from -1 makes sure that the width of 0 checked below was really written by ImageInfo.
  int32_t w = -1, h = -1;
  int bits = 0;
  ASSERT_TRUE(ImageInfo(blurred, &w, &h, &bits, nullptr));
  EXPECT_EQ(w, 0);
  EXPECT_EQ(h, 5);
  EXPECT_EQ(bits, 24);
  // Three bytes per pixel would read past the rows of shallower images.
  ImageHandle grey = CreateImage(8, 8, nullptr, 8);
  EXPECT_EQ(BlurImage(grey, 100, 100), 0u);
  EXPECT_EQ(BlurImage(0, 100, 100), 0u);
  for (ImageHandle i : {empty, blurred, grey}) FreeBlock(i);
  EXPECT_EQ(leaks.LeakedBlocks(), 0);
}

TEST(BlurImage, FailuresLeaveNothingAllocatedAndTheInputUntouched) {
  for (int hook = 0; hook < 2; ++hook) {
    // Each round fails one allocation or lock later than the last, until the call gets through.
    // The image is made afresh each time, since a successful blur changes it.
    for (int n = 1;; ++n) {
      ImageHandle image = RandomImage(30, 20, 24, 99);
      ImageHandle original = DuplicateImage(image);
      // The count starts after both images exist, so only blocks that BlurImage leaves behind are
      // reported.
      BlockLeakCheck leaks;
      if (hook == 0)
        FailNthAllocation(n);
      else
        FailNthLock(n);
      ImageHandle blurred = BlurImage(image, 100, 100);
      // Both hooks are switched off before the checks, which read and lock images themselves.
      FailNthAllocation(0);
      FailNthLock(0);
      const bool failed = blurred == 0;
      if (failed) {
        EXPECT_EQ(leaks.LeakedBlocks(), 0) << hook << " " << n;
        EXPECT_TRUE(SameImage(image, original)) << hook << " " << n;
        EXPECT_EQ(BlockLockCount(image), 0);
      } else {
        // Success in the first round would mean that the call never reached the hook, and the loop
        // would have tested nothing.
        EXPECT_GT(n, 1);
      }
      for (ImageHandle h : {image, original, blurred}) FreeBlock(h);
      if (!failed) break;
    }
  }
}

}  // namespace
}  // namespace segora
