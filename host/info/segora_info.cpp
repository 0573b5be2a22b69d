// SPDX-License-Identifier: MIT
// Loads the plug-in library the way a host does and prints the identity it reports.
#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <vector>

int main(int argc, char** argv) {
  const char* path = argc > 1 ? argv[1] : "./segora3.so";
  void* library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    std::fprintf(stderr, "segora-info: cannot load %s: %s\n", path, dlerror());
    return 1;
  }
  using GetParams = int (*)(void*, void*);
  auto get_params = reinterpret_cast<GetParams>(dlsym(library, "PLUGIN16GetPluginParams"));
  const bool has_build = dlsym(library, "PLUGIN16DoBuild") != nullptr;
  if (get_params == nullptr || !has_build) {
    std::fprintf(stderr, "segora-info: %s does not export the plug-in entry points\n", path);
    dlclose(library);
    return 1;
  }
  std::vector<unsigned char> info(1024, 0xEE);  // stale content the plug-in must clear
  const unsigned size = static_cast<unsigned>(info.size());
  std::memcpy(info.data(), &size, 4);
  const int result = get_params(info.data(), nullptr);
  unsigned version;
  std::memcpy(&version, info.data() + 4, 4);
  std::printf("library:   %s\n", path);
  std::printf("result:    %d\n", result);
  std::printf("name:      %s\n", reinterpret_cast<const char*>(info.data() + 8));
  std::printf("notice:    %s\n", reinterpret_cast<const char*>(info.data() + 269));
  std::printf("interface: %u (generation %u)\n", version, version >> 8);
  dlclose(library);
  return result == 1 ? 0 : 1;
}
