// libFuzzer target for the reference host's image decoders: any bytes must give an image that
// passes the host-image check, or no image, without leaking a block.
#include <cstdint>
#include <cstdlib>

#include "image_decode.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Keep single inputs from asking for the full 768 MB a picture at the bound may take.
  segora::SetBlockBudget(size_t{64} << 20);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const size_t live = segora::LiveBlockCount();
  segora::ImageHandle image = segora::host::DecodeImage(data, size);
  if (image != 0 && !segora::ValidateHostImage(image)) std::abort();
  segora::FreeBlock(image);
  if (segora::LiveBlockCount() != live) std::abort();
  return 0;
}
