// SPDX-License-Identifier: MIT
// Filling the host's description record.
#include "plugin/plugin_info.h"

#include <algorithm>
#include <cstring>

namespace segora {
namespace {

// Copies text to bytes [offset, limit) of the record, cut to fit and always zero-terminated.
void PutText(uint8_t* record, size_t offset, size_t limit, const char* text) {
  if (offset >= limit) return;
  const size_t room = limit - offset - 1;
  const size_t n = std::min(std::strlen(text), room);
  std::memcpy(record + offset, text, n);
  record[offset + n] = 0;
}

}  // namespace

int FillPluginInfo(PluginInfo* info) {
  uint8_t* record = reinterpret_cast<uint8_t*>(info);
  uint32_t size;
  std::memcpy(&size, record, sizeof size);
  // Nothing is written past the size the host gave, even when it is too small for the texts.
  if (size > sizeof size) std::memset(record + sizeof size, 0, size - sizeof size);
  if (size >= offsetof(PluginInfo, version) + sizeof(uint32_t)) {
    const uint32_t version = kPluginInterfaceVersion;
    std::memcpy(record + offsetof(PluginInfo, version), &version, sizeof version);
  }
  PutText(record, offsetof(PluginInfo, name), std::min<size_t>(size, offsetof(PluginInfo, notice)),
          kPluginName);
  PutText(record, offsetof(PluginInfo, notice), size, kPluginNotice);
  return 1;
}

}  // namespace segora
