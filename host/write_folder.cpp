// The folder task writer: task.txt with the task's depth, size, frame count and palette, and
// every frame handed over as frame_0000.bmp, frame_0001.bmp, ... (a BMP file header followed
// by the packed DIB exactly as the plug-in handed it over), or with frames_png every frame as a
// viewer shows it, composited over the ones before, as frame_0000.png, ... The session adds
// trace.txt. When the folder held a task.txt already (one of our own earlier builds), the frame
// files of that build which this one did not write are removed once it completes, so that the
// folder holds one animation.
#include <cstdio>
#include <filesystem>
#include <new>
#include <vector>

#include "writer_internal.h"

namespace segora::host {
namespace {

struct FolderState {
  bool earlier_build = false;  // the folder had our task.txt before this task
  FrameCanvas canvas;          // frames_png only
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

// Whether path is a task.txt as this writer writes it.
bool IsOurTaskText(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  char start[8] = {};
  const size_t n = std::fread(start, 1, 5, f);
  std::fclose(f);
  return n == 5 && std::memcmp(start, "bits ", 5) == 0;
}

// frame_NNNN.bmp or .png: the number, or -1 for any other name.
long FrameNumber(const std::string& name, std::string* extension) {
  if (name.size() < 14 || name.compare(0, 6, "frame_") != 0) return -1;
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot < 10) return -1;
  *extension = name.substr(dot);
  if (*extension != ".bmp" && *extension != ".png") return -1;
  long n = 0;
  for (size_t i = 6; i < dot; ++i) {
    if (name[i] < '0' || name[i] > '9') return -1;
    n = n * 10 + (name[i] - '0');
  }
  return n;
}

void RemoveEarlierFrames(const TaskOutput& out) {
  const std::string ours = out.options.frames_png ? ".png" : ".bmp";
  std::error_code error;
  std::vector<std::filesystem::path> stale;
  for (const auto& entry : std::filesystem::directory_iterator(out.path, error)) {
    std::string extension;
    const long n = FrameNumber(entry.path().filename().string(), &extension);
    if (n >= 0 && (extension != ours || n >= out.frames_written)) stale.push_back(entry.path());
  }
  for (const auto& path : stale) std::filesystem::remove(path, error);
}

int BeginFolder(TaskOutput* out) {
  std::error_code error;
  std::filesystem::create_directories(out->path, error);
  if (error || !std::filesystem::is_directory(out->path, error)) {
    return Fail(out, "the output folder cannot be created");
  }
  auto* state = new (std::nothrow) FolderState();
  if (state == nullptr) return Fail(out, "out of memory");
  out->state = state;
  state->earlier_build = IsOurTaskText(out->path + "/task.txt");
  if (out->options.frames_png &&
      !MakeFrameCanvas(&state->canvas, out->task.width, out->task.height)) {
    FreeFolder(out);
    return Fail(out, "out of memory");
  }
  const std::string text = FormatTaskText(out->task);
  if (!WriteWholeFile(out->path + "/task.txt", text.data(), text.size())) {
    FreeFolder(out);
    return Fail(out, "task.txt cannot be written");
  }
  return 1;
}

int AddFolderFrame(TaskOutput* out, const DibHeader* frame, const ImageRecord& record) {
  char name[32];
  if (out->options.frames_png) {
    FolderState* state = StateOf(out);
    if (!CompositeFrame(&state->canvas, frame, record.transparent))
      return Fail(out, "the frame's depth is not supported");
    std::snprintf(name, sizeof name, "/frame_%04d.png", out->frames_written);
    if (!WritePngFrame(state->canvas, out->path + name))
      return Fail(out, "a frame cannot be written");
    return 1;
  }
  std::snprintf(name, sizeof name, "/frame_%04d.bmp", out->frames_written);
  if (!WriteBmpFile(record.image, out->path + name)) return Fail(out, "a frame cannot be written");
  return 1;
}

// The comment is kept in trace.txt with every other request.
int AddFolderComment(TaskOutput*, const char*) {
  return 1;
}

int FinishFolder(TaskOutput* out) {
  if (StateOf(out) != nullptr && StateOf(out)->earlier_build) RemoveEarlierFrames(*out);
  FreeFolder(out);
  return 1;
}

// Frames written so far stay: they show how far the task came.
void DiscardFolder(TaskOutput* out) {
  FreeFolder(out);
}

}  // namespace

const TaskWriter kFolderWriter = {OutputKind::kFolder, BeginFolder,  AddFolderFrame,
                                  AddFolderComment,    FinishFolder, DiscardFolder};

}  // namespace segora::host
