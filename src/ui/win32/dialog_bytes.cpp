// SPDX-License-Identifier: MIT
// Dialog templates as the dialog manager reads them from memory.
#include "ui/win32/dialog_bytes.h"

// clang-format off
#include <windows.h>  // first: the other system headers build on it
#include <commctrl.h>
// clang-format on

#include <cstring>
#include <iterator>

namespace segora::win32 {
namespace {

// Shared by each kind below. Visibility is not among these bits; ControlStyle adds it per control.
constexpr uint32_t kCommon = WS_CHILD;

// Indexed by ControlKind.
const ControlClass kControlClasses[] = {
    {0x0082, nullptr, kCommon | SS_LEFT},                                // kStatic
    {0x0080, nullptr, kCommon | WS_TABSTOP | BS_PUSHBUTTON},             // kPushButton
    {0x0080, nullptr, kCommon | WS_TABSTOP | BS_DEFPUSHBUTTON},          // kDefaultButton
    {0x0080, nullptr, kCommon | WS_TABSTOP | BS_OWNERDRAW},              // kOwnerDrawButton
    {0x0080, nullptr, kCommon | WS_TABSTOP | BS_AUTOCHECKBOX},           // kCheckBox
    {0x0081, nullptr, kCommon | WS_TABSTOP | ES_LEFT | ES_AUTOHSCROLL},  // kEdit
    {0, UPDOWN_CLASSW, kCommon | UDS_AUTOBUDDY | UDS_SETBUDDYINT | UDS_ARROWKEYS},  // kUpDown
    {0x0085, nullptr, kCommon | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWN},            // kComboBox
    // Entries keep their texts and never sort; the list keeps the height the template gives.
    {0x0083, nullptr, kCommon | WS_TABSTOP | LBS_HASSTRINGS | LBS_NOINTEGRALHEIGHT},  // kListBox
};
// Catches a kind added at the end of the enum without a row here. It compares the count alone, so
// the order of the rows has to be kept by hand.
static_assert(std::size(kControlClasses) == static_cast<size_t>(ControlKind::kListBox) + 1);

// Low word first, as a little-endian DWORD lies in memory: 0x80C80040 is stored as 0x0040, 0x80C8.
void Put(std::vector<uint16_t>* out, uint32_t value) {
  out->push_back(static_cast<uint16_t>(value & 0xFFFF));
  out->push_back(static_cast<uint16_t>(value >> 16));
}

// Counted from the start of the vector, so the template has to begin at an even index. With
// caption Hi and font Arial the header takes 11 + 3 + 1 + 6 = 21 words, and one zero word brings
// it to 22.
void AlignToDword(std::vector<uint16_t>* out) {
  if (out->size() % 2 != 0) out->push_back(0);
}

// Null and empty both become a single zero word, which the template format reads as no text. The
// conversion cannot be used for null, and this spares it for empty.
int PutText(std::vector<uint16_t>* out, const char* text) {
  if (text == nullptr || text[0] == '\0') {
    out->push_back(0);
    return 1;
  }
  // With -1 as the length the count includes the terminating zero, so OK needs 3 words and the
  // terminator is written by the conversion itself.
  const int n = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
  if (n <= 0) return 0;
  const size_t at = out->size();
  // The address for the second call is taken after this, because resizing may move the vector's
  // storage.
  out->resize(at + static_cast<size_t>(n));
  return MultiByteToWideChar(CP_ACP, 0, text, -1, reinterpret_cast<wchar_t*>(out->data() + at),
                             n) == n
             ? 1
             : 0;
}

void PutWide(std::vector<uint16_t>* out, const wchar_t* text) {
  for (const wchar_t* p = text; *p != 0; ++p) out->push_back(static_cast<uint16_t>(*p));
  out->push_back(0);
}

}  // namespace

const ControlClass& ControlClassOf(ControlKind kind) {
  // There is no range check: kind must be one of the ControlKind values the table covers.
  return kControlClasses[static_cast<size_t>(kind)];
}

uint32_t ControlStyle(const ControlTemplate& control) {
  uint32_t style = ControlClassOf(control.kind).style;
  const uint32_t bits = control.style;
  // Hidden is the marked case in the template, so a control with no style bits at all comes out
  // visible and enabled.
  if ((bits & kStyleHidden) == 0) style |= WS_VISIBLE;
  if ((bits & kStyleDisabled) != 0) style |= WS_DISABLED;
  if ((bits & kStyleBorder) != 0) style |= WS_BORDER;
  if ((bits & kStyleVScroll) != 0) style |= WS_VSCROLL;
  switch (control.kind) {
    case ControlKind::kStatic:
      // SS_LEFT is zero, so adding SS_RIGHT or SS_CENTER yields just that type. The two are values
      // of one field, not independent bits.
      if ((bits & kStyleAlignRight) != 0) style |= SS_RIGHT;
      if ((bits & kStyleAlignCentre) != 0) style |= SS_CENTER;
      if ((bits & kStyleNoPrefix) != 0) style |= SS_NOPREFIX;
      break;
    case ControlKind::kEdit:
      if ((bits & kStyleDigitsOnly) != 0) style |= ES_NUMBER;
      break;
    case ControlKind::kUpDown:
      if ((bits & kStyleNoThousands) != 0) style |= UDS_NOTHOUSANDS;
      break;
    case ControlKind::kListBox:
      if ((bits & kStyleOwnerDraw) != 0) style |= LBS_OWNERDRAWFIXED;
      if ((bits & kStyleNotify) != 0) style |= LBS_NOTIFY;
      if ((bits & kStyleMultiSelect) != 0) style |= LBS_EXTENDEDSEL;
      break;
    default:
      break;
  }
  return style;
}

int WriteDialogTemplate(const DialogTemplate& dialog, std::vector<uint16_t>* out) {
  // DS_SETFONT promises a font size and face name after the caption. Without the flag the dialog
  // manager would take those words for the first control.
  const uint32_t style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;
  Put(out, style);
  Put(out, 0);  // extended style
  // The dialog manager reads as many items as this says, so the loop below has to write exactly
  // one for each.
  out->push_back(static_cast<uint16_t>(dialog.control_count));
  out->push_back(static_cast<uint16_t>(dialog.x));
  out->push_back(static_cast<uint16_t>(dialog.y));
  out->push_back(static_cast<uint16_t>(dialog.width));
  out->push_back(static_cast<uint16_t>(dialog.height));
  out->push_back(0);  // no menu
  out->push_back(0);  // the system's dialog class
  if (!PutText(out, dialog.caption)) return 0;
  // The size in points comes between caption and face name; this order is fixed by the format.
  out->push_back(static_cast<uint16_t>(dialog.font_size));
  if (!PutText(out, dialog.font_face)) return 0;
  for (int32_t i = 0; i < dialog.control_count; ++i) {
    const ControlTemplate& c = dialog.controls[i];
    // Each item must start on a DWORD boundary, and the texts before it can leave an odd number of
    // words.
    AlignToDword(out);
    Put(out, ControlStyle(c));
    Put(out, 0);
    out->push_back(static_cast<uint16_t>(c.x));
    out->push_back(static_cast<uint16_t>(c.y));
    out->push_back(static_cast<uint16_t>(c.width));
    out->push_back(static_cast<uint16_t>(c.height));
    out->push_back(static_cast<uint16_t>(c.id));  // -1 becomes 0xFFFF, the unaddressed label
    const ControlClass& kind = ControlClassOf(c.kind);
    if (kind.atom != 0) {
      // 0xFFFF announces that the next word is a predefined class number; without it the class
      // would be read as a name.
      out->push_back(0xFFFF);
      out->push_back(kind.atom);
    } else {
      PutWide(out, kind.name);
    }
    // On failure the words written so far stay in out, so the caller must discard it.
    if (!PutText(out, c.text)) return 0;
    out->push_back(0);  // no creation data
  }
  return 1;
}

}  // namespace segora::win32
