// SPDX-License-Identifier: MIT
// Inside the remappers: the layout of a prepared RemapTables block, the lookups on it (the
// exact-match-else-cube choice, the nearest colour over a cell's candidates) and row helpers.
#pragma once

#include <cstddef>
#include <cstdint>

#include "image/palette.h"
#include "image/remap.h"

namespace segora::remap_internal {

// Packed palette entry: its colour word (red | green << 8 | blue << 16) | index << 24.
inline constexpr uint32_t PackEntry(int red, int green, int blue, int index) {
  return static_cast<uint32_t>(red) | static_cast<uint32_t>(green) << 8 |
         static_cast<uint32_t>(blue) << 16 | static_cast<uint32_t>(index) << 24;
}

// Colour word 0x00BBGGRR.
inline constexpr uint32_t ColourWord(int red, int green, int blue) {
  return static_cast<uint32_t>(red) | static_cast<uint32_t>(green) << 8 |
         static_cast<uint32_t>(blue) << 16;
}

// The fixed part of the tables block; the candidate entries (packed) follow it. Nearest-colour
// candidates are kept per cube cell: every entry that can be the nearest (or tie with it) for
// some colour of the cell, in index order.
struct TableData {
  uint8_t cube[kCubeTableSize];  // the CubeTable; must stay first
  // Bit (c & 7) of byte c >> 3: some palette colour in cell c has a first index other than
  // cube[c], so an exact match there can change the choice. Small enough to stay in cache.
  uint8_t exact_flag[kCubeTableSize / 8];
  uint32_t entry[256];  // every index packed with its colour
  // entry[cube[c]], one load on the dither's chain; exact_sentinel in the flagged cells.
  uint32_t cube_entry[kCubeTableSize];
  uint32_t exact_sentinel;               // a value no entry packs to
  uint16_t exact_group[kCubeTableSize];  // 0: no palette colour in the cell; else group + 1
  uint16_t group_begin[257];             // group g: exact entries group_begin[g] .. [g + 1]
  uint32_t exact_entry[256];             // the first count entries, packed, grouped by cell
  uint32_t candidate_begin[kCubeTableSize + 1];
};
static_assert(offsetof(TableData, cube) == 0);

inline const uint32_t* Candidates(const TableData* t) {
  return reinterpret_cast<const uint32_t*>(t + 1);
}

// Candidate lists are padded to whole groups of four with copies of their first entry, so the
// search runs in fixed steps; a copy has the same key as its original and changes nothing.
inline constexpr int kCandidateGroup = 4;

// Distance and index as one key: the smallest key is the smallest distance with the lowest
// index, which is what the plain scan's strict comparison picks.
inline uint32_t CandidateKey(uint32_t e, int red, int green, int blue) {
  const int dr = red - static_cast<int>(e & 0xFF);
  const int dg = green - static_cast<int>((e >> 8) & 0xFF);
  const int db = blue - static_cast<int>((e >> 16) & 0xFF);
  return static_cast<uint32_t>(3 * dr * dr + 4 * dg * dg + 2 * db * db) << 8 | (e >> 24);
}

// NearestColour over the first count entries, through the candidate list of the colour's cell.
inline int NearestFromTables(const TableData* t, int red, int green, int blue) {
  const int cell = CubeCell(red, green, blue);
  const uint32_t* c = Candidates(t) + t->candidate_begin[cell];
  const uint32_t* const end = Candidates(t) + t->candidate_begin[cell + 1];
  if (c == end) return 0;  // no entry may be chosen
  uint32_t best = 0xFFFFFFFFu;
  do {
    const uint32_t k0 = CandidateKey(c[0], red, green, blue);
    const uint32_t k1 = CandidateKey(c[1], red, green, blue);
    const uint32_t k2 = CandidateKey(c[2], red, green, blue);
    const uint32_t k3 = CandidateKey(c[3], red, green, blue);
    const uint32_t k01 = k0 < k1 ? k0 : k1;
    const uint32_t k23 = k2 < k3 ? k2 : k3;
    const uint32_t k = k01 < k23 ? k01 : k23;
    best = k < best ? k : best;
    c += kCandidateGroup;
  } while (c < end);
  return static_cast<int>(best & 0xFF);
}

// The first entry equal to the colour among those grouped in its cell, else the cube's.
inline uint32_t ExactInCell(const TableData* t, int cell, uint32_t colour) {
  const int group = t->exact_group[cell];
  for (int k = t->group_begin[group - 1], end = t->group_begin[group]; k < end; ++k) {
    if ((t->exact_entry[k] & 0xFFFFFFu) == colour) return t->exact_entry[k];
  }
  return t->entry[t->cube[cell]];
}

// The FastRemap choice as a packed entry: the first entry equal to the colour, else the cube
// entry of its cell. The table pointers are copied into the record so that they stay in
// registers across the byte stores of a remap loop.
struct FastEntryChoice {
  const TableData* t;
  const uint32_t* cube_entry;
  uint32_t sentinel;
  explicit FastEntryChoice(const TableData* tables)
      : t(tables), cube_entry(tables->cube_entry), sentinel(tables->exact_sentinel) {}
  uint32_t operator()(int red, int green, int blue) const {
    const int cell = CubeCell(red, green, blue);
    const uint32_t e = cube_entry[cell];
    if (e == sentinel) [[unlikely]]
      return ExactInCell(t, cell, ColourWord(red, green, blue));
    return e;
  }
};

// The FastRemap choice, index only.
inline int FastIndexFromTables(const TableData* t, int red, int green, int blue) {
  const int cell = CubeCell(red, green, blue);
  if (t->exact_flag[cell >> 3] & (1u << (cell & 7))) [[unlikely]] {
    return static_cast<int>(ExactInCell(t, cell, ColourWord(red, green, blue)) >> 24);
  }
  return t->cube[cell];
}

}  // namespace segora::remap_internal

namespace segora::remap_internal {

// Stores a palette index into an output row of 1, 4 or 8 bits that starts zero-filled, keeping
// only the bits the depth holds.
template <int Bits>
inline void StoreIndex(uint8_t* row, int x, int index) {
  if constexpr (Bits == 8) {
    row[x] = static_cast<uint8_t>(index);
  } else if constexpr (Bits == 4) {
    row[x >> 1] = static_cast<uint8_t>(row[x >> 1] | ((x & 1) ? (index & 15) : (index & 15) << 4));
  } else {
    row[x >> 3] = static_cast<uint8_t>(row[x >> 3] | (index & 1) << (7 - (x & 7)));
  }
}

// Source index of a 1-, 4- or 8-bit row.
inline int SourceIndex(const uint8_t* row, int x, int bits) {
  switch (bits) {
    case 1:
      return (row[x >> 3] >> (7 - (x & 7))) & 1;
    case 4:
      return (x & 1) ? (row[x >> 1] & 15) : (row[x >> 1] >> 4);
    default:
      return row[x];
  }
}

// Runs f.template operator()<Bits>() for the output depth, so loops are chosen once per image.
template <typename F>
inline void ForOutputDepth(int bits, F&& f) {
  switch (bits) {
    case 1:
      f.template operator()<1>();
      break;
    case 4:
      f.template operator()<4>();
      break;
    default:
      f.template operator()<8>();
      break;
  }
}

// What both remappers accept: a 1-, 4-, 8- or 24-bit image of positive size, and a palette
// depth 1..8.
inline bool RemappableSource(const DibHeader* h) {
  return (h->bits == 1 || h->bits == 4 || h->bits == 8 || h->bits == 24) && h->width > 0 &&
         h->height > 0;
}
inline bool RemappableDepth(int depth) {
  return depth >= 1 && depth <= 8;
}

// Storage row r (r = 0 is the bottom image line) of an image.
inline const uint8_t* StorageRow(const DibHeader* h, int r) {
  return ImagePixels(h) + static_cast<size_t>(r) * ImageStride(h->width, h->bits);
}
inline uint8_t* StorageRow(DibHeader* h, int r) {
  return ImagePixels(h) + static_cast<size_t>(r) * ImageStride(h->width, h->bits);
}

// Luminance parts of a channel value, so that a pixel's luminance is three lookups.
struct LuminanceParts {
  uint8_t red[256], green[256], blue[256];
};
inline constexpr LuminanceParts MakeLuminanceParts() {
  LuminanceParts p{};
  for (int v = 0; v < 256; ++v) {
    p.red[v] = static_cast<uint8_t>((77 * v) / 255);
    p.green[v] = static_cast<uint8_t>((150 * v) / 255);
    p.blue[v] = static_cast<uint8_t>((28 * v) / 255);
  }
  return p;
}
inline constexpr LuminanceParts kLuminanceParts = MakeLuminanceParts();

inline int PixelLuminance(int red, int green, int blue) {
  return kLuminanceParts.red[red] + kLuminanceParts.green[green] + kLuminanceParts.blue[blue];
}

// A count of palette entries that may be chosen, kept to 0..256.
inline int ClampPaletteCount(int n) {
  return n < 0 ? 0 : n > kPaletteEntries ? kPaletteEntries : n;
}

}  // namespace segora::remap_internal
