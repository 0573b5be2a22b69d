// The exported entry points of the plug-in library.
#include "plugin/exports.h"

#include "plugin/plugin_info.h"

SEGORA_EXPORT int32_t SEGORA_STDCALL PLUGIN16GetPluginParams(void* info, void* /*reserved*/) {
  return segora::FillPluginInfo(static_cast<segora::PluginInfo*>(info));
}

SEGORA_EXPORT int32_t SEGORA_STDCALL PLUGIN16DoBuild(uint32_t /*parent*/, void* context,
                                                     void* /*reserved*/) {
  const auto* host = static_cast<const segora::HostContext*>(context);
  if ((host->interface_version >> 8) < 16) return 0;
  return 1;
}
