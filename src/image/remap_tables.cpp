// The remappers' tables: exact match, tone curve, and the prepared per-palette tables (the
// CubeTable, the exact-match groups by cube cell and the nearest-colour candidate lists).
#include <cstring>
#include <limits>

#include "image/palette.h"
#include "image/remap.h"
#include "image/remap_internal.h"

namespace segora {
namespace {

using remap_internal::kCandidateCells;
using remap_internal::PackEntry;
using remap_internal::TableData;

// Channel weights of the nearest-colour distance, in palette byte order (red, green, blue).
constexpr int kWeights[3] = {3, 4, 2};
constexpr int kGridSteps = 16;  // candidate cells per channel
constexpr int kGridSize = 256 / kGridSteps;

// Per channel, per grid step and per palette entry: the smallest and the largest weighted
// squared distance from the entry's channel value to any value of the step. Distances are
// separable, so a cell's bounds are sums of three of these.
struct CandidateScratch {
  int32_t min_d[3][kGridSteps][kPaletteEntries];
  int32_t max_d[3][kGridSteps][kPaletteEntries];
  int32_t bound[kCandidateCells];
};

void FillChannelBounds(CandidateScratch* s, const uint8_t* palette, int n) {
  for (int ch = 0; ch < 3; ++ch) {
    for (int step = 0; step < kGridSteps; ++step) {
      const int lo = step * kGridSize, hi = lo + kGridSize - 1;
      for (int e = 0; e < n; ++e) {
        const int v = palette[3 * e + ch];
        const int near = v < lo ? lo - v : v > hi ? v - hi : 0;
        const int far = v - lo > hi - v ? v - lo : hi - v;
        s->min_d[ch][step][e] = kWeights[ch] * near * near;
        s->max_d[ch][step][e] = kWeights[ch] * far * far;
      }
    }
  }
}

// For every cell, the smallest over entries of the largest distance to the cell bounds the
// distance of every colour of the cell to its nearest entry; an entry can only be nearest
// (or tie with it) when its smallest distance to the cell is within that bound. Returns the
// total length of the candidate lists.
uint32_t BoundCells(CandidateScratch* s, int n) {
  uint32_t total = 0;
  for (int cell = 0; cell < kCandidateCells; ++cell) {
    const int r = cell & 15, g = (cell >> 4) & 15, b = cell >> 8;
    const int32_t* max_r = s->max_d[0][r];
    const int32_t* max_g = s->max_d[1][g];
    const int32_t* max_b = s->max_d[2][b];
    int32_t bound = std::numeric_limits<int32_t>::max();
    for (int e = 0; e < n; ++e) {
      const int32_t d = max_r[e] + max_g[e] + max_b[e];
      bound = d < bound ? d : bound;
    }
    s->bound[cell] = bound;
    const int32_t* min_r = s->min_d[0][r];
    const int32_t* min_g = s->min_d[1][g];
    const int32_t* min_b = s->min_d[2][b];
    uint32_t count = 0;
    for (int e = 0; e < n; ++e) count += (min_r[e] + min_g[e] + min_b[e] <= bound) ? 1u : 0u;
    total += count;
  }
  return total;
}

void FillCandidates(TableData* t, const CandidateScratch* s, const uint8_t* palette, int n) {
  auto* out = reinterpret_cast<uint32_t*>(t + 1);
  uint32_t k = 0;
  for (int cell = 0; cell < kCandidateCells; ++cell) {
    t->candidate_begin[cell] = k;
    const int r = cell & 15, g = (cell >> 4) & 15, b = cell >> 8;
    const int32_t bound = s->bound[cell];
    for (int e = 0; e < n; ++e) {
      if (s->min_d[0][r][e] + s->min_d[1][g][e] + s->min_d[2][b][e] <= bound) {
        out[k++] = PackEntry(palette[3 * e], palette[3 * e + 1], palette[3 * e + 2], e);
      }
    }
  }
  t->candidate_begin[kCandidateCells] = k;
}

void FillCube(TableData* t, const uint8_t* palette) {
  for (int i = 0; i < kCubeTableSize; ++i) {
    const int r = 8 * (i & 31), g = 8 * ((i >> 5) & 31), b = 8 * (i >> 10);
    const int index = remap_internal::NearestFromTables(t, r, g, b);
    t->cube[i] = static_cast<uint8_t>(index);
    t->cube_entry[i] =
        PackEntry(palette[3 * index], palette[3 * index + 1], palette[3 * index + 2], index);
  }
}

// Groups the first n entries by the cube cell their colour falls in, so a pixel only compares
// with the colours of its own cell. Within a group the entries keep index order, so the first
// equal one found is the first in the palette.
void FillExactGroups(TableData* t, const uint8_t* palette, int n) {
  int group_size[kPaletteEntries] = {};
  int groups = 0;
  for (int i = 0; i < n; ++i) {
    const uint8_t* c = palette + 3 * i;
    uint16_t& group = t->exact_group[CubeCell(c[0], c[1], c[2])];
    if (group == 0) group = static_cast<uint16_t>(++groups);
    group_size[group - 1]++;
  }
  int cursor[kPaletteEntries];
  int begin = 0;
  for (int g = 0; g < groups; ++g) {
    t->group_begin[g] = static_cast<uint16_t>(begin);
    cursor[g] = begin;
    begin += group_size[g];
  }
  t->group_begin[groups] = static_cast<uint16_t>(begin);
  for (int i = 0; i < n; ++i) {
    const uint8_t* c = palette + 3 * i;
    const int g = t->exact_group[CubeCell(c[0], c[1], c[2])] - 1;
    t->exact_entry[cursor[g]++] = PackEntry(c[0], c[1], c[2], i);
  }
}

}  // namespace

int ExactColour(int red, int green, int blue, const uint8_t* palette, int n) {
  if (n > kPaletteEntries) n = kPaletteEntries;
  for (int i = 0; i < n; ++i) {
    if (palette[3 * i] == red && palette[3 * i + 1] == green && palette[3 * i + 2] == blue) return i;
  }
  return -1;
}

void BuildToneTable(uint8_t* tone, int brightness, int contrast) {
  const int span = 256 - 2 * contrast;
  // A contrast of 128 leaves no span; the curve then jumps straight to its top, as the
  // division would give in floating point.
  const double step = span != 0 ? 256.0 / span : std::numeric_limits<double>::infinity();
  double v = static_cast<double>(brightness - contrast);
  for (int m = 0; m < kToneTableSize; ++m) {
    tone[m] = v > 254 ? 254 : v >= 1 ? static_cast<uint8_t>(static_cast<int>(v)) : 1;
    v += step;
  }
}

int PrepareRemapTables(RemapTables* tables, const uint8_t* palette, int n) {
  std::memset(tables, 0, sizeof *tables);
  if (n < 0) n = 0;
  if (n > kPaletteEntries) n = kPaletteEntries;
  std::memcpy(tables->palette, palette, kPaletteBytes);
  tables->count = n;

  OwnedBlock scratch_block(AllocBlock(kBlockMovable, sizeof(CandidateScratch)));
  if (!scratch_block) return 0;
  BlockLock scratch_lock(scratch_block.get());
  if (!scratch_lock.ok()) return 0;
  auto* scratch = scratch_lock.as<CandidateScratch>();
  FillChannelBounds(scratch, tables->palette, n);
  const uint32_t total = BoundCells(scratch, n);

  OwnedBlock block(AllocBlock(kBlockMovable | kBlockZeroInit,
                              sizeof(TableData) + sizeof(uint32_t) * static_cast<size_t>(total)));
  if (!block) return 0;
  BlockLock lock(block.get());
  if (!lock.ok()) return 0;
  auto* t = lock.as<TableData>();
  FillCandidates(t, scratch, tables->palette, n);
  FillCube(t, tables->palette);
  FillExactGroups(t, tables->palette, n);
  tables->block = block.release();
  return 1;
}

void ReleaseRemapTables(RemapTables* tables) {
  FreeBlock(tables->block);
  std::memset(tables, 0, sizeof *tables);
}

}  // namespace segora
