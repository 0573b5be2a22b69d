// SPDX-License-Identifier: MIT
// Looks 1, 2 and 3 of the plug-in's push buttons.
#include "ui/draw/button_looks.h"

namespace segora {
namespace {

// Looks 1 and 3 are drawn clipped to the rectangle without its four corner pixels: the corners
// are saved before and put back after, which is the same as never touching them.
class CornerClip {
 public:
  // Must be built before the first drawing call, since it records the pixels as they are at that
  // moment. Corners off the canvas are recorded as kNoPixel.
  CornerClip(const Canvas& canvas, const ViewRect& r)
      : canvas_(canvas),
        corners_{{r.left, r.top},
                 {r.right - 1, r.top},
                 {r.left, r.bottom - 1},
                 {r.right - 1, r.bottom - 1}} {
    for (int i = 0; i < 4; ++i) saved_[i] = CanvasPixel(canvas_, corners_[i].x, corners_[i].y);
  }
  // Putting the corners back happens when the object leaves its scope, so the scope decides which
  // drawing is undone there. Corners recorded as kNoPixel are skipped, as there was nothing to
  // save.
  ~CornerClip() {
    for (int i = 0; i < 4; ++i)
      if (saved_[i] != kNoPixel) SetCanvasPixel(canvas_, corners_[i].x, corners_[i].y, saved_[i]);
  }
  CornerClip(const CornerClip&) = delete;
  CornerClip& operator=(const CornerClip&) = delete;

 private:
  // A reference, so the canvas must outlive this object.
  const Canvas& canvas_;
  CanvasPoint corners_[4];
  uint32_t saved_[4];
};

// i runs from 0 to n - 1, so the first line has exactly the first colour and the second colour is
// approached but not reached. From 200 to 100 over 4 lines a channel takes 200, 175, 150 and 125.
// n must not be 0; the band loops do not run in that case.
uint32_t Lerp(uint32_t first, uint32_t second, int32_t i, int32_t n) {
  auto channel = [&](int a, int b) {
    return static_cast<int>(a + static_cast<double>(b - a) / static_cast<double>(n) * i);
  };
  return MakeColour(channel(RedOf(first), RedOf(second)), channel(GreenOf(first), GreenOf(second)),
                    channel(BlueOf(first), BlueOf(second)));
}

// Gradient bands whose lines are computed over the whole band and drawn only inside clip.
void RowBand(const Canvas& canvas, const ViewRect& clip, const ViewRect& band, uint32_t first,
             uint32_t second) {
  // The step count comes from the unclipped band. A band pushed partly outside clip therefore
  // keeps its colour steps and loses lines, instead of being squeezed into the remaining space.
  const int32_t n = band.bottom - band.top;
  for (int32_t i = 0; i < n; ++i)
    FillCanvasRect(canvas,
                   IntersectRect({band.left, band.top + i, band.right, band.top + i + 1}, clip),
                   Lerp(first, second, i, n));
}

void ColumnBand(const Canvas& canvas, const ViewRect& clip, const ViewRect& band, uint32_t first,
                uint32_t second) {
  const int32_t n = band.right - band.left;
  for (int32_t i = 0; i < n; ++i)
    FillCanvasRect(canvas,
                   IntersectRect({band.left + i, band.top, band.left + i + 1, band.bottom}, clip),
                   Lerp(first, second, i, n));
}

// Fills the strips, 2 pixels wide at the top and left, that are uncovered when looks 1 and 3 move
// their bands by 2 for a pressed button. This width and that offset must stay equal.
void PressedShade(const Canvas& canvas, const ViewRect& r, uint32_t shadow) {
  FillCanvasRect(canvas, {r.left, r.top, r.right, r.top + 2}, shadow);
  FillCanvasRect(canvas, {r.left, r.top + 2, r.left + 2, r.bottom}, shadow);
}

void DrawLook1(const Canvas& canvas, const ViewRect& r, bool pressed, const ButtonColours& c) {
  {
    // The inner block exists to end this object's life before the corner pixels are set below.
    // Were it still alive then, its destructor would overwrite them with the old pixels.
    CornerClip clip(canvas, r);
    FillCanvasRect(canvas, r, c.face);
    if (pressed) PressedShade(canvas, r, c.shadow);
    const int32_t o = pressed ? 2 : 0;
    const ViewRect s = OffsetRect(r, o, o);
    RowBand(canvas, r, {s.left, s.top, s.right, s.top + 4}, c.highlight, c.face);
    // When pressed, s.bottom is r.bottom + 2, so the last two of the four rows fall outside r and
    // are clipped away.
    RowBand(canvas, r, {s.left, s.bottom - 4, s.right, s.bottom}, c.face, c.shadow);
    // The column bands come after the row bands and replace their pixels where they overlap near
    // the corners, so swapping the order changes the look.
    ColumnBand(canvas, r, {s.left, s.top + 1, s.left + 2, s.bottom - 2}, c.highlight, c.face);
    // With a face channel of 192 and a shadow channel of 128, the three columns get 192, 170 and
    // 149.
    ColumnBand(canvas, r, {s.right - 3, s.top + 2, s.right, s.bottom - 2}, c.face, c.shadow);
  }
  SetCanvasPixel(canvas, r.left, r.top, c.face);
  SetCanvasPixel(canvas, r.right - 1, r.top, c.face);
  SetCanvasPixel(canvas, r.left, r.bottom - 1, c.face);
  SetCanvasPixel(canvas, r.right - 1, r.bottom - 1, c.face);
  // On an unpressed button this is the topmost pixel of the right band's outermost column, so it
  // has to be set after that band is drawn.
  SetCanvasPixel(canvas, r.right - 1, r.top + 2, c.face);
}

void DrawLook2(const Canvas& canvas, const ViewRect& r, bool pressed, const ButtonColours& c) {
  const ViewRect inner = ShrinkRect(r, 2, 2);
  // The gradient covers the area inside the two-pixel bevel. Pressing swaps its two end colours,
  // and light and dark below swap in the same way, so the whole button appears inverted without
  // its bands moving.
  RowBand(canvas, inner, inner, pressed ? c.shadow : c.highlight, pressed ? c.highlight : c.shadow);
  const uint32_t light = pressed ? c.shadow : c.highlight;
  const uint32_t dark = pressed ? c.highlight : c.shadow;
  const int32_t L = r.left, T = r.top, R = r.right, B = r.bottom;
  // Polylines leave out their last point, so outer_light stops short of the top right corner and
  // outer_dark short of the bottom left one. The face-coloured corner pixels set at the end cover
  // both.
  const CanvasPoint outer_light[] = {{L, B - 2}, {L, T}, {R - 1, T}};
  const CanvasPoint inner_light[] = {{L + 1, B - 3}, {L + 1, T + 1}, {R - 2, T + 1}};
  const CanvasPoint outer_dark[] = {{R - 1, T + 1}, {R - 1, B - 1}, {L, B - 1}};
  const CanvasPoint inner_dark[] = {{R - 2, T + 2}, {R - 2, B - 2}, {L + 1, B - 2}};
  DrawCanvasPolyline(canvas, outer_light, 3, light);
  DrawCanvasPolyline(canvas, inner_light, 3, light);
  DrawCanvasPolyline(canvas, outer_dark, 3, dark);
  DrawCanvasPolyline(canvas, inner_dark, 3, dark);
  // Has to follow the polylines, which also paint the top left and bottom right corners.
  SetCanvasPixel(canvas, L, T, c.face);
  SetCanvasPixel(canvas, R - 1, T, c.face);
  SetCanvasPixel(canvas, L, B - 1, c.face);
  SetCanvasPixel(canvas, R - 1, B - 1, c.face);
}

void DrawLook3(const Canvas& canvas, const ViewRect& r, bool pressed, const ButtonColours& c) {
  // Lives until the function returns, so the corners end up with the pixels they had before. Look
  // 1 differs in painting them in the face colour.
  CornerClip clip(canvas, r);
  FillCanvasRect(canvas, r, c.face);
  if (pressed) PressedShade(canvas, r, c.shadow);
  const int32_t o = pressed ? 2 : 0;
  // Integer division rounds down: a height of 23 gives 12 rows above the split and 11 below.
  const int32_t split = (r.bottom - r.top) * 55 / 100;
  // Maps 0..255 onto 127..255, so the result always fits a channel: 0 becomes 127, 64 becomes 159
  // and 255 stays 255.
  auto lighten = [](int v) { return v * 128 / 255 + 127; };
  const uint32_t lightened =
      MakeColour(lighten(RedOf(c.dark_shadow)), lighten(GreenOf(c.dark_shadow)),
                 lighten(BlueOf(c.dark_shadow)));
  const ViewRect s = OffsetRect(r, o, o);
  RowBand(canvas, r, {s.left, s.top, s.right, s.top + split}, c.highlight, c.shadow);
  RowBand(canvas, r, {s.left, s.top + split, s.right, s.bottom}, lightened, c.face);
  // The border leaves the corner pixels out (the clip would anyway).
  FillCanvasRect(canvas, {r.left + 1, r.top, r.right - 1, r.top + 1}, c.shadow);
  FillCanvasRect(canvas, {r.left + 1, r.bottom - 1, r.right - 1, r.bottom}, c.shadow);
  // The border uses r rather than the shifted s, so it stays in place when the button is pressed.
  // It is drawn last to lie on top of the bands.
  FillCanvasRect(canvas, {r.left, r.top + 1, r.left + 1, r.bottom - 1}, c.shadow);
  FillCanvasRect(canvas, {r.right - 1, r.top + 1, r.right, r.bottom - 1}, c.shadow);
}

}  // namespace

int ButtonLookNumber(int32_t look_value) {
  if (look_value == 0) return 0;
  // Any other value, such as 7 or -1, falls through to look 1, so the result is always a number
  // that DrawButtonLookPixels handles.
  if (look_value == 2 || look_value == 3) return look_value;
  return 1;
}

ViewRect DrawButtonLookPixels(const Canvas& canvas, ViewRect rect, int look, bool pressed,
                              const ButtonColours& colours) {
  // For a button of 75 by 23 at the origin this is {0, 0, 75, 22}. Pressed, looks 1 and 3 return
  // {2, 2, 77, 24}, which may reach past the button.
  ViewRect text{rect.left, rect.top, rect.right, rect.bottom - 1};
  if (RectIsEmpty(rect)) return text;
  switch (look) {
    case 1:
      DrawLook1(canvas, rect, pressed, colours);
      return pressed ? OffsetRect(text, 2, 2) : text;
    case 2:
      DrawLook2(canvas, rect, pressed, colours);
      // Look 2 moves its text down but not sideways.
      return pressed ? OffsetRect(text, 0, 2) : text;
    case 3:
      DrawLook3(canvas, rect, pressed, colours);
      return pressed ? OffsetRect(text, 2, 2) : text;
    default:
      return text;
  }
}

}  // namespace segora
