// SPDX-License-Identifier: MIT
// The Win32 view's ViewOps table: dialogs from in-memory templates, controls addressed through
// their dialog, window messages turned into the logic's events, and the software-drawn items
// blitted onto the screen.
#include "ui/win32/win32_view.h"

// clang-format off
#include <windows.h>  // first: the other system headers build on it
#include <commctrl.h>
#include <shellapi.h>
// clang-format on

#include <cstring>
#include <string>
#include <vector>

#include "image/dib.h"
#include "platform/memory.h"
#include "resources/bitmaps.h"
#include "ui/messages.h"
#include "ui/win32/dialog_bytes.h"

namespace segora::win32 {
namespace {

// What a running dialog keeps: its class (template and logic) and the logic's state.
struct DialogContext {
  // Both pointers are borrowed. The context itself is a local of RunModalOp and lives until the
  // modal call returns, which covers the messages DialogProc handles with it.
  const DialogClass* dialog_class;
  void* state;
};

// A text the logic handed over while drawing an owner-drawn item; drawn once the item's pixels
// are on the memory bitmap.
struct PendingText {
  // Copied, since the logic's string need not outlive the call to DrawTextOp while the drawing
  // waits until the handler has returned.
  std::string text;
  RECT rect;  // in the memory bitmap's coordinates
  COLORREF colour;
  UINT format;
  int32_t font;
};

// The owner-draw request being handled (one at a time: drawing does not nest).
struct DrawInFlight {
  // Dialog and control identify the request, so that DrawTextOp can refuse a text meant for
  // another item.
  HWND dialog = nullptr;
  int32_t control = 0;
  // The negated top left corner of the item: for an item at (30, 50) a text at (34, 52) lands at
  // (4, 2) in the bitmap.
  int32_t dx = 0;  // client coordinates to bitmap coordinates
  int32_t dy = 0;
  std::vector<PendingText> texts;
};

// State shared by all dialogs of the module. The fonts and the drag cursor belong to ScopedFonts,
// and drawing points to a local of DrawItem while the logic draws an item.
struct ViewState {
  // Number of modal dialogs running, nested ones included.
  int modal_depth = 0;
  HFONT label_font = nullptr;
  HFONT title_font = nullptr;
  HCURSOR drag_cursor = nullptr;
  DrawInFlight* drawing = nullptr;
  View view{nullptr, nullptr};
};

ViewState g_state;

// Window properties holding the procedure that was there before the subclassing. ListProc and
// LookProc read their chain target from them, so they must be set as long as the subclass is
// installed.
constexpr const char* kListProcProperty = "SegoraListProc";
constexpr const char* kLookProcProperty = "SegoraLookProc";

HWND Hwnd(WindowId id) {
  return reinterpret_cast<HWND>(static_cast<uintptr_t>(id));
}

WindowId IdOf(HWND hwnd) {
  return static_cast<WindowId>(reinterpret_cast<uintptr_t>(hwnd));
}

// The control's window; control 0 is the dialog itself.
HWND Control(WindowId dialog, int32_t control) {
  HWND window = Hwnd(dialog);
  // An id the logic kept may outlive its window, so it is checked before use. The operations on
  // controls rely on this and treat nullptr as failure.
  if (window == nullptr || !IsWindow(window)) return nullptr;
  return control == 0 ? window : GetDlgItem(window, control);
}

bool HasClass(HWND window, const char* name) {
  // Longer class names are cut to fit, which cannot make them equal to the short names asked for
  // here.
  char text[32];
  return window != nullptr && GetClassNameA(window, text, sizeof text) > 0 &&
         lstrcmpiA(text, name) == 0;
}

// The class check keeps a message such as LB_GETCOUNT from a control of another kind, where the
// same number may mean something else.
HWND ControlOfClass(WindowId dialog, int32_t control, const char* name) {
  HWND window = Control(dialog, control);
  return HasClass(window, name) ? window : nullptr;
}

HWND List(WindowId dialog, int32_t control) {
  return ControlOfClass(dialog, control, "ListBox");
}
HWND Combo(WindowId dialog, int32_t control) {
  return ControlOfClass(dialog, control, "ComboBox");
}
HWND UpDown(WindowId dialog, int32_t control) {
  return ControlOfClass(dialog, control, "msctls_updown32");
}

DialogContext* ContextOf(HWND dialog) {
  // Null until InitDialog has stored the context, so messages sent before WM_INITDIALOG find no
  // logic to go to.
  return reinterpret_cast<DialogContext*>(GetWindowLongPtrA(dialog, DWLP_USER));
}

// Hands the event to the dialog's logic and returns its answer. 0 means not handled, also when
// there is no context or handler, and the callers then fall back on the system's behaviour.
int Deliver(HWND dialog, const DialogEvent& event) {
  DialogContext* context = ContextOf(dialog);
  if (context == nullptr || context->dialog_class->handler == nullptr) return 0;
  return context->dialog_class->handler(event, context->state);
}

DialogEvent MakeEvent(DialogEventKind kind, HWND dialog) {
  DialogEvent event{};
  event.kind = kind;
  event.dialog = IdOf(dialog);
  return event;
}

// The module this code lies in, found from the address of one of its own variables: in a DLL that
// is not the program's module. The reference count is left alone, so there is nothing to release.
HINSTANCE ModuleInstance() {
  HMODULE module = nullptr;
  GetModuleHandleExA(
      GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
      reinterpret_cast<LPCSTR>(&g_state), &module);
  return module;
}

// The kind a control was made as: from the template when it names the control, else from its
// window class (the unaddressed labels share one id).
ControlKind KindOf(HWND dialog, HWND control) {
  // The id comes back as an int. Cast to 16 bits, 0xFFFF turns into the -1 the template uses for
  // unaddressed labels.
  const int32_t id = static_cast<int16_t>(GetDlgCtrlID(control));
  if (DialogContext* context = ContextOf(dialog); context != nullptr && id != -1 && id != 0) {
    const DialogTemplate* t = context->dialog_class->dialog_template;
    for (int32_t i = 0; i < t->control_count; ++i)
      if (t->controls[i].id == id) return t->controls[i].kind;
  }
  if (HasClass(control, "Button")) {
    // The button types are values of one field, so the type is masked out and compared whole
    // instead of being tested bit by bit.
    const LONG type = GetWindowLongA(control, GWL_STYLE) & BS_TYPEMASK;
    return type == BS_AUTOCHECKBOX || type == BS_CHECKBOX ? ControlKind::kCheckBox
                                                          : ControlKind::kPushButton;
  }
  if (HasClass(control, "Edit")) return ControlKind::kEdit;
  return ControlKind::kStatic;
}

// ---- Fonts, cursors, palettes ------------------------------------------------------------------

// The fonts the logic names (and the drag cursor) live while the outermost dialog runs.
class ScopedFonts {
 public:
  ScopedFonts() {
    // A nested dialog finds the depth above zero and uses the fonts already made; a message box
    // over a dialog creates nothing.
    if (g_state.modal_depth++ > 0) return;
    g_state.label_font = CreateFontA(13, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                                     OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                                     DEFAULT_PITCH | FF_DONTCARE, "Arial");
    g_state.title_font = CreateFontA(28, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                                     OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                                     DEFAULT_PITCH | FF_DONTCARE, "Times New Roman");
  }
  ~ScopedFonts() {
    // Reaching zero means the outermost dialog has ended. A nested one leaves the fonts alone, as
    // controls of its owner may still use them.
    if (--g_state.modal_depth > 0) return;
    DeleteObject(g_state.label_font);
    DeleteObject(g_state.title_font);
    if (g_state.drag_cursor != nullptr) DestroyCursor(g_state.drag_cursor);
    // Cleared so that no stale handle is left: DragCursor makes its cursor anew when it finds
    // nullptr.
    g_state.label_font = nullptr;
    g_state.title_font = nullptr;
    g_state.drag_cursor = nullptr;
  }
  ScopedFonts(const ScopedFonts&) = delete;
  ScopedFonts& operator=(const ScopedFonts&) = delete;
};

HFONT FontOf(HWND dialog, int32_t font) {
  switch (font) {
    case kFontLabel:
      return g_state.label_font;
    case kFontTitle:
      return g_state.title_font;
    default:
      // Other values mean the dialog's own font, which belongs to the dialog and must not be
      // deleted here. The result is null if the dialog uses the system font.
      return reinterpret_cast<HFONT>(SendMessageA(dialog, WM_GETFONT, 0, 0));
  }
}

// The drag cursor, made once from the rows of cursor resource 6001.
HCURSOR DragCursor() {
  if (g_state.drag_cursor != nullptr) return g_state.drag_cursor;
  const CursorResource& c = kDragCursor;
  // Mask rows are padded to 16 bits: a width of 20 gives (20 + 15) / 16 * 2 = 4 bytes.
  const int stride = (c.width + 15) / 16 * 2;
  // AND bits set and XOR bits clear leave the screen unchanged, so the cursor starts wholly
  // transparent and the loop cuts its pixels out.
  std::vector<BYTE> and_mask(static_cast<size_t>(stride * c.height), 0xFF);
  std::vector<BYTE> xor_mask(static_cast<size_t>(stride * c.height), 0x00);
  for (int y = 0; y < c.height; ++y) {
    for (int x = 0; x < c.width; ++x) {
      const char pixel = c.rows[y][x];
      if (pixel == '.') continue;
      const size_t at = static_cast<size_t>(y * stride + x / 8);
      // The leftmost pixel is the highest bit: x = 10 is bit 0x20 of the row's second byte.
      const BYTE bit = static_cast<BYTE>(0x80 >> (x % 8));
      // A cleared AND bit alone gives black; with the XOR bit set as well, as for an o, the pixel
      // is white.
      and_mask[at] &= static_cast<BYTE>(~bit);
      if (pixel == 'o') xor_mask[at] |= bit;
    }
  }
  g_state.drag_cursor = CreateCursor(ModuleInstance(), c.hot_x, c.hot_y, c.width, c.height,
                                     and_mask.data(), xor_mask.data());
  return g_state.drag_cursor;
}

// On a palette screen the 24-bit canvases are shown through the halftone palette, realised in
// the device context for the drawing and taken out again afterwards.
class ScopedDisplayPalette {
 public:
  explicit ScopedDisplayPalette(HDC dc) : dc_(dc) {
    // Deeper screens need no palette. palette_ then stays null and the destructor has nothing to
    // undo.
    if (ScreenDepth() > 8) return;
    palette_ = CreateHalftonePalette(dc);
    if (palette_ == nullptr) return;
    previous_ = SelectPalette(dc, palette_, FALSE);
    RealizePalette(dc);
  }
  ~ScopedDisplayPalette() {
    if (palette_ == nullptr) return;
    // The old palette goes back first, as a palette should not be deleted while it is selected in
    // a device context.
    SelectPalette(dc_, previous_, FALSE);
    DeleteObject(palette_);
  }
  ScopedDisplayPalette(const ScopedDisplayPalette&) = delete;
  ScopedDisplayPalette& operator=(const ScopedDisplayPalette&) = delete;

 private:
  HDC dc_;
  HPALETTE palette_ = nullptr;
  HPALETTE previous_ = nullptr;
};

// ---- Drawing -----------------------------------------------------------------------------------

size_t RowBytes(int32_t width) {
  // Three bytes a pixel, rounded up to a multiple of four: a width of 5 gives 15 and then 16, a
  // width of 4 stays at 12.
  return (static_cast<size_t>(width) * 3 + 3) & ~size_t{3};
}

uint8_t* CanvasBits(DibHeader* header) {
  // The pixels directly follow the header, a 24-bit image having no colour table between them.
  return reinterpret_cast<uint8_t*>(header) + header->header_size;
}

// A memory bitmap the size of one item, starting as a copy of what the screen shows there (so
// that pixels the logic leaves out, like a button look's corners, keep the ground under them).
class ItemBitmap {
 public:
  // Failure leaves previous_ or bits_ null, which ok() reports; the destructor copes with each
  // stage reached, so the caller need only test ok().
  ItemBitmap(HDC target, const RECT& rect)
      : target_(target),
        rect_(rect),
        width_(rect.right - rect.left),
        height_(rect.bottom - rect.top) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width_;
    info.bmiHeader.biHeight = height_;  // bottom-up, like the canvases
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    dc_ = CreateCompatibleDC(target);
    bitmap_ = CreateDIBSection(target, &info, DIB_RGB_COLORS, &bits_, nullptr, 0);
    if (dc_ == nullptr || bitmap_ == nullptr) return;
    previous_ = SelectObject(dc_, bitmap_);
    BitBlt(dc_, 0, 0, width_, height_, target, rect.left, rect.top, SRCCOPY);
    // GDI may batch its drawing. The copy must be finished before DrawItem reads the pixels
    // directly through bits().
    GdiFlush();
  }
  ~ItemBitmap() {
    // The bitmap has to be deselected before it can be deleted, and the context goes last.
    if (previous_ != nullptr) SelectObject(dc_, previous_);
    if (bitmap_ != nullptr) DeleteObject(bitmap_);
    if (dc_ != nullptr) DeleteDC(dc_);
  }
  ItemBitmap(const ItemBitmap&) = delete;
  ItemBitmap& operator=(const ItemBitmap&) = delete;

  [[nodiscard]] bool ok() const { return previous_ != nullptr && bits_ != nullptr; }
  [[nodiscard]] HDC dc() const { return dc_; }
  [[nodiscard]] uint8_t* bits() const { return static_cast<uint8_t*>(bits_); }
  [[nodiscard]] size_t size() const { return RowBytes(width_) * static_cast<size_t>(height_); }
  // Copies the finished item to the screen in one step, so the half-drawn states are never seen.
  void Show() const {
    ScopedDisplayPalette palette(target_);
    BitBlt(target_, rect_.left, rect_.top, width_, height_, dc_, 0, 0, SRCCOPY);
  }

 private:
  HDC target_;
  RECT rect_;
  int32_t width_;
  int32_t height_;
  HDC dc_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ previous_ = nullptr;
  void* bits_ = nullptr;
};

void DrawPendingTexts(HDC dc, HWND dialog, const std::vector<PendingText>& texts) {
  // The glyphs go over the item's pixels without a filled box behind them.
  SetBkMode(dc, TRANSPARENT);
  for (const PendingText& t : texts) {
    HGDIOBJ previous = SelectObject(dc, FontOf(dialog, t.font));
    SetTextColor(dc, t.colour);
    // A copy, because DrawTextA may change the rectangle, for instance with DT_CALCRECT in the
    // format.
    RECT r = t.rect;
    DrawTextA(dc, t.text.c_str(), -1, &r, t.format);
    SelectObject(dc, previous);
  }
}

// Carries one item through screen, bitmap and canvas and back: the ground is copied to the canvas,
// the logic draws on it, the pixels return to the bitmap, the texts go on top and the result is
// shown. FALSE leaves the message unhandled, and nothing has been drawn on the screen by then.
BOOL DrawItem(HWND dialog, const DRAWITEMSTRUCT* item) {
  const bool list = item->CtlType == ODT_LISTBOX;
  if (list && item->itemID == static_cast<UINT>(-1)) return TRUE;  // an empty list's focus
  const RECT& r = item->rcItem;
  const int32_t width = r.right - r.left;
  const int32_t height = r.bottom - r.top;
  if (width <= 0 || height <= 0) return TRUE;
  ItemBitmap bitmap(item->hDC, r);
  if (!bitmap.ok()) return FALSE;
  OwnedBlock canvas(CreateImage(width, height, nullptr, 24));
  if (!canvas) return FALSE;
  {
    BlockLock lock(canvas.get());
    if (!lock.ok()) return FALSE;
    // Both are bottom-up 24-bit images of the same width and height, so their rows match and one
    // copy of the whole block will do.
    std::memcpy(CanvasBits(lock.as<DibHeader>()), bitmap.bits(), bitmap.size());
  }
  DialogEvent event = MakeEvent(DialogEventKind::kOwnerDraw, dialog);
  event.control = static_cast<int32_t>(item->CtlID);
  event.draw.control = event.control;
  event.draw.item = list ? static_cast<int32_t>(item->itemID) : 0;
  // State bits the logic is not given, such as the default-button mark, are masked out.
  event.draw.state = item->itemState & (ODS_SELECTED | ODS_DISABLED | ODS_FOCUS);
  // A button in the host's look shows its pressed bit; the template's owner-drawn buttons the
  // system's pushed state.
  if (!list && GetPropA(item->hwndItem, kLookProcProperty) != nullptr) {
    // The system's pushed state follows the pointer off the button, while the pressed bit kept by
    // LookProc stays until the button comes up. The one replaces the other.
    event.draw.state &= ~static_cast<uint32_t>(ODS_SELECTED);
    if (GetPropA(item->hwndItem, kPressedProperty) != nullptr) event.draw.state |= ODS_SELECTED;
  }
  event.draw.rect = {r.left, r.top, r.right, r.bottom};
  event.draw.canvas = canvas.get();
  DrawInFlight drawing;
  drawing.dialog = dialog;
  drawing.control = event.control;
  drawing.dx = -r.left;
  drawing.dy = -r.top;
  // The previous value is put back straight after the handler, so g_state never keeps the address
  // of this local once the drawing is over.
  DrawInFlight* outer = g_state.drawing;
  g_state.drawing = &drawing;
  const int handled = Deliver(dialog, event);
  g_state.drawing = outer;
  // Unhandled: the canvas is dropped and the screen stays as it was.
  if (handled == 0) return FALSE;
  {
    BlockLock lock(canvas.get());
    if (!lock.ok()) return FALSE;
    std::memcpy(bitmap.bits(), CanvasBits(lock.as<DibHeader>()), bitmap.size());
  }
  // After the copy, which would otherwise overwrite the texts, and before Show.
  DrawPendingTexts(bitmap.dc(), dialog, drawing.texts);
  bitmap.Show();
  return TRUE;
}

// The logic paints the whole client area into a canvas, shown with SetDIBitsToDevice.
BOOL EraseBackground(HWND dialog, HDC dc) {
  RECT client;
  GetClientRect(dialog, &client);
  // A client area without extent cannot have a canvas; FALSE leaves erasing to the dialog manager.
  if (client.right <= 0 || client.bottom <= 0) return FALSE;
  OwnedBlock canvas(CreateImage(client.right, client.bottom, nullptr, 24));
  if (!canvas) return FALSE;
  DialogEvent event = MakeEvent(DialogEventKind::kEraseBackground, dialog);
  event.draw.rect = {0, 0, client.right, client.bottom};
  event.draw.canvas = canvas.get();
  // A dialog whose logic paints no ground gets the system's, because FALSE sends the message on.
  if (Deliver(dialog, event) == 0) return FALSE;
  BlockLock lock(canvas.get());
  if (!lock.ok()) return TRUE;
  auto* header = lock.as<DibHeader>();
  ScopedDisplayPalette palette(dc);
  SetDIBitsToDevice(dc, 0, 0, static_cast<DWORD>(client.right), static_cast<DWORD>(client.bottom),
                    0, 0, 0, static_cast<UINT>(client.bottom), CanvasBits(header),
                    reinterpret_cast<const BITMAPINFO*>(header), DIB_RGB_COLORS);
  return TRUE;
}

INT_PTR ControlColour(HWND dialog, HDC dc, HWND control) {
  DialogEvent event = MakeEvent(DialogEventKind::kControlColour, dialog);
  // Cast like the ids in KindOf, so the logic sees an unaddressed label as -1.
  event.control = static_cast<int16_t>(GetDlgCtrlID(control));
  event.control_kind = KindOf(dialog, control);
  // No brush returned means the dialog manager's own colours are used for the control.
  if (Deliver(dialog, event) == 0) return FALSE;
  SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
  SetBkMode(dc, TRANSPARENT);
  // A hollow brush paints nothing, so the dialog's ground shows through the label. A stock object
  // needs no deleting.
  return reinterpret_cast<INT_PTR>(GetStockObject(HOLLOW_BRUSH));
}

// ---- Messages --------------------------------------------------------------------------------

// The list boxes' left-button and move messages go to the logic first (the drag handling);
// what it leaves goes on to the list box.
LRESULT CALLBACK ListProc(HWND list, UINT message, WPARAM wparam, LPARAM lparam) {
  // Fetched before anything else, because the WM_NCDESTROY branch removes the property and the
  // message must still be passed on.
  auto previous = reinterpret_cast<WNDPROC>(GetPropA(list, kListProcProperty));
  int32_t action = 0;
  if (message == WM_LBUTTONDOWN) action = kMouseLeftDown;
  if (message == WM_MOUSEMOVE) action = kMouseMove;
  if (message == WM_LBUTTONUP) action = kMouseLeftUp;
  if (action != 0) {
    HWND dialog = GetParent(list);
    // The coordinates are signed 16-bit values. While the list has the capture the pointer can be
    // left of it or above it, and an x of 0xFFFB means -5, not 65531.
    POINT point{static_cast<int16_t>(LOWORD(lparam)), static_cast<int16_t>(HIWORD(lparam))};
    POINT screen = point;
    // The logic gets the point in screen coordinates as well, the form ListItemFromPointOp takes.
    ClientToScreen(list, &screen);
    DialogEvent event = MakeEvent(DialogEventKind::kMouse, dialog);
    event.control = static_cast<int16_t>(GetDlgCtrlID(list));
    event.mouse = {action, point.x, point.y, screen.x, screen.y};
    // Returning here keeps the message from the list box, which then neither selects nor starts
    // tracking by itself.
    if (Deliver(dialog, event) != 0) return 0;
  }
  // The last message a window gets: the old procedure is put back and the property freed, since
  // properties are to be removed before their window is gone.
  if (message == WM_NCDESTROY) {
    SetWindowLongPtrA(list, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
    RemovePropA(list, kListProcProperty);
  }
  return CallWindowProcA(previous, list, message, wparam, lparam);
}

// A push button in the host's look: the left button's own messages keep its pressed bit (set
// going down, a double click's second press included; cleared coming up, which the button's
// capture brings back to it wherever the pointer is) and repaint it, then the button goes on.
LRESULT CALLBACK LookProc(HWND button, UINT message, WPARAM wparam, LPARAM lparam) {
  auto previous = reinterpret_cast<WNDPROC>(GetPropA(button, kLookProcProperty));
  if (message == WM_LBUTTONDOWN || message == WM_LBUTTONDBLCLK) {
    // The value does not matter; DrawItem looks at whether the property is there.
    SetPropA(button, kPressedProperty, reinterpret_cast<HANDLE>(1));
    InvalidateRect(button, nullptr, FALSE);
  } else if (message == WM_LBUTTONUP) {
    RemovePropA(button, kPressedProperty);
    InvalidateRect(button, nullptr, FALSE);
  } else if (message == WM_NCDESTROY) {
    SetWindowLongPtrA(button, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
    RemovePropA(button, kLookProcProperty);
    RemovePropA(button, kPressedProperty);
  }
  return CallWindowProcA(previous, button, message, wparam, lparam);
}

// Puts LookProc on a button or takes it off. Being called twice with the same value does nothing;
// otherwise LookProc would be stored as its own predecessor and call itself without end.
void AttachLookProc(HWND button, bool on) {
  const bool attached = GetPropA(button, kLookProcProperty) != nullptr;
  if (on && !attached) {
    const LONG_PTR previous =
        SetWindowLongPtrA(button, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(LookProc));
    // Needed before the button gets its next message, as LookProc passes everything on through
    // this property.
    SetPropA(button, kLookProcProperty, reinterpret_cast<HANDLE>(previous));
  } else if (!on && attached) {
    SetWindowLongPtrA(button, GWLP_WNDPROC,
                      reinterpret_cast<LONG_PTR>(GetPropA(button, kLookProcProperty)));
    // The pressed bit goes with the subclass, for without LookProc nothing would clear it when the
    // button comes up.
    RemovePropA(button, kLookProcProperty);
    RemovePropA(button, kPressedProperty);
  }
}

void AttachListProcs(HWND dialog, const DialogTemplate& t) {
  for (int32_t i = 0; i < t.control_count; ++i) {
    if (t.controls[i].kind != ControlKind::kListBox) continue;
    HWND list = GetDlgItem(dialog, t.controls[i].id);
    if (list == nullptr) continue;
    // Runs once per dialog, from InitDialog, so unlike AttachLookProc it does not test for an
    // earlier subclass.
    const LONG_PTR previous =
        SetWindowLongPtrA(list, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(ListProc));
    SetPropA(list, kListProcProperty, reinterpret_cast<HANDLE>(previous));
  }
}

void MarkTemplate(HWND dialog, const DialogTemplate& t) {
  // The template's number is stored as the property's value itself and not as a pointer, so there
  // is nothing to free when it is removed.
  SetPropA(dialog, kTemplateProperty, reinterpret_cast<HANDLE>(static_cast<intptr_t>(t.id)));
  if (t.name != nullptr && std::strcmp(t.name, "MessageBox") == 0)
    SetPropA(dialog, kMessageBoxProperty, reinterpret_cast<HANDLE>(1));
}

// An up-down that attaches to its edit may size itself to the system's default width; the
// template's place and size are put back.
void PlaceUpDowns(HWND dialog, const DialogTemplate& t) {
  for (int32_t i = 0; i < t.control_count; ++i) {
    const ControlTemplate& c = t.controls[i];
    if (c.kind != ControlKind::kUpDown) continue;
    HWND updown = GetDlgItem(dialog, c.id);
    // Dialog units at first; MapDialogRect turns them into pixels by the dialog's real font.
    RECT r{c.x, c.y, c.x + c.width, c.y + c.height};
    if (updown == nullptr || !MapDialogRect(dialog, &r)) continue;
    SetWindowPos(updown, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

BOOL InitDialog(HWND dialog, DialogContext* context) {
  // Must come before the first Deliver, which finds the logic through this pointer.
  SetWindowLongPtrA(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(context));
  const DialogTemplate& t = *context->dialog_class->dialog_template;
  MarkTemplate(dialog, t);
  PlaceUpDowns(dialog, t);
  AttachListProcs(dialog, t);
  // Sent once the up-downs are in place and the lists subclassed, so the logic starts with
  // finished controls.
  Deliver(dialog, MakeEvent(DialogEventKind::kInit, dialog));
  // The logic gives the focus itself; the system's choice applies only where it gave none.
  HWND focus = GetFocus();
  // FALSE tells the dialog manager to leave the focus alone. TRUE lets it choose, also when the
  // focus is still in another window.
  return focus != nullptr && (focus == dialog || IsChild(dialog, focus)) ? FALSE : TRUE;
}

INT_PTR CALLBACK DialogProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_INITDIALOG) return InitDialog(dialog, reinterpret_cast<DialogContext*>(lparam));
  // Messages such as WM_SETFONT arrive before WM_INITDIALOG and go to the default handling.
  if (ContextOf(dialog) == nullptr) return FALSE;
  switch (message) {
    case WM_COMMAND: {
      DialogEvent event = MakeEvent(DialogEventKind::kCommand, dialog);
      // The notification is in the high word: LOWORD names the control, HIWORD tells what happened
      // to it.
      event.control = static_cast<int16_t>(LOWORD(wparam));
      event.notification = HIWORD(wparam);
      if (Deliver(dialog, event) != 0) return TRUE;
      // The close box (and Escape) of a dialog whose logic has no Cancel ends it as Cancel.
      if (LOWORD(wparam) == IDCANCEL) {
        EndDialog(dialog, IDCANCEL);
        return TRUE;
      }
      return FALSE;
    }
    case WM_TIMER: {
      DialogEvent event = MakeEvent(DialogEventKind::kTimer, dialog);
      event.timer = static_cast<int32_t>(wparam);
      return Deliver(dialog, event) != 0 ? TRUE : FALSE;
    }
    case WM_DRAWITEM:
      return DrawItem(dialog, reinterpret_cast<const DRAWITEMSTRUCT*>(lparam));
    case WM_ERASEBKGND:
      if (!EraseBackground(dialog, reinterpret_cast<HDC>(wparam))) return FALSE;
      // A dialog procedure's return value says just whether it handled the message; the answer to
      // WM_ERASEBKGND itself is passed through DWLP_MSGRESULT.
      SetWindowLongPtrA(dialog, DWLP_MSGRESULT, TRUE);
      return TRUE;
    case WM_CTLCOLORSTATIC:
      // The colour messages are an exception to that: the brush is returned directly.
      return ControlColour(dialog, reinterpret_cast<HDC>(wparam), reinterpret_cast<HWND>(lparam));
    case WM_DESTROY:
      // The state is still alive here, because the modal call in RunModalOp has not returned yet.
      Deliver(dialog, MakeEvent(DialogEventKind::kDestroy, dialog));
      RemovePropA(dialog, kTemplateProperty);
      RemovePropA(dialog, kMessageBoxProperty);
      return FALSE;
    default:
      return FALSE;
  }
}

void EnsureCommonControls() {
  // Set by success alone, so a failed attempt is repeated at the next dialog.
  static bool done = false;
  if (done) return;
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_UPDOWN_CLASS | ICC_STANDARD_CLASSES};
  done = InitCommonControlsEx(&controls) != FALSE;
}

// ---- ViewOps -----------------------------------------------------------------------------------

int32_t RunModalOp(void*, WindowId owner, const DialogClass* dialog, void* state) {
  // -1 stands for a dialog that could not be run; otherwise the result is the value given to
  // EndDialog.
  if (dialog == nullptr || dialog->dialog_template == nullptr) return -1;
  std::vector<uint16_t> bytes;
  if (!WriteDialogTemplate(*dialog->dialog_template, &bytes)) return -1;
  EnsureCommonControls();
  // Made before the dialog, as its logic may ask for the fonts while it is being initialised, and
  // released after it has closed.
  ScopedFonts fonts;
  DialogContext context{dialog, state};
  HWND parent = Hwnd(owner);
  // An owner that has since been destroyed would make the call fail; the dialog then runs without
  // one.
  if (parent != nullptr && !IsWindow(parent)) parent = nullptr;
  const INT_PTR result =
      DialogBoxIndirectParamA(ModuleInstance(), reinterpret_cast<LPCDLGTEMPLATEA>(bytes.data()),
                              parent, DialogProc, reinterpret_cast<LPARAM>(&context));
  return result == -1 ? -1 : static_cast<int32_t>(result);
}

int EndDialogOp(void*, WindowId dialog, int32_t result) {
  HWND window = Control(dialog, 0);
  // The context test keeps this to dialogs run by this view. EndDialog marks the dialog as
  // finished; the window closes after the current message has been handled, so the logic may still
  // use it until then.
  return window != nullptr && ContextOf(window) != nullptr && EndDialog(window, result) ? 1 : 0;
}

int32_t ShowMessageOp(void* self, WindowId owner, const char* text) {
  // The message box is an ordinary dialog with the text as its state. The text is read from the
  // caller's memory, which stays valid since the call is modal.
  return RunModalOp(self, owner, &MessageBoxDialog(), const_cast<char*>(text));
}

int HasControlOp(void*, WindowId dialog, int32_t control) {
  return Control(dialog, control) != nullptr ? 1 : 0;
}

int GetWindowRectOp(void*, WindowId window, ViewRect* rect) {
  RECT r;
  // The result is in screen coordinates, unlike that of GetControlRectOp.
  if (Control(window, 0) == nullptr || !GetWindowRect(Hwnd(window), &r)) return 0;
  *rect = {r.left, r.top, r.right, r.bottom};
  return 1;
}

int MoveWindowOp(void*, WindowId window, int32_t x, int32_t y) {
  HWND w = Control(window, 0);
  return w != nullptr &&
                 SetWindowPos(w, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE)
             ? 1
             : 0;
}

int GetScreenSizeOp(void*, int32_t* width, int32_t* height) {
  *width = GetSystemMetrics(SM_CXSCREEN);
  *height = GetSystemMetrics(SM_CYSCREEN);
  return 1;
}

int RepaintOp(void*, WindowId dialog, int32_t control, int now) {
  HWND w = Control(dialog, control);
  if (w == nullptr) return 0;
  // The dialog is erased too, so its texture comes back under the transparent labels.
  UINT flags = RDW_INVALIDATE | (control == 0 ? RDW_ERASE | RDW_ALLCHILDREN : 0u);
  // Without this the painting waits until the message loop is idle; with it the window is painted
  // before the call returns.
  if (now != 0) flags |= RDW_UPDATENOW;
  return RedrawWindow(w, nullptr, nullptr, flags) ? 1 : 0;
}

int SetTimerOp(void*, WindowId dialog, int32_t timer, uint32_t period_ms) {
  HWND w = Control(dialog, 0);
  // Starting a timer again with a number already running replaces it and begins its period anew.
  // No callback is given, so it arrives as WM_TIMER in DialogProc.
  return w != nullptr && SetTimer(w, static_cast<UINT_PTR>(timer), period_ms, nullptr) != 0 ? 1 : 0;
}

int KillTimerOp(void*, WindowId dialog, int32_t timer) {
  HWND w = Control(dialog, 0);
  return w != nullptr && KillTimer(w, static_cast<UINT_PTR>(timer)) ? 1 : 0;
}

int SetWaitCursorOp(void*, int on) {
  SetCursor(LoadCursorA(nullptr, on != 0 ? IDC_WAIT : IDC_ARROW));
  return 1;
}

int SetFocusOp(void*, WindowId dialog, int32_t control) {
  HWND w = Control(dialog, control);
  // Control 0 is the dialog itself, which is not something to move the focus to.
  if (w == nullptr || control == 0) return 0;
  // Through the dialog manager, so that the default-button frame follows the focus.
  SendMessageA(Hwnd(dialog), WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(w), TRUE);
  return 1;
}

int32_t GetFocusOp(void*, WindowId dialog) {
  HWND parent = Control(dialog, 0);
  HWND focus = GetFocus();
  // A combo box's edit has the focus for its combo box.
  while (focus != nullptr && GetParent(focus) != parent) focus = GetParent(focus);
  // 0 when the focus is on none of the dialog's controls; the climb above then runs out of
  // parents.
  return focus != nullptr ? static_cast<int16_t>(GetDlgCtrlID(focus)) : 0;
}

int32_t GetTextOp(void*, WindowId dialog, int32_t control, char* text, int32_t capacity) {
  if (capacity <= 0) return 0;
  // The text is empty, not undefined, if the control turns out to be missing.
  text[0] = '\0';
  HWND w = Control(dialog, control);
  if (w == nullptr) return 0;
  // Cut to capacity - 1 characters if need be, with a terminating zero. The result is the number
  // of characters copied.
  return GetWindowTextA(w, text, capacity);
}

int SetTextOp(void*, WindowId dialog, int32_t control, const char* text) {
  HWND w = Control(dialog, control);
  if (w == nullptr || !SetWindowTextA(w, text)) return 0;
  // For control 0 the caption was set. It needs no repaint of the ground, so it is given a kind
  // the test below passes over.
  const ControlKind kind = control != 0 ? KindOf(Hwnd(dialog), w) : ControlKind::kPushButton;
  if (kind == ControlKind::kStatic || kind == ControlKind::kCheckBox) {
    // A transparent label does not erase its old text: the dialog's ground is painted again
    // under it first.
    RECT r;
    GetWindowRect(w, &r);
    // RedrawWindow expects client coordinates of the dialog, while GetWindowRect gives screen
    // coordinates. The two points are the rectangle's corners.
    MapWindowPoints(nullptr, Hwnd(dialog), reinterpret_cast<POINT*>(&r), 2);
    RedrawWindow(Hwnd(dialog), &r, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
  }
  return 1;
}

int GetCheckOp(void*, WindowId dialog, int32_t control) {
  HWND w = ControlOfClass(dialog, control, "Button");
  return w != nullptr && SendMessageA(w, BM_GETCHECK, 0, 0) == BST_CHECKED ? 1 : 0;
}

int SetCheckOp(void*, WindowId dialog, int32_t control, int checked) {
  HWND w = ControlOfClass(dialog, control, "Button");
  if (w == nullptr) return 0;
  SendMessageA(w, BM_SETCHECK, checked != 0 ? BST_CHECKED : BST_UNCHECKED, 0);
  return 1;
}

int IsEnabledOp(void*, WindowId dialog, int32_t control) {
  HWND w = Control(dialog, control);
  return w != nullptr && IsWindowEnabled(w) ? 1 : 0;
}

int EnableOp(void*, WindowId dialog, int32_t control, int enabled) {
  HWND w = Control(dialog, control);
  if (w == nullptr) return 0;
  // The return value is the earlier state and not a sign of success, so it is not looked at.
  // ShowWindow in ShowOp works the same way.
  EnableWindow(w, enabled != 0);
  return 1;
}

int ShowOp(void*, WindowId dialog, int32_t control, int visible) {
  HWND w = Control(dialog, control);
  if (w == nullptr) return 0;
  ShowWindow(w, visible != 0 ? SW_SHOW : SW_HIDE);
  return 1;
}

int ComboResetOp(void*, WindowId dialog, int32_t control) {
  HWND w = Combo(dialog, control);
  if (w == nullptr) return 0;
  SendMessageA(w, CB_RESETCONTENT, 0, 0);
  return 1;
}

int32_t ComboAddOp(void*, WindowId dialog, int32_t control, const char* text) {
  HWND w = Combo(dialog, control);
  if (w == nullptr) return -1;
  const LRESULT index = SendMessageA(w, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
  // CB_ERR and CB_ERRSPACE are both negative; the logic gets -1 for either.
  return index >= 0 ? static_cast<int32_t>(index) : -1;
}

int32_t ComboCountOp(void*, WindowId dialog, int32_t control) {
  HWND w = Combo(dialog, control);
  return w != nullptr ? static_cast<int32_t>(SendMessageA(w, CB_GETCOUNT, 0, 0)) : -1;
}

int32_t ComboItemTextOp(void*, WindowId dialog, int32_t control, int32_t index, char* text,
                        int32_t capacity) {
  if (capacity <= 0) return 0;
  text[0] = '\0';
  HWND w = Combo(dialog, control);
  if (w == nullptr) return 0;
  // Asked first because CB_GETLBTEXT has no size parameter and writes the whole text. An index
  // outside the list gives a negative length.
  const LRESULT length = SendMessageA(w, CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0);
  if (length < 0) return 0;
  std::string item(static_cast<size_t>(length) + 1, '\0');
  SendMessageA(w, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(item.data()));
  // One place is kept for the zero: 12 characters with a capacity of 8 are cut to 7.
  const size_t n = std::min(static_cast<size_t>(length), static_cast<size_t>(capacity - 1));
  std::memcpy(text, item.data(), n);
  text[n] = '\0';
  return static_cast<int32_t>(n);
}

int32_t ComboGetSelectionOp(void*, WindowId dialog, int32_t control) {
  HWND w = Combo(dialog, control);
  if (w == nullptr) return -1;
  const LRESULT index = SendMessageA(w, CB_GETCURSEL, 0, 0);
  // -1 when nothing is chosen, for instance when the text was typed in.
  return index >= 0 ? static_cast<int32_t>(index) : -1;
}

int ComboSetSelectionOp(void*, WindowId dialog, int32_t control, int32_t index) {
  HWND w = Combo(dialog, control);
  if (w == nullptr) return 0;
  const LRESULT count = SendMessageA(w, CB_GETCOUNT, 0, 0);
  // -1 is allowed and clears the choice. The range is checked beforehand because CB_SETCURSEL
  // answers CB_ERR to -1 as well, so its answer cannot tell success from failure.
  if (index < -1 || index >= count) return 0;
  SendMessageA(w, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
  return 1;
}

int32_t ListCountOp(void*, WindowId dialog, int32_t control) {
  HWND w = List(dialog, control);
  return w != nullptr ? static_cast<int32_t>(SendMessageA(w, LB_GETCOUNT, 0, 0)) : -1;
}

bool ValidEntry(HWND list, int32_t index) {
  // An empty list has no valid entry, and -1 is refused; callers that give -1 a meaning test for
  // it themselves.
  return index >= 0 && index < SendMessageA(list, LB_GETCOUNT, 0, 0);
}

int32_t ListInsertOp(void*, WindowId dialog, int32_t control, int32_t index, const char* text) {
  HWND w = List(dialog, control);
  if (w == nullptr) return -1;
  const LRESULT at =
      SendMessageA(w, LB_INSERTSTRING, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text));
  if (at < 0) return -1;
  // A new entry carries no data until the logic attaches its record.
  SendMessageA(w, LB_SETITEMDATA, static_cast<WPARAM>(at), 0);
  return static_cast<int32_t>(at);
}

int32_t ListDeleteOp(void*, WindowId dialog, int32_t control, int32_t index) {
  HWND w = List(dialog, control);
  if (w == nullptr || !ValidEntry(w, index)) return -1;
  // The result is the number of entries left, not the index removed, and those behind it move up
  // by one.
  return static_cast<int32_t>(SendMessageA(w, LB_DELETESTRING, static_cast<WPARAM>(index), 0));
}

int32_t ListGetTextOp(void*, WindowId dialog, int32_t control, int32_t index, char* text,
                      int32_t capacity) {
  if (capacity <= 0) return 0;
  text[0] = '\0';
  HWND w = List(dialog, control);
  if (w == nullptr || !ValidEntry(w, index)) return 0;
  // The same order as for combo boxes: LB_GETTEXT takes no size, so the whole entry is fetched
  // into a buffer that fits and then cut to capacity.
  const LRESULT length = SendMessageA(w, LB_GETTEXTLEN, static_cast<WPARAM>(index), 0);
  if (length < 0) return 0;
  std::string entry(static_cast<size_t>(length) + 1, '\0');
  SendMessageA(w, LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(entry.data()));
  const size_t n = std::min(static_cast<size_t>(length), static_cast<size_t>(capacity - 1));
  std::memcpy(text, entry.data(), n);
  text[n] = '\0';
  return static_cast<int32_t>(n);
}

int ListGetDataOp(void*, WindowId dialog, int32_t control, int32_t index, uint32_t* data) {
  HWND w = List(dialog, control);
  // The entry is checked here because its data may be any value; an all-ones number could not be
  // told from LB_ERR.
  if (w == nullptr || !ValidEntry(w, index)) return 0;
  *data = static_cast<uint32_t>(SendMessageA(w, LB_GETITEMDATA, static_cast<WPARAM>(index), 0));
  return 1;
}

int ListSetDataOp(void*, WindowId dialog, int32_t control, int32_t index, uint32_t data) {
  HWND w = List(dialog, control);
  if (w == nullptr || !ValidEntry(w, index)) return 0;
  return SendMessageA(w, LB_SETITEMDATA, static_cast<WPARAM>(index), static_cast<LPARAM>(data)) !=
                 LB_ERR
             ? 1
             : 0;
}

bool MultiSelect(HWND list) {
  // Either style makes the list box need LB_SETSEL instead of LB_SETCURSEL, which the selection
  // operations below choose between.
  return (GetWindowLongA(list, GWL_STYLE) & (LBS_EXTENDEDSEL | LBS_MULTIPLESEL)) != 0;
}

int32_t ListGetCaretOp(void*, WindowId dialog, int32_t control) {
  HWND w = List(dialog, control);
  // An empty list still reports a caret index, so it is sorted out first.
  if (w == nullptr || SendMessageA(w, LB_GETCOUNT, 0, 0) <= 0) return -1;
  const LRESULT caret = SendMessageA(w, LB_GETCARETINDEX, 0, 0);
  return ValidEntry(w, static_cast<int32_t>(caret)) ? static_cast<int32_t>(caret) : -1;
}

int32_t ListGetSelectionOp(void* self, WindowId dialog, int32_t control) {
  HWND w = List(dialog, control);
  if (w == nullptr) return -1;
  // In a multiple-selection list LB_GETCURSEL gives the entry with the caret whether it is
  // selected or not. The caret entry is therefore returned only if it is selected, even when
  // others are.
  if (MultiSelect(w)) {
    const int32_t caret = ListGetCaretOp(self, dialog, control);
    return caret >= 0 && SendMessageA(w, LB_GETSEL, static_cast<WPARAM>(caret), 0) > 0 ? caret : -1;
  }
  const LRESULT index = SendMessageA(w, LB_GETCURSEL, 0, 0);
  return index >= 0 ? static_cast<int32_t>(index) : -1;
}

int ListSetSelectionOp(void*, WindowId dialog, int32_t control, int32_t index) {
  HWND w = List(dialog, control);
  if (w == nullptr || (index != -1 && !ValidEntry(w, index))) return 0;
  if (MultiSelect(w)) {
    // Index -1 addresses all entries at once, so this clears the whole selection before the one
    // entry is chosen.
    SendMessageA(w, LB_SETSEL, FALSE, -1);
    if (index >= 0) {
      SendMessageA(w, LB_SETSEL, TRUE, index);
      // Moves the caret along, since ListGetSelectionOp looks for the selection at the caret.
      // FALSE scrolls until the entry is wholly in view.
      SendMessageA(w, LB_SETCARETINDEX, static_cast<WPARAM>(index), FALSE);
    }
    return 1;
  }
  // As with combo boxes, -1 clears the selection and is answered with LB_ERR, so the answer is not
  // used.
  SendMessageA(w, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
  return 1;
}

int ListIsSelectedOp(void*, WindowId dialog, int32_t control, int32_t index) {
  HWND w = List(dialog, control);
  if (w == nullptr || !ValidEntry(w, index)) return 0;
  return SendMessageA(w, LB_GETSEL, static_cast<WPARAM>(index), 0) > 0 ? 1 : 0;
}

int ListSelectOp(void* self, WindowId dialog, int32_t control, int32_t index, int selected) {
  HWND w = List(dialog, control);
  if (w == nullptr || !ValidEntry(w, index)) return 0;
  if (!MultiSelect(w)) {
    if (selected != 0) return ListSetSelectionOp(self, dialog, control, index);
    // Deselecting an entry that is not the current one must leave the selection alone; without the
    // comparison it would be lost.
    if (SendMessageA(w, LB_GETCURSEL, 0, 0) == index) SendMessageA(w, LB_SETCURSEL, -1, 0);
    return 1;
  }
  // The other entries keep their state, unlike in ListSetSelectionOp.
  SendMessageA(w, LB_SETSEL, selected != 0, index);
  return 1;
}

int ListSetCaretOp(void*, WindowId dialog, int32_t control, int32_t index) {
  HWND w = List(dialog, control);
  if (w == nullptr || !ValidEntry(w, index)) return 0;
  SendMessageA(w, LB_SETCARETINDEX, static_cast<WPARAM>(index), FALSE);
  return 1;
}

int ListSetItemHeightOp(void*, WindowId dialog, int32_t control, int32_t height) {
  HWND w = List(dialog, control);
  // The system takes item heights up to 255 pixels.
  if (w == nullptr || height <= 0 || height > 255) return 0;
  if (SendMessageA(w, LB_SETITEMHEIGHT, 0, height) == LB_ERR) return 0;
  // The list box does not redraw itself for a new height.
  InvalidateRect(w, nullptr, TRUE);
  return 1;
}

int UpDownGetRangeOp(void*, WindowId dialog, int32_t control, int32_t* minimum, int32_t* maximum) {
  HWND w = UpDown(dialog, control);
  if (w == nullptr) return 0;
  INT low = 0;
  INT high = 0;
  // The limits come back through the two pointers. They are read into locals first, as the message
  // writes INT values.
  SendMessageA(w, UDM_GETRANGE32, reinterpret_cast<WPARAM>(&low), reinterpret_cast<LPARAM>(&high));
  *minimum = low;
  *maximum = high;
  return 1;
}

int UpDownSetRangeOp(void*, WindowId dialog, int32_t control, int32_t minimum, int32_t maximum) {
  HWND w = UpDown(dialog, control);
  if (w == nullptr) return 0;
  // The 32-bit message is used because the older one holds the limits in 16 bits each.
  SendMessageA(w, UDM_SETRANGE32, static_cast<WPARAM>(minimum), static_cast<LPARAM>(maximum));
  return 1;
}

int UpDownGetPositionOp(void*, WindowId dialog, int32_t control, int32_t* position) {
  HWND w = UpDown(dialog, control);
  if (w == nullptr) return 0;
  BOOL failed = FALSE;
  *position =
      static_cast<int32_t>(SendMessageA(w, UDM_GETPOS32, 0, reinterpret_cast<LPARAM>(&failed)));
  return 1;
}

int UpDownSetPositionOp(void*, WindowId dialog, int32_t control, int32_t position) {
  HWND w = UpDown(dialog, control);
  if (w == nullptr) return 0;
  SendMessageA(w, UDM_SETPOS32, 0, static_cast<LPARAM>(position));
  return 1;
}

int SetOwnerDrawOp(void*, WindowId dialog, int32_t control, int on) {
  HWND w = ControlOfClass(dialog, control, "Button");
  if (w == nullptr) return 0;
  const LONG style = GetWindowLongA(w, GWL_STYLE);
  // The type before the change below. It tells a push button, which gets the host's look, from a
  // button the template made owner-drawn, which does not.
  const LONG type = style & BS_TYPEMASK;
  // Check boxes and other button types are refused: turning them into owner-drawn ones would lose
  // their checking.
  if (type != BS_PUSHBUTTON && type != BS_DEFPUSHBUTTON && type != BS_OWNERDRAW) return 0;
  // Through the button itself: it keeps its type apart from the window style.
  SendMessageA(w, BM_SETSTYLE, on != 0 ? BS_OWNERDRAW : BS_PUSHBUTTON, TRUE);
  // A push button the logic draws is drawn in the host's look, from its pressed bit; the
  // template's owner-drawn buttons are the logic's items already.
  if (type != BS_OWNERDRAW || GetPropA(w, kLookProcProperty) != nullptr) AttachLookProc(w, on != 0);
  return 1;
}

int GetControlRectOp(void*, WindowId dialog, int32_t control, ViewRect* rect) {
  HWND w = Control(dialog, control);
  if (w == nullptr || control == 0) return 0;
  RECT r;
  GetWindowRect(w, &r);
  // From screen to the dialog's client coordinates, both corners at once.
  MapWindowPoints(nullptr, Hwnd(dialog), reinterpret_cast<POINT*>(&r), 2);
  *rect = {r.left, r.top, r.right, r.bottom};
  return 1;
}

int SetControlSizeOp(void*, WindowId dialog, int32_t control, int32_t width, int32_t height) {
  HWND w = Control(dialog, control);
  if (w == nullptr || width < 0 || height < 0) return 0;
  return SetWindowPos(w, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE)
             ? 1
             : 0;
}

int GetControlDataOp(void*, WindowId dialog, int32_t control, uint32_t* data) {
  HWND w = Control(dialog, control);
  if (w == nullptr) return 0;
  *data = static_cast<uint32_t>(GetWindowLongPtrA(w, GWLP_USERDATA));
  return 1;
}

int SetControlDataOp(void*, WindowId dialog, int32_t control, uint32_t data) {
  HWND w = Control(dialog, control);
  if (w == nullptr) return 0;
  // Widened from 32 bits without a sign, so GetControlDataOp reads the same number back.
  SetWindowLongPtrA(w, GWLP_USERDATA, static_cast<LONG_PTR>(data));
  return 1;
}

int SetControlFontOp(void*, WindowId dialog, int32_t control, int32_t font) {
  HWND w = Control(dialog, control);
  // Relies on the font numbers running without a gap from kFontDialog to kFontTitle.
  if (w == nullptr || font < kFontDialog || font > kFontTitle) return 0;
  HFONT f = FontOf(Hwnd(dialog), font);
  // The two named fonts exist while a dialog runs; without one there is no handle to set.
  if (f == nullptr) return 0;
  SendMessageA(w, WM_SETFONT, reinterpret_cast<WPARAM>(f), TRUE);
  return 1;
}

int SystemColourOp(void*, int32_t index, uint32_t* colour) {
  // The order follows the logic's colour numbers, so a new colour needs its system index at the
  // same place here.
  static const int kSystemIndexes[kSystemColourCount] = {
      COLOR_BTNFACE, COLOR_BTNSHADOW, COLOR_BTNHIGHLIGHT, COLOR_3DDKSHADOW,
      COLOR_3DLIGHT, COLOR_BTNTEXT,   COLOR_WINDOWTEXT};
  if (index < 0 || index >= kSystemColourCount) return 0;
  *colour = GetSysColor(kSystemIndexes[index]) & 0xFFFFFFu;
  return 1;
}

int DrawTextOp(void*, WindowId dialog, const OwnerDrawRequest* request, const OwnerDrawText* text) {
  // Set while DrawItem waits for the handler, so a text handed over at another time, or for
  // another dialog or control, is refused with 0.
  DrawInFlight* drawing = g_state.drawing;
  if (drawing == nullptr || drawing->dialog != Hwnd(dialog) ||
      drawing->control != request->control || text->text == nullptr)
    return 0;
  const ViewRect& r = text->rect;
  // The rectangle is moved from client to bitmap coordinates, and the text waits until DrawItem
  // has copied the pixels.
  drawing->texts.push_back(
      {text->text,
       {r.left + drawing->dx, r.top + drawing->dy, r.right + drawing->dx, r.bottom + drawing->dy},
       text->colour & 0xFFFFFFu,
       text->format,
       text->font});
  return 1;
}

int MeasureTextOp(void*, WindowId dialog, int32_t font, const char* text, int32_t* width,
                  int32_t* height) {
  HWND w = Control(dialog, 0);
  HFONT f = w != nullptr ? FontOf(w, font) : nullptr;
  if (f == nullptr) return 0;
  HDC dc = GetDC(w);
  // The extent depends on the selected font. The old one goes back before the context is released.
  HGDIOBJ previous = SelectObject(dc, f);
  SIZE size{0, 0};
  const BOOL ok = GetTextExtentPoint32A(dc, text, lstrlenA(text), &size);
  SelectObject(dc, previous);
  ReleaseDC(w, dc);
  if (!ok) return 0;
  // Either result may be left out by passing null.
  if (width != nullptr) *width = size.cx;
  if (height != nullptr) *height = size.cy;
  return 1;
}

int PostCommandOp(void*, WindowId dialog, int32_t control, int32_t notification) {
  HWND w = Control(dialog, 0);
  if (w == nullptr) return 0;
  // Posted, not sent: the logic gets the command after it has finished the event it is in, through
  // the same WM_COMMAND path as a real click.
  return PostMessageA(w, WM_COMMAND,
                      MAKEWPARAM(static_cast<WORD>(control), static_cast<WORD>(notification)),
                      reinterpret_cast<LPARAM>(GetDlgItem(w, control)))
             ? 1
             : 0;
}

int OpenWebPageOp(void*, const char* address) {
  const auto result = reinterpret_cast<INT_PTR>(
      ShellExecuteA(nullptr, "open", address, nullptr, nullptr, SW_SHOWNORMAL));
  // ShellExecuteA reports success by a value above 32; smaller ones are error codes.
  return result > 32 ? 1 : 0;
}

int32_t ListItemFromPointOp(void*, WindowId dialog, int32_t control, int32_t screen_x,
                            int32_t screen_y, int autoscroll) {
  HWND w = List(dialog, control);
  if (w == nullptr) return -1;
  // Takes screen coordinates. With autoscroll the list also scrolls when the point lies just above
  // or below it, as needed during a drag.
  const int index = LBItemFromPt(w, POINT{screen_x, screen_y}, autoscroll != 0);
  return index >= 0 ? index : -1;
}

int ListGetItemRectOp(void*, WindowId dialog, int32_t control, int32_t index, ViewRect* rect) {
  HWND w = List(dialog, control);
  if (w == nullptr || !ValidEntry(w, index)) return 0;
  RECT r;
  // In the list's own client coordinates; an entry scrolled out of view gets a rectangle outside
  // the visible part.
  if (SendMessageA(w, LB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&r)) ==
      LB_ERR)
    return 0;
  *rect = {r.left, r.top, r.right, r.bottom};
  return 1;
}

int SetCaptureOp(void*, WindowId dialog, int32_t control) {
  HWND w = Control(dialog, control);
  if (w == nullptr) return 0;
  // From here on the mouse messages go to this control wherever the pointer is, until
  // ReleaseCaptureOp or another window takes the capture.
  SetCapture(w);
  return 1;
}

int ReleaseCaptureOp(void*) {
  return ReleaseCapture() ? 1 : 0;
}

int HasCaptureOp(void*, WindowId dialog, int32_t control) {
  HWND w = Control(dialog, control);
  // Lets the logic notice that the capture was lost to another window in the middle of a drag.
  return w != nullptr && GetCapture() == w ? 1 : 0;
}

int SetCursorOp(void*, int32_t cursor) {
  HCURSOR shape = nullptr;
  if (cursor == kCursorArrow) shape = LoadCursorA(nullptr, IDC_ARROW);
  if (cursor == kCursorNotAllowed) shape = LoadCursorA(nullptr, IDC_NO);
  if (cursor == kDragCursorId) shape = DragCursor();
  // An unknown number, or a cursor that could not be made, leaves the present shape in place.
  if (shape == nullptr) return 0;
  SetCursor(shape);
  return 1;
}

// Scripts reach the Win32 dialogs from outside, as window messages (host/windows).
int AttachScriptOp(void* /*self*/, const UserScript* /*script*/, std::string* /*error*/) {
  return 0;
}

const ViewOps kWin32Ops = SEGORA_VIEW_TABLE;

}  // namespace

const View* Win32View() {
  // The view carries no state pointer, which is why the operations ignore their first argument and
  // use g_state. Each call fills in the same object, so the returned pointer stays valid and does
  // not change.
  g_state.view = View{&kWin32Ops, nullptr};
  return &g_state.view;
}

}  // namespace segora::win32
