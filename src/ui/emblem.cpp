// SPDX-License-Identifier: MIT
// The animated emblem: the picture strip blended over the face colour, turned on by timer 99,
// one frame further on every repaint.
#include "resources/bitmaps.h"
#include "settings/settings.h"
#include "ui/dialog_services.h"
#include "ui/draw/items.h"

namespace segora {
namespace {

// The state block a control carries, or 0.
BlockHandle StateBlock(WindowId dialog, int32_t control) {
  uint32_t data = 0;
  if (!GetControlData(dialog, control, &data)) return 0;
  // A block too small for an EmblemState is not taken for one.
  return BlockSize(data) >= sizeof(EmblemState) ? data : 0;
}

// Changes the flag alone: the timer keeps firing while paused, and TickEmblem ignores it.
int SetRunning(WindowId dialog, int32_t control, int32_t running) {
  BlockLock lock(StateBlock(dialog, control));
  if (!lock.ok()) return 0;
  lock.as<EmblemState>()->running = running;
  return 1;
}

}  // namespace

int StartEmblem(WindowId dialog, int32_t control) {
  // Starting again first frees the state and strip of an earlier start; with none there, this does
  // nothing.
  StopEmblem(dialog, control);
  OwnedBlock picture(LoadEmblemStrip());
  int32_t width = 0;
  int32_t height = 0;
  if (!picture || !ImageInfo(picture.get(), &width, &height, nullptr, nullptr) || width <= 0)
    return 0;
  // The frames are width x width; the 2 extra pixels hold the one-pixel border DrawEmblemFrame
  // leaves around them.
  SetControlSize(dialog, control, width + 2, width + 2);
  OwnedBlock strip(BlendOverColour(picture.get(), SystemColour(kColourButtonFace)));
  if (!strip) return 0;
  OwnedBlock state(AllocBlock(kBlockMovable | kBlockZeroInit, sizeof(EmblemState)));
  if (!state) return 0;
  {
    // The frame count is height / width, so a 32 x 320 strip has 10 frames. The inner scope
    // unlocks the block before the control gets its handle.
    BlockLock lock(state.get());
    if (!lock.ok()) return 0;
    *lock.as<EmblemState>() = {strip.get(), 24, 0, height / width, kEmblemTimer, 1};
  }
  if (!SetDialogTimer(dialog, kEmblemTimer, kEmblemPeriodMs)) return 0;
  // Once the control holds the state, StopEmblem is what frees both blocks, hence the releases
  // below. Before that, a failure lets the OwnedBlocks free them.
  if (!SetControlData(dialog, control, state.get())) {
    KillDialogTimer(dialog, kEmblemTimer);
    return 0;
  }
  (void)strip.release();
  (void)state.release();
  return 1;
}

int TickEmblem(WindowId dialog, int32_t control, int32_t timer) {
  if (timer != kEmblemTimer) return 0;
  EmblemState state;
  if (!ReadEmblemState(dialog, control, &state) || state.running == 0) return 0;
  // Asks for a repaint without touching the frame number, which DrawEmblem moves on.
  RepaintControl(dialog, control, 0);
  return 1;
}

int DrawEmblem(WindowId dialog, const OwnerDrawRequest& request) {
  BlockLock lock(StateBlock(dialog, request.control));
  if (!lock.ok()) return 0;
  auto* state = lock.as<EmblemState>();
  if (state->bits > 8) {
    BlockLock strip(state->strip);
    CanvasLock canvas(request);
    // The frame belongs to the textured background, which solid and 256-colour dialogs lack.
    DrawEmblemFrame(canvas.canvas(), request.rect, strip.ok() ? strip.as<DibHeader>() : nullptr,
                    state->frame, g_settings.SolidBackground == 0 && ScreenDepth() > 8,
                    SystemButtonColours());
    // With 10 frames, 9 is followed by 0.
    state->frame = state->frame + 1 >= state->frame_count ? 0 : state->frame + 1;
  }
  return 1;
}

int PauseEmblem(WindowId dialog, int32_t control) {
  return SetRunning(dialog, control, 0);
}

int ResumeEmblem(WindowId dialog, int32_t control) {
  return SetRunning(dialog, control, 1);
}

int StopEmblem(WindowId dialog, int32_t control) {
  const BlockHandle block = StateBlock(dialog, control);
  if (block == 0) return 0;
  KillDialogTimer(dialog, kEmblemTimer);
  {
    BlockLock lock(block);
    // The strip's handle is stored in the state, so it has to be freed before the state block is.
    if (lock.ok()) FreeBlock(lock.as<EmblemState>()->strip);
  }
  FreeBlock(block);
  // Clearing the data keeps later calls from finding the freed handle.
  SetControlData(dialog, control, 0);
  return 1;
}

// Hands out a copy: changing it does not alter the control's state, and its strip handle still
// belongs to that state.
int ReadEmblemState(WindowId dialog, int32_t control, EmblemState* state) {
  BlockLock lock(StateBlock(dialog, control));
  if (!lock.ok()) return 0;
  *state = *lock.as<EmblemState>();
  return 1;
}

}  // namespace segora
