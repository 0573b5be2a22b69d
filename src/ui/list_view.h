// SPDX-License-Identifier: MIT
// The main dialog's image list drawn as a column of pictures: the owner drawing of its entries
// (thumbnail, ground, label), the shared drawing of an image centred in a rectangle (also the
// override dialog's preview), and the reordering of entries by dragging them.
#pragma once

#include <cstdint>

#include "image/dib.h"
#include "ui/draw/canvas.h"
#include "ui/view.h"

namespace segora {

// Draws entry request.item of list request.control: the thumbnail of its added image, the rest
// of the entry white (the button-shadow colour when selected), and, when ShowListLabels is set,
// the file name in a white, black-framed label at the entry's foot (the text through the view,
// label font, ellipsis when too long). 0 when the entry's record cannot be read (nothing drawn).
int DrawListItem(WindowId dialog, const OwnerDrawRequest& request);

// Draws the image scaled down (never up) to fit the entry shrunk by 6 pixels, centred in the
// whole entry and framed by a 1-pixel button-shadow line on its outermost pixels. Returns the
// rectangle the picture occupies, empty at the entry's top-left corner when nothing was drawn.
ViewRect DrawThumbnail(const Canvas& canvas, ViewRect entry, ImageHandle image);

// Copies the image at its own size centred in rect (offsets from rect's corner truncated,
// negative ones taken as 0) and returns the rectangle it occupies; nothing is drawn and the
// rectangle is empty at 0, 0 when the image cannot be read.
ViewRect DrawImageCentred(const Canvas& canvas, ViewRect rect, ImageHandle image);

// The image scaled down to fit box, keeping its proportions: p = min(box width x 100 / w, box
// height x 100 / h), each quotient truncated; below 100 a new image scaled to p percent both
// ways. 0 when no scaling is needed (p >= 100), the image cannot be read or scaling fails: the
// caller then uses the image as it is.
[[nodiscard]] ImageHandle ShrinkToFit(ImageHandle image, ViewRect box);

// Attaches the drag handling to a list box (one list at a time; the main dialog does this once
// when it starts). Mouse events of that list go through ListDrag.
int AttachListDrag(WindowId dialog, int32_t list);
// Handles a kMouse event of the attached list: returns 1 when it swallowed the event (the list
// box must not see it), 0 to leave it to the list box. Events of other controls give 0.
// Dropping entry s on entry t != s inserts a copy of s (text and item data) at t, deletes the
// original (at s + 1 when t < s) and selects entry t.
int ListDrag(const DialogEvent& event);
// Drag state, for tests: the source entry (-1 when idle).
[[nodiscard]] int32_t ListDragSource();

}  // namespace segora
