// SPDX-License-Identifier: MIT
// The error-diffusion remapper: the two-level dither for 1-bit output and the colour dither with
// two rows of 16-bit accumulators for 4- and 8-bit output.
#include <algorithm>
#include <cstring>

#include "image/palette.h"
#include "image/remap.h"
#include "image/remap_internal.h"

namespace segora {
namespace {

using namespace remap_internal;

inline int ClampByte(int v) {
  return v < 0 ? 0 : v > 255 ? 255 : v;
}

// ---- Two-level dither -----------------------------------------------------------------------

// Luminance bytes of the source, one per pixel in storage order, with their range.
void FillLuminance(const DibHeader* source, uint8_t* lum, int* lo, int* hi) {
  uint8_t table[kPaletteBytes];
  uint8_t entry_lum[256] = {};
  const int entries = GetImagePalette(source, table);
  for (int i = 0; i < entries; ++i)
    entry_lum[i] =
        static_cast<uint8_t>(Luminance(table[3 * i], table[3 * i + 1], table[3 * i + 2]));
  int low = 255, high = 0;
  const int w = source->width;
  for (int r = 0; r < source->height; ++r) {
    const uint8_t* s = StorageRow(source, r);
    uint8_t* l = lum + static_cast<size_t>(r) * w;
    for (int x = 0; x < w; ++x) {
      const int y = source->bits == 24 ? PixelLuminance(s[3 * x + 2], s[3 * x + 1], s[3 * x])
                                       : entry_lum[SourceIndex(s, x, source->bits)];
      l[x] = static_cast<uint8_t>(y);
      low = std::min(low, y);
      high = std::max(high, y);
    }
  }
  *lo = low;
  *hi = high;
}

void DitherTwoLevel(uint8_t* lum, int width, int height, int lo, int hi, const uint8_t* tone,
                    DibHeader* out) {
  const int threshold = (lo + hi) / 2;
  for (int r = 0; r < height; ++r) {
    uint8_t* row = lum + static_cast<size_t>(r) * width;
    uint8_t* next = r + 1 < height ? row + width : nullptr;
    uint8_t* o = StorageRow(out, r);
    for (int x = 0; x < width; ++x) {
      const int w = tone[row[x]];
      int err;
      if (w > threshold) {
        StoreIndex<1>(o, x, 1);
        err = w - hi;
      } else {
        err = w - lo;
      }
      const int e = err >> 4;
      if (next != nullptr) {
        if (x + 1 < width) next[x + 1] = static_cast<uint8_t>(ClampByte(next[x + 1] + e));
        if (x > 0) next[x - 1] = static_cast<uint8_t>(ClampByte(next[x - 1] + 3 * e));
        next[x] = static_cast<uint8_t>(ClampByte(next[x] + 5 * e));
      }
      if (x + 1 < width) row[x + 1] = static_cast<uint8_t>(ClampByte(row[x + 1] + 7 * e));
    }
  }
}

// ---- Colour dither --------------------------------------------------------------------------

// The index choice as a packed entry (colour word | index << 24): FastEntryChoice, or this.
struct NearestChoice {
  const TableData* t;
  uint32_t operator()(int r, int g, int b) const { return t->entry[NearestFromTables(t, r, g, b)]; }
};

// The diffusion keeps, per row, the three channels' differences between the clamped colour and
// the chosen entry. A pixel's sum is its source colour, the 7/16 share of its left neighbour
// (carried in registers) and the shares of the three pixels above it, (d >> 4) of the left one,
// (5 d) >> 4 of the one straight above and (3 d) >> 4 of the right one: the values the two
// 16-bit accumulator rows would hold, added in another order. No sum leaves 16 bits: a byte
// plus at most 9/16 + 7/16 of an error of at most 255.
struct Carry {
  int r = 0, g = 0, b = 0;
};

// errors: a row's differences, blue, green, red, with a zero pixel on either side.
inline int SharesBelow(const int16_t* errors, int i) {
  return (errors[i - 3] >> 4) + ((5 * errors[i]) >> 4) + ((3 * errors[i + 3]) >> 4);
}

// The sums of the row below a row of errors before any carry: the shares from above plus the
// row's own colours (blue, green, red); a plain loop over 16-bit values that the compiler
// vectorises.
void SumRowBelow(const int16_t* __restrict errors, const uint8_t* __restrict bgr,
                 int16_t* __restrict sums, int count) {
  for (int i = 0; i < count; ++i) {
    sums[i] = static_cast<int16_t>((errors[i - 3] >> 4) + ((5 * errors[i]) >> 4) +
                                   ((3 * errors[i + 3]) >> 4) + bgr[i]);
  }
}

// One pixel from its sum before the carry (source colour plus the shares from above).
template <int Bits, typename Choose>
[[gnu::always_inline]] inline void DitherPixel(Carry& c, int sum_b, int sum_g, int sum_r,
                                               uint8_t* out, int16_t* errors, int x,
                                               Choose choose) {
  const int red = ClampByte(sum_r + c.r);
  const int green = ClampByte(sum_g + c.g);
  const int blue = ClampByte(sum_b + c.b);
  const uint32_t entry = choose(red, green, blue);
  StoreIndex<Bits>(out, x, static_cast<int>(entry >> 24));
  const int dr = red - static_cast<int>(entry & 0xFF);
  const int dg = green - static_cast<int>((entry >> 8) & 0xFF);
  const int db = blue - static_cast<int>((entry >> 16) & 0xFF);
  c.r = (7 * dr) >> 4;
  c.g = (7 * dg) >> 4;
  c.b = (7 * db) >> 4;
  errors[3 * x + 0] = static_cast<int16_t>(db);
  errors[3 * x + 1] = static_cast<int16_t>(dg);
  errors[3 * x + 2] = static_cast<int16_t>(dr);
}

// A row whose sums before the carry are ready (blue, green, red per pixel).
template <int Bits, typename Choose>
[[gnu::always_inline]] inline void DitherFirstRowPixel(Carry& c, const int16_t* sums, uint8_t* out,
                                                       int16_t* errors, int x, Choose choose) {
  const int i = 3 * x;
  DitherPixel<Bits>(c, sums[i], sums[i + 1], sums[i + 2], out, errors, x, choose);
}

// A row whose shares come straight from the row above's errors.
template <int Bits, typename Choose>
[[gnu::always_inline]] inline void DitherSecondRowPixel(Carry& c, const int16_t* above,
                                                        const uint8_t* bgr, uint8_t* out,
                                                        int16_t* errors, int x, Choose choose) {
  const int i = 3 * x;
  DitherPixel<Bits>(c, SharesBelow(above, i) + bgr[i], SharesBelow(above, i + 1) + bgr[i + 1],
                    SharesBelow(above, i + 2) + bgr[i + 2], out, errors, x, choose);
}

// Blue, green, red bytes of a palette-image row through its colour table.
void ExpandRow(const DibHeader* source, const uint8_t* row, uint8_t* bgr) {
  const uint8_t* table = ImageColourTable(source);
  for (int x = 0; x < source->width; ++x) {
    const uint8_t* q = table + 4 * SourceIndex(row, x, source->bits);
    bgr[3 * x + 0] = q[0];
    bgr[3 * x + 1] = q[1];
    bgr[3 * x + 2] = q[2];
  }
}

// Rows go in pairs, the second one pixel behind the first: its pixel x - 1 needs the first
// row's errors up to x, known once the first row's pixel x has passed. Each row is one chain
// of dependent steps; two chains side by side let the processor overlap them.
// work: the first row's sums (3 width values), then two error rows of 3 (width + 2) values;
// expanded: two rows of 3 width bytes for palette-image sources.
template <int Bits, typename Choose>
void DitherColourRows(const DibHeader* source, DibHeader* out, int16_t* work, uint8_t* expanded,
                      Choose choose) {
  const int w = source->width;
  const int values = 3 * w;
  int16_t* sums = work;
  int16_t* first_errors = work + values + 3;
  int16_t* second_errors = first_errors + values + 6;
  std::memset(work, 0, sizeof(int16_t) * (3 * static_cast<size_t>(values) + 12));
  auto source_row = [&](int r, int slot) {
    const uint8_t* s = StorageRow(source, r);
    if (source->bits == 24) return s;
    uint8_t* bgr = expanded + static_cast<size_t>(slot) * values;
    ExpandRow(source, s, bgr);
    return static_cast<const uint8_t*>(bgr);
  };
  // The zero error row above the first one: the sums are the colours.
  SumRowBelow(second_errors, source_row(0, 0), sums, values);
  for (int r = 0; r < source->height; r += 2) {
    uint8_t* o0 = StorageRow(out, r);
    Carry c0;
    if (r + 1 == source->height) {
      for (int x = 0; x < w; ++x) DitherFirstRowPixel<Bits>(c0, sums, o0, first_errors, x, choose);
      break;
    }
    const uint8_t* s1 = source_row(r + 1, 1);
    uint8_t* o1 = StorageRow(out, r + 1);
    Carry c1;
    DitherFirstRowPixel<Bits>(c0, sums, o0, first_errors, 0, choose);
    for (int x = 1; x < w; ++x) {
      DitherFirstRowPixel<Bits>(c0, sums, o0, first_errors, x, choose);
      DitherSecondRowPixel<Bits>(c1, first_errors, s1, o1, second_errors, x - 1, choose);
    }
    DitherSecondRowPixel<Bits>(c1, first_errors, s1, o1, second_errors, w - 1, choose);
    if (r + 2 < source->height) SumRowBelow(second_errors, source_row(r + 2, 0), sums, values);
  }
}

ImageHandle RemapDitherCore(ImageHandle image, const uint8_t* palette, int n, int depth,
                            const RemapTables* tables, const RemapOptions& options) {
  if (!RemappableDepth(depth)) return 0;
  BlockLock source_lock(image);
  if (!source_lock.ok()) return 0;
  const auto* source = source_lock.as<const DibHeader>();
  if (!RemappableSource(source) || source->bits == 1) return 0;
  const int out_bits = SupportedDepth(depth);
  const int w = source->width, h = source->height;

  if (out_bits == 1) {
    OwnedBlock lum_block(AllocBlock(kBlockMovable, static_cast<size_t>(w) * h));
    if (!lum_block) return 0;
    BlockLock lum_lock(lum_block.get());
    if (!lum_lock.ok()) return 0;
    NewImage result(w, h, palette, depth);
    if (!result.ok()) return 0;
    int lo, hi;
    FillLuminance(source, lum_lock.as<uint8_t>(), &lo, &hi);
    uint8_t tone[kToneTableSize];
    BuildToneTable(tone, options.brightness, options.contrast);
    DitherTwoLevel(lum_lock.as<uint8_t>(), w, h, lo, hi, tone, result.header());
    return result.release();
  }

  OwnedRemapTables local;
  if (tables == nullptr) {
    if (!PrepareRemapTables(local.get(), palette, n)) return 0;
    tables = local.get();
  }
  BlockLock table_lock(tables->block);
  if (!table_lock.ok()) return 0;
  // The sums and two error rows (with their padding), then two rows of expanded colours for
  // palette-image sources.
  const size_t row_values = 3 * static_cast<size_t>(w);
  const size_t work_values = 3 * row_values + 12;
  OwnedBlock work(AllocBlock(kBlockMovable, work_values * sizeof(int16_t) + 2 * row_values));
  if (!work) return 0;
  BlockLock work_lock(work.get());
  if (!work_lock.ok()) return 0;
  NewImage result(w, h, palette, depth);
  if (!result.ok()) return 0;

  auto* rows = work_lock.as<int16_t>();
  auto* expanded = reinterpret_cast<uint8_t*>(rows + work_values);
  const auto* t = table_lock.as<const TableData>();
  auto* out = result.header();
  // The output here has 4 or 8 bits; 1-bit output took the two-level path above.
  auto run = [&]<int Bits>() {
    if (options.fast) {
      DitherColourRows<Bits>(source, out, rows, expanded, FastEntryChoice(t));
    } else {
      DitherColourRows<Bits>(source, out, rows, expanded, NearestChoice{t});
    }
  };
  if (out_bits == 4) {
    run.template operator()<4>();
  } else {
    run.template operator()<8>();
  }
  return result.release();
}

}  // namespace

ImageHandle RemapDither(ImageHandle image, const uint8_t* palette, int depth, int n,
                        const RemapOptions& options) {
  return RemapDitherCore(image, palette, ClampPaletteCount(n), depth, nullptr, options);
}

ImageHandle RemapDitherWithTables(ImageHandle image, int depth, const RemapTables* tables,
                                  const RemapOptions& options) {
  return RemapDitherCore(image, tables->palette, tables->count, depth, tables, options);
}

}  // namespace segora
