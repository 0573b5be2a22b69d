// SPDX-License-Identifier: MIT
// The six alpha effects: tiles or full-width / full-height bars start one per frame in random
// order and fade, several at once, from a solid colour (opaque variants) or from the current
// image (transparent variants) into the next image.
#include <algorithm>
#include <cstring>

#include "settings/settings.h"
#include "settings/settings_table.h"
#include "transitions/effect_frames.h"
#include "transitions/transition.h"

namespace segora {
namespace {

// One started region; alpha 255 shows only the blend source, 0 only the next image.
struct AlphaRect {
  int32_t x, y, width, height;
  float alpha;
};

// A region not yet started: (x, y) of a tile, or (position, thickness) of a bar.
struct PoolEntry {
  int32_t a, b;
};

enum class AlphaShape { kHorizontalBars, kVerticalBars, kTiles };

// Writes one region into the frame: every channel is d * source / 255 + (255 - d) * next / 255,
// each product truncated on its own. The products come from tables of the 256 channel values.
void RenderRect(DibHeader* frame, const DibHeader* current, const DibHeader* next,
                const AlphaRect& rect, uint32_t colour, int use_colour) {
  const int x0 = std::max(rect.x, 0),
            x1 = std::min<int64_t>(int64_t{rect.x} + rect.width, frame->width);
  const int y0 = std::max(rect.y, 0),
            y1 = std::min<int64_t>(int64_t{rect.y} + rect.height, frame->height);
  if (x0 >= x1 || y0 >= y1) return;
  const int d = std::clamp(static_cast<int>(rect.alpha), 0, 255);
  uint8_t keep_next[256], keep_source[256];
  for (int v = 0; v < 256; ++v) {
    keep_next[v] = static_cast<uint8_t>((255 - d) * v / 255);
    keep_source[v] = static_cast<uint8_t>(d * v / 255);
  }
  // Stored channel order is blue, green, red; the colour word has red in its low byte.
  const uint8_t solid[3] = {keep_source[(colour >> 16) & 0xFF], keep_source[(colour >> 8) & 0xFF],
                            keep_source[colour & 0xFF]};
  const size_t begin = 3 * static_cast<size_t>(x0), end = 3 * static_cast<size_t>(x1);
  for (int y = y0; y < y1; ++y) {
    uint8_t* out = ImageRow(frame, y);
    const uint8_t* n = ImageRow(next, y);
    if (use_colour) {
      for (size_t i = begin; i < end; i += 3) {
        out[i + 0] = static_cast<uint8_t>(solid[0] + keep_next[n[i + 0]]);
        out[i + 1] = static_cast<uint8_t>(solid[1] + keep_next[n[i + 1]]);
        out[i + 2] = static_cast<uint8_t>(solid[2] + keep_next[n[i + 2]]);
      }
    } else {
      const uint8_t* a = ImageRow(current, y);
      for (size_t i = begin; i < end; ++i) {
        out[i] = static_cast<uint8_t>(keep_source[a[i]] + keep_next[n[i]]);
      }
    }
  }
}

// The next frame: the accumulator with every active region rendered over it. The accumulator
// takes the regions' new pixels too, so regions that stop fading keep their last look. Returns
// the frame, or 0 on failure.
ImageHandle RenderAlphaRects(DibHeader* accumulator, const DibHeader* current,
                             const DibHeader* next, const AlphaRect* rects, int64_t count,
                             uint32_t colour, int use_colour) {
  NewImage frame(current->width, current->height, nullptr, current->bits);
  if (!frame.ok()) return 0;
  DibHeader* out = frame.header();
  CopyPixelRect(out, 0, 0, accumulator, 0, 0, out->width, out->height);
  for (int64_t i = 0; i < count; ++i) {
    RenderRect(out, current, next, rects[i], colour, use_colour);
    CopyPixelRect(accumulator, rects[i].x, rects[i].y, out, rects[i].x, rects[i].y, rects[i].width,
                  rects[i].height);
  }
  return frame.release();
}

AlphaRect RegionOf(AlphaShape shape, PoolEntry entry, int32_t tile, int32_t width, int32_t height) {
  switch (shape) {
    case AlphaShape::kHorizontalBars:
      return {0, entry.a, width, entry.b, 255.0f};
    case AlphaShape::kVerticalBars:
      return {entry.a, 0, entry.b, height, 255.0f};
    case AlphaShape::kTiles:
      break;
  }
  return {entry.a, entry.b, tile, tile, 255.0f};
}

int RunAlphaEffect(TransitionContext* context, AlphaShape shape, int use_colour) {
  // Held to the dialog's 2..50 at both ends: a huge step makes 255 - delta round back to 255 in
  // single precision, and the regions would then never finish fading.
  const int32_t step = ReadRangedSetting(g_settings.TransitionAlphaTileStep);
  const float delta = 255.0f / static_cast<float>(step);
  const auto colour = static_cast<uint32_t>(g_settings.TransitionAlphaTileColor);
  SeedRandom(static_cast<uint32_t>(ReadRangedSetting(g_settings.RandomSeed)));
  if (!AppendPauseFrame(context)) return 0;
  OwnedBlock accumulator(DuplicateImage(context->prepared_image));
  if (!accumulator) return 0;
  int32_t width = 0, height = 0;
  if (!ImageInfo(context->prepared_image, &width, &height, nullptr, nullptr)) return 0;

  // The pool of regions in the order the random draw indexes, and the admission limit.
  const int32_t tile = ReadRangedSetting(g_settings.TransitionAlphaTileSize);
  int64_t pool_count = 0, limit = 0, thickness = 0;
  if (shape == AlphaShape::kTiles) {
    pool_count = (int64_t{width} + tile - 1) / tile * ((int64_t{height} + tile - 1) / tile);
    limit = ReadRangedSetting(g_settings.TransitionAlphaTileCount);
  } else {
    const int32_t extent = shape == AlphaShape::kHorizontalBars ? height : width;
    const int32_t bars = std::min(extent, ReadRangedSetting(g_settings.TransitionAlphaBarCount));
    thickness = bars > 0 ? std::max(extent / bars, 1) : 1;
    pool_count = (extent + thickness - 1) / thickness;
    limit = bars;
  }
  // A one-pixel extent leaves a single bar, which "t + 1 < 1" would never admit: such a strip
  // admits one region at a time.
  limit = std::max<int64_t>(limit, 2);
  // The active list never holds more than limit - 1 regions, nor more than the pool had.
  const int64_t capacity = std::min(limit, pool_count + 1);
  if (pool_count > (int64_t{1} << 31)) return 0;
  OwnedBlock pool_block(
      AllocBlock(kBlockMovable, static_cast<size_t>(pool_count + 1) * sizeof(PoolEntry)));
  OwnedBlock active_block(
      AllocBlock(kBlockMovable, static_cast<size_t>(capacity) * sizeof(AlphaRect)));
  if (!pool_block || !active_block) return 0;
  BlockLock pool_lock(pool_block.get()), active_lock(active_block.get());
  BlockLock accumulator_lock(accumulator.get());
  BlockLock current_lock(context->prepared_image), next_lock(context->next_image);
  if (!pool_lock.ok() || !active_lock.ok() || !accumulator_lock.ok() || !current_lock.ok() ||
      !next_lock.ok())
    return 0;
  auto* pool = pool_lock.as<PoolEntry>();
  auto* active = active_lock.as<AlphaRect>();
  auto* acc = accumulator_lock.as<DibHeader>();
  const auto* current = current_lock.as<const DibHeader>();
  const auto* next = next_lock.as<const DibHeader>();

  int64_t filled = 0;
  if (shape == AlphaShape::kTiles) {
    for (int32_t y = 0; y < height; y += tile)
      for (int32_t x = 0; x < width; x += tile) pool[filled++] = {x, y};
  } else {
    const int32_t extent = shape == AlphaShape::kHorizontalBars ? height : width;
    for (int64_t p = 0; p < extent; p += thickness)
      pool[filled++] = {static_cast<int32_t>(p), static_cast<int32_t>(thickness)};
  }

  int64_t count = 0;
  for (;;) {
    if (count + 1 < limit && pool_count > 0) {
      const int64_t r = NextRandom() % pool_count;
      const PoolEntry taken = pool[r];
      std::memmove(pool + r, pool + r + 1,
                   static_cast<size_t>(pool_count - r - 1) * sizeof(PoolEntry));
      --pool_count;
      active[count++] = RegionOf(shape, taken, tile, width, height);
    }
    OwnedBlock frame(RenderAlphaRects(acc, current, next, active, count, colour, use_colour));
    if (!AppendOwnedFrame(context->frame_list, &frame, context->delay)) return 0;
    // Retire what has faded below 0; the others keep their order.
    int64_t kept = 0;
    for (int64_t i = 0; i < count; ++i)
      if (!(active[i].alpha < 0.0f)) active[kept++] = active[i];
    count = kept;
    bool go_on = pool_count > 0;
    for (int64_t i = 0; i < count; ++i) go_on = go_on || active[i].alpha > 0.0f;
    for (int64_t i = 0; i < count; ++i) active[i].alpha = active[i].alpha - delta;
    if (!go_on) return 1;
  }
}

}  // namespace

int TransitionAlphaHorizontalBarOpaque(TransitionContext* context) {
  return RunAlphaEffect(context, AlphaShape::kHorizontalBars, 1);
}
int TransitionAlphaHorizontalBarTransparent(TransitionContext* context) {
  return RunAlphaEffect(context, AlphaShape::kHorizontalBars, 0);
}
int TransitionAlphaVerticalBarOpaque(TransitionContext* context) {
  return RunAlphaEffect(context, AlphaShape::kVerticalBars, 1);
}
int TransitionAlphaVerticalBarTransparent(TransitionContext* context) {
  return RunAlphaEffect(context, AlphaShape::kVerticalBars, 0);
}
int TransitionAlphaTileOpaque(TransitionContext* context) {
  return RunAlphaEffect(context, AlphaShape::kTiles, 1);
}
int TransitionAlphaTileTransparent(TransitionContext* context) {
  return RunAlphaEffect(context, AlphaShape::kTiles, 0);
}

}  // namespace segora
