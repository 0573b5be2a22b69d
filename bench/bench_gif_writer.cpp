// SPDX-License-Identifier: MIT
// The GIF writer on 8-bit frames of the six sample photographs dithered to the default standard
// palette (the hardest case for LZW: no transparent runs): a whole task of 60 frames written
// with one thread and with the machine's, and one frame's LZW data from giflib against a plain
// encoder of the same codes, which measures what an encoder of our own would gain. Both encoders
// are checked byte for byte on every frame before anything is timed. The candidate is about 1.7
// times as fast here, and no faster than giflib on supercompressed frames (long transparent
// runs, the default); with the frames encoded side by side that is too little to replace giflib.
#include <benchmark/benchmark.h>
#include <gif_lib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "image/palette.h"
#include "image/remap.h"
#include "support/fixtures.h"
#include "task_writer.h"

namespace segora {
namespace {

constexpr int kWidth = 640, kHeight = 480;

struct Frames {
  uint8_t palette[768] = {};
  int depth = 8;
  std::vector<ImageHandle> images;            // 8-bit, the palette as their table
  std::vector<std::vector<uint8_t>> indices;  // the same, one byte a pixel, top row first
  bool ok = false;
  ~Frames() {
    for (ImageHandle image : images) FreeBlock(image);
  }
};

const Frames& PhotoFrames() {
  static Frames* frames = [] {
    auto* f = new Frames();
    StandardPalette(f->palette, &f->depth, kDefaultStandardPalette);
    const RemapOptions options{true, 20, 20};
    for (int i = 0; i < testing::kPhotoCount; ++i) {
      OwnedBlock photo(testing::LoadPhoto(i));
      if (!photo) return f;
      ImageHandle image = RemapDither(photo.get(), f->palette, 8, 256, options);
      if (image == 0) return f;
      f->images.push_back(image);
      BlockLock lock(image);
      const auto* h = lock.as<const DibHeader>();
      std::vector<uint8_t> rows(static_cast<size_t>(kWidth) * kHeight);
      for (int y = 0; y < kHeight; ++y) std::memcpy(&rows[y * kWidth], ImageRow(h, y), kWidth);
      f->indices.push_back(std::move(rows));
    }
    f->ok = true;
    return f;
  }();
  return *frames;
}

// ---- One frame's LZW data -------------------------------------------------------------------

struct Memory {
  std::vector<uint8_t> bytes;
};

int WriteToMemory(GifFileType* gif, const GifByteType* bytes, int length) {
  auto* memory = static_cast<Memory*>(gif->UserData);
  memory->bytes.insert(memory->bytes.end(), bytes, bytes + length);
  return length;
}

// giflib's LZW data for the frame (code size byte, sub-blocks, terminator): what follows the
// image descriptor of a frame without a local table.
void GiflibLzw(const uint8_t* indices, int width, int height, const ColorMapObject* map,
               Memory* memory) {
  int error = 0;
  GifFileType* gif = EGifOpen(memory, WriteToMemory, &error);
  EGifPutScreenDesc(gif, width, height, 8, 0, map);
  memory->bytes.clear();
  EGifPutImageDesc(gif, 0, 0, width, height, false, nullptr);
  std::vector<GifPixelType> line(static_cast<size_t>(width));
  for (int y = 0; y < height; ++y) {
    std::memcpy(line.data(), indices + static_cast<size_t>(y) * width, static_cast<size_t>(width));
    EGifPutLine(gif, line.data(), width);
  }
  const size_t size = memory->bytes.size();
  EGifCloseFile(gif, &error);
  memory->bytes.resize(size);
  memory->bytes.erase(memory->bytes.begin(), memory->bytes.begin() + 10);  // the descriptor
}

// The candidate: the same codes as giflib (a code's width grows once the next code to assign
// no longer fits after a code is put; a clear code when code 4095 would be next), the strings
// found in a direct table of (prefix code, pixel) → code, emptied by the list of its entries in
// use (an open-addressing table of 8192 keys measured about 1.3 times slower), codes packed
// through a 64-bit accumulator into 255-byte sub-blocks.
class PlainLzw {
 public:
  size_t Encode(const uint8_t* pixels, size_t count, int bits, uint8_t* out) {
    const int min_bits = bits < 2 ? 2 : bits;
    out_ = out;
    at_ = 0;
    out_[at_++] = static_cast<uint8_t>(min_bits);
    block_ = at_++;
    block_size_ = 0;
    acc_ = 0;
    acc_bits_ = 0;
    const uint32_t clear = 1u << min_bits, end = clear + 1;
    uint32_t next = end + 1;
    code_bits_ = min_bits + 1;
    uint32_t limit = 1u << code_bits_;
    Reset();
    const auto put = [&](uint32_t code) {
      acc_ |= static_cast<uint64_t>(code) << acc_bits_;
      acc_bits_ += code_bits_;
      while (acc_bits_ >= 8) {
        PutByte(static_cast<uint8_t>(acc_));
        acc_ >>= 8;
        acc_bits_ -= 8;
      }
      if (next >= limit && code <= 4095) limit = 1u << ++code_bits_;
    };
    put(clear);
    uint32_t current = pixels[0];
    for (size_t i = 1; i < count; ++i) {
      const uint32_t pixel = pixels[i];
      const uint32_t key = current << 8 | pixel;
      const uint16_t found = child_[key];
      if (found != 0) {
        current = found;
        continue;
      }
      put(current);
      current = pixel;
      if (next >= 4095) {
        put(clear);
        next = end + 1;
        code_bits_ = min_bits + 1;
        limit = 1u << code_bits_;
        Reset();
      } else {
        child_[key] = static_cast<uint16_t>(next++);
        used_[used_count_++] = key;
      }
    }
    put(current);
    put(end);
    while (acc_bits_ > 0) {
      PutByte(static_cast<uint8_t>(acc_));
      acc_ >>= 8;
      acc_bits_ -= 8;
    }
    if (block_size_ > 0) {
      out_[block_] = static_cast<uint8_t>(block_size_);
    } else {
      --at_;  // no open sub-block after all
    }
    out_[at_++] = 0;
    return at_;
  }

 private:
  void Reset() {
    for (uint32_t i = 0; i < used_count_; ++i) child_[used_[i]] = 0;
    used_count_ = 0;
  }
  void PutByte(uint8_t byte) {
    out_[at_++] = byte;
    if (++block_size_ == 255) {
      out_[block_] = 255;
      block_ = at_++;
      block_size_ = 0;
    }
  }

  uint16_t child_[4096 * 256] = {};
  uint32_t used_[4096] = {};
  uint32_t used_count_ = 0;
  uint8_t* out_ = nullptr;
  size_t at_ = 0, block_ = 0;
  int block_size_ = 0;
  uint64_t acc_ = 0;
  int acc_bits_ = 0;
  int code_bits_ = 0;
};

// The worst the candidate can write for count pixels: a 12-bit code a pixel, with sub-block
// lengths, the code size and the terminator.
size_t LzwBound(size_t count) {
  const size_t data = (count + count / 1024 + 4) * 12 / 8 + 8;
  return data + data / 255 + 4;
}

struct ColourMap {
  ColorMapObject* map = nullptr;
  explicit ColourMap(const uint8_t* palette) {
    GifColorType colours[256];
    for (int i = 0; i < 256; ++i)
      colours[i] = GifColorType{palette[3 * i], palette[3 * i + 1], palette[3 * i + 2]};
    map = GifMakeMapObject(256, colours);
  }
  ~ColourMap() { GifFreeMapObject(map); }
  ColourMap(const ColourMap&) = delete;
  ColourMap& operator=(const ColourMap&) = delete;
};

void BM_GiflibFrameLzw(benchmark::State& state) {
  const Frames& f = PhotoFrames();
  if (!f.ok) {
    state.SkipWithError("sample photographs not found");
    return;
  }
  const ColourMap map(f.palette);
  Memory memory;
  size_t frame = 0;
  for (auto _ : state) {
    GiflibLzw(f.indices[frame++ % f.indices.size()].data(), kWidth, kHeight, map.map, &memory);
    benchmark::DoNotOptimize(memory.bytes.data());
  }
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

void BM_PlainFrameLzw(benchmark::State& state) {
  const Frames& f = PhotoFrames();
  if (!f.ok) {
    state.SkipWithError("sample photographs not found");
    return;
  }
  const ColourMap map(f.palette);
  const size_t count = static_cast<size_t>(kWidth) * kHeight;
  std::vector<uint8_t> out(LzwBound(count));
  auto lzw = std::make_unique<PlainLzw>();
  Memory memory;
  for (const std::vector<uint8_t>& indices : f.indices) {
    GiflibLzw(indices.data(), kWidth, kHeight, map.map, &memory);
    const size_t size = lzw->Encode(indices.data(), count, 8, out.data());
    if (size != memory.bytes.size() ||
        !std::equal(out.begin(), out.begin() + size, memory.bytes.begin())) {
      state.SkipWithError("the plain encoder's bytes differ from giflib's");
      return;
    }
  }
  size_t frame = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        lzw->Encode(f.indices[frame++ % f.indices.size()].data(), count, 8, out.data()));
  }
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

// ---- A whole task ---------------------------------------------------------------------------

// 60 frames through the writer into a file, with the comment; range(0) is SEGORA_THREADS (0:
// unset, the machine's threads).
void BM_GifTask(benchmark::State& state) {
  const Frames& f = PhotoFrames();
  if (!f.ok) {
    state.SkipWithError("sample photographs not found");
    return;
  }
  const std::string threads = std::to_string(state.range(0));
  if (state.range(0) > 0) {
    setenv("SEGORA_THREADS", threads.c_str(), 1);
  } else {
    unsetenv("SEGORA_THREADS");
  }
  TaskRecord task{};
  task.size = sizeof(TaskRecord);
  task.version = kPluginInterfaceVersion;
  task.bits = 8;
  task.width = kWidth;
  task.height = kHeight;
  std::memcpy(task.palette, f.palette, 768);
  task.frame_count = 60;
  const std::string path = (std::filesystem::temp_directory_path() /
                            ("segora-bench-" + std::to_string(getpid()) + ".gif"))
                               .string();
  for (auto _ : state) {
    host::TaskOutput out;
    if (!host::BeginTaskOutput(&out, host::OutputKind::kGif, path, task, {})) {
      state.SkipWithError(out.error.c_str());
      break;
    }
    for (int i = 0; i < 60; ++i) {
      ImageRecord record{};
      record.size = sizeof(ImageRecord);
      record.version = kPluginInterfaceVersion;
      record.image = f.images[static_cast<size_t>(i) % f.images.size()];
      record.delay = 5;
      record.index = i;
      record.transparent = -1;
      if (!host::AddTaskFrame(&out, record)) state.SkipWithError(out.error.c_str());
    }
    if (!host::AddTaskComment(&out, "a comment") || !host::FinishTaskOutput(&out))
      state.SkipWithError(out.error.c_str());
  }
  std::remove(path.c_str());
  unsetenv("SEGORA_THREADS");
  state.SetItemsProcessed(state.iterations() * 60);
}

BENCHMARK(BM_GiflibFrameLzw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainFrameLzw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GifTask)->Arg(1)->Arg(4)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace segora

BENCHMARK_MAIN();
