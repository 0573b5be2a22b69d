// SPDX-License-Identifier: MIT
// Scan conversion of ellipses, even-odd polygons and rectangles into spans, and the fills that
// write those spans into images. The coverage rule is described in raster.h.
#include "transitions/raster.h"

#include <algorithm>
#include <cmath>

namespace segora {
namespace {

// Floor and ceiling of n / d for d > 0, exact for all int64 values.
int64_t FloorDiv(int64_t n, int64_t d) {
  int64_t q = n / d;
  if ((n % d != 0) && (n < 0)) --q;
  return q;
}
int64_t CeilDiv(int64_t n, int64_t d) {
  return -FloorDiv(-n, d);
}

// Clips a span to the target and hands it on.
void EmitClipped(SpanSink sink, void* target, int y, int64_t x0, int64_t x1, int clip_width) {
  x0 = std::max<int64_t>(x0, 0);
  x1 = std::min<int64_t>(x1, clip_width);
  if (x0 < x1) sink(target, y, static_cast<int>(x0), static_cast<int>(x1));
}

// ---- Ellipse ---------------------------------------------------------------------------------

struct EllipseGeometry {
  int64_t left;
  int64_t cx2, cy2;     // twice the centre, always whole numbers
  int64_t centre_left;  // left one of the middle column(s)
  int64_t centre_top;   // upper one of the middle row(s)
  double cx, cy, a, b;
};

// Topmost row column x covers (x in the left half): the row nearest to where the curve crosses
// the column's centre line, ties towards the centre, but never below the middle row(s).
int64_t ColumnTop(const EllipseGeometry& g, int64_t x) {
  const double dx = (g.cx - static_cast<double>(x)) / g.a;
  const double f = g.b * std::sqrt(std::max(0.0, 1.0 - dx * dx));
  const auto top = static_cast<int64_t>(std::floor(g.cy - f + 0.5));
  return std::min(top, g.centre_top);
}

// Leftmost pixel of row y (y in the upper half, inside the box).
int64_t RowLeft(const EllipseGeometry& g, int64_t y) {
  const double dy = (g.cy - static_cast<double>(y)) / g.b;
  const double e = g.a * std::sqrt(std::max(0.0, 1.0 - dy * dy));
  // Centre inside, or the pixel nearest the row crossing (ties towards the centre), and at
  // least the middle column(s).
  int64_t left = std::min(static_cast<int64_t>(std::floor(g.cx - e + 0.5)), g.centre_left);
  // Columns whose top reaches this row: ColumnTop grows outwards from the middle, so they form
  // a run ending at the middle column; find its left end by bisection.
  int64_t lo = g.left, hi = g.centre_left + 1;  // answer in [lo, hi]; hi means "none"
  while (lo < hi) {
    const int64_t mid = lo + (hi - lo) / 2;
    if (ColumnTop(g, mid) <= y) {
      hi = mid;
    } else {
      lo = mid + 1;
    }
  }
  return std::min(left, lo);
}

// ---- Polygon ---------------------------------------------------------------------------------

struct Crossing {
  int64_t num;
  int64_t den;  // > 0
};

struct Span {
  int64_t x0, x1;
};

// Exact a < b for fractions with positive denominators: whole parts first, then the remainders,
// whose cross products stay within 64 bits.
bool CrossingLess(const Crossing& a, const Crossing& b) {
  const int64_t qa = FloorDiv(a.num, a.den), qb = FloorDiv(b.num, b.den);
  if (qa != qb) return qa < qb;
  const int64_t ra = a.num - qa * a.den, rb = b.num - qb * b.den;
  return ra * b.den < rb * a.den;
}

// The run of row y that the one-pixel line from p to q covers, or an empty span.
Span EdgeRun(RasterPoint p, RasterPoint q, int64_t y) {
  int64_t x0 = p.x, y0 = p.y, x1 = q.x, y1 = q.y;
  if (y < std::min(y0, y1) || y > std::max(y0, y1)) return {0, 0};
  int64_t dx = x1 - x0, dy = y1 - y0;
  if (std::abs(dy) > std::abs(dx)) {
    // Steep: one pixel per row, nearest to the crossing, halves rounded up.
    int64_t num = x0 * dy + (y - y0) * dx, den = dy;
    if (den < 0) {
      num = -num;
      den = -den;
    }
    const int64_t x = FloorDiv(2 * num + den, 2 * den);
    return {x, x + 1};
  }
  if (dx == 0) return {x0, x0 + 1};  // a single point
  if (dx < 0) {
    std::swap(x0, x1);
    std::swap(y0, y1);
    dx = -dx;
    dy = -dy;
  }
  // Flat: one pixel per column x0 + t, the row nearest to the line, halves rounded up. Column
  // x0 + t lands on row y when (2(y - y0) - 1) dx <= 2 t dy < (2(y - y0) + 1) dx.
  int64_t t_lo = 0, t_hi = dx;
  if (dy == 0) {
    if (y != y0) return {0, 0};
  } else {
    const int64_t lower = (2 * (y - y0) - 1) * dx, upper = (2 * (y - y0) + 1) * dx;
    if (dy > 0) {
      t_lo = std::max(t_lo, CeilDiv(lower, 2 * dy));
      t_hi = std::min(t_hi, CeilDiv(upper, 2 * dy) - 1);
    } else {
      t_lo = std::max(t_lo, FloorDiv(-upper, -2 * dy) + 1);
      t_hi = std::min(t_hi, FloorDiv(-lower, -2 * dy));
    }
  }
  if (t_lo > t_hi) return {0, 0};
  return {x0 + t_lo, x0 + t_hi + 1};
}

// ---- Image fills -----------------------------------------------------------------------------

struct ImageTarget {
  DibHeader* image;
  uint32_t colour;
};

void FillImageSpan(void* target, int y, int x0, int x1) {
  const auto* t = static_cast<const ImageTarget*>(target);
  uint8_t* row = ImageRow(t->image, y);
  const uint32_t c = t->colour;
  const auto red = static_cast<uint8_t>(c), green = static_cast<uint8_t>(c >> 8),
             blue = static_cast<uint8_t>(c >> 16);
  switch (t->image->bits) {
    case 8:
      std::memset(row + x0, red, static_cast<size_t>(x1 - x0));
      break;
    case 24:
      if (red == green && green == blue) {
        std::memset(row + 3 * static_cast<size_t>(x0), red, 3 * static_cast<size_t>(x1 - x0));
      } else {
        for (uint8_t* p = row + 3 * static_cast<size_t>(x0); x0 < x1; ++x0, p += 3) {
          p[0] = blue;
          p[1] = green;
          p[2] = red;
        }
      }
      break;
    case 32:
      for (uint8_t* p = row + 4 * static_cast<size_t>(x0); x0 < x1; ++x0, p += 4) {
        p[0] = blue;
        p[1] = green;
        p[2] = red;
        p[3] = static_cast<uint8_t>(c >> 24);
      }
      break;
    default:
      break;
  }
}

}  // namespace

void RasteriseEllipse(int left, int top, int right, int bottom, int clip_width, int clip_height,
                      SpanSink sink, void* target) {
  if (right <= left || bottom <= top || clip_width <= 0 || clip_height <= 0) return;
  const int64_t row_begin = std::max(top, 0), row_end = std::min(bottom, clip_height);
  if (right - left == 1 || bottom - top == 1) {
    // The ellipse collapses to the segment through the box.
    for (int64_t y = row_begin; y < row_end; ++y) {
      EmitClipped(sink, target, static_cast<int>(y), left, right, clip_width);
    }
    return;
  }
  EllipseGeometry g;
  g.left = left;
  g.cx2 = static_cast<int64_t>(left) + right - 1;
  g.cy2 = static_cast<int64_t>(top) + bottom - 1;
  g.centre_left = FloorDiv(g.cx2, 2);
  g.centre_top = FloorDiv(g.cy2, 2);
  g.cx = static_cast<double>(g.cx2) * 0.5;
  g.cy = static_cast<double>(g.cy2) * 0.5;
  g.a = (static_cast<double>(right) - left - 1) * 0.5;
  g.b = (static_cast<double>(bottom) - top - 1) * 0.5;
  for (int64_t y = row_begin; y < row_end; ++y) {
    // The lower half mirrors the upper half exactly, which keeps the shape symmetric.
    const int64_t upper = 2 * y <= g.cy2 ? y : g.cy2 - y;
    const int64_t x0 = RowLeft(g, upper);
    EmitClipped(sink, target, static_cast<int>(y), x0, g.cx2 - x0 + 1, clip_width);
  }
}

int RasterisePolygon(const RasterPoint* points, int count, int clip_width, int clip_height,
                     SpanSink sink, void* target) {
  if (count < 1 || clip_width <= 0 || clip_height <= 0) return 1;
  // Per row: at most one crossing and one outline run per edge, at most count / 2 interior
  // spans.
  const size_t bytes = static_cast<size_t>(count) * (sizeof(Crossing) + 2 * sizeof(Span));
  OwnedBlock scratch(AllocBlock(kBlockMovable, bytes));
  if (!scratch) return 0;
  BlockLock lock(scratch.get());
  if (!lock.ok()) return 0;
  auto* crossings = lock.as<Crossing>();
  auto* spans = reinterpret_cast<Span*>(crossings + count);

  int64_t y_min = points[0].y, y_max = points[0].y;
  for (int i = 1; i < count; ++i) {
    y_min = std::min<int64_t>(y_min, points[i].y);
    y_max = std::max<int64_t>(y_max, points[i].y);
  }
  y_min = std::max<int64_t>(y_min, 0);
  y_max = std::min<int64_t>(y_max, clip_height - 1);

  for (int64_t y = y_min; y <= y_max; ++y) {
    // Interior: crossings of the row's centre line with the edges, each edge taken as
    // half-open in y so that a vertex on the line counts once (or twice at an extremum).
    int crossing_count = 0;
    for (int i = 0; i < count; ++i) {
      const RasterPoint p = points[i], q = points[(i + 1) % count];
      if (p.y == q.y) continue;
      if (y < std::min(p.y, q.y) || y >= std::max(p.y, q.y)) continue;
      Crossing c{
          static_cast<int64_t>(p.x) * (q.y - p.y) + (y - p.y) * (static_cast<int64_t>(q.x) - p.x),
          static_cast<int64_t>(q.y) - p.y};
      if (c.den < 0) {
        c.num = -c.num;
        c.den = -c.den;
      }
      crossings[crossing_count++] = c;
    }
    std::sort(crossings, crossings + crossing_count, CrossingLess);
    int span_count = 0;
    for (int i = 0; i + 1 < crossing_count; i += 2) {
      // Centres from the left crossing to the right one, both included.
      const int64_t x0 = CeilDiv(crossings[i].num, crossings[i].den);
      const int64_t x1 = FloorDiv(crossings[i + 1].num, crossings[i + 1].den) + 1;
      if (x0 < x1) spans[span_count++] = {x0, x1};
    }
    // Outline: the one-pixel line of every edge.
    for (int i = 0; i < count; ++i) {
      const Span run = EdgeRun(points[i], points[(i + 1) % count], y);
      if (run.x0 < run.x1) spans[span_count++] = run;
    }
    std::sort(spans, spans + span_count, [](const Span& a, const Span& b) { return a.x0 < b.x0; });
    // Merge overlapping and touching runs so that every pixel is reported once.
    for (int i = 0; i < span_count;) {
      Span merged = spans[i++];
      while (i < span_count && spans[i].x0 <= merged.x1)
        merged.x1 = std::max(merged.x1, spans[i++].x1);
      EmitClipped(sink, target, static_cast<int>(y), merged.x0, merged.x1, clip_width);
    }
  }
  return 1;
}

void FillEllipse(DibHeader* image, int left, int top, int right, int bottom, uint32_t colour) {
  ImageTarget target{image, colour};
  RasteriseEllipse(left, top, right, bottom, image->width, image->height, FillImageSpan, &target);
}

int FillPolygon(DibHeader* image, const RasterPoint* points, int count, uint32_t colour) {
  ImageTarget target{image, colour};
  return RasterisePolygon(points, count, image->width, image->height, FillImageSpan, &target);
}

void FillRectangle(DibHeader* image, int left, int top, int right, int bottom, uint32_t colour) {
  ImageTarget target{image, colour};
  const int y0 = std::max(top, 0), y1 = std::min(bottom, image->height);
  for (int y = y0; y < y1; ++y) EmitClipped(FillImageSpan, &target, y, left, right, image->width);
}

}  // namespace segora
