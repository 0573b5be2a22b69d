// SPDX-License-Identifier: MIT
// The effect table, in alphabetical order of the display names. The index of a row is what the
// TransitionType setting, every list entry and the transition drop-down lists store.
#include <cstring>
#include <iterator>

#include "transitions/transition.h"

namespace segora {

// Ties a transition number to the function that renders it and the name shown for it.
// TransitionForIndex goes from number to row and FindTransition from name to number, both only
// reading this constant table. Rows are found by position alone, so moving or inserting one
// changes what stored numbers select, and kTransitionNone (14) must stay the position of the
// "None" row.
const TransitionEntry kTransitionTable[kTransitionCount] = {
    {TransitionAlphaHorizontalBarOpaque, "Alpha horizontal bar (opaque)", 0},
    {TransitionAlphaHorizontalBarTransparent, "Alpha horizontal bar (transparent)", 0},
    {TransitionAlphaVerticalBarOpaque, "Alpha vertical bar (opaque)", 0},
    {TransitionAlphaVerticalBarTransparent, "Alpha vertical bar (transparent)", 0},
    {TransitionAlphaTileOpaque, "Alpha tile (opaque)", 0},
    {TransitionAlphaTileTransparent, "Alpha tile (transparent)", 0},
    {TransitionBackscatterHorizontal, "Backscatter (horizontal)", 0},
    {TransitionBackscatterVertical, "Backscatter (vertical)", 0},
    {TransitionBurp, "Burp", 0},
    {TransitionDiagonalRasterLeft, "Diagonal raster (left)", 0},
    {TransitionDiagonalRasterRight, "Diagonal raster (right)", 0},
    {TransitionFramework, "Framework", 0},
    {TransitionHurricane, "Hurricane", 0},
    {TransitionLiquidMetal, "Liquid metal", 0},
    {TransitionNone, "None", 0},
    {TransitionPaintball, "Paintball", 0},
    {TransitionQuadContract, "Quad (contract)", 0},
    {TransitionQuadExpand, "Quad (expand)", 0},
    {TransitionQuantumSingularity, "Quantum singularity", 0},
    {TransitionRollerblindHorizontal, "Rollerblind (horizontal)", 0},
    {TransitionRollerblindVertical, "Rollerblind (vertical)", 0},
    {TransitionSilentMovie, "Silent movie", 0},
    {TransitionSoftIrisDiamond, "Soft iris (diamond)", 0},
    {TransitionSoftIrisEllipse, "Soft iris (ellipse)", 0},
    {TransitionSoftSlideHorizontal, "Soft slide (horizontal)", 0},
    {TransitionSoftSlideVertical, "Soft slide (vertical)", 0},
    {TransitionSolarize, "Solarize", 0},
    {TransitionSpikesHorizontal, "Spikes (horizontal)", 0},
    {TransitionSpikesVertical, "Spikes (vertical)", 0},
    {TransitionSpiralIn, "Spiral in", 0},
    {TransitionSpiralOut, "Spiral out", 0},
    {TransitionSubmerge, "Submerge", 0},
    {TransitionUnpluggedTv, "Unplugged TV", 0},
};
// The array takes its size from kTransitionCount, so a row and that constant must change together:
// a missing row would leave a zeroed last entry whose null name FindTransition would hand to
// strcmp.
static_assert(std::size(kTransitionTable) == 33);

// The reference stays valid for the whole run. Index 32 gives "Unplugged TV", while -1 and 33 both
// give row 14.
const TransitionEntry& TransitionForIndex(int32_t index) {
  // A list file can carry any number; such entries are built without a transition.
  if (index < 0 || index >= kTransitionCount) return kTransitionTable[kTransitionNone];
  return kTransitionTable[index];
}

// Scans from the top, matching case as well; name must not be null. "Burp" gives 8, "burp" gives
// -1.
int FindTransition(const char* name) {
  for (int i = 0; i < kTransitionCount; ++i) {
    if (std::strcmp(kTransitionTable[i].name, name) == 0) return i;
  }
  // Passed on to TransitionForIndex, -1 selects "None".
  return -1;
}

}  // namespace segora
