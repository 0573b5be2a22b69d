// SPDX-License-Identifier: MIT
// The pixels of the dialogs' other owner-drawn items: colour swatch buttons, the tiled
// background texture and the emblem's frames.
#pragma once

#include <cstdint>

#include "image/dib.h"
#include "ui/draw/button_looks.h"
#include "ui/draw/canvas.h"

namespace segora {

// ---- Colour swatches ------------------------------------------------------------------------

// Brightness of a colour as the swatch text colour is chosen by: r x 77 / 255 + g x 150 / 255 +
// b x 28 / 255, each term truncated.
[[nodiscard]] int SwatchBrightness(uint32_t colour);
// White for a brightness of 128 or less, black otherwise.
[[nodiscard]] uint32_t SwatchTextColour(uint32_t swatch);
// The whole rectangle in the face colour, the swatch colour over it except the last 3 columns
// and rows, a soft 2-pixel edge (raised, sunken when pressed) and, when focused, a dotted frame
// 4 pixels in from left and right, 3 from the top and 4 from the bottom.
void DrawSwatchPixels(const Canvas& canvas, ViewRect rect, uint32_t swatch, bool pressed,
                      bool focused, const ButtonColours& colours);
// A soft 2-pixel 3-D edge on the rectangle's outermost pixels.
void DrawSoftEdge(const Canvas& canvas, ViewRect rect, bool sunken, const ButtonColours& colours);

// ---- Background -----------------------------------------------------------------------------

// The colour the texture is tinted with: the face colour, or (face + 2 x shadow) / 3 channel by
// channel when the face's brightness exceeds 200.
[[nodiscard]] uint32_t BackgroundTint(uint32_t face, uint32_t shadow);
// Tiles an 8-bit (through its colour table) or 24-bit texture over area, the tiles aligned on
// the client area's origin.
void TileTexture(const Canvas& canvas, ViewRect area, const DibHeader* texture);

// ---- Emblem ---------------------------------------------------------------------------------

// New 24-bit image of a 32-bit image with alpha laid over colour: each channel c x a / 255 +
// colour x (255 - a) / 255, each term truncated. 0 when the source is not 32-bit, cannot be
// locked or memory runs out.
[[nodiscard]] ImageHandle BlendOverColour(ImageHandle image, uint32_t colour);
// Draws frame k of a strip of square frames (width x width, stacked from the top) 1 pixel in
// from rect's top-left corner, over the face colour, with a 1-pixel shadow frame on rect when
// framed.
void DrawEmblemFrame(const Canvas& canvas, ViewRect rect, const DibHeader* strip, int32_t k,
                     bool framed, const ButtonColours& colours);

}  // namespace segora
