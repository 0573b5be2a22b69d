// SPDX-License-Identifier: MIT
// Small helpers the effect families share for emitting frames and reading their settings.
#pragma once

#include <cstdint>

#include "image/dib.h"
#include "image/frame_list.h"

namespace segora {

// Appends the owned frame with the delay. On success the frame list owns the image; on failure
// (or when there is no image) the guard still holds it and frees it. 1 on success, 0 otherwise.
[[nodiscard]] inline int AppendOwnedFrame(FrameList* list, OwnedBlock* frame, int32_t delay) {
  if (!*frame) return 0;
  if (!AppendFrame(list, frame->get(), delay)) return 0;
  (void)frame->release();
  return 1;
}

// The first frame of every effect: the current image itself, shown for the pause.
[[nodiscard]] inline int AppendPauseFrame(TransitionContext* context) {
  OwnedBlock frame(DuplicateImage(context->prepared_image));
  return AppendOwnedFrame(context->frame_list, &frame, context->pause);
}

}  // namespace segora
