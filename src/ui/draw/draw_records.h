// SPDX-License-Identifier: MIT
// What an owner-drawn item is drawn from: its rectangle and the request a view makes to draw
// it. Kept here, below the view interface, so the software drawing needs nothing of the
// dialogs or the views.
#pragma once

#include <cstdint>

#include "image/dib.h"

namespace segora {

struct ViewRect {
  int32_t left, top, right, bottom;  // pixels; right and bottom exclusive
};

// Owner-draw item states (bits of OwnerDrawRequest::state).
inline constexpr uint32_t kDrawSelected = 0x0001;
inline constexpr uint32_t kDrawDisabled = 0x0004;
inline constexpr uint32_t kDrawFocus = 0x0010;

// A request to draw one owner-drawn item (a list entry, a swatch, the emblem). The logic draws
// into canvas, a 24-bit image of the rectangle's size that the view provides and then shows at
// rect; text is left to the view.
struct OwnerDrawRequest {
  int32_t control;
  int32_t item;    // list entry index, 0 for buttons, -1 for an empty list
  uint32_t state;  // kDraw* bits
  ViewRect rect;   // in the control's client coordinates
  ImageHandle canvas;
};

}  // namespace segora
