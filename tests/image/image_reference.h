// SPDX-License-Identifier: MIT
// Slow, obvious versions of the image operations, one ReadPixel / WritePixel per pixel exactly as
// the operations are defined, and random images to compare the real ones against them.
#pragma once

#include <cstdint>
#include <cstring>
#include <random>

#include "image/dib.h"

namespace segora::testing {

// A depth the primitives cannot read: made by relabelling a 24-bit image, as a host might send.
inline constexpr int kUnreadableDepth = 16;

// Deep images and the relabelled 16-bit depth both give false, so callers that gate on this never
// touch a colour table that is not there.
inline bool IsPaletteDepth(int bits) {
  return bits == 1 || bits == 4 || bits == 8;
}

// Random image of the given depth: random colour table (all four bytes of each entry) and random
// bytes in every pixel row, padding included, so operations that copied padding would show.
inline ImageHandle MakeRandomImage(std::mt19937& rng, int width, int height, int bits) {
  const bool unreadable = bits == kUnreadableDepth;
  // The block is laid out and sized as 24-bit; only the label changes, and only after the fill, so
  // the 16-bit image keeps three bytes per pixel.
  ImageHandle image = CreateImage(width, height, nullptr, unreadable ? 24 : bits);
  if (image == 0) return 0;
  BlockLock lock(image);
  auto* h = lock.as<DibHeader>();
  auto* bytes = reinterpret_cast<uint8_t*>(h);
  const size_t size = BlockSize(image);
  // Byte 40 is the first one past the header: the header fields stay valid while table, pixels and
  // padding all become random.
  for (size_t i = 40; i < size; ++i) bytes[i] = static_cast<uint8_t>(rng());
  if (unreadable) h->bits = kUnreadableDepth;
  return image;
}

inline void RefCopyTable(DibHeader* dest, const DibHeader* source) {
  // Depths must match because CreateImage may round the request up (16 becomes 24). The size is
  // four bytes per entry times 2^bits entries: 8 bytes at 1 bit, 64 at 4 bits, 1024 at 8 bits.
  if (IsPaletteDepth(source->bits) && dest->bits == source->bits) {
    std::memcpy(ImageColourTable(dest), ImageColourTable(source), 4u << source->bits);
  }
}

// Takes 64-bit coordinates so a caller can pass a widened sum that would not fit an int. Width and
// height themselves are already outside.
inline bool Inside(const DibHeader* h, int64_t x, int64_t y) {
  return x >= 0 && y >= 0 && x < h->width && y < h->height;
}

// Pixel (j, i) is the source's (left + j, top + i); outside the source, ReadPixel's 0xFFFFFFFF
// (fill_outside false) or the fill value.
inline ImageHandle RefCrop(ImageHandle image, ImageRect r, bool fill_outside, uint32_t fill) {
  BlockLock source_lock(image);
  const auto* s = source_lock.as<const DibHeader>();
  // An inverted rectangle gives a negative width or height, which CreateImage refuses, so the
  // result is 0.
  ImageHandle out = CreateImage(r.right - r.left, r.bottom - r.top, nullptr, s->bits);
  if (out == 0) return 0;
  BlockLock out_lock(out);
  auto* d = out_lock.as<DibHeader>();
  RefCopyTable(d, s);
  for (int i = 0; i < d->height; ++i) {
    for (int j = 0; j < d->width; ++j) {
      const int x = r.left + j, y = r.top + i;
      const bool inside = Inside(s, x, y);
      // The condition groups as (inside || !fill_outside). WritePixel stores only the bits the
      // depth holds, so at 4 bits an outside read of 0xFFFFFFFF lands as 15.
      WritePixel(d, j, i, inside || !fill_outside ? ReadPixel(s, x, y) : fill);
    }
  }
  return out;
}

inline ImageHandle RefConvertTo24(ImageHandle image) {
  BlockLock source_lock(image);
  const auto* s = source_lock.as<const DibHeader>();
  uint8_t palette[768];
  GetImagePalette(s, palette);
  ImageHandle out = CreateImage(s->width, s->height, nullptr, 24);
  BlockLock out_lock(out);
  auto* d = out_lock.as<DibHeader>();
  for (int y = 0; y < s->height; ++y) {
    for (int x = 0; x < s->width; ++x) {
      const uint32_t v = ReadPixel(s, x, y);
      uint32_t c;
      if (s->bits == 1) {
        // The palette is deliberately not consulted here: index 1 is white and index 0 black even
        // if the table says the reverse.
        c = v == 1 ? 0xFFFFFFu : 0u;
      } else if (s->bits == 4 || s->bits == 8) {
        // Palette triples run red, green, blue, and a colour word keeps red in its low byte. Index
        // 5 with bytes 0x30, 0x20, 0x10 at offsets 15 to 17 gives 0x102030.
        c = palette[3 * v] | palette[3 * v + 1] << 8 | palette[3 * v + 2] << 16;
      } else {
        // Drops the alpha of 32-bit pixels, and turns a 0xFFFFFFFF read into plain white.
        c = v & 0xFFFFFFu;
      }
      WritePixel(d, x, y, c);
    }
  }
  return out;
}

inline ImageHandle RefPlaceOnCanvas(ImageHandle image, uint32_t fill, int cw, int ch, int x,
                                    int y) {
  BlockLock source_lock(image);
  const auto* s = source_lock.as<const DibHeader>();
  ImageHandle out = CreateImage(cw, ch, nullptr, s->bits);
  if (out == 0) return 0;
  BlockLock out_lock(out);
  auto* d = out_lock.as<DibHeader>();
  RefCopyTable(d, s);
  // The whole canvas is filled before the image is drawn, so the fill survives only where no
  // source pixel lands. In palette images the fill is an index, not a colour.
  for (int i = 0; i < ch; ++i)
    for (int j = 0; j < cw; ++j) WritePixel(d, j, i, fill);
  for (int i = 0; i < s->height; ++i) {
    for (int j = 0; j < s->width; ++j) {
      // Widened before adding, so an offset near the int limits cannot overflow. With x = -1,
      // source column 0 maps to -1 and is dropped, while column 1 lands on canvas column 0.
      const int64_t tx = int64_t{x} + j, ty = int64_t{y} + i;
      if (Inside(d, tx, ty)) {
        WritePixel(d, static_cast<int>(tx), static_cast<int>(ty), ReadPixel(s, j, i));
      }
    }
  }
  return out;
}

// The result takes its size from a. Where m is smaller, reads give 0xFF and a shows; where b is
// smaller, its share is white.
inline ImageHandle RefMixByMask(ImageHandle a, ImageHandle b, ImageHandle m) {
  BlockLock la(a), lb(b), lm(m);
  const auto* ha = la.as<const DibHeader>();
  const auto* hb = lb.as<const DibHeader>();
  const auto* hm = lm.as<const DibHeader>();
  ImageHandle out = CreateImage(ha->width, ha->height, nullptr, 24);
  BlockLock lo(out);
  auto* d = lo.as<DibHeader>();
  for (int y = 0; y < ha->height; ++y) {
    for (int x = 0; x < ha->width; ++x) {
      // The low byte of the raw pixel value is the weight: the index itself in an 8-bit mask, the
      // red channel in a 24-bit one.
      const uint32_t c = ReadPixel(hm, x, y) & 0xFF;
      const uint32_t av = ReadPixel(ha, x, y) & 0xFFFFFF;
      const uint32_t bv = ReadPixel(hb, x, y) & 0xFFFFFF;
      uint32_t result = 0;
      for (int shift = 0; shift < 24; shift += 8) {
        const uint32_t ac = (av >> shift) & 0xFF, bc = (bv >> shift) & 0xFF;
        // Each product is divided separately, so rounding loss can add up: c = 100 with both
        // channels 1 gives 0 + 0 = 0, where a single division would give 1. The sum cannot exceed
        // 255, so nothing carries into the next channel.
        result |= ((c * ac) / 255 + ((255 - c) * bc) / 255) << shift;
      }
      WritePixel(d, x, y, result);
    }
  }
  return out;
}

inline void RefCopyPixelRect(DibHeader* dest, int dx, int dy, const DibHeader* source, int sx,
                             int sy, int w, int h) {
  for (int i = 0; i < h; ++i) {
    for (int j = 0; j < w; ++j) {
      // A pixel outside either image is skipped, leaving the destination as it was, unlike
      // RefCrop, which writes a value there.
      if (Inside(source, sx + j, sy + i) && Inside(dest, dx + j, dy + i)) {
        WritePixel(dest, dx + j, dy + i, ReadPixel(source, sx + j, sy + i));
      }
    }
  }
}

inline uint32_t RefTintChannel(uint32_t value, int shift, uint32_t tint) {
  // Signed arithmetic lets the sum drop below 0 before clamping. A tint byte of 128 changes
  // nothing; 0xF0 with tint 0xA0 is 240 + 160 - 128 = 272, clamped to 255.
  int v =
      static_cast<int>((value >> shift) & 0xFF) + static_cast<int>((tint >> shift) & 0xFF) - 128;
  v = v < 0 ? 0 : (v > 255 ? 255 : v);
  return static_cast<uint32_t>(v) << shift;
}

inline void RefTintImage(DibHeader* h, uint32_t tint) {
  if (h->bits > 8) {
    for (int y = 0; y < h->height; ++y) {
      for (int x = 0; x < h->width; ++x) {
        const uint32_t v = ReadPixel(h, x, y);
        // Only three channels are combined, so a 32-bit pixel ends with alpha 0.
        WritePixel(
            h, x, y,
            RefTintChannel(v, 0, tint) | RefTintChannel(v, 8, tint) | RefTintChannel(v, 16, tint));
      }
    }
    return;
  }
  uint8_t* table = ImageColourTable(h);
  // Palette images change through their table alone: all 2^bits entries are tinted, used or not,
  // while pixel indices and each entry's fourth byte stay as they are.
  for (uint32_t i = 0; i < (1u << h->bits); ++i) {
    uint8_t* e = table + 4 * i;
    const uint32_t v = e[2] | e[1] << 8 | e[0] << 16;  // as a colour word
    const uint32_t t =
        RefTintChannel(v, 0, tint) | RefTintChannel(v, 8, tint) | RefTintChannel(v, 16, tint);
    e[2] = static_cast<uint8_t>(t);
    e[1] = static_cast<uint8_t>(t >> 8);
    e[0] = static_cast<uint8_t>(t >> 16);
  }
}

// The naive search: each candidate against every pixel (or table entry). Only for small images
// with few colours below the answer.
inline int32_t RefFindUnusedColour(const DibHeader* h, int count) {
  if (h->bits > 8) {
    // The range stops before 0xFFFFFF, so white is never offered and -1 means every other colour
    // is taken.
    for (uint32_t v = 0; v <= 0xFFFFFE; ++v) {
      bool used = false;
      for (int y = 0; y < h->height && !used; ++y)
        for (int x = 0; x < h->width && !used; ++x) used = (ReadPixel(h, x, y) & 0xFFFFFF) == v;
      if (!used) return static_cast<int32_t>(v);
    }
    return -1;
  }
  const uint8_t* table = ImageColourTable(h);
  for (uint32_t v = 0; v <= 0xFFFFFE; ++v) {
    bool used = false;
    // count is not clamped, so it must not exceed the table's entries. With 0, nothing counts as
    // used and the answer is 0; entries 0, 1 and 3 give 2.
    for (int i = 0; i < count && !used; ++i) {
      const uint8_t* e = table + 4 * i;
      used = e[2] == (v & 0xFF) && e[1] == ((v >> 8) & 0xFF) && e[0] == (v >> 16);
    }
    if (!used) return static_cast<int32_t>(v);
  }
  return -1;
}

}  // namespace segora::testing
