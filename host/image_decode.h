// Image decoding for the reference host: PNG, JPEG, GIF (first frame) and BMP files into
// PackedDib blocks that the host hands to the plug-in for LoadImageFile.
//
// Every decoder takes the file's bytes from memory and returns a new image handle (24 bits, or
// 8 bits with the file's colour table for palette sources) or 0, the host's "no image", for
// anything it cannot read: unknown formats, malformed or truncated data, and sizes beyond the
// bounds below, which are refused before any pixel memory is allocated. Nothing throws.
#pragma once

#include <cstddef>
#include <cstdint>

#include "image/dib.h"

namespace segora::host {

// The largest picture the host accepts: a side of at most 16384 pixels and at most 2^28 pixels.
inline constexpr int64_t kMaxImageSide = 16384;
inline constexpr int64_t kMaxImagePixels = int64_t{1} << 28;
// Files larger than this are not read at all.
inline constexpr size_t kMaxImageFileBytes = size_t{512} << 20;

enum class ImageFormat { kUnknown, kPng, kJpeg, kGif, kBmp };

// The format the leading bytes announce (signatures, not file names).
[[nodiscard]] ImageFormat DetectImageFormat(const uint8_t* bytes, size_t size);

// 1 when a width x height picture lies within the bounds above (both sides positive), else 0.
[[nodiscard]] int ImageSizeAllowed(int64_t width, int64_t height);

// Decodes by the detected format; 0 for unknown formats and every failure.
[[nodiscard]] ImageHandle DecodeImage(const uint8_t* bytes, size_t size);

// The decoders by format. Alpha channels are dropped (the plug-in works on opaque pictures);
// greyscale becomes 24-bit grey; palette pictures keep their indices and table as 8 bits.
[[nodiscard]] ImageHandle DecodePng(const uint8_t* bytes, size_t size);
[[nodiscard]] ImageHandle DecodeJpeg(const uint8_t* bytes, size_t size);
// The first frame, placed on the logical screen (background index elsewhere), 8 bits.
[[nodiscard]] ImageHandle DecodeGif(const uint8_t* bytes, size_t size);
// Uncompressed 1, 4, 8, 24 and 32-bit files, bottom-up or top-down; palette depths become
// 8 bits with the file's table.
[[nodiscard]] ImageHandle DecodeBmp(const uint8_t* bytes, size_t size);

// Reads the whole file and decodes it; 0 when it cannot be opened, is empty or too large, or
// does not decode.
[[nodiscard]] ImageHandle ReadImageFile(const char* path);

}  // namespace segora::host
