// SPDX-License-Identifier: MIT
// The three push-button looks a host can ask for, drawn in software: the pixels of the face,
// bands and bevels, and where the button's text goes.
#pragma once

#include <cstdint>

#include "ui/draw/canvas.h"

namespace segora {

// The system's button colours (0x00BBGGRR).
struct ButtonColours {
  uint32_t face;
  uint32_t shadow;
  uint32_t highlight;
  uint32_t dark_shadow;
  uint32_t light;
};

// The look a host's button-look value selects: 0 none, 2 and 3 themselves, anything else 1.
[[nodiscard]] int ButtonLookNumber(int32_t look_value);

// Draws look 1, 2 or 3 of a button filling rect, pressed or not, and returns the rectangle the
// button's text is centred in (rect with its bottom raised by 1 pixel, moved by the look's press
// offset). Other look numbers draw nothing and return that rectangle unmoved.
ViewRect DrawButtonLookPixels(const Canvas& canvas, ViewRect rect, int look, bool pressed,
                              const ButtonColours& colours);

}  // namespace segora
