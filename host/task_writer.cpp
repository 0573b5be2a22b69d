// SPDX-License-Identifier: MIT
// Dispatch from the task requests to the writer of the chosen output, the checks common to
// every writer, and the small file helpers they share.
#include "task_writer.h"

#if !defined(_WIN32)
#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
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

// Takes a build from BeginTaskOutput through frames and comments to FinishTaskOutput or
// DiscardTaskOutput, passing each step to the writer that matches the output kind. The open flag
// guards the order: it is set only after a writer has begun, so the later steps can use the lookup
// without testing for null. The helpers below let output grow under a temporary name beside its
// target, and CommitPartFile renames it into place. That name carries the process id, so a later
// run can sweep away what a dead process left. g_live_output holds the same name for a signal
// handler, which removes the unfinished output.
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

// The result of fclose is lost here, so this serves the failure paths; code that must report
// success releases the stream and closes it itself.
struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

// Any name without one of the two endings means a folder of frames: "clip.webp" is a WebP file,
// while "frames" and "clip.png" are folders.
OutputKind OutputKindForPath(const std::string& path) {
  if (EndsWithNoCase(path, ".gif")) return OutputKind::kGif;
  if (EndsWithNoCase(path, ".webp")) return OutputKind::kWebp;
  return OutputKind::kFolder;
}

// An output dropped halfway is discarded; after a finish this does nothing, because open is
// already 0.
TaskOutput::~TaskOutput() {
  DiscardTaskOutput(this);
}

int BeginTaskOutput(TaskOutput* out, OutputKind kind, const std::string& path,
                    const TaskRecord& task, const TaskOptions& options) {
  // An earlier task still open is discarded first, while kind, path and state still describe it;
  // once they are overwritten its writer could not be found.
  DiscardTaskOutput(out);
  out->error.clear();
  out->frames_written = 0;
  const TaskWriter* writer = WriterFor(kind);
  if (writer == nullptr || path.empty()) {
    out->error = "no output chosen";
    return 0;
  }
  // Bounds every value the writers build on: 1 to 8 bits, and sides from 1 to kMaxImageSide. A
  // frame count of 0 is accepted.
  if (task.bits < 1 || task.bits > 8 || task.width <= 0 || task.height <= 0 ||
      task.width > kMaxImageSide || task.height > kMaxImageSide || task.frame_count < 0) {
    out->error = "the task's depth or size is out of range";
    return 0;
  }
  // The fields are filled before begin runs, because the writer receives nothing but out.
  out->kind = kind;
  out->path = path;
  out->task = task;
  out->options = options;
  // When begin fails, open stays 0 and discard is not called for this task, so a writer's begin
  // has to clear up after itself.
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
  // The image is validated before it is locked and its header read, since the size test below
  // trusts that header.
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
  // A frame may be smaller than the task, but not larger in either direction.
  if (frame->width > out->task.width || frame->height > out->task.height) {
    out->error = "the frame is larger than the task";
    return 0;
  }
  if (!WriterFor(out->kind)->add_frame(out, frame, record)) return 0;
  // Counts accepted frames only. A refused frame leaves the task open, and the caller decides
  // whether to go on or discard.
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
  // Cleared before the writer runs, so even a failed finish ends the task: the destructor will not
  // discard it a second time, and the writer's finish must leave nothing behind.
  out->open = 0;
  const int ok = WriterFor(out->kind)->finish(out);
  out->state = nullptr;
  return ok;
}

// Does nothing unless a task is open, so it can be called repeatedly. The error text is kept for
// the caller to read.
void DiscardTaskOutput(TaskOutput* out) {
  if (!out->open) return;
  out->open = 0;
  WriterFor(out->kind)->discard(out);
  out->state = nullptr;
}

namespace {

// The 14-byte file header and the packed DIB, through a stream the caller opened; closes it.
int WriteBmpStream(ImageHandle image, std::FILE* stream) {
  // Takes over the stream before anything can fail, so each early return closes it.
  std::unique_ptr<std::FILE, FileCloser> file(stream);
  if (!file) return 0;
  BlockLock lock(image);
  if (!lock.ok()) return 0;
  const auto* h = lock.as<const DibHeader>();
  const size_t dib_size = ImageBlockSize(h->width, h->height, h->bits);
  // The size worked out from the header must fit in the block, or the fwrite below would read past
  // its end.
  if (dib_size > BlockSize(image)) return 0;
  const uint32_t file_size = static_cast<uint32_t>(14 + dib_size);
  // The pixels follow the 14-byte file header, the 40-byte image header and four bytes per colour.
  // With 256 colours that is 14 + 40 + 1024 = 1078, stored as the bytes 0x36 0x04 0 0.
  const uint32_t pixel_offset = 14 + 40 + 4 * ColourTableEntries(h->bits);
  // The numbers are split by shifts, lowest byte first as BMP wants, so the result does not depend
  // on the machine's byte order.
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
  if (std::fwrite(header, 1, sizeof header, file.get()) != sizeof header) return 0;
  if (std::fwrite(h, 1, dib_size, file.get()) != dib_size) return 0;
  // Buffered bytes may reach the disk only now, so the result of closing decides success.
  // release() comes first so that the stream is not closed twice.
  return std::fclose(file.release()) == 0 ? 1 : 0;
}

}  // namespace

// Replaces an existing file. A failed open arrives as a null stream and gives 0.
int WriteBmpFile(ImageHandle image, const std::string& path) {
  return WriteBmpStream(image, std::fopen(path.c_str(), "wb"));
}

// Unlike WriteBmpFile, fails when the name is already taken.
int WriteNewBmpFile(ImageHandle image, const std::string& path) {
  std::FILE* file = OpenNewFile(path);
  return file != nullptr ? WriteBmpStream(image, file) : 0;
}

std::string FormatTaskText(const TaskRecord& task) {
  static const char kHex[] = "0123456789abcdef";
  std::string text = "bits " + std::to_string(task.bits) + "\nwidth " + std::to_string(task.width) +
                     "\nheight " + std::to_string(task.height) + "\nframes " +
                     std::to_string(task.frame_count) + "\npalette ";
  // Two digits for each byte, high half first: 165 becomes "a5".
  for (uint8_t byte : task.palette) {
    text += kHex[byte >> 4];
    text += kHex[byte & 15];
  }
  text += '\n';
  return text;
}

// Kind 0 means nothing to remove, 1 a file and 2 a folder. The path is a plain character array, so
// a signal handler can read it without allocating.
LiveOutput g_live_output;

namespace {

// A character's position is its value as a base-62 digit: a is 0, z is 25, A is 26 and 9 is 61.
// OwnTemporaryName and ProcessOfName must use the same order.
constexpr char kNameLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
constexpr int kNameChars = 6;
constexpr int kProcessChars = 4;  // 62^4 ids: more than the largest process id Linux gives

int LetterValue(char c) {
  const char* at = std::strchr(kNameLetters, c);
  // strchr also finds the closing zero, so '\0' is ruled out separately; otherwise it would count
  // as digit 62.
  return c != '\0' && at != nullptr ? static_cast<int>(at - kNameLetters) : -1;
}

// The process id the six characters of a name give, or -1 when they are no such characters.
long ProcessOfName(const char* letters) {
  long id = 0;
  for (int i = 0; i < kNameChars; ++i) {
    const int v = LetterValue(letters[i]);
    if (v < 0) return -1;
    // Only the first four characters form the id, highest digit first: "aabc" gives 0, 0, 1, 2 and
    // so 1 * 62 + 2 = 64. The last two must still be valid letters.
    if (i < kProcessChars) id = id * 62 + v;
  }
  return id;
}

void SetLiveOutput(const std::string& path, int kind) {
  // The kind is cleared first and set last, so it marks the path as usable only when the whole
  // name is in place. A path that does not fit leaves it at 0, and a signal then removes nothing.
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
  // O_NOFOLLOW makes the open fail if path is a link, so the files of a folder it points to are
  // not touched.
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
          // Moves on before the entry is examined; otherwise the continue for "." and ".." would
          // read the same entry forever.
          at += entry->d_reclen;
          const char* name = entry->d_name;
          if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
          // With flag 0 this removes no directories. A subfolder therefore survives, and the rmdir
          // at the end fails and keeps the folder around it.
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

std::string OwnTemporaryName(const std::string& stem, const char* suffix, unsigned attempt) {
  static unsigned counter = 0;
  const uint64_t now = static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch() /
                                             std::chrono::nanoseconds(1));
  // The counter makes calls within one clock tick differ, and attempt changes the value for each
  // retry.
  uint64_t x = now ^ (now << 20) ^ (++counter * 0x9E3779B97F4A7C15ull) ^ attempt;
  char letters[kNameChars + 1] = {};
  long id = compat::ProcessId();
  // Fills the digits from the last to the first: id 64 gives c, then b, then a and a, so "aabc",
  // which ProcessOfName reads back as 64.
  for (int i = kProcessChars - 1; i >= 0; --i) {
    letters[i] = kNameLetters[id % 62];
    id /= 62;
  }
  // Two mixed characters allow 62 * 62 = 3844 names per process. A clash is possible, so the
  // callers create the name exclusively and try again.
  for (int i = kProcessChars; i < kNameChars; ++i) {
    x ^= x >> 33;
    x *= 0xFF51AFD7ED558CCDull;
    x ^= x >> 29;
    letters[i] = kNameLetters[x % 62];
  }
  return stem + letters + suffix;
}

int NameOfDeadProcess(const std::string& name, const std::string& stem, const char* suffix) {
  const size_t suffix_length = std::strlen(suffix);
  // The exact length is tested first, which keeps the offsets of the later comparisons and of
  // ProcessOfName inside the name.
  if (name.size() != stem.size() + kNameChars + suffix_length ||
      name.compare(0, stem.size(), stem) != 0 ||
      name.compare(stem.size() + kNameChars, suffix_length, suffix) != 0)
    return 0;
  const long id = ProcessOfName(name.c_str() + stem.size());
  // kill gives 0 and negative numbers a meaning for groups of processes, so they must not reach
  // it.
  if (id <= 0) return 0;
#if defined(_WIN32)
  return 0;  // the Windows test host leaves nothing to sweep for: it is never killed mid-task
#else
  // Signal 0 sends nothing and only asks whether the process exists. Just ESRCH counts as dead:
  // EPERM means it is alive under another user. If the id has been reused, the name simply stays.
  return kill(static_cast<pid_t>(id), 0) != 0 && errno == ESRCH ? 1 : 0;
#endif
}

void SweepDeadNames(const std::string& folder, const std::string& stem, const char* suffix,
                    bool whole_tree) {
#if !defined(_WIN32)
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    const std::string name = entry.path().filename().string();
    if (!NameOfDeadProcess(name, stem, suffix)) continue;
    struct stat info {};
    // Another user's name is theirs to clear, whatever it says.
    if (lstat(entry.path().c_str(), &info) != 0 || info.st_uid != geteuid()) continue;
    // lstat describes a link itself, so a link to a folder is unlinked here and its target is left
    // alone.
    if (!S_ISDIR(info.st_mode)) {
      unlink(entry.path().c_str());
    } else if (whole_tree) {
      std::error_code ignored;
      std::filesystem::remove_all(entry.path(), ignored);  // never follows a link
    } else {
      RemoveFolderOfFiles(entry.path().c_str());
    }
  }
#else
  (void)folder;
  (void)stem;
  (void)suffix;
  (void)whole_tree;
#endif
}

void SweepDeadParts(const std::string& path) {
  std::filesystem::path p(path);
  while (!p.empty() && p.filename().empty()) p = p.parent_path();  // "frames/"
  if (p.filename().empty()) return;
  std::filesystem::path folder = p.parent_path();
  // A bare name such as "clip.gif" has no parent part, and its leftovers lie in the current
  // folder.
  if (folder.empty()) folder = ".";
  // A working folder holds plain files only, unless a user's folder was on its way into the
  // output when the run was killed: that one stays.
  SweepDeadNames(folder.string(), p.filename().string() + ".", ".part", false);
}

int CreatePartFile(TaskOutput* out) {
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    const std::string part = OwnTemporaryName(out->path + ".", ".part", attempt);
    // Registered before the file is created, so there is no moment when it exists and a signal
    // would miss it.
    SetLiveOutput(part, 1);
    const int fd =
        compat::OpenFile(part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0) {
      out->part_path = part;
      return fd;
    }
    g_live_output.kind = 0;
    // Only a taken name is worth another try; a missing folder or lacking rights would fail the
    // same way each time.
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
    const std::string part = OwnTemporaryName(out->path + ".", ".part", attempt);
    // Kind 2 tells the signal handler and RemovePartFile to empty the folder before removing it.
    SetLiveOutput(part, 2);
    if (compat::MakePrivateFolder(part.c_str()) == 0) {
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
  // CommitPartFile empties part_path on success, so a later call cannot touch the finished output.
  if (out->part_path.empty()) return;
  if (g_live_output.kind == 2) {
    RemoveFolderOfFiles(out->part_path.c_str());
  } else {
    std::remove(out->part_path.c_str());
  }
  // Cleared only after the removal, so a signal arriving in the middle can still complete it.
  g_live_output.kind = 0;
  out->part_path.clear();
}

int RenameNoReplace(const char* from, const char* to) {
#if defined(_WIN32)
  return std::rename(from, to);  // which never replaces there
#else
  // The test for an existing target and the move are one step in the kernel, so no other program
  // can take the name in between.
  if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return -1;
  // A file system without the flag: a new link fails where the name is taken.
  struct stat info {};
  if (lstat(from, &info) != 0) return -1;
  // Folders cannot be hard linked, so for them there is no substitute and the move fails.
  if (S_ISDIR(info.st_mode)) {
    errno = EINVAL;
    return -1;
  }
  if (link(from, to) != 0) return -1;
  unlink(from);
  return 0;
#endif
}

int CommitPartFile(TaskOutput* out) {
  // Without no_replace, rename puts the new file in place of an old one in a single step.
  const int moved = out->options.no_replace
                        ? RenameNoReplace(out->part_path.c_str(), out->path.c_str())
                        : std::rename(out->part_path.c_str(), out->path.c_str());
  if (moved == 0) {
    g_live_output.kind = 0;
    out->part_path.clear();
    return 1;
  }
  if (out->options.no_replace && errno == EEXIST) {
    out->error = out->path +
                 " was made by another program while the build ran; --no-clobber "
                 "leaves it as it is";
  } else {
    out->error = SystemReason(("cannot move the finished file to " + out->path).c_str(), errno);
  }
  // Comes after the error text is built, because removing the file can change errno.
  RemovePartFile(out);
  return 0;
}

int WriteAndClose(int fd, const void* bytes, size_t size) {
  const auto* p = static_cast<const uint8_t*>(bytes);
  while (size > 0) {
    // write may take only part of the data: if 60 of 100 bytes go out, p moves on by 60 and the
    // loop runs again for the other 40.
    const ssize_t n = write(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write of 0 bytes sets no errno, so it is reported as a full disk. The value is put back
      // after close, which could overwrite it.
      const int saved = n < 0 ? errno : ENOSPC;
      close(fd);
      errno = saved;
      return 0;
    }
    p += n;
    size -= static_cast<size_t>(n);
  }
  // The descriptor is closed on every path, so the caller must not close it again.
  return close(fd) == 0 ? 1 : 0;
}

std::FILE* OpenNewFile(const std::string& path) {
  const int fd =
      compat::OpenFile(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return nullptr;
  std::FILE* file = compat::StreamOf(fd, "wb");
  // Without a stream nothing else owns the descriptor, so it is closed here.
  if (file == nullptr) close(fd);
  return file;
}

int WriteNewFile(const std::string& path, const void* bytes, size_t size) {
  std::unique_ptr<std::FILE, FileCloser> file(OpenNewFile(path));
  if (!file) return 0;
  // Size 0 skips the write and makes an empty file; bytes is then not read.
  if (size > 0 && std::fwrite(bytes, 1, size, file.get()) != size) return 0;
  return std::fclose(file.release()) == 0 ? 1 : 0;
}

// Keeps a delay within an unsigned 16-bit field: -5 becomes 0 and 70000 becomes 65535, where a
// plain cast would wrap.
int ClampedDelay(int32_t delay) {
  return delay < 0 ? 0 : (delay > 65535 ? 65535 : delay);
}

}  // namespace segora::host
