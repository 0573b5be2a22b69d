// Small helpers the effects of the rotate, TV/paintball and blind families share: handing a
// frame to the frame list (freeing it when the list refuses it) and reading a setting within
// the range the advanced dialog allows.
#pragma once

#include <algorithm>
#include <cstdint>

#include "build/records.h"

namespace segora {

// Appends the frame with the delay. On success the list owns it; on failure it is freed here.
[[nodiscard]] inline int EmitFrame(FrameList* list, OwnedBlock& frame, int32_t delay) {
  if (!frame) return 0;
  if (!AppendFrame(list, frame.get(), delay)) {
    frame.reset();
    return 0;
  }
  (void)frame.release();
  return 1;
}

// The still frame every effect starts with: the current image for the pause.
[[nodiscard]] inline int EmitPauseFrame(TransitionContext* context) {
  OwnedBlock frame(DuplicateImage(context->prepared_image));
  return EmitFrame(context->frame_list, frame, context->pause);
}

// Settings arrive from the configuration file unchecked; a step of 0 would never finish and a
// size of 0 would divide by zero, so effects read them within the advanced dialog's range.
inline int32_t SettingInRange(int32_t value, int32_t minimum, int32_t maximum) {
  return std::clamp(value, minimum, maximum);
}

}  // namespace segora
