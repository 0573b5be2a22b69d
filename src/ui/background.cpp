// SPDX-License-Identifier: MIT
// The dialogs' textured background and the colour swatch buttons.
#include "image/dib.h"
#include "resources/bitmaps.h"
#include "settings/settings.h"
#include "ui/dialog_services.h"
#include "ui/draw/items.h"

namespace segora {

// Paints the dialogs' backdrop and their colour buttons from the system button colours, fetched
// anew on each call so that a repaint follows a changed scheme. The backdrop is a tinted, tiled
// texture above 8 bits of screen depth unless a solid one is set, and otherwise the plain face
// colour. A swatch first settles its colour, then draws the pixels, then the caption on top.
int PaintDialogBackground(WindowId /*dialog*/, const OwnerDrawRequest& request) {
  CanvasLock lock(request);
  const Canvas& canvas = lock.canvas();
  const ButtonColours colours = SystemButtonColours();
  if (ScreenDepth() >= 9 && g_settings.SolidBackground == 0) {
    OwnedBlock texture(LoadBackgroundTexture());
    BlockLock pixels(texture.get());
    if (pixels.ok()) {
      auto* h = pixels.as<DibHeader>();
      TintImage(h, BackgroundTint(colours.face, colours.shadow));
      TileTexture(canvas, request.rect, h);
      return 1;
    }
    // Without the texture (no memory) the plain face is the next best.
  }
  FillCanvasRect(canvas, request.rect, colours.face);
  return 1;
}

int DrawColourSwatch(WindowId dialog, const OwnerDrawRequest& request, const uint8_t* palette,
                     uint32_t colour, int depth) {
  const ButtonColours colours = SystemButtonColours();
  const bool disabled = (request.state & kDrawDisabled) != 0;
  const bool pressed = (request.state & kDrawSelected) != 0;
  // Only the low 24 bits count: 0x01FFFFFF is drawn as 0xFFFFFF.
  uint32_t swatch = colour & 0xFFFFFFu;
  if (disabled) {
    swatch = colours.face;
  } else if (depth < 9) {
    // At low depth the colour is an index into 3-byte entries, so index 5 starts at byte 15.
    // Without a palette the swatch is 0.
    const uint8_t* entry = palette != nullptr ? palette + 3 * (colour & 0xFFu) : nullptr;
    swatch = entry != nullptr ? MakeColour(entry[0], entry[1], entry[2]) : 0;
  }
  {
    CanvasLock lock(request);
    DrawSwatchPixels(lock.canvas(), request.rect, swatch, pressed,
                     (request.state & kDrawFocus) != 0, colours);
  }
  // A disabled button shows the bare face colour and no caption.
  if (disabled) return 1;
  char text[64];
  GetControlText(dialog, request.control, text, sizeof text);
  const ViewRect& r = request.rect;
  // Centred on half the width, its top 4 pixels down; pressed, 2 left and 1 up.
  const int32_t half = (r.right - r.left) / 2;
  const int32_t dx = pressed ? -2 : 0;
  const int32_t dy = pressed ? -1 : 0;
  // Doubling the halved width drops an odd pixel: a button 75 wide gets a 74-wide text box.
  const OwnerDrawText label{text,
                            {r.left + dx, r.top + 4 + dy, r.left + 2 * half + dx, r.bottom + dy},
                            SwatchTextColour(swatch),
                            kTextCentre | kTextSingleLine,
                            kFontDialog};
  DrawOwnerText(dialog, request, label);
  return 1;
}

}  // namespace segora
