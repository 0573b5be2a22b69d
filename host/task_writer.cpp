// SPDX-License-Identifier: MIT
// Dispatch from the task requests to the writer of the chosen output, the checks common to
// every writer, and the small file helpers they share.
#include "task_writer.h"

#if !defined(_WIN32)
#include <dirent.h>
#include <sys/syscall.h>
#endif

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

#include "image_decode.h"
#include "posix_compat.h"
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
  if (task.bits < 1 || task.bits > 8 || task.width <= 0 || task.height <= 0 ||
      task.width > kMaxImageSide || task.height > kMaxImageSide || task.frame_count < 0) {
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

LiveOutput g_live_output;

namespace {

// "PATH.XXXXXX.part" with six characters that differ from call to call and process to process.
std::string PartName(const std::string& path, unsigned attempt) {
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  static unsigned counter = 0;
  const uint64_t now = static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch() /
                                             std::chrono::nanoseconds(1));
  uint64_t x = (static_cast<uint64_t>(compat::ProcessId()) << 32) ^ now ^ (now << 20) ^
               (++counter * 0x9E3779B97F4A7C15ull) ^ attempt;
  std::string name = path + ".";
  for (int i = 0; i < 6; ++i) {
    x ^= x >> 33;
    x *= 0xFF51AFD7ED558CCDull;
    x ^= x >> 29;
    name += kLetters[x % 62];
  }
  return name + ".part";
}

void SetLiveOutput(const std::string& path, int kind) {
  g_live_output.kind = 0;
  if (path.size() >= sizeof g_live_output.path) return;
  std::memcpy(g_live_output.path, path.c_str(), path.size() + 1);
  g_live_output.kind = kind;
}

// Removes the plain files of a folder and the folder, with system calls only (a signal
// handler calls it, where neither the allocator nor the directory stream may be used).
void RemoveFolderOfFiles(const char* path) {
#if defined(_WIN32)
  // No signal handler calls it on Windows, where the test host is its only user.
  std::error_code error;
  std::filesystem::remove_all(path, error);
#else
  const int fd = open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd >= 0) {
    // Removing entries while reading the folder may skip some; read it again until a pass
    // removes nothing.
    alignas(8) char buffer[4096];
    for (int pass = 0; pass < 64; ++pass) {
      lseek(fd, 0, SEEK_SET);
      int removed = 0;
      long n = 0;
      while ((n = syscall(SYS_getdents64, fd, buffer, sizeof buffer)) > 0) {
        for (long at = 0; at < n;) {
          const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
          at += entry->d_reclen;
          const char* name = entry->d_name;
          if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
          if (unlinkat(fd, name, 0) == 0) ++removed;
        }
      }
      if (removed == 0) break;
    }
    close(fd);
  }
  rmdir(path);
#endif
}

}  // namespace

void RemoveLiveOutputFromSignal() {
  const int kind = g_live_output.kind;
  if (kind == 1) unlink(g_live_output.path);
  if (kind == 2) RemoveFolderOfFiles(g_live_output.path);
}

std::string SystemReason(const char* what, int error_number) {
  return std::string(what) + ": " + std::strerror(error_number);
}

int CreatePartFile(TaskOutput* out) {
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    const std::string part = PartName(out->path, attempt);
    SetLiveOutput(part, 1);
    const int fd =
        compat::OpenFile(part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0) {
      out->part_path = part;
      return fd;
    }
    g_live_output.kind = 0;
    if (errno != EEXIST) {
      out->error = SystemReason(("cannot create a file beside " + out->path).c_str(), errno);
      return -1;
    }
  }
  out->error = "cannot create a file beside " + out->path + ": every name tried exists";
  return -1;
}

int CreatePartFolder(TaskOutput* out) {
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    const std::string part = PartName(out->path, attempt);
    SetLiveOutput(part, 2);
    if (compat::MakeFolder(part.c_str()) == 0) {
      out->part_path = part;
      return 1;
    }
    g_live_output.kind = 0;
    if (errno != EEXIST) {
      out->error = SystemReason(("cannot create a folder beside " + out->path).c_str(), errno);
      return 0;
    }
  }
  out->error = "cannot create a folder beside " + out->path + ": every name tried exists";
  return 0;
}

void RemovePartFile(TaskOutput* out) {
  if (out->part_path.empty()) return;
  if (g_live_output.kind == 2) {
    RemoveFolderOfFiles(out->part_path.c_str());
  } else {
    std::remove(out->part_path.c_str());
  }
  g_live_output.kind = 0;
  out->part_path.clear();
}

int CommitPartFile(TaskOutput* out) {
  if (std::rename(out->part_path.c_str(), out->path.c_str()) == 0) {
    g_live_output.kind = 0;
    out->part_path.clear();
    return 1;
  }
  out->error = SystemReason(("cannot move the finished file to " + out->path).c_str(), errno);
  RemovePartFile(out);
  return 0;
}

int WriteAndClose(int fd, const void* bytes, size_t size) {
  const auto* p = static_cast<const uint8_t*>(bytes);
  while (size > 0) {
    const ssize_t n = write(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int saved = n < 0 ? errno : ENOSPC;
      close(fd);
      errno = saved;
      return 0;
    }
    p += n;
    size -= static_cast<size_t>(n);
  }
  return close(fd) == 0 ? 1 : 0;
}

int WriteWholeFile(const std::string& path, const void* bytes, size_t size) {
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
  if (!file) return 0;
  if (size > 0 && std::fwrite(bytes, 1, size, file.get()) != size) return 0;
  return std::fclose(file.release()) == 0 ? 1 : 0;
}

int ClampedDelay(int32_t delay) {
  return delay < 0 ? 0 : (delay > 65535 ? 65535 : delay);
}

}  // namespace segora::host
