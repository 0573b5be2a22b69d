// SPDX-License-Identifier: MIT
// The GIF animation in memory: the records in giflib's layout around our own LZW data.
#include "gif_bytes.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "index_rows.h"

namespace segora::host {
namespace {

// Builds a GIF file by appending its records to one growing byte buffer. BeginGifBytes writes the
// header and sizes the scratch buffers for the task, AddGifBytesFrame and AddGifBytesComment
// append blocks, and FinishGifBytes closes the file, so they must be called in that order on the
// same GifBytes. Every append goes through Put and Grow. An allocation that fails sets the failed
// flag, after which the later calls return 0 until BeginGifBytes clears it.
int Grow(GifBytes* gif, size_t more) {
  if (gif->capacity - gif->size >= more) return 1;
  // Capacity doubles from at least 4096 until the request fits: with 4000 bytes used and 5000 more
  // wanted, 4096 and 8192 are too small and 16384 is taken.
  size_t capacity = gif->capacity < 4096 ? 4096 : gif->capacity;
  while (capacity - gif->size < more) capacity *= 2;
  void* grown = std::realloc(gif->bytes.get(), capacity);
  if (grown == nullptr) {
    gif->failed = true;
    return 0;
  }
  // After a successful realloc the old address is no longer ours to free, so the pointer lets go
  // of it before taking the new one. When realloc fails, the old block is still valid and still
  // owned.
  static_cast<void>(gif->bytes.release());
  gif->bytes.reset(static_cast<uint8_t*>(grown));
  gif->capacity = capacity;
  return 1;
}

int Put(GifBytes* gif, const void* bytes, size_t n) {
  if (!Grow(gif, n)) return 0;
  std::memcpy(gif->bytes.get() + gif->size, bytes, n);
  gif->size += n;
  return 1;
}

int PutByte(GifBytes* gif, uint8_t byte) {
  return Put(gif, &byte, 1);
}

// GIF stores words low byte first: 320 is written as 0x40, 0x01.
int PutWord(GifBytes* gif, int value) {
  const uint8_t word[2] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
  return Put(gif, word, 2);
}

// Bits of the smallest GIF colour table (2..256 entries) holding entries 0..count-1.
int TableBits(int count) {
  // Starts at 1 because a GIF table has at least two entries: a count of 1 gives 1 bit, 5 gives 3
  // bits (8 entries).
  int bits = 1;
  while ((1 << bits) < count) ++bits;
  return bits;
}

// A GIF colour table holds 2^bits entries; giflib sizes a table by its count rounded up so.
int PutTable(GifBytes* gif, const uint8_t* rgb, int entries) {
  return Put(gif, rgb, 3 * static_cast<size_t>(entries));
}

// The delay field has two bytes, so a larger value would wrap without the clamp: 65536 would
// become 0.
int ClampedDelay(int32_t delay) {
  return delay < 0 ? 0 : (delay > 65535 ? 65535 : delay);
}

// The looping extension counts the repeats after the first showing (0: endless).
int PutLoop(GifBytes* gif, int plays) {
  if (plays == 1) return 1;
  // Three plays are stored as 2 repeats; zero or fewer plays are stored as 0, and large counts
  // stop at 65535.
  const int repeats = plays <= 0 ? 0 : (plays - 1 < 65535 ? plays - 1 : 65535);
  const uint8_t head[3] = {'!', 0xFF, 11};
  const uint8_t count[5] = {3, 1, static_cast<uint8_t>(repeats), static_cast<uint8_t>(repeats >> 8),
                            0};
  return Put(gif, head, 3) && Put(gif, "NETSCAPE2.0", 11) && Put(gif, count, 5);
}

}  // namespace

void FreeGifBytes::operator()(uint8_t* bytes) const {
  std::free(bytes);
}

// May be called again on a used GifBytes: the size returns to 0 while the byte buffer and its
// capacity are kept for the next file.
int BeginGifBytes(GifBytes* gif, const TaskRecord& task, int loop) {
  gif->size = 0;
  gif->frames = 0;
  gif->failed = false;
  gif->width = task.width;
  gif->height = task.height;
  gif->bits = task.bits;
  gif->global_entries = 1 << task.bits;
  std::memcpy(gif->global, task.palette, 3 * static_cast<size_t>(gif->global_entries));
  const size_t pixels = static_cast<size_t>(task.width) * static_cast<size_t>(task.height);
  // The dictionary does not depend on the picture size, so an existing one is kept; EncodeGifLzw
  // empties it before use. The two buffers below depend on the task's pixel count and are
  // allocated anew.
  if (!gif->tables) gif->tables.reset(new (std::nothrow) GifLzwTables());
  gif->indices.reset(new (std::nothrow) uint8_t[pixels > 0 ? pixels : 1]);
  gif->lzw_capacity = GifLzwBound(pixels > 0 ? pixels : 1);
  gif->lzw.reset(new (std::nothrow) uint8_t[gif->lzw_capacity]);
  if (!gif->tables || !gif->indices || !gif->lzw) {
    gif->failed = true;
    return 0;
  }
  // The screen: no sort flag, background 0, no aspect ratio; the colour resolution is the
  // task's bits, as the native writer tells giflib.
  const uint8_t packed = static_cast<uint8_t>(0x80 | ((gif->bits - 1) << 4) | (gif->bits - 1));
  // For a 4-bit task the packed byte is 0xB3: global table present, and 3 in both size fields. The
  // chain stops at the first append that fails.
  const int ok = Put(gif, "GIF89a", 6) && PutWord(gif, gif->width) && PutWord(gif, gif->height) &&
                 PutByte(gif, packed) && PutByte(gif, 0) && PutByte(gif, 0) &&
                 PutTable(gif, gif->global, gif->global_entries) && PutLoop(gif, loop);
  return ok;
}

int AddGifBytesFrame(GifBytes* gif, const DibHeader* frame, int32_t transparent_index,
                     int32_t delay) {
  if (gif->failed) return 0;
  const IndexRow index_row = IndexRowFor(frame->bits);
  // The index and LZW buffers were sized for the task, so a larger frame would overrun them. A
  // refusal here comes before anything is appended and leaves the failed flag clear, so other
  // frames can still be added.
  if (index_row == nullptr || frame->width > gif->width || frame->height > gif->height ||
      frame->width <= 0 || frame->height <= 0) {
    return 0;
  }
  const int width = frame->width, height = frame->height;
  // The table must reach every index the frame uses, and its transparent index.
  int used = 0;
  uint8_t* indices = gif->indices.get();
  for (int y = 0; y < height; ++y) {
    uint8_t* line = indices + static_cast<size_t>(y) * width;
    index_row(ImageRow(frame, y), line, width);
    for (int x = 0; x < width; ++x) used = line[x] > used ? line[x] : used;
  }
  const int frame_entries = static_cast<int>(ColourTableEntries(frame->bits));
  // A transparent index outside the frame's own table counts as none.
  const int transparent =
      (transparent_index >= 0 && transparent_index < frame_entries) ? transparent_index : -1;
  // If the pixels reach index 5 and the transparent index is 9, 10 entries are needed, which gives
  // 4 bits and a table of 16.
  const int needed = (transparent > used ? transparent : used) + 1;
  const int table_bits = TableBits(needed);
  const int table_entries = 1 << table_bits;
  uint8_t table[768];
  const uint8_t* quads = ImageColourTable(frame);
  // The copy cannot run past the frame's table: needed is at most its entry count, itself a power
  // of two. Entries turn from blue, green, red, unused into red, green, blue.
  for (int i = 0; i < table_entries; ++i) {
    table[3 * i + 0] = quads[4 * i + 2];
    table[3 * i + 1] = quads[4 * i + 1];
    table[3 * i + 2] = quads[4 * i + 0];
  }
  // Size is tested first, so the comparison covers only entries the global table really has. A
  // shorter table that matches the start of the global one needs no local copy.
  const bool local = table_entries > gif->global_entries ||
                     std::memcmp(table, gif->global, 3 * static_cast<size_t>(table_entries)) != 0;

  // Without transparency the flag bit is clear, and readers ignore the 0xFF in the index field.
  const uint8_t control[8] = {'!',
                              0xF9,
                              4,
                              static_cast<uint8_t>((1 << 2) | (transparent >= 0 ? 1 : 0)),
                              static_cast<uint8_t>(ClampedDelay(delay)),
                              static_cast<uint8_t>(ClampedDelay(delay) >> 8),
                              static_cast<uint8_t>(transparent >= 0 ? transparent : 0xFF),
                              0};
  const uint8_t descriptor_flags = local ? static_cast<uint8_t>(0x80 | (table_bits - 1)) : 0;
  if (!Put(gif, control, sizeof control) || !PutByte(gif, ',') || !PutWord(gif, 0) ||
      !PutWord(gif, 0) || !PutWord(gif, width) || !PutWord(gif, height) ||
      !PutByte(gif, descriptor_flags) || (local && !PutTable(gif, table, table_entries))) {
    return 0;
  }
  // The code size is that of the table the frame is read through.
  const int code_bits = local ? table_bits : gif->bits;
  const size_t count = static_cast<size_t>(width) * height;
  // Cannot overrun the LZW buffer: count is at most the task's pixel count, for which GifLzwBound
  // sized it.
  const size_t written = EncodeGifLzw(gif->tables.get(), indices, count, code_bits, gif->lzw.get());
  if (!Put(gif, gif->lzw.get(), written)) return 0;
  ++gif->frames;
  return 1;
}

int AddGifBytesComment(GifBytes* gif, const char* text) {
  if (gif->failed) return 0;
  size_t length = std::strlen(text);
  if (length == 0) return 1;
  if (!PutByte(gif, '!') || !PutByte(gif, 0xFE)) return 0;
  // A text of 600 bytes becomes blocks of 255, 255 and 90, followed by the zero byte that ends the
  // extension.
  while (length > 0) {
    const size_t block = length > 255 ? 255 : length;
    if (!PutByte(gif, static_cast<uint8_t>(block)) || !Put(gif, text, block)) return 0;
    text += block;
    length -= block;
  }
  return PutByte(gif, 0);
}

int FinishGifBytes(GifBytes* gif) {
  if (gif->failed || gif->frames == 0) return 0;
  return PutByte(gif, ';');
}

}  // namespace segora::host
