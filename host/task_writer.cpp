// Dispatch from the task requests to the writer of the chosen output, the checks common to
// every writer, and the small file helpers they share.
#include "task_writer.h"

#include <cstdio>
#include <memory>

#include "image_decode.h"
#include "writer_internal.h"

namespace segora::host {
namespace {

const TaskWriter* WriterFor(OutputKind kind) {
  static const TaskWriter* const kWriters[] = {&kGifWriter, &kWebpWriter, &kFolderWriter};
  for (const TaskWriter* writer : kWriters) {
    if (writer->kind == kind) return writer;
  }
  return nullptr;
}

bool EndsWithNoCase(const std::string& text, const char* suffix) {
  const size_t n = std::strlen(suffix);
  if (text.size() < n) return false;
  for (size_t i = 0; i < n; ++i) {
    char c = text[text.size() - n + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != suffix[i]) return false;
  }
  return true;
}

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

OutputKind OutputKindForPath(const std::string& path) {
  if (EndsWithNoCase(path, ".gif")) return OutputKind::kGif;
  if (EndsWithNoCase(path, ".webp")) return OutputKind::kWebp;
  return OutputKind::kFolder;
}

TaskOutput::~TaskOutput() {
  DiscardTaskOutput(this);
}

int BeginTaskOutput(TaskOutput* out, OutputKind kind, const std::string& path,
                    const TaskRecord& task, const TaskOptions& options) {
  DiscardTaskOutput(out);
  out->error.clear();
  out->frames_written = 0;
  const TaskWriter* writer = WriterFor(kind);
  if (writer == nullptr || path.empty()) {
    out->error = "no output chosen";
    return 0;
  }
  if (task.bits < 1 || task.bits > 8 || !ImageSizeAllowed(task.width, task.height) ||
      task.frame_count < 0) {
    out->error = "the task's depth or size is out of range";
    return 0;
  }
  out->kind = kind;
  out->path = path;
  out->task = task;
  out->options = options;
  if (!writer->begin(out)) {
    out->kind = OutputKind::kNone;
    return 0;
  }
  out->open = 1;
  return 1;
}

int AddTaskFrame(TaskOutput* out, const ImageRecord& record) {
  if (!out->open) {
    out->error = "no task is open";
    return 0;
  }
  if (!ValidateHostImage(record.image)) {
    out->error = "the frame is not a valid image";
    return 0;
  }
  BlockLock lock(record.image);
  if (!lock.ok()) {
    out->error = "the frame cannot be locked";
    return 0;
  }
  const auto* frame = lock.as<const DibHeader>();
  if (frame->width > out->task.width || frame->height > out->task.height) {
    out->error = "the frame is larger than the task";
    return 0;
  }
  if (!WriterFor(out->kind)->add_frame(out, frame, record)) return 0;
  ++out->frames_written;
  return 1;
}

int AddTaskComment(TaskOutput* out, const char* text) {
  if (!out->open) {
    out->error = "no task is open";
    return 0;
  }
  return WriterFor(out->kind)->add_comment(out, text != nullptr ? text : "");
}

int FinishTaskOutput(TaskOutput* out) {
  if (!out->open) {
    out->error = "no task is open";
    return 0;
  }
  out->open = 0;
  const int ok = WriterFor(out->kind)->finish(out);
  out->state = nullptr;
  return ok;
}

void DiscardTaskOutput(TaskOutput* out) {
  if (!out->open) return;
  out->open = 0;
  WriterFor(out->kind)->discard(out);
  out->state = nullptr;
}

int WriteBmpFile(ImageHandle image, const std::string& path) {
  BlockLock lock(image);
  if (!lock.ok()) return 0;
  const auto* h = lock.as<const DibHeader>();
  const size_t dib_size = ImageBlockSize(h->width, h->height, h->bits);
  if (dib_size > BlockSize(image)) return 0;
  const uint32_t file_size = static_cast<uint32_t>(14 + dib_size);
  const uint32_t pixel_offset = 14 + 40 + 4 * ColourTableEntries(h->bits);
  const uint8_t header[14] = {'B',
                              'M',
                              static_cast<uint8_t>(file_size),
                              static_cast<uint8_t>(file_size >> 8),
                              static_cast<uint8_t>(file_size >> 16),
                              static_cast<uint8_t>(file_size >> 24),
                              0,
                              0,
                              0,
                              0,
                              static_cast<uint8_t>(pixel_offset),
                              static_cast<uint8_t>(pixel_offset >> 8),
                              static_cast<uint8_t>(pixel_offset >> 16),
                              static_cast<uint8_t>(pixel_offset >> 24)};
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
  if (!file) return 0;
  if (std::fwrite(header, 1, sizeof header, file.get()) != sizeof header) return 0;
  if (std::fwrite(h, 1, dib_size, file.get()) != dib_size) return 0;
  return std::fclose(file.release()) == 0 ? 1 : 0;
}

std::string FormatTaskText(const TaskRecord& task) {
  static const char kHex[] = "0123456789abcdef";
  std::string text = "bits " + std::to_string(task.bits) + "\nwidth " + std::to_string(task.width) +
                     "\nheight " + std::to_string(task.height) + "\nframes " +
                     std::to_string(task.frame_count) + "\npalette ";
  for (uint8_t byte : task.palette) {
    text += kHex[byte >> 4];
    text += kHex[byte & 15];
  }
  text += '\n';
  return text;
}

std::string PartPath(const std::string& path) {
  return path + ".part";
}

int WriteWholeFile(const std::string& path, const void* bytes, size_t size) {
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
  if (!file) return 0;
  if (size > 0 && std::fwrite(bytes, 1, size, file.get()) != size) return 0;
  return std::fclose(file.release()) == 0 ? 1 : 0;
}

int CommitPartFile(const std::string& path) {
  const std::string part = PartPath(path);
  if (std::rename(part.c_str(), path.c_str()) == 0) return 1;
  std::remove(part.c_str());
  return 0;
}

int ClampedDelay(int32_t delay) {
  return delay < 0 ? 0 : (delay > 65535 ? 65535 : delay);
}

}  // namespace segora::host
