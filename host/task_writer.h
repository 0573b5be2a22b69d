// SPDX-License-Identifier: MIT
// Task writers: what the reference host makes of the animation a plug-in hands over — a GIF
// file, an animated WebP file, or a folder of frames.
//
// A writer is fed in request order: BeginTaskOutput with the TaskRecord (CreateTask), one
// AddTaskFrame per ImageRecord (AddImage), AddTaskComment, then FinishTaskOutput (FinishTask 1)
// or DiscardTaskOutput (FinishTask 0). A writer copies what it needs of each image during the
// call and keeps no reference to the plug-in's blocks. GIF and WebP files are written to a part
// file of the task's own beside the output ("PATH.XXXXXX.part", created exclusively, never
// through a symbolic link) and renamed into place only when the task completes, so a failed
// task leaves no half-written file and two builds to the same output never write into one file:
// the output is always one build's whole animation. The folder writer likewise fills a working
// folder of its own ("PATH.XXXXXX.part") and swaps it in for the output folder at the end.
#pragma once

#include <csignal>
#include <string>

#include "image/dib.h"
#include "records/host_records.h"

namespace segora::host {

enum class OutputKind { kNone, kGif, kWebp, kFolder };

// .gif and .webp (any letter case) name those writers; anything else is a folder.
[[nodiscard]] OutputKind OutputKindForPath(const std::string& path);

struct TaskOptions {
  // WebP: lossless (1, exact frames) or lossy (0) coding, and the quality or effort 0..100.
  int webp_lossless = 1;
  int webp_quality = 75;
  // WebP: method 0 (fast) .. 6 (small).
  int webp_method = 4;
  // GIF and WebP: how many times the animation plays; 0 for ever.
  int loop = 0;
  // Folder: whole frames composited as a viewer shows them, as frame_NNNN.png, instead of the
  // frames exactly as handed over (frame_NNNN.bmp).
  bool frames_png = false;
  // --no-clobber: the output is put in place only where its name is free at that moment, and
  // the task fails when another file or folder has taken it meanwhile.
  bool no_replace = false;
};

// One open task of a writer. Plain record; the destructor discards a task still open.
struct TaskOutput {
  OutputKind kind = OutputKind::kNone;
  std::string path;   // the file or folder named by the user
  TaskRecord task{};  // copy of the record CreateTask passed
  TaskOptions options;
  std::string part_path;   // the part file or working folder while open
  int placed = 0;          // 1 once the output holds this task's files (folder writer)
  int open = 0;            // 1 from BeginTaskOutput to FinishTaskOutput / DiscardTaskOutput
  int frames_written = 0;  // frames taken so far
  std::string error;       // why the last failing call failed
  void* state = nullptr;   // the writer's own state while open, owned
  // The frames the finished file holds, where the writer merges frames (WebP joins identical
  // ones); -1 when it holds one for each frame taken.
  int frames_in_file = -1;

  TaskOutput() = default;
  TaskOutput(const TaskOutput&) = delete;
  TaskOutput& operator=(const TaskOutput&) = delete;
  ~TaskOutput();
};

// The part file or working folder of the task being written, for a signal handler to remove
// when the program is stopped: kind 0 (none), 1 (a file) or 2 (a folder of plain files). Plain
// storage that the writers fill before the file exists and clear once it is gone or in place.
struct LiveOutput {
  volatile std::sig_atomic_t kind = 0;
  char path[4096] = {};
};
extern LiveOutput g_live_output;

// Removes what g_live_output names; only async-signal-safe calls.
void RemoveLiveOutputFromSignal();

// Checks the task (depth 1..8, size within the image bounds) and opens the writer of kind for
// path. 1 on success; 0 with out->error set, and nothing open.
[[nodiscard]] int BeginTaskOutput(TaskOutput* out, OutputKind kind, const std::string& path,
                                  const TaskRecord& task, const TaskOptions& options);
// Takes one frame: the image must be a valid PackedDib no larger than the task. GIF takes
// 1, 4 and 8-bit frames; WebP and the folder take every depth. 1 on success, 0 with
// out->error set (the task stays open).
[[nodiscard]] int AddTaskFrame(TaskOutput* out, const ImageRecord& record);
// Attaches the comment text (lines separated by CR LF). 1 on success.
[[nodiscard]] int AddTaskComment(TaskOutput* out, const char* text);
// Completes the output and closes the task; 1 when the output was written.
[[nodiscard]] int FinishTaskOutput(TaskOutput* out);
// Closes the task without completing it; partial GIF and WebP files are removed.
void DiscardTaskOutput(TaskOutput* out);

// Writes the image as a BMP file: the 14-byte file header, then the packed DIB (header, colour
// table, rows) exactly as it is in the block. 1 on success; 0 when the image cannot be locked
// or the file cannot be written.
[[nodiscard]] int WriteBmpFile(ImageHandle image, const std::string& path);

// Removes what an earlier run left beside path when it was killed before it could (SIGKILL, a
// crash): part files and working folders of path ("PATH.XXXXXX.part") that belong to this user
// and whose name says they were made by a process that no longer exists. Another live build's
// are never touched.
void SweepDeadParts(const std::string& path);

// A name "stem" + six characters + suffix for a file or folder of this process's own. The six
// characters give this process's id (the first four, in base 62) and
// differ from call to call; NameOfDeadProcess reads them back.
[[nodiscard]] std::string OwnTemporaryName(const std::string& stem, const char* suffix,
                                           unsigned attempt);
// 1 when name is stem + six characters + suffix as OwnTemporaryName makes them and the process
// whose id they give is gone.
[[nodiscard]] int NameOfDeadProcess(const std::string& name, const std::string& stem,
                                    const char* suffix);
// Removes the entries of folder named stem + six characters + suffix that belong to this user
// and whose process is gone, never through a symbolic link: a folder with everything in it when
// whole_tree, else with its plain files only (and then only when that empties it).
void SweepDeadNames(const std::string& folder, const std::string& stem, const char* suffix,
                    bool whole_tree);

// The text of task.txt, one item a line: "bits N", "width N", "height N", "frames N", and
// "palette " followed by the 768 palette bytes as 1536 lower-case hex digits.
[[nodiscard]] std::string FormatTaskText(const TaskRecord& task);

}  // namespace segora::host
