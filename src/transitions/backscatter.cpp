// SPDX-License-Identifier: MIT
// "Backscatter (horizontal)" and "Backscatter (vertical)": the next image pushes the current
// one out, and the moving seam is drawn as a glowing line scattered at random with the picture
// around it.
#include "transitions/backscatter.h"

#include <cstddef>
#include <cstdlib>

#include "settings/settings.h"
#include "settings/settings_table.h"
#include "transitions/effect_frames.h"
#include "transitions/effect_support.h"
#include "transitions/parallel_frames.h"

namespace segora {
namespace {

// Fills the whole row y with the colour, when the row lies inside.
void FillRow(DibHeader* h, int y, uint32_t colour) {
  // The seam line reaches two rows to either side of the seam, so near an edge some of its rows
  // fall outside and are dropped here.
  if (y < 0 || y >= h->height) return;
  uint8_t* row = ImageRow(h, y);
  for (int x = 0; x < h->width; ++x) {
    row[3 * x + 0] = static_cast<uint8_t>(colour >> 16);
    row[3 * x + 1] = static_cast<uint8_t>(colour >> 8);
    row[3 * x + 2] = static_cast<uint8_t>(colour);
  }
}

inline void CopyPixel24(DibHeader* h, int from_x, int from_y, int to_x, int to_y) {
  const uint8_t* from = ImageRow(h, from_y) + 3 * static_cast<ptrdiff_t>(from_x);
  uint8_t* to = ImageRow(h, to_y) + 3 * static_cast<ptrdiff_t>(to_x);
  to[0] = from[0];
  to[1] = from[1];
  to[2] = from[2];
}

// One offset of the scatter, -(n / 2) .. n - 1 - n / 2.
inline int ScatterOffset(int n) {
  // n is the divisor and must be at least 1. n = 10 gives -5 to 4, n = 5 gives -2 to 2.
  return static_cast<int>(NextRandom() % static_cast<uint32_t>(n)) - n / 2;
}

// Walks rows seam - n to seam + n - 1 and copies each pixel to a random spot nearby. The copying
// is in place, so a pixel that has just been overwritten can be picked up later in the walk and
// carried further. With n = 10, n / 4 is 2, so vertical offsets -5 to -3 and 3 to 4 go to the coin
// toss.
void ScatterVertical(DibHeader* h, int seam, int n) {
  const int width = h->width, height = h->height;
  for (int i = -n; i < n; ++i) {
    const int y = seam + i;
    const bool row_inside = y >= 0 && y < height;
    for (int j = 0; j < width; ++j) {
      const int dx = ScatterOffset(n);
      const int dy = ScatterOffset(n);
      // Far vertical jumps happen for only about half the pixels, keeping the glow near the
      // seam; the extra draw is taken whether or not the pixel lies inside.
      if (std::abs(dy) > n / 4 && (NextRandom() & 1u) != 0) continue;
      // Tested only after the draws, so the random numbers used up do not depend on where the seam
      // lies.
      if (!row_inside) continue;
      const int tx = j + dx, ty = y + dy;
      if (tx >= 0 && tx < width && ty >= 0 && ty < height) CopyPixel24(h, j, y, tx, ty);
    }
  }
}

// The same in-place scatter over columns seam - n to seam + n - 1, without the coin toss: each
// position takes exactly two draws, even outside the picture.
void ScatterHorizontal(DibHeader* h, int seam, int n) {
  const int width = h->width, height = h->height;
  for (int i = 0; i < height; ++i) {
    for (int j = -n; j < n; ++j) {
      const int dx = ScatterOffset(n);
      const int dy = ScatterOffset(n);
      const int x = seam + j;
      if (x < 0 || x >= width) continue;
      const int tx = x + dx, ty = i + dy;
      if (tx >= 0 && tx < width && ty >= 0 && ty < height) CopyPixel24(h, x, i, tx, ty);
    }
  }
}

// The draws SparkleSeam makes on a frame of width x height, without the frame: the same calls in
// the same order as ScatterVertical or ScatterHorizontal (which take them whatever the pixels).
void SkipScatterDraws(int width, int height, int n, PushDirection direction) {
  if (n < 1) return;
  if (direction == PushDirection::kVertical) {
    for (int i = -n; i < n; ++i) {
      for (int j = 0; j < width; ++j) {
        (void)ScatterOffset(n);
        const int dy = ScatterOffset(n);
        if (std::abs(dy) > n / 4) (void)NextRandom();
      }
    }
    return;
  }
  for (int64_t k = 0; k < 4 * int64_t{n} * height; ++k) (void)NextRandom();
}

// At most 1 + 100 / 2 + 1 frames, the horizontal seam taking 0 % twice.
constexpr int32_t kMostBackscatterFrames = 64;

// The frames of one backscatter: frame k pushes to percents[k] with its seam at seams[k] (or
// where the push puts it), its draws starting at states[k].
struct BackscatterRun {
  ImageHandle next, current;
  PushDirection direction;
  int32_t size;
  uint32_t colour;
  int32_t percents[kMostBackscatterFrames];
  int32_t seams[kMostBackscatterFrames];
  bool seam_given[kMostBackscatterFrames];
  uint64_t states[kMostBackscatterFrames];
};

ImageHandle MakeBackscatterFrame(const void* user, int32_t k) {
  const auto* run = static_cast<const BackscatterRun*>(user);
  int32_t seam = 0;
  OwnedBlock frame(PushImages(run->next, run->current, run->percents[k], run->direction, &seam));
  if (!frame) return 0;
  SetRandomState(run->states[k]);
  SparkleSeam(frame.get(), run->seam_given[k] ? run->seams[k] : seam, run->size, run->colour,
              run->direction);
  return frame.release();
}

int RunBackscatter(TransitionContext* context, PushDirection direction) {
  const int32_t step = ReadRangedSetting(g_settings.TransitionSparkleStep);
  const int32_t size = ReadRangedSetting(g_settings.TransitionSparkleSize);
  const uint32_t colour = static_cast<uint32_t>(g_settings.TransitionSparkleColor);
  int32_t width = 0, height = 0;
  if (!ImageInfo(context->prepared_image, &width, &height, nullptr, nullptr)) return 0;
  const bool vertical = direction == PushDirection::kVertical;

  SeedRandom(static_cast<uint32_t>(ReadRangedSetting(g_settings.RandomSeed)));
  if (!AppendPauseFrame(context)) return 0;
  BlockLock current(context->prepared_image), next(context->next_image);
  if (!current.ok() || !next.ok()) return 0;

  // The frames in order; the override places the line off the picture for the first and the
  // last frame. Each frame's draws follow the one before's, so where they start is worked out
  // first, in order, by taking the draws without drawing; the frames then depend on their
  // number alone.
  BackscatterRun storage{};
  BackscatterRun* run = &storage;
  run->next = context->next_image;
  run->current = context->prepared_image;
  run->direction = direction;
  run->size = size;
  run->colour = colour;
  int32_t frames = 0;
  const auto add = [&](int32_t percent, bool use_override, int32_t seam_override) {
    if (frames == kMostBackscatterFrames) return false;  // beyond the steps' range
    run->percents[frames] = percent;
    run->seam_given[frames] = use_override;
    run->seams[frames] = seam_override;
    run->states[frames] = RandomState();
    SkipScatterDraws(width, height, size, direction);
    frames++;
    return true;
  };
  if (!add(0, true, -step)) return 0;
  for (int32_t p = vertical ? step : 0; p < 100; p += step) {
    if (!add(p, false, 0)) return 0;
  }
  if (!add(100, true, (vertical ? height : width) + step)) return 0;
  // A frame makes itself.
  return AppendFramesInParallel(context->frame_list, frames, context->delay, MakeBackscatterFrame,
                                run, ImageBlockSize(width, height, 24));
}

}  // namespace

ImageHandle PushImages(ImageHandle next, ImageHandle current, int32_t percent,
                       PushDirection direction, int32_t* seam) {
  int32_t width = 0, height = 0;
  int bits = 0;
  uint8_t palette[768];
  if (!ImageInfo(next, &width, &height, &bits, palette)) return 0;
  OwnedBlock frame(CreateImage(width, height, palette, bits));
  if (!frame) return 0;
  BlockLock next_lock(next), current_lock(current), frame_lock(frame.get());
  if (!next_lock.ok() || !current_lock.ok() || !frame_lock.ok()) return 0;
  auto* out = frame_lock.as<DibHeader>();
  const auto* n = next_lock.as<const DibHeader>();
  const auto* c = current_lock.as<const DibHeader>();
  if (direction == PushDirection::kVertical) {
    // For height 480 and percent 25, y is 120: the bottom 120 rows of the next image fill rows 0
    // to 119, and the current image's rows 0 to 359 move down to start at row 120.
    const int32_t y = percent * height / 100;
    CopyPixelRect(out, 0, 0, n, 0, height - y, width, y);
    CopyPixelRect(out, 0, y, c, 0, 0, width, height - y);
    *seam = y;
  } else {
    const int32_t x = percent * width / 100;
    CopyPixelRect(out, 0, 0, n, width - x, 0, x, height);
    CopyPixelRect(out, x, 0, c, 0, 0, width - x, height);
    *seam = x;
  }
  return frame.release();
}

void SparkleSeam(ImageHandle frame, int32_t seam, int32_t size, uint32_t colour,
                 PushDirection direction) {
  BlockLock lock(frame);
  if (!lock.ok()) return;
  auto* h = lock.as<DibHeader>();
  if (h->bits != 24) return;
  const uint32_t full = colour & 0xFFFFFFu;
  // The whole word is shifted at once, and the mask clears the bits that slip in from the
  // neighbouring channel: 0xFF33CC becomes 0x7F1966 here and 0x3F0C33 as a quarter.
  const uint32_t half = (colour >> 1) & 0x7F7F7Fu;
  const uint32_t quarter = (colour >> 2) & 0x3F3F3Fu;
  const uint32_t line[5] = {quarter, half, full, half, quarter};
  if (direction == PushDirection::kVertical) {
    // The line has to be drawn before the scatter, which then spreads its colours into the picture
    // and picture pixels into the line.
    for (int i = 0; i < 5; ++i) FillRow(h, seam - 2 + i, line[i]);
    // A size below 1 has no offsets to draw from: the line stays unscattered.
    if (size >= 1) ScatterVertical(h, seam, size);
  } else {
    for (int y = 0; y < h->height; ++y) {
      for (int i = 0; i < 5; ++i) WritePixel(h, seam - 2 + i, y, line[i]);
    }
    if (size >= 1) ScatterHorizontal(h, seam, size);
  }
}

int TransitionBackscatterVertical(TransitionContext* context) {
  return RunBackscatter(context, PushDirection::kVertical);
}

int TransitionBackscatterHorizontal(TransitionContext* context) {
  return RunBackscatter(context, PushDirection::kHorizontal);
}

}  // namespace segora
