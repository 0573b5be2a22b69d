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

// Whether the n rows from row(first) on agree in the 8 bytes at x.
template <typename RowOf>
inline bool SameAcross(RowOf row, int first, int n, int x) {
  uint64_t a;
  std::memcpy(&a, row(first) + x, 8);
  // Most groups that differ do so at once (pictures are rarely flat), so stop at the first.
  for (int k = 1; k < n; ++k) {
    uint64_t b;
    std::memcpy(&b, row(first + k) + x, 8);
    if (a != b) return false;
  }
  return true;
}

// The same convolution down the columns of a plane, a whole row at a time: output row i of
// `width` bytes from the input rows, row(j) giving row j. Inside, groups of 8 columns whose taps
// all agree take the value as it is, as in ConvolveRun.
template <typename RowOf>
void ConvolveColumns(uint8_t* out, RowOf row, int m, int width, int i, const double* weights, int n,
                     double* acc) {
  const int h = n / 2;
  const int inner_begin = std::min(h, m), inner_end = std::max(inner_begin, m - h);
  if (i >= inner_begin && i < inner_end) {
    const double w0 = weights[0];
    const uint8_t* first = row(i - h);
    int x = 0;
    while (x < width) {
      if (x + 8 <= width && SameAcross(row, i - h, n, x)) {
        std::memcpy(out + x, first + x, 8);
        x += 8;
        continue;
      }
      // A dirty stretch: up to the next group of 8 that agrees (or the end).
      int end = std::min(x + 8, width);
      while (end + 8 <= width && !SameAcross(row, i - h, n, end)) end += 8;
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
  // Weights, one run as doubles, the accumulators, then the horizontal pass as bytes.
  const uint64_t doubles = static_cast<uint64_t>(n) + 2 * static_cast<uint64_t>(longest);
  const uint64_t plane = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
  if (doubles > (SIZE_MAX - plane) / sizeof(double)) return 0;
  OwnedBlock scratch(
      AllocBlock(kBlockMovable, static_cast<size_t>(doubles * sizeof(double) + plane)));
  if (!scratch) return 0;
  OwnedBlock result(CreateImage(width, height, nullptr, 8));
  if (!result) return 0;
  BlockLock scratch_lock(scratch.get()), result_lock(result.get());
  if (!scratch_lock.ok() || !result_lock.ok()) return 0;
  DibHeader* dest = result_lock.as<DibHeader>();
  double* weights = scratch_lock.as<double>();
  double* run = weights + n;
  double* acc = run + longest;
  uint8_t* across = reinterpret_cast<uint8_t*>(acc + longest);
  GaussianKernel(weights, n, sigma);

  for (int y = 0; y < height; ++y) {
    const uint8_t* in = ImageRow(source, y);
    for (int x = 0; x < width; ++x) run[x] = in[x];
    ConvolveRun(across + static_cast<size_t>(y) * width, run, width, weights, n, acc);
  }
  const auto row = [across, width](int j) { return across + static_cast<size_t>(j) * width; };
  for (int y = 0; y < height; ++y) {
    ConvolveColumns(ImageRow(dest, y), row, height, width, y, weights, n, acc);
  }
  return result.release();
}

}  // namespace segora
