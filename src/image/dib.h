// SPDX-License-Identifier: MIT
// The packed device-independent bitmap every image of the system is: a 40-byte header, a colour
// table of 2^bits entries (blue, green, red, 0) for 1, 4 and 8 bits, then bottom-up rows padded
// to 4 bytes, all in one movable block.
//
// Pixel primitives take a locked header and trust it; everything else takes handles and locks
// what it touches itself. Images made here are owned by the caller, who frees them with
// FreeBlock. Colours are 0x00BBGGRR words (red in the low byte).
#pragma once

#include <cstdint>
#include <cstring>

#include "platform/memory.h"
#include "records/image_handle.h"

namespace segora {

struct DibHeader {
  uint32_t header_size;  // 40
  int32_t width;
  int32_t height;        // positive: rows stored bottom-up
  uint16_t planes;       // 1
  uint16_t bits;         // 1, 4, 8, 24 or 32
  uint32_t compression;  // 0
  uint32_t image_size;   // height * stride
  int32_t x_resolution;
  int32_t y_resolution;
  uint32_t colours_used;
  uint32_t colours_important;
};
static_assert(sizeof(DibHeader) == 40);

inline constexpr uint32_t kNoPixel = 0xFFFFFFFFu;  // what reads outside an image return

// Bytes per stored row.
inline constexpr uint32_t ImageStride(int32_t width, int bits) {
  return ((static_cast<uint32_t>(width) * static_cast<uint32_t>(bits) + 31u) / 32u) * 4u;
}

// Entries in the colour table that the layout reserves: 2^bits up to 8 bits, none above.
inline constexpr uint32_t ColourTableEntries(int bits) {
  return bits <= 8 ? (1u << bits) : 0u;
}

// The colour table (blue, green, red, 0 quads) right after the header.
inline uint8_t* ImageColourTable(DibHeader* h) {
  return reinterpret_cast<uint8_t*>(h + 1);
}
inline const uint8_t* ImageColourTable(const DibHeader* h) {
  return reinterpret_cast<const uint8_t*>(h + 1);
}

// First byte of the pixel rows. The offset follows the depth, never the colours-used field.
inline uint8_t* ImagePixels(DibHeader* h) {
  return reinterpret_cast<uint8_t*>(h) + 40 + 4 * ColourTableEntries(h->bits);
}
inline const uint8_t* ImagePixels(const DibHeader* h) {
  return reinterpret_cast<const uint8_t*>(h) + 40 + 4 * ColourTableEntries(h->bits);
}

// Row of image line y, where y = 0 is the top line.
inline uint8_t* ImageRow(DibHeader* h, int y) {
  return ImagePixels(h) + static_cast<size_t>(h->height - 1 - y) * ImageStride(h->width, h->bits);
}
inline const uint8_t* ImageRow(const DibHeader* h, int y) {
  return ImagePixels(h) + static_cast<size_t>(h->height - 1 - y) * ImageStride(h->width, h->bits);
}

// Total bytes of a block holding an image of this size and (supported) depth.
inline constexpr size_t ImageBlockSize(int32_t width, int32_t height, int bits) {
  return 40 + 4 * static_cast<size_t>(ColourTableEntries(bits)) +
         static_cast<size_t>(height) * ImageStride(width, bits);
}

// ImageBlockSize with every step checked: 0 when width or height is negative, when width x bits
// would overflow the 32-bit row arithmetic of the pixel primitives, or when the pixel bytes would
// not fit the header's 32-bit image size or the block size would not fit a size_t.
[[nodiscard]] size_t CheckedImageBlockSize(int32_t width, int32_t height, int bits);

// 1 for 1; 4 for 2..4; 8 for 5..8; 24 for 9..24; 32 for anything else.
[[nodiscard]] int SupportedDepth(int bits);

// New image with the depth rounded by SupportedDepth, the colour table from palette (768 bytes
// of red, green, blue triples; may be null for an all-zero table), every pixel byte 0.
[[nodiscard]] ImageHandle CreateImage(int32_t width, int32_t height, const uint8_t* palette,
                                      int bits);

// A new image as CreateImage makes it, owned and locked: the opening of every function that
// paints a fresh picture. ok() when it was made and locked; the lock ends with the guard, and
// the image is freed with it unless release() handed it over.
class NewImage {
 public:
  NewImage(int32_t width, int32_t height, const uint8_t* palette, int bits)
      : image_(CreateImage(width, height, palette, bits)),
        header_(image_ ? static_cast<DibHeader*>(LockBlock(image_.get())) : nullptr) {}
  ~NewImage() {
    if (header_ != nullptr) UnlockBlock(image_.get());
  }
  NewImage(const NewImage&) = delete;
  NewImage& operator=(const NewImage&) = delete;

  [[nodiscard]] bool ok() const { return header_ != nullptr; }
  [[nodiscard]] ImageHandle get() const { return image_.get(); }
  [[nodiscard]] DibHeader* header() const { return header_; }
  // Unlocks the image and hands it to the caller.
  [[nodiscard]] ImageHandle release() {
    if (header_ != nullptr) UnlockBlock(image_.get());
    header_ = nullptr;
    return image_.release();
  }

 private:
  OwnedBlock image_;
  DibHeader* header_;
};

inline uint32_t ReadPixel(const DibHeader* h, int x, int y) {
  if (y < 0 || y >= h->height || x < 0 || x >= h->width) return kNoPixel;
  const uint8_t* row = ImageRow(h, y);
  switch (h->bits) {
    case 1:
      return (row[x >> 3] >> (7 - (x & 7))) & 1u;
    case 4:
      return (x & 1) ? (row[x >> 1] & 0x0Fu) : (row[x >> 1] >> 4);
    case 8:
      return row[x];
    case 24: {
      const uint8_t* p = row + 3 * x;
      return static_cast<uint32_t>(p[0]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[2];
    }
    case 32: {
      const uint8_t* p = row + 4 * x;
      return static_cast<uint32_t>(p[3]) << 24 | static_cast<uint32_t>(p[0]) << 16 |
             static_cast<uint32_t>(p[1]) << 8 | p[2];
    }
    default:
      return kNoPixel;
  }
}

// ReadPixel with 0xFF000000 added for 24-bit images.
inline uint32_t ReadPixelOpaque(const DibHeader* h, int x, int y) {
  uint32_t v = ReadPixel(h, x, y);
  return h->bits == 24 ? v + 0xFF000000u : v;
}

inline void WritePixel(DibHeader* h, int x, int y, uint32_t value) {
  if (y < 0 || y >= h->height || x < 0 || x >= h->width) return;
  uint8_t* row = ImageRow(h, y);
  switch (h->bits) {
    case 1: {
      uint8_t bit = static_cast<uint8_t>(0x80u >> (x & 7));
      row[x >> 3] = (value & 1u) ? (row[x >> 3] | bit) : (row[x >> 3] & ~bit);
      break;
    }
    case 4: {
      uint8_t& b = row[x >> 1];
      b = (x & 1) ? static_cast<uint8_t>((b & 0xF0u) | (value & 0x0Fu))
                  : static_cast<uint8_t>((b & 0x0Fu) | ((value & 0x0Fu) << 4));
      break;
    }
    case 8:
      row[x] = static_cast<uint8_t>(value);
      break;
    case 24: {
      uint8_t* p = row + 3 * x;
      p[0] = static_cast<uint8_t>(value >> 16);
      p[1] = static_cast<uint8_t>(value >> 8);
      p[2] = static_cast<uint8_t>(value);
      break;
    }
    case 32: {
      uint8_t* p = row + 4 * x;
      p[0] = static_cast<uint8_t>(value >> 16);
      p[1] = static_cast<uint8_t>(value >> 8);
      p[2] = static_cast<uint8_t>(value);
      p[3] = static_cast<uint8_t>(value >> 24);
      break;
    }
    default:
      break;
  }
}

// Clears the 768-byte buffer; for 1, 4 and 8 bits copies the table as red, green, blue triples
// and returns 2^bits; returns 0 for deeper images.
int GetImagePalette(const DibHeader* h, uint8_t* palette);

// Fills whichever outputs are given (palette as GetImagePalette). 0 when the block cannot be
// locked, else 1.
[[nodiscard]] int ImageInfo(ImageHandle image, int32_t* width, int32_t* height, int* bits,
                            uint8_t* palette);

// New block of the same size holding a byte copy of the whole block.
[[nodiscard]] ImageHandle DuplicateImage(ImageHandle image);

// Copies the w x h rectangle at (sx, sy) of the source to (dx, dy) of the destination, pixel
// values unchanged, wherever both positions lie inside their images. Both images are expected
// to have the same depth. Returns 1.
int CopyPixelRect(DibHeader* dest, int dx, int dy, const DibHeader* source, int sx, int sy, int w,
                  int h);

struct ImageRect {
  int left, top, right, bottom;
};

// New image of the rectangle's size, same depth and colour table; positions outside the source
// read as 0xFFFFFFFF (CropImage) or as the fill value (CropImageFill).
[[nodiscard]] ImageHandle CropImage(ImageHandle image, ImageRect rect);
[[nodiscard]] ImageHandle CropImageFill(ImageHandle image, ImageRect rect, uint32_t fill);

// New 24-bit image of the same size: 1-bit images become black and white whatever their table
// says, 4 and 8 bits take their table colours, deeper images drop alpha.
[[nodiscard]] ImageHandle ConvertTo24(ImageHandle image);

// New image of canvas_width x canvas_height, same depth and table as the source, filled with
// fill and with the source placed at (x, y); what falls outside the canvas is dropped.
[[nodiscard]] ImageHandle PlaceOnCanvas(ImageHandle image, uint32_t fill, int32_t canvas_width,
                                        int32_t canvas_height, int x, int y);

// New 24-bit image of A's size: each channel (c * a) / 255 + ((255 - c) * b) / 255 with c the
// mask's low byte.
[[nodiscard]] ImageHandle MixByMask(ImageHandle a, ImageHandle b, ImageHandle mask);

// Adds (tint channel - 128) to every channel of every pixel (deeper than 8 bits) or of every
// colour-table entry (palette images), clamped to 0..255.
void TintImage(DibHeader* h, uint32_t tint);

// First 24-bit colour used by no pixel (deeper images) or by none of the first count table
// entries (palette images; count is bounded by the table's 2^bits entries); -1 when every value
// up to 0xFFFFFE is taken.
[[nodiscard]] int32_t FindUnusedColour(const DibHeader* h, int count);

// Colour depth of the screen: planes x bits per pixel of the display, above 8 reported as 24.
[[nodiscard]] int ScreenDepth();

// Checks an image that arrived from outside (a host) before any pixel is read: header size 40,
// one plane, depth 1, 4, 8, 24 or 32, no compression, positive width and height small enough that
// the byte count cannot overflow, and a block large enough for header, colour table and rows.
// 1 when the image may be used, 0 otherwise (callers treat that as a failed load).
[[nodiscard]] int ValidateHostImage(ImageHandle image);

}  // namespace segora
