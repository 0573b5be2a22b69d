// SPDX-License-Identifier: MIT
// The exported entry points of the plug-in library; they hand over to the core at once.
#include "plugin/exports.h"

#include "plugin/plugin_build.h"
#include "plugin/plugin_info.h"

// segora3.def names the exports on Windows, so the decorated stdcall names stay private.
int32_t SEGORA3_STDCALL PLUGIN16GetPluginParams(PluginInfo* info, void* /*reserved*/) {
  // A host that passes no record breaks the contract, but must not be taken down for it.
  if (info == nullptr) return 0;
  return segora::FillPluginInfo(info);
}

int32_t SEGORA3_STDCALL PLUGIN16DoBuild(uint32_t parent, const HostContext* context,
                                        void* /*reserved*/) {
  return segora::RunPluginBuild(parent, context);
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
