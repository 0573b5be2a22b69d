// SPDX-License-Identifier: MIT
// Dithering only what changes: the error-diffusion remap of one frame of a sequence, where the
// pixels that did not change keep the index the viewer already shows, so that they stay still
// (no shimmer from errors diffused afresh) and can go transparent under supercompression.
#include <cstring>

#include "image/remap.h"
#include "image/remap_internal.h"

namespace segora {
namespace {

using namespace remap_internal;

int ClampChannel(int v) {
  return v < 0 ? 0 : (v > 255 ? 255 : v);
}

// The rows, in storage order, each from the left, with the shares 7, 3, 5 and 1 sixteenths of
// the difference between the clamped colour and the chosen entry, as the colour remapper does.
// errors: two rows of 3 (width + 2) values, the first and last pixel's neighbours as padding.
template <typename Choose>
void DitherKeeping(const DibHeader* source, DibHeader* out, const TableData* t,
                   const KeptDither& how, int32_t* errors, Choose choose) {
  const int tolerance = how.tolerance, transparent = how.transparent;
  const int diffusion = how.diffusion;
  const int w = source->width;
  const size_t padded = 3 * (static_cast<size_t>(w) + 2);
  int32_t* here = errors;
  int32_t* below = errors + padded;
  std::memset(errors, 0, 2 * padded * sizeof(int32_t));
  const bool keeping = how.shown != nullptr && how.shown->valid != 0;
  for (int r = 0; r < source->height; ++r) {
    const uint8_t* s = StorageRow(source, r);
    uint8_t* o = StorageRow(out, r);
    uint8_t* kept =
        how.shown != nullptr ? how.shown->indices + static_cast<size_t>(r) * w : nullptr;
    uint8_t* was =
        how.shown != nullptr ? how.shown->colours + 3 * static_cast<size_t>(r) * w : nullptr;
    std::memset(below, 0, padded * sizeof(int32_t));
    int carry_b = 0, carry_g = 0, carry_r = 0;
    for (int x = 0; x < w; ++x) {
      const int i = 3 * x;
      int32_t* e = here + 3 * (x + 1);
      const int blue = ClampChannel(s[i] + e[0] + carry_b);
      const int green = ClampChannel(s[i + 1] + e[1] + carry_g);
      const int red = ClampChannel(s[i + 2] + e[2] + carry_r);
      uint32_t entry = choose(red, green, blue);
      if (keeping) {
        const int mb = s[i] - was[i], mg = s[i + 1] - was[i + 1], mr = s[i + 2] - was[i + 2];
        const uint32_t old = t->entry[kept[x]];
        if (3 * mr * mr + 4 * mg * mg + 2 * mb * mb <= tolerance) {
          entry = old;  // not changed (enough) since it was drawn: it stays
        } else {
          // What is shown is as near as the fresh choice: keeping it costs nothing.
          if (CandidateKey(old, red, green, blue) >> 8 <= CandidateKey(entry, red, green, blue) >>
              8)
            entry = old;
          was[i] = s[i];
          was[i + 1] = s[i + 1];
          was[i + 2] = s[i + 2];
        }
      } else if (was != nullptr) {
        was[i] = s[i];
        was[i + 1] = s[i + 1];
        was[i + 2] = s[i + 2];
      }
      const int index = static_cast<int>(entry >> 24);
      o[x] = static_cast<uint8_t>(keeping && transparent >= 0 && index == kept[x] ? transparent
                                                                                  : index);
      if (kept != nullptr) kept[x] = static_cast<uint8_t>(index);
      const int db = (blue - static_cast<int>((entry >> 16) & 0xFF)) * diffusion / 16;
      const int dg = (green - static_cast<int>((entry >> 8) & 0xFF)) * diffusion / 16;
      const int dr = (red - static_cast<int>(entry & 0xFF)) * diffusion / 16;
      carry_b = (7 * db) >> 4;
      carry_g = (7 * dg) >> 4;
      carry_r = (7 * dr) >> 4;
      int32_t* b = below + 3 * (x + 1);
      const int d[3] = {db, dg, dr};
      for (int c = 0; c < 3; ++c) {
        b[c - 3] += (3 * d[c]) >> 4;
        b[c] += (5 * d[c]) >> 4;
        b[c + 3] += d[c] >> 4;
      }
    }
    int32_t* swap = here;
    here = below;
    below = swap;
  }
}

}  // namespace

ImageHandle RemapDitherKeepingShown(ImageHandle image, int depth, const RemapTables* tables,
                                    const RemapOptions& options, const KeptDither& how) {
  if (!RemappableDepth(depth) || SupportedDepth(depth) != 8 || tables == nullptr) return 0;
  BlockLock source_lock(image);
  if (!source_lock.ok()) return 0;
  const auto* source = source_lock.as<const DibHeader>();
  if (!RemappableSource(source) || source->bits != 24) return 0;
  const int w = source->width, h = source->height;
  if (how.shown != nullptr && (how.shown->width != w || how.shown->height != h)) return 0;
  if (how.diffusion < 0 || how.diffusion > 16) return 0;
  BlockLock table_lock(tables->block);
  if (!table_lock.ok()) return 0;
  const size_t padded = 3 * (static_cast<size_t>(w) + 2);
  OwnedBlock work(AllocBlock(kBlockMovable, 2 * padded * sizeof(int32_t)));
  if (!work) return 0;
  BlockLock work_lock(work.get());
  if (!work_lock.ok()) return 0;
  NewImage result(w, h, tables->palette, depth);
  if (!result.ok()) return 0;
  const auto* t = table_lock.as<const TableData>();
  if (options.fast) {
    DitherKeeping(source, result.header(), t, how, work_lock.as<int32_t>(), FastEntryChoice(t));
  } else {
    DitherKeeping(source, result.header(), t, how, work_lock.as<int32_t>(),
                  [t](int r, int g, int b) { return t->entry[NearestFromTables(t, r, g, b)]; });
  }
  if (how.shown != nullptr) how.shown->valid = 1;
  return result.release();
}

}  // namespace segora
