// SPDX-License-Identifier: MIT
// Loading the sample photographs (tests/data/photos) and comparing images for tests and
// benchmarks.
#include "support/fixtures.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace segora::testing {
namespace {

const char* const kPhotoNames[kPhotoCount] = {"01-dune",     "02-freshflower", "03-aqua",
                                              "04-ladybird", "05-storm",       "06-yellowflower"};

// A fixture that is not there is a fault of the checkout, not of the code under test: say which
// file it is and stop, rather than hand the test a null image to crash on.
[[noreturn]] void MissingFixture(const std::string& path, const char* why) {
  std::fprintf(stderr, "test fixture %s: %s\n", path.c_str(), why);
  std::fflush(stderr);
  std::exit(2);
}

}  // namespace

std::string PhotoPath(int index) {
  return std::string(SEGORA_PHOTOS_DIR) + "/" + kPhotoNames[index] + ".png";
}

ImageHandle LoadPhotoSampled(int index, int step) {
  const std::string path = PhotoPath(index);
  std::FILE* probe = std::fopen(path.c_str(), "rb");
  if (probe == nullptr) MissingFixture(path, std::strerror(errno));
  std::fclose(probe);
  // The sample photographs are 8-bit RGB PNG files; libpng's simplified reader gives their
  // rows top line first in blue-green-red order, as a 24-bit image stores them.
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path.c_str())) MissingFixture(path, png.message);
  png.format = PNG_FORMAT_BGR;
  const int width = static_cast<int>(png.width), height = static_cast<int>(png.height);
  std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(png));
  if (!png_image_finish_read(&png, nullptr, pixels.data(), 0, nullptr))
    MissingFixture(path, png.message);
  const size_t stride = 3 * static_cast<size_t>(width);
  const int out_w = (width + step - 1) / step, out_h = (height + step - 1) / step;
  ImageHandle image = CreateImage(out_w, out_h, nullptr, 24);
  if (image == 0) return 0;
  BlockLock lock(image);
  auto* h = lock.as<DibHeader>();
  for (int y = 0; y < out_h; ++y) {
    const uint8_t* src = &pixels[static_cast<size_t>(y * step) * stride];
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
