// SPDX-License-Identifier: MIT
// The sampled Gaussian kernel and the separable blur the soft-edged effects use on their masks
// (and Unplugged TV on its afterglow dot).
#include <algorithm>
#include <cmath>
#include <cstddef>

#include "transitions/transition.h"

namespace segora {
namespace {

// Converts a run of m three-byte pixels, the first at `bytes` and each next one `step` bytes on,
// into 3m doubles.
// Each pixel's address is formed from the first one, so no pointer ever steps past the run's
// last pixel (a column's run ends at the block's first row).
void LoadRun(double* x, const uint8_t* bytes, ptrdiff_t step, int m) {
  for (int i = 0; i < m; ++i) {
    const uint8_t* p = bytes + i * step;
    x[3 * i + 0] = p[0];
    x[3 * i + 1] = p[1];
    x[3 * i + 2] = p[2];
  }
}

inline uint8_t ToByte(double v) {
  // Near the ends of a run shorter than the kernel the weights in reach can sum to less than
  // 0.5; renormalising then lifts bright pixels past 255, which is held at white.
  return v >= 255.0 ? 255 : static_cast<uint8_t>(v);
}

// One output pixel whose taps do not all fall inside the run: only the taps in reach count, and
// the sum is renormalised by their weights.
void ConvolveEdgePixel(uint8_t* out, const double* x, int m, int i, const double* weights, int h) {
  const int lo = std::max(0, i - h);
  const int hi = std::min(m - 1, i + h);
  double s0 = 0, s1 = 0, s2 = 0, total = 0;
  for (int j = lo; j <= hi; ++j) {
    const double w = weights[h + j - i];
    s0 += w * x[3 * j + 0];
    s1 += w * x[3 * j + 1];
    s2 += w * x[3 * j + 2];
    total += w;
  }
  out[0] = ToByte((s0 + 0.5) / total);
  out[1] = ToByte((s1 + 0.5) / total);
  out[2] = ToByte((s2 + 0.5) / total);
}

// Convolves a run of m pixels (3m doubles in x) with n weights and stores the bytes at `out`,
// pixel i at out + i * step. acc holds 3m doubles of scratch.
//
// Positions whose taps all fall inside the run take the weighted sum as it is (the weights sum
// to 1); the others are renormalised. The inner positions are summed tap by tap across the whole
// run so the loop vectorises; every output still adds its products in tap order, so the sums
// are exactly those of the pixel-by-pixel definition.
void ConvolveRun(uint8_t* out, ptrdiff_t step, const double* x, int m, const double* weights, int n,
                 double* acc) {
  const int h = n / 2;
  const int inner_begin = std::min(h, m);
  const int inner_end = std::max(inner_begin, m - h);
  for (int i = 0; i < inner_begin; ++i) ConvolveEdgePixel(out + i * step, x, m, i, weights, h);
  for (int i = inner_end; i < m; ++i) ConvolveEdgePixel(out + i * step, x, m, i, weights, h);
  if (inner_begin >= inner_end) return;

  // The inner pixels begin at h, so a[u] = acc[3h + u] collects the channel bytes u from 0 on
  // and tap k reads x[u + 3k]; every address stays inside the run.
  const int count = 3 * (inner_end - inner_begin);
  double* a = acc + 3 * inner_begin;
  {
    const double w = weights[0];
    for (int u = 0; u < count; ++u) a[u] = w * x[u];
  }
  int k = 1;
  // Four taps per sweep keep acc in registers longer; the additions stay in tap order.
  for (; k + 3 < n; k += 4) {
    const double w0 = weights[k], w1 = weights[k + 1], w2 = weights[k + 2], w3 = weights[k + 3];
    const double* x0 = x + 3 * k;
    const double* x1 = x0 + 3;
    const double* x2 = x0 + 6;
    const double* x3 = x0 + 9;
    for (int u = 0; u < count; ++u) {
      double s = a[u];
      s += w0 * x0[u];
      s += w1 * x1[u];
      s += w2 * x2[u];
      s += w3 * x3[u];
      a[u] = s;
    }
  }
  for (; k < n; ++k) {
    const double w = weights[k];
    const double* xk = x + 3 * k;
    for (int u = 0; u < count; ++u) a[u] += w * xk[u];
  }
  for (int i = inner_begin; i < inner_end; ++i) {
    uint8_t* p = out + i * step;
    p[0] = ToByte(acc[3 * i + 0] + 0.5);
    p[1] = ToByte(acc[3 * i + 1] + 0.5);
    p[2] = ToByte(acc[3 * i + 2] + 0.5);
  }
}

}  // namespace

void GaussianKernel(double* weights, int n, double sigma) {
  if (n <= 0) n = 3;
  for (int i = 0; i < n; ++i) weights[i] = 0;
  const int64_t e = 3 * static_cast<int64_t>(n) / 2;
  const double denominator = 18.0 * (sigma * sigma);
  for (int64_t i = -e; i <= e; ++i) {
    // Each weight gathers three samples a third of a pixel apart. With an even n the last sample
    // would land one past the end; it is dropped.
    const int64_t slot = (i + e) / 3;
    if (slot >= n) continue;
    // A zero deviation is the limit of a vanishing blur: all weight on the middle sample
    // (dividing would give 0 / 0 there).
    const double d2 = static_cast<double>(i) * static_cast<double>(i);
    weights[slot] += denominator == 0 ? (i == 0 ? 1.0 : 0.0) : std::exp(-d2 / denominator);
  }
  double sum = 0;
  for (int i = 0; i < n; ++i) sum += weights[i];
  for (int i = 0; i < n; ++i) weights[i] /= sum;
}

ImageHandle BlurImage(ImageHandle image, int32_t window, int32_t spread) {
  BlockLock source_lock(image);
  if (!source_lock.ok()) return 0;
  DibHeader* source = source_lock.as<DibHeader>();
  // The passes read three bytes per pixel; other depths would run past the rows.
  if (source->bits != 24) return 0;
  const int width = source->width, height = source->height;

  int64_t n64 = 2 * static_cast<int64_t>(std::ceil(window * 0.1)) + 1;
  if (n64 <= 0) n64 = 3;
  const double sigma = spread * 0.1;
  const int longest = std::max(width, height);

  // Kernel, one run as doubles, the accumulators: one block, all taken before any pixel changes
  // so that a failure leaves the input as it was.
  const uint64_t doubles = static_cast<uint64_t>(n64) + 6 * static_cast<uint64_t>(longest);
  if (n64 > INT32_MAX || doubles > SIZE_MAX / sizeof(double)) return 0;
  const int n = static_cast<int>(n64);
  OwnedBlock scratch(AllocBlock(kBlockMovable, static_cast<size_t>(doubles) * sizeof(double)));
  if (!scratch) return 0;
  OwnedBlock result(CreateImage(width, height, nullptr, 24));
  if (!result) return 0;
  BlockLock scratch_lock(scratch.get());
  BlockLock result_lock(result.get());
  if (!scratch_lock.ok() || !result_lock.ok()) return 0;
  DibHeader* dest = result_lock.as<DibHeader>();
  double* weights = scratch_lock.as<double>();
  double* run = weights + n;
  double* acc = run + 3 * static_cast<size_t>(longest);
  GaussianKernel(weights, n, sigma);
  if (width == 0 || height == 0) return result.release();

  // Horizontal pass, written over the input's rows: callers see the input in that state.
  for (int y = 0; y < height; ++y) {
    uint8_t* row = ImageRow(source, y);
    LoadRun(run, row, 3, width);
    ConvolveRun(row, 3, run, width, weights, n, acc);
  }
  // Vertical pass from the input's columns into the result. Rows are stored bottom-up, so
  // going down a column steps back by one stride.
  const ptrdiff_t down = -static_cast<ptrdiff_t>(ImageStride(width, 24));
  for (int x = 0; x < width; ++x) {
    LoadRun(run, ImageRow(source, 0) + 3 * x, down, height);
    ConvolveRun(ImageRow(dest, 0) + 3 * x, down, run, height, weights, n, acc);
  }
  return result.release();
}

}  // namespace segora
