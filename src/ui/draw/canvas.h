// SPDX-License-Identifier: MIT
// The software canvas that owner-drawn items are drawn into: a locked 24-bit image standing for
// a rectangle of a control's client area, and the few drawing primitives the dialogs need
// (fills, frames, gradients, axis-aligned lines, image copies), all clipped to the canvas.
#pragma once

#include <cstdint>

#include "image/dib.h"
#include "ui/draw/draw_records.h"

namespace segora {

// Pixel (0, 0) of image is the client point (left, top); every coordinate the primitives take
// is a client coordinate. image may be null: then nothing is drawn.
struct Canvas {
  DibHeader* image;  // 24 bits per pixel
  int32_t left;
  int32_t top;
};

// Locks an owner-draw request's canvas for the lifetime of the guard. canvas() has a null image
// when the request carries none, the block cannot be locked or it is not a 24-bit image.
class CanvasLock {
 public:
  explicit CanvasLock(const OwnerDrawRequest& request);
  CanvasLock(const CanvasLock&) = delete;
  CanvasLock& operator=(const CanvasLock&) = delete;
  [[nodiscard]] const Canvas& canvas() const { return canvas_; }

 private:
  BlockLock lock_;
  Canvas canvas_;
};

[[nodiscard]] inline bool RectIsEmpty(const ViewRect& r) {
  return r.right <= r.left || r.bottom <= r.top;
}
// r moved inwards by dx at left and right and dy at top and bottom (negative values grow it).
[[nodiscard]] inline ViewRect ShrinkRect(const ViewRect& r, int32_t dx, int32_t dy) {
  return {r.left + dx, r.top + dy, r.right - dx, r.bottom - dy};
}
[[nodiscard]] inline ViewRect OffsetRect(const ViewRect& r, int32_t dx, int32_t dy) {
  return {r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
}
[[nodiscard]] ViewRect IntersectRect(const ViewRect& a, const ViewRect& b);

// Colour of a pixel (0x00BBGGRR), kNoPixel outside the canvas.
[[nodiscard]] uint32_t CanvasPixel(const Canvas& canvas, int32_t x, int32_t y);
void SetCanvasPixel(const Canvas& canvas, int32_t x, int32_t y, uint32_t colour);

// Fills the rectangle (right and bottom exclusive).
void FillCanvasRect(const Canvas& canvas, ViewRect rect, uint32_t colour);
// Fills outer except the part covered by inner.
void FillCanvasRectExcept(const Canvas& canvas, ViewRect outer, ViewRect inner, uint32_t colour);
// A 1-pixel frame on the rectangle's outermost pixels.
void FrameCanvasRect(const Canvas& canvas, ViewRect rect, uint32_t colour);

// Gradients from first to second: line i of n (rows for vertical, columns for horizontal) takes
// each channel first + i x (second - first) / n, computed in double precision and truncated.
void FillVerticalGradient(const Canvas& canvas, ViewRect rect, uint32_t first, uint32_t second);
void FillHorizontalGradient(const Canvas& canvas, ViewRect rect, uint32_t first, uint32_t second);

struct CanvasPoint {
  int32_t x, y;
};
// Lines from point to point, each drawn without its end point (so the last point of the
// sequence is left out). Only horizontal and vertical segments are drawn.
void DrawCanvasPolyline(const Canvas& canvas, const CanvasPoint* points, int count,
                        uint32_t colour);
// Inverts every other pixel along the rectangle's outermost pixels (a dotted focus frame).
void DrawCanvasFocusFrame(const Canvas& canvas, ViewRect rect);

// Copies a 24-bit image at its own size with its top-left corner at client point (x, y).
void CopyImageToCanvas(const Canvas& canvas, int32_t x, int32_t y, const DibHeader* image);

// Colour channels of a 0x00BBGGRR word.
[[nodiscard]] inline int RedOf(uint32_t c) {
  return static_cast<int>(c & 0xFF);
}
[[nodiscard]] inline int GreenOf(uint32_t c) {
  return static_cast<int>((c >> 8) & 0xFF);
}
[[nodiscard]] inline int BlueOf(uint32_t c) {
  return static_cast<int>((c >> 16) & 0xFF);
}
[[nodiscard]] inline uint32_t MakeColour(int red, int green, int blue) {
  return static_cast<uint32_t>(red) | static_cast<uint32_t>(green) << 8 |
         static_cast<uint32_t>(blue) << 16;
}

}  // namespace segora
