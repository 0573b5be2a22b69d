// SPDX-License-Identifier: MIT
// "Unplugged TV", "Paintball" and "Framework": a picture tube switching off over the next
// image, random circular splashes uncovering it, and a cross-fade through a swelling zoom blur.
#include "transitions/tv_paintball.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "settings/settings.h"
#include "settings/settings_table.h"
#include "transitions/effect_frames.h"
#include "transitions/raster.h"
#include "transitions/scale.h"
#include "transitions/transition.h"

namespace segora {
namespace {

constexpr int kDotSize = 32;  // the afterglow dot's image is 32 x 32 around pixel (16, 16)

// The afterglow dot of grey level q: a diamond of 13 pixels, blurred with a standard deviation
// of one pixel.
ImageHandle CreateAfterglowDot(uint32_t q) {
  OwnedBlock dot(CreateImage(kDotSize, kDotSize, nullptr, 24));
  if (!dot) return 0;
  {
    BlockLock lock(dot.get());
    if (!lock.ok()) return 0;
    auto* h = lock.as<DibHeader>();
    for (int dy = -2; dy <= 2; ++dy) {
      for (int dx = -2; dx <= 2; ++dx) {
        if (std::abs(dx) + std::abs(dy) <= 2) WritePixel(h, 16 + dx, 16 + dy, q * 0x010101u);
      }
    }
  }
  return BlurImage(dot.get(), 32, 10);
}

// Lays white over the frame with the dot's coverage, centred: u (255 - k) / 255 + 255 k / 255.
void LayAfterglow(DibHeader* frame, const DibHeader* dot) {
  const int left = (frame->width - kDotSize) / 2, top = (frame->height - kDotSize) / 2;
  for (int y = 0; y < kDotSize; ++y) {
    if (top + y < 0 || top + y >= frame->height) continue;
    const uint8_t* d = ImageRow(dot, y);
    uint8_t* f = ImageRow(frame, top + y);
    for (int x = 0; x < kDotSize; ++x) {
      if (left + x < 0 || left + x >= frame->width) continue;
      const unsigned k = d[3 * x + 2];  // the red channel; the dot is grey
      uint8_t* p = f + 3 * (left + x);
      for (int c = 0; c < 3; ++c)
        p[c] = static_cast<uint8_t>(p[c] * (255 - k) / 255 + 255 * k / 255);
    }
  }
}

// D / 2, but at least 1.
int32_t HalfDelay(int32_t delay) {
  return std::max(delay / 2, 1);
}

[[nodiscard]] int AppendTvFrame(TransitionContext* context, int32_t vertical, int32_t horizontal,
                                int32_t glow, int32_t delay) {
  OwnedBlock frame(
      TvOffFrame(context->next_image, context->prepared_image, vertical, horizontal, glow));
  return AppendOwnedFrame(context->frame_list, &frame, delay);
}

// ---- Paintball ------------------------------------------------------------------------------

struct GridPoint {
  int32_t x, y;
};

// The grid points of cell size S over a picture widened to the next multiple of S above its
// size, row by row, into a new block; count receives their number.
BlockHandle CreatePointPool(int32_t width, int32_t height, int32_t cell, int32_t* count) {
  const int64_t wide = width + (cell - width % cell);
  const int64_t high = height + (cell - height % cell);
  const int64_t columns = wide / cell, rows = high / cell;
  *count = static_cast<int32_t>(columns * rows);
  OwnedBlock pool(AllocBlock(kBlockMovable, sizeof(GridPoint) * static_cast<size_t>(*count)));
  if (!pool) return 0;
  BlockLock lock(pool.get());
  if (!lock.ok()) return 0;
  GridPoint* p = lock.as<GridPoint>();
  for (int64_t r = 0; r < rows; ++r) {
    for (int64_t c = 0; c < columns; ++c) {
      *p++ = GridPoint{static_cast<int32_t>(c * cell), static_cast<int32_t>(r * cell)};
    }
  }
  return pool.release();
}

// Takes point index out of the pool, moving the later ones down by one.
[[nodiscard]] int TakePoint(BlockHandle pool, int32_t* count, int32_t index, GridPoint* point) {
  BlockLock lock(pool);
  if (!lock.ok()) return 0;
  GridPoint* p = lock.as<GridPoint>();
  *point = p[index];
  std::memmove(p + index, p + index + 1,
               sizeof(GridPoint) * static_cast<size_t>(*count - index - 1));
  --*count;
  return 1;
}

// An 8-bit grey-ramp image, all black.
ImageHandle CreateGreyCanvas(int32_t width, int32_t height) {
  uint8_t grey[768];
  for (int i = 0; i < 256; ++i) {
    grey[3 * i] = grey[3 * i + 1] = grey[3 * i + 2] = static_cast<uint8_t>(i);
  }
  return CreateImage(width, height, grey, 8);
}

// ---- Zoom blur ------------------------------------------------------------------------------

// Sample positions along one axis: for each position and sample l, the sampled position (as a
// byte offset along a row, or a row number), and how many samples lie inside before the first
// that does not.
void ComputeZoomSamples(int length, int centre, float factor, int samples, int32_t* offsets,
                        int32_t* inside, int bytes_per_step) {
  for (int j = 0; j < length; ++j) {
    const double from_centre = static_cast<float>(j - centre);
    int32_t* o = offsets + static_cast<size_t>(j) * samples;
    o[0] = j * bytes_per_step;
    int count = 1;
    for (int l = 1; l < samples; ++l, ++count) {
      const double scale = 1.0 - static_cast<double>(l) * factor * 0.01;
      const int p = static_cast<int>(scale * from_centre + centre);
      if (p < 0 || p >= length) break;
      o[l] = p * bytes_per_step;
    }
    inside[j] = count;
  }
}

}  // namespace

// ---- Unplugged TV ---------------------------------------------------------------------------

ImageHandle TvOffFrame(ImageHandle next, ImageHandle current, int32_t vertical, int32_t horizontal,
                       int32_t glow) {
  OwnedBlock frame(DuplicateImage(next));
  if (!frame) return 0;
  if (glow == -1) {
    OwnedBlock scaled(ScaleImage(current, std::max(horizontal, 2), std::max(vertical, 2)));
    if (!scaled) return 0;
    BlockLock f(frame.get()), s(scaled.get());
    if (!f.ok() || !s.ok()) return 0;
    auto* fh = f.as<DibHeader>();
    const auto* sh = s.as<const DibHeader>();
    CopyPixelRect(fh, (fh->width - sh->width) / 2, (fh->height - sh->height) / 2, sh, 0, 0,
                  sh->width, sh->height);
    return frame.release();
  }
  // With the glow the scaled picture is not drawn, so it is not made either.
  OwnedBlock dot(CreateAfterglowDot(static_cast<uint32_t>(glow * 255 / 100) & 0xFFu));
  if (!dot) return 0;
  BlockLock f(frame.get()), d(dot.get());
  if (!f.ok() || !d.ok()) return 0;
  LayAfterglow(f.as<DibHeader>(), d.as<const DibHeader>());
  return frame.release();
}

int TransitionUnpluggedTv(TransitionContext* context) {
  if (!AppendPauseFrame(context)) return 0;
  // Held to the dialog's range: below 2 the collapse never ends, and a step near the int32
  // limit would overflow the glow-up loop's g += step.
  const int32_t step = ReadRangedSetting(g_settings.TransitionUnpluggedTVStep);
  const int32_t delay = context->delay, half = HalfDelay(context->delay);
  for (int32_t c = 100 - step; c >= 0; c -= step) {
    if (!AppendTvFrame(context, c, 100, -1, delay)) return 0;
  }
  for (int32_t b = 100 - step; b >= 0; b -= step) {
    if (!AppendTvFrame(context, 1, b, -1, half)) return 0;
  }
  if (g_settings.TransitionUnpluggedTVAfterglow == 1) {
    for (int32_t g = 50; g < 100; g += step) {
      if (!AppendTvFrame(context, 1, 1, g, half)) return 0;
    }
    for (int32_t g = 100; g >= 30; g -= step) {
      if (!AppendTvFrame(context, 1, 1, g, half)) return 0;
    }
  }
  return 1;
}

// ---- Paintball ------------------------------------------------------------------------------

int32_t PaintballRadius(int32_t cell) {
  const double doubled = 2.0 * cell;
  return static_cast<int32_t>(std::ceil(std::sqrt(doubled * doubled * 2) * 0.5));
}

int PaintballMask(ImageHandle canvas, ImageHandle mask, int32_t x, int32_t y, int32_t cell) {
  int32_t left = 0, top = 0, right = 0, bottom = 0, width = 0, height = 0;
  {
    BlockLock lock(canvas);
    if (!lock.ok()) return 0;
    auto* c = lock.as<DibHeader>();
    const int32_t d = PaintballRadius(cell);
    FillEllipse(c, 2 * x - d, 2 * y - d, 2 * x + d, 2 * y + d, 255);
    // The canvas pixels the splash can have changed.
    left = std::max(2 * x - d, 0);
    top = std::max(2 * y - d, 0);
    right = std::min(2 * x + d, c->width);
    bottom = std::min(2 * y + d, c->height);
    width = c->width / 2;
    height = c->height / 2;
  }
  if (left >= right || top >= bottom) return 1;
  // Halving takes mask pixel i from canvas pixels 2i - 4 .. 2i + 6 (clipped at the edges), so
  // only mask pixels near the splash change. A crop of the canvas that starts on an even pixel
  // and reaches 8 pixels beyond them halves to exactly the same values there: the same
  // contributors, the same weights and the same clipping at the canvas's own edges.
  const int32_t out_left = std::max(left / 2 - 4, 0), out_right = std::min(right / 2 + 4, width);
  const int32_t out_top = std::max(top / 2 - 4, 0), out_bottom = std::min(bottom / 2 + 4, height);
  const ImageRect crop{std::max(2 * out_left - 8, 0), std::max(2 * out_top - 8, 0),
                       std::min(2 * out_right + 8, 2 * width),
                       std::min(2 * out_bottom + 8, 2 * height)};
  OwnedBlock cut(CropImage(canvas, crop));
  if (!cut) return 0;
  OwnedBlock halved(ScaleImage(cut.get(), 50, 50));
  if (!halved) return 0;
  BlockLock mask_lock(mask), halved_lock(halved.get());
  if (!mask_lock.ok() || !halved_lock.ok()) return 0;
  CopyPixelRect(mask_lock.as<DibHeader>(), out_left, out_top, halved_lock.as<const DibHeader>(),
                out_left - crop.left / 2, out_top - crop.top / 2, out_right - out_left,
                out_bottom - out_top);
  return 1;
}

int TransitionPaintball(TransitionContext* context) {
  if (!AppendPauseFrame(context)) return 0;
  // The dialog keeps the cell within 2..128; beyond that the splash boxes of large pictures
  // would no longer fit the rasteriser's coordinates.
  const int32_t cell = ReadRangedSetting(g_settings.TransitionPaintballSize);
  const int32_t perturb = ReadRangedSetting(g_settings.TransitionPaintballPerturb);
  SeedRandom(static_cast<uint32_t>(ReadRangedSetting(g_settings.RandomSeed)));
  int32_t width = 0, height = 0;
  if (!ImageInfo(context->next_image, &width, &height, nullptr, nullptr)) return 0;
  int32_t remaining = 0;
  OwnedBlock pool(CreatePointPool(width, height, cell, &remaining));
  if (!pool) return 0;
  // The splashes accumulate on one doubled canvas, each frame adding its circle to the
  // earlier ones (the same picture as redrawing every splash taken so far), and the mask, the
  // halved canvas, is kept up to date where the new splash changed it. Black halves to black,
  // so the mask starts black.
  OwnedBlock canvas(CreateGreyCanvas(2 * width, 2 * height));
  if (!canvas) return 0;
  OwnedBlock mask(CreateGreyCanvas(width, height));
  if (!mask) return 0;
  while (remaining > 0) {
    GridPoint point{};
    const int32_t r = static_cast<int32_t>(NextRandom() % static_cast<uint32_t>(remaining));
    if (!TakePoint(pool.get(), &remaining, r, &point)) return 0;
    if (!PaintballMask(canvas.get(), mask.get(), point.x, point.y, cell)) return 0;
    OwnedBlock frame(MaskBlend(context->next_image, context->prepared_image, mask.get()));
    int32_t delay = context->delay;
    if (perturb != 0) {
      const int64_t e = static_cast<int64_t>(NextRandom() % static_cast<uint32_t>(perturb)) *
                        context->delay / perturb;
      delay = static_cast<int32_t>(std::max<int64_t>(e, 1));
    }
    if (!AppendOwnedFrame(context->frame_list, &frame, delay)) return 0;
  }
  return 1;
}

// ---- Framework ------------------------------------------------------------------------------

ImageHandle ZoomBlur(ImageHandle image, int32_t zoom, int32_t samples) {
  if (zoom == 0) return DuplicateImage(image);
  BlockLock source_lock(image);
  if (!source_lock.ok()) return 0;
  const auto* src = source_lock.as<const DibHeader>();
  if (src->bits != 24) return 0;
  const int w = src->width, h = src->height;
  const int n = std::max(samples, 1);
  const float factor = static_cast<float>(zoom * 0.01);

  OwnedBlock result(CreateImage(w, h, nullptr, 24));
  if (!result) return 0;
  // The source row of each sample of the current output row, then the offsets of every sample
  // for every column and every row, and how many of them are inside.
  const size_t cells = static_cast<size_t>(n) * (static_cast<size_t>(w) + h) + w + h;
  OwnedBlock table(AllocBlock(
      kBlockMovable, sizeof(const uint8_t*) * static_cast<size_t>(n) + sizeof(int32_t) * cells));
  if (!table) return 0;
  BlockLock result_lock(result.get()), table_lock(table.get());
  if (!result_lock.ok() || !table_lock.ok()) return 0;
  auto* dest = result_lock.as<DibHeader>();
  const uint8_t** rows = table_lock.as<const uint8_t*>();
  int32_t* column_offsets = reinterpret_cast<int32_t*>(rows + n);
  int32_t* row_numbers = column_offsets + static_cast<size_t>(n) * w;
  int32_t* column_inside = row_numbers + static_cast<size_t>(n) * h;
  int32_t* row_inside = column_inside + w;
  ComputeZoomSamples(w, w / 2, factor, n, column_offsets, column_inside, 3);
  ComputeZoomSamples(h, h / 2, factor, n, row_numbers, row_inside, 1);

  for (int i = 0; i < h; ++i) {
    const int32_t* rn = row_numbers + static_cast<size_t>(i) * n;
    const int row_count = row_inside[i];
    for (int l = 0; l < row_count; ++l) rows[l] = ImageRow(src, rn[l]);
    uint8_t* out = ImageRow(dest, i);
    for (int j = 0; j < w; ++j, out += 3) {
      const int32_t* co = column_offsets + static_cast<size_t>(j) * n;
      const int count = std::min(row_count, column_inside[j]);
      unsigned b = 0, g = 0, r = 0;
      for (int l = 0; l < count; ++l) {
        const uint8_t* p = rows[l] + co[l];
        b += p[0];
        g += p[1];
        r += p[2];
      }
      out[0] = static_cast<uint8_t>(b / count);
      out[1] = static_cast<uint8_t>(g / count);
      out[2] = static_cast<uint8_t>(r / count);
    }
  }
  return result.release();
}

int TransitionFramework(TransitionContext* context) {
  if (!AppendPauseFrame(context)) return 0;
  // The effect runs on fixed values: 20 samples, zoom 100 + 400 a, fade steps of 10.
  double a = 0.0;
  for (int32_t t = 10; t < 255; t += 10) {
    OwnedBlock frame;
    {
      OwnedBlock blended(CrossFade(context->prepared_image, context->next_image, t));
      if (!blended) return 0;
      frame.reset(ZoomBlur(blended.get(), static_cast<int32_t>(a * 400) + 100, 20));
    }
    a += t < 128 ? 0.078125 : -0.078125;
    if (!AppendOwnedFrame(context->frame_list, &frame, context->delay)) return 0;
  }
  return 1;
}

}  // namespace segora
