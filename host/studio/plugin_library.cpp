// SPDX-License-Identifier: MIT
// Opening the plug-in library and asking it for its description.
#include "plugin_library.h"

#include <dlfcn.h>

#include <cstring>
#include <vector>

namespace studio {

// Loads the shared library, looks up its two entry points, then has the plug-in fill a PluginInfo
// record from which name and notice are copied. A failed load or a missing entry point returns 0
// with error set. A get_params call that returns 0 still counts as success and leaves name and
// notice as they were.
int OpenPlugin(PluginLibrary* plugin, const std::string& path) {
  plugin->path = path;
  plugin->handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (plugin->handle == nullptr) {
    // dlerror clears its message when read, so it is called once and the result kept.
    const char* why = dlerror();
    plugin->error = why != nullptr ? why : "cannot open " + path;
    return 0;
  }
  plugin->get_params = reinterpret_cast<PLUGIN16GetPluginParamsFunction>(
      dlsym(plugin->handle, "PLUGIN16GetPluginParams"));
  plugin->do_build =
      reinterpret_cast<PLUGIN16DoBuildFunction>(dlsym(plugin->handle, "PLUGIN16DoBuild"));
  if (plugin->get_params == nullptr || plugin->do_build == nullptr) {
    plugin->error = path + " is not a Segora #3 plug-in (its entry points are missing)";
    return 0;
  }
  // The host picks the record's size; room for a long notice.
  std::vector<char> bytes(8192, 0);
  auto* info = reinterpret_cast<PluginInfo*>(bytes.data());
  info->size = static_cast<uint32_t>(bytes.size());
  if (plugin->get_params(info, nullptr) != 0) {
    plugin->name.assign(info->name, strnlen(info->name, sizeof info->name));
    // The notice may fill the rest of the 8192 bytes, so its limit is counted from its offset to
    // the end of the buffer.
    const size_t room = bytes.size() - offsetof(PluginInfo, notice);
    plugin->notice.assign(info->notice, strnlen(info->notice, room));
  }
  return 1;
}

}  // namespace studio
