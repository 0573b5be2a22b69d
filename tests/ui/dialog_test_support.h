// SPDX-License-Identifier: MIT
// Shared pieces of the dialog tests: the recording host, a driver that plays the user from a
// lambda, and small canvases.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "records/host_records.h"
#include "support/recording_host.h"
#include "ui/draw/canvas.h"
#include "ui/headless/headless_view.h"

namespace segora::testing {

// Plays the user of every modal dialog the view opens with play(view, dialog).
struct Player {
  std::function<void(HeadlessView*, WindowId)> play;
};

inline void PlayerDriver(HeadlessView* view, WindowId dialog, void* user) {
  auto* player = static_cast<Player*>(user);
  if (player->play) player->play(view, dialog);
}

inline void SetPlayer(HeadlessView* view, Player* player) {
  view->driver = PlayerDriver;
  view->driver_user = player;
}

// A 24-bit image of width x height filled with colour, for drawing tests.
inline ImageHandle MakeFilledCanvas(int32_t width, int32_t height, uint32_t colour) {
  ImageHandle image = CreateImage(width, height, nullptr, 24);
  BlockLock lock(image);
  auto* h = lock.as<DibHeader>();
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) WritePixel(h, x, y, colour);
  return image;
}

}  // namespace segora::testing
