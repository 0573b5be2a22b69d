// SPDX-License-Identifier: MIT
// The folder task writer: task.txt with the task's depth, size, frame count and palette, and
// every frame handed over as frame_0000.bmp, frame_0001.bmp, ... (a BMP file header followed
// by the packed DIB exactly as the plug-in handed it over), or with frames_png every frame as a
// viewer shows it, composited over the ones before, as frame_0000.png, ... The session adds
// trace.txt. Everything is written into a working folder of the task's own beside the output
// (made for its owner alone, every file in it created new), which takes the output folder's
// place in one step when the task completes: the output is always one build's whole
// animation, never a mix of two builds or the stale frames of a longer one, and a failed build
// leaves the previous output as it was, or none. An output folder that holds files of the
// user's own besides an earlier build's keeps them: they are linked into the working folder
// before the two folders change places, so the swap still puts one build's files in place
// whole, and whatever the user added meanwhile is moved back afterwards.
#include <fcntl.h>
#include <stdio.h>
#if !defined(_WIN32)
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#endif

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>
#include <vector>

#include "writer_internal.h"

namespace segora::host {
namespace {

struct FolderState {
  FrameCanvas canvas;  // frames_png only
  OwnedPngFrames png;  // frames_png only
};

FolderState* StateOf(TaskOutput* out) {
  return static_cast<FolderState*>(out->state);
}

void FreeFolder(TaskOutput* out) {
  delete StateOf(out);
  out->state = nullptr;
}

int Fail(TaskOutput* out, const char* why) {
  out->error = why;
  return 0;
}

// frame_NNNN.bmp or .png: the number, or -1 for any other name.
long FrameNumber(const std::string& name) {
  if (name.size() < 14 || name.compare(0, 6, "frame_") != 0) return -1;
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot < 10) return -1;
  const std::string extension = name.substr(dot);
  if (extension != ".bmp" && extension != ".png") return -1;
  long n = 0;
  for (size_t i = 6; i < dot; ++i) {
    if (name[i] < '0' || name[i] > '9') return -1;
    n = n * 10 + (name[i] - '0');
  }
  return n;
}

[[maybe_unused]] bool IsOurFileName(const std::string& name) {
  return name == "task.txt" || name == "trace.txt" || name == "frames.txt" ||
         FrameNumber(name) >= 0;
}

// Whether path is a task.txt as this writer writes it.
bool IsOurTaskText(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  char start[8] = {};
  const size_t n = std::fread(start, 1, 5, f);
  std::fclose(f);
  return n == 5 && std::memcmp(start, "bits ", 5) == 0;
}

// Whether name is one of the files this task wrote.
bool WrittenByThisTask(const TaskOutput* out, const std::string& name) {
  if (name == "task.txt" || name == "trace.txt") return true;
  if (name == "frames.txt") return out->options.frames_png;
  const long n = FrameNumber(name);
  return n >= 0 && n < out->frames_written &&
         name.substr(name.rfind('.')) == (out->options.frames_png ? ".png" : ".bmp");
}

#if defined(_WIN32)
// The Windows test host has no exchange of two names: this build's files are moved into the
// user's folder one by one, then the frames of an earlier build that this one did not write
// removed. It runs one build at a time.
int MoveFilesInto(TaskOutput* out) {
  std::error_code error;
  const bool earlier_build = IsOurTaskText(out->path + "/task.txt");
  std::vector<std::string> ours;
  for (const auto& entry : std::filesystem::directory_iterator(out->part_path, error))
    ours.push_back(entry.path().filename().string());
  if (error) return Fail(out, "the finished frames cannot be listed");
  for (const std::string& name : ours) {
    const std::string to = out->path + "/" + name;
    std::remove(to.c_str());
    if (std::rename((out->part_path + "/" + name).c_str(), to.c_str()) != 0) {
      out->error = SystemReason(("cannot move the finished frames to " + out->path).c_str(), errno);
      return 0;
    }
  }
  if (!earlier_build) return 1;
  std::vector<std::filesystem::path> stale;
  for (const auto& entry : std::filesystem::directory_iterator(out->path, error)) {
    const std::string name = entry.path().filename().string();
    if (FrameNumber(name) >= 0 && !WrittenByThisTask(out, name)) stale.push_back(entry.path());
  }
  for (const auto& path : stale) std::filesystem::remove(path, error);
  return 1;
}
#else
// The mode a folder made by mkdir(0777) gets: the working folder is its owner's alone until it
// is put in place.
mode_t PublicFolderMode() {
  mode_t mask = 022;
  if (std::FILE* f = std::fopen("/proc/self/status", "r")) {
    char line[128];
    unsigned value = 0;
    bool found = false;
    while (!found && std::fgets(line, sizeof line, f) != nullptr)
      found = std::sscanf(line, "Umask: %o", &value) == 1;
    std::fclose(f);
    if (found) return static_cast<mode_t>(0777 & ~value);
  }
  mask = umask(mask);
  umask(mask);
  return static_cast<mode_t>(0777 & ~mask);
}

// Every catchable signal held back while the folders change places: the working folder's name
// holds the user's files for a moment, and a signal handler that cleared it would take them.
class HeldPublishSignals {
 public:
  HeldPublishSignals() {
    sigset_t all;
    sigfillset(&all);
    held_ = pthread_sigmask(SIG_BLOCK, &all, &previous_) == 0;
  }
  ~HeldPublishSignals() {
    if (held_) pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
  }
  HeldPublishSignals(const HeldPublishSignals&) = delete;
  HeldPublishSignals& operator=(const HeldPublishSignals&) = delete;

 private:
  sigset_t previous_{};
  bool held_ = false;
};

bool SameFile(const std::string& a, const std::string& b) {
  struct stat x {
  }, y{};
  return lstat(a.c_str(), &x) == 0 && lstat(b.c_str(), &y) == 0 && x.st_dev == y.st_dev &&
         x.st_ino == y.st_ino;
}

// The user's entries of the output folder go with the working folder: files and links as new
// links to the same files (so the output never lacks them), anything else (a folder of theirs)
// moved. This task's names are not taken, nor an earlier build's files.
void CarryUserEntries(TaskOutput* out, std::vector<std::string>* moved) {
  std::error_code error;
  const bool earlier_build = IsOurTaskText(out->path + "/task.txt");
  for (const auto& entry : std::filesystem::directory_iterator(out->path, error)) {
    const std::string name = entry.path().filename().string();
    if (WrittenByThisTask(out, name) || (earlier_build && IsOurFileName(name))) continue;
    const std::string from = out->path + "/" + name;
    const std::string to = out->part_path + "/" + name;
    if (linkat(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), 0) == 0) continue;
    if (RenameNoReplace(from.c_str(), to.c_str()) == 0) moved->push_back(name);
  }
}

// What was moved into the working folder goes back where it was (the swap did not happen).
void ReturnMoved(TaskOutput* out, const std::vector<std::string>& moved) {
  for (const std::string& name : moved)
    static_cast<void>(
        RenameNoReplace((out->part_path + "/" + name).c_str(), (out->path + "/" + name).c_str()));
}

// After the swap the working folder's name holds the folder that was in place: an earlier
// build's files and the links carried over are removed; anything else is the user's, added
// while this build worked or carried by none, and goes back into the output. 1 when the old
// folder is gone; 0 when something of the user's could not go back, and it stays under the
// working folder's name.
int ClearReplacedFolder(TaskOutput* out) {
  std::error_code error;
  const bool earlier_build = IsOurTaskText(out->part_path + "/task.txt");
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(out->part_path, error))
    names.push_back(entry.path().filename().string());
  int all_gone = 1;
  for (const std::string& name : names) {
    const std::string old = out->part_path + "/" + name;
    const std::string now = out->path + "/" + name;
    struct stat info {};
    const bool plain = lstat(old.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
    if (plain && (SameFile(old, now) || WrittenByThisTask(out, name) ||
                  (earlier_build && IsOurFileName(name)))) {
      unlink(old.c_str());
      continue;
    }
    if (RenameNoReplace(old.c_str(), now.c_str()) != 0) all_gone = 0;
  }
  if (!all_gone || rmdir(out->part_path.c_str()) != 0) return 0;
  return 1;
}

// One attempt to put the working folder in place: 1 done, 0 failed (out->error set), -1 when
// another build changed the output meanwhile and the look must be taken again.
int PlaceFolderOnce(TaskOutput* out) {
  struct stat info {};
  if (lstat(out->path.c_str(), &info) != 0) {
    if (errno != ENOENT) {
      out->error = SystemReason(("cannot put the finished frames at " + out->path).c_str(), errno);
      return 0;
    }
    if (RenameNoReplace(out->part_path.c_str(), out->path.c_str()) == 0) return 1;
    if (errno == EEXIST || errno == ENOTEMPTY) return -1;
    out->error = SystemReason(("cannot put the finished frames at " + out->path).c_str(), errno);
    return 0;
  }
  if (!S_ISDIR(info.st_mode)) {
    out->error = "cannot put the finished frames at " + out->path + ": it is not a folder";
    return 0;
  }
  if (out->options.no_replace) {
    out->error = out->path +
                 " was made by another program while the build ran; --no-clobber "
                 "leaves it as it is";
    return 0;
  }
  std::vector<std::string> moved;
  CarryUserEntries(out, &moved);
  if (renameat2(AT_FDCWD, out->part_path.c_str(), AT_FDCWD, out->path.c_str(), RENAME_EXCHANGE) !=
      0) {
    const int error_number = errno;
    if (error_number == ENOENT) return -1;  // gone meanwhile: what was moved goes in with ours
    ReturnMoved(out, moved);
    out->error =
        SystemReason(("cannot put the finished frames at " + out->path).c_str(), error_number);
    return 0;
  }
  // The working folder's name holds the replaced folder now: the signal handler must leave it.
  g_live_output.kind = 0;
  if (!ClearReplacedFolder(out)) {
    std::fprintf(stderr, "segora: files of the folder %s that could not go back are in %s\n",
                 out->path.c_str(), out->part_path.c_str());
  }
  return 1;
}
#endif

int BeginFolder(TaskOutput* out) {
  out->placed = 0;
  std::error_code error;
  if (std::filesystem::exists(std::filesystem::symlink_status(out->path, error)) &&
      !std::filesystem::is_directory(out->path, error)) {
    return Fail(out, "the output exists and is not a folder");
  }
  if (!CreatePartFolder(out)) return 0;
  auto* state = new (std::nothrow) FolderState();
  if (state == nullptr) {
    RemovePartFile(out);
    return Fail(out, "out of memory");
  }
  out->state = state;
  if (out->options.frames_png) state->png.reset(StartPngFrames(out->task.width, out->task.height));
  if (out->options.frames_png &&
      (!state->png || !MakeFrameCanvas(&state->canvas, out->task.width, out->task.height))) {
    FreeFolder(out);
    RemovePartFile(out);
    return Fail(out, "out of memory");
  }
  const std::string text = FormatTaskText(out->task);
  if (!WriteNewFile(out->part_path + "/task.txt", text.data(), text.size())) {
    const int error_number = errno;
    FreeFolder(out);
    RemovePartFile(out);
    out->error = SystemReason("task.txt cannot be written", error_number);
    return 0;
  }
  return 1;
}

int AddFolderFrame(TaskOutput* out, const DibHeader* frame, const ImageRecord& record) {
  char name[32];
  int written = 0;
  if (out->options.frames_png) {
    FolderState* state = StateOf(out);
    if (!CompositeFrame(&state->canvas, frame, record.transparent))
      return Fail(out, "the frame's depth is not supported");
    std::snprintf(name, sizeof name, "/frame_%04d.png", out->frames_written);
    PngFailure failure;
    if (QueuePngFrame(state->png.get(), state->canvas, out->part_path + name, record.delay,
                      &failure))
      return 1;
    // The frame that failed may be an earlier one, still in flight.
    std::remove(failure.path.c_str());
    out->error = SystemReason("a frame cannot be written", failure.error_number);
    return 0;
  } else {
    std::snprintf(name, sizeof name, "/frame_%04d.bmp", out->frames_written);
    errno = 0;
    written = WriteNewBmpFile(record.image, out->part_path + name);
  }
  if (written) return 1;
  // A frame cut short by a full disk must not stay behind, even in the working folder.
  const int error_number = errno;
  std::remove((out->part_path + name).c_str());
  out->error = error_number != 0 ? SystemReason("a frame cannot be written", error_number)
                                 : "a frame cannot be written";
  return 0;
}

// The comment is kept in trace.txt with every other request.
int AddFolderComment(TaskOutput*, const char*) {
  return 1;
}

// The working folder takes the output's place: renamed to it when there is none, exchanged
// with it in one step when there is one (with the user's files carried over first).
int FinishFolder(TaskOutput* out) {
  PngFailure failure;
  if (out->options.frames_png &&
      !FinishPngFrames(StateOf(out)->png.get(), out->part_path, &failure)) {
    FreeFolder(out);
    RemovePartFile(out);
    out->error = SystemReason("a frame cannot be written", failure.error_number);
    return 0;
  }
  FreeFolder(out);
#if defined(_WIN32)
  std::error_code error;
  int placed = 0;
  if (!std::filesystem::exists(std::filesystem::symlink_status(out->path, error))) {
    placed = std::rename(out->part_path.c_str(), out->path.c_str()) == 0;
    if (placed) out->part_path.clear();
  } else if (std::filesystem::is_directory(out->path, error) && !out->options.no_replace) {
    placed = MoveFilesInto(out);
  } else {
    out->error = "cannot put the finished frames at " + out->path;
  }
  RemovePartFile(out);
  g_live_output.kind = 0;
  out->placed = placed;
  return placed;
#else
  if (chmod(out->part_path.c_str(), PublicFolderMode()) != 0) {
    out->error = SystemReason("the finished frames' folder cannot be opened to others", errno);
    RemovePartFile(out);
    return 0;
  }
  HeldPublishSignals held;
  // Another build may put its folder in place between the look and the rename: then look again.
  for (int attempt = 0; attempt < 64; ++attempt) {
    const int placed = PlaceFolderOnce(out);
    if (placed < 0) continue;
    if (placed == 0) break;
    g_live_output.kind = 0;
    out->part_path.clear();
    out->placed = 1;
    return 1;
  }
  if (out->error.empty())
    out->error = "cannot put the finished frames at " + out->path + ": other builds kept taking it";
  RemovePartFile(out);
  return 0;
#endif
}

// A task that ends unfinished leaves the output as it was: an earlier build's folder, or none.
void DiscardFolder(TaskOutput* out) {
  FreeFolder(out);
  RemovePartFile(out);
}

}  // namespace

const TaskWriter kFolderWriter = {OutputKind::kFolder, BeginFolder,  AddFolderFrame,
                                  AddFolderComment,    FinishFolder, DiscardFolder};

}  // namespace segora::host
