// SPDX-License-Identifier: MIT
// The remappers' tables: exact match, tone curve, and the prepared per-palette tables (the
// CubeTable, the exact-match groups by cube cell and the nearest-colour candidate lists).
#include <algorithm>
#include <cstring>
#include <limits>

#include "image/palette.h"
#include "image/remap.h"
#include "image/remap_internal.h"

namespace segora {
namespace {

using remap_internal::PackEntry;
using remap_internal::TableData;

// Channel weights of the nearest-colour distance, in palette byte order (red, green, blue).
constexpr int kWeights[3] = {3, 4, 2};

// Candidates are found for a coarse grid of 16 steps per channel against the whole palette,
// then for the cube's 32 steps per channel against the coarse cell's candidates only.
constexpr int kCoarseSteps = 16;
constexpr int kCoarseCells = kCoarseSteps * kCoarseSteps * kCoarseSteps;
constexpr int kFineSteps = 32;

// Per channel, per grid step and per palette entry: the smallest and the largest weighted
// squared distance from the entry's channel value to any value of the step. Distances are
// separable, so a cell's bounds are sums of three of these.
template <int Steps>
struct ChannelBounds {
  int32_t min_d[3][Steps][kPaletteEntries];
  int32_t max_d[3][Steps][kPaletteEntries];

  void Fill(const uint8_t* palette, int n) {
    const int size = 256 / Steps;
    for (int ch = 0; ch < 3; ++ch) {
      for (int step = 0; step < Steps; ++step) {
        const int lo = step * size, hi = lo + size - 1;
        for (int e = 0; e < n; ++e) {
          const int v = palette[3 * e + ch];
          const int near = v < lo ? lo - v : v > hi ? v - hi : 0;
          const int far = v - lo > hi - v ? v - lo : hi - v;
          min_d[ch][step][e] = kWeights[ch] * near * near;
          max_d[ch][step][e] = kWeights[ch] * far * far;
        }
      }
    }
  }
};

// One coarse cell's candidates with their bounds for the two fine steps of each channel.
struct ParentCandidates {
  int32_t min_d[3][2][kPaletteEntries];
  int32_t max_d[3][2][kPaletteEntries];
  uint8_t entry[kPaletteEntries];
};

struct CandidateScratch {
  ChannelBounds<kCoarseSteps> coarse;
  ChannelBounds<kFineSteps> fine;
  ParentCandidates parent;
  uint32_t coarse_begin[kCoarseCells + 1];
  uint32_t fine_start[kCubeTableSize];
  uint16_t fine_count[kCubeTableSize];
  uint8_t coarse_lists[kCoarseCells * kPaletteEntries];  // room for every entry in every cell
};

// The smallest of a[e] + b[e] + c[e]; plain loops that the compiler vectorises.
int32_t SmallestSum(const int32_t* __restrict a, const int32_t* __restrict b,
                    const int32_t* __restrict c, int n) {
  int32_t smallest = std::numeric_limits<int32_t>::max();
  for (int e = 0; e < n; ++e) {
    const int32_t d = a[e] + b[e] + c[e];
    smallest = d < smallest ? d : smallest;
  }
  return smallest;
}

// For a cell, the smallest over entries of the largest distance to the cell bounds the
// distance of every colour of the cell to its nearest entry; an entry can only be nearest (or
// tie with it) when its smallest distance to the cell is within that bound. A bound taken over
// fewer entries (the candidates of an enclosing cell) is larger and keeps more, never fewer.
void CoarseCandidates(CandidateScratch* s, int n) {
  uint32_t total = 0;
  for (int cell = 0; cell < kCoarseCells; ++cell) {
    const int r = cell & 15, g = (cell >> 4) & 15, b = cell >> 8;
    const int32_t bound =
        SmallestSum(s->coarse.max_d[0][r], s->coarse.max_d[1][g], s->coarse.max_d[2][b], n);
    const int32_t* min_r = s->coarse.min_d[0][r];
    const int32_t* min_g = s->coarse.min_d[1][g];
    const int32_t* min_b = s->coarse.min_d[2][b];
    s->coarse_begin[cell] = total;
    for (int e = 0; e < n; ++e) {
      s->coarse_lists[total] = static_cast<uint8_t>(e);
      total += min_r[e] + min_g[e] + min_b[e] <= bound ? 1u : 0u;
    }
  }
  s->coarse_begin[kCoarseCells] = total;
}

// Fine lists from the coarse ones, the eight cube cells of a coarse cell at a time, into fine
// (room for eight times the coarse lists). Returns their total length.
uint32_t FineCandidates(CandidateScratch* s, uint8_t* fine) {
  ParentCandidates& p = s->parent;
  uint32_t total = 0;
  for (int cell = 0; cell < kCoarseCells; ++cell) {
    const int step[3] = {cell & 15, (cell >> 4) & 15, cell >> 8};
    const uint32_t first = s->coarse_begin[cell];
    const int k = static_cast<int>(s->coarse_begin[cell + 1] - first);
    for (int i = 0; i < k; ++i) {
      const int e = s->coarse_lists[first + i];
      p.entry[i] = static_cast<uint8_t>(e);
      for (int ch = 0; ch < 3; ++ch) {
        for (int half = 0; half < 2; ++half) {
          p.min_d[ch][half][i] = s->fine.min_d[ch][2 * step[ch] + half][e];
          p.max_d[ch][half][i] = s->fine.max_d[ch][2 * step[ch] + half][e];
        }
      }
    }
    for (int child = 0; child < 8; ++child) {
      const int hr = child & 1, hg = (child >> 1) & 1, hb = child >> 2;
      const int fine_cell = (2 * step[0] + hr) | (2 * step[1] + hg) << 5 | (2 * step[2] + hb) << 10;
      const int32_t bound = SmallestSum(p.max_d[0][hr], p.max_d[1][hg], p.max_d[2][hb], k);
      const int32_t* min_r = p.min_d[0][hr];
      const int32_t* min_g = p.min_d[1][hg];
      const int32_t* min_b = p.min_d[2][hb];
      s->fine_start[fine_cell] = total;
      for (int i = 0; i < k; ++i) {
        fine[total] = p.entry[i];
        total += min_r[i] + min_g[i] + min_b[i] <= bound ? 1u : 0u;
      }
      s->fine_count[fine_cell] = static_cast<uint16_t>(total - s->fine_start[fine_cell]);
    }
  }
  return total;
}

uint32_t PaddedLength(uint32_t count) {
  return (count + remap_internal::kCandidateGroup - 1) / remap_internal::kCandidateGroup *
         remap_internal::kCandidateGroup;
}

// Room the fine lists take once padded to whole groups.
uint32_t PaddedTotal(const CandidateScratch* s) {
  uint32_t total = 0;
  for (int cell = 0; cell < kCubeTableSize; ++cell) total += PaddedLength(s->fine_count[cell]);
  return total;
}

// The fine lists in cell order, as packed entries, each padded with copies of its first entry.
void FillCandidates(TableData* t, const CandidateScratch* s, const uint8_t* fine,
                    const uint8_t* palette) {
  auto* out = reinterpret_cast<uint32_t*>(t + 1);
  uint32_t total = 0;
  for (int cell = 0; cell < kCubeTableSize; ++cell) {
    t->candidate_begin[cell] = total;
    const uint8_t* list = fine + s->fine_start[cell];
    const uint32_t count = s->fine_count[cell];
    for (uint32_t i = 0; i < PaddedLength(count); ++i) {
      const int e = list[i < count ? i : 0];
      out[total++] = PackEntry(palette[3 * e], palette[3 * e + 1], palette[3 * e + 2], e);
    }
  }
  t->candidate_begin[kCubeTableSize] = total;
}

void FillCube(TableData* t, const uint8_t* palette) {
  for (int i = 0; i < kPaletteEntries; ++i) {
    t->entry[i] = PackEntry(palette[3 * i], palette[3 * i + 1], palette[3 * i + 2], i);
  }
  for (int i = 0; i < kCubeTableSize; ++i) {
    const int r = 8 * (i & 31), g = 8 * ((i >> 5) & 31), b = 8 * (i >> 10);
    t->cube[i] = static_cast<uint8_t>(remap_internal::NearestFromTables(t, r, g, b));
    t->cube_entry[i] = t->entry[t->cube[i]];
  }
}

// Groups the first n entries by the cube cell their colour falls in, so a pixel only compares
// with the colours of its own cell, and marks the cells where that can matter (needs the cube).
// Within a group the entries keep index order, so the first equal one found is the first in
// the palette.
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
  // A cell needs its exact check only where a colour's first index differs from the cube's.
  // The one-load table marks such cells with a value that no entry packs to: index 0 with a
  // colour other than entry 0's.
  t->exact_sentinel = t->entry[0] ^ 1u;
  for (int i = 0; i < n; ++i) {
    const uint8_t* c = palette + 3 * i;
    const int cell = CubeCell(c[0], c[1], c[2]);
    if (ExactColour(c[0], c[1], c[2], palette, n) == i && t->cube[cell] != i) {
      t->exact_flag[cell >> 3] =
          static_cast<uint8_t>(t->exact_flag[cell >> 3] | (1u << (cell & 7)));
      t->cube_entry[cell] = t->exact_sentinel;
    }
  }
}

}  // namespace

int ExactColour(int red, int green, int blue, const uint8_t* palette, int n) {
  if (n > kPaletteEntries) n = kPaletteEntries;
  for (int i = 0; i < n; ++i) {
    if (palette[3 * i] == red && palette[3 * i + 1] == green && palette[3 * i + 2] == blue)
      return i;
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
  scratch->coarse.Fill(tables->palette, n);
  scratch->fine.Fill(tables->palette, n);
  CoarseCandidates(scratch, n);
  OwnedBlock fine_block(
      AllocBlock(kBlockMovable, 8 * static_cast<size_t>(scratch->coarse_begin[kCoarseCells]) + 1));
  if (!fine_block) return 0;
  BlockLock fine_lock(fine_block.get());
  if (!fine_lock.ok()) return 0;
  FineCandidates(scratch, fine_lock.as<uint8_t>());
  const uint32_t total = PaddedTotal(scratch);

  OwnedBlock block(AllocBlock(kBlockMovable | kBlockZeroInit,
                              sizeof(TableData) + sizeof(uint32_t) * static_cast<size_t>(total)));
  if (!block) return 0;
  BlockLock lock(block.get());
  if (!lock.ok()) return 0;
  auto* t = lock.as<TableData>();
  FillCandidates(t, scratch, fine_lock.as<uint8_t>(), tables->palette);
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
