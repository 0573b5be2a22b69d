// SPDX-License-Identifier: MIT
// The host side of the protocol for the tests: one recording host. Its callback records every
// request in order with what it carried, answers from the tables a test fills in, and keeps
// the task and every frame handed over, byte for byte.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "image/dib.h"
#include "records/host_records.h"

namespace segora::testing {

// One request as it arrived. detail: the stage name, "position/total" of a Progress, the text
// of an AddComment; empty for the others.
struct HostRequest {
  int32_t code;
  int32_t value;
  std::string detail;
};

// One AddImage as it arrived, with a copy of the whole packed DIB.
struct HandedFrame {
  ImageHandle image;
  int bits;
  int width, height;
  int32_t delay;
  int32_t index;
  int32_t transparent;
  std::vector<uint8_t> dib;
};

struct RecordingHost {
  HostContext context{};  // filled in by UseRecordingHost

  // ---- What it was asked ----------------------------------------------------------------------
  std::vector<HostRequest> requests;                  // every request, in order
  std::vector<std::string> loaded;                    // paths of LoadImageFile requests, in order
  std::vector<std::string> help;                      // OpenHelp references
  std::vector<ColourRequest> colour_requests;         // ChooseColour requests as they arrived
  std::vector<std::vector<uint8_t>> colour_palettes;  // the 768 bytes each request pointed to
  int32_t choose_files_value = 0;                     // value argument of the last ChooseFiles
  int tasks = 0;                                      // CreateTask and CreateTestTask
  TaskRecord task{};                   // the last task record asked for, as it arrived
  TaskRecord* task_pointer = nullptr;  // where it lives: AddImage and FinishTask must name it
  std::vector<HandedFrame> frames;     // the frames accepted, in order
  int live_at_finish = -1;             // handed-over image blocks still alive at FinishTask

  // ---- How it answers -------------------------------------------------------------------------
  std::vector<std::string> choices;  // ChooseFiles answers, used in turn; none left: returns 0
  std::set<std::string> unloadable;  // LoadImageFile returns 0 for these
  std::set<std::string> corrupt;     // LoadImageFile returns a block that is no image
  bool paste_fails = false;
  std::optional<uint32_t> colour_answer;  // ChooseColour's choice; none: the user cancels
  int32_t help_result = 1;
  bool refuse_create = false;  // CreateTask and CreateTestTask return 0
  int refuse_add = -1;         // the 0-based AddImage that returns 0
  // The 0-based Progress answered 1 (a host with CapCancel asks to stop there), every other
  // Progress 0; -1: every Progress is answered 1, as hosts that ignore the answer may.
  int stop_at_progress = -1;
  // Fails the allocation after the next host image is made, or after the image of one of these
  // paths (so the entry's record block fails).
  bool fail_next_record = false;
  std::set<std::string> fail_record_for;
  std::function<void()> on_build_starting;
  std::function<void(int32_t code)> on_request;  // called for every request, before answering

  [[nodiscard]] int Count(int32_t code) const;
  [[nodiscard]] std::vector<int32_t> Codes() const;
};

// The callback of every test host: answers for the current host (0 to everything when there
// is none). It has no user pointer, so the current host is process-wide.
int32_t RecordingCallback(TaskRecord* task, int32_t code, int32_t value, intptr_t data);

// Makes host the current one and returns the HostContext of a host generation 16 with the
// given capability bits.
HostContext MakeContext(RecordingHost* host, uint8_t capabilities = 0);

// Makes host the current one for a scope and fills in its context (no capabilities).
class UseRecordingHost {
 public:
  explicit UseRecordingHost(RecordingHost* host);
  ~UseRecordingHost();
  UseRecordingHost(const UseRecordingHost&) = delete;
  UseRecordingHost& operator=(const UseRecordingHost&) = delete;
};

}  // namespace segora::testing
