// SPDX-License-Identifier: MIT
// The folder task writer: task.txt with the task's depth, size, frame count and palette, and
// every frame handed over as frame_0000.bmp, frame_0001.bmp, ... (a BMP file header followed
// by the packed DIB exactly as the plug-in handed it over), or with frames_png every frame as a
// viewer shows it, composited over the ones before, as frame_0000.png, ... The session adds
// trace.txt. Everything is written into a working folder of the task's own beside the output,
// which takes the output folder's place when the task completes: the output is always one
// build's whole animation, never a mix of two builds or the stale frames of a longer one, and a
// failed build leaves the previous output as it was. An output folder that holds files of its
// own besides an earlier build's (the user's) is not replaced: the new files are moved into it
// one by one and the earlier build's frames removed.
#include <fcntl.h>
#include <stdio.h>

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

bool IsOurFileName(const std::string& name) {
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

// Whether the folder is empty, or holds an earlier build of ours and nothing else.
[[maybe_unused]] bool HoldsOnlyAnEarlierBuild(const std::string& folder) {
  std::error_code error;
  bool empty = true;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    empty = false;
    if (!entry.is_regular_file(error) || !IsOurFileName(entry.path().filename().string()))
      return false;
  }
  return !error && (empty || IsOurTaskText(folder + "/task.txt"));
}

// The user's folder with files of its own: this build's files moved in one by one, then the
// frames of an earlier build that this one did not write removed.
int MoveFilesInto(TaskOutput* out) {
  std::error_code error;
  const bool earlier_build = IsOurTaskText(out->path + "/task.txt");
  std::vector<std::string> ours;
  for (const auto& entry : std::filesystem::directory_iterator(out->part_path, error))
    ours.push_back(entry.path().filename().string());
  if (error) return Fail(out, "the finished frames cannot be listed");
  for (const std::string& name : ours) {
    const std::string to = out->path + "/" + name;
    if (std::rename((out->part_path + "/" + name).c_str(), to.c_str()) != 0) {
      out->error = SystemReason(("cannot move the finished frames to " + out->path).c_str(), errno);
      return 0;
    }
  }
  if (!earlier_build) return 1;
  std::vector<std::filesystem::path> stale;
  for (const auto& entry : std::filesystem::directory_iterator(out->path, error)) {
    const std::string name = entry.path().filename().string();
    const long n = FrameNumber(name);
    const bool this_build =
        n >= 0 && n < out->frames_written &&
        name.substr(name.rfind('.')) == (out->options.frames_png ? ".png" : ".bmp");
    if (n >= 0 && !this_build) stale.push_back(entry.path());
  }
  for (const auto& path : stale) std::filesystem::remove(path, error);
  return 1;
}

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
  if (!WriteWholeFile(out->part_path + "/task.txt", text.data(), text.size())) {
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
    written = WriteBmpFile(record.image, out->part_path + name);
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
// with it in one step when it holds only an earlier build's files (which then go with the
// working folder's name), or emptied into it when it holds the user's files too.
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
  // Another build may put its folder in place between the look and the rename: then look again.
  for (int attempt = 0; attempt < 8; ++attempt) {
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::symlink_status(out->path, error);
    if (!std::filesystem::exists(status)) {
      if (std::rename(out->part_path.c_str(), out->path.c_str()) == 0) {
        g_live_output.kind = 0;
        out->part_path.clear();
        out->placed = 1;
        return 1;
      }
      if (errno == EEXIST || errno == ENOTEMPTY) continue;
      break;
    }
#if !defined(_WIN32)
    // (The Windows test host has no exchange of two names; it moves the files in below.)
    if (std::filesystem::is_directory(status) && HoldsOnlyAnEarlierBuild(out->path)) {
      if (renameat2(AT_FDCWD, out->part_path.c_str(), AT_FDCWD, out->path.c_str(),
                    RENAME_EXCHANGE) == 0) {
        RemovePartFile(out);  // the earlier build's files
        out->placed = 1;
        return 1;
      }
      if (errno == ENOENT) continue;
      break;
    }
#endif
    if (std::filesystem::is_directory(status)) {
      const int moved = MoveFilesInto(out);
      RemovePartFile(out);
      out->placed = moved;
      return moved;
    }
    out->error = "cannot put the finished frames at " + out->path + ": it is not a folder";
    break;
  }
  if (out->error.empty())
    out->error = SystemReason(("cannot put the finished frames at " + out->path).c_str(), errno);
  RemovePartFile(out);
  return 0;
}

// A task that ends unfinished leaves an earlier output as it was. With none there, its whole
// frames so far become the output: they show how far the task came.
void DiscardFolder(TaskOutput* out) {
  FreeFolder(out);
  std::error_code error;
  if (!out->part_path.empty() &&
      !std::filesystem::exists(std::filesystem::symlink_status(out->path, error)) &&
      std::rename(out->part_path.c_str(), out->path.c_str()) == 0) {
    g_live_output.kind = 0;
    out->part_path.clear();
    out->placed = 1;
    return;
  }
  RemovePartFile(out);
}

}  // namespace

const TaskWriter kFolderWriter = {OutputKind::kFolder, BeginFolder,  AddFolderFrame,
                                  AddFolderComment,    FinishFolder, DiscardFolder};

}  // namespace segora::host
