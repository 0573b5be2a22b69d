// SPDX-License-Identifier: MIT
// The viewer's canvas that the WebP writer and the folder's PNG frames are made from: each frame
// composited over what the frames before it left, as a viewer shows the animation.
#include <new>

#include "writer_internal.h"

namespace segora::host {
namespace {

uint32_t Argb(uint8_t red, uint8_t green, uint8_t blue) {
  return 0xFF000000u | static_cast<uint32_t>(red) << 16 | static_cast<uint32_t>(green) << 8 | blue;
}

// Composites one frame row onto a canvas row; chosen once per frame by depth. transparent is
// the frame's value that keeps the canvas, or -1.
using CompositeRow = void (*)(const uint8_t* row, uint32_t* canvas, int width,
                              const uint32_t* table, int64_t transparent);

template <int kBytes>
void CompositeColourRow(const uint8_t* row, uint32_t* canvas, int width, const uint32_t*,
                        int64_t transparent) {
  for (int x = 0; x < width; ++x) {
    const uint8_t* p = row + kBytes * x;
    const int64_t colour = static_cast<int64_t>(p[0]) << 16 | p[1] << 8 | p[2];  // 0x00BBGGRR
    if (colour != transparent) canvas[x] = Argb(p[2], p[1], p[0]);
  }
}

template <int kBits>
void CompositeIndexRow(const uint8_t* row, uint32_t* canvas, int width, const uint32_t* table,
                       int64_t transparent) {
  for (int x = 0; x < width; ++x) {
    uint32_t index;
    if constexpr (kBits == 8) {
      index = row[x];
    } else if constexpr (kBits == 4) {
      index = (x & 1) ? (row[x >> 1] & 0x0Fu) : (row[x >> 1] >> 4);
    } else {
      index = (row[x >> 3] >> (7 - (x & 7))) & 1u;
    }
    if (index != transparent) canvas[x] = table[index];
  }
}

CompositeRow CompositeRowFor(int bits) {
  switch (bits) {
    case 1:
      return CompositeIndexRow<1>;
    case 4:
      return CompositeIndexRow<4>;
    case 8:
      return CompositeIndexRow<8>;
    case 24:
      return CompositeColourRow<3>;
    case 32:
      return CompositeColourRow<4>;
    default:
      return nullptr;
  }
}

}  // namespace

int MakeFrameCanvas(FrameCanvas* canvas, int width, int height) {
  const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
  canvas->pixels.reset(new (std::nothrow) uint32_t[pixels]());
  if (!canvas->pixels) return 0;
  canvas->width = width;
  canvas->height = height;
  return 1;
}

int CompositeFrame(FrameCanvas* canvas, const DibHeader* frame, int64_t transparent) {
  const CompositeRow composite = CompositeRowFor(frame->bits);
  if (composite == nullptr) return 0;
  uint32_t table[256] = {};
  const uint32_t entries = ColourTableEntries(frame->bits);
  const uint8_t* quads = ImageColourTable(frame);
  for (uint32_t i = 0; i < entries; ++i)
    table[i] = Argb(quads[4 * i + 2], quads[4 * i + 1], quads[4 * i]);
  for (int y = 0; y < frame->height; ++y) {
    composite(ImageRow(frame, y), canvas->pixels.get() + static_cast<size_t>(y) * canvas->width,
              frame->width, table, transparent);
  }
  return 1;
}

}  // namespace segora::host
