// SPDX-License-Identifier: MIT
// The separable filtered resampler behind ScaleImage: Mitchell-Netravali when the area grows,
// three-lobed Lanczos otherwise, one pass along the rows and one along the columns.
#include "transitions/scale.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <memory>
#include <new>

namespace segora {
namespace {

constexpr double kPi = 3.141592653589793;

// Mitchell-Netravali cubic with B = C = 1/3.
double MitchellWeight(double x) {
  const double ax = x < 0 ? -x : x;
  const double x2 = ax * ax;
  const double x3 = x2 * ax;
  if (ax < 1) return (7.0 / 6.0) * x3 - 2.0 * x2 + 8.0 / 9.0;
  if (ax < 2) return -(7.0 / 18.0) * x3 + 2.0 * x2 - (10.0 / 3.0) * ax + 16.0 / 9.0;
  return 0;
}

double Sinc(double x) {
  if (x == 0) return 1;
  const double px = kPi * x;
  return std::sin(px) / px;
}

double LanczosWeight(double x) {
  if (x < -3 || x >= 3) return 0;
  return Sinc(x) * Sinc(x / 3.0);
}

struct Filter {
  double (*weight)(double);
  double support;
};

constexpr Filter kMitchell{MitchellWeight, 2.0};
constexpr Filter kLanczos{LanczosWeight, 3.0};

// Every caller scales with the filter at its natural width.
constexpr double kBlurFactor = 1.0;

// The filter's reach along one axis: widened by 1 / s when the axis shrinks.
struct PassShape {
  double scale;
  double fscale;
  double width;
  int capacity;  // most contributors one destination pixel can have
};

PassShape ShapePass(double scale, const Filter& filter, int source_length) {
  PassShape p;
  p.scale = scale;
  p.fscale = 1.0 / scale > 1.0 ? 1.0 / scale : 1.0;
  p.fscale *= kBlurFactor;
  p.width = p.fscale * filter.support;
  if (!(p.width > 0.5)) {
    p.width = 0.500001;
    p.fscale = 1.0;
  }
  const double most = 2.0 * p.width + 3.0;
  p.capacity = most < source_length ? static_cast<int>(most) : source_length;
  return p;
}

// The contributor lists of one pass, for all destination positions at once: position i takes
// the `count[i]` source positions from `first[i]` with the weights at weights + i * capacity.
struct Contributors {
  int32_t* first;
  int32_t* count;
  double* weights;
  int capacity;
};

void ComputeContributors(const Contributors& c, const PassShape& p, const Filter& filter,
                         int source_length, int dest_length) {
  const double inverse = 1.0 / p.fscale;
  // The filter's arguments of the position before: where a position's are the same doubles
  // (positions away from the ends at a scale whose centres fall alike on the pixel grid), its
  // weights are the same too and are copied, sparing the filter's sines.
  std::unique_ptr<double[]> previous(new (std::nothrow) double[c.capacity > 0 ? c.capacity : 1]);
  int previous_count = -1;
  for (int i = 0; i < dest_length; ++i) {
    const double center = (i + 0.5) / p.scale;
    const double l = std::trunc(center - p.width + 0.5);
    const double r = std::trunc(center + p.width + 0.5);
    const int left = l > 0 ? static_cast<int>(std::min<double>(l, source_length)) : 0;
    const int right = r < source_length ? static_cast<int>(std::max(r, 0.0)) : source_length;
    const int count = std::clamp(right - left, 0, c.capacity);
    double* w = c.weights + static_cast<size_t>(i) * c.capacity;
    c.first[i] = left;
    c.count[i] = count;
    bool same = previous && count == previous_count && i > 0;
    for (int k = 0; k < count && same; ++k)
      same = ((left + k) - center + 0.5) * inverse == previous[k];
    if (same) {
      std::memcpy(w, w - c.capacity, sizeof(double) * static_cast<size_t>(count));
      continue;
    }
    double sum = 0;
    for (int k = 0; k < count; ++k) {
      const double x = ((left + k) - center + 0.5) * inverse;
      if (previous) previous[k] = x;
      w[k] = filter.weight(x);
      sum += w[k];
    }
    previous_count = count;
    if (sum != 0 && sum != 1) {
      const double factor = 1.0 / sum;
      for (int k = 0; k < count; ++k) w[k] *= factor;
    }
  }
}

inline uint8_t ToChannel(double v) {
  if (v < 0) return 0;
  if (v > 255) return 255;
  return static_cast<uint8_t>(v + 0.5);
}

// Whether a contributor list's weights sum to 1 (to within rounding). Where they do, a run of
// contributors that all hold one value v gives v itself: the sum is v within a few units in the
// last place, far from the half that would change the byte. Masks and rasters are flat almost
// everywhere, so the passes copy such runs instead of summing them.
inline bool SumsToOne(const double* w, int count) {
  double sum = 0;
  for (int k = 0; k < count; ++k) sum += w[k];
  return count > 0 && sum > 1 - 1e-9 && sum < 1 + 1e-9;
}

// Rows of `source` into the rows of `dest` (same height, dest's width), kChannels bytes per pixel.
template <int kChannels>
void ScaleRows(DibHeader* dest, const DibHeader* source, const Contributors& c) {
  const int width = dest->width;
  // Which positions may copy a flat run, worked out once for all rows; without room for the
  // flags every position is summed.
  std::unique_ptr<uint8_t[]> flat_copies;
  if constexpr (kChannels == 1) {
    flat_copies.reset(new (std::nothrow) uint8_t[width > 0 ? width : 1]);
    if (flat_copies) {
      for (int i = 0; i < width; ++i)
        flat_copies[i] = SumsToOne(c.weights + static_cast<size_t>(i) * c.capacity, c.count[i]);
    }
  }
  for (int y = 0; y < dest->height; ++y) {
    const uint8_t* in = ImageRow(source, y);
    uint8_t* out = ImageRow(dest, y);
    // One byte per pixel: the last position (up to the current reach) where the value changes.
    int reach = 0, last_change = 0;
    for (int i = 0; i < width; ++i, out += kChannels) {
      const uint8_t* p = in + static_cast<size_t>(c.first[i]) * kChannels;
      const double* w = c.weights + static_cast<size_t>(i) * c.capacity;
      if constexpr (kChannels == 1) {
        const int end = c.first[i] + c.count[i] - 1;
        for (; reach < end; ++reach) {
          if (in[reach + 1] != in[reach]) last_change = reach + 1;
        }
        if (last_change <= c.first[i] && end <= reach && flat_copies && flat_copies[i]) {
          out[0] = p[0];
          continue;
        }
      }
      double acc[kChannels] = {};
      for (int k = 0; k < c.count[i]; ++k, p += kChannels) {
        for (int ch = 0; ch < kChannels; ++ch) acc[ch] += w[k] * p[ch];
      }
      for (int ch = 0; ch < kChannels; ++ch) out[ch] = ToChannel(acc[ch]);
    }
  }
}

// Whether the count rows from source row first agree in the 8 bytes at t.
inline bool SameDown(const DibHeader* source, int first, int count, int t) {
  uint64_t a;
  std::memcpy(&a, ImageRow(source, first) + t, 8);
  // Most groups that differ do so at once (pictures are rarely flat), so stop at the first.
  for (int k = 1; k < count; ++k) {
    uint64_t b;
    std::memcpy(&b, ImageRow(source, first + k) + t, 8);
    if (a != b) return false;
  }
  return true;
}

// Columns of `source` into `dest` (same width, dest's height). Each destination row is summed
// source row by source row across its whole width, which keeps every byte's additions in
// contributor order; acc holds one row of doubles. Groups of 8 bytes on which all contributing
// rows agree are copied (see SumsToOne).
void ScaleColumns(DibHeader* dest, const DibHeader* source, const Contributors& c, double* acc) {
  const int bytes = dest->width * (dest->bits / 8);
  for (int i = 0; i < dest->height; ++i) {
    const double* w = c.weights + static_cast<size_t>(i) * c.capacity;
    uint8_t* out = ImageRow(dest, i);
    const int first = c.first[i], count = c.count[i];
    const bool flat_copies = SumsToOne(w, count);
    int t = 0;
    while (t < bytes) {
      if (flat_copies && t + 8 <= bytes && SameDown(source, first, count, t)) {
        std::memcpy(out + t, ImageRow(source, first) + t, 8);
        t += 8;
        continue;
      }
      // Sum up to the next group that agrees (or the end of the row).
      int end = std::min(t + 8, bytes);
      if (flat_copies) {
        while (end + 8 <= bytes && !SameDown(source, first, count, end)) end += 8;
        if (end + 8 > bytes) end = bytes;
      } else {
        end = bytes;
      }
      std::fill(acc + t, acc + end, 0.0);
      for (int k = 0; k < count; ++k) {
        const uint8_t* in = ImageRow(source, first + k);
        const double wk = w[k];
        for (int x = t; x < end; ++x) acc[x] += wk * in[x];
      }
      for (int x = t; x < end; ++x) out[x] = ToChannel(acc[x]);
      t = end;
    }
  }
}

void ScaleRowsAnyDepth(DibHeader* dest, const DibHeader* source, const Contributors& c) {
  switch (source->bits) {
    case 8:
      ScaleRows<1>(dest, source, c);
      break;
    case 24:
      ScaleRows<3>(dest, source, c);
      break;
    default:
      ScaleRows<4>(dest, source, c);
      break;
  }
}

// trunc(length * percent * 0.01 + 0.5), or -1 when that is negative or past the int32 range.
int ScaledLength(int32_t length, int32_t percent) {
  const double v = std::trunc(static_cast<double>(length) * percent * 0.01 + 0.5);
  return v >= 0 && v <= INT32_MAX ? static_cast<int>(v) : -1;
}

// What a resampling from w x h to w2 x h2 (all above 0) does: its filter, which pass goes
// first, the two passes' shapes and the doubles and ints its scratch block holds.
struct ScalePlan {
  const Filter* filter;
  bool rows_first;
  PassShape across, down;
  uint64_t across_weights, down_weights, doubles, ints;
};

// 0 when the scratch block's size would not fit a size_t.
int PlanScale(int w, int h, int w2, int h2, int channels, ScalePlan* plan) {
  const double sx = std::max(static_cast<double>(w2) / w, 0.0001);
  const double sy = std::max(static_cast<double>(h2) / h, 0.0001);
  plan->filter = sx * sy > 1 ? &kMitchell : &kLanczos;
  // The pass that shrinks the pixel count more goes first. The products are compared as the
  // unsigned 32-bit values they always were, wrap-around included.
  const uint32_t uw = w, uh = h, uw2 = w2, uh2 = h2;
  plan->rows_first = uw2 * (uh + uh2) > uh2 * (uw + uw2);
  plan->across = ShapePass(sx, *plan->filter, w);
  plan->down = ShapePass(sy, *plan->filter, h);
  plan->across_weights = static_cast<uint64_t>(w2) * plan->across.capacity;
  plan->down_weights = static_cast<uint64_t>(h2) * plan->down.capacity;
  const uint64_t row_doubles = static_cast<uint64_t>(plan->rows_first ? w2 : w) * channels;
  plan->doubles = plan->across_weights + plan->down_weights + row_doubles;
  plan->ints = 2 * (static_cast<uint64_t>(w2) + h2);
  return plan->doubles <= (SIZE_MAX - plan->ints * sizeof(int32_t)) / sizeof(double);
}

// The plan's scratch block, locked, with both passes' contributor lists computed into it.
struct PlannedPasses {
  OwnedBlock scratch;
  BlockLock lock;
  Contributors across_list{}, down_list{};
  double* acc = nullptr;  // one row of doubles
  explicit PlannedPasses(const ScalePlan& plan)
      : scratch(AllocBlock(kBlockMovable, static_cast<size_t>(plan.doubles * sizeof(double) +
                                                              plan.ints * sizeof(int32_t)))),
        lock(scratch.get()) {}
  // 0 when the block could not be had.
  int Compute(const ScalePlan& plan, int w, int h, int w2, int h2) {
    if (!scratch || !lock.ok()) return 0;
    double* memory = lock.as<double>();
    int32_t* indexes = reinterpret_cast<int32_t*>(memory + plan.doubles);
    across_list = Contributors{indexes, indexes + w2, memory, plan.across.capacity};
    down_list = Contributors{indexes + 2 * w2, indexes + 2 * w2 + h2, memory + plan.across_weights,
                             plan.down.capacity};
    acc = memory + plan.across_weights + plan.down_weights;
    ComputeContributors(across_list, plan.across, *plan.filter, w, w2);
    ComputeContributors(down_list, plan.down, *plan.filter, h, h2);
    return 1;
  }
};

// The resampling of a source the caller holds locked, to w2 x h2.
ImageHandle ScaleLockedImage(ImageHandle source, const DibHeader* src, int w2, int h2) {
  const int w = src->width, h = src->height, bits = src->bits;
  if (w2 < 0 || h2 < 0) return 0;
  if (w2 == w && h2 == h && kBlurFactor == 1.0) return DuplicateImage(source);
  if (bits != 8 && bits != 24 && bits != 32) return 0;
  uint8_t palette[768];
  GetImagePalette(src, palette);
  // Nothing to sample from or nothing to fill: the passes would have no work.
  if (w == 0 || h == 0 || w2 == 0 || h2 == 0) return CreateImage(w2, h2, palette, bits);

  ScalePlan plan;
  if (!PlanScale(w, h, w2, h2, bits / 8, &plan)) return 0;
  // The images first: CreateImage refuses sizes whose rows cannot be addressed before any
  // large scratch block is asked for.
  OwnedBlock result(CreateImage(w2, h2, palette, bits));
  if (!result) return 0;
  OwnedBlock middle(plan.rows_first ? CreateImage(w2, h, palette, bits)
                                    : CreateImage(w, h2, palette, bits));
  if (!middle) return 0;
  PlannedPasses passes(plan);
  BlockLock middle_lock(middle.get());
  BlockLock result_lock(result.get());
  if (!passes.Compute(plan, w, h, w2, h2) || !middle_lock.ok() || !result_lock.ok()) return 0;

  DibHeader* mid = middle_lock.as<DibHeader>();
  DibHeader* dest = result_lock.as<DibHeader>();
  if (plan.rows_first) {
    ScaleRowsAnyDepth(mid, src, passes.across_list);
    ScaleColumns(dest, mid, passes.down_list, passes.acc);
  } else {
    ScaleColumns(mid, src, passes.down_list, passes.acc);
    ScaleRowsAnyDepth(dest, mid, passes.across_list);
  }
  return result.release();
}

// Scratch of the span resampling: room for two ends of every span plus two (cuts, and the
// byte of each run between them), a cursor per contributing row, one row of the first pass,
// and per destination position its flat-copy flag and its value where every contributor is 255.
struct SpanScratch {
  int32_t* cuts;
  uint8_t* values;
  int32_t* cursors;
  uint8_t* row;
  uint8_t* flat;
  uint8_t* full;
};

// ScaleRows<1> of one row of the first pass, given as runs of one byte each (values[j] from
// cuts[j] to cuts[j + 1], n cuts), into out: a position whose contributors all lie in one run
// takes what ScaleRows gives for equal contributors (the run's byte where its weights sum to 1,
// else their sum), 0 and 255 looked up for whole stretches at once; the others the sum over the
// row in contributor order.
void ScaleSpanRow(uint8_t* out, const SpanScratch& s, int n, const Contributors& c, int width) {
  int j = 0;
  int i = 0;
  while (i < width) {
    const int first = c.first[i], count = c.count[i];
    while (j + 2 < n && s.cuts[j + 1] <= first) ++j;
    const int end = s.cuts[j + 1];
    const double* w = c.weights + static_cast<size_t>(i) * c.capacity;
    if (count > 0 && first + count <= end) {
      int stretch = i + 1;
      while (stretch < width && c.count[stretch] > 0 && c.first[stretch] + c.count[stretch] <= end)
        ++stretch;
      const uint8_t v = s.values[j];
      if (v == 0) {
        std::memset(out + i, 0, static_cast<size_t>(stretch - i));
      } else if (v == 255) {
        std::memcpy(out + i, s.full + i, static_cast<size_t>(stretch - i));
      } else {
        for (int t = i; t < stretch; ++t) {
          const double* wt = c.weights + static_cast<size_t>(t) * c.capacity;
          double acc = 0;
          for (int k = 0; k < c.count[t]; ++k) acc += wt[k] * v;
          out[t] = s.flat[t] ? v : ToChannel(acc);
        }
      }
      i = stretch;
      continue;
    }
    double acc = 0;
    for (int k = 0; k < count; ++k) acc += w[k] * s.row[first + k];
    out[i] = ToChannel(acc);
    ++i;
  }
}

// ScaleColumns then ScaleRows<1> of a span raster into dest, without the raster: along each row
// of the first pass the contributing rows change value only at their spans' ends, so that row
// is a few runs of one byte each, worked out as ScaleColumns works out each byte (the flat copy
// where the rows agree and the weights sum to 1, else the sum in contributor order); the second
// pass then reads the runs (ScaleSpanRow).
void ScaleSpanRaster(DibHeader* dest, const SpanRaster& r, const Contributors& down,
                     const Contributors& across, const SpanScratch& s) {
  const int width = r.width;
  for (int i = 0; i < dest->width; ++i) {
    const double* w = across.weights + static_cast<size_t>(i) * across.capacity;
    s.flat[i] = SumsToOne(w, across.count[i]);
    double acc = 0;
    for (int k = 0; k < across.count[i]; ++k) acc += w[k] * uint8_t{255};
    s.full[i] = s.flat[i] ? 255 : ToChannel(acc);
  }
  for (int i = 0; i < dest->height; ++i) {
    const double* w = down.weights + static_cast<size_t>(i) * down.capacity;
    const int first = down.first[i], count = down.count[i];
    const bool flat_copies = SumsToOne(w, count);
    int32_t* cuts = s.cuts;
    int n = 0;
    cuts[n++] = 0;
    cuts[n++] = width;
    for (int k = 0; k < count; ++k) {
      const int row = first + k;
      s.cursors[k] = r.row_start[row];
      for (int32_t t = r.row_start[row]; t < r.row_start[row + 1]; ++t) {
        cuts[n++] = r.spans[t].x0;
        cuts[n++] = r.spans[t].x1;
      }
    }
    std::sort(cuts, cuts + n);
    n = static_cast<int>(std::unique(cuts, cuts + n) - cuts);
    for (int j = 0; j + 1 < n; ++j) {
      const int a = cuts[j], b = cuts[j + 1];
      double acc = 0;
      bool agree = true;
      uint8_t value0 = 0;
      for (int k = 0; k < count; ++k) {
        const int32_t end = r.row_start[first + k + 1];
        while (s.cursors[k] < end && r.spans[s.cursors[k]].x1 <= a) s.cursors[k]++;
        const uint8_t value = s.cursors[k] < end && r.spans[s.cursors[k]].x0 <= a ? 255 : 0;
        if (k == 0) value0 = value;
        agree = agree && value == value0;
        acc += w[k] * value;
      }
      const uint8_t byte = flat_copies && agree && count > 0 ? value0 : ToChannel(acc);
      s.values[j] = byte;
      std::memset(s.row + a, byte, static_cast<size_t>(b - a));
    }
    ScaleSpanRow(ImageRow(dest, i), s, n, across, dest->width);
  }
}

// The span raster drawn into a raster of its own, for the resamplings ScaleSpanColumns does
// not cover.
ImageHandle DrawSpanRaster(const SpanRaster& r) {
  OwnedBlock raster(CreateImage(r.width, r.height, nullptr, 8));
  if (!raster) return 0;
  BlockLock lock(raster.get());
  if (!lock.ok()) return 0;
  DibHeader* image = lock.as<DibHeader>();
  for (int y = 0; y < r.height; ++y) {
    for (int32_t s = r.row_start[y]; s < r.row_start[y + 1]; ++s)
      std::memset(ImageRow(image, y) + r.spans[s].x0, 255,
                  static_cast<size_t>(r.spans[s].x1 - r.spans[s].x0));
  }
  return raster.release();
}

}  // namespace

ImageHandle ScaleImage(ImageHandle source, int32_t horizontal_percent, int32_t vertical_percent) {
  BlockLock source_lock(source);
  if (!source_lock.ok()) return 0;
  const DibHeader* src = source_lock.as<const DibHeader>();
  return ScaleLockedImage(source, src, ScaledLength(src->width, horizontal_percent),
                          ScaledLength(src->height, vertical_percent));
}

ImageHandle ScaleImageToSize(ImageHandle source, int32_t width, int32_t height) {
  BlockLock source_lock(source);
  if (!source_lock.ok()) return 0;
  return ScaleLockedImage(source, source_lock.as<const DibHeader>(), width, height);
}

ImageHandle HalveSpanRaster(const SpanRaster& r) {
  const int w = r.width, h = r.height;
  const int w2 = ScaledLength(w, 50), h2 = ScaledLength(h, 50);
  if (w2 < 0 || h2 < 0) return 0;
  ScalePlan plan{};
  const bool covered = w > 0 && h > 0 && w2 > 0 && h2 > 0 && (w2 != w || h2 != h) &&
                       PlanScale(w, h, w2, h2, 1, &plan) && !plan.rows_first;
  if (!covered) {
    OwnedBlock raster(DrawSpanRaster(r));
    if (!raster) return 0;
    return ScaleImage(raster.get(), 50, 50);
  }
  OwnedBlock result(CreateImage(w2, h2, nullptr, 8));
  if (!result) return 0;
  const uint64_t cut_count = 2 * static_cast<uint64_t>(r.row_start[h]) + 2;
  const uint64_t ints = cut_count + static_cast<uint64_t>(plan.down.capacity);
  const uint64_t bytes = cut_count + static_cast<uint64_t>(w) + 2 * static_cast<uint64_t>(w2);
  if (ints > (SIZE_MAX - bytes) / sizeof(int32_t)) return 0;
  OwnedBlock scratch(
      AllocBlock(kBlockMovable, static_cast<size_t>(ints * sizeof(int32_t) + bytes)));
  if (!scratch) return 0;
  PlannedPasses passes(plan);
  BlockLock result_lock(result.get()), scratch_lock(scratch.get());
  if (!passes.Compute(plan, w, h, w2, h2) || !result_lock.ok() || !scratch_lock.ok()) return 0;
  SpanScratch s;
  s.cuts = scratch_lock.as<int32_t>();
  s.cursors = s.cuts + cut_count;
  s.values = reinterpret_cast<uint8_t*>(s.cursors + plan.down.capacity);
  s.row = s.values + cut_count;
  s.flat = s.row + w;
  s.full = s.flat + w2;
  ScaleSpanRaster(result_lock.as<DibHeader>(), r, passes.down_list, passes.across_list, s);
  return result.release();
}

}  // namespace segora
