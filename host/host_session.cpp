// SPDX-License-Identifier: MIT
// The reference host's callback: answers each request from the current session, records it in
// the trace, and feeds the task writer.
#include "host_session.h"

#include <algorithm>
#include <cstdio>
#include <new>

#include "image_decode.h"
#include "writer_internal.h"

namespace segora::host {
namespace {

// The callback carries no user pointer, so the session it serves is kept here.
HostSession* g_current = nullptr;

// Keeps a request on one trace line with its columns intact, as a raw tab or line break in the
// text would split them. Null adds nothing.
void AppendEscaped(std::string* line, const char* text) {
  if (text == nullptr) return;
  for (const char* p = text; *p != '\0'; ++p) {
    switch (*p) {
      case '\r':
        *line += "\\r";
        break;
      case '\n':
        *line += "\\n";
        break;
      case '\t':
        *line += "\\t";
        break;
      default:
        *line += *p;
        break;
    }
  }
}

const char* TextOf(intptr_t data) {
  return reinterpret_cast<const char*>(data);
}

// The detail column of a request; empty when the request has none.
std::string TraceDetail(int32_t code, int32_t value, intptr_t data) {
  std::string detail;
  switch (code) {
    case kCreateTask:
    case kCreateTestTask:
      // A null record leaves the detail empty, so AppendTrace drops the column; the request itself
      // is refused later.
      if (const auto* task = reinterpret_cast<const TaskRecord*>(data)) {
        detail = "bits=" + std::to_string(task->bits) + " width=" + std::to_string(task->width) +
                 " height=" + std::to_string(task->height) +
                 " frames=" + std::to_string(task->frame_count);
      }
      break;
    case kAddImage:
      if (const auto* record = reinterpret_cast<const ImageRecord*>(data)) {
        detail = "index=" + std::to_string(record->index) +
                 " delay=" + std::to_string(record->delay) +
                 " transparent=" + std::to_string(record->transparent);
      }
      break;
    case kProgress:
      // For this request data is the total itself, not a pointer: value 3 with data 10 gives
      // "3/10".
      detail = std::to_string(value) + "/" + std::to_string(static_cast<int32_t>(data));
      break;
    case kAddComment:
    case kStageName:
    case kLoadImageFile:
    case kOpenHelp:
      AppendEscaped(&detail, TextOf(data));
      break;
    default:
      break;
  }
  return detail;
}

// Adds one line: code, name, value and, if there is one, the detail, separated by tabs.
void AppendTrace(HostSession* session, int32_t code, int32_t value, intptr_t data) {
  std::string line =
      std::to_string(code) + "\t" + HostRequestName(code) + "\t" + std::to_string(value);
  const std::string detail = TraceDetail(code, value, data);
  if (!detail.empty()) line += "\t" + detail;
  line += '\n';
  session->trace += line;
}

// The event's stage text points into the session and is valid only until the stage changes, so an
// observer that keeps it must copy it.
void Notify(HostSession* session, int32_t code, int32_t position, int32_t total) {
  if (session->progress_observer == nullptr) return;
  const HostProgressEvent event{code, session->stage.c_str(), position, total};
  session->progress_observer(session->observer_user, event);
}

// The host's own stages: entered with a stage event the first time, then counted.
constexpr const char* kLoadingStage = "Loading";
constexpr const char* kWritingStage = "Writing";

// The first call for "Loading" sends a stage event and then a progress event; further calls send
// progress alone. If the plug-in names a stage of its own in between, the next call enters the
// host's stage again. Without an observer the stage is left as it is.
void HostStage(HostSession* session, const char* stage, int32_t position, int32_t total) {
  if (session->progress_observer == nullptr) return;
  if (session->stage != stage) {
    session->stage = stage;
    Notify(session, kStageName, 0, 0);
  }
  Notify(session, kProgress, position, total);
}

// Gives the 0 that means refusal, so that a handler can record the reason and return in one
// statement.
int32_t Refuse(HostSession* session, const char* why) {
  session->error = why;
  return 0;
}

// Compares addresses, not contents: the plug-in must pass the very record it created the task
// with, and keep it in place until the task is finished.
bool IsOpenTask(const HostSession* session, const TaskRecord* task) {
  return session->task != nullptr && task == session->task;
}

// trace.txt goes with the frames into the task's working folder, so that it takes the
// output's place with them. A task that fails leaves no output, so its trace goes nowhere (but
// to trace_copy).
int WriteFolderTrace(HostSession* session) {
  const std::string& folder = session->output.part_path;
  // With no working folder there is nothing to write, which counts as success.
  if (folder.empty()) return 1;
  return WriteNewFile(folder + "/trace.txt", session->trace.data(), session->trace.size());
}

// Only one task can be open at a time. The session stores the record's address and does not own
// it.
int32_t CreateTaskRequest(HostSession* session, const TaskRecord* task) {
  if (session->refuse_create) return Refuse(session, "the host was told to refuse the task");
  if (task == nullptr) return Refuse(session, "no task record");
  if (session->task != nullptr) return Refuse(session, "a task is already open");
  if (session->output_kind != OutputKind::kNone) {
    // A failure here returns before session->task is set, so no task is open and another may be
    // created.
    if (!BeginTaskOutput(&session->output, session->output_kind, session->output_path, *task,
                         session->options)) {
      return Refuse(session, session->output.error.c_str());
    }
  }
  session->task = task;
  session->add_image_requests = 0;
  ++session->tasks_created;
  HostStage(session, kWritingStage, 0, task->frame_count);
  return 1;
}

// The frame is handed to the output during the call; with no output it is only validated, and no
// progress is sent.
int32_t AddImageRequest(HostSession* session, const TaskRecord* task, const ImageRecord* record) {
  if (!IsOpenTask(session, task)) return Refuse(session, "AddImage names no open task");
  if (record == nullptr) return Refuse(session, "no image record");
  // Requests are numbered from 0 and counted before the refusal test, so refuse_add_image 2
  // refuses the third image and lets the fourth through. The count restarts with each task.
  const int request = session->add_image_requests++;
  if (request == session->refuse_add_image) {
    return Refuse(session, "the host was told to refuse this image");
  }
  if (session->output_kind == OutputKind::kNone) {
    return ValidateHostImage(record->image) ? 1 : Refuse(session, "the frame is not a valid image");
  }
  if (!AddTaskFrame(&session->output, *record))
    return Refuse(session, session->output.error.c_str());
  HostStage(session, kWritingStage, session->add_image_requests, task->frame_count);
  return 1;
}

int32_t AddCommentRequest(HostSession* session, const TaskRecord* task, const char* text) {
  if (!IsOpenTask(session, task)) return Refuse(session, "AddComment names no open task");
  if (session->output_kind == OutputKind::kNone) return 1;
  if (!AddTaskComment(&session->output, text))
    return Refuse(session, session->output.error.c_str());
  return 1;
}

// Closes the task whether it is complete or abandoned. A nonzero complete keeps the output, zero
// discards it.
int32_t FinishTaskRequest(HostSession* session, const TaskRecord* task, int32_t complete) {
  if (!IsOpenTask(session, task)) return Refuse(session, "FinishTask names no open task");
  // Cleared before any step that can fail, so even a failed finish leaves the session ready for a
  // new task, and a second finish is refused.
  session->task = nullptr;
  if (session->output_kind == OutputKind::kNone) {
    if (complete) ++session->tasks_completed;
    return 1;
  }
  int32_t result = 1;
  // The trace has to be in the working folder before FinishTaskOutput completes the output. It
  // already holds the line of this very request, because the callback records a request before
  // answering it.
  if (complete && session->output_kind == OutputKind::kFolder && !WriteFolderTrace(session)) {
    DiscardTaskOutput(&session->output);
    return Refuse(session, "trace.txt cannot be written");
  }
  if (complete) {
    if (FinishTaskOutput(&session->output)) {
      ++session->tasks_completed;
    } else {
      result = Refuse(session, session->output.error.c_str());
    }
  } else {
    DiscardTaskOutput(&session->output);
  }
  return result;
}

// Reads, fits and validates one picture. Returns its handle, or 0 with the reason in the session's
// error.
int32_t LoadImageRequest(HostSession* session, const char* path) {
  LoadFailure failure = LoadFailure::kNone;
  // What fitting will keep of the picture bounds how small it may be decoded.
  DecodeOptions decode = session->decode;
  // A frame of 320 by 240 sets keep_shorter to 320, so that both sides of the decoded picture
  // still cover the frame whichever way it lies. A full frame size takes precedence over max_side,
  // and with FitMode::kNone the decode options stay as they were.
  if (session->fit.width > 0 && session->fit.height > 0) {
    if (session->fit.mode != FitMode::kNone)
      decode.keep_shorter = std::max(session->fit.width, session->fit.height);
  } else if (session->fit.max_side > 0) {
    decode.keep_longer = session->fit.max_side;
  }
  OwnedBlock image(ReadImageFile(path, decode, &failure));
  if (!image) return Refuse(session, DescribeLoadFailure(failure));
  if (session->fit.active()) {
    // FitImage reads the old block before reset replaces it, so the two exist side by side for a
    // moment.
    image.reset(FitImage(image.get(), session->fit));
    if (!image) return Refuse(session, DescribeLoadFailure(LoadFailure::kNoMemory));
  }
  if (!ValidateHostImage(image.get())) return Refuse(session, "the file cannot be read");
  // Counted only after validation, so files that failed do not advance the loading progress.
  ++session->images_loaded;
  HostStage(session, kLoadingStage, session->images_loaded, session->expected_loads);
  // The block now belongs to the caller; on the refusals above it stays with image.
  return static_cast<int32_t>(image.release());
}

// Only create requests carry the task record in data; the add and finish requests take it from the
// callback's task argument.
int32_t Answer(HostSession* session, TaskRecord* task, int32_t code, int32_t value, intptr_t data) {
  switch (code) {
    case kCreateTask:
    case kCreateTestTask:
      return CreateTaskRequest(session, reinterpret_cast<const TaskRecord*>(data));
    case kAddImage:
      return AddImageRequest(session, task, reinterpret_cast<const ImageRecord*>(data));
    case kAddComment:
      return AddCommentRequest(session, task, TextOf(data));
    case kFinishTask:
      return FinishTaskRequest(session, task, value);
    case kLoadImageFile:
      return LoadImageRequest(session, TextOf(data));
    case kStageName:
      // A null name becomes an empty stage.
      session->stage = TextOf(data) != nullptr ? TextOf(data) : "";
      Notify(session, code, 0, 0);
      return 1;
    case kProgress:
      Notify(session, code, value, static_cast<int32_t>(data));
      return 1;
    case kBuildStarting:
      return 1;
    default:
      return Refuse(session, "the reference host does not offer this service");
  }
}

}  // namespace

// The session is not owned and must outlive its time as the current one. Beginning the session
// that is already current changes nothing; a different one is ended first, and the result of that
// is dropped.
void BeginHostSession(HostSession* session) {
  if (g_current != nullptr && g_current != session) static_cast<void>(EndHostSession());
  g_current = session;
}

// Returns 1 when there is no session or no trace copy is wanted, and 0 when the copy cannot be
// written in full.
int EndHostSession() {
  HostSession* session = g_current;
  g_current = nullptr;
  if (session == nullptr) return 1;
  // A task still open at this point was never finished, so its output is discarded rather than
  // kept.
  session->task = nullptr;
  DiscardTaskOutput(&session->output);
  if (session->trace_copy.empty()) return 1;
  std::FILE* f = std::fopen(session->trace_copy.c_str(), "wb");
  if (f == nullptr) return 0;
  const bool written =
      std::fwrite(session->trace.data(), 1, session->trace.size(), f) == session->trace.size();
  // fclose stands first so that the file is closed even after a short write; it can also report an
  // error in data that was still buffered.
  return std::fclose(f) == 0 && written ? 1 : 0;
}

// Null outside BeginHostSession and EndHostSession.
HostSession* CurrentHostSession() {
  return g_current;
}

// Returns 0 for a refusal or when no session is current. Otherwise the value depends on the
// request: an image handle for a load, 1 for the others.
int32_t ReferenceHostCallback(TaskRecord* task, int32_t code, int32_t value, intptr_t data) {
  HostSession* session = g_current;
  if (session == nullptr) return 0;
  // Nothing may unwind into the plug-in, which is built without exceptions.
  try {
    // Recorded before it is answered, so refused and unsupported requests show up in the trace as
    // well.
    AppendTrace(session, code, value, data);
    return Answer(session, task, code, value, data);
  } catch (...) {
    session->error = "out of memory";
    return 0;
  }
}

// Fields not set here stay zero. The callback finds its session through g_current, so a session
// must be begun before the plug-in uses this context.
HostContext MakeHostContext(uint8_t capabilities) {
  HostContext context{};
  context.interface_version = static_cast<uint16_t>(kPluginInterfaceVersion);
  context.callback = ReferenceHostCallback;
  context.capabilities = capabilities;
  return context;
}

// The names go into the trace, so a request code added without an entry here appears there as
// "Unknown". The returned text is static and need not be freed.
const char* HostRequestName(int32_t code) {
  struct Name {
    int32_t code;
    const char* name;
  };
  static const Name kNames[] = {
      {kCreateTask, "CreateTask"},
      {kAddImage, "AddImage"},
      {kAddComment, "AddComment"},
      {kFinishTask, "FinishTask"},
      {kCreateTestTask, "CreateTestTask"},
      {kChooseFiles, "ChooseFiles"},
      {kLoadImageFile, "LoadImageFile"},
      {kOpenHelp, "OpenHelp"},
      {kStageName, "StageName"},
      {kChooseColour, "ChooseColour"},
      {kProgress, "Progress"},
      {kPasteImage, "PasteImage"},
      {kBuildStarting, "BuildStarting"},
  };
  for (const Name& n : kNames) {
    if (n.code == code) return n.name;
  }
  return "Unknown";
}

// Writes the trace as it stands now and leaves the session unchanged, so it can be used while a
// session is still running.
int WriteTraceFile(const HostSession& session, const std::string& path) {
  return WriteNewFile(path, session.trace.data(), session.trace.size());
}

}  // namespace segora::host
