// SPDX-License-Identifier: MIT
// A GIF animation written into memory without giflib, with the bytes the native GIF writer
// (host/write_gif.cpp, over giflib) puts in its file for the same task: "GIF89a", the screen
// descriptor with the task palette as the global table sized by the task's bits, the looping
// extension, per frame its graphic control extension (disposal "do not dispose", the delay, the
// transparent index), its image descriptor with a local table when the frame's own table differs
// where its pixels look, its LZW data (host/gif_lzw.h), the comment, the trailer. The browser
// build writes its GIFs with it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "gif_lzw.h"
#include "image/dib.h"
#include "records/host_records.h"

namespace segora::host {

struct FreeGifBytes {
  void operator()(uint8_t* bytes) const;
};

struct GifBytes {
  std::unique_ptr<uint8_t, FreeGifBytes> bytes;
  size_t size = 0, capacity = 0;
  int width = 0, height = 0, bits = 0;
  int global_entries = 0;
  uint8_t global[768] = {};  // red, green, blue
  std::unique_ptr<GifLzwTables> tables;
  std::unique_ptr<uint8_t[]> indices;  // one frame's pixels as indices, top line first
  std::unique_ptr<uint8_t[]> lzw;      // its image data
  size_t lzw_capacity = 0;
  int frames = 0;
  bool failed = false;  // memory ran out: the bytes are incomplete
};

// Starts the file for the task (its size, bits and palette) that plays loop times (0: for ever,
// 1: once, without the looping extension). 1, or 0 when memory runs out.
[[nodiscard]] int BeginGifBytes(GifBytes* gif, const TaskRecord& task, int loop);
// Adds a palette frame (1, 4 or 8 bits, no larger than the task) with its record's transparent
// index (-1 for none) and delay. 1, or 0 for another depth or when memory runs out.
[[nodiscard]] int AddGifBytesFrame(GifBytes* gif, const DibHeader* frame, int32_t transparent,
                                   int32_t delay);
// Adds the comment in sub-blocks of at most 255 bytes (nothing for an empty text).
[[nodiscard]] int AddGifBytesComment(GifBytes* gif, const char* text);
// Ends the file with its trailer. 1, or 0 when a frame or memory failed, or no frame was added.
[[nodiscard]] int FinishGifBytes(GifBytes* gif);

}  // namespace segora::host
