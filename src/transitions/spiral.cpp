// SPDX-License-Identifier: MIT
// "Spiral in" and "Spiral out": the moving image turns counter-clockwise by one angle step per
// frame and grows from (or shrinks to) the centre in proportion to the angle.
#include <algorithm>
#include <cstring>
#include <iterator>

#include "settings/settings.h"
#include "transitions/effect_frames.h"
#include "transitions/parallel_frames.h"
#include "transitions/rotate.h"
#include "transitions/scale.h"
#include "transitions/transition.h"

namespace segora {
namespace {

// Angle steps the TransitionSpiralStep choice selects; every one divides 360.
constexpr int32_t kSpiralSteps[] = {1, 2, 3, 4, 5, 6, 8, 9, 10, 12, 15, 20, 24, 30, 40, 45, 60};
constexpr int32_t kSpiralStepCount = static_cast<int32_t>(std::size(kSpiralSteps));

// An 8-bit grey-ramp image with every pixel 255: turned with the moving image it tells how much
// of the turned image covers the background.
ImageHandle CreateOpaqueMask(int32_t width, int32_t height) {
  uint8_t grey[768];
  for (int i = 0; i < 256; ++i) {
    grey[3 * i] = grey[3 * i + 1] = grey[3 * i + 2] = static_cast<uint8_t>(i);
  }
  NewImage mask(width, height, grey, 8);
  if (!mask.ok()) return 0;
  auto* h = mask.header();
  std::memset(ImagePixels(h), 255, h->image_size);
  return mask.release();
}

ImageHandle TurnImage(ImageHandle image, int32_t angle, bool shear) {
  return shear ? ShearRotateImage(image, static_cast<float>(angle), 0, 0)
               : RotateImage(image, angle, 0);
}

// The turned, scaled opaque mask. The shear engine turns it as a 24-bit grey image; the direct
// engine turns the 8-bit mask as it is.
ImageHandle TurnMask(ImageHandle mask, int32_t percent, int32_t angle, bool shear) {
  OwnedBlock scaled(ScaleImage(mask, percent, percent));
  if (!scaled) return 0;
  if (!shear) return RotateImage(scaled.get(), angle, 0);
  OwnedBlock deep(ConvertTo24(scaled.get()));
  if (!deep) return 0;
  scaled.reset();
  return ShearRotateImage(deep.get(), static_cast<float>(angle), 0, 0);
}

// The frames of one spiral: frame k turns the moving picture by (k + 1) steps.
struct SpiralRun {
  ImageHandle moving, background, mask;
  int32_t step;
  bool inward, shear;
};

ImageHandle MakeSpiralFrame(const void* user, int32_t k) {
  const auto* run = static_cast<const SpiralRun*>(user);
  const int32_t angle = (k + 1) * run->step;
  const int32_t percent = run->inward ? angle * 100 / 360 : (359 - angle) * 100 / 360;
  OwnedBlock turned;
  {
    OwnedBlock scaled(ScaleImage(run->moving, percent, percent));
    if (!scaled) return 0;
    turned.reset(TurnImage(scaled.get(), angle, run->shear));
    if (!turned) return 0;
  }
  OwnedBlock turned_mask(TurnMask(run->mask, percent, angle, run->shear));
  if (!turned_mask) return 0;
  return CompositeWithMask(run->background, turned.get(), turned_mask.get());
}

int RunSpiral(TransitionContext* context, bool inward) {
  if (!AppendPauseFrame(context)) return 0;
  // The choice index reaches us unchecked from the configuration file; it must stay a row of
  // the step table.
  const int32_t step =
      kSpiralSteps[std::clamp(g_settings.TransitionSpiralStep, 0, kSpiralStepCount - 1)];
  const bool shear = g_settings.TransitionSpiralShear == 1;
  const ImageHandle moving = inward ? context->next_image : context->prepared_image;
  const ImageHandle background = inward ? context->prepared_image : context->next_image;
  int32_t width = 0, height = 0;
  if (!ImageInfo(context->next_image, &width, &height, nullptr, nullptr)) return 0;
  // One opaque mask serves every frame: it is only read.
  OwnedBlock mask(CreateOpaqueMask(width, height));
  if (!mask) return 0;

  // Each frame depends on its angle alone.
  const SpiralRun run{moving, background, mask.get(), step, inward, shear};
  int32_t frames = 0;
  for (int32_t angle = step; angle < 360 - step; angle += step) ++frames;
  // A frame makes the scaled and the turned picture, the turned mask and itself.
  const size_t frame_bytes = 4 * ImageBlockSize(width, height, 24);
  return AppendFramesInParallel(context->frame_list, frames, context->delay, MakeSpiralFrame, &run,
                                frame_bytes);
}

}  // namespace

int TransitionSpiralIn(TransitionContext* context) {
  return RunSpiral(context, true);
}
int TransitionSpiralOut(TransitionContext* context) {
  return RunSpiral(context, false);
}

}  // namespace segora
