// Format detection, the size bound shared by the decoders, and reading an image file.
#include "image_decode.h"

#include <cstdio>
#include <memory>
#include <new>

namespace segora::host {

ImageFormat DetectImageFormat(const uint8_t* bytes, size_t size) {
  static const uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  if (bytes == nullptr) return ImageFormat::kUnknown;
  if (size >= 8 && std::memcmp(bytes, kPngSignature, 8) == 0) return ImageFormat::kPng;
  if (size >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF) {
    return ImageFormat::kJpeg;
  }
  if (size >= 6 && (std::memcmp(bytes, "GIF87a", 6) == 0 || std::memcmp(bytes, "GIF89a", 6) == 0)) {
    return ImageFormat::kGif;
  }
  if (size >= 2 && bytes[0] == 'B' && bytes[1] == 'M') return ImageFormat::kBmp;
  return ImageFormat::kUnknown;
}

int ImageSizeAllowed(int64_t width, int64_t height) {
  if (width <= 0 || height <= 0) return 0;
  if (width > kMaxImageSide || height > kMaxImageSide) return 0;
  return width * height <= kMaxImagePixels ? 1 : 0;
}

ImageHandle DecodeImage(const uint8_t* bytes, size_t size) {
  switch (DetectImageFormat(bytes, size)) {
    case ImageFormat::kPng:
      return DecodePng(bytes, size);
    case ImageFormat::kJpeg:
      return DecodeJpeg(bytes, size);
    case ImageFormat::kGif:
      return DecodeGif(bytes, size);
    case ImageFormat::kBmp:
      return DecodeBmp(bytes, size);
    case ImageFormat::kUnknown:
      break;
  }
  return 0;
}

namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

ImageHandle ReadImageFile(const char* path) {
  if (path == nullptr || path[0] == '\0') return 0;
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path, "rb"));
  if (!file) return 0;
  if (std::fseek(file.get(), 0, SEEK_END) != 0) return 0;
  const long length = std::ftell(file.get());
  if (length <= 0 || static_cast<unsigned long>(length) > kMaxImageFileBytes) return 0;
  if (std::fseek(file.get(), 0, SEEK_SET) != 0) return 0;
  const size_t size = static_cast<size_t>(length);
  std::unique_ptr<uint8_t[]> bytes(new (std::nothrow) uint8_t[size]);
  if (!bytes) return 0;
  if (std::fread(bytes.get(), 1, size, file.get()) != size) return 0;
  return DecodeImage(bytes.get(), size);
}

}  // namespace segora::host
