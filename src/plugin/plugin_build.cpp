// SPDX-License-Identifier: MIT
// The body of PLUGIN16DoBuild: the host version check, the label font, then the main dialog.
#include "plugin/plugin_build.h"

#include "plugin/view_choice.h"
#include "ui/main_dialog.h"
#include "ui/messages.h"
#include "ui/view.h"

namespace segora {
namespace {

const LabelFont* g_label_font = nullptr;

// The font exists for exactly one run of the dialog, on every path out of it.
class ScopedLabelFont {
 public:
  ScopedLabelFont() { g_label_font = &kLabelFontSpec; }
  ~ScopedLabelFont() { g_label_font = nullptr; }
  ScopedLabelFont(const ScopedLabelFont&) = delete;
  ScopedLabelFont& operator=(const ScopedLabelFont&) = delete;
};

}  // namespace

int HostInterfaceSupported(const HostContext& context) {
  return (context.interface_version >> 8) >= 16 ? 1 : 0;
}

const LabelFont* CurrentLabelFont() {
  return g_label_font;
}

int32_t RunPluginBuild(WindowId parent, const HostContext* context) {
  // A host that passes no context cannot be served; reading through it would crash the host.
  if (context == nullptr) return 0;
  // A host that made no view current (every host but our own tests and command line) gets the
  // one the plug-in picks for the platform, so that even the refusal below reaches the user.
  PluginViewScope view;
  if (!HostInterfaceSupported(*context)) {
    ShowMessage(parent, kHostTooOldMessage);
    return 0;
  }
  {
    ScopedLabelFont font;
    (void)RunMainDialog(parent, context);
  }
  RepaintControl(parent, 0, 1);
  return 1;
}

}  // namespace segora
