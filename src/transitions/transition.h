// SPDX-License-Identifier: MIT
// The contract between the build and the 33 transition effects, the effect table, and the
// operations several effects share.
//
// An effect receives the context of one list position, appends the still frame of the current
// image (with the context's pause) and its in-between frames (with the context's delay) to the
// context's frame list, releases every temporary, and returns 1; on any failure it releases what
// it holds, frees a frame that could not be appended, and returns 0.
#pragma once

#include <cstddef>
#include <cstdint>

#include "image/dib.h"
#include "records/list_records.h"

namespace segora {

using TransitionFunction = int (*)(TransitionContext* context);

struct TransitionEntry {
  TransitionFunction function;
  const char* name;
  uint32_t reserved;  // always 0
};

inline constexpr int kTransitionCount = 33;
inline constexpr int kTransitionNone = 14;

extern const TransitionEntry kTransitionTable[kTransitionCount];

// The row a list entry's transition index selects; indexes outside the table build as "None".
const TransitionEntry& TransitionForIndex(int32_t index);
// Table index of a display name (exact match), or -1.
int FindTransition(const char* name);

// The effects, one family per source file.
int TransitionAlphaHorizontalBarOpaque(TransitionContext* context);
int TransitionAlphaHorizontalBarTransparent(TransitionContext* context);
int TransitionAlphaVerticalBarOpaque(TransitionContext* context);
int TransitionAlphaVerticalBarTransparent(TransitionContext* context);
int TransitionAlphaTileOpaque(TransitionContext* context);
int TransitionAlphaTileTransparent(TransitionContext* context);
int TransitionBackscatterHorizontal(TransitionContext* context);
int TransitionBackscatterVertical(TransitionContext* context);
int TransitionBurp(TransitionContext* context);
int TransitionDiagonalRasterLeft(TransitionContext* context);
int TransitionDiagonalRasterRight(TransitionContext* context);
int TransitionFramework(TransitionContext* context);
int TransitionHurricane(TransitionContext* context);
int TransitionLiquidMetal(TransitionContext* context);
int TransitionNone(TransitionContext* context);
int TransitionPaintball(TransitionContext* context);
int TransitionQuadContract(TransitionContext* context);
int TransitionQuadExpand(TransitionContext* context);
int TransitionQuantumSingularity(TransitionContext* context);
int TransitionRollerblindHorizontal(TransitionContext* context);
int TransitionRollerblindVertical(TransitionContext* context);
int TransitionSilentMovie(TransitionContext* context);
int TransitionSoftIrisDiamond(TransitionContext* context);
int TransitionSoftIrisEllipse(TransitionContext* context);
int TransitionSoftSlideHorizontal(TransitionContext* context);
int TransitionSoftSlideVertical(TransitionContext* context);
int TransitionSolarize(TransitionContext* context);
int TransitionSpikesHorizontal(TransitionContext* context);
int TransitionSpikesVertical(TransitionContext* context);
int TransitionSpiralIn(TransitionContext* context);
int TransitionSpiralOut(TransitionContext* context);
int TransitionSubmerge(TransitionContext* context);
int TransitionUnpluggedTv(TransitionContext* context);

// ---- Shared operations ----------------------------------------------------------------------

// Gaussian blur: kernel of 2 * ceil(window / 10) + 1 weights, standard deviation spread / 10.
// Returns a new 24-bit image; the input is left holding the horizontal pass only.
[[nodiscard]] ImageHandle BlurImage(ImageHandle image, int32_t window, int32_t spread);
// Fills n weights (n <= 0 means 3) of the sampled Gaussian; they sum to 1.
void GaussianKernel(double* weights, int n, double sigma);
// New 24-bit image of a's size with b at the given weight 0..255.
[[nodiscard]] ImageHandle CrossFade(ImageHandle a, ImageHandle b, int32_t weight);
// New 24-bit image of first's size: first where the mask is white, second where it is black.
[[nodiscard]] ImageHandle MaskBlend(ImageHandle first, ImageHandle second, ImageHandle mask);

// The spiral effects' composite: a copy of the 24-bit base with the 24-bit turned image centred on
// it, each pixel mixed by the low byte of the mask's pixel (8-bit index or 24-bit red; 255 shows
// the turned image). Mask positions beyond the mask's size count as 255. Returns the new image, or
// 0.
[[nodiscard]] ImageHandle CompositeWithMask(ImageHandle base, ImageHandle turned, ImageHandle mask);

// The one transition random generator; effects reseed it from the RandomSeed setting.
void SeedRandom(uint32_t seed);
[[nodiscard]] uint32_t NextRandom();
// The generator's whole state, to carry a sequence over to another thread: an effect whose
// frames are made in parallel notes where each frame's draws start and sets it there.
[[nodiscard]] uint64_t RandomState();
void SetRandomState(uint64_t state);

}  // namespace segora
