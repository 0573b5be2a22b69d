// SPDX-License-Identifier: MIT
// The pictures the dialogs use, made by the project: the background texture (bitmap 7012), the
// emblem's picture strip (data resource 9001) and the drag cursor (cursor 6001).
#pragma once

#include <cstdint>

#include "image/dib.h"

namespace segora {

// 7012: 256 x 256 pixels, 8 bits per pixel, 256 palette colours; a soft grey grain around mid
// grey, so that tinting it by (colour - 128) lands near the colour. Tiles without seams.
inline constexpr int32_t kBackgroundTextureId = 7012;
inline constexpr int32_t kBackgroundTextureSize = 256;
// A new image holding the texture (the caller owns it), 0 when memory runs out.
[[nodiscard]] ImageHandle LoadBackgroundTexture();

// 9001: 50 x 1800 pixels, 32 bits with alpha, 36 square frames stacked from the top: the
// emblem turning once around.
inline constexpr int32_t kEmblemStripId = 9001;
inline constexpr int32_t kEmblemFrameSize = 50;
inline constexpr int32_t kEmblemFrameCount = 36;
// A new image holding the strip (the caller owns it), 0 when memory runs out.
[[nodiscard]] ImageHandle LoadEmblemStrip();

// 6001: the cursor shown while an entry of the image list is dragged. Each row is a text of
// width characters: '.' transparent, '#' black, 'o' white.
inline constexpr int32_t kDragCursorId = 6001;
struct CursorResource {
  int32_t id;
  int32_t width, height;
  int32_t hot_x, hot_y;
  const char* const* rows;
};
extern const CursorResource kDragCursor;

}  // namespace segora
