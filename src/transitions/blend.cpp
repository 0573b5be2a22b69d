// SPDX-License-Identifier: MIT
// The cross-fade and the mask blend the effects build their in-between frames with, and the
// masked composite that lays a turned image over a background.
//
// Both have a row-pointer loop for the usual case (24-bit images of one size, the mask at
// least as large) and fall back to pixel reads otherwise, where a position outside the second
// image or the mask reads as 0xFFFFFFFF. Each product is divided by 255 on its own, with
// truncation, before the two are added. A grey mask blends by the image primitives' MixByMask,
// which is the same mix; only the 1-bit selection is kept here.
#include <algorithm>
#include <cstdint>

#include "transitions/transition.h"

namespace segora {
namespace {

inline uint32_t Channel(uint32_t value, int c) {
  return (value >> (8 * c)) & 0xFFu;
}

// Per-channel products of one weight, indexed by the channel value. 64 bits because the weight
// is a caller's int32 and need not lie within 0..255.
struct FadeTables {
  int64_t a[256];
  int64_t b[256];
};

void FillFadeTables(FadeTables* t, int32_t weight) {
  const int64_t w = weight;
  for (int v = 0; v < 256; ++v) {
    t->b[v] = w * v / 255;
    t->a[v] = (255 - w) * v / 255;
  }
}

inline uint8_t FadeChannel(const FadeTables& t, uint32_t a, uint32_t b) {
  const int64_t sum = t.b[b] + t.a[a];
  return static_cast<uint8_t>(sum < 0 ? 0 : sum > 255 ? 255 : sum);
}

bool Covers(const DibHeader* image, const DibHeader* other) {
  return image->width >= other->width && image->height >= other->height;
}

void SelectRows(DibHeader* out, const DibHeader* first, const DibHeader* second,
                const DibHeader* mask) {
  const int width = out->width;
  for (int y = 0; y < out->height; ++y) {
    uint8_t* o = ImageRow(out, y);
    const uint8_t* f = ImageRow(first, y);
    const uint8_t* s = ImageRow(second, y);
    const uint8_t* m = ImageRow(mask, y);
    for (int x = 0; x < width; ++x) {
      const uint8_t* from = ((m[x >> 3] >> (7 - (x & 7))) & 1u) ? f : s;
      o[3 * x + 0] = from[3 * x + 0];
      o[3 * x + 1] = from[3 * x + 1];
      o[3 * x + 2] = from[3 * x + 2];
    }
  }
}

}  // namespace

ImageHandle CrossFade(ImageHandle a, ImageHandle b, int32_t weight) {
  BlockLock lock_a(a), lock_b(b);
  if (!lock_a.ok() || !lock_b.ok()) return 0;
  const auto* ha = lock_a.as<const DibHeader>();
  const auto* hb = lock_b.as<const DibHeader>();
  NewImage result(ha->width, ha->height, nullptr, 24);
  if (!result.ok()) return 0;
  DibHeader* out = result.header();

  FadeTables t;
  FillFadeTables(&t, weight);
  const int width = out->width, height = out->height;
  if (ha->bits == 24 && hb->bits == 24 && Covers(hb, ha)) {
    // The formula treats the channels alike, so the row bytes can be taken in storage order.
    for (int y = 0; y < height; ++y) {
      uint8_t* o = ImageRow(out, y);
      const uint8_t* pa = ImageRow(ha, y);
      const uint8_t* pb = ImageRow(hb, y);
      for (int i = 0; i < 3 * width; ++i) o[i] = FadeChannel(t, pa[i], pb[i]);
    }
  } else {
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const uint32_t va = ReadPixel(ha, x, y), vb = ReadPixel(hb, x, y);
        uint32_t v = 0;
        for (int c = 0; c < 3; ++c) {
          v |= static_cast<uint32_t>(FadeChannel(t, Channel(va, c), Channel(vb, c))) << (8 * c);
        }
        WritePixel(out, x, y, v);
      }
    }
  }
  return result.release();
}

ImageHandle MaskBlend(ImageHandle first, ImageHandle second, ImageHandle mask) {
  // A grey mask mixes exactly as the image primitives' mask mix does.
  int mask_bits = 0;
  if (!ImageInfo(mask, nullptr, nullptr, &mask_bits, nullptr)) return 0;
  if (mask_bits != 1) return MixByMask(first, second, mask);

  BlockLock lock_first(first), lock_second(second), lock_mask(mask);
  if (!lock_first.ok() || !lock_second.ok() || !lock_mask.ok()) return 0;
  const auto* hf = lock_first.as<const DibHeader>();
  const auto* hs = lock_second.as<const DibHeader>();
  const auto* hm = lock_mask.as<const DibHeader>();
  NewImage result(hf->width, hf->height, nullptr, 24);
  if (!result.ok()) return 0;
  DibHeader* out = result.header();

  if (hf->bits == 24 && hs->bits == 24 && Covers(hs, hf) && Covers(hm, hf)) {
    SelectRows(out, hf, hs, hm);
  } else {
    for (int y = 0; y < out->height; ++y) {
      for (int x = 0; x < out->width; ++x) {
        const bool set = (ReadPixel(hm, x, y) & 1u) != 0;
        WritePixel(out, x, y, set ? ReadPixel(hf, x, y) : ReadPixel(hs, x, y));
      }
    }
  }
  return result.release();
}

ImageHandle CompositeWithMask(ImageHandle base, ImageHandle turned, ImageHandle mask) {
  OwnedBlock result(DuplicateImage(base));
  if (!result) return 0;
  BlockLock out_lock(result.get());
  BlockLock turned_lock(turned);
  BlockLock mask_lock(mask);
  if (!out_lock.ok() || !turned_lock.ok() || !mask_lock.ok()) return 0;
  auto* out = out_lock.as<DibHeader>();
  const auto* t = turned_lock.as<const DibHeader>();
  const auto* m = mask_lock.as<const DibHeader>();
  if (out->bits != 24 || t->bits != 24 || (m->bits != 8 && m->bits != 24)) return 0;
  const int dx = (out->width - t->width) / 2, dy = (out->height - t->height) / 2;
  // Only the part of the turned image that lands on the result is visited.
  const int j0 = std::max(0, -dx), j1 = std::min(t->width, out->width - dx);
  const int i0 = std::max(0, -dy), i1 = std::min(t->height, out->height - dy);
  const int mask_bpp = m->bits / 8;
  const int mask_low = m->bits == 24 ? 2 : 0;  // red is the third stored byte
  for (int i = i0; i < i1; ++i) {
    const uint8_t* trow = ImageRow(t, i);
    const uint8_t* mrow = i < m->height ? ImageRow(m, i) : nullptr;
    uint8_t* orow = ImageRow(out, dy + i);
    for (int j = j0; j < j1; ++j) {
      const unsigned a = (mrow != nullptr && j < m->width) ? mrow[mask_bpp * j + mask_low] : 255u;
      const uint8_t* tp = trow + 3 * j;
      uint8_t* op = orow + 3 * (dx + j);
      for (int k = 0; k < 3; ++k) {
        op[k] = static_cast<uint8_t>(tp[k] * a / 255 + op[k] * (255 - a) / 255);
      }
    }
  }
  return result.release();
}

}  // namespace segora
