// The entry points a host looks up by name.
#pragma once

#include <cstdint>

#if defined(_WIN32)
// segora3.def names the exports, so the decorated stdcall names stay private.
#define SEGORA_EXPORT extern "C"
#define SEGORA_STDCALL __stdcall
#else
#define SEGORA_EXPORT extern "C" __attribute__((visibility("default")))
#define SEGORA_STDCALL
#endif

// Describes the plug-in in the host's record; returns 1.
SEGORA_EXPORT int32_t SEGORA_STDCALL PLUGIN16GetPluginParams(void* info, void* reserved);
// Runs the plug-in for the host; 0 when the host is too old, 1 otherwise.
SEGORA_EXPORT int32_t SEGORA_STDCALL PLUGIN16DoBuild(uint32_t parent, void* context,
                                                     void* reserved);
