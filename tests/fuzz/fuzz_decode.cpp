// SPDX-License-Identifier: MIT
// libFuzzer target for the reference host's image decoders; the check itself is in fuzz_checks.h,
// which the test program also runs over the seed inputs and the kept regressions. Built by
// scripts/fuzz.
#include <cstdlib>

#include "fuzz_checks.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Keep single inputs from asking for the full 768 MB a picture at the bound may take.
  segora::SetBlockBudget(size_t{64} << 20);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!segora::fuzz::CheckDecode(data, size)) std::abort();
  return 0;
}
