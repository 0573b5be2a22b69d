// SPDX-License-Identifier: MIT
// The recording host's answers.
#include "support/recording_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "support/fixtures.h"

namespace segora::testing {
namespace {

// Not owned: the host must outlive its time as the current one.
RecordingHost* g_current = nullptr;

// Every pixel differs, from 0 at (0, 0) to 122 at (3, 2), so a shifted or flipped copy can be told
// apart.
ImageHandle MakeHostImage() {
  return MakeImage24(4, 3, [](int x, int y) { return static_cast<uint32_t>(x * 40 + y); });
}

int32_t LoadImageFile(RecordingHost& h, const char* name) {
  const std::string path = name;
  h.loaded.push_back(path);
  // The path is already recorded, so failed loads are listed too. This return also leaves
  // fail_next_record set for a later load.
  if (h.unloadable.count(path) != 0) return 0;
  if (h.corrupt.count(path) != 0)
    return static_cast<int32_t>(AllocBlock(kBlockMovable | kBlockZeroInit, 16));
  const ImageHandle image = MakeHostImage();
  // Armed only after the image exists, so the image succeeds and the following allocation fails.
  // fail_next_record works once, while fail_record_for acts on every load of its paths.
  if (h.fail_next_record || h.fail_record_for.count(path) != 0) {
    h.fail_next_record = false;
    FailNthAllocation(1);
  }
  return static_cast<int32_t>(image);
}

int32_t ChooseFiles(RecordingHost& h, int32_t value, intptr_t data) {
  h.choose_files_value = value;
  if (h.choices.empty()) return 0;
  const std::string answer = h.choices.front();
  h.choices.erase(h.choices.begin());
  EXPECT_LE(answer.size(), kFileListBufferSize);
  // Copies exactly the answer's bytes and adds no terminator, so an answer must contain any zero
  // bytes its reader needs. The size check above does not stop the test, hence the clamp.
  std::memcpy(reinterpret_cast<char*>(data), answer.data(),
              std::min(answer.size(), kFileListBufferSize));
  return 1;
}

int32_t ChooseColour(RecordingHost& h, intptr_t data) {
  auto* request = reinterpret_cast<ColourRequest*>(data);
  // Stored before the answer is written into the request, so the colour kept is the one that came
  // in. The palette is copied separately because the request only points to it.
  h.colour_requests.push_back(*request);
  h.colour_palettes.emplace_back(request->palette, request->palette + 768);
  if (!h.colour_answer) return 0;
  request->colour = *h.colour_answer;
  return 1;
}

int32_t AddImage(RecordingHost& h, TaskRecord* task, intptr_t data) {
  EXPECT_EQ(task, h.task_pointer);
  const auto* record = reinterpret_cast<const ImageRecord*>(data);
  EXPECT_EQ(record->size, 104u);
  EXPECT_EQ(record->version, 4096u);
  // The callback has already logged this request, so the first AddImage gives 0. Refused ones
  // count as well, so this number can run ahead of frames.size().
  const int add = h.Count(kAddImage) - 1;
  if (add == h.refuse_add) return 0;
  BlockLock lock(record->image);
  if (!lock.ok()) return 0;  // a host that cannot read the frame refuses it
  const auto* dib = lock.as<const DibHeader>();
  HandedFrame f{record->image, dib->bits,     dib->width,          dib->height,
                record->delay, record->index, record->transparent, {}};
  const auto* bytes = reinterpret_cast<const uint8_t*>(dib);
  // Copied while the block is locked, so tests can still compare the bytes after the image is
  // freed.
  f.dib.assign(bytes, bytes + BlockSize(record->image));
  h.frames.push_back(std::move(f));
  return 1;
}

}  // namespace

int RecordingHost::Count(int32_t code) const {
  return static_cast<int>(std::count_if(requests.begin(), requests.end(),
                                        [code](const HostRequest& r) { return r.code == code; }));
}

std::vector<int32_t> RecordingHost::Codes() const {
  std::vector<int32_t> codes;
  for (const HostRequest& r : requests) codes.push_back(r.code);
  return codes;
}

int32_t RecordingCallback(TaskRecord* task, int32_t code, int32_t value, intptr_t data) {
  if (g_current == nullptr) return 0;
  RecordingHost& h = *g_current;
  HostRequest request{code, value, ""};
  if (code == kStageName || code == kAddComment)
    request.detail = reinterpret_cast<const char*>(data);
  if (code == kProgress) request.detail = std::to_string(value) + "/" + std::to_string(data);
  h.requests.push_back(request);
  // Runs after logging but before the switch, so a hook can still change how this very request is
  // answered.
  if (h.on_request) h.on_request(code);
  switch (code) {
    case kOpenHelp:
      h.help.emplace_back(reinterpret_cast<const char*>(data));
      return h.help_result;
    case kChooseFiles:
      return ChooseFiles(h, value, data);
    case kLoadImageFile:
      return LoadImageFile(h, reinterpret_cast<const char*>(data));
    case kPasteImage:
      return h.paste_fails ? 0 : static_cast<int32_t>(MakeHostImage());
    case kChooseColour:
      return ChooseColour(h, data);
    case kBuildStarting:
      if (h.on_build_starting) h.on_build_starting();
      return 1;
    case kCreateTask:
    case kCreateTestTask:
      h.tasks++;
      // The copy keeps the record as it was at creation; the pointer is kept only to compare
      // identity in later requests. Both are set even when the task is refused.
      h.task = *reinterpret_cast<const TaskRecord*>(data);
      h.task_pointer = reinterpret_cast<TaskRecord*>(data);
      return h.refuse_create ? 0 : 1;
    case kAddImage:
      return AddImage(h, task, data);
    case kProgress:
      if (h.stop_at_progress < 0) return 1;
      // With stop_at_progress at 2, the first two requests get 0, the third gets 1 and later ones
      // 0 again.
      return h.Count(kProgress) - 1 == h.stop_at_progress ? 1 : 0;
    case kFinishTask:
      EXPECT_EQ(task, h.task_pointer);
      // Starts from 0 here, so a value still at -1 means no FinishTask arrived. A block size of 0
      // counts as no longer alive.
      h.live_at_finish = 0;
      for (const HandedFrame& f : h.frames) h.live_at_finish += BlockSize(f.image) != 0 ? 1 : 0;
      return 1;
    default:
      return 1;
  }
}

HostContext MakeContext(RecordingHost* host, uint8_t capabilities) {
  g_current = host;
  HostContext context{};
  context.interface_version = 0x1000;
  context.callback = RecordingCallback;
  context.capabilities = capabilities;
  return context;
}

UseRecordingHost::UseRecordingHost(RecordingHost* host) {
  host->context = MakeContext(host);
}

// Clears the pointer rather than restoring an earlier host, so after a nested scope ends the outer
// host is no longer current and requests get 0.
UseRecordingHost::~UseRecordingHost() {
  g_current = nullptr;
}

}  // namespace segora::testing
