// SPDX-License-Identifier: MIT
// The shape rasteriser: hand-checked small shapes, the coverage rule against a slow per-pixel
// reference, clipping, and the image fills.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "support/fixtures.h"
#include "transitions/raster.h"

namespace segora {
namespace {

// A target that records how often each pixel was reported and checks every span is clipped.
struct Grid {
  int width, height;
  std::vector<int> hits;
  bool bad_span = false;

  Grid(int w, int h) : width(w), height(h), hits(static_cast<size_t>(w) * h, 0) {}

  static void Sink(void* target, int y, int x0, int x1) {
    auto* g = static_cast<Grid*>(target);
    if (y < 0 || y >= g->height || x0 < 0 || x1 > g->width || x0 >= x1) {
      g->bad_span = true;
      return;
    }
    for (int x = x0; x < x1; ++x) ++g->hits[static_cast<size_t>(y) * g->width + x];
  }

  // One string per row, '#' for a covered pixel.
  std::vector<std::string> Rows() const {
    std::vector<std::string> rows;
    for (int y = 0; y < height; ++y) {
      std::string row;
      for (int x = 0; x < width; ++x) row += hits[static_cast<size_t>(y) * width + x] ? '#' : '.';
      rows.push_back(row);
    }
    return rows;
  }
  int MaxHits() const {
    int m = 0;
    for (int h : hits) m = std::max(m, h);
    return m;
  }
};

std::vector<std::string> DrawEllipse(int w, int h, int left, int top, int right, int bottom) {
  Grid g(w, h);
  RasteriseEllipse(left, top, right, bottom, w, h, Grid::Sink, &g);
  EXPECT_FALSE(g.bad_span);
  EXPECT_LE(g.MaxHits(), 1);
  return g.Rows();
}

std::vector<std::string> DrawPolygon(int w, int h, const std::vector<RasterPoint>& points) {
  Grid g(w, h);
  EXPECT_TRUE(
      RasterisePolygon(points.data(), static_cast<int>(points.size()), w, h, Grid::Sink, &g));
  EXPECT_FALSE(g.bad_span);
  EXPECT_LE(g.MaxHits(), 1);
  return g.Rows();
}

using Picture = std::vector<std::string>;

TEST(Raster, SmallEllipsesByHand) {
  struct Case {
    int left, top, right, bottom;
    Picture expected;
  };
  const Case cases[] = {
      {0, 0, 5, 3, {".###.", "#####", ".###."}},
      // An even width: the tangent at the top lies between two pixels, both are covered.
      {0, 0, 6, 4, {".####.", "######", "######", ".####."}},
      {0, 0, 7, 7, {"..###..", ".#####.", "#######", "#######", "#######", ".#####.", "..###.."}},
      // One pixel wide or high: a line; two wide: a bar.
      {1, 0, 2, 3, {".#...", ".#...", ".#..."}},
      {0, 1, 5, 2, {".....", "#####", "....."}},
      {0, 0, 2, 3, {"##...", "##...", "##..."}},
      // Empty boxes cover nothing.
      {2, 0, 2, 3, {".....", ".....", "....."}},
      {0, 2, 5, 1, {".....", ".....", "....."}},
  };
  for (const Case& c : cases) {
    const int w = static_cast<int>(c.expected[0].size());
    const int h = static_cast<int>(c.expected.size());
    EXPECT_EQ(DrawEllipse(w, h, c.left, c.top, c.right, c.bottom), c.expected)
        << c.left << "," << c.top << " - " << c.right << "," << c.bottom;
  }
}

TEST(Raster, EllipseTouchesEveryBoxSideAndIsSymmetric) {
  for (int w = 1; w <= 40; w += 3) {
    for (int h = 1; h <= 40; h += 5) {
      const Picture p = DrawEllipse(w, h, 0, 0, w, h);
      EXPECT_NE(p.front().find('#'), std::string::npos) << w << "x" << h;
      EXPECT_NE(p.back().find('#'), std::string::npos) << w << "x" << h;
      bool left = false, right = false;
      for (int y = 0; y < h; ++y) {
        left |= p[y][0] == '#';
        right |= p[y][w - 1] == '#';
        std::string mirrored(p[y].rbegin(), p[y].rend());
        EXPECT_EQ(p[y], mirrored) << w << "x" << h << " row " << y;
        EXPECT_EQ(p[y], p[h - 1 - y]) << w << "x" << h << " row " << y;
      }
      EXPECT_TRUE(left && right) << w << "x" << h;
    }
  }
}

// Slow statement of the rule for ellipses, pixel by pixel: centre inside or on the ellipse
// through the outer pixel centres, or nearest to a row or column crossing (ties towards the
// centre), or a middle pixel of its row or column.
Picture ReferenceEllipse(int w, int h, int left, int top, int right, int bottom) {
  Picture p(h, std::string(w, '.'));
  if (right <= left || bottom <= top) return p;
  const double cx = (left + right - 1) * 0.5, cy = (top + bottom - 1) * 0.5;
  const double a = (right - left - 1) * 0.5, b = (bottom - top - 1) * 0.5;
  auto mark = [&](int x, int y) {
    if (x >= 0 && x < w && y >= 0 && y < h) p[y][x] = '#';
  };
  auto nearest_towards = [](double v, double centre) {
    const double f = std::floor(v);
    if (v - f == 0.5) return v < centre ? f + 1 : f;
    return std::floor(v + 0.5);
  };
  for (int y = top; y < bottom; ++y) {
    for (int x = left; x < right; ++x) {
      if (a == 0 || b == 0) {
        mark(x, y);
        continue;
      }
      const double u = (x - cx) / a, v = (y - cy) / b;
      if (u * u + v * v <= 1.0) mark(x, y);
      if (x == std::floor(cx) || x == std::ceil(cx)) mark(x, y);
      if (y == std::floor(cy) || y == std::ceil(cy)) mark(x, y);
    }
    if (a > 0 && b > 0) {
      const double v = (y - cy) / b;
      const double e = a * std::sqrt(std::max(0.0, 1 - v * v));
      mark(static_cast<int>(nearest_towards(cx - e, cx)), y);
      mark(static_cast<int>(nearest_towards(cx + e, cx)), y);
    }
  }
  for (int x = left; x < right && a > 0 && b > 0; ++x) {
    const double u = (x - cx) / a;
    const double f = b * std::sqrt(std::max(0.0, 1 - u * u));
    mark(x, static_cast<int>(nearest_towards(cy - f, cy)));
    mark(x, static_cast<int>(nearest_towards(cy + f, cy)));
  }
  return p;
}

TEST(Raster, EllipseMatchesPerPixelRuleAndClips) {
  std::mt19937 random(7);
  for (int i = 0; i < 3000; ++i) {
    const int left = static_cast<int>(random() % 30) - 10;
    const int top = static_cast<int>(random() % 30) - 10;
    const int right = left + static_cast<int>(random() % 34);
    const int bottom = top + static_cast<int>(random() % 34);
    ASSERT_EQ(DrawEllipse(17, 13, left, top, right, bottom),
              ReferenceEllipse(17, 13, left, top, right, bottom))
        << left << "," << top << " - " << right << "," << bottom;
  }
}

TEST(Raster, LargeCircleStaysInsideItsBox) {
  // A circle of radius 283 in a 400 x 400 target, as the iris draws it on a square canvas:
  // the box is wider than the target, so the corners just fill.
  Grid g(400, 400);
  RasteriseEllipse(200 - 283, 200 - 283, 200 + 283, 200 + 283, 400, 400, Grid::Sink, &g);
  EXPECT_EQ(g.MaxHits(), 1);
  for (int h : g.hits) EXPECT_EQ(h, 1);
  Grid small(600, 600);
  RasteriseEllipse(100, 50, 500, 550, 600, 600, Grid::Sink, &small);
  for (int y = 0; y < 600; ++y) {
    for (int x = 0; x < 600; ++x) {
      if (small.hits[static_cast<size_t>(y) * 600 + x] == 0) continue;
      EXPECT_TRUE(x >= 100 && x < 500 && y >= 50 && y < 550) << x << "," << y;
    }
  }
}

TEST(Raster, SmallPolygonsByHand) {
  struct Case {
    std::vector<RasterPoint> points;
    Picture expected;
  };
  const Case cases[] = {
      // The iris diamond: corners on the centre lines, outline included.
      {{{0, 2}, {2, 0}, {4, 2}, {2, 4}}, {"..#..", ".###.", "#####", ".###.", "..#.."}},
      // A flat diamond: one outline pixel per column on its shallow edges.
      {{{0, 1}, {3, 0}, {6, 1}, {3, 2}}, {"..###..", "#######", "..###.."}},
      // Even-odd: two overlapping squares drawn as one path (joined by a bridge that goes out
      // and back): the overlap is a hole, its rim belongs to the outlines.
      {{{0, 0}, {6, 0}, {6, 6}, {0, 6}, {0, 0}, {3, 3}, {9, 3}, {9, 9}, {3, 9}, {3, 3}},
       {"#######...", "#######...", "#######...", "##########", "####..####", "####..####",
        "##########", "...#######", "...#######", "...#######"}},
      // A single point, and a line whose half-way rows round down the page.
      {{{2, 1}}, {".....", "..#..", "....."}},
      {{{0, 0}, {4, 2}}, {"#....", ".##..", "...##"}},
  };
  for (const Case& c : cases) {
    const int w = static_cast<int>(c.expected[0].size());
    const int h = static_cast<int>(c.expected.size());
    EXPECT_EQ(DrawPolygon(w, h, c.points), c.expected);
  }
}

// Slow statement of the rule for polygons: centre inside by ray casting (even-odd) or on an
// edge, or on the one-pixel line of an edge.
Picture ReferencePolygon(int w, int h, const std::vector<RasterPoint>& pts) {
  Picture p(h, std::string(w, '.'));
  const int n = static_cast<int>(pts.size());
  auto mark = [&](long x, long y) {
    if (x >= 0 && x < w && y >= 0 && y < h) p[y][x] = '#';
  };
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      bool inside = false, on_edge = false;
      for (int i = 0; i < n; ++i) {
        const RasterPoint a = pts[i], b = pts[(i + 1) % n];
        const long cross =
            static_cast<long>(b.x - a.x) * (y - a.y) - static_cast<long>(b.y - a.y) * (x - a.x);
        if (cross == 0 && x >= std::min(a.x, b.x) && x <= std::max(a.x, b.x) &&
            y >= std::min(a.y, b.y) && y <= std::max(a.y, b.y))
          on_edge = true;
        if ((a.y > y) != (b.y > y)) {
          const double xc = a.x + static_cast<double>(y - a.y) * (b.x - a.x) / (b.y - a.y);
          if (xc > x) inside = !inside;
        }
      }
      if (inside || on_edge) mark(x, y);
    }
  }
  for (int i = 0; i < n; ++i) {
    const RasterPoint a = pts[i], b = pts[(i + 1) % n];
    const long dx = b.x - a.x, dy = b.y - a.y;
    if (std::labs(dy) > std::labs(dx)) {
      for (long y = std::min(a.y, b.y); y <= std::max(a.y, b.y); ++y)
        mark(static_cast<long>(std::floor(a.x + static_cast<double>(y - a.y) * dx / dy + 0.5)), y);
    } else if (dx == 0) {
      mark(a.x, a.y);
    } else {
      for (long x = std::min(a.x, b.x); x <= std::max(a.x, b.x); ++x)
        mark(x, static_cast<long>(std::floor(a.y + static_cast<double>(x - a.x) * dy / dx + 0.5)));
    }
  }
  return p;
}

TEST(Raster, PolygonMatchesPerPixelRuleAndClips) {
  std::mt19937 random(11);
  for (int i = 0; i < 3000; ++i) {
    std::vector<RasterPoint> points(3 + random() % 6);
    for (RasterPoint& q : points) {
      q.x = static_cast<int32_t>(random() % 26) - 5;
      q.y = static_cast<int32_t>(random() % 22) - 5;
    }
    ASSERT_EQ(DrawPolygon(17, 13, points), ReferencePolygon(17, 13, points)) << "case " << i;
  }
}

TEST(Raster, PolygonFailsCleanlyWhenScratchIsRefused) {
  testing::BlockLeakCheck leaks;
  const RasterPoint points[] = {{0, 0}, {4, 0}, {4, 4}};
  for (int which = 0; which < 2; ++which) {
    Grid g(5, 5);
    if (which == 0)
      FailNthAllocation(1);
    else
      FailNthLock(1);
    EXPECT_FALSE(RasterisePolygon(points, 3, 5, 5, Grid::Sink, &g));
    EXPECT_EQ(g.MaxHits(), 0);
  }
  EXPECT_EQ(leaks.LeakedBlocks(), 0);
}

TEST(Raster, FillsWriteColourIntoImagesOfEveryDepth) {
  testing::BlockLeakCheck leaks;
  const uint32_t colour = 0x00332211;  // red 0x11, green 0x22, blue 0x33
  for (int bits : {8, 24, 32}) {
    OwnedBlock image(CreateImage(6, 4, nullptr, bits));
    ASSERT_TRUE(image);
    {
      BlockLock lock(image.get());
      auto* h = lock.as<DibHeader>();
      FillRectangle(h, -2, 1, 3, 9, colour);  // clipped to x 0..2, rows 1..3
      FillEllipse(h, 4, 0, 7, 1, colour);     // a line, clipped to x 4..5 of row 0
      const RasterPoint tri[] = {{5, 3}, {5, 3}, {5, 3}};
      EXPECT_TRUE(FillPolygon(h, tri, 3, colour));
    }
    const uint32_t expected = bits == 8 ? 0x11u : colour;
    const char* picture[] = {"....##", "###...", "###...", "###..#"};
    for (int y = 0; y < 4; ++y) {
      for (int x = 0; x < 6; ++x) {
        EXPECT_EQ(testing::PixelAt(image.get(), x, y), picture[y][x] == '#' ? expected : 0u)
            << bits << " bits at " << x << "," << y;
      }
    }
  }
  EXPECT_EQ(leaks.LeakedBlocks(), 0);
}

}  // namespace
}  // namespace segora
