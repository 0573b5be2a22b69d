// SPDX-License-Identifier: MIT
// Push buttons drawn in the host's look.
#include "ui/dialog_services.h"
#include "ui/draw/button_looks.h"

namespace segora {

ButtonColours SystemButtonColours() {
  return {SystemColour(kColourButtonFace), SystemColour(kColourButtonShadow),
          SystemColour(kColourButtonHighlight), SystemColour(kColourButtonDarkShadow),
          SystemColour(kColourButtonLight)};
}

// Call this once the control exists, as the dialogs do in kInit. A result of 0 leaves the button's
// drawing with the system.
int ButtonLook(WindowId dialog, int32_t control) {
  if (ButtonLookNumber(ButtonLookValue()) == 0 || !HasControl(dialog, control)) return 0;
  return SetOwnerDraw(dialog, control, 1);
}

int DrawButtonLook(WindowId dialog, const OwnerDrawRequest& request) {
  const int look = ButtonLookNumber(ButtonLookValue());
  if (look == 0) return 0;
  const bool pressed = (request.state & kDrawSelected) != 0;
  const bool disabled = (request.state & kDrawDisabled) != 0;
  ViewRect text_rect;
  {
    // The pixel routine returns the rectangle left for the text, so it has to run first. The scope
    // then releases the canvas before the view draws the label over it.
    CanvasLock lock(request);
    text_rect =
        DrawButtonLookPixels(lock.canvas(), request.rect, look, pressed, SystemButtonColours());
  }
  char text[261];
  GetControlText(dialog, request.control, text, sizeof text);
  const OwnerDrawText label{text, text_rect,
                            SystemColour(disabled ? kColourButtonShadow : kColourButtonText),
                            kTextCentre | kTextVCentre | kTextSingleLine, kFontDialog};
  DrawOwnerText(dialog, request, label);
  return 1;
}

}  // namespace segora
