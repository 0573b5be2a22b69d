// SPDX-License-Identifier: MIT
// The LZW coder of GIF image data, written to give giflib's codes byte for byte.
#include "gif_lzw.h"

namespace segora::host {
namespace {

constexpr uint32_t kLastCode = 4095;

// The bit packer and the sub-blocks around it.
struct CodeWriter {
  uint8_t* out = nullptr;
  size_t at = 0;
  size_t block = 0;  // where the open sub-block's length byte goes
  int block_size = 0;
  uint64_t bits = 0;
  int bit_count = 0;
  int code_bits = 0;
};

void PutByte(CodeWriter* w, uint8_t byte) {
  w->out[w->at++] = byte;
  if (++w->block_size == 255) {
    w->out[w->block] = 255;
    w->block = w->at++;
    w->block_size = 0;
  }
}

void PutCode(CodeWriter* w, uint32_t code) {
  w->bits |= static_cast<uint64_t>(code) << w->bit_count;
  w->bit_count += w->code_bits;
  while (w->bit_count >= 8) {
    PutByte(w, static_cast<uint8_t>(w->bits));
    w->bits >>= 8;
    w->bit_count -= 8;
  }
}

void ForgetStrings(GifLzwTables* t) {
  for (uint32_t i = 0; i < t->used_count; ++i) t->child[t->used[i]] = 0;
  t->used_count = 0;
}

}  // namespace

size_t GifLzwBound(size_t count) {
  const size_t data = (count + count / 1024 + 4) * 12 / 8 + 8;
  return data + data / 255 + 4;
}

size_t EncodeGifLzw(GifLzwTables* tables, const uint8_t* indices, size_t count, int bits,
                    uint8_t* out) {
  const int min_bits = bits < 2 ? 2 : bits;
  CodeWriter w;
  w.out = out;
  w.out[w.at++] = static_cast<uint8_t>(min_bits);
  w.block = w.at++;
  const uint32_t clear = 1u << min_bits, end = clear + 1;
  uint32_t next = end + 1;
  w.code_bits = min_bits + 1;
  uint32_t limit = 1u << w.code_bits;
  ForgetStrings(tables);
  // giflib widens the codes after putting one once the next code to assign needs more bits.
  const auto put = [&](uint32_t code) {
    PutCode(&w, code);
    if (next >= limit && code <= kLastCode) limit = 1u << ++w.code_bits;
  };
  put(clear);
  uint32_t current = indices[0];
  for (size_t i = 1; i < count; ++i) {
    const uint32_t pixel = indices[i];
    const uint32_t key = current << 8 | pixel;
    const uint16_t found = tables->child[key];
    if (found != 0) {
      current = found;
      continue;
    }
    put(current);
    current = pixel;
    if (next >= kLastCode) {
      put(clear);
      next = end + 1;
      w.code_bits = min_bits + 1;
      limit = 1u << w.code_bits;
      ForgetStrings(tables);
    } else {
      tables->child[key] = static_cast<uint16_t>(next++);
      tables->used[tables->used_count++] = key;
    }
  }
  put(current);
  put(end);
  while (w.bit_count > 0) {
    PutByte(&w, static_cast<uint8_t>(w.bits));
    w.bits >>= 8;
    w.bit_count -= 8;
  }
  if (w.block_size > 0) {
    w.out[w.block] = static_cast<uint8_t>(w.block_size);
  } else {
    --w.at;  // no open sub-block after all
  }
  w.out[w.at++] = 0;
  return w.at;
}

}  // namespace segora::host
