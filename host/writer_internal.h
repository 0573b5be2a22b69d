// SPDX-License-Identifier: MIT
// The table entry every task writer provides, and file helpers the writers share.
#pragma once

#include <cstdint>
#include <cstdio>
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

// Creates the task's part file beside out->path, exclusively and without following a symbolic
// link, with the mode every new file gets (0666 less the umask); sets out->part_path. The open
// descriptor, or -1 with out->error set (with the system's reason).
[[nodiscard]] int CreatePartFile(TaskOutput* out);
// Creates the task's working folder beside out->path; sets out->part_path. 1, or 0 with
// out->error set.
[[nodiscard]] int CreatePartFolder(TaskOutput* out);
// Moves the finished part file over out->path; 1 on success, else the part file is removed
// and out->error says why.
[[nodiscard]] int CommitPartFile(TaskOutput* out);
// rename(from, to) that fails with EEXIST instead of replacing a file or folder at to (also on
// a file system without the system's no-replace flag, for files). 0, or -1 with errno set.
[[nodiscard]] int RenameNoReplace(const char* from, const char* to);
// Removes the part file (or working folder), if any.
void RemovePartFile(TaskOutput* out);
// "what: the system's reason" for the errno of the call that failed.
[[nodiscard]] std::string SystemReason(const char* what, int error_number);
// Writes size bytes to a new file at path, created exclusively and never through a symbolic
// link (a name planted in the working folder fails the write instead of being written
// through); 1 on success, errno set otherwise.
[[nodiscard]] int WriteNewFile(const std::string& path, const void* bytes, size_t size);
// Opens a new file at path for writing as WriteNewFile creates it; nullptr with errno set.
[[nodiscard]] std::FILE* OpenNewFile(const std::string& path);
// Writes the image to a new file at path as WriteBmpFile lays it out, created as WriteNewFile
// creates it; 1 on success.
[[nodiscard]] int WriteNewBmpFile(ImageHandle image, const std::string& path);
// Writes size bytes to the descriptor and closes it; 1 on success (errno set otherwise).
[[nodiscard]] int WriteAndClose(int fd, const void* bytes, size_t size);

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
// Writes the canvas as a PNG file at path (8-bit RGB when every pixel is opaque, else RGBA);
// 1 on success.
[[nodiscard]] int WritePngFrame(const FrameCanvas& canvas, const std::string& path);

// The frame folder's PNG frames on their way to their files, coded side by side when there are
// threads for it and written in frame order, and the concat list of their durations.
struct PngFrames;
struct PngFramesStopper {
  void operator()(PngFrames* frames) const;
};
using OwnedPngFrames = std::unique_ptr<PngFrames, PngFramesStopper>;
// The frame (or an earlier one still in flight) that could not be written, and why.
struct PngFailure {
  std::string path;
  int error_number = 0;
};
// For canvases of width x height; nullptr when memory runs out.
[[nodiscard]] PngFrames* StartPngFrames(int width, int height);
// Takes the canvas as it is now as the frame for the new file path, shown for delay hundredths
// of a second. 1, or 0 with *failure set when this frame or one before it cannot be written.
[[nodiscard]] int QueuePngFrame(PngFrames* frames, const FrameCanvas& canvas,
                                const std::string& path, int32_t delay, PngFailure* failure);
// Writes the frames still in flight, then the concat list "frames.txt" into folder: ffmpeg's
// concat format, each frame's file and its duration. 1, or 0 with *failure set.
[[nodiscard]] int FinishPngFrames(PngFrames* frames, const std::string& folder,
                                  PngFailure* failure);

// The frame's delay clamped to what the files store: 0..65535 hundredths of a second.
[[nodiscard]] int ClampedDelay(int32_t delay);

}  // namespace segora::host
