// SPDX-License-Identifier: MIT
// The search for a colour that no pixel (or no palette entry) of an image uses, which becomes
// the transparent colour of a true-colour frame.
#include <algorithm>
#include <bit>
#include <iterator>

#include "image/dib.h"

namespace segora {
namespace {

constexpr uint32_t kColourCount = 1u << 24;
constexpr uint32_t kLastCandidate = 0xFFFFFE;  // 0xFFFFFF is never offered

// Sets bit (v - base) of used for every pixel value v (alpha dropped) in [base, base + span).
void MarkUsedColours(const DibHeader* h, uint32_t base, uint32_t span, uint64_t* used) {
  const int step = h->bits / 8;
  for (int y = 0; y < h->height; ++y) {
    const uint8_t* p = ImageRow(h, y);
    for (int x = 0; x < h->width; ++x, p += step) {
      const uint32_t v =
          static_cast<uint32_t>(p[0]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[2];
      const uint32_t bit = v - base;
      if (bit < span) used[bit >> 6] |= uint64_t{1} << (bit & 63);
    }
  }
}

// First clear bit below span, or span when every bit is set.
uint32_t FirstClearBit(const uint64_t* used, uint32_t span) {
  for (uint32_t word = 0; word < span / 64; ++word) {
    if (~used[word] != 0) {
      return word * 64 + static_cast<uint32_t>(std::countr_zero(~used[word]));
    }
  }
  return span;
}

inline int32_t AsResult(uint32_t colour) {
  return colour <= kLastCandidate ? static_cast<int32_t>(colour) : -1;
}

// One pass over the pixels with a bit per possible colour, the bitmap taken from a block.
// 0 when the block cannot be had.
int FindWithFullBitmap(const DibHeader* h, int32_t* result) {
  OwnedBlock bitmap(AllocBlock(kBlockMovable | kBlockZeroInit, kColourCount / 8));
  if (!bitmap) return 0;
  BlockLock lock(bitmap.get());
  if (!lock.ok()) return 0;
  uint64_t* used = lock.as<uint64_t>();
  MarkUsedColours(h, 0, kColourCount, used);
  *result = AsResult(FirstClearBit(used, kColourCount));
  return 1;
}

// The same answer without memory blocks: one pass per stretch of candidate colours with a small
// bitmap on the stack. Usually the first stretch already holds a free colour.
int32_t FindWithStackBitmap(const DibHeader* h) {
  constexpr uint32_t kSpan = 1u << 16;
  uint64_t used[kSpan / 64];
  for (uint32_t base = 0; base < kColourCount; base += kSpan) {
    std::fill(std::begin(used), std::end(used), uint64_t{0});
    MarkUsedColours(h, base, kSpan, used);
    const uint32_t bit = FirstClearBit(used, kSpan);
    if (bit < kSpan) return AsResult(base + bit);
  }
  return -1;
}

// Palette images: the first colour that none of the first count table entries holds. At most 256
// entries can be taken, so the answer is at most 256.
int32_t FindUnusedTableColour(const DibHeader* h, int count) {
  // The table has 2^bits entries; a larger count must not read past it into the pixels.
  const int entries = std::clamp(count, 0, static_cast<int>(ColourTableEntries(h->bits)));
  bool taken[257] = {};
  const uint8_t* entry = ImageColourTable(h);
  for (int i = 0; i < entries; ++i, entry += 4) {
    const uint32_t v =
        static_cast<uint32_t>(entry[0]) << 16 | static_cast<uint32_t>(entry[1]) << 8 | entry[2];
    if (v < 257) taken[v] = true;
  }
  return static_cast<int32_t>(std::find(std::begin(taken), std::end(taken), false) - taken);
}

}  // namespace

int32_t FindUnusedColour(const DibHeader* h, int count) {
  if (h->bits <= 8) return FindUnusedTableColour(h, count);
  // Other deep depths read as 0xFFFFFFFF everywhere, which leaves 0 free.
  if (h->bits != 24 && h->bits != 32) return 0;
  if (h->width <= 0 || h->height <= 0) return 0;
  int32_t result = -1;
  // Without the bitmap block the slower search gives the same colour: a frame must never get a
  // transparent colour that one of its pixels has.
  if (FindWithFullBitmap(h, &result)) return result;
  return FindWithStackBitmap(h);
}

}  // namespace segora
