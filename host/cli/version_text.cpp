// SPDX-License-Identifier: MIT
// The version report. The plug-in's version number and patch level are the values it writes
// into its configuration file, taken from its settings table, so the report cannot drift from
// what the plug-in says of itself. The block library is named by the file the process really
// loaded: a host and a block library from different releases show here.
#include "version_text.h"

#include <dlfcn.h>
#include <gif_lib.h>
#include <png.h>
#include <stdlib.h>
#include <webp/decode.h>

#include <cstdio>
#include <string>

#include "platform/memory.h"
#include "plugin/plugin_info.h"
#include "settings/settings_table.h"
// After <cstdio>: the JPEG library's header needs FILE.
#include <jpeglib.h>

namespace segora::cli {
namespace {

#define SEGORA_STRINGIZE_VALUE(x) SEGORA_STRINGIZE(x)
#define SEGORA_STRINGIZE(x) #x

// The built-in default of a write-only identity setting (VersionNumber, PatchLevel).
int IdentitySetting(const char* key) {
  const SettingDescriptor* descriptor = FindSetting(key);
  return descriptor != nullptr ? descriptor->default_value : 0;
}

// The block library's soname, and the file the process loaded for it (its full version).
std::string LoadedBlockLibrary() {
  std::string text = "libsegora-blocks.so." SEGORA_STRINGIZE_VALUE(SEGORA_BLOCKS_SOVERSION);
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&SegoraAllocBlock), &info) == 0 || info.dli_fname == nullptr)
    return text;
  char* real = realpath(info.dli_fname, nullptr);
  text += std::string(" (") + (real != nullptr ? real : info.dli_fname) + ")";
  free(real);
  return text;
}

std::string WebpVersion(int packed) {
  return std::to_string(packed >> 16) + "." + std::to_string((packed >> 8) & 0xFF) + "." +
         std::to_string(packed & 0xFF);
}

}  // namespace

std::string VersionText() {
  std::string text = std::string("segora ") + SEGORA_VERSION + "\n";
  const uint32_t interface = kPluginInterfaceVersion;
  text += std::string("plug-in: ") + kPluginName + ", version number " +
          std::to_string(IdentitySetting("VersionNumber")) + ", patch level " +
          std::to_string(IdentitySetting("PatchLevel")) + ", interface " +
          std::to_string(interface) + " (generation " + std::to_string(interface >> 8) + ")\n";
  text += "block library: " + LoadedBlockLibrary() + "\n";
  text += std::string("libraries: libpng ") + png_get_libpng_ver(nullptr) + ", libjpeg " +
          std::to_string(JPEG_LIB_VERSION / 10) + (JPEG_LIB_VERSION % 10 != 0 ? "." : "") +
          (JPEG_LIB_VERSION % 10 != 0 ? std::to_string(JPEG_LIB_VERSION % 10) : "") +
#ifdef LIBJPEG_TURBO_VERSION
          " (libjpeg-turbo " SEGORA_STRINGIZE_VALUE(LIBJPEG_TURBO_VERSION) ")" +
#endif
          ", giflib " + std::to_string(GIFLIB_MAJOR) + "." + std::to_string(GIFLIB_MINOR) + "." +
          std::to_string(GIFLIB_RELEASE) + ", libwebp " + WebpVersion(WebPGetDecoderVersion()) +
          "\n";
  text +=
      "Copyright (c) 2026-2027 the Segora developers.\n"
      "Licence: MIT. This is free software, provided without warranty; the sample photographs\n"
      "and the pictures made from them are under the GPL, version 2 or later.";
  return text;
}

}  // namespace segora::cli
