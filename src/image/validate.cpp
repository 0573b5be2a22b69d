// SPDX-License-Identifier: MIT
// The check an image from outside the plug-in (a host) must pass before any of its pixels is read.
#include "image/dib.h"
#include "image/rows.h"

namespace segora {

int ValidateHostImage(ImageHandle image) {
  const size_t size = BlockSize(image);
  // The header itself must be there before any field of it is looked at.
  if (size < sizeof(DibHeader)) return 0;
  BlockLock lock(image);
  if (!lock.ok()) return 0;
  const DibHeader* h = lock.as<const DibHeader>();
  if (h->header_size != 40 || h->planes != 1 || h->compression != 0) return 0;
  if (!IsReadableDepth(h->bits)) return 0;
  if (h->width <= 0 || h->height <= 0) return 0;
  // The layout is fixed by the depth and the sizes (the colours-used and image-size fields are
  // not trusted); the block must hold all of it, and the sizes must not overflow the arithmetic
  // that finds a row.
  const size_t needed = CheckedImageBlockSize(h->width, h->height, h->bits);
  return needed != 0 && size >= needed ? 1 : 0;
}

}  // namespace segora
