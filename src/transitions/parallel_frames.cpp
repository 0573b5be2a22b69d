// SPDX-License-Identifier: MIT
// The ordered parallel loop over an effect's frames: each frame is made on the pool and kept
// until its turn to join the frame list.
#include "transitions/parallel_frames.h"

#include <memory>
#include <new>

#include "platform/thread_pool.h"

namespace segora {
namespace {

struct FrameRun {
  FrameList* list;
  int32_t delay;
  FrameMaker make;
  const void* user;
  ImageHandle* made;  // frame k until the list owns it
};

void MakeFrame(void* user, int32_t k) {
  auto* run = static_cast<FrameRun*>(user);
  run->made[k] = run->make(run->user, k);
}

int AppendMadeFrame(void* user, int32_t k) {
  auto* run = static_cast<FrameRun*>(user);
  if (run->made[k] == 0 || !AppendFrame(run->list, run->made[k], run->delay)) return 0;
  run->made[k] = 0;
  return 1;
}

}  // namespace

int AppendFramesInParallel(FrameList* list, int32_t count, int32_t delay, FrameMaker make,
                           const void* user, size_t frame_bytes) {
  if (count <= 0) return 1;
  std::unique_ptr<ImageHandle[]> made(new (std::nothrow) ImageHandle[count]());
  if (!made) return 0;
  FrameRun run{list, delay, make, user, made.get()};
  OrderedLoop loop{&run, MakeFrame, AppendMadeFrame};
  loop.item_bytes = frame_bytes;
  const int32_t appended = RunOrdered(count, loop);
  for (int32_t k = 0; k < count; ++k) FreeBlock(made[k]);
  return appended == count ? 1 : 0;
}

}  // namespace segora
