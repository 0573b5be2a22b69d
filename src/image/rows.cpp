// SPDX-License-Identifier: MIT
// Row-level pixel copies, fills and readers for every supported depth.
#include "image/rows.h"

#include <algorithm>
#include <cstring>

namespace segora {
namespace {

// Up to 8 bits of a most-significant-bit-first bit string starting at bit pos, returned
// left-aligned in a byte. The following byte is read only when the wanted bits reach into it, so
// nothing beyond the run is touched.
inline unsigned FetchBits(const uint8_t* bytes, size_t pos, unsigned wanted) {
  const size_t index = pos >> 3;
  const unsigned shift = static_cast<unsigned>(pos & 7);
  unsigned v = static_cast<unsigned>(bytes[index]) << shift;
  if (shift + wanted > 8) v |= static_cast<unsigned>(bytes[index + 1]) >> (8 - shift);
  return v & 0xFFu;
}

inline void StoreMasked(uint8_t* byte, unsigned bits, unsigned mask) {
  *byte = static_cast<uint8_t>((*byte & ~mask) | (bits & mask));
}

// Copies count bits from bit position from of source to bit position to of dest (both most
// significant bit first), leaving every other bit of dest as it was.
void CopyBits(uint8_t* dest, size_t to, const uint8_t* source, size_t from, size_t count) {
  if (count == 0) return;
  size_t out = to >> 3;
  const unsigned lead = static_cast<unsigned>(to & 7);
  if (lead != 0) {
    const unsigned take = static_cast<unsigned>(std::min<size_t>(8 - lead, count));
    const unsigned mask = (0xFFu >> lead) & (0xFFu << (8 - lead - take));
    StoreMasked(&dest[out], FetchBits(source, from, take) >> lead, mask);
    from += take;
    count -= take;
    ++out;
  }
  const size_t whole = count >> 3;
  if ((from & 7) == 0) {
    std::memcpy(dest + out, source + (from >> 3), whole);
    out += whole;
    from += whole * 8;
  } else {
    for (size_t i = 0; i < whole; ++i, from += 8) {
      dest[out++] = static_cast<uint8_t>(FetchBits(source, from, 8));
    }
  }
  const unsigned tail = static_cast<unsigned>(count & 7);
  if (tail != 0) StoreMasked(&dest[out], FetchBits(source, from, tail), 0xFFu << (8 - tail));
}

// Sets count bits from bit position at to the repeating byte pattern (whose period divides the
// pixel size, so any pixel-aligned run can take it), leaving the surrounding bits alone.
void FillBits(uint8_t* row, size_t at, size_t count, uint8_t pattern) {
  if (count == 0) return;
  size_t out = at >> 3;
  const unsigned lead = static_cast<unsigned>(at & 7);
  if (lead != 0) {
    const unsigned take = static_cast<unsigned>(std::min<size_t>(8 - lead, count));
    StoreMasked(&row[out], pattern, (0xFFu >> lead) & (0xFFu << (8 - lead - take)));
    count -= take;
    ++out;
  }
  std::memset(row + out, pattern, count >> 3);
  out += count >> 3;
  const unsigned tail = static_cast<unsigned>(count & 7);
  if (tail != 0) StoreMasked(&row[out], pattern, 0xFFu << (8 - tail));
}

void ReadRow1(const uint8_t* row, int count, uint32_t* out) {
  for (int x = 0; x < count; ++x) out[x] = (row[x >> 3] >> (7 - (x & 7))) & 1u;
}

void ReadRow4(const uint8_t* row, int count, uint32_t* out) {
  for (int x = 0; x < count; ++x) {
    out[x] = (x & 1) ? (row[x >> 1] & 0x0Fu) : (row[x >> 1] >> 4);
  }
}

void ReadRow8(const uint8_t* row, int count, uint32_t* out) {
  for (int x = 0; x < count; ++x) out[x] = row[x];
}

void ReadRow24(const uint8_t* row, int count, uint32_t* out) {
  for (int x = 0; x < count; ++x, row += 3) {
    out[x] = static_cast<uint32_t>(row[0]) << 16 | static_cast<uint32_t>(row[1]) << 8 | row[2];
  }
}

void ReadRow32(const uint8_t* row, int count, uint32_t* out) {
  for (int x = 0; x < count; ++x, row += 4) {
    out[x] = static_cast<uint32_t>(row[3]) << 24 | static_cast<uint32_t>(row[0]) << 16 |
             static_cast<uint32_t>(row[1]) << 8 | row[2];
  }
}

}  // namespace

void CopyRowPixels(uint8_t* dest, int dx, const uint8_t* source, int sx, int count, int bits) {
  if (count <= 0) return;
  if (bits == 1 || bits == 4) {
    CopyBits(dest, static_cast<size_t>(dx) * bits, source, static_cast<size_t>(sx) * bits,
             static_cast<size_t>(count) * bits);
    return;
  }
  const size_t bytes = static_cast<size_t>(bits / 8);
  std::memcpy(dest + dx * bytes, source + sx * bytes, count * bytes);
}

void FillRowPixels(uint8_t* row, int x, int count, int bits, uint32_t value) {
  if (count <= 0) return;
  switch (bits) {
    case 1:
      FillBits(row, static_cast<size_t>(x), static_cast<size_t>(count), (value & 1u) ? 0xFF : 0x00);
      break;
    case 4:
      FillBits(row, static_cast<size_t>(x) * 4, static_cast<size_t>(count) * 4,
               static_cast<uint8_t>((value & 0x0Fu) * 0x11u));
      break;
    case 8:
      std::memset(row + x, static_cast<uint8_t>(value), static_cast<size_t>(count));
      break;
    case 24: {
      const uint8_t b = static_cast<uint8_t>(value >> 16), g = static_cast<uint8_t>(value >> 8),
                    r = static_cast<uint8_t>(value);
      uint8_t* p = row + static_cast<size_t>(x) * 3;
      for (int i = 0; i < count; ++i, p += 3) {
        p[0] = b;
        p[1] = g;
        p[2] = r;
      }
      break;
    }
    case 32: {
      const uint8_t quad[4] = {static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 8),
                               static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 24)};
      uint8_t* p = row + static_cast<size_t>(x) * 4;
      for (int i = 0; i < count; ++i, p += 4) std::memcpy(p, quad, 4);
      break;
    }
    default:
      break;
  }
}

RowReader RowReaderFor(int bits) {
  switch (bits) {
    case 1:
      return ReadRow1;
    case 4:
      return ReadRow4;
    case 8:
      return ReadRow8;
    case 24:
      return ReadRow24;
    case 32:
      return ReadRow32;
    default:
      return nullptr;
  }
}

void CopyColourTable(DibHeader* dest, const DibHeader* source) {
  if (dest->bits != source->bits) return;
  if (source->bits != 1 && source->bits != 4 && source->bits != 8) return;
  std::memcpy(ImageColourTable(dest), ImageColourTable(source),
              4 * static_cast<size_t>(ColourTableEntries(source->bits)));
}

}  // namespace segora
