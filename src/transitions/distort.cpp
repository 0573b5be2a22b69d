// SPDX-License-Identifier: MIT
// "Burp" and "Quantum singularity": a cross-fade whose frames pass through a circular warp
// that grows to a peak in the middle of the transition and fades out again.
#include "transitions/distort.h"

#include <cmath>
#include <cstddef>

#include "settings/settings.h"
#include "settings/settings_table.h"
#include "transitions/effect_frames.h"
#include "transitions/effect_support.h"
#include "transitions/parallel_frames.h"

namespace segora {
namespace {

constexpr double kHalfPi = 3.14159265358979323846 / 2.0;

// Top-down view of a 24-bit image's rows.
struct Rows24 {
  const uint8_t* top;  // row y = 0
  ptrdiff_t step;      // bytes from one row to the next one down
  int width, height;
};

Rows24 ViewRows(const DibHeader* h) {
  return {ImageRow(h, 0), -static_cast<ptrdiff_t>(ImageStride(h->width, 24)), h->width, h->height};
}

// Background as the pixel bytes blue, green, red.
struct Background {
  uint8_t bytes[3];
};

Background BackgroundBytes(uint32_t colour) {
  return {{static_cast<uint8_t>(colour >> 16), static_cast<uint8_t>(colour >> 8),
           static_cast<uint8_t>(colour)}};
}

// The bilinear sample of SampleBilinear, written as three bytes (blue, green, red) to out.
inline void SampleInto(const Rows24& s, double x, double y, const Background& bg, uint8_t* out) {
  const double xs = x + 0.5, ys = y + 0.5;
  // Written so that a position that is not a number counts as outside the picture.
  if (!(xs >= -1.0 && xs < s.width && ys >= -1.0 && ys < s.height)) {
    out[0] = bg.bytes[0];
    out[1] = bg.bytes[1];
    out[2] = bg.bytes[2];
    return;
  }
  const int i = static_cast<int>(xs), j = static_cast<int>(ys);
  const bool has_left = xs >= 0, has_top = ys >= 0;
  const bool has_right = xs + 1 < s.width, has_bottom = ys + 1 < s.height;
  const int i1 = static_cast<int>(xs + 1), j1 = static_cast<int>(ys + 1);
  // Row j is only touched when y' >= 0 and row j + 1 only when y' + 1 < height.
  const uint8_t* row_j = has_top ? s.top + j * s.step : nullptr;
  const uint8_t* row_j1 = has_bottom ? s.top + j1 * s.step : nullptr;
  const uint8_t* p00 = has_left && has_top ? row_j + 3 * i : bg.bytes;
  const uint8_t* p10 = has_right && has_top ? row_j + 3 * i1 : bg.bytes;
  const uint8_t* p01 = has_left && has_bottom ? row_j1 + 3 * i : bg.bytes;
  const uint8_t* p11 = has_right && has_bottom ? row_j1 + 3 * i1 : bg.bytes;
  const double fx = xs - std::floor(xs), fy = ys - std::floor(ys);
  const double gx = 1 - fx, gy = 1 - fy;
  for (int c = 0; c < 3; ++c) {
    const double v = (p00[c] * gx + p10[c] * fx) * gy + (p01[c] * gx + p11[c] * fx) * fy;
    out[c] = static_cast<uint8_t>(static_cast<int>(v + 0.5));
  }
}

// One of the two warps: how far the accumulator moves per frame, which way the amount points
// and at which weight the warp turns from growing to shrinking.
struct DistortionShape {
  float delta;
  bool bulge;           // the amount is -d (Burp) instead of d (Quantum singularity)
  int32_t turn_weight;  // d grows while the weight is below this
};

// The step is at least 1, so at most 254 frames.
constexpr int32_t kMostDistortionFrames = 254;

// The frames of one warp: frame k fades at weight (k + 1) steps and warps by amounts[k].
struct DistortionRun {
  ImageHandle current, next;
  int32_t width, height;
  int32_t track, x_percent, y_percent;
  uint32_t matt;
  int32_t step;
  int32_t amounts[kMostDistortionFrames];
};

ImageHandle MakeDistortionFrame(const void* user, int32_t k) {
  const auto* run = static_cast<const DistortionRun*>(user);
  const int32_t c = (k + 1) * run->step;
  OwnedBlock blend(CrossFade(run->current, run->next, c));
  if (!blend) return 0;
  int32_t cx = 0, cy = 0;
  DistortionCentre(c, run->width, run->height, run->track, run->x_percent, run->y_percent, &cx,
                   &cy);
  return DistortImage(blend.get(), run->amounts[k], cx, cy, run->matt);
}

int RunDistortion(TransitionContext* context, const DistortionShape& shape, int32_t step) {
  int32_t width = 0, height = 0;
  if (!ImageInfo(context->prepared_image, &width, &height, nullptr, nullptr)) return 0;
  if (!AppendPauseFrame(context)) return 0;
  BlockLock current(context->prepared_image), next(context->next_image);
  if (!current.ok() || !next.ok()) return 0;

  const int32_t track = g_settings.TransitionImplodeTrack;
  const int32_t x_percent = ReadRangedSetting(g_settings.TransitionImplodeXPos);
  const int32_t y_percent = ReadRangedSetting(g_settings.TransitionImplodeYPos);
  const uint32_t matt = static_cast<uint32_t>(g_settings.TransitionMattcolour);
  // The accumulator runs on in single precision from frame to frame: its amounts are worked out
  // first, in order; each frame then depends on its weight and amount alone.
  DistortionRun run{context->prepared_image,
                    context->next_image,
                    width,
                    height,
                    track,
                    x_percent,
                    y_percent,
                    matt,
                    step,
                    {}};
  float d = 0.0f;
  int32_t frames = 0;
  for (int32_t c = step; c <= 254; c += step) {
    if (frames == kMostDistortionFrames) return 0;  // beyond the steps' range
    run.amounts[frames++] = static_cast<int32_t>(shape.bulge ? -d : d);
    d = c < shape.turn_weight ? d + shape.delta : d - shape.delta;
  }
  // A frame makes the cross-fade and itself.
  const size_t frame_bytes = 2 * ImageBlockSize(width, height, 24);
  return AppendFramesInParallel(context->frame_list, frames, context->delay, MakeDistortionFrame,
                                &run, frame_bytes);
}

}  // namespace

uint32_t SampleBilinear(const DibHeader* image, double x, double y, uint32_t background) {
  uint8_t out[3];
  SampleInto(ViewRows(image), x, y, BackgroundBytes(background), out);
  return static_cast<uint32_t>(out[0]) << 16 | static_cast<uint32_t>(out[1]) << 8 | out[2];
}

ImageHandle DistortImage(ImageHandle image, int32_t amount, int32_t cx, int32_t cy,
                         uint32_t background) {
  int32_t width = 0, height = 0;
  int bits = 0;
  if (!ImageInfo(image, &width, &height, &bits, nullptr)) return 0;
  if (bits != 24) return 0;
  OwnedBlock result(DuplicateImage(image));
  if (!result) return 0;
  OwnedBlock factor_block(AllocBlock(kBlockMovable, sizeof(double) * static_cast<size_t>(width)));
  if (!factor_block) return 0;
  BlockLock source_lock(image), dest_lock(result.get()), factor_lock(factor_block.get());
  if (!source_lock.ok() || !dest_lock.ok() || !factor_lock.ok()) return 0;
  const auto* source = source_lock.as<const DibHeader>();
  auto* dest = dest_lock.as<DibHeader>();
  double* factors = factor_lock.as<double>();

  const double a = amount * 0.01;
  double sx = 1, sy = 1, radius = cx;
  if (width > height) sy = static_cast<double>(width) / height;
  if (width < height) {
    sx = static_cast<double>(height) / width;
    radius = cy;
  }
  const double radius2 = radius * radius;
  const Rows24 rows = ViewRows(source);
  const Background bg = BackgroundBytes(background);

  // Pixels outside the circle keep the duplicate's bytes. Inside, the factor depends only on
  // the squared distance from the centre, which pixels mirrored about the centre share
  // exactly: it is worked out once per mirrored pair of columns and used for a pair of rows.
  auto warp_row = [&](int y) {
    const double dy = (y - cy) * sy;
    const double dy2 = dy * dy;
    uint8_t* out = ImageRow(dest, y);
    for (int x = 0; x < width; ++x) {
      const double dx = (x - cx) * sx;
      if (!(dx * dx + dy2 < radius2)) continue;
      const double f = factors[x];
      SampleInto(rows, f * dx / sx + cx, f * dy / sy + cy, bg, out + 3 * x);
    }
  };
  ForMirroredRows(height, int64_t{2} * cy, [&](int y, int partner) {
    const double dy = (y - cy) * sy;
    const double dy2 = dy * dy;
    if (!(dy2 < radius2)) return;  // no pixel of these rows lies inside
    FillMirrored(factors, width, int64_t{2} * cx, [&](int x) {
      const double dx = (x - cx) * sx;
      const double q = dx * dx + dy2;
      if (!(q < radius2)) return 1.0;  // outside: not used
      return q == 0 ? 1.0 : std::pow(std::sin(kHalfPi * std::sqrt(q) / radius), -a);
    });
    warp_row(y);
    if (partner >= 0) warp_row(partner);
  });
  return result.release();
}

// The products are formed in 64 bits: a weight of 254 times a canvas side of a few million
// pixels no longer fits 32 bits, while every quotient fits again.
void DistortionCentre(int32_t weight, int32_t width, int32_t height, int32_t track,
                      int32_t x_percent, int32_t y_percent, int32_t* cx, int32_t* cy) {
  switch (track) {
    case 1:
      *cx = static_cast<int32_t>(int64_t{weight} * width / 255 * 60 / 100 + 20);
      *cy = height / 2;
      break;
    case 2:
      *cx = width / 2;
      *cy = static_cast<int32_t>(int64_t{weight} * height / 255 * 60 / 100 + 20);
      break;
    default:
      *cx = static_cast<int32_t>(int64_t{width} * x_percent / 100);
      *cy = static_cast<int32_t>(int64_t{height} * y_percent / 100);
      break;
  }
}

int TransitionQuantumSingularity(TransitionContext* context) {
  const int32_t s = ReadRangedSetting(g_settings.TransitionImplodeStep);
  const int32_t g = ReadRangedSetting(g_settings.TransitionImplodeMax);
  const DistortionShape shape{static_cast<float>(s * 100 * (1 / 255.5) * (g * 0.01)), false, 128};
  return RunDistortion(context, shape, s);
}

int TransitionBurp(TransitionContext* context) {
  const int32_t s = ReadRangedSetting(g_settings.TransitionImplodeStep);
  const int32_t g = ReadRangedSetting(g_settings.TransitionImplodeMax);
  const DistortionShape shape{static_cast<float>(g * 2.25 * 0.01 * (s * 100 * (1 / 255.5))), true,
                              128 - s};
  return RunDistortion(context, shape, s);
}

}  // namespace segora
