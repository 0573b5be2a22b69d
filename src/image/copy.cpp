// SPDX-License-Identifier: MIT
// Rectangle copy between images, crops and placement on a filled canvas.
//
// A crop and a placement are the same operation: every result pixel takes the source pixel under
// it, or the fill value where the source does not reach. Both clip once and then work on whole
// runs of each row.
#include <algorithm>
#include <climits>

#include "image/dib.h"
#include "image/rows.h"

namespace segora {
namespace {

// The per-pixel definition, for the cases whose order of reads and writes matters (a copy within
// one image) or whose depths differ; both are rare and small.
void CopyPixelsOneByOne(DibHeader* dest, int dx, int dy, const DibHeader* source, int sx, int sy,
                        int x0, int x1, int y0, int y1) {
  for (int i = y0; i < y1; ++i) {
    for (int j = x0; j < x1; ++j)
      WritePixel(dest, dx + j, dy + i, ReadPixel(source, sx + j, sy + i));
  }
}

// New image of width x height, same depth and table as the source, whose pixel (j, i) is the
// source's pixel (left + j, top + i) where that lies inside the source and fill elsewhere.
ImageHandle MakeWindow(ImageHandle image, int64_t left, int64_t top, int64_t width, int64_t height,
                       uint32_t fill) {
  if (width < 0 || height < 0 || width > INT32_MAX || height > INT32_MAX) return 0;
  BlockLock source_lock(image);
  if (!source_lock.ok()) return 0;
  const DibHeader* source = source_lock.as<const DibHeader>();
  NewImage result(static_cast<int32_t>(width), static_cast<int32_t>(height), nullptr, source->bits);
  if (!result.ok()) return 0;
  DibHeader* dest = result.header();
  CopyColourTable(dest, source);

  const int bits = dest->bits;
  const int w = dest->width, h = dest->height;
  if (w == 0 || h == 0) return result.release();
  // Result columns [a, b) of rows [r0, r1) see the source; the rest is fill. A source whose
  // depth cannot be read yields 0xFFFFFFFF at every position it covers.
  const int a = static_cast<int>(std::clamp<int64_t>(-left, 0, width));
  const int b = static_cast<int>(std::clamp<int64_t>(source->width - left, a, width));
  const int r0 = static_cast<int>(std::clamp<int64_t>(-top, 0, height));
  const int r1 =
      a == b ? r0 : static_cast<int>(std::clamp<int64_t>(source->height - top, r0, height));
  const bool readable = IsReadableDepth(source->bits) && source->bits == bits;
  auto copy_source = [&](uint8_t* row, int i) {
    if (readable) {
      CopyRowPixels(row, a, ImageRow(source, static_cast<int>(top + i)), static_cast<int>(left + a),
                    b - a, bits);
    } else {
      FillRowPixels(row, a, b - a, bits, kNoPixel);
    }
  };

  // Line 0 is filled whole once and serves as the pattern the other lines copy their fill from;
  // its own share of the source comes last. Its padding stays 0, so whole-row copies keep the
  // padding of the other rows 0 too.
  uint8_t* pattern = ImageRow(dest, 0);
  FillRowPixels(pattern, 0, w, bits, fill);
  const size_t stride = ImageStride(w, bits);
  for (int i = 1; i < h; ++i) {
    uint8_t* row = ImageRow(dest, i);
    if (i < r0 || i >= r1) {
      std::memcpy(row, pattern, stride);
      continue;
    }
    CopyRowPixels(row, 0, pattern, 0, a, bits);
    copy_source(row, i);
    CopyRowPixels(row, b, pattern, b, w - b, bits);
  }
  if (r0 == 0 && r1 > 0) copy_source(pattern, 0);
  return result.release();
}

}  // namespace

int CopyPixelRect(DibHeader* dest, int dx, int dy, const DibHeader* source, int sx, int sy, int w,
                  int h) {
  // Clip the rectangle against both images once (in 64 bits, so no offset can wrap); inside it
  // every position is valid for both.
  const int64_t x0 = std::max<int64_t>({0, -int64_t{sx}, -int64_t{dx}});
  const int64_t y0 = std::max<int64_t>({0, -int64_t{sy}, -int64_t{dy}});
  const int64_t x1 = std::min<int64_t>({w, int64_t{source->width} - sx, int64_t{dest->width} - dx});
  const int64_t y1 =
      std::min<int64_t>({h, int64_t{source->height} - sy, int64_t{dest->height} - dy});
  if (x0 >= x1 || y0 >= y1) return 1;
  const int bits = source->bits;
  if (dest == source || dest->bits != bits || !IsReadableDepth(bits)) {
    CopyPixelsOneByOne(dest, dx, dy, source, sx, sy, static_cast<int>(x0), static_cast<int>(x1),
                       static_cast<int>(y0), static_cast<int>(y1));
    return 1;
  }
  const int count = static_cast<int>(x1 - x0);
  for (int64_t i = y0; i < y1; ++i) {
    CopyRowPixels(ImageRow(dest, static_cast<int>(dy + i)), static_cast<int>(dx + x0),
                  ImageRow(source, static_cast<int>(sy + i)), static_cast<int>(sx + x0), count,
                  bits);
  }
  return 1;
}

ImageHandle CropImage(ImageHandle image, ImageRect rect) {
  return CropImageFill(image, rect, kNoPixel);
}

ImageHandle CropImageFill(ImageHandle image, ImageRect rect, uint32_t fill) {
  return MakeWindow(image, rect.left, rect.top, int64_t{rect.right} - rect.left,
                    int64_t{rect.bottom} - rect.top, fill);
}

ImageHandle PlaceOnCanvas(ImageHandle image, uint32_t fill, int32_t canvas_width,
                          int32_t canvas_height, int x, int y) {
  // Canvas pixel (X, Y) shows source pixel (X - x, Y - y): the window of the source at (-x, -y).
  return MakeWindow(image, -int64_t{x}, -int64_t{y}, canvas_width, canvas_height, fill);
}

}  // namespace segora
