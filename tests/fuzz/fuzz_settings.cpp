// libFuzzer target for the configuration file reader: any bytes must parse without a crash or
// a read outside the input, and what the writer then produces must read back to the same values.
//
// Not part of the test program. Build by hand from the worktree root:
//   clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -Isrc \
//     tests/fuzz/fuzz_settings.cpp src/settings/*.cpp src/platform/posix/*.cpp -o fuzz_settings
//   ./fuzz_settings -max_len=300000
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "settings/settings_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace segora;
  ResetSettings();
  ParseSettings(std::string_view(reinterpret_cast<const char*>(data), size), kSettingsTable,
                kSettingsCount);
  const Settings parsed = g_settings;

  const size_t length = FormatSettings(nullptr, 0, kSettingsTable, kSettingsCount, 0);
  std::vector<char> text(length + 1);
  FormatSettings(text.data(), text.size(), kSettingsTable, kSettingsCount, 0);
  ResetSettings();
  ParseSettings(std::string_view(text.data(), length), kSettingsTable, kSettingsCount);
  if (std::memcmp(&parsed, &g_settings, sizeof parsed) != 0) std::abort();
  return 0;
}
