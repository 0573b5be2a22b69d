// SPDX-License-Identifier: MIT
// Plain reference implementations of the palette quantizer and the remappers, written from
// their definitions pixel by pixel with no shortcuts, for the tests (which compare the optimised
// code with them byte for byte) and for the benchmarks (which show what the shortcuts gain).
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "image/dib.h"
#include "image/palette.h"
#include "image/quantize.h"
#include "image/quantize_internal.h"
#include "image/remap.h"
#include "support/fixtures.h"

namespace segora::reference {

// Red sits in the low byte and blue in the third, so Rgb(1, 2, 3) is 0x030201. Nothing is masked:
// each channel must already be 0..255, or it spills into its neighbour.
inline uint32_t Rgb(int r, int g, int b) {
  return static_cast<uint32_t>(r) | static_cast<uint32_t>(g) << 8 | static_cast<uint32_t>(b) << 16;
}

// Per-channel mix of two 24-bit images of one size: weight k of steps towards the second.
inline ImageHandle CrossFade(ImageHandle a, ImageHandle b, int k, int steps) {
  // Both blocks stay locked while the lambda below reads through ha and hb. The size is taken from
  // a alone, so b must cover at least the same area.
  BlockLock la(a), lb(b);
  const auto* ha = la.as<const DibHeader>();
  const auto* hb = lb.as<const DibHeader>();
  return testing::MakeImage24(ha->width, ha->height, [&](int x, int y) {
    const uint32_t ca = ReadPixel(ha, x, y), cb = ReadPixel(hb, x, y);
    uint32_t out = 0;
    for (int s = 0; s < 24; s += 8) {
      const uint32_t va = (ca >> s) & 0xFF, vb = (cb >> s) & 0xFF;
      // The division truncates; steps must not be 0 and k must lie in 0..steps. With va 100, vb
      // 200, k 1 and steps 4 the channel becomes (300 + 200) / 4 = 125.
      out |= ((va * (steps - k) + vb * k) / steps) << s;
    }
    return out;
  });
}

// A palette with its count and depth.
struct TestPalette {
  uint8_t bytes[kPaletteBytes] = {};
  int n = 0;
  int depth = 8;
  // Stores the colour only; n is left alone, so callers set the count themselves.
  void Set(int i, uint32_t c) {
    bytes[3 * i] = c & 0xFF;
    bytes[3 * i + 1] = (c >> 8) & 0xFF;
    bytes[3 * i + 2] = (c >> 16) & 0xFF;
  }
};

inline TestPalette Standard(int k) {
  TestPalette p;
  p.n = StandardPalette(p.bytes, &p.depth, k);
  return p;
}

// The depth is taken as given, not derived from the number of colours. Set checks no bounds, so
// the list must fit in bytes.
inline TestPalette MakePalette(std::vector<uint32_t> colours, int depth) {
  TestPalette p;
  for (size_t i = 0; i < colours.size(); ++i) p.Set(static_cast<int>(i), colours[i]);
  p.n = static_cast<int>(colours.size());
  p.depth = depth;
  return p;
}

// ---- Quantizer ------------------------------------------------------------------------------

struct RefNode {
  // The count and colour sums belong to runs that ended at this node, plus whatever Merge folded
  // in from below. The error grows on every node a run passes through.
  double count = 0, red = 0, green = 0, blue = 0, error = 0;
  int level = 0, id = 0;
  RefNode* parent = nullptr;
  RefNode* child[8] = {};
  // Bit k tells whether child[k] is live. Merge clears the bit but leaves the pointer, so children
  // must be reached through the mask.
  unsigned mask = 0;
};

// An octree over RGB. The storage vector owns every node until the tree dies, merged ones
// included, so raw pointers stay valid; the nodes field counts the live ones only.
struct RefTree {
  std::vector<std::unique_ptr<RefNode>> storage;
  RefNode* root = nullptr;
  int depth = 0, nodes = 0, colours = 0, limit = kMaxTreeNodes;
  double threshold = 0, next_threshold = 0;

  RefNode* Make() {
    storage.push_back(std::make_unique<RefNode>());
    return storage.back().get();
  }
  // Folds a whole subtree into its parent, children first, so that their sums have reached n
  // before n is passed on. The error is not handed up.
  void Merge(RefNode* n) {
    for (int k = 0; k < 8; ++k)
      if (n->mask & (1u << k)) Merge(n->child[k]);
    n->parent->mask &= ~(1u << n->id);
    n->parent->count += n->count;
    n->parent->red += n->red;
    n->parent->green += n->green;
    n->parent->blue += n->blue;
    nodes--;
  }
  // Removes the deepest level. The caller lowers depth afterwards, which turns the level above
  // into the leaves.
  void MergeLevel(RefNode* n) {
    for (int k = 0; k < 8; ++k)
      if (n->mask & (1u << k)) MergeLevel(n->child[k]);
    if (n->level == depth) Merge(n);
  }
  // One pass of the reduction: children go first, so a node's count already includes those merged
  // into it when it is tested. Survivors holding pixels are counted as colours, and their smallest
  // error becomes the threshold for the next pass.
  void Prune(RefNode* n) {
    for (int k = 0; k < 8; ++k)
      if (n->mask & (1u << k)) Prune(n->child[k]);
    if (n->error <= threshold) {
      Merge(n);
    } else {
      if (n->count > 0) colours++;
      if (n->error < next_threshold) next_threshold = n->error;
    }
  }
  // Lists children before their parent, which fixes the palette order. Adding c / 2 rounds the
  // mean: two pixels with reds 2 and 3 give (5 + 1) / 2 = 3.
  void List(RefNode* n, std::vector<uint32_t>* out) {
    for (int k = 0; k < 8; ++k)
      if (n->mask & (1u << k)) List(n->child[k], out);
    if (n->count > 0) {
      const double c = n->count;
      out->push_back(Rgb(static_cast<int>((n->red + c / 2) / c),
                         static_cast<int>((n->green + c / 2) / c),
                         static_cast<int>((n->blue + c / 2) / c)));
    }
  }
};

inline void RefCreate(RefTree* t, int depth) {
  t->root = t->Make();
  // The root is its own parent, so no parent pointer in the tree is null.
  t->root->parent = t->root;
  t->nodes = 1;
  t->depth = depth;
}

// Counts the base-4 digits of n and holds the result within 2..8: 256 gives 5, 16 gives 3, and 2
// gives 1, raised to 2.
inline int RefDepth(int n) {
  int d = 1;
  for (int v = n; v != 0; v >>= 2) d++;
  d--;
  return d < 2 ? 2 : d > 8 ? 8 : d;
}

// Rows from the top, runs within a row, levels 1..D with the bisected centre.
inline void RefAddFrame(RefTree* t, ImageHandle image) {
  BlockLock lock(image);
  const auto* h = lock.as<const DibHeader>();
  for (int y = 0; y < h->height; ++y) {
    // The limit is tested only between rows, so a single row may overshoot it, and at most one
    // level is dropped per row.
    if (t->nodes > t->limit) {
      t->MergeLevel(t->root);
      t->depth--;
    }
    int x = 0;
    while (x < h->width) {
      const uint32_t c = ReadPixel(h, x, y);
      int e = 1;
      while (x + e < h->width && ReadPixel(h, x + e, y) == c) e++;
      // The pixel value is used directly as a colour, so frames must be 24-bit; blue is not masked
      // and relies on an empty top byte.
      const int R = c & 0xFF, G = (c >> 8) & 0xFF, B = c >> 16;
      // The m values track the centre of the current cell. For R = 200 the red centre goes from
      // 127.5 to 191.5 (cell 128..255) and then to 223.5 (cell 192..255).
      double bisect = 128, mR = 127.5, mG = 127.5, mB = 127.5;
      RefNode* node = t->root;
      for (int j = 1; j <= t->depth; ++j) {
        const int bit = 8 - j;
        const int rb = (R >> bit) & 1, gb = (G >> bit) & 1, bb = (B >> bit) & 1;
        // Level j uses bit 8 - j of each channel, the highest first, with red as the heaviest bit
        // of the child number.
        const int id = 4 * rb + 2 * gb + bb;
        bisect = bisect / 2;
        mR += rb ? bisect : -bisect;
        mG += gb ? bisect : -bisect;
        mB += bb ? bisect : -bisect;
        if (!(node->mask & (1u << id))) {
          RefNode* child = t->Make();
          child->id = id;
          child->level = j;
          child->parent = node;
          node->child[id] = child;
          node->mask |= 1u << id;
          t->nodes++;
          if (j == t->depth) t->colours++;
        }
        node = node->child[id];
        node->error += e * ((B - mB) * (B - mB) + (R - mR) * (R - mR) + (G - mG) * (G - mG));
        // Adds the node's running total, not just this run's share, so the root's error is never
        // below that of another node. RefReduce relies on this for its starting bound.
        t->root->error += node->error;
      }
      // The loop has ended on a node of the deepest level; only that one receives the pixels.
      node->count += e;
      node->red += e * R;
      node->green += e * G;
      node->blue += e * B;
      x += e;
    }
  }
}

inline void RefReduce(RefTree* t, int n) {
  t->next_threshold = 0;
  while (n < t->colours) {
    t->threshold = t->next_threshold;
    // Starts the search for the smallest surviving error just below the root's. The next threshold
    // therefore stays under the root's error, and the root is not merged into itself.
    t->next_threshold = t->root->error - 1;
    t->colours = 0;
    t->Prune(t->root);
  }
}

// The whole quantizer. The exact list counts colours until a 257th distinct one appears.
inline std::vector<uint32_t> RefQuantize(const std::vector<ImageHandle>& frames, int n) {
  // A count outside 1..256 means 256.
  if (n <= 0 || n > 256) n = 256;
  std::vector<uint32_t> exact;
  bool overflow = false;
  RefTree tree;
  RefCreate(&tree, RefDepth(n));
  for (ImageHandle image : frames) {
    if (!overflow) {
      BlockLock lock(image);
      const auto* h = lock.as<const DibHeader>();
      for (int y = 0; y < h->height; ++y)
        for (int x = 0; x < h->width; ++x) {
          const uint32_t c = ReadPixel(h, x, y);
          bool found = false;
          for (uint32_t e : exact) found = found || e == c;
          if (!found) {
            if (exact.size() < 256)
              exact.push_back(c);
            else
              overflow = true;
          }
        }
    }
    RefAddFrame(&tree, image);
  }
  // Few enough distinct colours are returned unchanged, in order of first appearance. Otherwise
  // the tree decides, and it may return fewer than n colours.
  if (!overflow && static_cast<int>(exact.size()) <= n) return exact;
  RefReduce(&tree, n);
  std::vector<uint32_t> out;
  tree.List(tree.root, &out);
  return out;
}

// ---- Remappers ------------------------------------------------------------------------------

inline int RefLuminance(int r, int g, int b) {
  // Each term is truncated on its own, so grey 128 gives 38 + 75 + 14 = 127, where one common
  // division would give 128. White still reaches 255.
  return 77 * r / 255 + 150 * g / 255 + 28 * b / 255;
}

// Among duplicate entries the lowest index wins; -1 means no match.
inline int RefExact(int r, int g, int b, const uint8_t* p, int n) {
  for (int i = 0; i < n; ++i)
    if (p[3 * i] == r && p[3 * i + 1] == g && p[3 * i + 2] == b) return i;
  return -1;
}

inline int RefNearest(int r, int g, int b, const uint8_t* p, int n) {
  const int exact = RefExact(r, g, b, p, n);
  if (exact >= 0) return exact;
  // The largest possible distance is 9 * 255 * 255 = 585225, so any entry beats the start value.
  // The strict comparison below keeps the lowest index on a tie, and an empty palette yields 0.
  int best = 1000000, index = 0;
  for (int i = 0; i < n; ++i) {
    const int d = 3 * (r - p[3 * i]) * (r - p[3 * i]) +
                  4 * (g - p[3 * i + 1]) * (g - p[3 * i + 1]) +
                  2 * (b - p[3 * i + 2]) * (b - p[3 * i + 2]);
    if (d < best) {
      best = d;
      index = i;
    }
  }
  return index;
}

// Each cell is answered for its low corner, not its centre: the last one, 32767, holds the entry
// nearest to (248, 248, 248).
inline std::vector<uint8_t> RefCube(const TestPalette& p) {
  std::vector<uint8_t> cube(kCubeTableSize);
  for (int b5 = 0; b5 < 32; ++b5)
    for (int g5 = 0; g5 < 32; ++g5)
      for (int r5 = 0; r5 < 32; ++r5)
        cube[r5 + 32 * g5 + 1024 * b5] =
            static_cast<uint8_t>(RefNearest(8 * r5, 8 * g5, 8 * b5, p.bytes, p.n));
  return cube;
}

// A linear ramp held within 1..254; contrast must stay below 128 to keep the step positive. With
// brightness 0 and contrast 64 the step is 2, so input 100 maps to -64 + 200 = 136.
inline std::vector<uint8_t> RefTone(int brightness, int contrast) {
  std::vector<uint8_t> tone(256);
  const double step = 256.0 / (256 - 2 * contrast);
  double v = brightness - contrast;
  for (int m = 0; m < 256; ++m) {
    tone[m] = v > 254 ? 254 : v >= 1 ? static_cast<uint8_t>(v) : 1;
    v = v + step;
  }
  return tone;
}

// Holds references, so the palette and cube must outlive it.
struct RefContext {
  const TestPalette& p;
  const std::vector<uint8_t>& cube;
  RemapOptions options;
  int Choose(int r, int g, int b) const {
    if (!options.fast) return RefNearest(r, g, b, p.bytes, p.n);
    const int e = RefExact(r, g, b, p.bytes, p.n);
    // An exact entry goes before the cube, whose cells merge 8 values per channel. (200, 100, 50)
    // looks up 25 + 32 * 12 + 1024 * 6 = 6553.
    return e >= 0 ? e : cube[(r >> 3) + 32 * (g >> 3) + 1024 * (b >> 3)];
  }
};

// The colour of pixel (x, y) of any source, through its colour table; and its index.
struct RefSource {
  // Borrowed pointer: the image's block must stay locked while the source is in use.
  const DibHeader* h;
  uint8_t table[kPaletteBytes];
  explicit RefSource(const DibHeader* header) : h(header) { GetImagePalette(h, table); }
  uint32_t Colour(int x, int y) const {
    const uint32_t v = ReadPixel(h, x, y);
    if (h->bits == 24) return v;
    return Rgb(table[3 * v], table[3 * v + 1], table[3 * v + 2]);
  }
};

inline ImageHandle RefRemapPlain(ImageHandle image, const TestPalette& p, const RefContext& c) {
  BlockLock in(image);
  const auto* h = in.as<const DibHeader>();
  RefSource src(h);
  const int out_bits = SupportedDepth(p.depth);
  ImageHandle result = CreateImage(h->width, h->height, p.bytes, p.depth);
  BlockLock out_lock(result);
  auto* out = out_lock.as<DibHeader>();
  int white, black;
  if (c.options.fast) {
    white = RefExact(255, 255, 255, p.bytes, p.n);
    // The fast fallback is the cube's corner cell, which may name another entry than a true search
    // for 255, 255, 255.
    if (white < 0) white = c.cube[32767];
    black = RefExact(0, 0, 0, p.bytes, p.n);
    if (black < 0) black = c.cube[0];
  } else {
    white = RefNearest(255, 255, 255, p.bytes, p.n);
    black = RefNearest(0, 0, 0, p.bytes, p.n);
  }
  for (int y = 0; y < h->height; ++y)
    for (int x = 0; x < h->width; ++x) {
      const uint32_t v = ReadPixel(h, x, y);
      uint32_t index;
      if (h->bits == 1) {
        // Between 1-bit images the index is copied without a look at either palette; for deeper
        // output, 1 counts as white and 0 as black whatever the source's table says.
        index = out_bits == 1 ? v : v ? white : black;
      } else {
        const uint32_t col = src.Colour(x, y);
        const int r = col & 0xFF, g = (col >> 8) & 0xFF, b = col >> 16;
        if (out_bits == 1)
          index = RefLuminance(r, g, b) <= 128 ? 0 : 1;
        else if (h->bits == 24)
          index = c.Choose(r, g, b);
        else
          index = RefNearest(r, g, b, p.bytes, p.n);
      }
      WritePixel(out, x, y, index);
    }
  return result;
}

inline ImageHandle RefRemapDither(ImageHandle image, const TestPalette& p, const RefContext& c) {
  BlockLock in(image);
  const auto* h = in.as<const DibHeader>();
  // A 1-bit source is refused with 0 before any result is created.
  if (h->bits == 1) return 0;
  RefSource src(h);
  const int w = h->width, ht = h->height;
  ImageHandle result = CreateImage(w, ht, p.bytes, p.depth);
  BlockLock out_lock(result);
  auto* out = out_lock.as<DibHeader>();
  if (p.depth == 1) {
    // The whole picture is converted first, because the threshold and the error targets need its
    // darkest and brightest luminance.
    std::vector<std::vector<int>> lum(ht, std::vector<int>(w));
    int lo = 255, hi = 0;
    for (int y = 0; y < ht; ++y)
      for (int x = 0; x < w; ++x) {
        const uint32_t col = src.Colour(x, y);
        lum[y][x] = RefLuminance(col & 0xFF, (col >> 8) & 0xFF, col >> 16);
        lo = std::min(lo, lum[y][x]);
        hi = std::max(hi, lum[y][x]);
      }
    const auto tone = RefTone(c.options.brightness, c.options.contrast);
    const int t = (lo + hi) / 2;
    auto add = [&](int x, int y, int v) {
      if (x < 0 || x >= w || y < 0) return;
      // Clamping keeps the value a valid index into the 256-entry tone table.
      lum[y][x] = std::clamp(lum[y][x] + v, 0, 255);
    };
    for (int r = 0; r < ht; ++r) {
      const int y = ht - 1 - r;  // storage order: the bottom line first; the next row is above
      for (int x = 0; x < w; ++x) {
        const int wv = tone[lum[y][x]];
        int err;
        if (wv > t) {
          WritePixel(out, x, y, 1);
          // The error is measured against the picture's own brightest or darkest luminance, not
          // against 255 or 0.
          err = wv - hi;
        } else {
          WritePixel(out, x, y, 0);
          err = wv - lo;
        }
        // Divided before it is weighted, unlike the colour path below: an error of 31 gives e = 1,
        // so the right neighbour receives 7, not 13.
        const int e = err >> 4;
        add(x + 1, y - 1, e);
        add(x - 1, y - 1, 3 * e);
        add(x, y - 1, 5 * e);
        add(x + 1, y, 7 * e);
      }
    }
    return result;
  }
  std::vector<int16_t> here(3 * w, 0), next(3 * w, 0);
  for (int r = 0; r < ht; ++r) {
    const int y = ht - 1 - r;
    for (int x = 0; x < w; ++x) {
      const uint32_t col = src.Colour(x, y);
      // The row already holds the error passed on from the row before; the source colour is added
      // on top.
      here[3 * x] = static_cast<int16_t>(here[3 * x] + (col & 0xFF));
      here[3 * x + 1] = static_cast<int16_t>(here[3 * x + 1] + ((col >> 8) & 0xFF));
      here[3 * x + 2] = static_cast<int16_t>(here[3 * x + 2] + (col >> 16));
    }
    for (int x = 0; x < w; ++x) {
      int v[3];
      for (int k = 0; k < 3; ++k) v[k] = std::clamp<int>(here[3 * x + k], 0, 255);
      const int index = c.Choose(v[0], v[1], v[2]);
      WritePixel(out, x, y, index);
      for (int k = 0; k < 3; ++k) {
        // Measured from the clamped value, so any excess outside 0..255 is dropped and not spread
        // further.
        const int d = v[k] - p.bytes[3 * index + k];
        auto add = [&](std::vector<int16_t>& row, int at, int share) {
          if (at >= 0 && at < w) row[3 * at + k] = static_cast<int16_t>(row[3 * at + k] + share);
        };
        // Weighted first, then shifted: a difference of 31 sends 13 to the right and 5, 9 and 1 to
        // the next row.
        add(here, x + 1, (7 * d) >> 4);
        if (r + 1 < ht) {
          add(next, x - 1, (3 * d) >> 4);
          add(next, x, (5 * d) >> 4);
          add(next, x + 1, d >> 4);
        }
      }
    }
    here = next;
    // Without clearing, the errors just moved into here would be counted again one row later.
    std::fill(next.begin(), next.end(), 0);
  }
  return result;
}

}  // namespace segora::reference
