// SPDX-License-Identifier: MIT
// Image decoding for the reference host: PNG, JPEG, GIF (first frame), BMP and WebP files into
// PackedDib blocks that the host hands to the plug-in for LoadImageFile.
//
// Every decoder takes the file's bytes from memory and returns a new image handle (24 bits, or
// 8 bits with the file's colour table for palette sources) or 0, the host's "no image", for
// anything it cannot read: unknown formats, malformed or truncated data, and sizes beyond the
// bounds below, which are refused before any pixel memory is allocated. Nothing throws.
// The forms with DecodeOptions also say why a file could not be used.
#pragma once

#include <cstddef>
#include <cstdint>

#include "image/dib.h"

namespace segora::host {

// The largest picture the host accepts: a side of at most 16384 pixels, and an area of at most
// MaxImagePixels(): 128 megapixels (2^27) unless raised, which keeps a picture's own pixels
// (24 bits) under 400 MB. A picture that declares more is refused before anything is decoded.
inline constexpr int64_t kMaxImageSide = 16384;
inline constexpr int64_t kDefaultMaxImagePixels = int64_t{128} << 20;
inline constexpr int64_t kMaxImagePixels = kMaxImageSide * kMaxImageSide;  // the most it can be
[[nodiscard]] int64_t MaxImagePixels();
// Sets the area bound, kept to 1..kMaxImagePixels.
void SetMaxImagePixels(int64_t pixels);
// Files larger than this are not read at all.
inline constexpr size_t kMaxImageFileBytes = size_t{512} << 20;
// Settings and list files larger than this are not read.
inline constexpr uint64_t kMaxTextFileBytes = uint64_t{16} << 20;

// Why a file that is to be read whole cannot be: nullptr when path names a regular file of at
// most max_bytes, else the reason in words ("no such file", "is a folder", "is not a regular
// file (a device, pipe or socket)", "is larger than N bytes", or the system's reason). Only
// regular files are read: a pipe or a device would block the build or never end.
[[nodiscard]] const char* CheckReadableFile(const char* path, uint64_t max_bytes);

enum class ImageFormat { kUnknown, kPng, kJpeg, kGif, kBmp, kWebp };

// Why a picture could not be used, for the message that names its file.
enum class LoadFailure {
  kNone,
  kMissing,      // no such file
  kFolder,       // the name is a folder
  kNotRegular,   // a device, pipe or socket
  kUnreadable,   // it exists but cannot be opened or read
  kNameTooLong,  // the system refuses the path's length (ENAMETOOLONG)
  kEmpty,        // no bytes at all
  kNotAPicture,  // no signature we know
  kUnsupported,  // a picture of a kind (or a variant of a format) we do not read
  kCorrupt,      // malformed or truncated data
  kTooLarge,     // beyond the size bounds above
  kOverBudget,   // decoded, it would not fit in what is left of the memory budget
  kNoMemory,     // the pixels cannot be allocated
};

// The decoding library's own words for the last corrupt picture (libpng's or libjpeg's
// message), which DescribeLoadFailure adds to "corrupt"; cleared when a file is read.
void NoteDecoderReason(const char* library, const char* text);

// The reason in words: "no such file", "not a picture", ...
[[nodiscard]] const char* DescribeLoadFailure(LoadFailure failure);

// How a picture becomes the opaque image the plug-in works on: what shows through its
// transparent and translucent pixels, as a colour word 0x00BBGGRR (a viewer's background).
struct DecodeOptions {
  uint32_t matt = 0xCCCCCC;
  // Sides the picture will be scaled down to afterwards, so that a JPEG may be decoded at a
  // reduced scale (1/2, 1/4, 1/8) as long as its longer side stays at least keep_longer and its
  // shorter side at least keep_shorter; 0 for no such bound. Both 0: full size.
  int32_t keep_longer = 0;
  int32_t keep_shorter = 0;
};

// The format the leading bytes announce (signatures, not file names).
[[nodiscard]] ImageFormat DetectImageFormat(const uint8_t* bytes, size_t size);

// 1 when a width x height picture lies within the bounds above (both sides positive), else 0.
[[nodiscard]] int ImageSizeAllowed(int64_t width, int64_t height);

// Decodes by the detected format; 0 for unknown formats and every failure, with *failure (when
// given) set to the reason.
[[nodiscard]] ImageHandle DecodeImage(const uint8_t* bytes, size_t size,
                                      const DecodeOptions& options, LoadFailure* failure);
[[nodiscard]] ImageHandle DecodeImage(const uint8_t* bytes, size_t size);

// The decoders by format. Transparency is composited onto the options' matt colour (the
// plug-in works on opaque pictures); greyscale becomes 24-bit grey; palette pictures keep their
// indices and table as 8 bits, with transparent entries taking the matt colour.
[[nodiscard]] ImageHandle DecodePng(const uint8_t* bytes, size_t size, const DecodeOptions& options,
                                    LoadFailure* failure);
// JPEG files are turned upright by their EXIF orientation, as viewers show them.
[[nodiscard]] ImageHandle DecodeJpeg(const uint8_t* bytes, size_t size,
                                     const DecodeOptions& options, LoadFailure* failure);
// The first frame, placed on the logical screen (background index elsewhere), 8 bits.
[[nodiscard]] ImageHandle DecodeGif(const uint8_t* bytes, size_t size, const DecodeOptions& options,
                                    LoadFailure* failure);
// 1, 4, 8, 16, 24 and 32-bit files, bottom-up or top-down, uncompressed, with bit-field masks
// (16 and 32 bits) or run-length coded (RLE8, RLE4); palette depths become 8 bits with the
// file's table. A 32-bit file whose alpha bytes are not all zero is composited.
[[nodiscard]] ImageHandle DecodeBmp(const uint8_t* bytes, size_t size, const DecodeOptions& options,
                                    LoadFailure* failure);
// Still or animated WebP (the first frame), 24 bits.
[[nodiscard]] ImageHandle DecodeWebp(const uint8_t* bytes, size_t size,
                                     const DecodeOptions& options, LoadFailure* failure);
// The same with the default options and no reason.
[[nodiscard]] ImageHandle DecodePng(const uint8_t* bytes, size_t size);
[[nodiscard]] ImageHandle DecodeJpeg(const uint8_t* bytes, size_t size);
[[nodiscard]] ImageHandle DecodeGif(const uint8_t* bytes, size_t size);
[[nodiscard]] ImageHandle DecodeBmp(const uint8_t* bytes, size_t size);
[[nodiscard]] ImageHandle DecodeWebp(const uint8_t* bytes, size_t size);

// Reads the whole file and decodes it; 0 when it cannot be opened, is empty or too large, or
// does not decode, with *failure (when given) set to the reason.
[[nodiscard]] ImageHandle ReadImageFile(const char* path, const DecodeOptions& options,
                                        LoadFailure* failure);
[[nodiscard]] ImageHandle ReadImageFile(const char* path);

// The width and height a picture file announces, from its header alone (JPEG: as stored,
// before its orientation). 1, or 0 when the file cannot be read or its kind is not known.
[[nodiscard]] int ProbeImageFile(const char* path, int32_t* width, int32_t* height);
// The width and height a WebP file's header declares; 1, or 0 when it does not read.
[[nodiscard]] int ProbeWebp(const uint8_t* bytes, size_t size, int32_t* width, int32_t* height);

// Helpers the decoders share.
// One channel of a pixel of coverage alpha (0..255) over the matt channel, rounded.
inline uint8_t OverMatt(uint32_t channel, uint32_t alpha, uint32_t matt) {
  return static_cast<uint8_t>((channel * alpha + matt * (255 - alpha) + 127) / 255);
}
// Sets *failure when it is given; returns 0, the decoders' "no image".
inline ImageHandle FailDecode(LoadFailure* failure, LoadFailure why) {
  if (failure != nullptr) *failure = why;
  return 0;
}

}  // namespace segora::host
