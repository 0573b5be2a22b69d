// SPDX-License-Identifier: MIT
// The direct engine of the spiral effects: a bilinear rotation of the whole image into its
// bounding box.
#include <cmath>
#include <cstddef>

#include "transitions/rotate.h"
#include "transitions/rotate_internal.h"

namespace segora {
namespace {

// 3.14159 / 180 as the direct engine has always used it (not pi / 180).
constexpr double kDirectDegree = 0.017453277777777776;

int ClampByte(int v) {
  return v < 0 ? 0 : (v > 255 ? 255 : v);
}

// One output channel from the four samples of one channel.
inline uint8_t Bilinear(int p00, int p10, int p01, int p11, double fx, double fy) {
  const double top = (p10 - p00) * fx + p00;
  const double bottom = (p11 - p01) * fx + p01;
  // Coordinates between -1 and 0 truncate to 0 and extrapolate; clamping keeps such border
  // pixels from wrapping round to the opposite end of the channel.
  return static_cast<uint8_t>(ClampByte(static_cast<int>(top + 0.5 + (bottom - top) * fy)));
}

}  // namespace

ImageHandle RotateImage(ImageHandle image, int32_t angle, uint32_t background) {
  BlockLock source(image);
  if (!source.ok()) return 0;
  const auto* s = source.as<const DibHeader>();
  if (s->bits != 8 && s->bits != 24) return 0;
  const double theta = angle * kDirectDegree;
  const double c = std::cos(theta), sn = std::sin(theta);
  const int w = s->width, h = s->height, cx = w / 2, cy = h / 2;

  const double corners[4][2] = {{-cx * 1.0, -cy * 1.0},
                                {-cx * 1.0, static_cast<double>(h - cy)},
                                {static_cast<double>(w - cx), -cy * 1.0},
                                {static_cast<double>(w - cx), static_cast<double>(h - cy)}};
  double min_x = 0, max_x = 0, min_y = 0, max_y = 0;
  for (int i = 0; i < 4; ++i) {
    const double x = corners[i][0] * c - corners[i][1] * sn;
    const double y = corners[i][0] * sn + corners[i][1] * c;
    if (i == 0 || x < min_x) min_x = x;
    if (i == 0 || x > max_x) max_x = x;
    if (i == 0 || y < min_y) min_y = y;
    if (i == 0 || y > max_y) max_y = y;
  }
  const int tw = static_cast<int>(max_x - min_x), th = static_cast<int>(max_y - min_y);

  uint8_t palette[768];
  GetImagePalette(s, palette);
  NewImage turned(tw, th, palette, s->bits);
  if (!turned.ok()) return 0;
  auto* d = turned.header();

  const int bpp = s->bits / 8;
  const PixelBytes bg = BackgroundBytes(background, s->bits);
  // Per-column products u*c and u*s, so that each pixel does the same arithmetic as the
  // per-pixel formula (u*c - v*s + cx) with two of its products looked up.
  OwnedBlock table(
      AllocBlock(kBlockMovable, sizeof(double) * 2 * static_cast<size_t>(tw > 0 ? tw : 1)));
  if (!table) return 0;
  BlockLock table_lock(table.get());
  if (!table_lock.ok()) return 0;
  double* uc = table_lock.as<double>();
  double* us = uc + tw;
  for (int j = 0; j < tw; ++j) {
    const int u = j - tw / 2;
    uc[j] = u * c;
    us[j] = u * sn;
  }
  for (int i = 0; i < th; ++i) {
    const int v = i - th / 2;
    const double vs = v * sn, vc = v * c;
    uint8_t* out = ImageRow(d, i);
    for (int j = 0; j < tw; ++j, out += bpp) {
      const double sx = uc[j] - vs + cx;
      const double sy = us[j] + vc + cy;
      const int x0 = static_cast<int>(sx), y0 = static_cast<int>(sy);
      if (x0 < 0 || x0 >= w || y0 < 0 || y0 >= h) {
        for (int k = 0; k < bpp; ++k) out[k] = bg.b[k];
        continue;
      }
      const double fx = sx - x0, fy = sy - y0;
      const uint8_t* p00 = ImageRow(s, y0) + bpp * x0;
      const uint8_t *p10 = p00, *p01 = p00, *p11 = p00;
      if (x0 + 1 < w && y0 + 1 < h) {
        p10 = p00 + bpp;
        p01 = ImageRow(s, y0 + 1) + bpp * x0;
        p11 = p01 + bpp;
      }
      for (int k = 0; k < bpp; ++k) out[k] = Bilinear(p00[k], p10[k], p01[k], p11[k], fx, fy);
    }
  }
  return turned.release();
}

}  // namespace segora
