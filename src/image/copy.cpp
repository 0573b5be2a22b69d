// Rectangle copy between images of the same depth.
#include <algorithm>

#include "image/dib.h"

namespace segora {

int CopyPixelRect(DibHeader* dest, int dx, int dy, const DibHeader* source, int sx, int sy, int w,
                  int h) {
  // Clip the rectangle against both images once; inside it every position is valid for both.
  int x0 = std::max({0, -sx, -dx});
  int y0 = std::max({0, -sy, -dy});
  int x1 = std::min({w, source->width - sx, dest->width - dx});
  int y1 = std::min({h, source->height - sy, dest->height - dy});
  if (x0 >= x1 || y0 >= y1) return 1;
  const int bits = source->bits;
  const bool whole_bytes = (bits == 8 || bits == 24 || bits == 32) && dest->bits == bits;
  for (int i = y0; i < y1; ++i) {
    if (whole_bytes) {
      const int bytes = bits / 8;
      std::memcpy(ImageRow(dest, dy + i) + static_cast<size_t>(dx + x0) * bytes,
                  ImageRow(source, sy + i) + static_cast<size_t>(sx + x0) * bytes,
                  static_cast<size_t>(x1 - x0) * bytes);
    } else {
      for (int j = x0; j < x1; ++j) {
        WritePixel(dest, dx + j, dy + i, ReadPixel(source, sx + j, sy + i));
      }
    }
  }
  return 1;
}

}  // namespace segora
