// SPDX-License-Identifier: MIT
// Pictures decoded ahead of the plug-in's LoadImageFile requests, on the pool's threads, while
// the requests themselves still come one at a time, in order, on the plug-in's thread.
//
// What the plug-in sees is a serial run's: the same image bytes, the same refusals and
// messages. A picture is handed over from the pool only when the serial run would have read it
// too: its turn's request names it, and the memory budget left at its turn (what is left now,
// with the pictures decoded ahead and not handed over yet given back) covers what the decoder
// asked of it, its working copies and the fitted result. Otherwise (a failure of any kind, a
// request for another file, a budget too tight to tell) the pictures decoded ahead are released,
// so that the blocks live are a serial run's, and the picture is read at its turn as a serial
// run reads it. A picture starts ahead only while the pictures ahead, its own size reserved in
// list order before it is decoded, stay within half of what the budget leaves, so that decoding
// ahead never takes what the plug-in itself allocates between the requests.
#pragma once

#include <string>
#include <vector>

#include "image/dib.h"
#include "image_decode.h"
#include "image_fit.h"

namespace segora::host {

struct AheadLoads;

// How one picture file becomes the image handed to the plug-in: decoded (at a reduced scale
// when fitting allows it), fitted, validated. 0 with *refusal set to the reason in words.
[[nodiscard]] ImageHandle ReadHostPicture(const char* path, const DecodeOptions& decode,
                                          const FitOptions& fit, const char** refusal);

// Starts decoding paths (the pictures the plug-in will ask for, in its order) on the pool;
// null when there is nothing to gain (one thread, fewer than two pictures) or no memory.
[[nodiscard]] AheadLoads* StartAheadLoads(const std::vector<std::string>& paths,
                                          const DecodeOptions& decode, const FitOptions& fit);
// The picture for the next request, which names path: 1 with *image set when the one decoded
// ahead may be handed over; 0 when the caller is to read it itself (ReadHostPicture), the
// pictures ahead released first where they would make its turn differ from a serial run's,
// and nothing decoded ahead until the caller has read it and calls ResumeAheadLoads.
[[nodiscard]] int TakeAheadLoad(AheadLoads* loads, const char* path, ImageHandle* image);
void ResumeAheadLoads(AheadLoads* loads);
// Stops the threads and releases every picture not handed over.
void StopAheadLoads(AheadLoads* loads);

}  // namespace segora::host
