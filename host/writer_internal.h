// The table entry every task writer provides, and file helpers the writers share.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "task_writer.h"

namespace segora::host {

// The functions of one writer. The frame is locked, valid and no larger than the task; the
// record is the plug-in's. Each returns 1 on success, 0 with out->error set.
struct TaskWriter {
  OutputKind kind;
  int (*begin)(TaskOutput* out);
  int (*add_frame)(TaskOutput* out, const DibHeader* frame, const ImageRecord& record);
  int (*add_comment)(TaskOutput* out, const char* text);
  int (*finish)(TaskOutput* out);    // also releases the state
  void (*discard)(TaskOutput* out);  // releases the state, removes partial files
};

extern const TaskWriter kGifWriter;
extern const TaskWriter kWebpWriter;
extern const TaskWriter kFolderWriter;

// Where GIF and WebP files are written until the task completes.
[[nodiscard]] std::string PartPath(const std::string& path);
// Writes size bytes to path, replacing what was there; 1 on success.
[[nodiscard]] int WriteWholeFile(const std::string& path, const void* bytes, size_t size);
// Moves the finished part file over path; 1 on success, else the part file is removed.
[[nodiscard]] int CommitPartFile(const std::string& path);

// What a viewer shows after each frame: 0xAARRGGBB pixels of the task's size, top line first,
// fully transparent before the first frame.
struct FrameCanvas {
  int width = 0, height = 0;
  std::unique_ptr<uint32_t[]> pixels;
};
// 1, or 0 when memory runs out.
[[nodiscard]] int MakeFrameCanvas(FrameCanvas* canvas, int width, int height);
// Puts a frame (no larger than the canvas) over it: pixels of the transparent value (a colour
// 0x00BBGGRR for 24 and 32-bit frames, an index for palette frames, whose indices go through
// the frame's own table; -1 for none) keep what the previous frames left. 0 for a depth other
// than 1, 4, 8, 24 and 32.
[[nodiscard]] int CompositeFrame(FrameCanvas* canvas, const DibHeader* frame, int64_t transparent);
// Writes the canvas as a PNG file at path (8-bit RGBA); 1 on success.
[[nodiscard]] int WritePngFrame(const FrameCanvas& canvas, const std::string& path);

// The frame's delay clamped to what the files store: 0..65535 hundredths of a second.
[[nodiscard]] int ClampedDelay(int32_t delay);

}  // namespace segora::host
