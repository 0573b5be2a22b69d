// SPDX-License-Identifier: MIT
// Every seed input of the fuzz targets and every input a fuzzer once found a fault with, run
// through the same check the fuzzer makes, from one table.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#if defined(SEGORA_HAVE_HOST)
#define SEGORA_FUZZ_DECODERS 1
#endif
#include "fuzz/fuzz_checks.h"

namespace segora {
namespace {

namespace fs = std::filesystem;

struct FuzzTarget {
  const char* name;
  bool (*check)(const uint8_t* data, size_t size);
};

const FuzzTarget kTargets[] = {
    {"fuzz_settings", fuzz::CheckSettings},
    {"fuzz_list_file", fuzz::CheckListFile},
    {"fuzz_user_script", fuzz::CheckUserScript},
#if defined(SEGORA_HAVE_HOST)
    {"fuzz_decode", fuzz::CheckDecode},
#endif
};

// From the build's own definition, not __FILE__: a build that maps source paths (as
// distribution builds do, -ffile-prefix-map) leaves __FILE__ relative.
const fs::path kFuzzFolder = fs::path(SEGORA_FIXTURES_DIR).parent_path() / "fuzz";

std::vector<fs::path> InputsOf(const char* target) {
  std::vector<fs::path> inputs;
  for (const char* kind : {"corpus", "regressions"}) {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(kFuzzFolder / kind / target, error))
      if (entry.is_regular_file()) inputs.push_back(entry.path());
  }
  return inputs;
}

TEST(FuzzInputs, EverySeedAndKeptInputPassesItsTargetsCheck) {
  // As the decode target runs: a single input may not take more than this.
  const size_t budget = BlockBudget();
  SetBlockBudget(size_t{64} << 20);
  for (const FuzzTarget& target : kTargets) {
    const std::vector<fs::path> inputs = InputsOf(target.name);
    EXPECT_FALSE(inputs.empty()) << "no seed inputs for " << target.name << " in "
                                 << (kFuzzFolder / "corpus" / target.name);
    for (const fs::path& input : inputs) {
      std::ifstream file(input, std::ios::binary);
      const std::vector<char> bytes{std::istreambuf_iterator<char>(file),
                                    std::istreambuf_iterator<char>()};
      EXPECT_TRUE(target.check(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()))
          << target.name << " fails on " << input;
    }
  }
  SetBlockBudget(budget);
}

#if defined(SEGORA_HAVE_HOST)
// The decode target's seeds are whole, valid pictures of every kind and depth the host reads, so
// that the fuzzer starts inside each decoder: each one must decode.
TEST(FuzzInputs, EveryDecoderSeedIsAPictureTheHostReads) {
  std::error_code error;
  int seeds = 0;
  for (const auto& entry : fs::directory_iterator(kFuzzFolder / "corpus" / "fuzz_decode", error)) {
    std::ifstream file(entry.path(), std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(file),
                                  std::istreambuf_iterator<char>()};
    OwnedBlock image(
        host::DecodeImage(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    EXPECT_NE(image.get(), 0u) << entry.path();
    ++seeds;
  }
  EXPECT_GT(seeds, 0);
}
#endif

}  // namespace
}  // namespace segora
