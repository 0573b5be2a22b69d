// SPDX-License-Identifier: MIT
// libFuzzer target for the configuration file reader; the check itself is in fuzz_checks.h, which
// the test program also runs over the seed inputs and the kept regressions. Built by scripts/fuzz.
#include <cstdlib>

#include "fuzz_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!segora::fuzz::CheckSettings(data, size)) std::abort();
  return 0;
}
