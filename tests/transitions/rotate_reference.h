// SPDX-License-Identifier: MIT
// Slow per-pixel references of the rotation engines and the masked composite, written from
// the algorithms' text one pixel word at a time (ReadPixel / WritePixel), for the tests.
#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

#include "image/dib.h"
#include "support/fixtures.h"

namespace segora::testing {

// Computes two kinds of rotation and a masked composite one pixel at a time. ReferenceRotate goes
// from each output pixel back to the source and mixes four neighbours there, with g standing in
// for anything outside. ReferenceShearRotate does the quarter turns by copying, then runs
// ReferenceShear three times over a padded canvas, where ReferenceBlend mixes the fractional part
// of each shift, and crops the result. ReferenceComposite stands apart and lays a turned picture
// over a copy of its base. The three that return an image leave their inputs unchanged and hand
// the caller a new block to free; ReferenceShear works in place.
inline ImageHandle ReferenceRotate(ImageHandle image, int angle, uint32_t g) {
  BlockLock lock(image);
  const auto* s = lock.as<const DibHeader>();
  const double t = angle * 0.017453277777777776, c = std::cos(t), sn = std::sin(t);
  const int W = s->width, H = s->height, cx = W / 2, cy = H / 2;
  // The corners relative to the integer centre, which is lopsided for odd sizes: a width of 5
  // gives -2 and 3.
  const int xs[4] = {-cx, -cx, W - cx, W - cx}, ys[4] = {-cy, H - cy, -cy, H - cy};
  double lo_x = 1e9, hi_x = -1e9, lo_y = 1e9, hi_y = -1e9;
  for (int k = 0; k < 4; ++k) {
    const double x = xs[k] * c - ys[k] * sn, y = xs[k] * sn + ys[k] * c;
    lo_x = std::min(lo_x, x), hi_x = std::max(hi_x, x);
    lo_y = std::min(lo_y, y), hi_y = std::max(hi_y, y);
  }
  // The extent is cut, not rounded: a 10 by 10 image at 45 degrees spans 14.14 and becomes 14
  // wide.
  const int W2 = static_cast<int>(hi_x - lo_x), H2 = static_cast<int>(hi_y - lo_y);
  uint8_t palette[768];
  GetImagePalette(s, palette);
  ImageHandle out = CreateImage(W2, H2, palette, s->bits);
  BlockLock ol(out);
  auto* d = ol.as<DibHeader>();
  // At palette depths the index itself is interpolated as a single channel.
  const int channels = s->bits == 24 ? 3 : 1;
  for (int i = 0; i < H2; ++i) {
    for (int j = 0; j < W2; ++j) {
      const int u = j - W2 / 2, v = i - H2 / 2;
      const double sx = u * c - v * sn + cx, sy = u * sn + v * c + cy;
      // The cast cuts towards zero, so sx = -0.4 gives X0 = 0 and fx = -0.4 and still counts as
      // inside. The mix then extrapolates: neighbours 0 and 200 give -80, which the clamp below
      // brings to 0.
      const int X0 = static_cast<int>(sx), Y0 = static_cast<int>(sy);
      const double fx = sx - X0, fy = sy - Y0;
      uint32_t p00, p10, p01, p11;
      if (X0 < 0 || X0 >= W || Y0 < 0 || Y0 >= H) {
        p00 = p10 = p01 = p11 = g;
      } else {
        p00 = ReadPixel(s, X0, Y0);
        if (X0 + 1 < W && Y0 + 1 < H) {
          p10 = ReadPixel(s, X0 + 1, Y0);
          p01 = ReadPixel(s, X0, Y0 + 1);
          p11 = ReadPixel(s, X0 + 1, Y0 + 1);
        } else {
          // In the last column or row a neighbour is missing, so the pixel is taken unmixed.
          p10 = p01 = p11 = p00;
        }
      }
      uint32_t value = 0;
      for (int ch = 0; ch < channels; ++ch) {
        const double a = ChannelOf(p00, ch), b = ChannelOf(p10, ch);
        const double e = ChannelOf(p01, ch), f = ChannelOf(p11, ch);
        const double top = (b - a) * fx + a, bottom = (f - e) * fx + e;
        int o = static_cast<int>(top + 0.5 + (bottom - top) * fy);
        o = std::clamp(o, 0, 255);  // our choice for the extrapolated border line
        value |= static_cast<uint32_t>(o) << (8 * ch);
      }
      WritePixel(d, j, i, value);
    }
  }
  return out;
}

inline uint32_t ReferenceBlend(uint32_t p, float q, uint32_t c) {
  const float k = 0.003921568859368563f;
  uint32_t out = 0;
  for (int b = 0; b < 4; ++b) {
    const long double v = (1.0L - static_cast<long double>(k) * q) * ChannelOf(p, b) +
                          static_cast<long double>(k) * q * ChannelOf(c, b) + 0.5L;
    out |= static_cast<uint32_t>(static_cast<int>(static_cast<float>(v)) & 0xFF) << (8 * b);
  }
  return out;
}

// One shear of the canvas as the text states it, with the line read into a snapshot first.
inline void ReferenceShear(DibHeader* C, bool vertical, float f, int w, int L, int x0, int y0,
                           uint32_t g) {
  // The shear runs along this extent: w is the strip's length in that direction and L the number
  // of lines across it.
  const int bound = vertical ? C->height : C->width;
  for (int k = 0; k < L; ++k) {
    auto read = [&](int x) { return vertical ? ReadPixel(C, x0 + k, x) : ReadPixel(C, x, y0 + k); };
    auto write = [&](int x, uint32_t v) {
      if (vertical) {
        WritePixel(C, x0 + k, x, v);
      } else {
        WritePixel(C, x, y0 + k, v);
      }
    };
    const int s0 = vertical ? y0 : x0;
    std::vector<uint32_t> P(static_cast<size_t>(bound) + 2);
    for (int x = 0; x < bound + 2; ++x) P[static_cast<size_t>(x)] = read(x);
    auto at = [&](int x) { return x >= 0 && x < bound ? P[static_cast<size_t>(x)] : kNoPixel; };
    const float o = static_cast<float>(static_cast<double>(f) * (k - L * 0.5));
    if (o == 0) continue;
    // n is the whole shift plus one and q the fraction scaled to 255. A shift of -2.5 gives n = 3
    // and q = 127.5, so position x - 3 gets an even mix of pixels x - 1 and x.
    const int n = static_cast<int>(std::floor(std::fabs(o))) + 1;
    const float q = (std::fabs(o) - std::floor(std::fabs(o))) * 255.0f;
    uint32_t prev = g;
    if (o < 0) {
      for (int x = s0; x < s0 + w; ++x) {
        const int d = x - n;
        if (d < 0) {
          // Off the canvas prev runs one pixel ahead, so the first pixel that lands is mixed with
          // itself and keeps its colour.
          prev = at(x + 1);
        } else {
          write(d, ReferenceBlend(prev, q, at(x)));
          prev = at(x);
        }
      }
      // The strip's trailing edge fades into g, and the n - 1 positions it has left are filled
      // with g.
      write(s0 + w - n, ReferenceBlend(prev, q, g));
      for (int t = 1; t <= n - 1; ++t) write(s0 + w - n + t, g);
    } else {
      // The mirror case: prev is now the right neighbour. A shift of 2 gives n = 3 and q = 0, so x
      // + 3 takes pixel x + 1 whole.
      for (int x = s0 + w - 1; x >= s0; --x) {
        const int d = x + n;
        if (d < bound) {
          write(d, ReferenceBlend(prev, q, at(x)));
          prev = at(x);
        }
      }
      write(s0 + n - 1, ReferenceBlend(prev, q, g));
      for (int x = s0 + n - 2; x >= s0; --x) write(x, g);
    }
  }
}

inline ImageHandle ReferenceShearRotate(ImageHandle image, float a, uint32_t g) {
  // Splits the angle into q quarter turns and a rest within 45 degrees either way: a = 100 gives
  // 260, 170, 80, -10, so q = 3 and r = -10.
  float r = 360.0f - a;
  while (r < -45) r += 360;
  int q = 0;
  while (r > 45) r -= 90, ++q;
  q %= 4;
  BlockLock lock(image);
  const auto* s = lock.as<const DibHeader>();
  const int W = s->width, H = s->height;
  uint8_t palette[768];
  GetImagePalette(s, palette);
  const int Wq = (q % 2) ? H : W, Hq = (q % 2) ? W : H;
  ImageHandle R = CreateImage(Wq, Hq, palette, s->bits);
  {
    BlockLock rl(R);
    for (int y = 0; y < H; ++y) {
      for (int x = 0; x < W; ++x) {
        // The target for each q: with q = 1 the corner (0,0) of a 4 by 3 image lands at (2,0) of a
        // 3 by 4 one.
        const int tx[4] = {x, H - 1 - y, W - 1 - x, y}, ty[4] = {y, x, H - 1 - y, W - 1 - x};
        WritePixel(rl.as<DibHeader>(), tx[q], ty[q], ReadPixel(s, x, y));
      }
    }
  }
  const long double pi = 3.141592653589793;
  const float alpha = static_cast<float>(-std::tan(pi * r * (1.0L * (1.0 / 180)) * 0.5L));
  const float beta = static_cast<float>(std::sin(pi * r * (1.0L * (1.0 / 180))));
  // Without a rest the quarter turn is the whole answer, and R passes to the caller.
  if (alpha == 0 && beta == 0) return R;
  // Room for the shears: Wq = 101, Hq = 100 and r = 30 give X = 100, W1 = 128 and Y = 64, a canvas
  // of 301 by 228.
  const int X = static_cast<int>(std::fabs(2.0 * Hq * beta) + 0.5);
  const int W1 = static_cast<int>(std::fabs(Hq * static_cast<double>(alpha)) + Wq + 0.5);
  const int Y = static_cast<int>(std::fabs(W1 * static_cast<double>(beta)) + 0.5);
  const int CW = Wq + 2 * X, CH = Hq + 2 * Y;
  ImageHandle C = CreateImage(CW, CH, palette, s->bits);
  {
    BlockLock cl(C), rl(R);
    auto* ch = cl.as<DibHeader>();
    for (int y = 0; y < CH; ++y) {
      for (int x = 0; x < CW; ++x) WritePixel(ch, x, y, g);
    }
    for (int y = 0; y < Hq; ++y) {
      for (int x = 0; x < Wq; ++x)
        WritePixel(ch, X + x, Y + y, ReadPixel(rl.as<DibHeader>(), x, y));
    }
    // Shears by alpha, beta and alpha again add up to a rotation. Each pass works on the result of
    // the one before, so their order and growing strips belong together.
    ReferenceShear(ch, false, alpha, Wq, Hq, X, (CH - Hq) / 2, g);
    ReferenceShear(ch, true, beta, Hq, W1, (CW - W1) / 2, Y, g);
    ReferenceShear(ch, false, alpha, W1, CH, (CW - W1) / 2, 0, g);
  }
  FreeBlock(R);
  float lo_x = 1e9f, hi_x = -1e9f, lo_y = 1e9f, hi_y = -1e9f;
  // Sends the four corners through the same three shears, each step using the coordinate just
  // changed, to find the box to crop.
  for (int sx : {-1, 1}) {
    for (int sy : {-1, 1}) {
      float x = sx * (Wq / 2.0f), y = sy * (Hq / 2.0f);
      x = static_cast<float>(x + static_cast<double>(alpha) * y);
      y = static_cast<float>(y + static_cast<double>(beta) * x);
      x = static_cast<float>(x + static_cast<double>(alpha) * y);
      x = static_cast<float>(x + CW * 0.5);
      y = static_cast<float>(y + CH * 0.5);
      lo_x = std::min(lo_x, x), hi_x = std::max(hi_x, x);
      lo_y = std::min(lo_y, y), hi_y = std::max(hi_y, y);
    }
  }
  int left = static_cast<int>(lo_x + 0.5), top = static_cast<int>(lo_y + 0.5);
  int width = static_cast<int>(static_cast<double>(hi_x) - lo_x + 0.5);
  int height = static_cast<int>(static_cast<double>(hi_y) - lo_y + 0.5);
  // Keeps the box on the canvas: left = -3 with width 20 becomes left 0 with width 17.
  if (left + width > CW) width = CW - left;
  if (left < 0) width += left, left = 0;
  if (top + height > CH) height = CH - top;
  if (top < 0) height += top, top = 0;
  if (width == 0 && height == 0) return C;
  ImageHandle cropped = CropImage(C, ImageRect{left, top, left + width, top + height});
  FreeBlock(C);
  return cropped;
}

inline ImageHandle ReferenceComposite(ImageHandle base, ImageHandle turned, ImageHandle mask) {
  ImageHandle out = DuplicateImage(base);
  BlockLock ol(out), tl(turned), ml(mask);
  auto* o = ol.as<DibHeader>();
  const auto* t = tl.as<const DibHeader>();
  const auto* m = ml.as<const DibHeader>();
  // Centres the turned picture. A larger one gives a negative offset: 14 on 10 gives -2, and the
  // overhang is skipped below.
  const int dx = (o->width - t->width) / 2, dy = (o->height - t->height) / 2;
  for (int i = 0; i < t->height; ++i) {
    for (int j = 0; j < t->width; ++j) {
      if (dx + j < 0 || dx + j >= o->width || dy + i < 0 || dy + i >= o->height) continue;
      const uint32_t a = ReadPixel(m, j, i) & 0xFF;
      const uint32_t tp = ReadPixel(t, j, i), bp = ReadPixel(o, dx + j, dy + i);
      uint32_t v = 0;
      for (int c = 0; c < 3; ++c) {
        // Each product is cut separately, so equal values can lose one: 100 over 100 with a = 100
        // gives 39 + 60 = 99.
        v |= (ChannelOf(tp, c) * a / 255 + ChannelOf(bp, c) * (255 - a) / 255) << (8 * c);
      }
      WritePixel(o, dx + j, dy + i, v);
    }
  }
  return out;
}

}  // namespace segora::testing
