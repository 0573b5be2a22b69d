// SPDX-License-Identifier: MIT
// Our own reader for BMP files: 1, 4, 8, 16, 24 and 32 bits, bottom-up or top-down, with the
// core (12-byte) and the Windows (40-byte and later) information headers; uncompressed, with
// bit-field masks (16 and 32 bits), or run-length coded (RLE8 for 8 bits, RLE4 for 4 bits).
#include "image_decode.h"
#include "index_rows.h"

namespace segora::host {
namespace {

uint32_t Le16(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8;
}
uint32_t Le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

constexpr uint32_t kCompressionNone = 0;
constexpr uint32_t kCompressionRle8 = 1;
constexpr uint32_t kCompressionRle4 = 2;
constexpr uint32_t kCompressionBitfields = 3;
constexpr uint32_t kCompressionAlphaBitfields = 6;
// Where the colour masks are: after a 40-byte header, or at the same place inside longer ones.
constexpr size_t kMaskOffset = 14 + 40;

// One channel of a packed pixel: its mask's position and width, and how to widen it to 8 bits.
struct Channel {
  uint32_t mask = 0;
  int shift = 0;
  uint32_t top = 0;  // the largest value the field holds; 0 when the mask is empty

  explicit Channel(uint32_t m = 0) : mask(m) {
    if (m == 0) return;
    while (((m >> shift) & 1u) == 0) ++shift;
    top = m >> shift;
  }
  [[nodiscard]] uint32_t Of(uint32_t pixel) const {
    if (top == 0) return 0;
    const uint64_t v = (pixel & mask) >> shift;
    return static_cast<uint32_t>((v * 255 + top / 2) / top);
  }
};

struct BmpLayout {
  int64_t width = 0;
  int64_t height = 0;  // positive; top_down says how the rows are stored
  bool top_down = false;
  int bits = 0;
  uint32_t compression = kCompressionNone;
  size_t table_offset = 0;
  size_t table_entry_size = 4;
  uint32_t table_entries = 0;
  size_t pixel_offset = 0;
  Channel red, green, blue, alpha;  // 16 and 32 bits
};

bool ContiguousMask(uint32_t mask) {
  if (mask == 0) return true;
  while ((mask & 1u) == 0) mask >>= 1;
  return (mask & (mask + 1)) == 0;
}

// Reads and checks the headers; kNone when the file is one we read.
LoadFailure ReadBmpLayout(const uint8_t* bytes, size_t size, BmpLayout* layout) {
  if (size < 14 + 12) return LoadFailure::kCorrupt;
  const uint32_t header_size = Le32(bytes + 14);
  const uint8_t* info = bytes + 14;
  uint32_t planes = 0, colours_used = 0;
  if (header_size == 12) {
    layout->width = Le16(info + 4);
    layout->height = Le16(info + 6);
    planes = Le16(info + 8);
    layout->bits = static_cast<int>(Le16(info + 10));
    layout->table_entry_size = 3;
  } else if (header_size == 40 || header_size == 52 || header_size == 56 || header_size == 108 ||
             header_size == 124) {
    if (size < 14 + static_cast<size_t>(header_size)) return LoadFailure::kCorrupt;
    layout->width = static_cast<int32_t>(Le32(info + 4));
    const int64_t height = static_cast<int32_t>(Le32(info + 8));
    layout->top_down = height < 0;
    layout->height = height < 0 ? -height : height;
    planes = Le16(info + 12);
    layout->bits = static_cast<int>(Le16(info + 14));
    layout->compression = Le32(info + 16);
    colours_used = Le32(info + 32);
  } else {
    return LoadFailure::kUnsupported;
  }
  const int bits = layout->bits;
  if (planes != 1) return LoadFailure::kCorrupt;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
    return LoadFailure::kUnsupported;
  if (layout->width <= 0 || layout->height <= 0) return LoadFailure::kCorrupt;
  if (!ImageSizeAllowed(layout->width, layout->height)) return LoadFailure::kTooLarge;

  const uint32_t c = layout->compression;
  const bool rle = (c == kCompressionRle8 && bits == 8) || (c == kCompressionRle4 && bits == 4);
  const bool fields =
      (c == kCompressionBitfields || c == kCompressionAlphaBitfields) && (bits == 16 || bits == 32);
  if (c != kCompressionNone && !rle && !fields) return LoadFailure::kUnsupported;
  // Run-length data is always stored bottom-up.
  if (rle && layout->top_down) return LoadFailure::kCorrupt;
  if (fields) {
    const bool with_alpha = c == kCompressionAlphaBitfields || header_size >= 56;
    if (size < kMaskOffset + (with_alpha ? 16 : 12)) return LoadFailure::kCorrupt;
    const uint32_t r = Le32(bytes + kMaskOffset), g = Le32(bytes + kMaskOffset + 4),
                   b = Le32(bytes + kMaskOffset + 8);
    const uint32_t a = with_alpha ? Le32(bytes + kMaskOffset + 12) : 0;
    if (!ContiguousMask(r) || !ContiguousMask(g) || !ContiguousMask(b) || !ContiguousMask(a))
      return LoadFailure::kCorrupt;
    layout->red = Channel(r);
    layout->green = Channel(g);
    layout->blue = Channel(b);
    layout->alpha = Channel(a);
  } else if (bits == 16) {
    layout->red = Channel(0x7C00);
    layout->green = Channel(0x03E0);
    layout->blue = Channel(0x001F);
  } else if (bits == 32) {
    layout->red = Channel(0x00FF0000);
    layout->green = Channel(0x0000FF00);
    layout->blue = Channel(0x000000FF);
    layout->alpha = Channel(0xFF000000);
  }
  if (bits <= 8) {
    const uint32_t full = 1u << bits;
    layout->table_entries = (colours_used == 0 || colours_used > full) ? full : colours_used;
    layout->table_offset = 14 + static_cast<size_t>(header_size);
    if (c == kCompressionBitfields) layout->table_offset += 12;
    if (layout->table_offset + layout->table_entries * layout->table_entry_size > size)
      return LoadFailure::kCorrupt;
  }
  layout->pixel_offset = Le32(bytes + 10);
  if (layout->pixel_offset < 14 + static_cast<size_t>(header_size) || layout->pixel_offset >= size)
    return LoadFailure::kCorrupt;
  if (rle) return LoadFailure::kNone;
  // Every row must be present; only the padding after the last row may be missing.
  const uint64_t stride = ImageStride(static_cast<int32_t>(layout->width), bits);
  const uint64_t last_row = (static_cast<uint64_t>(layout->width) * bits + 7) / 8;
  const uint64_t needed = static_cast<uint64_t>(layout->pixel_offset) +
                          stride * static_cast<uint64_t>(layout->height - 1) + last_row;
  return needed > size ? LoadFailure::kCorrupt : LoadFailure::kNone;
}

const uint8_t* StoredRow(const uint8_t* bytes, const BmpLayout& layout, int y) {
  const size_t stride = ImageStride(static_cast<int32_t>(layout.width), layout.bits);
  const int row = layout.top_down ? y : static_cast<int>(layout.height) - 1 - y;
  return bytes + layout.pixel_offset + static_cast<size_t>(row) * stride;
}

uint32_t PackedPixel(const uint8_t* row, int x, int bits) {
  return bits == 16 ? Le16(row + 2 * x) : Le32(row + 4 * x);
}

// Whether any pixel has a non-zero alpha field: files that leave the field at 0 throughout
// (most 32-bit writers) mean an opaque picture, not an invisible one.
bool UsesAlpha(const uint8_t* bytes, const BmpLayout& layout) {
  if (layout.alpha.top == 0) return false;
  for (int y = 0; y < layout.height; ++y) {
    const uint8_t* row = StoredRow(bytes, layout, y);
    for (int x = 0; x < layout.width; ++x)
      if ((PackedPixel(row, x, layout.bits) & layout.alpha.mask) != 0) return true;
  }
  return false;
}

// 16, 24 and 32-bit rows into the 24-bit image, composited onto the matt colour when the file
// carries alpha.
void ReadColourRows(const uint8_t* bytes, const BmpLayout& layout, uint32_t matt, DibHeader* h) {
  const int width = static_cast<int>(layout.width);
  if (layout.bits == 24) {
    for (int y = 0; y < h->height; ++y)
      std::memcpy(ImageRow(h, y), StoredRow(bytes, layout, y), 3 * static_cast<size_t>(width));
    return;
  }
  const bool alpha = UsesAlpha(bytes, layout);
  const uint32_t mb = (matt >> 16) & 0xFF, mg = (matt >> 8) & 0xFF, mr = matt & 0xFF;
  for (int y = 0; y < h->height; ++y) {
    const uint8_t* row = StoredRow(bytes, layout, y);
    uint8_t* d = ImageRow(h, y);
    for (int x = 0; x < width; ++x, d += 3) {
      const uint32_t p = PackedPixel(row, x, layout.bits);
      const uint32_t b = layout.blue.Of(p), g = layout.green.Of(p), r = layout.red.Of(p);
      if (alpha) {
        const uint32_t a = layout.alpha.Of(p);
        d[0] = OverMatt(b, a, mb);
        d[1] = OverMatt(g, a, mg);
        d[2] = OverMatt(r, a, mr);
      } else {
        d[0] = static_cast<uint8_t>(b);
        d[1] = static_cast<uint8_t>(g);
        d[2] = static_cast<uint8_t>(r);
      }
    }
  }
}

// Run-length coded pixels (RLE8 or RLE4) into the 8-bit image, whose pixels start at index 0
// (what skipped pixels keep). 1 when the data ends with its end-of-bitmap code or fills every
// row; 0 when it runs out or steps outside the picture first.
int ReadRleRows(const uint8_t* bytes, size_t size, const BmpLayout& layout, DibHeader* h) {
  const bool four = layout.bits == 4;
  const int64_t width = layout.width, height = layout.height;
  size_t at = layout.pixel_offset;
  int64_t x = 0, row = 0;  // row counts from the bottom, as stored
  auto put = [&](uint32_t index) {
    if (x < width && row < height)
      ImageRow(h, static_cast<int>(height - 1 - row))[x] = static_cast<uint8_t>(index);
    ++x;
  };
  while (row < height) {
    if (at + 2 > size) return 0;
    const uint32_t count = bytes[at], value = bytes[at + 1];
    at += 2;
    if (count > 0) {  // a run: count pixels of one value (RLE4: two alternating nibbles)
      for (uint32_t i = 0; i < count; ++i)
        put(four ? ((i & 1) ? value & 0x0Fu : value >> 4) : value);
      continue;
    }
    if (value == 0) {  // end of line
      x = 0;
      ++row;
    } else if (value == 1) {  // end of bitmap
      return 1;
    } else if (value == 2) {  // move right and up
      if (at + 2 > size) return 0;
      x += bytes[at];
      row += bytes[at + 1];
      at += 2;
    } else {  // absolute: value pixels stored as they are, padded to a 16-bit boundary
      const size_t stored = four ? (value + 1) / 2 : value;
      const size_t padded = (stored + 1) & ~size_t{1};
      if (at + padded > size) return 0;
      for (uint32_t i = 0; i < value; ++i) {
        const uint8_t byte = bytes[at + (four ? i / 2 : i)];
        put(four ? ((i & 1) ? byte & 0x0Fu : byte >> 4) : byte);
      }
      at += padded;
    }
  }
  return 1;
}

}  // namespace

ImageHandle DecodeBmp(const uint8_t* bytes, size_t size, const DecodeOptions& options,
                      LoadFailure* failure) {
  if (bytes == nullptr || size < 2 || bytes[0] != 'B' || bytes[1] != 'M')
    return FailDecode(failure, LoadFailure::kNotAPicture);
  BmpLayout layout;
  const LoadFailure why = ReadBmpLayout(bytes, size, &layout);
  if (why != LoadFailure::kNone) return FailDecode(failure, why);
  const int width = static_cast<int>(layout.width);
  const int height = static_cast<int>(layout.height);
  uint8_t palette[768] = {};
  for (uint32_t i = 0; i < layout.table_entries; ++i) {
    const uint8_t* entry = bytes + layout.table_offset + i * layout.table_entry_size;
    palette[3 * i + 0] = entry[2];
    palette[3 * i + 1] = entry[1];
    palette[3 * i + 2] = entry[0];
  }
  const int out_bits = layout.bits <= 8 ? 8 : 24;
  OwnedBlock image(CreateImage(width, height, out_bits == 8 ? palette : nullptr, out_bits));
  if (!image) return FailDecode(failure, LoadFailure::kNoMemory);
  BlockLock lock(image.get());
  if (!lock.ok()) return FailDecode(failure, LoadFailure::kNoMemory);
  DibHeader* h = lock.as<DibHeader>();
  if (layout.compression == kCompressionRle8 || layout.compression == kCompressionRle4) {
    std::memset(ImagePixels(h), 0, h->image_size);
    if (!ReadRleRows(bytes, size, layout, h)) return FailDecode(failure, LoadFailure::kCorrupt);
  } else if (out_bits == 8) {
    const IndexRow convert = IndexRowFor(layout.bits);
    for (int y = 0; y < height; ++y) convert(StoredRow(bytes, layout, y), ImageRow(h, y), width);
  } else {
    ReadColourRows(bytes, layout, options.matt, h);
  }
  return image.release();
}

}  // namespace segora::host
