// SPDX-License-Identifier: MIT
// The colour depth of the display, which decides whether dialogs draw their textured background.
#include "image/dib.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace segora {

int ScreenDepth() {
#ifdef _WIN32
  HDC screen = GetDC(nullptr);
  if (screen == nullptr) return 24;
  const int depth = GetDeviceCaps(screen, PLANES) * GetDeviceCaps(screen, BITSPIXEL);
  ReleaseDC(nullptr, screen);
  return depth > 8 ? 24 : depth;
#else
  // The views of other platforms draw in true colour.
  return 24;
#endif
}

}  // namespace segora
