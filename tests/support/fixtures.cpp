// Loading the sample photographs and comparing images for tests and benchmarks.
#include "support/fixtures.h"

#include <cstdio>
#include <vector>

namespace segora::testing {
namespace {

const char* const kPhotoNames[kPhotoCount] = {"01-dune",     "02-freshflower", "03-aqua",
                                              "04-ladybird", "05-storm",       "06-yellowflower"};

uint32_t Le32(const uint8_t* p) {
  return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24;
}

}  // namespace

std::string PhotoPath(int index) {
#ifdef SEGORA_PHOTOS_DIR
  return std::string(SEGORA_PHOTOS_DIR) + "/" + kPhotoNames[index] + ".bmp";
#else
  return std::string("../shared/data/photos/") + kPhotoNames[index] + ".bmp";
#endif
}

ImageHandle LoadPhotoSampled(int index, int step) {
  std::FILE* f = std::fopen(PhotoPath(index).c_str(), "rb");
  if (f == nullptr) return 0;
  std::vector<uint8_t> bytes;
  uint8_t buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
    bytes.insert(bytes.end(), buffer, buffer + n);
  std::fclose(f);
  // The sample photographs are plain bottom-up 24-bit BMP files.
  if (bytes.size() < 54 || bytes[0] != 'B' || bytes[1] != 'M') return 0;
  const uint32_t offset = Le32(&bytes[10]);
  const int width = static_cast<int>(Le32(&bytes[18]));
  const int height = static_cast<int>(Le32(&bytes[22]));
  if (bytes[28] != 24 || width <= 0 || height <= 0) return 0;
  const uint32_t stride = ImageStride(width, 24);
  if (bytes.size() < offset + stride * static_cast<size_t>(height)) return 0;
  const int out_w = (width + step - 1) / step, out_h = (height + step - 1) / step;
  ImageHandle image = CreateImage(out_w, out_h, nullptr, 24);
  if (image == 0) return 0;
  BlockLock lock(image);
  auto* h = lock.as<DibHeader>();
  for (int y = 0; y < out_h; ++y) {
    const uint8_t* src = &bytes[offset + static_cast<size_t>(height - 1 - y * step) * stride];
    uint8_t* dst = ImageRow(h, y);
    for (int x = 0; x < out_w; ++x) {
      dst[3 * x + 0] = src[3 * x * step + 0];
      dst[3 * x + 1] = src[3 * x * step + 1];
      dst[3 * x + 2] = src[3 * x * step + 2];
    }
  }
  return image;
}

ImageHandle LoadPhoto(int index) {
  return LoadPhotoSampled(index, 1);
}

uint32_t PixelAt(ImageHandle image, int x, int y) {
  BlockLock lock(image);
  return lock.ok() ? ReadPixel(lock.as<const DibHeader>(), x, y) : kNoPixel;
}

bool SameImage(ImageHandle a, ImageHandle b) {
  BlockLock la(a), lb(b);
  if (!la.ok() || !lb.ok()) return false;
  const auto* ha = la.as<const DibHeader>();
  const auto* hb = lb.as<const DibHeader>();
  if (ha->width != hb->width || ha->height != hb->height || ha->bits != hb->bits) return false;
  const size_t size = ImageBlockSize(ha->width, ha->height, ha->bits);
  return std::memcmp(ha, hb, size) == 0;
}

}  // namespace segora::testing
