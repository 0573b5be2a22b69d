// Our own reader for uncompressed BMP files: 1, 4, 8, 24 and 32 bits, bottom-up or top-down,
// with the core (12-byte) and the Windows (40-byte and later) information headers.
#include "image_decode.h"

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
constexpr uint32_t kCompressionBitfields = 3;

// One stored row to one image row; chosen once per file by depth.
using RowConverter = void (*)(const uint8_t* source, uint8_t* dest, int width);

void ConvertRow1(const uint8_t* source, uint8_t* dest, int width) {
  for (int x = 0; x < width; ++x) dest[x] = (source[x >> 3] >> (7 - (x & 7))) & 1u;
}
void ConvertRow4(const uint8_t* source, uint8_t* dest, int width) {
  for (int x = 0; x < width; ++x) {
    dest[x] = (x & 1) ? (source[x >> 1] & 0x0Fu) : (source[x >> 1] >> 4);
  }
}
void ConvertRow8(const uint8_t* source, uint8_t* dest, int width) {
  std::memcpy(dest, source, static_cast<size_t>(width));
}
void ConvertRow24(const uint8_t* source, uint8_t* dest, int width) {
  std::memcpy(dest, source, 3 * static_cast<size_t>(width));
}
void ConvertRow32(const uint8_t* source, uint8_t* dest, int width) {
  for (int x = 0; x < width; ++x) {
    dest[3 * x + 0] = source[4 * x + 0];
    dest[3 * x + 1] = source[4 * x + 1];
    dest[3 * x + 2] = source[4 * x + 2];
  }
}

RowConverter ConverterFor(int bits) {
  switch (bits) {
    case 1:
      return ConvertRow1;
    case 4:
      return ConvertRow4;
    case 8:
      return ConvertRow8;
    case 24:
      return ConvertRow24;
    case 32:
      return ConvertRow32;
    default:
      return nullptr;
  }
}

struct BmpLayout {
  int64_t width = 0;
  int64_t height = 0;  // positive; top_down says how the rows are stored
  bool top_down = false;
  int bits = 0;
  size_t table_offset = 0;
  size_t table_entry_size = 4;
  uint32_t table_entries = 0;
  size_t pixel_offset = 0;
};

// Reads and checks the headers; 0 when the file is not one we read.
int ReadBmpLayout(const uint8_t* bytes, size_t size, BmpLayout* layout) {
  if (size < 14 + 12) return 0;
  const uint32_t header_size = Le32(bytes + 14);
  const uint8_t* info = bytes + 14;
  uint32_t planes = 0, compression = kCompressionNone, colours_used = 0;
  if (header_size == 12) {
    layout->width = Le16(info + 4);
    layout->height = Le16(info + 6);
    planes = Le16(info + 8);
    layout->bits = static_cast<int>(Le16(info + 10));
    layout->table_entry_size = 3;
  } else if (header_size == 40 || header_size == 52 || header_size == 56 || header_size == 108 ||
             header_size == 124) {
    if (size < 14 + static_cast<size_t>(header_size)) return 0;
    layout->width = static_cast<int32_t>(Le32(info + 4));
    const int64_t height = static_cast<int32_t>(Le32(info + 8));
    layout->top_down = height < 0;
    layout->height = height < 0 ? -height : height;
    planes = Le16(info + 12);
    layout->bits = static_cast<int>(Le16(info + 14));
    compression = Le32(info + 16);
    colours_used = Le32(info + 32);
  } else {
    return 0;
  }
  if (planes != 1 || ConverterFor(layout->bits) == nullptr) return 0;
  if (!ImageSizeAllowed(layout->width, layout->height)) return 0;
  if (compression == kCompressionBitfields) {
    // Accepted only for 32 bits with the plain blue-green-red byte order, which is what
    // writers of 32-bit files with an alpha channel put there.
    if (layout->bits != 32) return 0;
    // The three masks follow the 40-byte header, or sit at the same place inside longer ones.
    const size_t masks = 14 + 40;
    if (size < masks + 12) return 0;
    if (Le32(bytes + masks) != 0x00FF0000u || Le32(bytes + masks + 4) != 0x0000FF00u ||
        Le32(bytes + masks + 8) != 0x000000FFu) {
      return 0;
    }
  } else if (compression != kCompressionNone) {
    return 0;
  }
  if (layout->bits <= 8) {
    const uint32_t full = 1u << layout->bits;
    layout->table_entries = (colours_used == 0 || colours_used > full) ? full : colours_used;
    layout->table_offset = 14 + static_cast<size_t>(header_size);
    if (layout->table_offset + layout->table_entries * layout->table_entry_size > size) return 0;
  }
  layout->pixel_offset = Le32(bytes + 10);
  // Every row must be present; only the padding after the last row may be missing.
  const uint64_t stride = ImageStride(static_cast<int32_t>(layout->width), layout->bits);
  const uint64_t last_row = (static_cast<uint64_t>(layout->width) * layout->bits + 7) / 8;
  const uint64_t needed = static_cast<uint64_t>(layout->pixel_offset) +
                          stride * static_cast<uint64_t>(layout->height - 1) + last_row;
  if (layout->pixel_offset < 14 + static_cast<size_t>(header_size) || needed > size) return 0;
  return 1;
}

}  // namespace

ImageHandle DecodeBmp(const uint8_t* bytes, size_t size) {
  if (bytes == nullptr || size < 2 || bytes[0] != 'B' || bytes[1] != 'M') return 0;
  BmpLayout layout;
  if (!ReadBmpLayout(bytes, size, &layout)) return 0;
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
  if (!image) return 0;
  BlockLock lock(image.get());
  if (!lock.ok()) return 0;
  DibHeader* h = lock.as<DibHeader>();
  const RowConverter convert = ConverterFor(layout.bits);
  const size_t stride = ImageStride(width, layout.bits);
  for (int row = 0; row < height; ++row) {
    const int y = layout.top_down ? row : height - 1 - row;
    convert(bytes + layout.pixel_offset + static_cast<size_t>(row) * stride, ImageRow(h, y), width);
  }
  return image.release();
}

}  // namespace segora::host
