// SPDX-License-Identifier: MIT
// "Liquid metal" (a cross-fade under a circular ripple that swells and calms, the strongest
// frames held longer) and "Submerge" (water floods the picture darkest pixels first, then the
// next picture surfaces brightest pixels first).
#include "transitions/liquid.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "settings/settings.h"
#include "settings/settings_table.h"
#include "transitions/effect_frames.h"
#include "transitions/effect_support.h"

namespace segora {
namespace {

constexpr double kTwoPi = 2 * 3.14159265358979323846;
constexpr double kRipplePhase = 1.8;
constexpr double kRippleAttenuation = 0.15;

// Position held to 0 .. limit; a position that is not a number goes to 0.
inline double ClampPosition(double v, double limit) {
  if (!(v > 0)) return 0;
  return v < limit ? v : limit;
}

// The frames around the strongest ripple stay up longer: d + 2 d k / half once more than
// half / 2 amounts are stored. An item's delay reaches the effect unclamped from the override
// dialog, so the sum is formed in 64 bits and held to the 32-bit range.
int32_t HeldDelay(int32_t delay, int32_t stored, int32_t half) {
  if (stored <= half / 2) return delay;
  const int64_t held = delay + (int64_t{delay} * stored * 2) / half;
  return static_cast<int32_t>(std::clamp<int64_t>(held, INT32_MIN, INT32_MAX));
}

}  // namespace

ImageHandle RippleImage(ImageHandle source, double amount, int32_t center_x, int32_t center_y) {
  int32_t width = 0, height = 0;
  int bits = 0;
  uint8_t palette[768];
  if (!ImageInfo(source, &width, &height, &bits, palette)) return 0;
  if (bits != 24) return 0;
  OwnedBlock result(CreateImage(width, height, palette, bits));
  if (!result) return 0;
  OwnedBlock shift_block(AllocBlock(kBlockMovable, sizeof(double) * static_cast<size_t>(width)));
  if (!shift_block) return 0;
  BlockLock source_lock(source), dest_lock(result.get()), shift_lock(shift_block.get());
  if (!source_lock.ok() || !dest_lock.ok() || !shift_lock.ok()) return 0;
  const auto* src = source_lock.as<const DibHeader>();
  auto* dest = dest_lock.as<DibHeader>();
  double* shifts = shift_lock.as<double>();

  const double amplitude = (std::trunc(amount * 7930) + 70) * 0.01;
  const double wavelength = (std::trunc(amount * 600) + 400) * 0.01;
  const int32_t offset_x = (center_x - 100) * width / 100;
  const int32_t offset_y = (center_y - 100) * height / 100;
  const double cx = width * 0.5 + offset_x;
  const double cy = height * 0.5 + offset_y;
  const double ex = width - cx, ey = height - cy;
  const double rmax = std::sqrt(ex * ex + ey * ey) + 0.0001;
  const double max_x = width - 1, max_y = height - 1;
  const uint8_t* top = ImageRow(src, 0);
  const ptrdiff_t step = -static_cast<ptrdiff_t>(ImageStride(width, 24));
  static const uint8_t kZero[3] = {0, 0, 0};  // neighbours beyond the picture count as 0

  // The shift depends on the distance from the centre only, and the centre lies on a whole or
  // half pixel, so pixels mirrored about it share their shift: it is worked out once per
  // mirrored pair of columns and used for a pair of rows.
  auto render_row = [&](int i) {
    uint8_t* out = ImageRow(dest, i);
    const double dy = i - cy;
    for (int j = 0; j < width; ++j) {
      const double dx = j - cx;
      const double shift = shifts[j];
      const double sx = ClampPosition(cx + dx + shift, max_x);
      const double sy = ClampPosition(cy + dy + shift, max_y);
      const int x0 = static_cast<int>(sx), y0 = static_cast<int>(sy);
      // For positions at or above 0 this is fmod(position, 1), and exact.
      const double fx = sx - x0, fy = sy - y0;
      const bool has_right = x0 + 1 < width, has_below = y0 + 1 < height;
      const uint8_t* p00 = top + y0 * step + 3 * x0;
      const uint8_t* p10 = has_right ? p00 + 3 : kZero;
      const uint8_t* p01 = has_below ? p00 + step : kZero;
      const uint8_t* p11 = has_right && has_below ? p00 + step + 3 : kZero;
      const double gx = 1 - fx, gy = 1 - fy;
      for (int c = 0; c < 3; ++c) {
        const float upper = static_cast<float>(gx * p00[c] + fx * p10[c]);
        const float lower = static_cast<float>(gx * p01[c] + fx * p11[c]);
        out[3 * j + c] = static_cast<uint8_t>(static_cast<int>(gy * upper + fy * lower));
      }
    }
  };
  ForMirroredRows(height, height + int64_t{2} * offset_y, [&](int i, int partner) {
    const double dy = i - cy;
    const double dy2 = dy * dy;
    FillMirrored(shifts, width, width + int64_t{2} * offset_x, [&](int j) {
      const double dx = j - cx;
      const double r = std::sqrt(dx * dx + dy2);
      const double shift = std::sin(r / wavelength * kTwoPi + kRipplePhase) * amplitude;
      return (1 - r / rmax) * kRippleAttenuation * shift;
    });
    render_row(i);
    if (partner >= 0) render_row(partner);
  });
  return result.release();
}

ImageHandle FloodImage(ImageHandle source, int32_t level, uint32_t colour) {
  OwnedBlock result(DuplicateImage(source));
  if (!result) return 0;
  BlockLock lock(result.get());
  if (!lock.ok()) return 0;
  auto* h = lock.as<DibHeader>();
  if (h->bits != 24) return 0;
  // Luminance is the sum of three separately truncated channel terms, at most 255.
  uint8_t red[256], green[256], blue[256];
  for (int v = 0; v < 256; ++v) {
    red[v] = static_cast<uint8_t>(v * 77 / 255);
    green[v] = static_cast<uint8_t>(v * 150 / 255);
    blue[v] = static_cast<uint8_t>(v * 28 / 255);
  }
  const uint8_t water[3] = {static_cast<uint8_t>(colour >> 16), static_cast<uint8_t>(colour >> 8),
                            static_cast<uint8_t>(colour)};
  for (int y = 0; y < h->height; ++y) {
    uint8_t* p = ImageRow(h, y);
    for (int x = 0; x < h->width; ++x, p += 3) {
      if (red[p[2]] + green[p[1]] + blue[p[0]] < level) {
        p[0] = water[0];
        p[1] = water[1];
        p[2] = water[2];
      }
    }
  }
  return result.release();
}

int TransitionLiquidMetal(TransitionContext* context) {
  const int32_t step = ReadRangedSetting(g_settings.TransitionLiquidMetalStep);
  const float viscosity =
      static_cast<float>(ReadRangedSetting(g_settings.TransitionLiquidMetalViscosity) * 0.01);
  const int32_t center_x = ReadRangedSetting(g_settings.TransitionLiquidMetalCenterX);
  const int32_t center_y = ReadRangedSetting(g_settings.TransitionLiquidMetalCenterY);
  const int32_t half = (255 / step) / 2;
  if (!AppendPauseFrame(context)) return 0;

  StrengthStack history;  // the rising amounts, read back in reverse in the second half
  for (int32_t t = step; t < 255; t += step) {
    float x;
    if (t <= 128) {
      x = static_cast<float>(t * 0.0078125);
      PushStrength(&history, x);
    } else {
      x = PopStrength(&history);
    }
    const float amount = x * viscosity;
    OwnedBlock blended(CrossFade(context->prepared_image, context->next_image, t));
    if (!blended) return 0;
    OwnedBlock frame(RippleImage(blended.get(), amount, center_x, center_y));
    blended.reset();
    if (!frame) return 0;
    const int32_t delay = HeldDelay(context->delay, history.top, half);
    if (!AppendOwnedFrame(context->frame_list, &frame, delay)) return 0;
  }
  return 1;
}

int TransitionSubmerge(TransitionContext* context) {
  const int32_t step = ReadRangedSetting(g_settings.TransitionSubmergeStep);
  const uint32_t colour = static_cast<uint32_t>(g_settings.TransitionSubmergeColor);
  if (!AppendPauseFrame(context)) return 0;
  for (int32_t t = step; t < 255; t += step) {
    OwnedBlock frame(FloodImage(context->prepared_image, t, colour));
    if (!AppendOwnedFrame(context->frame_list, &frame, context->delay)) return 0;
  }
  for (int32_t t = 255 - step; t > 0; t -= step) {
    OwnedBlock frame(FloodImage(context->next_image, t, colour));
    if (!AppendOwnedFrame(context->frame_list, &frame, context->delay)) return 0;
  }
  return 1;
}

}  // namespace segora
