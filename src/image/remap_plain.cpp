// SPDX-License-Identifier: MIT
// The plain remapper: every pixel to its palette index without error diffusion.
#include <cstring>

#include "image/palette.h"
#include "image/remap.h"
#include "image/remap_internal.h"

namespace segora {
namespace {

using namespace remap_internal;

// 24-bit rows through the prepared tables.
template <int Bits>
void MapTrueColourRows(const DibHeader* source, DibHeader* out, const TableData* t, bool fast) {
  for (int r = 0; r < source->height; ++r) {
    const uint8_t* s = StorageRow(source, r);
    uint8_t* o = StorageRow(out, r);
    if (fast) {
      for (int x = 0; x < source->width; ++x, s += 3) {
        StoreIndex<Bits>(o, x, FastIndexFromTables(t, s[2], s[1], s[0]));
      }
    } else {
      // Neighbouring pixels are often equal; the search is then skipped.
      uint32_t previous = 0xFFFFFFFFu;
      int index = 0;
      for (int x = 0; x < source->width; ++x, s += 3) {
        const uint32_t colour = ColourWord(s[2], s[1], s[0]);
        if (colour != previous) {
          previous = colour;
          index = NearestFromTables(t, s[2], s[1], s[0]);
        }
        StoreIndex<Bits>(o, x, index);
      }
    }
  }
}

// 24-bit rows to one bit by luminance; the palette plays no part.
void MapTrueColourRowsToBits(const DibHeader* source, DibHeader* out) {
  for (int r = 0; r < source->height; ++r) {
    const uint8_t* s = StorageRow(source, r);
    uint8_t* o = StorageRow(out, r);
    for (int x = 0; x < source->width; ++x, s += 3) {
      StoreIndex<1>(o, x, PixelLuminance(s[2], s[1], s[0]) > 128 ? 1 : 0);
    }
  }
}

// Palette-image rows through a map from source index to output index.
template <int Bits>
void MapIndexedRows(const DibHeader* source, DibHeader* out, const uint8_t* map) {
  const int bits = source->bits;
  for (int r = 0; r < source->height; ++r) {
    const uint8_t* s = StorageRow(source, r);
    uint8_t* o = StorageRow(out, r);
    for (int x = 0; x < source->width; ++x) StoreIndex<Bits>(o, x, map[SourceIndex(s, x, bits)]);
  }
}

// The output index of every source index of a palette image.
void MapSourceIndices(const DibHeader* source, const uint8_t* palette, int n, int out_bits,
                      bool fast, uint8_t* map) {
  std::memset(map, 0, 256);
  if (source->bits == 1) {
    if (out_bits == 1) {
      map[1] = 1;
      return;
    }
    int white, black;
    if (fast) {
      // Cube entries 32767 and 0 are the nearest entries to their cells' corners.
      white = ExactColour(255, 255, 255, palette, n);
      if (white < 0) white = NearestColour(248, 248, 248, palette, n);
      black = ExactColour(0, 0, 0, palette, n);
      if (black < 0) black = NearestColour(0, 0, 0, palette, n);
    } else {
      white = NearestColour(255, 255, 255, palette, n);
      black = NearestColour(0, 0, 0, palette, n);
    }
    map[0] = static_cast<uint8_t>(black);
    map[1] = static_cast<uint8_t>(white);
    return;
  }
  uint8_t table[kPaletteBytes];
  const int entries = GetImagePalette(source, table);
  for (int i = 0; i < entries; ++i) {
    const uint8_t* c = table + 3 * i;
    map[i] = static_cast<uint8_t>(out_bits == 1 ? (Luminance(c[0], c[1], c[2]) > 128 ? 1 : 0)
                                                : NearestColour(c[0], c[1], c[2], palette, n));
  }
}

// The remapper behind both entry points. tables may be null unless a 24-bit source is mapped to
// 4 or 8 bits.
ImageHandle RemapPlainCore(ImageHandle image, const uint8_t* palette, int n, int depth,
                           const RemapTables* tables, const RemapOptions& options) {
  if (!RemappableDepth(depth)) return 0;
  BlockLock source_lock(image);
  if (!source_lock.ok()) return 0;
  const auto* source = source_lock.as<const DibHeader>();
  if (!RemappableSource(source)) return 0;
  const int out_bits = SupportedDepth(depth);
  const bool use_tables = source->bits == 24 && out_bits > 1;

  OwnedRemapTables local;
  if (use_tables && tables == nullptr) {
    if (!PrepareRemapTables(local.get(), palette, n)) return 0;
    tables = local.get();
  }
  BlockLock table_lock(use_tables ? tables->block : 0);
  if (use_tables && !table_lock.ok()) return 0;

  NewImage result(source->width, source->height, palette, depth);
  if (!result.ok()) return 0;
  auto* out = result.header();

  if (source->bits == 24) {
    if (out_bits == 1) {
      MapTrueColourRowsToBits(source, out);
    } else {
      const auto* t = table_lock.as<const TableData>();
      ForOutputDepth(out_bits,
                     [&]<int Bits>() { MapTrueColourRows<Bits>(source, out, t, options.fast); });
    }
  } else {
    uint8_t map[256];
    MapSourceIndices(source, palette, n, out_bits, options.fast, map);
    ForOutputDepth(out_bits, [&]<int Bits>() { MapIndexedRows<Bits>(source, out, map); });
  }
  return result.release();
}

}  // namespace

ImageHandle RemapPlain(ImageHandle image, const uint8_t* palette, int depth, int n,
                       const RemapOptions& options) {
  return RemapPlainCore(image, palette, ClampPaletteCount(n), depth, nullptr, options);
}

ImageHandle RemapPlainWithTables(ImageHandle image, int depth, const RemapTables* tables,
                                 const RemapOptions& options) {
  return RemapPlainCore(image, tables->palette, tables->count, depth, tables, options);
}

}  // namespace segora
