// SPDX-License-Identifier: MIT
// "Rollerblind", "Diagonal raster" and "Quad" (two directions each): the current image splits
// at its middle line and rolls apart, is cut into diagonal stripes the next image slides into,
// or gives way to the next image's quadrants growing from (or its own shrinking to) their
// centres.
#include "transitions/blinds.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "settings/settings.h"
#include "settings/settings_table.h"
#include "transitions/effect_frames.h"
#include "transitions/scale.h"
#include "transitions/transition.h"

namespace segora {
namespace {

constexpr double kPi = 3.141592653589793;

// Darkens one row (or, with stride, one column) of count pixels: channel * k / 255.
void DarkenLine(uint8_t* first, ptrdiff_t step, int count, unsigned k) {
  for (int i = 0; i < count; ++i, first += step) {
    for (int c = 0; c < 3; ++c) first[c] = static_cast<uint8_t>(first[c] * k / 255);
  }
}

// The shading of the unrolled bands: line seam - i and then line seam + i are darkened with
// k = 300 - trunc((100 - p) / 100 * 255 t[c - 1 - i]) for i = 0 .. c - 1, so the seam line
// itself twice.
[[nodiscard]] int ShadeBands(DibHeader* frame, int32_t p, int32_t c, int32_t seam,
                             BlindDirection direction) {
  OwnedBlock table_block(AllocBlock(kBlockMovable, sizeof(double) * static_cast<size_t>(c)));
  if (!table_block) return 0;
  BlockLock table_lock(table_block.get());
  if (!table_lock.ok()) return 0;
  double* t = table_lock.as<double>();
  for (int32_t i = 0; i < c; ++i) {
    const double degrees = static_cast<double>(i) / c * 90;
    t[i] = std::sin(degrees * kPi * (1.0 / 180));
  }
  const bool rows = direction == BlindDirection::kHorizontal;
  const ptrdiff_t stride = static_cast<ptrdiff_t>(ImageStride(frame->width, 24));
  const int length = rows ? frame->width : frame->height;
  const int lines = rows ? frame->height : frame->width;
  for (int32_t i = 0; i < c; ++i) {
    const int v = 300 - static_cast<int>((100 - p) * 0.01 * (t[c - 1 - i] * 255));
    const unsigned k = static_cast<unsigned>(std::clamp(v, 0, 255));
    for (int line : {seam - i, seam + i}) {
      if (line < 0 || line >= lines) continue;
      if (rows) {
        DarkenLine(ImageRow(frame, line), 3, length, k);
      } else {
        // Down a column is back one stride: rows are stored bottom-up.
        DarkenLine(ImageRow(frame, 0) + 3 * line, -stride, length, k);
      }
    }
  }
  return 1;
}

[[nodiscard]] int RunRollerblind(TransitionContext* context, BlindDirection direction) {
  if (!AppendPauseFrame(context)) return 0;
  const int32_t step = ReadRangedSetting(g_settings.TransitionRollerblindStep);
  for (int32_t p = 0; p < 100; p += step) {
    OwnedBlock frame(RollerblindFrame(context->prepared_image, context->next_image, p,
                                      g_settings.TransitionRollerblindShading, direction));
    if (!AppendOwnedFrame(context->frame_list, &frame, context->delay)) return 0;
  }
  return 1;
}

[[nodiscard]] int RunDiagonalRaster(TransitionContext* context, RasterVariant variant) {
  if (!AppendPauseFrame(context)) return 0;
  const int32_t step = ReadRangedSetting(g_settings.TransitionDiagonalRasterStep);
  const int32_t width = ReadRangedSetting(g_settings.TransitionDiagonalRasterSize);
  for (int32_t p = 0; p < 100; p += step) {
    OwnedBlock frame(
        DiagonalRasterFrame(context->prepared_image, context->next_image, p, width, variant));
    if (!AppendOwnedFrame(context->frame_list, &frame, context->delay)) return 0;
  }
  return 1;
}

// One quadrant of source, scaled to percent and centred on its own quadrant of the frame.
[[nodiscard]] int PlaceQuadrant(DibHeader* frame, ImageHandle source, ImageRect quadrant,
                                int32_t percent) {
  OwnedBlock cut(CropImage(source, quadrant));
  if (!cut) return 0;
  OwnedBlock scaled(ScaleImage(cut.get(), percent, percent));
  if (!scaled) return 0;
  BlockLock lock(scaled.get());
  if (!lock.ok()) return 0;
  const auto* s = lock.as<const DibHeader>();
  const int half_w = frame->width / 2, half_h = frame->height / 2;
  CopyPixelRect(frame, quadrant.left + (half_w - s->width) / 2,
                quadrant.top + (half_h - s->height) / 2, s, 0, 0, s->width, s->height);
  return 1;
}

[[nodiscard]] int RunQuad(TransitionContext* context, bool expand) {
  if (!AppendPauseFrame(context)) return 0;
  const int32_t step = ReadRangedSetting(g_settings.TransitionQuadStepSize);
  const ImageHandle background = expand ? context->prepared_image : context->next_image;
  const ImageHandle source = expand ? context->next_image : context->prepared_image;
  int32_t w = 0, h = 0;
  if (!ImageInfo(source, &w, &h, nullptr, nullptr)) return 0;
  const int32_t w2 = w / 2, h2 = h / 2;
  const ImageRect quadrants[4] = {{0, 0, w2, h2}, {w2, 0, w, h2}, {0, h2, w2, h}, {w2, h2, w, h}};
  for (int32_t p = step; p < 100 - step; p += step) {
    const int32_t percent = expand ? p : 100 - p;
    OwnedBlock frame(DuplicateImage(background));
    if (!frame) return 0;
    {
      BlockLock lock(frame.get());
      if (!lock.ok()) return 0;
      for (const ImageRect& q : quadrants) {
        if (!PlaceQuadrant(lock.as<DibHeader>(), source, q, percent)) return 0;
      }
    }
    if (!AppendOwnedFrame(context->frame_list, &frame, context->delay)) return 0;
  }
  return 1;
}

}  // namespace

ImageHandle RollerblindFrame(ImageHandle current, ImageHandle next, int32_t p, int32_t shading,
                             BlindDirection direction) {
  BlockLock current_lock(current), next_lock(next);
  if (!current_lock.ok() || !next_lock.ok()) return 0;
  const auto* cur = current_lock.as<const DibHeader>();
  const auto* nxt = next_lock.as<const DibHeader>();
  const int w = cur->width, h = cur->height;
  NewImage frame(w, h, nullptr, 24);
  if (!frame.ok()) return 0;
  auto* out = frame.header();
  const bool rows = direction == BlindDirection::kHorizontal;
  const int32_t length = rows ? h : w;  // across the seam
  const int32_t half = length / 2;
  const int32_t c = p * half / 100;
  // Rectangles along the sliding axis: (start, count) on that axis, the whole other axis.
  auto copy = [&](const DibHeader* from, int32_t from_start, int32_t to_start, int32_t count) {
    if (count <= 0) return;
    if (rows) {
      CopyPixelRect(out, 0, to_start, from, 0, from_start, w, count);
    } else {
      CopyPixelRect(out, to_start, 0, from, from_start, 0, count, h);
    }
  };
  copy(cur, c, 0, half - c);                // the first half moves out by c
  copy(cur, half, half + c, half - c + 1);  // the second half (and a middle line) moves out by c
  copy(nxt, 0, half - c, c);                // the next image's first c lines before the seam
  copy(nxt, length - c, half, c);           // and its last c lines after it
  if (shading == 1 && c > 1 && !ShadeBands(out, p, c, half, direction)) return 0;
  return frame.release();
}

ImageHandle DiagonalRasterFrame(ImageHandle current, ImageHandle next, int32_t p,
                                int32_t stripe_width, RasterVariant variant) {
  BlockLock current_lock(current), next_lock(next);
  if (!current_lock.ok() || !next_lock.ok()) return 0;
  const auto* cur = current_lock.as<const DibHeader>();
  const auto* nxt = next_lock.as<const DibHeader>();
  const int w = cur->width, h = cur->height;
  NewImage frame(w, h, nullptr, 24);
  if (!frame.ok()) return 0;
  auto* out = frame.header();
  // The stripe mask is never made: a pixel in one of its black stripes (stripe number
  // (x - y + H) div z even, or (W - 1 - x - y + H) div z for the right variant) takes the top
  // copy of the next image where that copy covers it, one in a white stripe the bottom copy,
  // and everything else stays the current image. That is what the two mask mixes give, since
  // a mix by 255 or 0 passes one of its images through unchanged.
  const int z = stripe_width;
  const int bx = p * w / 100, by = p * h / 100;
  const bool left = variant == RasterVariant::kLeft;
  // Top-left corners of the two copies of the next image.
  const int top_x = left ? bx - w : w - bx, top_y = by - h;
  const int bottom_x = left ? w - bx : bx - w, bottom_y = h - by;
  for (int y = 0; y < h; ++y) {
    const uint8_t* c_row = ImageRow(cur, y);
    const uint8_t* top_row = (y - top_y >= 0 && y - top_y < h) ? ImageRow(nxt, y - top_y) : nullptr;
    const uint8_t* bottom_row =
        (y - bottom_y >= 0 && y - bottom_y < h) ? ImageRow(nxt, y - bottom_y) : nullptr;
    uint8_t* o = ImageRow(out, y);
    for (int x = 0; x < w; ++x, o += 3) {
      const int along = left ? x - y + h : w - 1 - x - y + h;
      const bool black = (along / z) % 2 == 0;
      const uint8_t* row = black ? top_row : bottom_row;
      const int sx = x - (black ? top_x : bottom_x);
      const uint8_t* src = (row != nullptr && sx >= 0 && sx < w) ? row + 3 * sx : c_row + 3 * x;
      o[0] = src[0];
      o[1] = src[1];
      o[2] = src[2];
    }
  }
  return frame.release();
}

int TransitionRollerblindHorizontal(TransitionContext* context) {
  return RunRollerblind(context, BlindDirection::kHorizontal);
}
int TransitionRollerblindVertical(TransitionContext* context) {
  return RunRollerblind(context, BlindDirection::kVertical);
}
int TransitionDiagonalRasterLeft(TransitionContext* context) {
  return RunDiagonalRaster(context, RasterVariant::kLeft);
}
int TransitionDiagonalRasterRight(TransitionContext* context) {
  return RunDiagonalRaster(context, RasterVariant::kRight);
}
int TransitionQuadExpand(TransitionContext* context) {
  return RunQuad(context, true);
}
int TransitionQuadContract(TransitionContext* context) {
  return RunQuad(context, false);
}

}  // namespace segora
