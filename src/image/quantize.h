// SPDX-License-Identifier: MIT
// The octree colour quantizer: one palette of at most N colours for all frames of a build, either
// the frames' own colours when there are few enough, or the mean colours of the cells of a colour
// tree reduced least important first. The tree itself is in image/quantize_internal.h.
#pragma once

#include <cstdint>

#include "records/list_records.h"

namespace segora {

// Computes one palette for every frame of the list (24-bit images). *colours is the limit N on
// entry (0 or out-of-range means 256) and the number of entries written on return. When the
// frames use at most N colours together they form the palette in order of first appearance
// (frames in list order, each top to bottom, left to right); otherwise the palette holds the mean
// colours of a colour tree reduced to at most N cells, in tree order. The palette (768 bytes) is
// cleared first; callers sort it afterwards as they need. 1 on success; 0 when a frame record
// cannot be read, a frame is not 24 bits, or a block cannot be allocated or locked; everything
// made is released either way, and on failure the palette is undefined.
[[nodiscard]] int QuantizeFrames(int* colours, uint8_t* palette, const FrameList* frames);

// QuantizeFrames, saying in *exact_colours whether the palette is the frames' own colours.
[[nodiscard]] int QuantizeFramesTelling(int* colours, uint8_t* palette, const FrameList* frames,
                                        bool* exact_colours);

// The palette planned around what is shown: the frames' colours weighted by how long each frame
// stays on screen (its delay, at least 1), so that the pictures that stand for a pause get the
// colours they need while the in-betweens still count. It starts from QuantizeFrames' palette
// (kept as it is when that is the frames' own colours), gives it the entries the tree left
// unused, and refines it by rounds of weighted k-means over a histogram of 6 bits per channel
// (each cell at the mean of its pixels). Same arguments, limit and failures as QuantizeFrames;
// the result depends only on the frames.
[[nodiscard]] int PlanFramePalette(int* colours, uint8_t* palette, const FrameList* frames);

}  // namespace segora
