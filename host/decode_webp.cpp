// SPDX-License-Identifier: MIT
// WebP decoding with libwebp's animation decoder, which reads still and animated files alike:
// the first frame on the file's canvas, composited onto the matt colour, as 24 bits.
#include <webp/decode.h>
#include <webp/demux.h>

#include <memory>

#include "image_decode.h"

namespace segora::host {
namespace {

// Turns a WebP file held in memory into a 24-bit image block. DecodeWebp checks the format, then
// the size in the header, then has libwebp build the first canvas, and only after that allocates
// the output and blends the pixels over the matt. A step that fails passes its reason to
// FailDecode and returns at once, leaving cleanup to the owning objects. ProbeWebp reads the
// header alone, giving the dimensions without decoding.
struct AnimDecoderDeleter {
  void operator()(WebPAnimDecoder* decoder) const { WebPAnimDecoderDelete(decoder); }
};

// Meant for a status other than VP8_STATUS_OK, which would fall to the default and read as
// corrupt. A truncated file ends up in the default too.
LoadFailure FailureOfStatus(VP8StatusCode status) {
  switch (status) {
    case VP8_STATUS_UNSUPPORTED_FEATURE:
      return LoadFailure::kUnsupported;
    case VP8_STATUS_OUT_OF_MEMORY:
      return LoadFailure::kNoMemory;
    default:
      return LoadFailure::kCorrupt;
  }
}

}  // namespace

ImageHandle DecodeWebp(const uint8_t* bytes, size_t size, const DecodeOptions& options,
                       LoadFailure* failure) {
  if (DetectImageFormat(bytes, size) != ImageFormat::kWebp)
    return FailDecode(failure, LoadFailure::kNotAPicture);
  // The header alone gives the canvas size, so oversized files are refused before decoding.
  WebPBitstreamFeatures features;
  const VP8StatusCode status = WebPGetFeatures(bytes, size, &features);
  if (status != VP8_STATUS_OK) return FailDecode(failure, FailureOfStatus(status));
  if (!ImageSizeAllowed(features.width, features.height))
    return FailDecode(failure, LoadFailure::kTooLarge);

  WebPAnimDecoderOptions decoder_options;
  if (!WebPAnimDecoderOptionsInit(&decoder_options))
    return FailDecode(failure, LoadFailure::kCorrupt);
  decoder_options.color_mode = MODE_BGRA;  // straight (not premultiplied) alpha
  decoder_options.use_threads = 0;
  // WebPData only points at the caller's bytes, so they must stay in place and unchanged while the
  // decoder lives.
  const WebPData data = {bytes, size};
  std::unique_ptr<WebPAnimDecoder, AnimDecoderDeleter> decoder(
      WebPAnimDecoderNew(&data, &decoder_options));
  if (!decoder) return FailDecode(failure, LoadFailure::kCorrupt);
  WebPAnimInfo info;
  // The limits are applied again to the decoder's own canvas size, since these numbers, not the
  // header's, size the output and drive the loops below.
  if (!WebPAnimDecoderGetInfo(decoder.get(), &info) ||
      !ImageSizeAllowed(info.canvas_width, info.canvas_height)) {
    return FailDecode(failure, LoadFailure::kTooLarge);
  }
  uint8_t* canvas = nullptr;
  int timestamp = 0;
  // The canvas belongs to the decoder and is lost when the decoder is deleted, so the pixels are
  // copied out while it is still in scope.
  if (!WebPAnimDecoderGetNext(decoder.get(), &canvas, &timestamp) || canvas == nullptr)
    return FailDecode(failure, LoadFailure::kCorrupt);

  const int width = static_cast<int>(info.canvas_width);
  const int height = static_cast<int>(info.canvas_height);
  OwnedBlock image(CreateImage(width, height, nullptr, 24));
  if (!image) return FailDecode(failure, LoadFailure::kNoMemory);
  BlockLock lock(image.get());
  if (!lock.ok()) return FailDecode(failure, LoadFailure::kNoMemory);
  DibHeader* h = lock.as<DibHeader>();
  // The matt keeps red in its low byte: 0x00FF8040 gives mb 0xFF, mg 0x80 and mr 0x40.
  const uint32_t mb = (options.matt >> 16) & 0xFF, mg = (options.matt >> 8) & 0xFF,
                 mr = options.matt & 0xFF;
  for (int y = 0; y < height; ++y) {
    // libwebp's rows follow each other without padding: at width 100, row 3 starts at byte 1200.
    // The output row is fetched through ImageRow each time, so its place and padding are not
    // assumed here.
    const uint8_t* s = canvas + static_cast<size_t>(y) * 4 * static_cast<size_t>(width);
    uint8_t* d = ImageRow(h, y);
    for (int x = 0; x < width; ++x, s += 4, d += 3) {
      d[0] = OverMatt(s[0], s[3], mb);
      d[1] = OverMatt(s[1], s[3], mg);
      d[2] = OverMatt(s[2], s[3], mr);
    }
  }
  // Ownership passes to the caller; on the earlier returns the block stays with image.
  return image.release();
}

// Returns 1 with both sizes set, or 0 with them untouched. No size limit is applied here, unlike
// in DecodeWebp.
int ProbeWebp(const uint8_t* bytes, size_t size, int32_t* width, int32_t* height) {
  WebPBitstreamFeatures features;
  if (WebPGetFeatures(bytes, size, &features) != VP8_STATUS_OK) return 0;
  *width = features.width;
  *height = features.height;
  return 1;
}

}  // namespace segora::host
