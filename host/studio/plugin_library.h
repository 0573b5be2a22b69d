// SPDX-License-Identifier: MIT
// The plug-in as the studio loads it: a shared library opened with dlopen, found by the two
// entry points of the host interface (segora3/segora3.h), as any host would.
#pragma once

#include <string>

#include "segora3/segora3.h"

namespace studio {

struct PluginLibrary {
  void* handle = nullptr;
  PLUGIN16GetPluginParamsFunction get_params = nullptr;
  PLUGIN16DoBuildFunction do_build = nullptr;
  std::string path;
  std::string name;    // from PLUGIN16GetPluginParams
  std::string notice;  // likewise
  std::string error;   // why opening failed
};

// Opens the library at path and reads its description. 1 on success; 0 with error set.
[[nodiscard]] int OpenPlugin(PluginLibrary* plugin, const std::string& path);

}  // namespace studio
