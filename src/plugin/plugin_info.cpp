// Filling the host's description record.
#include "plugin/plugin_info.h"

#include <cstring>

namespace segora {

int FillPluginInfo(PluginInfo* info) {
  const uint32_t size = info->size;
  std::memset(info, 0, size);
  info->size = size;
  std::strcpy(reinterpret_cast<char*>(info) + offsetof(PluginInfo, name), kPluginName);
  std::strcpy(reinterpret_cast<char*>(info) + offsetof(PluginInfo, notice), kPluginNotice);
  info->version = kPluginInterfaceVersion;
  return 1;
}

}  // namespace segora
