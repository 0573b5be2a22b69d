// SPDX-License-Identifier: MIT
// The shear engine of the spiral effects: quarter turns, then three shears that interpolate
// along their lines, then the crop to the turned rectangle.
//
// Its pixels depend on where values are held in single and where in extended precision (long
// double), so those steps are written out exactly; everything else is double.
#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstddef>

#include "transitions/rotate.h"
#include "transitions/rotate_internal.h"

namespace segora {
namespace {

constexpr double kShearPi = 3.141592653589793;
constexpr float kInverse255 = 0.003921568859368563f;  // 1/255 in single precision

// Weights of one line's blend: in extended precision as the blend is defined, and the
// fraction q/255 in double for the fast path.
struct LineBlend {
  long double keep;  // 1 - q/255
  long double take;  // q/255
  double fraction;   // q/255 (exact: a product of two floats)
};

LineBlend MakeLineBlend(float q) {
  const long double take = static_cast<long double>(kInverse255) * q;
  return LineBlend{1.0L - take, take, static_cast<double>(kInverse255) * q};
}

// The blend as defined: ((1 - q/255) p + (q/255) c + 0.5) in extended precision, rounded to
// single precision, truncated.
inline uint8_t BlendByteExact(const LineBlend& w, unsigned previous, unsigned current) {
  const long double v = w.keep * previous + w.take * current + 0.5L;
  return static_cast<uint8_t>(static_cast<int>(static_cast<float>(v)));
}

// The same value without extended arithmetic. The exact value is p + (q/255)(c - p) + 0.5, and
// rounding it to single precision only moves it up to the next integer when it lies within
// 2^-17 below it; truncation gives p + floor((q/255)(c - p) + 0.5) unless that fraction lies
// within 2^-16 of the next integer or 2^-40 above an integer (room for the double rounding
// here), where the exact formula decides.
inline uint8_t BlendByte(const LineBlend& w, unsigned previous, unsigned current) {
  const double y = w.fraction * (static_cast<int>(current) - static_cast<int>(previous)) + 256.5;
  const int whole = static_cast<int>(y);
  const double rest = y - whole;
  if (rest > 0x1p-40 && rest < 1.0 - 0x1p-16) {
    return static_cast<uint8_t>(static_cast<int>(previous) + whole - 256);
  }
  return BlendByteExact(w, previous, current);
}

// One line of the canvas (a row or a column) as positions 0 .. bound - 1.
struct CanvasLine {
  uint8_t* first;  // byte of position 0
  ptrdiff_t step;  // bytes from one position to the next
  int bound;       // number of positions
};

template <int kBytes>
inline PixelBytes ReadLine(const CanvasLine& line, int x) {
  PixelBytes p{{0xFF, 0xFF, 0xFF, 0xFF}};  // what a read outside the image gives
  if (x >= 0 && x < line.bound) {
    const uint8_t* s = line.first + x * line.step;
    for (int c = 0; c < kBytes; ++c) p.b[c] = s[c];
  }
  return p;
}

template <int kBytes>
inline void WriteLine(const CanvasLine& line, int x, const PixelBytes& p) {
  if (x < 0 || x >= line.bound) return;
  uint8_t* d = line.first + x * line.step;
  for (int c = 0; c < kBytes; ++c) d[c] = p.b[c];
}

template <int kBytes>
inline PixelBytes BlendPixel(const LineBlend& w, const PixelBytes& previous,
                             const PixelBytes& current) {
  PixelBytes out{{0, 0, 0, 0}};
  for (int c = 0; c < kBytes; ++c) out.b[c] = BlendByte(w, previous.b[c], current.b[c]);
  return out;
}

template <int kBytes>
inline bool IsBackground(const uint8_t* p, const PixelBytes& background) {
  for (int c = 0; c < kBytes; ++c) {
    if (p[c] != background.b[c]) return false;
  }
  return true;
}

template <int kBytes>
void FillLine(const CanvasLine& line, int from, int to, const PixelBytes& background) {
  for (int x = std::max(from, 0); x <= to && x < line.bound; ++x) {
    WriteLine<kBytes>(line, x, background);
  }
}

// The line shear exactly as defined, pixel by pixel over the whole segment. Used where the
// moved segment would reach past either end of the line.
template <int kBytes>
void ShearLineLiteral(const CanvasLine& line, int n, const LineBlend& w, bool left, int start,
                      int length, const PixelBytes& background) {
  PixelBytes previous = background;
  if (left) {
    for (int x = start; x < start + length; ++x) {
      const int d = x - n;
      if (d < 0) {
        previous = ReadLine<kBytes>(line, x + 1);
        continue;
      }
      const PixelBytes current = ReadLine<kBytes>(line, x);
      WriteLine<kBytes>(line, d, BlendPixel<kBytes>(w, previous, current));
      previous = current;
    }
    WriteLine<kBytes>(line, start + length - n, BlendPixel<kBytes>(w, previous, background));
    FillLine<kBytes>(line, start + length - n + 1, start + length - 1, background);
  } else {
    for (int x = start + length - 1; x >= start; --x) {
      const int d = x + n;
      if (d >= line.bound) continue;
      const PixelBytes current = ReadLine<kBytes>(line, x);
      WriteLine<kBytes>(line, d, BlendPixel<kBytes>(w, previous, current));
      previous = current;
    }
    WriteLine<kBytes>(line, start + n - 1, BlendPixel<kBytes>(w, previous, background));
    FillLine<kBytes>(line, start, start + n - 2, background);
  }
}

// Moves the segment [start, start + length) of the line by the real offset o: n whole pixels
// plus a fraction q/255 blended between neighbours.
//
// Away from the ends of the line, output position d is blend(P(d - n + 1), P(d - n)) moving
// right and blend(P(d + n - 1), P(d + n)) moving left, with P the segment padded with the
// background, and the blend of two background pixels is the background. So only the run
// between the segment's first and last pixel that differ from the background is blended; the
// positions that run uncovers are set to the background. Every source pixel is read before
// the write that could overwrite it, so the line is rewritten in place.
template <int kBytes>
void ShearOneLine(const CanvasLine& line, float offset, int start, int length,
                  const PixelBytes& background) {
  // The engine's margins keep every segment inside its line; the loops below rely on it.
  assert(start >= 0 && start + length <= line.bound);
  const float magnitude = std::fabs(offset);
  const float whole = std::floor(magnitude);
  const int n = static_cast<int>(whole) + 1;
  const LineBlend w = MakeLineBlend((magnitude - whole) * 255.0f);
  const bool left = offset < 0;
  const int end = start + length;  // one past the segment
  if (left ? start - n < 0 : end - 1 + n >= line.bound) {
    ShearLineLiteral<kBytes>(line, n, w, left, start, length, background);
    return;
  }
  int first = start, last = end - 1;
  while (first < end && IsBackground<kBytes>(line.first + first * line.step, background)) ++first;
  while (last > first && IsBackground<kBytes>(line.first + last * line.step, background)) --last;
  if (first == end) {
    // Nothing but background moves: only what the moved segment covers outside it changes.
    if (left) {
      FillLine<kBytes>(line, start - n, start - 1, background);
    } else {
      FillLine<kBytes>(line, end, end - 1 + n, background);
    }
    return;
  }
  PixelBytes previous = background;
  if (left) {
    const uint8_t* source = line.first + first * line.step;
    uint8_t* dest = line.first + (first - n) * line.step;
    for (int x = first; x <= last; ++x, source += line.step, dest += line.step) {
      PixelBytes current;
      for (int c = 0; c < kBytes; ++c) current.b[c] = source[c];
      for (int c = 0; c < kBytes; ++c) dest[c] = BlendByte(w, previous.b[c], current.b[c]);
      previous = current;
    }
    WriteLine<kBytes>(line, last + 1 - n, BlendPixel<kBytes>(w, previous, background));
    FillLine<kBytes>(line, start - n, std::min(first - n - 1, start - 1), background);
    FillLine<kBytes>(line, last + 2 - n, last, background);
  } else {
    const uint8_t* source = line.first + last * line.step;
    uint8_t* dest = line.first + (last + n) * line.step;
    for (int x = last; x >= first; --x, source -= line.step, dest -= line.step) {
      PixelBytes current;
      for (int c = 0; c < kBytes; ++c) current.b[c] = source[c];
      for (int c = 0; c < kBytes; ++c) dest[c] = BlendByte(w, previous.b[c], current.b[c]);
      previous = current;
    }
    WriteLine<kBytes>(line, first - 1 + n, BlendPixel<kBytes>(w, previous, background));
    FillLine<kBytes>(line, first, first + n - 2, background);
    FillLine<kBytes>(line, std::max(last + n + 1, end), end - 1 + n, background);
  }
}

// Shears `lines` consecutive rows (from first_row) or columns (from first_column) of the
// canvas: line k moves its segment [start, start + length) by factor * (k - lines / 2).
template <int kBytes>
void ShearCanvasLines(DibHeader* canvas, bool vertical, float factor, int length, int lines,
                      int first_column, int first_row, const PixelBytes& background) {
  const ptrdiff_t stride = static_cast<ptrdiff_t>(ImageStride(canvas->width, canvas->bits));
  for (int k = 0; k < lines; ++k) {
    const float offset =
        static_cast<float>(static_cast<double>(factor) * (static_cast<double>(k) - lines * 0.5));
    if (offset == 0) continue;
    if (vertical) {
      // Rows are stored bottom-up: going down one row is going back one stride.
      const CanvasLine line{ImageRow(canvas, 0) + kBytes * static_cast<ptrdiff_t>(first_column + k),
                            -stride, canvas->height};
      ShearOneLine<kBytes>(line, offset, first_row, length, background);
    } else {
      const CanvasLine line{ImageRow(canvas, first_row + k), kBytes, canvas->width};
      ShearOneLine<kBytes>(line, offset, first_column, length, background);
    }
  }
}

void ShearCanvas(DibHeader* canvas, bool vertical, float factor, int length, int lines,
                 int first_column, int first_row, const PixelBytes& background) {
  switch (canvas->bits) {
    case 8:
      ShearCanvasLines<1>(canvas, vertical, factor, length, lines, first_column, first_row,
                          background);
      break;
    case 24:
      ShearCanvasLines<3>(canvas, vertical, factor, length, lines, first_column, first_row,
                          background);
      break;
    default:
      ShearCanvasLines<4>(canvas, vertical, factor, length, lines, first_column, first_row,
                          background);
      break;
  }
}

// The quarter turn q (0..3 clockwise quarters on the screen) of a source into a new image.
ImageHandle QuarterTurn(ImageHandle image, int q) {
  if (q == 0) return DuplicateImage(image);
  BlockLock source(image);
  if (!source.ok()) return 0;
  const auto* s = source.as<const DibHeader>();
  const int w = s->width, h = s->height, bpp = s->bits / 8;
  uint8_t palette[768];
  GetImagePalette(s, palette);
  const bool sideways = q != 2;
  NewImage turned(sideways ? h : w, sideways ? w : h, palette, s->bits);
  if (!turned.ok()) return 0;
  auto* d = turned.header();
  const ptrdiff_t stride = static_cast<ptrdiff_t>(ImageStride(d->width, d->bits));
  for (int y = 0; y < h; ++y) {
    const uint8_t* row = ImageRow(s, y);
    // Where source pixel (0, y) lands, and how far one step along the source row moves it.
    uint8_t* out = nullptr;
    ptrdiff_t step = 0;
    if (q == 1) {  // (x, y) -> (h - 1 - y, x): down the destination column
      out = ImageRow(d, 0) + static_cast<ptrdiff_t>(bpp) * (h - 1 - y);
      step = -stride;
    } else if (q == 2) {  // (x, y) -> (w - 1 - x, h - 1 - y): backwards along the row
      out = ImageRow(d, h - 1 - y) + static_cast<ptrdiff_t>(bpp) * (w - 1);
      step = -bpp;
    } else {  // (x, y) -> (y, w - 1 - x): up the destination column
      out = ImageRow(d, w - 1) + static_cast<ptrdiff_t>(bpp) * y;
      step = stride;
    }
    for (int x = 0; x < w; ++x, out += step) {
      for (int c = 0; c < bpp; ++c) out[c] = row[bpp * x + c];
    }
  }
  return turned.release();
}

ImageHandle CenteredSourceCrop(ImageHandle result, int32_t width, int32_t height,
                               uint32_t background) {
  int32_t rw = 0, rh = 0;
  if (!ImageInfo(result, &rw, &rh, nullptr, nullptr)) return 0;
  const int left = (rw - width) / 2, top = (rh - height) / 2;
  return CropImageFill(result, ImageRect{left, top, left + width, top + height}, background);
}

// The sheared rectangle's bounding box on the canvas, clipped to it.
ImageRect TurnedRectangle(int width, int height, float alpha, float beta, int canvas_width,
                          int canvas_height) {
  const float hw = static_cast<float>(width) / 2.0f, hh = static_cast<float>(height) / 2.0f;
  const float corners[4][2] = {{-hw, -hh}, {hw, -hh}, {-hw, hh}, {hw, hh}};
  float min_x = 0, max_x = 0, min_y = 0, max_y = 0;
  for (int i = 0; i < 4; ++i) {
    float x = corners[i][0], y = corners[i][1];
    x = static_cast<float>(x + static_cast<double>(alpha) * y);
    y = static_cast<float>(y + static_cast<double>(beta) * x);
    x = static_cast<float>(x + static_cast<double>(alpha) * y);
    x = static_cast<float>(x + canvas_width * 0.5);
    y = static_cast<float>(y + canvas_height * 0.5);
    if (i == 0 || x < min_x) min_x = x;
    if (i == 0 || x > max_x) max_x = x;
    if (i == 0 || y < min_y) min_y = y;
    if (i == 0 || y > max_y) max_y = y;
  }
  int left = static_cast<int>(min_x + 0.5);
  int top = static_cast<int>(min_y + 0.5);
  int w = static_cast<int>(static_cast<double>(max_x) - min_x + 0.5);
  int h = static_cast<int>(static_cast<double>(max_y) - min_y + 0.5);
  if (left + w > canvas_width) w = canvas_width - left;
  if (left < 0) {
    w += left;
    left = 0;
  }
  if (top + h > canvas_height) h = canvas_height - top;
  if (top < 0) {
    h += top;
    top = 0;
  }
  return ImageRect{left, top, left + w, top + h};
}

// The shear engine without the final crop to the source size.
ImageHandle ShearRotateUncropped(ImageHandle image, float angle, uint32_t background) {
  // Reduce to a quarter-turn count and a remaining clockwise angle within +-45 degrees.
  float r = 360.0f - angle;
  while (r < -45) r += 360;
  int q = 0;
  while (r > 45) {
    r -= 90;
    ++q;
  }
  q %= 4;

  OwnedBlock turned(QuarterTurn(image, q));
  if (!turned) return 0;

  const long double radians =
      static_cast<long double>(kShearPi) * r * static_cast<long double>(1.0 / 180.0);
  const float alpha = static_cast<float>(-std::tan(radians * 0.5L));
  const float beta = static_cast<float>(std::sin(radians));
  if (alpha == 0 && beta == 0) return turned.release();

  int32_t width = 0, height = 0;
  int bits = 0;
  uint8_t palette[768];
  if (!ImageInfo(turned.get(), &width, &height, &bits, palette)) return 0;
  const int margin_x = static_cast<int>(std::fabs(2.0 * height * beta) + 0.5);
  const int sheared_width =
      static_cast<int>(std::fabs(height * static_cast<double>(alpha)) + width + 0.5);
  const int margin_y = static_cast<int>(std::fabs(sheared_width * static_cast<double>(beta)) + 0.5);
  const int canvas_width = width + 2 * margin_x, canvas_height = height + 2 * margin_y;

  OwnedBlock canvas(CreateImage(canvas_width, canvas_height, palette, bits));
  if (!canvas) return 0;
  const PixelBytes bg = BackgroundBytes(background, bits);
  {
    BlockLock c(canvas.get());
    BlockLock t(turned.get());
    if (!c.ok() || !t.ok()) return 0;
    auto* ch = c.as<DibHeader>();
    const size_t bpp = static_cast<size_t>(bits / 8);
    const size_t row_bytes = bpp * static_cast<size_t>(canvas_width);
    if (canvas_height > 0) {
      uint8_t* first = ImageRow(ch, 0);
      for (size_t x = 0; x < row_bytes; x += bpp) std::memcpy(first + x, bg.b, bpp);
      for (int y = 1; y < canvas_height; ++y) std::memcpy(ImageRow(ch, y), first, row_bytes);
    }
    CopyPixelRect(ch, margin_x, margin_y, t.as<const DibHeader>(), 0, 0, width, height);
  }
  turned.reset();
  {
    BlockLock c(canvas.get());
    if (!c.ok()) return 0;
    auto* ch = c.as<DibHeader>();
    const int sheared_left = (canvas_width - sheared_width) / 2;
    ShearCanvas(ch, false, alpha, width, height, margin_x, (canvas_height - height) / 2, bg);
    ShearCanvas(ch, true, beta, height, sheared_width, sheared_left, margin_y, bg);
    ShearCanvas(ch, false, alpha, sheared_width, canvas_height, sheared_left, 0, bg);
  }

  const ImageRect rect = TurnedRectangle(width, height, alpha, beta, canvas_width, canvas_height);
  if (rect.right == rect.left && rect.bottom == rect.top) return canvas.release();
  const ImageHandle cropped = CropImage(canvas.get(), rect);
  // A crop that cannot be made leaves the turned image on its larger canvas.
  return cropped != 0 ? cropped : canvas.release();
}

}  // namespace

uint8_t ShearBlendByte(float q, unsigned previous, unsigned current) {
  return BlendByte(MakeLineBlend(q), previous, current);
}

ImageHandle ShearRotateImage(ImageHandle image, float angle, uint32_t background,
                             int crop_to_source) {
  // The angle reduction steps by whole turns; beyond this size a float no longer moves by 360.
  if (!std::isfinite(angle) || std::fabs(angle) > 1.0e6f) return 0;
  int32_t width = 0, height = 0;
  int bits = 0;
  if (!ImageInfo(image, &width, &height, &bits, nullptr)) return 0;
  if (bits != 8 && bits != 24 && bits != 32) return 0;
  OwnedBlock result(ShearRotateUncropped(image, angle, background));
  if (!result || !crop_to_source) return result.release();
  return CenteredSourceCrop(result.get(), width, height, background);
}

}  // namespace segora
