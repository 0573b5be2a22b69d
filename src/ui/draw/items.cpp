// SPDX-License-Identifier: MIT
// Colour swatches, the tiled background and the emblem frames, in software.
#include "ui/draw/items.h"

#include <algorithm>

namespace segora {

// Paints into a 24-bit canvas, or builds an image for it, with colours and geometry supplied by
// the caller. Rectangles are in client coordinates; the canvas's left and top are subtracted when
// pixels are addressed. The brightness worked out here decides both the swatch text colour and the
// background tint; its weights add up to 255, so white gives exactly 255. The emblem goes through
// two steps: BlendOverColour makes a 24-bit strip, and DrawEmblemFrame then copies one frame of
// it, refusing strips of another depth.
int SwatchBrightness(uint32_t colour) {
  return RedOf(colour) * 77 / 255 + GreenOf(colour) * 150 / 255 + BlueOf(colour) * 28 / 255;
}

// Truncation counts near the limit: grey 128 gives 38 + 75 + 14 = 127 and white text, grey 130
// gives 39 + 76 + 14 = 129 and black.
uint32_t SwatchTextColour(uint32_t swatch) {
  return SwatchBrightness(swatch) <= 128 ? 0xFFFFFFu : 0x000000u;
}

void DrawSoftEdge(const Canvas& canvas, ViewRect r, bool sunken, const ButtonColours& c) {
  // Outer and inner ring; the top and left lines stop one short of the far corner, which the
  // bottom and right lines take.
  const uint32_t outer_lt = sunken ? c.dark_shadow : c.highlight;
  const uint32_t inner_lt = sunken ? c.shadow : c.light;
  const uint32_t outer_rb = sunken ? c.highlight : c.dark_shadow;
  const uint32_t inner_rb = sunken ? c.light : c.shadow;
  for (int ring = 0; ring < 2; ++ring) {
    const ViewRect e = ShrinkRect(r, ring, ring);
    // A rectangle with nothing left for the inner ring keeps just the outer one.
    if (RectIsEmpty(e)) return;
    const uint32_t lt = ring == 0 ? outer_lt : inner_lt;
    const uint32_t rb = ring == 0 ? outer_rb : inner_rb;
    FillCanvasRect(canvas, {e.left, e.top, e.right - 1, e.top + 1}, lt);
    FillCanvasRect(canvas, {e.left, e.top, e.left + 1, e.bottom - 1}, lt);
    FillCanvasRect(canvas, {e.left, e.bottom - 1, e.right, e.bottom}, rb);
    FillCanvasRect(canvas, {e.right - 1, e.top, e.right, e.bottom}, rb);
  }
}

void DrawSwatchPixels(const Canvas& canvas, ViewRect rect, uint32_t swatch, bool pressed,
                      bool focused, const ButtonColours& colours) {
  FillCanvasRect(canvas, rect, colours.face);
  // The edge drawn next covers two of the three columns and rows left out, so a one-pixel line of
  // face colour stays between swatch and edge at the right and bottom.
  FillCanvasRect(canvas, {rect.left, rect.top, rect.right - 3, rect.bottom - 3}, swatch);
  DrawSoftEdge(canvas, rect, pressed, colours);
  if (focused)
    DrawCanvasFocusFrame(canvas, {rect.left + 4, rect.top + 3, rect.right - 4, rect.bottom - 4});
}

uint32_t BackgroundTint(uint32_t face, uint32_t shadow) {
  if (SwatchBrightness(face) <= 200) return face;
  return MakeColour((RedOf(face) + 2 * RedOf(shadow)) / 3,
                    (GreenOf(face) + 2 * GreenOf(shadow)) / 3,
                    (BlueOf(face) + 2 * BlueOf(shadow)) / 3);
}

void TileTexture(const Canvas& canvas, ViewRect area, const DibHeader* texture) {
  if (canvas.image == nullptr || texture == nullptr || texture->width <= 0 ||
      texture->height <= 0 || (texture->bits != 8 && texture->bits != 24))
    return;
  const ViewRect bounds{canvas.left, canvas.top, canvas.left + canvas.image->width,
                        canvas.top + canvas.image->height};
  // Clipping to the canvas keeps the row and pixel addresses below inside the image.
  const ViewRect r = IntersectRect(area, bounds);
  if (RectIsEmpty(r)) return;
  const int32_t tw = texture->width;
  const int32_t th = texture->height;
  // The remainder of a negative number is negative in C++, so n is added back: -1 with n = 8 gives
  // 7.
  auto wrap = [](int32_t v, int32_t n) { return ((v % n) + n) % n; };
  const uint8_t* table = ImageColourTable(texture);  // blue, green, red, 0 quads
  for (int32_t y = r.top; y < r.bottom; ++y) {
    const uint8_t* src = ImageRow(texture, wrap(y, th));
    uint8_t* dst = ImageRow(canvas.image, y - canvas.top) + 3 * (r.left - canvas.left);
    // The texture column comes from the client coordinate, not the canvas one, so separately
    // painted areas join without a seam.
    int32_t tx = wrap(r.left, tw);
    for (int32_t x = r.left; x < r.right; ++x, dst += 3) {
      const uint8_t* p = texture->bits == 8 ? table + 4 * src[tx] : src + 3 * tx;
      dst[0] = p[0];
      dst[1] = p[1];
      dst[2] = p[2];
      if (++tx == tw) tx = 0;
    }
  }
}

ImageHandle BlendOverColour(ImageHandle image, uint32_t colour) {
  BlockLock source(image);
  if (!source.ok()) return 0;
  const auto* s = source.as<DibHeader>();
  if (s->bits != 32) return 0;
  NewImage blended(s->width, s->height, nullptr, 24);
  if (!blended.ok()) return 0;
  auto* d = blended.header();
  const int back[3] = {BlueOf(colour), GreenOf(colour), RedOf(colour)};
  for (int32_t y = 0; y < s->height; ++y) {
    const uint8_t* in = ImageRow(s, y);
    uint8_t* out = ImageRow(d, y);
    for (int32_t x = 0; x < s->width; ++x, in += 4, out += 3) {
      // With alpha 128, channel 200 over 100 gives 100 + 49 = 149.
      const int a = in[3];
      for (int ch = 0; ch < 3; ++ch)
        out[ch] = static_cast<uint8_t>(in[ch] * a / 255 + back[ch] * (255 - a) / 255);
    }
  }
  return blended.release();
}

void DrawEmblemFrame(const Canvas& canvas, ViewRect rect, const DibHeader* strip, int32_t k,
                     bool framed, const ButtonColours& colours) {
  FillCanvasRect(canvas, rect, colours.face);
  if (framed) FrameCanvasRect(canvas, rect, colours.shadow);
  if (canvas.image == nullptr || strip == nullptr || strip->bits != 24) return;
  const int32_t size = strip->width;
  // The 64-bit product cannot overflow. In a 32 x 96 strip frame 2 ends at 96 and is drawn; frame
  // 3 would end at 128 and leaves the bare background.
  if (size <= 0 || k < 0 || int64_t{k} * size + size > strip->height) return;
  CopyPixelRect(canvas.image, rect.left + 1 - canvas.left, rect.top + 1 - canvas.top, strip, 0,
                k * size, size, size);
}

}  // namespace segora
