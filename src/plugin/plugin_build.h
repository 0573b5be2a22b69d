// SPDX-License-Identifier: MIT
// What PLUGIN16DoBuild does, in the core so that tests and hosts linking the core can run it.
#pragma once

#include <cstdint>

#include "platform/window.h"
#include "records/host_records.h"

namespace segora {

inline constexpr const char* kHostTooOldMessage =
    "You need a newer version of Framewright Professional or Motionwright to support this "
    "plugin.\n\nPlease visit the Brightmoor Studio web page to update your software.";

// 1 when the host's interface generation (the high byte of its interface version) is 16 or
// later.
[[nodiscard]] int HostInterfaceSupported(const HostContext& context);

// The label font PLUGIN16DoBuild makes for the dialogs (the list's labels): 13 pixels high,
// face "Arial", default attributes. Text is drawn by the view, so the font is a record the view
// reads while the dialogs run.
struct LabelFont {
  const char* face;
  int32_t height;  // pixels
};
inline constexpr LabelFont kLabelFontSpec = {"Arial", 13};

// The label font while RunPluginBuild runs its dialog, nullptr otherwise.
[[nodiscard]] const LabelFont* CurrentLabelFont();

// What PLUGIN16DoBuild does. Refuses a host that is too old with kHostTooOldMessage over parent
// and returns 0 (a null context is refused without a message). Otherwise creates the label font,
// runs the main dialog modally over parent through the current view (when none is current,
// the one PluginViewScope picks) with the context, deletes
// the font, repaints the parent at once and returns 1, whatever the dialog's outcome (a context
// without a callback shows "Internal error" and the dialog ends at once).
[[nodiscard]] int32_t RunPluginBuild(WindowId parent, const HostContext* context);

}  // namespace segora
