// The body of PLUGIN16DoBuild: the host version check, then the main dialog.
#include "plugin/plugin_build.h"

#include "ui/messages.h"

namespace segora {

int HostInterfaceSupported(const HostContext& context) {
  return (context.interface_version >> 8) >= 16 ? 1 : 0;
}

int32_t RunPluginBuild(WindowId parent, const HostContext* context) {
  // A host that passes no context cannot be served; reading through it would crash the host.
  if (context == nullptr) return 0;
  if (!HostInterfaceSupported(*context)) {
    ShowMessage(parent, kHostTooOldMessage);
    return 0;
  }
  return 1;
}

}  // namespace segora
