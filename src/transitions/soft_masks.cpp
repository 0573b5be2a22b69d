// SPDX-License-Identifier: MIT
// The shape raster the soft masks are drawn on, its reduction to the mask, and the blur of a
// grey mask.
//
// The masks are grey, so they keep one byte per pixel: ScaleImage and BlurImage treat every
// channel alike, so working on the one channel gives exactly the bytes the three-channel
// operations would give in each channel, for a third of the work.
#include "transitions/soft_masks.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "transitions/scale.h"
#include "transitions/transition.h"

namespace segora {
namespace {

inline uint8_t ToByte(double v) {
  // As BlurImage holds them: near the ends of runs shorter than the kernel the renormalised
  // value can pass 255.
  return v >= 255.0 ? 255 : static_cast<uint8_t>(v);
}

// Convolution of one run of m samples (x, doubles) with n weights into bytes. Positions whose
// taps all fall inside the run take the weighted sum as it is; the others only the taps in
// reach, renormalised by their weights. Every sum adds its products in tap order, as BlurImage
// does, so the bytes are the same; acc holds m doubles of scratch.
//
// A position whose taps all see one value v gives v itself (the weights sum to 1 within a few
// units in the last place, far from the half that would change the byte), so only the
// positions within reach of a change of value are summed; the masks are flat almost everywhere.
void ConvolveRun(uint8_t* out, const double* x, int m, const double* weights, int n, double* acc) {
  const int h = n / 2;
  const int inner_begin = std::min(h, m), inner_end = std::max(inner_begin, m - h);
  for (int i = 0; i < m; ++i) {
    if (i >= inner_begin && i < inner_end) continue;
    const int lo = std::max(0, i - h), hi = std::min(m - 1, i + h);
    double s = 0, total = 0;
    for (int j = lo; j <= hi; ++j) {
      s += weights[h + j - i] * x[j];
      total += weights[h + j - i];
    }
    out[i] = ToByte((s + 0.5) / total);
  }
  if (inner_begin >= inner_end) return;
  const double* base = x - h;
  // Dirty positions come in spans [begin, end): those with a change of value among their taps,
  // that is a j in (i - h, i + h] with x[j] != x[j - 1].
  int i = inner_begin;
  while (i < inner_end) {
    // The first change at or after i - h + 1 decides where the next dirty span starts.
    int c = i - h + 1;
    while (c < m && x[c] == x[c - 1]) ++c;
    const int dirty_begin = std::min(std::max(i, c - h), inner_end);
    for (; i < dirty_begin; ++i) out[i] = ToByte(x[i] + 0.5);
    if (i >= inner_end) break;
    // The span runs on while changes keep coming within reach.
    int last = c;
    int j = c + 1;
    while (j < m && j <= last + 2 * h) {
      if (x[j] != x[j - 1]) last = j;
      ++j;
    }
    const int dirty_end = std::min(last + h, inner_end);
    for (int t = i; t < dirty_end; ++t) acc[t] = weights[0] * base[t];
    for (int k = 1; k < n; ++k) {
      const double w = weights[k];
      const double* xk = base + k;
      for (int t = i; t < dirty_end; ++t) acc[t] += w * xk[t];
    }
    for (int t = i; t < dirty_end; ++t) out[t] = ToByte(acc[t] + 0.5);
    i = dirty_end;
  }
}

// Which groups of 8 columns (the last, shorter group never) change from one row of the
// horizontal pass to the next: changes[j * groups + g] is 1 when row j differs from row j - 1
// in group g (row 0 has none).
template <typename RowOf>
void FindChanges(uint8_t* changes, RowOf row, int m, int width) {
  const int groups = width / 8;
  if (m > 0) std::memset(changes, 0, static_cast<size_t>(groups));
  for (int j = 1; j < m; ++j) {
    const uint8_t* above = row(j - 1);
    const uint8_t* here = row(j);
    uint8_t* out = changes + static_cast<size_t>(j) * groups;
    for (int g = 0; g < groups; ++g) {
      uint64_t a, b;
      std::memcpy(&a, above + 8 * g, 8);
      std::memcpy(&b, here + 8 * g, 8);
      out[g] = a != b;
    }
  }
}

// The same convolution down the columns of a plane, a whole row at a time: output row i of
// `width` bytes from the input rows, row(j) giving row j. Inside, groups of 8 columns whose taps
// all agree take the value as it is, as in ConvolveRun: dirty[g] counts the changes of group g
// among the taps of row i (rows i - h + 1 .. i + h), which the caller keeps up to date.
template <typename RowOf>
void ConvolveColumns(uint8_t* out, RowOf row, int m, int width, int i, const double* weights, int n,
                     const int32_t* dirty, double* acc) {
  const int h = n / 2;
  const int inner_begin = std::min(h, m), inner_end = std::max(inner_begin, m - h);
  if (i >= inner_begin && i < inner_end) {
    const double w0 = weights[0];
    const uint8_t* first = row(i - h);
    int x = 0;
    while (x < width) {
      if (x + 8 <= width && dirty[x / 8] == 0) {
        std::memcpy(out + x, first + x, 8);
        x += 8;
        continue;
      }
      // A dirty stretch: up to the next group of 8 that agrees (or the end).
      int end = std::min(x + 8, width);
      while (end + 8 <= width && dirty[end / 8] != 0) end += 8;
      if (end + 8 > width) end = width;
      for (int t = x; t < end; ++t) acc[t] = w0 * first[t];
      for (int k = 1; k < n; ++k) {
        const double w = weights[k];
        const uint8_t* in = row(i - h + k);
        for (int t = x; t < end; ++t) acc[t] += w * in[t];
      }
      for (int t = x; t < end; ++t) out[t] = ToByte(acc[t] + 0.5);
      x = end;
    }
    return;
  }
  const int lo = std::max(0, i - h), hi = std::min(m - 1, i + h);
  double total = 0;
  std::fill(acc, acc + width, 0.0);
  for (int j = lo; j <= hi; ++j) {
    const double w = weights[h + j - i];
    const uint8_t* in = row(j);
    for (int x = 0; x < width; ++x) acc[x] += w * in[x];
    total += w;
  }
  for (int x = 0; x < width; ++x) out[x] = ToByte((acc[x] + 0.5) / total);
}

}  // namespace

ImageHandle CreateShapeRaster(int64_t width, int64_t height) {
  if (width < 0 || height < 0 || width > kLargestShapeRaster || height > kLargestShapeRaster)
    return 0;
  return CreateImage(static_cast<int32_t>(width), static_cast<int32_t>(height), nullptr, 8);
}

ImageHandle HalveShapeRaster(ImageHandle raster) {
  return ScaleImage(raster, 50, 50);
}

namespace {

// The spans a shape reports, in the order it reports them (rows from top to bottom, a row's
// spans from left to right); overflow when there were more than capacity.
struct SpanList {
  RasterSpan* spans;
  int32_t* rows;
  int32_t capacity;
  int32_t count;
  bool overflow;
};

void CollectSpan(void* target, int y, int x0, int x1) {
  auto* list = static_cast<SpanList*>(target);
  if (list->count == list->capacity) {
    list->overflow = true;
    return;
  }
  list->spans[list->count] = RasterSpan{x0, x1};
  list->rows[list->count] = y;
  list->count++;
}

void FillGreySpan(void* target, int y, int x0, int x1) {
  std::memset(ImageRow(static_cast<DibHeader*>(target), y) + x0, 255, static_cast<size_t>(x1 - x0));
}

// The shape drawn on a raster of its own and halved, for shapes with more spans than
// HalveShape keeps room for.
ImageHandle HalveDrawnShape(int64_t width, int64_t height, ShapeRasteriser rasterise,
                            const void* shape) {
  OwnedBlock raster(CreateShapeRaster(width, height));
  if (!raster) return 0;
  {
    BlockLock lock(raster.get());
    if (!lock.ok()) return 0;
    if (!rasterise(shape, static_cast<int>(width), static_cast<int>(height), FillGreySpan,
                   lock.as<DibHeader>()))
      return 0;
  }
  return HalveShapeRaster(raster.get());
}

}  // namespace

ImageHandle HalveShape(int64_t width, int64_t height, ShapeRasteriser rasterise,
                       const void* shape) {
  if (width < 0 || height < 0 || width > kLargestShapeRaster || height > kLargestShapeRaster)
    return 0;
  // Room for a few spans a row, which convex shapes never pass.
  const uint64_t capacity = 4 * static_cast<uint64_t>(height) + 4;
  const uint64_t bytes = capacity * (sizeof(RasterSpan) + sizeof(int32_t)) +
                         (static_cast<uint64_t>(height) + 1) * sizeof(int32_t);
  if (capacity > INT32_MAX || bytes > SIZE_MAX) return 0;
  OwnedBlock block(AllocBlock(kBlockMovable, static_cast<size_t>(bytes)));
  if (!block) return 0;
  BlockLock lock(block.get());
  if (!lock.ok()) return 0;
  SpanList list{lock.as<RasterSpan>(), nullptr, static_cast<int32_t>(capacity), 0, false};
  list.rows = reinterpret_cast<int32_t*>(list.spans + capacity);
  int32_t* row_start = list.rows + capacity;
  if (!rasterise(shape, static_cast<int>(width), static_cast<int>(height), CollectSpan, &list))
    return 0;
  if (list.overflow) return HalveDrawnShape(width, height, rasterise, shape);
  int32_t s = 0;
  for (int64_t y = 0; y <= height; ++y) {
    while (s < list.count && list.rows[s] < y) ++s;
    row_start[y] = s;
  }
  const SpanRaster raster{static_cast<int32_t>(width), static_cast<int32_t>(height), list.spans,
                          row_start};
  return HalveSpanRaster(raster);
}

ImageHandle BlurGreyMask(ImageHandle mask, int32_t window, int32_t spread) {
  BlockLock source_lock(mask);
  if (!source_lock.ok()) return 0;
  const auto* source = source_lock.as<const DibHeader>();
  if (source->bits != 8) return 0;
  const int width = source->width, height = source->height;
  // The kernel exactly as BlurImage sizes it.
  int64_t n64 = 2 * static_cast<int64_t>(std::ceil(window * 0.1)) + 1;
  if (n64 <= 0) n64 = 3;
  if (n64 > INT32_MAX) return 0;
  const int n = static_cast<int>(n64);
  const double sigma = spread * 0.1;
  const int longest = std::max(width, height);
  // Weights, one run as doubles, the accumulators, the changes' counts of every group of 8
  // columns, then the horizontal pass as bytes and its changes from row to row.
  const int groups = width / 8;
  const uint64_t doubles = static_cast<uint64_t>(n) + 2 * static_cast<uint64_t>(longest);
  const uint64_t plane = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
  const uint64_t counts = static_cast<uint64_t>(groups) * sizeof(int32_t);
  const uint64_t change_bytes = static_cast<uint64_t>(groups) * static_cast<uint64_t>(height);
  if (doubles > (SIZE_MAX - plane - counts - change_bytes) / sizeof(double)) return 0;
  OwnedBlock scratch(AllocBlock(kBlockMovable, static_cast<size_t>(doubles * sizeof(double) +
                                                                   counts + plane + change_bytes)));
  if (!scratch) return 0;
  OwnedBlock result(CreateImage(width, height, nullptr, 8));
  if (!result) return 0;
  BlockLock scratch_lock(scratch.get()), result_lock(result.get());
  if (!scratch_lock.ok() || !result_lock.ok()) return 0;
  DibHeader* dest = result_lock.as<DibHeader>();
  double* weights = scratch_lock.as<double>();
  double* run = weights + n;
  double* acc = run + longest;
  auto* dirty = reinterpret_cast<int32_t*>(acc + longest);
  uint8_t* across = reinterpret_cast<uint8_t*>(dirty + groups);
  uint8_t* changes = across + plane;
  GaussianKernel(weights, n, sigma);

  for (int y = 0; y < height; ++y) {
    const uint8_t* in = ImageRow(source, y);
    for (int x = 0; x < width; ++x) run[x] = in[x];
    ConvolveRun(across + static_cast<size_t>(y) * width, run, width, weights, n, acc);
  }
  const auto row = [across, width](int j) { return across + static_cast<size_t>(j) * width; };
  FindChanges(changes, row, height, width);
  // The counts of the first inner row's taps (rows 1 .. n - 1), then moved one row on each time.
  const int h = n / 2;
  std::fill(dirty, dirty + groups, 0);
  for (int j = 1; j < n && j < height; ++j) {
    const uint8_t* c = changes + static_cast<size_t>(j) * groups;
    for (int g = 0; g < groups; ++g) dirty[g] += c[g];
  }
  for (int y = 0; y < height; ++y) {
    if (y > h && y + h < height) {
      const uint8_t* gone = changes + static_cast<size_t>(y - h) * groups;
      const uint8_t* come = changes + static_cast<size_t>(y + h) * groups;
      for (int g = 0; g < groups; ++g) dirty[g] += come[g] - gone[g];
    }
    ConvolveColumns(ImageRow(dest, y), row, height, width, y, weights, n, dirty, acc);
  }
  return result.release();
}

}  // namespace segora
