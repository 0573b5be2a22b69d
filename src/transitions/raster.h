// SPDX-License-Identifier: MIT
// The shape rasteriser the effects draw their masks with: filled ellipses inscribed in a box,
// filled polygons (even-odd rule) and rectangles, each with its one-pixel outline.
//
// Coordinates are pixel coordinates with y = 0 the top row; pixel (x, y) has its centre at the
// point (x, y). Coverage rule, the same for every shape:
//
//   1. Interior: a pixel is covered when its centre lies inside the shape or on its boundary.
//   2. Outline: wherever the shape's boundary crosses the centre line of a column, the pixel of
//      that column nearest to the crossing is covered; likewise for rows. For polygon edges this
//      is the usual one-pixel line: one pixel per column for edges at most 45 degrees steep, one
//      per row for steeper edges, both end points included.
//   3. A crossing exactly half-way between two pixels takes the one towards the larger
//      coordinate; for ellipses, which are symmetric by construction, the one towards the
//      centre.
//
// Ellipse: the box runs from (left, top) to (right, bottom) with its right and bottom edges
// exclusive, so it holds the pixels left..right-1 and top..bottom-1. The ellipse is the one
// through the centres of the box's outermost pixels: centre ((left + right - 1) / 2,
// (top + bottom - 1) / 2), semi-axes (right - left - 1) / 2 and (bottom - top - 1) / 2. With the
// outline it touches all four sides of the box, and every row and every column of the box
// covers at least its middle pixel (both middle pixels when the count is even). A box one pixel
// wide or high is a straight line; an empty box (right <= left or bottom <= top) covers nothing.
// A 5 x 3 box gives
//
//     . # # # .
//     # # # # #
//     . # # # .
//
// A filled circle of radius d around (X, Y), as GDI's Ellipse draws it from the box (X - d,
// Y - d) to (X + d, Y + d): FillEllipse(image, X - d, Y - d, X + d, Y + d, colour). It covers the
// 2d columns X - d .. X + d - 1 (its centre lies half a pixel up and left of (X, Y)).
//
// Polygon: the vertices are pixel centres; the polygon closes from the last vertex back to the
// first. The interior follows the even-odd (alternate) rule. Vertex coordinates are expected
// within +-2^28 so that the exact integer arithmetic cannot overflow.
//
// Everything is clipped to the target; shapes may extend beyond it on any side.
#pragma once

#include <cstdint>

#include "image/dib.h"

namespace segora {

struct RasterPoint {
  int32_t x;
  int32_t y;
};

// Receives the covered pixels x0 <= x < x1 of row y, already clipped to the target
// (0 <= y < height, 0 <= x0 < x1 <= width).
using SpanSink = void (*)(void* target, int y, int x0, int x1);

// Reports the ellipse inscribed in the box: at most one span per row, rows from top to bottom,
// never the same pixel twice.
void RasteriseEllipse(int left, int top, int right, int bottom, int clip_width, int clip_height,
                      SpanSink sink, void* target);

// Reports the polygon of count vertices row by row from top to bottom, spans of a row from left
// to right and never the same pixel twice. Returns 0 (having reported nothing) when its scratch
// memory cannot be allocated or locked, 1 otherwise; fewer than one vertex reports nothing.
[[nodiscard]] int RasterisePolygon(const RasterPoint* points, int count, int clip_width,
                                   int clip_height, SpanSink sink, void* target);

// Convenience fills into a locked image of 8, 24 or 32 bits: every covered pixel is written with
// colour as WritePixel takes it (0x00BBGGRR; for 8 bits the low byte is the index). Other depths
// are left unchanged.
void FillEllipse(DibHeader* image, int left, int top, int right, int bottom, uint32_t colour);
[[nodiscard]] int FillPolygon(DibHeader* image, const RasterPoint* points, int count,
                              uint32_t colour);
// The rectangle from (left, top) to (right, bottom), right and bottom edges exclusive.
void FillRectangle(DibHeader* image, int left, int top, int right, int bottom, uint32_t colour);

}  // namespace segora
