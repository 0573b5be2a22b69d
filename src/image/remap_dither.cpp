// The error-diffusion remapper: the two-level dither for 1-bit output and the colour dither with
// two rows of 16-bit accumulators for 4- and 8-bit output.
#include <algorithm>
#include <cstring>

#include "image/palette.h"
#include "image/remap.h"
#include "image/remap_internal.h"
#include "settings/settings.h"

namespace segora {
namespace {

using namespace remap_internal;

inline int ClampByte(int v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

// ---- Two-level dither -----------------------------------------------------------------------

// Luminance bytes of the source, one per pixel in storage order, with their range.
void FillLuminance(const DibHeader* source, uint8_t* lum, int* lo, int* hi) {
  uint8_t table[kPaletteBytes];
  uint8_t entry_lum[256] = {};
  const int entries = GetImagePalette(source, table);
  for (int i = 0; i < entries; ++i) entry_lum[i] = static_cast<uint8_t>(Luminance(table[3 * i], table[3 * i + 1], table[3 * i + 2]));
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

// The index choice as a packed entry (colour word | index << 24).
struct FastChoice {
  const TableData* t;
  uint32_t operator()(int r, int g, int b) const { return FastEntryFromTables(t, r, g, b); }
};
struct NearestChoice {
  const TableData* t;
  const uint8_t* palette;
  uint32_t operator()(int r, int g, int b) const {
    const int i = NearestFromTables(t, r, g, b);
    return PackEntry(palette[3 * i], palette[3 * i + 1], palette[3 * i + 2], i);
  }
};

// One row of accumulators per channel holds this row's sums; the shares for the next row are
// written once each, when the three pixels above have passed theirs (the third of them is the
// current pixel). The 16-bit sums cannot overflow: a sum is a byte plus at most 9/16 + 7/16 of
// an error of at most 255.
template <int Bits, typename Choose>
void DitherColourRow(const uint8_t* bgr, const int16_t* cur, int16_t* next, uint8_t* out,
                     int width, Choose choose) {
  int carry_r = 0, carry_g = 0, carry_b = 0;     // 7/16 share for x + 1 in this row
  int left_r = 0, left_g = 0, left_b = 0;        // next row, x - 1: shares of x - 2 and x - 1
  int below_r = 0, below_g = 0, below_b = 0;     // next row, x: share of x - 1
  for (int x = 0; x < width; ++x) {
    const int red = ClampByte(cur[3 * x + 0] + bgr[3 * x + 2] + carry_r);
    const int green = ClampByte(cur[3 * x + 1] + bgr[3 * x + 1] + carry_g);
    const int blue = ClampByte(cur[3 * x + 2] + bgr[3 * x + 0] + carry_b);
    const uint32_t entry = choose(red, green, blue);
    StoreIndex<Bits>(out, x, static_cast<int>(entry >> 24));
    const int dr = red - static_cast<int>(entry & 0xFF);
    const int dg = green - static_cast<int>((entry >> 8) & 0xFF);
    const int db = blue - static_cast<int>((entry >> 16) & 0xFF);
    carry_r = (7 * dr) >> 4;
    carry_g = (7 * dg) >> 4;
    carry_b = (7 * db) >> 4;
    if (x > 0) {
      next[3 * (x - 1) + 0] = static_cast<int16_t>(left_r + ((3 * dr) >> 4));
      next[3 * (x - 1) + 1] = static_cast<int16_t>(left_g + ((3 * dg) >> 4));
      next[3 * (x - 1) + 2] = static_cast<int16_t>(left_b + ((3 * db) >> 4));
    }
    left_r = below_r + ((5 * dr) >> 4);
    left_g = below_g + ((5 * dg) >> 4);
    left_b = below_b + ((5 * db) >> 4);
    below_r = dr >> 4;
    below_g = dg >> 4;
    below_b = db >> 4;
  }
  next[3 * (width - 1) + 0] = static_cast<int16_t>(left_r);
  next[3 * (width - 1) + 1] = static_cast<int16_t>(left_g);
  next[3 * (width - 1) + 2] = static_cast<int16_t>(left_b);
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

template <int Bits, typename Choose>
void DitherColourRows(const DibHeader* source, DibHeader* out, int16_t* rows, uint8_t* expanded,
                      Choose choose) {
  const int w = source->width;
  int16_t* cur = rows;
  int16_t* next = rows + 3 * static_cast<size_t>(w);
  std::memset(cur, 0, sizeof(int16_t) * 3 * static_cast<size_t>(w));
  for (int r = 0; r < source->height; ++r) {
    const uint8_t* s = StorageRow(source, r);
    if (source->bits != 24) {
      ExpandRow(source, s, expanded);
      s = expanded;
    }
    DitherColourRow<Bits>(s, cur, next, StorageRow(out, r), w, choose);
    std::swap(cur, next);
  }
}

ImageHandle RemapDitherCore(ImageHandle image, const uint8_t* palette, int n, int depth,
                            const RemapTables* tables) {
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
    OwnedBlock result(CreateImage(w, h, palette, depth));
    if (!result) return 0;
    BlockLock out_lock(result.get());
    if (!out_lock.ok()) return 0;
    int lo, hi;
    FillLuminance(source, lum_lock.as<uint8_t>(), &lo, &hi);
    uint8_t tone[kToneTableSize];
    BuildToneTable(tone, g_settings.DitherBrightness, g_settings.DitherContrast);
    DitherTwoLevel(lum_lock.as<uint8_t>(), w, h, lo, hi, tone, out_lock.as<DibHeader>());
    return result.release();
  }

  RemapTables local{};
  struct LocalRelease {
    RemapTables* t;
    ~LocalRelease() { ReleaseRemapTables(t); }
  } release_local{&local};
  if (tables == nullptr) {
    if (!PrepareRemapTables(&local, palette, n)) return 0;
    tables = &local;
  }
  BlockLock table_lock(tables->block);
  if (!table_lock.ok()) return 0;
  // Two accumulator rows, then a row of expanded colours for palette-image sources.
  const size_t row_values = 3 * static_cast<size_t>(w);
  OwnedBlock work(AllocBlock(kBlockMovable, row_values * (2 * sizeof(int16_t) + 1)));
  if (!work) return 0;
  BlockLock work_lock(work.get());
  if (!work_lock.ok()) return 0;
  OwnedBlock result(CreateImage(w, h, palette, depth));
  if (!result) return 0;
  BlockLock out_lock(result.get());
  if (!out_lock.ok()) return 0;

  auto* rows = work_lock.as<int16_t>();
  auto* expanded = reinterpret_cast<uint8_t*>(rows + 2 * row_values);
  const auto* t = table_lock.as<const TableData>();
  auto* out = out_lock.as<DibHeader>();
  if (g_settings.FastRemap) {
    ForOutputDepth(out_bits, [&]<int Bits>() {
      DitherColourRows<Bits>(source, out, rows, expanded, FastChoice{t});
    });
  } else {
    ForOutputDepth(out_bits, [&]<int Bits>() {
      DitherColourRows<Bits>(source, out, rows, expanded, NearestChoice{t, tables->palette});
    });
  }
  return result.release();
}

int ClampCount(int n) { return n < 0 ? 0 : n > kPaletteEntries ? kPaletteEntries : n; }

}  // namespace

ImageHandle RemapDither(ImageHandle image, const uint8_t* palette, int depth, int n) {
  return RemapDitherCore(image, palette, ClampCount(n), depth, nullptr);
}

ImageHandle RemapDitherWithTables(ImageHandle image, int depth, const RemapTables* tables) {
  return RemapDitherCore(image, tables->palette, tables->count, depth, tables);
}

}  // namespace segora
