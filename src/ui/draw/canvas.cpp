// SPDX-License-Identifier: MIT
// Clipped drawing primitives on 24-bit canvases, on row pointers.
#include "ui/draw/canvas.h"

#include <algorithm>
#include <cassert>

namespace segora {
namespace {

// The part of rect (client coordinates) that lies on the canvas, in canvas pixel coordinates.
ViewRect ClipToCanvas(const Canvas& canvas, const ViewRect& rect) {
  // Dereferences the image without a test, so callers must have ruled out a null one. With a 50 by
  // 30 image at client point (10, 20), {5, 25, 100, 26} becomes {-5, 5, 90, 6} and is then cut to
  // {0, 5, 50, 6}.
  const DibHeader* h = canvas.image;
  const ViewRect bounds{0, 0, h->width, h->height};
  return IntersectRect(OffsetRect(rect, -canvas.left, -canvas.top), bounds);
}

// Writes without any bounds check: x0 and x1 must already be clipped to the row. x1 is exclusive,
// and nothing is written when x0 is not below x1.
void FillRow(uint8_t* row, int32_t x0, int32_t x1, uint32_t colour) {
  // The colour word has red in its lowest byte while the pixel stores blue first, hence the
  // reversed order.
  const auto blue = static_cast<uint8_t>(colour >> 16);
  const auto green = static_cast<uint8_t>(colour >> 8);
  const auto red = static_cast<uint8_t>(colour);
  for (uint8_t* p = row + 3 * x0; p < row + 3 * x1; p += 3) {
    p[0] = blue;
    p[1] = green;
    p[2] = red;
  }
}

// Channel value of line i of n from first to second, as the gradients define it.
int GradientChannel(int first, int second, int32_t i, int32_t n) {
  // n must be positive, which the gradient loops ensure by not running otherwise. From 0 to 255
  // over 4 lines the step is 63.75 and the values are 0, 63, 127 and 191.
  const double step = static_cast<double>(second - first) / static_cast<double>(n);
  return static_cast<int>(first + step * i);
}

uint32_t GradientColour(uint32_t first, uint32_t second, int32_t i, int32_t n) {
  return MakeColour(GradientChannel(RedOf(first), RedOf(second), i, n),
                    GradientChannel(GreenOf(first), GreenOf(second), i, n),
                    GradientChannel(BlueOf(first), BlueOf(second), i, n));
}

}  // namespace

// Takes the request rectangle's corner as origin, so callers can keep drawing in client
// coordinates. The image pointer refers to the locked block and must not be used after this object
// is gone.
CanvasLock::CanvasLock(const OwnerDrawRequest& request)
    : lock_(request.canvas), canvas_{nullptr, request.rect.left, request.rect.top} {
  if (lock_.ok() && lock_.as<DibHeader>()->bits == 24) canvas_.image = lock_.as<DibHeader>();
}

ViewRect IntersectRect(const ViewRect& a, const ViewRect& b) {
  ViewRect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
             std::min(a.bottom, b.bottom)};
  // Rectangles that miss each other would otherwise give inverted edges. Those that merely touch,
  // such as {0, 0, 10, 10} and {10, 0, 20, 10}, share no pixel and also give all zeros.
  if (RectIsEmpty(r)) r = {0, 0, 0, 0};
  return r;
}

uint32_t CanvasPixel(const Canvas& canvas, int32_t x, int32_t y) {
  if (canvas.image == nullptr) return kNoPixel;
  return ReadPixel(canvas.image, x - canvas.left, y - canvas.top);
}

void SetCanvasPixel(const Canvas& canvas, int32_t x, int32_t y, uint32_t colour) {
  if (canvas.image == nullptr) return;
  // The mask drops the unused top byte, so just the three channels are passed on.
  WritePixel(canvas.image, x - canvas.left, y - canvas.top, colour & 0xFFFFFFu);
}

void FillCanvasRect(const Canvas& canvas, ViewRect rect, uint32_t colour) {
  if (canvas.image == nullptr) return;
  // Clipping once per rectangle is what allows FillRow to write without tests. An empty or fully
  // outside rectangle becomes empty here and the loop does not run.
  const ViewRect r = ClipToCanvas(canvas, rect);
  for (int32_t y = r.top; y < r.bottom; ++y)
    FillRow(ImageRow(canvas.image, y), r.left, r.right, colour);
}

void FillCanvasRectExcept(const Canvas& canvas, ViewRect outer, ViewRect inner, uint32_t colour) {
  // Cutting inner to outer first keeps the strips below from reaching outside outer. With outer
  // {0, 0, 10, 10} and inner {3, 4, 20, 6} the hole is {3, 4, 10, 6}, and the strip to its right
  // is empty.
  const ViewRect hole = IntersectRect(outer, inner);
  if (RectIsEmpty(hole)) {
    FillCanvasRect(canvas, outer, colour);
    return;
  }
  FillCanvasRect(canvas, {outer.left, outer.top, outer.right, hole.top}, colour);
  FillCanvasRect(canvas, {outer.left, hole.bottom, outer.right, outer.bottom}, colour);
  // The side strips span just the hole's height, since the two strips above already cover the full
  // width. No pixel is painted twice.
  FillCanvasRect(canvas, {outer.left, hole.top, hole.left, hole.bottom}, colour);
  FillCanvasRect(canvas, {hole.right, hole.top, outer.right, hole.bottom}, colour);
}

void FrameCanvasRect(const Canvas& canvas, ViewRect rect, uint32_t colour) {
  // Needed because the strips are built from single edges: {5, 0, 5, 10} has no width, yet its
  // left strip {5, 0, 6, 10} would paint a column.
  if (RectIsEmpty(rect)) return;
  FillCanvasRect(canvas, {rect.left, rect.top, rect.right, rect.top + 1}, colour);
  FillCanvasRect(canvas, {rect.left, rect.bottom - 1, rect.right, rect.bottom}, colour);
  FillCanvasRect(canvas, {rect.left, rect.top, rect.left + 1, rect.bottom}, colour);
  FillCanvasRect(canvas, {rect.right - 1, rect.top, rect.right, rect.bottom}, colour);
}

void FillVerticalGradient(const Canvas& canvas, ViewRect rect, uint32_t first, uint32_t second) {
  // Counted from the unclipped rectangle, so a line keeps its colour when part of the gradient
  // lies off the canvas.
  const int32_t n = rect.bottom - rect.top;
  for (int32_t i = 0; i < n; ++i)
    FillCanvasRect(canvas, {rect.left, rect.top + i, rect.right, rect.top + i + 1},
                   GradientColour(first, second, i, n));
}

void FillHorizontalGradient(const Canvas& canvas, ViewRect rect, uint32_t first, uint32_t second) {
  const int32_t n = rect.right - rect.left;
  for (int32_t i = 0; i < n; ++i)
    FillCanvasRect(canvas, {rect.left + i, rect.top, rect.left + i + 1, rect.bottom},
                   GradientColour(first, second, i, n));
}

void DrawCanvasPolyline(const Canvas& canvas, const CanvasPoint* points, int count,
                        uint32_t colour) {
  for (int i = 0; i + 1 < count; ++i) {
    const CanvasPoint a = points[i];
    const CanvasPoint b = points[i + 1];
    assert(a.x == b.x || a.y == b.y);
    // Where assert is compiled out, this skips slanted segments. The loop below ends only when
    // both coordinates match, and unit steps from (0, 0) towards (3, 1) would never get there.
    if (a.x != b.x && a.y != b.y) continue;
    const int32_t dx = b.x > a.x ? 1 : (b.x < a.x ? -1 : 0);
    const int32_t dy = b.y > a.y ? 1 : (b.y < a.y ? -1 : 0);
    // Stopping before b lets the next segment draw the shared point. (0, 0), (3, 0), (3, 2) paints
    // three pixels of the row, then (3, 0) and (3, 1). Two equal points paint nothing.
    for (CanvasPoint p = a; p.x != b.x || p.y != b.y; p.x += dx, p.y += dy)
      SetCanvasPixel(canvas, p.x, p.y, colour);
  }
}

// Inversion undoes itself, so a second call with the same rectangle removes the frame, provided
// the pixels have not changed in between.
void DrawCanvasFocusFrame(const Canvas& canvas, ViewRect rect) {
  if (RectIsEmpty(rect)) return;
  // Walk the frame once around; every other pixel of the walk is inverted.
  int32_t step = 0;
  // step advances even for pixels off the canvas, so clipping does not shift the dots. A 4 by 3
  // rectangle has a walk of 10 pixels, of which 5 are inverted.
  auto invert = [&](int32_t x, int32_t y) {
    if ((step++ & 1) == 0) {
      const uint32_t c = CanvasPixel(canvas, x, y);
      if (c != kNoPixel) SetCanvasPixel(canvas, x, y, c ^ 0xFFFFFFu);
    }
  };
  for (int32_t x = rect.left; x < rect.right; ++x) invert(x, rect.top);
  for (int32_t y = rect.top + 1; y < rect.bottom; ++y) invert(rect.right - 1, y);
  // In a rectangle one row high the bottom row is the top row. Walking it again could invert
  // pixels back, and the same holds for the left side of a single column.
  if (rect.bottom - 1 > rect.top)
    for (int32_t x = rect.right - 2; x >= rect.left; --x) invert(x, rect.bottom - 1);
  if (rect.right - 1 > rect.left)
    for (int32_t y = rect.bottom - 2; y > rect.top; --y) invert(rect.left, y);
}

void CopyImageToCanvas(const Canvas& canvas, int32_t x, int32_t y, const DibHeader* image) {
  // Source pixels are copied without conversion, so an image of another depth is refused.
  if (canvas.image == nullptr || image == nullptr || image->bits != 24) return;
  CopyPixelRect(canvas.image, x - canvas.left, y - canvas.top, image, 0, 0, image->width,
                image->height);
}

}  // namespace segora
