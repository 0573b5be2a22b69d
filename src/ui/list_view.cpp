// SPDX-License-Identifier: MIT
// The image list's owner drawing (thumbnails, grounds, labels) and its drag reordering.
#include "ui/list_view.h"

#include <algorithm>

#include "resources/bitmaps.h"
#include "settings/settings.h"
#include "transitions/scale.h"
#include "ui/dialog_services.h"
#include "ui/list_items.h"

namespace segora {
namespace {

// One drag at a time, process-wide.
struct DragState {
  WindowId dialog = 0;
  int32_t list = 0;
  int32_t source = -1;
  bool captured = false;
  // Once true it stays true until the next press, so bringing the mouse back over the source entry
  // does not end the drag.
  bool left_source = false;
  bool already_selected = false;
  // Counted from the list's own corner, to be compared with mouse.x and mouse.y; the press
  // position below is in screen coordinates.
  ViewRect source_rect{0, 0, 0, 0};
  int32_t press_x = 0;  // screen position of the press
  int32_t press_y = 0;
};

DragState g_drag;

bool Inside(const ViewRect& r, int32_t x, int32_t y) {
  return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

// Moves an entry by copying first and deleting last, so a failure on the way leaves the original
// where it was. Only the item data, the handle of the record block, changes place; the record and
// its images are not duplicated.
int DropOn(WindowId dialog, int32_t list, int32_t source, int32_t target) {
  char text[261];
  ListItemText(dialog, list, source, text, sizeof text);
  uint32_t data = 0;
  if (!ListGetItemData(dialog, list, source, &data)) return 0;
  if (ListInsert(dialog, list, target, text) != target) return 0;
  if (!ListSetItemData(dialog, list, target, data)) {
    // The entry's record must not end up on two entries or on none: undo the copy.
    ListDelete(dialog, list, target);
    return 0;
  }
  // The insertion pushes the original down by one when the copy went in above it: moving from 4 to
  // 1, the original is now at 5. Moving from 1 to 4, it is still at 1.
  ListDelete(dialog, list, target < source ? source + 1 : source);
  ListSetSelection(dialog, list, target);
  return 1;
}

}  // namespace

ImageHandle ShrinkToFit(ImageHandle image, ViewRect box) {
  int32_t w = 0;
  int32_t h = 0;
  if (!ImageInfo(image, &w, &h, nullptr, nullptr) || w <= 0 || h <= 0) return 0;
  // A 640 by 480 image in a box of 188 by 88 gives across 18800 / 640 = 29 and down 8800 / 480 =
  // 18; the smaller, 18, fits both ways.
  const int32_t across = (box.right - box.left) * 100 / w;
  const int32_t down = (box.bottom - box.top) * 100 / h;
  const int32_t p = across < down ? across : down;
  if (p >= 100) return 0;
  return ScaleImage(image, p, p);
}

ViewRect DrawImageCentred(const Canvas& canvas, ViewRect rect, ImageHandle image) {
  BlockLock lock(image);
  if (!lock.ok()) return {0, 0, 0, 0};
  const auto* h = lock.as<DibHeader>();
  // An image larger than the rectangle starts at the rectangle's own corner, not before it.
  const int32_t x = rect.left + std::max((rect.right - rect.left - h->width) / 2, 0);
  // A rectangle 100 high and an image of 75 rows give 25 / 2 = 12 rows above the picture; an image
  // of 130 rows gives -15, raised to 0.
  const int32_t y = rect.top + std::max((rect.bottom - rect.top - h->height) / 2, 0);
  if (h->bits == 24) {
    CopyImageToCanvas(canvas, x, y, h);
  } else {
    OwnedBlock converted(ConvertTo24(image));
    BlockLock pixels(converted.get());
    if (pixels.ok()) CopyImageToCanvas(canvas, x, y, pixels.as<DibHeader>());
  }
  return {x, y, x + h->width, y + h->height};
}

ViewRect DrawThumbnail(const Canvas& canvas, ViewRect entry, ImageHandle image) {
  // An empty rectangle makes DrawListItem's fill cover the whole entry, so no old picture is left
  // behind.
  const ViewRect none{entry.left, entry.top, entry.left, entry.top};
  const ViewRect box = ShrinkRect(entry, 6, 6);
  const OwnedBlock converted(ConvertTo24(image));
  if (!converted) return none;
  const OwnedBlock scaled(ShrinkToFit(converted.get(), box));
  const ViewRect picture = DrawImageCentred(canvas, entry, scaled ? scaled.get() : converted.get());
  FrameCanvasRect(canvas, picture, SystemColour(kColourButtonShadow));
  return picture;
}

int DrawListItem(WindowId dialog, const OwnerDrawRequest& request) {
  ListItem item;
  if (!LoadListItem(&item, dialog, request.control, request.item)) return 0;
  const ViewRect& r = request.rect;
  {
    CanvasLock lock(request);
    const ViewRect picture = DrawThumbnail(lock.canvas(), r, item.added_image);
    const uint32_t ground =
        (request.state & kDrawSelected) != 0 ? SystemColour(kColourButtonShadow) : 0xFFFFFFu;
    FillCanvasRectExcept(lock.canvas(), r, picture, ground);
    if (g_settings.ShowListLabels == 0) return 1;
    // The record is copied in as raw bytes, so its name is not sure to end in a zero.
    item.name[sizeof item.name - 1] = '\0';
    const char* name = FileNamePart(item.name);
    int32_t width = 0;
    int32_t height = 0;
    if (!MeasureText(dialog, kFontLabel, name, &width, &height)) height = 13;
    ViewRect label{r.left + 4, r.bottom - height - 4, r.right - 4, r.bottom - 4};
    FillCanvasRect(lock.canvas(), label, 0xFFFFFFu);
    FrameCanvasRect(lock.canvas(), label, 0x000000u);
    // The text keeps 4 pixels away from the label's left and right edges and sits one pixel
    // higher.
    label = OffsetRect(ShrinkRect(label, 4, 0), 0, -1);
    const OwnerDrawText text{name, label, 0x000000u,
                             kTextSingleLine | kTextVCentre | kTextNoPrefix | kTextEndEllipsis,
                             kFontLabel};
    DrawOwnerText(dialog, request, text);
  }
  return 1;
}

int AttachListDrag(WindowId dialog, int32_t list) {
  g_drag = DragState{};
  g_drag.dialog = dialog;
  g_drag.list = list;
  return 1;
}

int32_t ListDragSource() {
  return g_drag.source;
}

int ListDrag(const DialogEvent& event) {
  if (event.kind != DialogEventKind::kMouse || event.dialog != g_drag.dialog ||
      event.control != g_drag.list || g_drag.list == 0)
    return 0;
  const WindowId dialog = event.dialog;
  const int32_t list = event.control;
  const MouseEvent& mouse = event.mouse;
  switch (mouse.action) {
    case kMouseLeftDown: {
      g_drag.press_x = mouse.screen_x;
      g_drag.press_y = mouse.screen_y;
      g_drag.already_selected = false;
      // Assumed until the source's rectangle is known: without one, leaving the entry could not be
      // detected, so each move then counts as dragging.
      g_drag.left_source = true;
      g_drag.source = ListItemFromPoint(dialog, list, mouse.screen_x, mouse.screen_y, 0);
      if (g_drag.source >= 0 && ListItemRect(dialog, list, g_drag.source, &g_drag.source_rect))
        g_drag.left_source = false;
      // The main dialog's button rule runs on the selection-change notification.
      PostCommand(dialog, list, kNotifySelectionChange);
      // A press on no entry takes no capture here, so the moves and the release that follow are
      // left to the list box.
      if (g_drag.source < 0) return 0;
      SetMouseCapture(dialog, list);
      g_drag.captured = true;
      if (ListIsSelected(dialog, list, g_drag.source)) {
        // The list box would re-select the entry and start tracking of its own.
        g_drag.already_selected = true;
        return 1;
      }
      return 0;
    }
    case kMouseMove: {
      if (!HasMouseCapture(dialog, list)) return 0;
      (void)ListItemFromPoint(dialog, list, mouse.screen_x, mouse.screen_y, 1);
      if (!g_drag.left_source && Inside(g_drag.source_rect, mouse.x, mouse.y)) return 0;
      g_drag.left_source = true;
      // The control's rectangle serves only for its size, since mouse.x and mouse.y count from the
      // list's corner. If it cannot be read, the cursor shows as not allowed.
      ViewRect bounds{0, 0, 0, 0};
      const bool over_list =
          GetControlRect(dialog, list, &bounds) &&
          Inside({0, 0, bounds.right - bounds.left, bounds.bottom - bounds.top}, mouse.x, mouse.y);
      SetCursorShape(over_list ? kDragCursorId : kCursorNotAllowed);
      return 1;
    }
    case kMouseLeftUp: {
      if (!HasMouseCapture(dialog, list)) return 0;
      // Releasing over the source itself or over no entry moves nothing.
      const int32_t target = ListItemFromPoint(dialog, list, mouse.screen_x, mouse.screen_y, 0);
      if (target >= 0 && g_drag.source >= 0 && target != g_drag.source)
        DropOn(dialog, list, g_drag.source, target);
      g_drag.source = -1;
      g_drag.already_selected = false;
      if (g_drag.captured) ReleaseMouseCapture();
      g_drag.captured = false;
      SetCursorShape(kCursorArrow);
      // The release is passed on so that the list box can finish a press it was given.
      return 0;
    }
    default:
      return 0;
  }
}

}  // namespace segora
