// SPDX-License-Identifier: MIT
// Loads the plug-in library the way a host does and prints the identity it reports. It reads
// the record through the installed host interface (segora3/segora3.h) alone, as a third-party
// host would, so a change of the record's layout there shows here too.
#include <dlfcn.h>

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <vector>

#include "segora3/segora3.h"

namespace {

constexpr int kExitUsage = 2;

constexpr const char* kUsage =
    "Usage: segora-info LIBRARY\n"
    "Loads the Segora #3 plug-in LIBRARY (a path, such as the installed segora3.so) as a host\n"
    "does, calls PLUGIN16GetPluginParams and prints the name, the notice and the interface\n"
    "version it reports.\n"
    "\n"
    "  -h, --help   print this help and exit\n"
    "\n"
    "Exit status: 0 when the library is a plug-in and reports itself, 1 when it cannot be\n"
    "loaded or is no plug-in, 2 for a usage error.\n";

// The record the host hands over: larger than the fixed start, and filled with stale bytes the
// plug-in must clear, as a host's reused buffer would be.
constexpr size_t kInfoRecordSize = 1024;
static_assert(kInfoRecordSize > offsetof(PluginInfo, notice));

int UsageError(const char* what, const char* argument) {
  std::fprintf(stderr,
               "segora-info: %s%s\nUsage: segora-info LIBRARY (segora-info --help for more)\n",
               what, argument);
  return kExitUsage;
}

int PrintIdentity(const char* path) {
  void* library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    std::fprintf(stderr, "segora-info: cannot load %s: %s\n", path, dlerror());
    return 1;
  }
  auto get_params =
      reinterpret_cast<PLUGIN16GetPluginParamsFunction>(dlsym(library, "PLUGIN16GetPluginParams"));
  const bool has_build = dlsym(library, "PLUGIN16DoBuild") != nullptr;
  if (get_params == nullptr || !has_build) {
    std::fprintf(stderr, "segora-info: %s does not export the plug-in entry points\n", path);
    dlclose(library);
    return 1;
  }
  std::vector<unsigned char> record(kInfoRecordSize, 0xEE);
  auto* info = reinterpret_cast<PluginInfo*>(record.data());
  const uint32_t size = kInfoRecordSize;
  std::memcpy(record.data() + offsetof(PluginInfo, size), &size, sizeof size);
  const int result = get_params(info, nullptr);
  // The texts are read within the record even should the plug-in leave one unterminated.
  record.back() = 0;
  uint32_t version;
  std::memcpy(&version, record.data() + offsetof(PluginInfo, version), sizeof version);
  std::printf("library:   %s\n", path);
  std::printf("result:    %d\n", result);
  std::printf("name:      %.*s\n", static_cast<int>(sizeof info->name),
              reinterpret_cast<const char*>(record.data() + offsetof(PluginInfo, name)));
  std::printf("notice:    %s\n",
              reinterpret_cast<const char*>(record.data() + offsetof(PluginInfo, notice)));
  std::printf("interface: %u (generation %u)\n", version, version >> 8);
  dlclose(library);
  return result == 1 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0)) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (argc < 2) return UsageError("no library given", "");
  if (argc > 2) return UsageError("one library at a time", "");
  // A library whose name starts with '-' is named by a path: ./-name.
  if (argv[1][0] == '\0') return UsageError("an empty library name", "");
  if (argv[1][0] == '-') return UsageError("unknown option ", argv[1]);
  return PrintIdentity(argv[1]);
}
