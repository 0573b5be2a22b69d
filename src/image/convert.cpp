// SPDX-License-Identifier: MIT
// Conversion to 24 bits, the mask mix of two images, and the in-place tint.
#include <algorithm>
#include <cstring>

#include "image/dib.h"
#include "image/rows.h"

namespace segora {
namespace {

// One row of a 24-bit result from one source row; the loop for the source's depth is chosen
// once per image.
using ConvertRowFunction = void (*)(uint8_t* out, const uint8_t* in, int width,
                                    const uint8_t* table);

// 1 bit: index 1 is white and 0 black whatever the colour table says.
void ConvertRow1(uint8_t* out, const uint8_t* in, int width, const uint8_t*) {
  for (int x = 0; x < width; ++x, out += 3) {
    const uint8_t v = ((in[x >> 3] >> (7 - (x & 7))) & 1u) ? 0xFF : 0x00;
    out[0] = v;
    out[1] = v;
    out[2] = v;
  }
}

// The table holds blue, green, red quads, which are the byte order of a 24-bit pixel. Every
// pixel but the last is stored as a whole quad whose fourth byte the next pixel overwrites, so
// nothing is written past the row's pixels.
inline unsigned Nibble(const uint8_t* in, int x) {
  return (x & 1) ? (in[x >> 1] & 0x0Fu) : (in[x >> 1] >> 4);
}

void ConvertRow4(uint8_t* out, const uint8_t* in, int width, const uint8_t* table) {
  if (width <= 0) return;
  for (int x = 0; x + 1 < width; ++x, out += 3) std::memcpy(out, table + 4 * Nibble(in, x), 4);
  std::memcpy(out, table + 4 * Nibble(in, width - 1), 3);
}

void ConvertRow8(uint8_t* out, const uint8_t* in, int width, const uint8_t* table) {
  if (width <= 0) return;
  for (int x = 0; x + 1 < width; ++x, out += 3) std::memcpy(out, table + 4 * in[x], 4);
  std::memcpy(out, table + 4 * in[width - 1], 3);
}

void ConvertRow24(uint8_t* out, const uint8_t* in, int width, const uint8_t*) {
  std::memcpy(out, in, static_cast<size_t>(width) * 3);
}

void ConvertRow32(uint8_t* out, const uint8_t* in, int width, const uint8_t*) {
  for (int x = 0; x < width; ++x, out += 3, in += 4) {
    out[0] = in[0];
    out[1] = in[1];
    out[2] = in[2];
  }
}

// Depths that read as 0xFFFFFFFF everywhere become white.
void ConvertRowUnreadable(uint8_t* out, const uint8_t*, int width, const uint8_t*) {
  std::memset(out, 0xFF, static_cast<size_t>(width) * 3);
}

ConvertRowFunction ConvertRowFor(int bits) {
  switch (bits) {
    case 1:
      return ConvertRow1;
    case 4:
      return ConvertRow4;
    case 8:
      return ConvertRow8;
    case 24:
      return ConvertRow24;
    case 32:
      return ConvertRow32;
    default:
      return ConvertRowUnreadable;
  }
}

// Reads line y of an image as ReadPixel values for columns 0..count-1, where count may exceed the
// image's width and y may lie outside it: such positions read as 0xFFFFFFFF.
void ReadLine(const DibHeader* h, RowReader reader, int y, int count, uint32_t* out) {
  int inside = 0;
  if (reader != nullptr && y >= 0 && y < h->height) {
    inside = std::clamp(h->width, 0, count);
    reader(ImageRow(h, y), inside, out);
  }
  std::fill(out + inside, out + count, kNoPixel);
}

inline uint8_t Mix(uint32_t c, uint32_t a, uint32_t b) {
  return static_cast<uint8_t>((c * (a & 0xFFu)) / 255u + ((255u - c) * (b & 0xFFu)) / 255u);
}

bool Covers(const DibHeader* image, const DibHeader* other) {
  return image->width >= other->width && image->height >= other->height;
}

// The mask's low byte at pixel x of its row: the index byte, or the red channel.
template <int kBits>
inline uint32_t MaskLevel(const uint8_t* row, int x) {
  if constexpr (kBits == 8) return row[x];
  if constexpr (kBits == 24) return row[3 * x + 2];
  if constexpr (kBits == 32) return row[4 * x + 2];
}

// The usual case, 24-bit A and B with B and the mask covering A: straight from the rows, the
// channels taken in storage order (the formula treats them alike).
template <int kBits>
void MixRows(DibHeader* out, const DibHeader* a, const DibHeader* b, const DibHeader* mask) {
  const int width = out->width;
  for (int y = 0; y < out->height; ++y) {
    uint8_t* o = ImageRow(out, y);
    const uint8_t* pa = ImageRow(a, y);
    const uint8_t* pb = ImageRow(b, y);
    const uint8_t* m = ImageRow(mask, y);
    if constexpr (kBits == 8) {
      // Soft masks are white or black almost everywhere, and Mix at 255 is A, at 0 is B
      // exactly: such runs are copied whole.
      int x = 0;
      while (x < width) {
        const uint32_t c = m[x];
        if (c == 255 || c == 0) {
          int end = x + 1;
          while (end < width && m[end] == c) ++end;
          const size_t offset = 3 * static_cast<size_t>(x);
          std::memcpy(o + offset, (c == 255 ? pa : pb) + offset, 3 * static_cast<size_t>(end - x));
          x = end;
          continue;
        }
        uint8_t* q = o + 3 * x;
        const uint8_t* qa = pa + 3 * x;
        const uint8_t* qb = pb + 3 * x;
        q[0] = Mix(c, qa[0], qb[0]);
        q[1] = Mix(c, qa[1], qb[1]);
        q[2] = Mix(c, qa[2], qb[2]);
        ++x;
      }
      continue;
    }
    for (int x = 0; x < width; ++x, o += 3, pa += 3, pb += 3) {
      const uint32_t c = MaskLevel<kBits>(m, x);
      o[0] = Mix(c, pa[0], pb[0]);
      o[1] = Mix(c, pa[1], pb[1]);
      o[2] = Mix(c, pa[2], pb[2]);
    }
  }
}

using MixRowsFunction = void (*)(DibHeader*, const DibHeader*, const DibHeader*, const DibHeader*);

// The row loop for the inputs, or nullptr when they need the general path.
MixRowsFunction MixRowsFor(const DibHeader* a, const DibHeader* b, const DibHeader* mask) {
  if (a->bits != 24 || b->bits != 24 || !Covers(b, a) || !Covers(mask, a)) return nullptr;
  switch (mask->bits) {
    case 8:
      return MixRows<8>;
    case 24:
      return MixRows<24>;
    case 32:
      return MixRows<32>;
    default:
      return nullptr;
  }
}

}  // namespace

ImageHandle ConvertTo24(ImageHandle image) {
  BlockLock source_lock(image);
  if (!source_lock.ok()) return 0;
  const DibHeader* source = source_lock.as<const DibHeader>();
  NewImage result(source->width, source->height, nullptr, 24);
  if (!result.ok()) return 0;
  DibHeader* dest = result.header();
  const ConvertRowFunction convert = ConvertRowFor(source->bits);
  const uint8_t* table = ImageColourTable(source);
  for (int y = 0; y < dest->height; ++y) {
    convert(ImageRow(dest, y), ImageRow(source, y), dest->width, table);
  }
  return result.release();
}

ImageHandle MixByMask(ImageHandle a, ImageHandle b, ImageHandle mask) {
  BlockLock lock_a(a), lock_b(b), lock_m(mask);
  if (!lock_a.ok() || !lock_b.ok() || !lock_m.ok()) return 0;
  const DibHeader* ha = lock_a.as<const DibHeader>();
  const DibHeader* hb = lock_b.as<const DibHeader>();
  const DibHeader* hm = lock_m.as<const DibHeader>();
  NewImage result(ha->width, ha->height, nullptr, 24);
  if (!result.ok()) return 0;
  DibHeader* dest = result.header();
  if (const MixRowsFunction mix_rows = MixRowsFor(ha, hb, hm)) {
    mix_rows(dest, ha, hb, hm);
    return result.release();
  }
  const int width = dest->width;

  // Otherwise the three inputs may differ in depth and size, so each line of each is first read
  // into values (positions B or the mask do not cover read as 0xFFFFFFFF), then mixed.
  const uint64_t line_bytes = 3u * static_cast<uint64_t>(width) * sizeof(uint32_t);
  if (line_bytes > SIZE_MAX) return 0;
  OwnedBlock lines(AllocBlock(kBlockMovable, static_cast<size_t>(line_bytes)));
  if (!lines) return 0;
  BlockLock lines_lock(lines.get());
  if (!lines_lock.ok()) return 0;
  uint32_t* va = lines_lock.as<uint32_t>();
  uint32_t* vb = va + width;
  uint32_t* vm = vb + width;
  const RowReader read_a = RowReaderFor(ha->bits);
  const RowReader read_b = RowReaderFor(hb->bits);
  const RowReader read_m = RowReaderFor(hm->bits);
  for (int y = 0; y < dest->height; ++y) {
    ReadLine(ha, read_a, y, width, va);
    ReadLine(hb, read_b, y, width, vb);
    ReadLine(hm, read_m, y, width, vm);
    uint8_t* out = ImageRow(dest, y);
    for (int x = 0; x < width; ++x, out += 3) {
      const uint32_t c = vm[x] & 0xFFu;
      out[0] = Mix(c, va[x] >> 16, vb[x] >> 16);
      out[1] = Mix(c, va[x] >> 8, vb[x] >> 8);
      out[2] = Mix(c, va[x], vb[x]);
    }
  }
  return result.release();
}

void TintImage(DibHeader* h, uint32_t tint) {
  // One clamped lookup per channel: index 0 blue, 1 green, 2 red, the byte order of pixels and
  // of colour-table entries alike.
  const int offsets[3] = {static_cast<int>((tint >> 16) & 0xFFu) - 128,
                          static_cast<int>((tint >> 8) & 0xFFu) - 128,
                          static_cast<int>(tint & 0xFFu) - 128};
  uint8_t lut[3][256];
  for (int c = 0; c < 3; ++c) {
    for (int v = 0; v < 256; ++v)
      lut[c][v] = static_cast<uint8_t>(std::clamp(v + offsets[c], 0, 255));
  }
  if (h->bits <= 8) {
    uint8_t* entry = ImageColourTable(h);
    const uint32_t entries = ColourTableEntries(h->bits);
    for (uint32_t i = 0; i < entries; ++i, entry += 4) {
      for (int c = 0; c < 3; ++c) entry[c] = lut[c][entry[c]];
    }
    return;
  }
  if (h->bits != 24 && h->bits != 32) return;  // such pixels can be neither read nor written
  const int step = h->bits / 8;
  for (int y = 0; y < h->height; ++y) {
    uint8_t* p = ImageRow(h, y);
    for (int x = 0; x < h->width; ++x, p += step) {
      for (int c = 0; c < 3; ++c) p[c] = lut[c][p[c]];
      // The tinted value is a colour word without alpha, so a 32-bit pixel's alpha becomes 0.
      if (step == 4) p[3] = 0;
    }
  }
}

}  // namespace segora
