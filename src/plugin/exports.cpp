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

#if defined(_WIN32)
#include <windows.h>

namespace {
// The library's instance, from which a Windows view loads templates and resources.
HINSTANCE g_instance = nullptr;
}  // namespace

// The attach notification only records the instance; it is exported as DllEntryPoint too.
extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD /*reason*/, LPVOID /*reserved*/) {
  g_instance = instance;
  return TRUE;
}
#endif
