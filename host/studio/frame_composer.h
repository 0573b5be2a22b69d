// SPDX-License-Identifier: MIT
// The frames as a viewer shows them, made when they are wanted: each frame drawn over the one
// before, its transparent pixels keeping what was there. Only a few are held at once (the last
// ones shown, and the canvas to draw the next one on); stepping back starts again from the
// nearest checkpoint, a composed frame kept every kCheckpointEvery frames in a spool on disk.
#pragma once

#include <QByteArray>
#include <QImage>
#include <deque>
#include <map>
#include <utility>

#include "frame_spool.h"
#include "studio_host.h"

namespace studio {

// Draws a packed DIB over canvas (RGB32), its pixels of value transparent (a palette index, or
// 0x00BBGGRR for 24 and 32 bits; -1 none) left as they were. 1, or 0 when dib is no packed DIB
// of a depth the plug-in makes.
[[nodiscard]] int DrawFrameOver(QImage* canvas, const QByteArray& dib, int32_t transparent);

class FrameComposer {
 public:
  static constexpr int kCheckpointEvery = 64;
  static constexpr size_t kCachedFrames = 4;

  explicit FrameComposer(const Animation* animation);
  // Frame index as shown; a null image when index is out of range or its frame cannot be read.
  [[nodiscard]] QImage Compose(int index);

 private:
  QImage Blank() const;
  int Advance();  // draws frame canvas_index_ + 1 onto the canvas

  const Animation* animation_;
  QImage canvas_;
  int canvas_index_ = -1;  // the last frame drawn onto the canvas, -1 none
  std::deque<std::pair<int, QImage>> cache_;
  FrameSpool checkpoints_;
  std::map<int, int> checkpoint_pieces_;  // frame -> piece of the canvas after it
};

}  // namespace studio
