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
  for (int i = 0; i < dest_length; ++i) {
    const double center = (i + 0.5) / p.scale;
    const double l = std::trunc(center - p.width + 0.5);
    const double r = std::trunc(center + p.width + 0.5);
    const int left = l > 0 ? static_cast<int>(std::min<double>(l, source_length)) : 0;
    const int right = r < source_length ? static_cast<int>(std::max(r, 0.0)) : source_length;
    const int count = std::clamp(right - left, 0, c.capacity);
    double* w = c.weights + static_cast<size_t>(i) * c.capacity;
    double sum = 0;
    for (int k = 0; k < count; ++k) {
      w[k] = filter.weight(((left + k) - center + 0.5) * inverse);
      sum += w[k];
    }
    if (sum != 0 && sum != 1) {
      const double factor = 1.0 / sum;
      for (int k = 0; k < count; ++k) w[k] *= factor;
    }
    c.first[i] = left;
    c.count[i] = count;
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

  const double sx = std::max(static_cast<double>(w2) / w, 0.0001);
  const double sy = std::max(static_cast<double>(h2) / h, 0.0001);
  const Filter& filter = sx * sy > 1 ? kMitchell : kLanczos;
  // The pass that shrinks the pixel count more goes first. The products are compared as the
  // unsigned 32-bit values they always were, wrap-around included.
  const uint32_t uw = w, uh = h, uw2 = w2, uh2 = h2;
  const bool rows_first = uw2 * (uh + uh2) > uh2 * (uw + uw2);

  const PassShape across = ShapePass(sx, filter, w);
  const PassShape down = ShapePass(sy, filter, h);
  const int channels = bits / 8;
  const uint64_t across_weights = static_cast<uint64_t>(w2) * across.capacity;
  const uint64_t down_weights = static_cast<uint64_t>(h2) * down.capacity;
  const uint64_t row_doubles = static_cast<uint64_t>(rows_first ? w2 : w) * channels;
  const uint64_t doubles = across_weights + down_weights + row_doubles;
  const uint64_t ints = 2 * (static_cast<uint64_t>(w2) + h2);
  if (doubles > (SIZE_MAX - ints * sizeof(int32_t)) / sizeof(double)) return 0;

  // The images first: CreateImage refuses sizes whose rows cannot be addressed before any
  // large scratch block is asked for.
  OwnedBlock result(CreateImage(w2, h2, palette, bits));
  if (!result) return 0;
  OwnedBlock middle(rows_first ? CreateImage(w2, h, palette, bits)
                               : CreateImage(w, h2, palette, bits));
  if (!middle) return 0;
  OwnedBlock scratch(AllocBlock(
      kBlockMovable, static_cast<size_t>(doubles * sizeof(double) + ints * sizeof(int32_t))));
  if (!scratch) return 0;
  BlockLock scratch_lock(scratch.get());
  BlockLock middle_lock(middle.get());
  BlockLock result_lock(result.get());
  if (!scratch_lock.ok() || !middle_lock.ok() || !result_lock.ok()) return 0;

  double* memory = scratch_lock.as<double>();
  int32_t* indexes = reinterpret_cast<int32_t*>(memory + doubles);
  const Contributors across_list{indexes, indexes + w2, memory, across.capacity};
  const Contributors down_list{indexes + 2 * w2, indexes + 2 * w2 + h2, memory + across_weights,
                               down.capacity};
  double* acc = memory + across_weights + down_weights;
  ComputeContributors(across_list, across, filter, w, w2);
  ComputeContributors(down_list, down, filter, h, h2);

  DibHeader* mid = middle_lock.as<DibHeader>();
  DibHeader* dest = result_lock.as<DibHeader>();
  if (rows_first) {
    ScaleRowsAnyDepth(mid, src, across_list);
    ScaleColumns(dest, mid, down_list, acc);
  } else {
    ScaleColumns(mid, src, down_list, acc);
    ScaleRowsAnyDepth(dest, mid, across_list);
  }
  return result.release();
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

}  // namespace segora
