// SPDX-License-Identifier: MIT
// The reference host's answer to the plug-in's requests: one HostCallback and the session
// record it works on.
//
// The callback has no user pointer, so one session is current at a time (BeginHostSession ..
// EndHostSession); without one every request is answered 0. The session holds the output
// choice, switches that make the host refuse for tests, a progress observer, the open task,
// and the trace: one line per request, in order, "code<TAB>name<TAB>value<TAB>detail" where
// the detail is
//   StageName               the stage text
//   Progress                position/total
//   CreateTask, CreateTestTask   bits=B width=W height=H frames=F
//   AddImage                index=I delay=D transparent=T
//   AddComment              the text
//   LoadImageFile           the path
//   OpenHelp                the help reference
// and is left out (the line ends after the value) for every other request. In texts CR, LF and
// TAB are written as \r, \n and \t so that a line stays one line.
//
// Requests answered: CreateTask, AddImage, AddComment, FinishTask, CreateTestTask,
// LoadImageFile, StageName, Progress, BuildStarting. Every other code (file and colour
// choosers, help, clipboard) is answered 0, "cancelled".
#pragma once

#include <string>

#include "image_decode.h"
#include "image_fit.h"
#include "records/host_records.h"
#include "task_writer.h"

namespace segora::host {

// What the observer is told: a new stage (code kStageName, position and total 0) or progress
// in the current stage (code kProgress; position 0 with total 0 ends the display). Besides the
// plug-in's own stages the host reports its two: "Loading" while LoadImageFile requests come in
// (position: pictures read; total: expected_loads, 0 when unknown) and "Writing" from CreateTask
// to FinishTask (frames taken of the task's frame count). These reach the observer only, never
// the trace, which keeps the plug-in's requests.
struct HostProgressEvent {
  int32_t code;
  const char* stage;  // the current stage name, never null
  int32_t position;
  int32_t total;
};
using HostProgressObserver = void (*)(void* user, const HostProgressEvent& event);

struct HostSession {
  // Chosen before the build.
  OutputKind output_kind = OutputKind::kNone;  // kNone: tasks are accepted and dropped
  std::string output_path;
  TaskOptions options;
  DecodeOptions decode;  // how LoadImageFile reads pictures (the matt colour under transparency)
  FitOptions fit;        // and fits them to a size before handing them over
  bool refuse_create = false;  // answer CreateTask and CreateTestTask with 0
  int refuse_add_image = -1;   // answer this AddImage of a task (0-based) with 0; -1 none
  HostProgressObserver progress_observer = nullptr;
  void* observer_user = nullptr;
  int32_t expected_loads = 0;  // how many pictures the run will load, for "Loading"; 0 unknown
  std::string trace_copy;      // when set, the whole trace is written there as the session ends

  // What happened.
  std::string trace;  // the trace lines, each ended by '\n'
  std::string stage;  // the last stage name
  std::string error;  // why the host last refused or failed a request
  int tasks_created = 0;
  int tasks_completed = 0;  // FinishTask 1 with the output written
  int images_loaded = 0;

  // The open task: the plug-in's record (its address names the task) and our writer.
  const TaskRecord* task = nullptr;
  int add_image_requests = 0;  // AddImage requests for the open task so far
  TaskOutput output;
};

// Makes the session current; a session that was current before is ended first.
void BeginHostSession(HostSession* session);
// Ends the current session: a task still open is discarded (a folder output's trace.txt went
// with its frames when the task completed), and the trace is copied to trace_copy when that is
// set. Returns 0 when the copy could not be written, else 1.
[[nodiscard]] int EndHostSession();
[[nodiscard]] HostSession* CurrentHostSession();

// The reference host's HostCallback.
int32_t ReferenceHostCallback(TaskRecord* task, int32_t code, int32_t value, intptr_t data);

// A HostContext as the reference host passes it to PLUGIN16DoBuild: interface 4096, our
// callback, the given capability bits (kCapSupercompress, kCapTrueColour), no button look.
[[nodiscard]] HostContext MakeHostContext(uint8_t capabilities);

// The request's name ("CreateTask", ..., "Unknown").
[[nodiscard]] const char* HostRequestName(int32_t code);
// Writes the session's trace to path; 1 on success.
[[nodiscard]] int WriteTraceFile(const HostSession& session, const std::string& path);

}  // namespace segora::host
