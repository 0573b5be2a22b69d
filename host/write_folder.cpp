// The folder task writer: task.txt with the task's depth, size, frame count and palette, and
// every frame handed over as frame_0000.bmp, frame_0001.bmp, ... (a BMP file header followed
// by the packed DIB exactly as the plug-in handed it over). The session adds trace.txt.
#include <cstdio>
#include <filesystem>

#include "writer_internal.h"

namespace segora::host {
namespace {

int Fail(TaskOutput* out, const char* why) {
  out->error = why;
  return 0;
}

int BeginFolder(TaskOutput* out) {
  std::error_code error;
  std::filesystem::create_directories(out->path, error);
  if (error || !std::filesystem::is_directory(out->path, error)) {
    return Fail(out, "the output folder cannot be created");
  }
  const std::string text = FormatTaskText(out->task);
  if (!WriteWholeFile(out->path + "/task.txt", text.data(), text.size())) {
    return Fail(out, "task.txt cannot be written");
  }
  return 1;
}

int AddFolderFrame(TaskOutput* out, const DibHeader*, const ImageRecord& record) {
  char name[32];
  std::snprintf(name, sizeof name, "/frame_%04d.bmp", out->frames_written);
  if (!WriteBmpFile(record.image, out->path + name)) return Fail(out, "a frame cannot be written");
  return 1;
}

// The comment is kept in trace.txt with every other request.
int AddFolderComment(TaskOutput*, const char*) {
  return 1;
}

int FinishFolder(TaskOutput*) {
  return 1;
}

// Frames written so far stay: they show how far the task came.
void DiscardFolder(TaskOutput*) {}

}  // namespace

const TaskWriter kFolderWriter = {OutputKind::kFolder, BeginFolder,  AddFolderFrame,
                                  AddFolderComment,    FinishFolder, DiscardFolder};

}  // namespace segora::host
