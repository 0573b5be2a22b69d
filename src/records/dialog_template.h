// SPDX-License-Identifier: MIT
// Dialog templates as data: every control's id, kind, text, style and position in dialog units,
// and the dialog's caption, size and font. Every view builds its windows from them.
#pragma once

#include <cstdint>

namespace segora {

enum class ControlKind : int32_t {
  kStatic,  // text label (also the picture statics of the About box)
  kPushButton,
  kDefaultButton,    // push button that Enter presses
  kOwnerDrawButton,  // drawn by the dialog's logic (swatches, emblem, preview)
  kCheckBox,         // auto check box
  kEdit,
  kUpDown,    // attached to the control before it in the template
  kComboBox,  // drop-down combo with an edit field
  kListBox,
};

// Style bits of ControlTemplate::style.
inline constexpr uint32_t kStyleDisabled = 0x0001;
inline constexpr uint32_t kStyleHidden = 0x0002;
inline constexpr uint32_t kStyleAlignRight = 0x0004;   // statics
inline constexpr uint32_t kStyleAlignCentre = 0x0008;  // statics
inline constexpr uint32_t kStyleNoPrefix = 0x0010;     // statics: "&" shows as itself
inline constexpr uint32_t kStyleDigitsOnly = 0x0020;   // edits
inline constexpr uint32_t kStyleBorder = 0x0040;
inline constexpr uint32_t kStyleOwnerDraw = 0x0080;    // list boxes: entries drawn by the logic
inline constexpr uint32_t kStyleMultiSelect = 0x0100;  // list boxes
inline constexpr uint32_t kStyleNotify = 0x0200;       // list boxes: selection and double-click
inline constexpr uint32_t kStyleVScroll = 0x0400;
inline constexpr uint32_t kStyleNoThousands = 0x0800;  // up-downs

struct ControlTemplate {
  int32_t id;  // 0 or -1 for labels nobody addresses
  ControlKind kind;
  const char* text;
  int16_t x, y, width, height;  // dialog units
  uint32_t style;
};

struct DialogTemplate {
  const char* name;  // resource name ("MessageBox"), or nullptr when addressed by number
  int32_t id;        // resource number (1000), 0 when addressed by name
  const char* caption;
  int16_t x, y, width, height;  // dialog units
  const char* font_face;
  int16_t font_size;  // points
  const ControlTemplate* controls;
  int32_t control_count;
};

}  // namespace segora
