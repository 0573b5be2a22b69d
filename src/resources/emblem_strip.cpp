// SPDX-License-Identifier: MIT
// The emblem's picture strip (data resource 9001): 36 frames of a round badge whose three
// bright blades turn once around, 10 degrees a frame, with soft (alpha) edges.
#include <cmath>

#include "resources/bitmaps.h"

namespace segora {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kSize = kEmblemFrameSize;

double Clamp01(double v) {
  return v < 0 ? 0 : (v > 1 ? 1 : v);
}

// Colour (with alpha in the top byte) of pixel (x, y) of frame k.
uint32_t EmblemPixel(int x, int y, int k) {
  const double c = (kSize - 1) / 2.0;
  const double dx = x - c;
  const double dy = y - c;
  const double r = std::sqrt(dx * dx + dy * dy);
  const double outer = 23.0;
  const double alpha = Clamp01(outer + 0.5 - r);
  if (alpha <= 0) return 0;
  // Base: a deep blue-green disc, lighter towards the top-left; a pale rim.
  const double shade = Clamp01(0.55 - (dx + dy) / (4 * outer));
  double red = 20 + 40 * shade;
  double green = 90 + 80 * shade;
  double blue = 120 + 90 * shade;
  const double rim = Clamp01(1.0 - std::fabs(r - (outer - 1.5)) / 1.5);
  // Three blades turning with the frame number.
  const double angle = std::atan2(dy, dx) - k * (2 * kPi / kEmblemFrameCount);
  const double blade = std::pow(0.5 + 0.5 * std::cos(3 * angle), 6.0) * Clamp01((r - 4) / 4) *
                       Clamp01((outer - 3 - r) / 2);
  const double hub = Clamp01(5.5 - r);
  const double light = Clamp01(blade + hub + 0.6 * rim);
  red += (250 - red) * light;
  green += (240 - green) * light;
  blue += (200 - blue) * light;
  const auto a = static_cast<uint32_t>(alpha * 255 + 0.5);
  return a << 24 | static_cast<uint32_t>(blue) << 16 | static_cast<uint32_t>(green) << 8 |
         static_cast<uint32_t>(red);
}

}  // namespace

ImageHandle LoadEmblemStrip() {
  const int32_t height = kEmblemFrameSize * kEmblemFrameCount;
  NewImage image(kSize, height, nullptr, 32);
  if (!image.ok()) return 0;
  auto* h = image.header();
  for (int k = 0; k < kEmblemFrameCount; ++k) {
    for (int y = 0; y < kSize; ++y) {
      uint8_t* row = ImageRow(h, k * kSize + y);
      for (int x = 0; x < kSize; ++x) {
        const uint32_t v = EmblemPixel(x, y, k);
        row[4 * x] = static_cast<uint8_t>(v >> 16);
        row[4 * x + 1] = static_cast<uint8_t>(v >> 8);
        row[4 * x + 2] = static_cast<uint8_t>(v);
        row[4 * x + 3] = static_cast<uint8_t>(v >> 24);
      }
    }
  }
  return image.release();
}

}  // namespace segora
