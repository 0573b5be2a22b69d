// SPDX-License-Identifier: MIT
// The "None" effect: the current image, shown for the pause, and nothing in between.
#include "image/frame_list.h"
#include "transitions/transition.h"

namespace segora {

int TransitionNone(TransitionContext* context) {
  int32_t width = 0, height = 0;
  int bits = 0;
  uint8_t palette[768];
  if (!ImageInfo(context->prepared_image, &width, &height, &bits, palette)) return 0;
  OwnedBlock frame(CreateImage(width, height, palette, bits));
  if (!frame) return 0;
  {
    BlockLock source(context->prepared_image);
    BlockLock dest(frame.get());
    if (!source.ok() || !dest.ok()) return 0;
    CopyPixelRect(dest.as<DibHeader>(), 0, 0, source.as<const DibHeader>(), 0, 0, width, height);
  }
  if (!AppendFrame(context->frame_list, frame.get(), context->pause)) return 0;
  (void)frame.release();
  return 1;
}

}  // namespace segora
