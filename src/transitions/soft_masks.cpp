// The shape raster the soft masks are drawn on, its reduction to the mask, and the blur of a
// grey mask.
//
// The masks are grey, so they keep one byte per pixel: ScaleImage and BlurImage treat every
// channel alike, so working on the one channel gives exactly the bytes the three-channel
// operations would give in each channel, for a third of the work.
#include "transitions/soft_masks.h"

#include <algorithm>
#include <cmath>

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
  for (int i = inner_begin; i < inner_end; ++i) acc[i] = weights[0] * base[i];
  for (int k = 1; k < n; ++k) {
    const double w = weights[k];
    const double* xk = base + k;
    for (int i = inner_begin; i < inner_end; ++i) acc[i] += w * xk[i];
  }
  for (int i = inner_begin; i < inner_end; ++i) out[i] = ToByte(acc[i] + 0.5);
}

// The same convolution down the columns of a plane, a whole row at a time: output row i of
// `width` bytes from the input rows, row(j) giving row j.
template <typename RowOf>
void ConvolveColumns(uint8_t* out, RowOf row, int m, int width, int i, const double* weights, int n,
                     double* acc) {
  const int h = n / 2;
  const int inner_begin = std::min(h, m), inner_end = std::max(inner_begin, m - h);
  if (i >= inner_begin && i < inner_end) {
    const double w0 = weights[0];
    const uint8_t* first = row(i - h);
    for (int x = 0; x < width; ++x) acc[x] = w0 * first[x];
    for (int k = 1; k < n; ++k) {
      const double w = weights[k];
      const uint8_t* in = row(i - h + k);
      for (int x = 0; x < width; ++x) acc[x] += w * in[x];
    }
    for (int x = 0; x < width; ++x) out[x] = ToByte(acc[x] + 0.5);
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
