// The table entry every task writer provides, and file helpers the writers share.
#pragma once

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

// The frame's delay clamped to what the files store: 0..65535 hundredths of a second.
[[nodiscard]] int ClampedDelay(int32_t delay);

}  // namespace segora::host
