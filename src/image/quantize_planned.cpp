// SPDX-License-Identifier: MIT
// The palette planned around what is shown: weighted k-means over the frames' colours, each
// frame's pixels counted for as long as the frame is shown, started from the octree's palette.
#include <cstring>

#include "image/dib.h"
#include "image/frame_list.h"
#include "image/palette.h"
#include "image/quantize.h"
#include "platform/memory.h"

namespace segora {
namespace {

// CellOf's largest result is 2^18 - 1 = 262143, so this count and the shifts there have to change
// together.
constexpr int kHistogramCells = 1 << 18;  // 6 bits per channel
// Rounds of k-means: the gain after these is a few hundredths of a dB.
constexpr int kRefineRounds = 12;

// Integer sums keep the totals exact and independent of the order in which frames are added. Since
// a pixel adds a weight of at least 1, a weight of 0 marks an empty cell.
struct HistogramCell {
  uint64_t weight;
  uint64_t red, green, blue;  // weighted sums
};

// A populated cell, at the mean of its pixels.
struct ColourPoint {
  double red, green, blue;
  double weight;
};

struct Centre {
  double red, green, blue;
};

// Expects channels in 0..255. For example (255, 128, 4) becomes 63, 32 and 1, giving 258048 + 2048
// + 1 = 260097.
int CellOf(int red, int green, int blue) {
  return (red >> 2) << 12 | (green >> 2) << 6 | (blue >> 2);
}

// Adds to whatever the cells already hold, so one histogram gathers all frames. A delay of zero or
// less counts as 1, which keeps such a frame's colours from vanishing.
int AddFrame(HistogramCell* cells, const FrameRecord& frame) {
  BlockLock lock(frame.image);
  if (!lock.ok()) return 0;
  const auto* h = lock.as<const DibHeader>();
  if (h->bits != 24) return 0;
  const uint64_t weight = frame.delay > 0 ? static_cast<uint64_t>(frame.delay) : 1;
  for (int y = 0; y < h->height; ++y) {
    const uint8_t* p = ImageRow(h, y);
    for (int x = 0; x < h->width; ++x, p += 3) {
      // Pixels are stored blue, green, red, hence the reversed offsets.
      HistogramCell& c = cells[CellOf(p[2], p[1], p[0])];
      c.weight += weight;
      c.red += weight * p[2];
      c.green += weight * p[1];
      c.blue += weight * p[0];
    }
  }
  return 1;
}

// Squared distance; the root is not needed for ordering, and the squared form is what averaging
// the points of a centre minimises.
double Distance(const ColourPoint& p, const Centre& c) {
  const double dr = p.red - c.red, dg = p.green - c.green, db = p.blue - c.blue;
  return dr * dr + dg * dg + db * db;
}

// The strict comparison keeps the lowest index on a tie, so the result is repeatable.
int NearestCentre(const ColourPoint& p, const Centre* centres, int k, double* distance) {
  int best = 0;
  double best_d = Distance(p, centres[0]);
  for (int j = 1; j < k; ++j) {
    const double d = Distance(p, centres[j]);
    if (d < best_d) {
      best_d = d;
      best = j;
    }
  }
  *distance = best_d;
  return best;
}

// The populated cells that are farthest (weighted) from their centres become the centres the
// tree left unused, one per cell, the worst first (lowest cell on ties).
void AddMissingCentres(const ColourPoint* points, int n, Centre* centres, int* k, int limit,
                       double* cost) {
  // Costs are measured once, against the centres present on entry, and are not updated as centres
  // are added below.
  for (int i = 0; i < n; ++i) {
    double d = 0;
    (void)NearestCentre(points[i], centres, *k, &d);
    cost[i] = d * points[i].weight;
  }
  while (*k < limit) {
    int worst = -1;
    for (int i = 0; i < n; ++i)
      if (cost[i] > 0 && (worst < 0 || cost[i] > cost[worst])) worst = i;
    // Every remaining cell already coincides with a centre or has been taken, so k may end below
    // the limit.
    if (worst < 0) return;
    centres[(*k)++] = {points[worst].red, points[worst].green, points[worst].blue};
    cost[worst] = 0;
  }
}

// Each round assigns all points to fixed centres, then moves the centres to the weighted means.
// sums holds four doubles per centre: red, green, blue and weight.
void RefineCentres(const ColourPoint* points, int n, Centre* centres, int k, double* sums) {
  for (int round = 0; round < kRefineRounds; ++round) {
    std::memset(sums, 0, sizeof(double) * 4 * static_cast<size_t>(k));
    for (int i = 0; i < n; ++i) {
      double d = 0;
      const int j = NearestCentre(points[i], centres, k, &d);
      const double w = points[i].weight;
      sums[4 * j + 0] += w * points[i].red;
      sums[4 * j + 1] += w * points[i].green;
      sums[4 * j + 2] += w * points[i].blue;
      sums[4 * j + 3] += w;
    }
    for (int j = 0; j < k; ++j) {
      const double w = sums[4 * j + 3];
      // A centre that attracted no points stays where it is, which also avoids dividing by zero.
      if (w > 0) centres[j] = {sums[4 * j] / w, sums[4 * j + 1] / w, sums[4 * j + 2] / w};
    }
  }
}

// Adding 0.5 before truncation rounds to nearest: 127.5 gives 128.
uint8_t RoundChannel(double v) {
  const int r = static_cast<int>(v + 0.5);
  return static_cast<uint8_t>(r < 0 ? 0 : (r > 255 ? 255 : r));
}

}  // namespace

// Histogram cells become weighted points, the octree palette supplies the starting centres, and
// the refined centres are rounded back into the palette. *colours is written only on success.
int PlanFramePalette(int* colours, uint8_t* palette, const FrameList* frames) {
  int limit = *colours;
  if (limit <= 0 || limit > kPaletteEntries) limit = kPaletteEntries;
  bool exact = false;
  // A separate copy, because the call replaces it with the count found while limit is still needed
  // to fill unused entries.
  int k = limit;
  if (!QuantizeFramesTelling(&k, palette, frames, &exact)) return 0;
  if (exact) {
    *colours = k;
    return 1;
  }
  // Must start zeroed, as AddFrame only accumulates; at 32 bytes a cell this takes 8 MiB.
  OwnedBlock histogram(AllocBlock(kBlockMovable | kBlockZeroInit,
                                  sizeof(HistogramCell) * static_cast<size_t>(kHistogramCells)));
  if (!histogram) return 0;
  BlockLock histogram_lock(histogram.get());
  if (!histogram_lock.ok()) return 0;
  auto* cells = histogram_lock.as<HistogramCell>();
  for (int32_t i = 0; i < frames->count; ++i) {
    FrameRecord frame;
    if (!ReadFrame(&frame, frames, i) || !AddFrame(cells, frame)) return 0;
  }
  // Counted first to size the work block; the filling loop below skips the same empty cells, so m
  // ends equal to n.
  int n = 0;
  for (int c = 0; c < kHistogramCells; ++c) n += cells[c].weight > 0 ? 1 : 0;
  OwnedBlock work(
      AllocBlock(kBlockMovable,
                 (sizeof(ColourPoint) + sizeof(double)) * static_cast<size_t>(n) +
                     (sizeof(Centre) + 4 * sizeof(double)) * static_cast<size_t>(kPaletteEntries)));
  if (!work) return 0;
  BlockLock work_lock(work.get());
  if (!work_lock.ok()) return 0;
  // One block is carved into points, costs, centres and sums. All consist of doubles, so each part
  // stays aligned, and the order must match the size computed above.
  auto* points = work_lock.as<ColourPoint>();
  auto* cost = reinterpret_cast<double*>(points + n);
  auto* centres = reinterpret_cast<Centre*>(cost + n);
  auto* sums = reinterpret_cast<double*>(centres + kPaletteEntries);
  int m = 0;
  for (int c = 0; c < kHistogramCells; ++c) {
    const HistogramCell& cell = cells[c];
    if (cell.weight == 0) continue;
    const double w = static_cast<double>(cell.weight);
    points[m++] = {static_cast<double>(cell.red) / w, static_cast<double>(cell.green) / w,
                   static_cast<double>(cell.blue) / w, w};
  }
  for (int j = 0; j < k; ++j)
    centres[j] = {double(palette[3 * j]), double(palette[3 * j + 1]), double(palette[3 * j + 2])};
  // May raise k up to limit, which the clamp at the top keeps within the space reserved for
  // centres.
  AddMissingCentres(points, n, centres, &k, limit, cost);
  if (k > 0) RefineCentres(points, n, centres, k, sums);
  std::memset(palette, 0, kPaletteBytes);
  for (int j = 0; j < k; ++j) {
    palette[3 * j + 0] = RoundChannel(centres[j].red);
    palette[3 * j + 1] = RoundChannel(centres[j].green);
    palette[3 * j + 2] = RoundChannel(centres[j].blue);
  }
  *colours = k;
  return 1;
}

}  // namespace segora
