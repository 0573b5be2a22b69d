// The exported entry points of the plug-in library; they hand over to the core at once.
#include "plugin/exports.h"

#include "plugin/plugin_build.h"
#include "plugin/plugin_info.h"

SEGORA_EXPORT int32_t SEGORA_STDCALL PLUGIN16GetPluginParams(void* info, void* /*reserved*/) {
  return segora::FillPluginInfo(static_cast<segora::PluginInfo*>(info));
}

SEGORA_EXPORT int32_t SEGORA_STDCALL PLUGIN16DoBuild(uint32_t parent, void* context,
                                                     void* /*reserved*/) {
  return segora::RunPluginBuild(parent, static_cast<const segora::HostContext*>(context));
}
