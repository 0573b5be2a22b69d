// SPDX-License-Identifier: MIT
// Creation, information and duplication of packed DIBs.
#include "image/dib.h"

namespace segora {

// Each step is proven to fit before the next one uses it. A zero width or height passes, because
// the 40 header bytes keep the total above 0, so a result of 0 can only mean refusal.
size_t CheckedImageBlockSize(int32_t width, int32_t height, int bits) {
  if (width < 0 || height < 0 || bits <= 0) return 0;
  // The row length in bits is computed in 32 bits by ImageStride; it must not wrap.
  const uint64_t row_bits = static_cast<uint64_t>(width) * static_cast<uint64_t>(bits);
  // The 31 is what ImageStride adds to round up. At 24 bits a width of 178956969 passes, while
  // 178956970 gives 4294967280 bits, above the limit of 4294967264, and is refused.
  if (row_bits > 0xFFFFFFFFu - 31u) return 0;
  const uint64_t pixel_bytes = static_cast<uint64_t>(height) * ImageStride(width, bits);
  if (pixel_bytes > 0xFFFFFFFFu) return 0;
  // A 3 x 2 image at 8 bits has a stride of 4, so it needs 40 + 1024 + 8 = 1072 bytes.
  const uint64_t total = 40u + 4u * static_cast<uint64_t>(ColourTableEntries(bits)) + pixel_bytes;
  if constexpr (sizeof(size_t) < sizeof(uint64_t)) {
    if (total > SIZE_MAX) return 0;
  }
  return static_cast<size_t>(total);
}

int SupportedDepth(int bits) {
  if (bits == 1) return 1;
  if (bits >= 2 && bits <= 4) return 4;
  if (bits >= 5 && bits <= 8) return 8;
  if (bits >= 9 && bits <= 24) return 24;
  return 32;
}

ImageHandle CreateImage(int32_t width, int32_t height, const uint8_t* palette, int bits) {
  const int depth = SupportedDepth(bits);
  const size_t size = CheckedImageBlockSize(width, height, depth);
  if (size == 0) return 0;
  const uint32_t stride = ImageStride(width, depth);
  const uint32_t entries = ColourTableEntries(depth);
  // Zeroed memory supplies the black table for a null palette and keeps row padding 0, which
  // MakeWindow in copy.cpp relies on.
  OwnedBlock block(AllocBlock(kBlockMovable | kBlockZeroInit, size));
  if (!block) return 0;
  BlockLock lock(block.get());
  if (!lock.ok()) return 0;
  DibHeader* h = lock.as<DibHeader>();
  h->header_size = 40;
  h->width = width;
  h->height = height;
  h->planes = 1;
  h->bits = static_cast<uint16_t>(depth);
  h->compression = 0;
  // This product cannot wrap, since CheckedImageBlockSize has already bounded it to 32 bits.
  h->image_size = static_cast<uint32_t>(height) * stride;
  h->x_resolution = 0;
  h->y_resolution = 0;
  h->colours_used = entries;
  h->colours_important = entries;
  if (palette != nullptr) {
    uint8_t* table = ImageColourTable(h);
    // Entries follow the rounded depth: a request for 2 bits becomes 4 and reads 16 triples, or 48
    // palette bytes. Above 8 bits the loop reads none.
    for (uint32_t i = 0; i < entries; ++i) {
      table[4 * i + 0] = palette[3 * i + 2];
      table[4 * i + 1] = palette[3 * i + 1];
      table[4 * i + 2] = palette[3 * i + 0];
      table[4 * i + 3] = 0;
    }
  }
  return block.release();
}

int GetImagePalette(const DibHeader* h, uint8_t* palette) {
  std::memset(palette, 0, 768);
  // Depths are matched exactly because ColourTableEntries would also return a count for others,
  // such as 4 for 2 bits.
  if (h->bits != 1 && h->bits != 4 && h->bits != 8) return 0;
  const uint32_t entries = ColourTableEntries(h->bits);
  const uint8_t* table = ImageColourTable(h);
  for (uint32_t i = 0; i < entries; ++i) {
    palette[3 * i + 0] = table[4 * i + 2];
    palette[3 * i + 1] = table[4 * i + 1];
    palette[3 * i + 2] = table[4 * i + 0];
  }
  return static_cast<int>(entries);
}

// On failure the outputs are left untouched.
int ImageInfo(ImageHandle image, int32_t* width, int32_t* height, int* bits, uint8_t* palette) {
  BlockReadLock lock(image);
  if (!lock.ok()) return 0;
  const DibHeader* h = lock.as<DibHeader>();
  if (width != nullptr) *width = h->width;
  if (height != nullptr) *height = h->height;
  if (bits != nullptr) *bits = h->bits;
  if (palette != nullptr) GetImagePalette(h, palette);
  return 1;
}

ImageHandle DuplicateImage(ImageHandle image) {
  const size_t size = BlockSize(image);
  if (size == 0) return 0;
  BlockReadLock source(image);
  if (!source.ok()) return 0;
  // No zero fill is needed, as the copy overwrites all size bytes.
  OwnedBlock copy(AllocBlock(kBlockMovable, size));
  if (!copy) return 0;
  BlockLock dest(copy.get());
  if (!dest.ok()) return 0;
  std::memcpy(dest.get(), source.get(), size);
  return copy.release();
}

}  // namespace segora
