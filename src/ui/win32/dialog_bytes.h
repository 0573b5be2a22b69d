// SPDX-License-Identifier: MIT
// In-memory dialog templates: the bytes the system's dialog manager reads (a DLGTEMPLATE with
// its font, then one DLGITEMTEMPLATE per control), written from the template data that every
// view shares.
#pragma once

#include <cstdint>
#include <vector>

#include "records/dialog_template.h"

namespace segora::win32 {

// The window class and style bits one control kind is created with (before the template's own
// style bits add to them).
struct ControlClass {
  uint16_t atom;        // a predefined class (0x0080 button ...), 0 when name is used
  const wchar_t* name;  // a registered class by name (the up-down), nullptr with an atom
  uint32_t style;       // window style of every control of this kind
};

[[nodiscard]] const ControlClass& ControlClassOf(ControlKind kind);
// Window style of one control: its kind's style, the template's style bits, visible and
// enabled as the template says.
[[nodiscard]] uint32_t ControlStyle(const ControlTemplate& control);

// Appends the template's bytes to out (WORD-aligned as the dialog manager wants them; the
// vector's storage is suitably aligned for it). Texts are converted from the ANSI code page.
// Returns 1, or 0 when a text cannot be converted.
[[nodiscard]] int WriteDialogTemplate(const DialogTemplate& dialog, std::vector<uint16_t>* out);

}  // namespace segora::win32
