// SPDX-License-Identifier: MIT
// "Solarize" and "Hurricane": a cross-fade whose frames pass through a filter (channel
// inversion, motion blur) that rises to a peak in the middle and falls back symmetrically.
#include "transitions/solarize.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>

#include "settings/settings.h"
#include "settings/settings_table.h"
#include "transitions/effect_frames.h"
#include "transitions/effect_support.h"

namespace segora {
namespace {

constexpr double kPi = 3.14159265358979323846;

// Unnormalised weight number b of the one-sided kernel: three samples a third of a pixel
// apart starting at distance b. The weights do not depend on the kernel's length.
double OneSidedBucket(int b, double sigma) {
  double sum = 0;
  for (int i = 3 * b; i < 3 * b + 3; ++i) {
    sum += std::exp(-static_cast<double>(i) * i / (18 * (sigma * sigma)));
  }
  return sum;
}

// acc[i] += w[k] * taps[k][i] for k = 0 .. count - 1, in that order for every i. Four taps are
// applied per pass so the accumulator is loaded and stored a quarter as often, and the row is
// worked in stretches short enough that a stretch and what its taps read stay in the first-level
// cache even for the longest kernels. Each element still receives its products one after the
// other, as the per-pixel sum does.
void AccumulateTaps(double* __restrict acc, int n, const double* const* taps, const double* w,
                    int count) {
  constexpr int kStretch = 384;  // doubles: 128 pixels of three channels
  for (int begin = 0; begin < n; begin += kStretch) {
    const int end = std::min(n, begin + kStretch);
    int k = 0;
    for (; k + 4 <= count; k += 4) {
      const double* __restrict s0 = taps[k];
      const double* __restrict s1 = taps[k + 1];
      const double* __restrict s2 = taps[k + 2];
      const double* __restrict s3 = taps[k + 3];
      const double w0 = w[k], w1 = w[k + 1], w2 = w[k + 2], w3 = w[k + 3];
      for (int i = begin; i < end; ++i) {
        double a = acc[i];
        a += w0 * s0[i];
        a += w1 * s1[i];
        a += w2 * s2[i];
        a += w3 * s3[i];
        acc[i] = a;
      }
    }
    for (; k < count; ++k) {
      const double* __restrict s = taps[k];
      const double wk = w[k];
      for (int i = begin; i < end; ++i) acc[i] += wk * s[i];
    }
  }
}

// Cross-fades the two images at every weight of the run and hands each blend to the filter
// with the strength the stack gives for that weight.
template <typename Filter>
int RunFilteredFade(TransitionContext* context, int32_t step, float (*strength)(int32_t weight),
                    Filter filter) {
  if (!AppendPauseFrame(context)) return 0;
  BlockLock current(context->prepared_image), next(context->next_image);
  if (!current.ok() || !next.ok()) return 0;
  StrengthStack stack;
  for (int32_t e = step; e <= 254; e += step) {
    float v;
    if (e <= 128) {
      v = strength(e);
      PushStrength(&stack, v);
    } else {
      v = PopStrength(&stack);
    }
    OwnedBlock blend(CrossFade(context->prepared_image, context->next_image, e));
    if (!blend) return 0;
    OwnedBlock frame(filter(blend.get(), v));
    blend.reset();
    if (!frame) return 0;
    if (!AppendOwnedFrame(context->frame_list, &frame, context->delay)) return 0;
  }
  return 1;
}

}  // namespace

ImageHandle SolarizeImage(ImageHandle image, int32_t threshold) {
  OwnedBlock result(DuplicateImage(image));
  if (!result) return 0;
  BlockLock lock(result.get());
  if (!lock.ok()) return 0;
  auto* h = lock.as<DibHeader>();
  if (h->bits != 24) return 0;
  uint8_t table[256];
  for (int b = 0; b < 256; ++b) table[b] = static_cast<uint8_t>(b < threshold ? 255 - b : b);
  const int bytes = 3 * h->width;
  for (int y = 0; y < h->height; ++y) {
    uint8_t* row = ImageRow(h, y);
    for (int i = 0; i < bytes; ++i) row[i] = table[row[i]];
  }
  return result.release();
}

int OneSidedKernel(double* weights, int m, double sigma) {
  if (m <= 0) m = 3;
  double sum = 0;
  for (int b = 0; b < m; ++b) {
    weights[b] = OneSidedBucket(b, sigma);
    sum += weights[b];
  }
  for (int b = 0; b < m; ++b) weights[b] /= sum;
  return m;
}

int MotionBlurLength(int32_t radius, int32_t sigma) {
  if (sigma <= 0) return 0;
  if (radius > 0) return radius > (INT_MAX - 1) / 2 ? 0 : 2 * radius + 1;
  // Grow the kernel two weights at a time until its last weight no longer reaches 1 / 255.
  // The weights before the last keep their values as the kernel grows and only the sum
  // changes, so each candidate is judged without building it.
  double sum = OneSidedBucket(0, sigma) + OneSidedBucket(1, sigma);
  for (int m = 3;; m += 2) {
    const double last = OneSidedBucket(m - 1, sigma);
    sum += last;
    if (static_cast<int>(255 * (last / sum)) <= 0) return m > 3 ? m - 2 : m;
    sum += OneSidedBucket(m, sigma);
  }
}

ImageHandle MotionBlurImage(ImageHandle image, int32_t radius, int32_t sigma, int32_t angle,
                            uint32_t background) {
  int32_t width = 0, height = 0;
  int bits = 0;
  uint8_t palette[768];
  if (!ImageInfo(image, &width, &height, &bits, palette)) return 0;
  if (bits != 24) return 0;
  OwnedBlock result(CreateImage(width, height, palette, bits));
  if (!result) return 0;
  const int m = MotionBlurLength(radius, sigma);
  if (m < 3) return 0;

  OwnedBlock kernel_block(AllocBlock(kBlockMovable, sizeof(double) * static_cast<size_t>(m)));
  if (!kernel_block) return 0;
  OwnedBlock offset_block(AllocBlock(kBlockMovable, sizeof(int32_t) * 2 * static_cast<size_t>(m)));
  if (!offset_block) return 0;
  BlockLock kernel_lock(kernel_block.get()), offset_lock(offset_block.get());
  if (!kernel_lock.ok() || !offset_lock.ok()) return 0;
  double* weights = kernel_lock.as<double>();
  int32_t* ox = offset_lock.as<int32_t>();
  int32_t* oy = ox + m;
  OneSidedKernel(weights, m, sigma);

  const int32_t big_x = static_cast<int32_t>(std::sin(angle * kPi / 180) * m);
  const int32_t big_y = static_cast<int32_t>(std::cos(angle * kPi / 180) * m);
  const double length =
      std::sqrt(static_cast<double>(int64_t{big_x} * big_x + int64_t{big_y} * big_y));
  int32_t ox_min = 0, ox_max = 0;
  for (int k = 0; k < m; ++k) {
    ox[k] = static_cast<int32_t>(static_cast<double>(int64_t{k} * big_x) / length);
    oy[k] = static_cast<int32_t>(static_cast<double>(int64_t{k} * big_y) / length);
    ox_min = std::min(ox_min, ox[k]);
    ox_max = std::max(ox_max, ox[k]);
  }

  // The picture as doubles, each row padded left and right with the background as far as the
  // offsets reach, plus one row of background for samples above or below the picture: every
  // tap of a row then reads a plain run of memory.
  const int pad_left = -ox_min;
  const int padded_width = width + pad_left + ox_max;
  const size_t padded_row = 3 * static_cast<size_t>(padded_width);
  const size_t row_bytes = sizeof(double) * 3 * static_cast<size_t>(width);
  OwnedBlock work_block(
      AllocBlock(kBlockMovable, sizeof(double) * padded_row * (static_cast<size_t>(height) + 1) +
                                    row_bytes + sizeof(const double*) * static_cast<size_t>(m)));
  if (!work_block) return 0;
  BlockLock work_lock(work_block.get()), source_lock(image), dest_lock(result.get());
  if (!work_lock.ok() || !source_lock.ok() || !dest_lock.ok()) return 0;
  double* padded = work_lock.as<double>();
  double* acc = padded + padded_row * (static_cast<size_t>(height) + 1);
  const double** taps = reinterpret_cast<const double**>(acc + 3 * static_cast<size_t>(width));
  const auto* source = source_lock.as<const DibHeader>();
  auto* dest = dest_lock.as<DibHeader>();

  const double bg[3] = {static_cast<double>((background >> 16) & 0xFF),
                        static_cast<double>((background >> 8) & 0xFF),
                        static_cast<double>(background & 0xFF)};
  for (int y = 0; y <= height; ++y) {
    double* row = padded + padded_row * static_cast<size_t>(y);
    const uint8_t* src = y < height ? ImageRow(source, y) : nullptr;
    for (int x = 0; x < padded_width; ++x) {
      const int sx = x - pad_left;
      const bool inside = src != nullptr && sx >= 0 && sx < width;
      for (int c = 0; c < 3; ++c) row[3 * x + c] = inside ? src[3 * sx + c] : bg[c];
    }
  }
  const double* background_row = padded + padded_row * static_cast<size_t>(height);

  const int n = 3 * width;
  for (int y = 0; y < height; ++y) {
    for (int k = 0; k < m; ++k) {
      const int sy = y - oy[k];
      const double* row =
          sy >= 0 && sy < height ? padded + padded_row * static_cast<size_t>(sy) : background_row;
      taps[k] = row + 3 * (pad_left + ox[k]);
    }
    std::fill(acc, acc + n, 0.0);
    AccumulateTaps(acc, n, taps, weights, m);
    uint8_t* out = ImageRow(dest, y);
    for (int i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(static_cast<int>(acc[i]));
  }
  return result.release();
}

int TransitionSolarize(TransitionContext* context) {
  const int32_t step = ReadRangedSetting(g_settings.TransitionSolarizeStep);
  const float k =
      static_cast<float>(ReadRangedSetting(g_settings.TransitionSolarizeIntensity) * 0.01);
  auto strength = [](int32_t e) { return static_cast<float>(2 * e); };
  return RunFilteredFade(context, step, strength, [k](ImageHandle blend, float v) {
    const float product = v * k;
    return SolarizeImage(blend, static_cast<int32_t>(product));
  });
}

int TransitionHurricane(TransitionContext* context) {
  const int32_t step = ReadRangedSetting(g_settings.TransitionMotionBlurStep);
  // A radius of 0 or less picks the kernel length automatically; only the top of the range
  // needs holding, as a larger radius makes every frame slower without bound.
  const int32_t radius = ReadRangedSetting(g_settings.TransitionMotionBlurRadius);
  const int32_t angle = ReadRangedSetting(g_settings.TransitionMotionBlurAngle);
  const uint32_t matt = static_cast<uint32_t>(g_settings.TransitionMattcolour);
  auto strength = [](int32_t e) { return static_cast<float>(e * (1 / 255.0) * 50 + 5); };
  return RunFilteredFade(
      context, step, strength, [radius, angle, matt](ImageHandle blend, float v) {
        return MotionBlurImage(blend, radius, static_cast<int32_t>(v), angle, matt);
      });
}

}  // namespace segora
