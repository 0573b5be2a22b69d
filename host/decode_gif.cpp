// SPDX-License-Identifier: MIT
// GIF decoding with giflib: the first frame, placed on the file's logical screen, as an 8-bit
// image with the frame's colour table (its own, else the global one). Screen pixels the frame
// does not cover take the background index; interlaced frames are put back in row order. The
// transparent index of the frame's graphic control extension shows the matt colour.
#include <gif_lib.h>

#include <memory>
#include <new>

#include "image_decode.h"

namespace segora::host {
namespace {

struct GifSource {
  const uint8_t* bytes;
  size_t size;
  size_t position;
};

int ReadFromMemory(GifFileType* gif, GifByteType* out, int count) {
  auto* source = static_cast<GifSource*>(gif->UserData);
  if (count < 0) return 0;
  const size_t left = source->size - source->position;
  const size_t n = static_cast<size_t>(count) < left ? static_cast<size_t>(count) : left;
  std::memcpy(out, source->bytes + source->position, n);
  source->position += n;
  return static_cast<int>(n);
}

struct GifCloser {
  void operator()(GifFileType* gif) const { DGifCloseFile(gif, nullptr); }
};
using GifReader = std::unique_ptr<GifFileType, GifCloser>;

// Reads an extension record and its sub-blocks; a graphic control extension's transparent
// index goes to *transparent (-1 when it names none).
int ReadExtension(GifFileType* gif, int* transparent) {
  int code = 0;
  GifByteType* block = nullptr;
  if (DGifGetExtension(gif, &code, &block) != GIF_OK) return 0;
  // The block's first byte is its length: packed flags, delay (2), transparent index.
  if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr && block[0] >= 4)
    *transparent = (block[1] & 1) != 0 ? block[4] : -1;
  while (block != nullptr) {
    if (DGifGetExtensionNext(gif, &block) != GIF_OK) return 0;
  }
  return 1;
}

// Reads the pixels of the current frame (its descriptor already read) into the image.
int ReadFrame(GifFileType* gif, DibHeader* h) {
  const GifImageDesc& desc = gif->Image;
  std::unique_ptr<GifPixelType[]> line(new (std::nothrow)
                                           GifPixelType[static_cast<size_t>(desc.Width)]);
  if (!line) return 0;
  // Part of the frame may lie outside the screen; that part is read and dropped.
  const int x0 = desc.Left < 0 ? 0 : desc.Left;
  const int x1 = desc.Left + desc.Width < h->width ? desc.Left + desc.Width : h->width;
  static const int kPassStart[4] = {0, 4, 2, 1};
  static const int kPassStep[4] = {8, 8, 4, 2};
  const int passes = desc.Interlace ? 4 : 1;
  for (int pass = 0; pass < passes; ++pass) {
    const int start = desc.Interlace ? kPassStart[pass] : 0;
    const int step = desc.Interlace ? kPassStep[pass] : 1;
    for (int row = start; row < desc.Height; row += step) {
      if (DGifGetLine(gif, line.get(), desc.Width) != GIF_OK) return 0;
      const int y = desc.Top + row;
      if (y < 0 || y >= h->height || x0 >= x1) continue;
      std::memcpy(ImageRow(h, y) + x0, line.get() + (x0 - desc.Left), static_cast<size_t>(x1 - x0));
    }
  }
  return 1;
}

// The decode proper; sets *why (never null) on failure.
ImageHandle ReadGifFrame(const uint8_t* bytes, size_t size, const DecodeOptions& options,
                         LoadFailure* why) {
  *why = LoadFailure::kCorrupt;
  GifSource source{bytes, size, 0};
  int error = 0;
  GifReader gif(DGifOpen(&source, ReadFromMemory, &error));
  if (!gif) return 0;
  int transparent = -1;
  for (;;) {
    GifRecordType type = UNDEFINED_RECORD_TYPE;
    if (DGifGetRecordType(gif.get(), &type) != GIF_OK) return 0;
    if (type == EXTENSION_RECORD_TYPE) {
      if (!ReadExtension(gif.get(), &transparent)) return 0;
      continue;
    }
    if (type != IMAGE_DESC_RECORD_TYPE) return 0;  // the file ends before any frame
    if (DGifGetImageDesc(gif.get()) != GIF_OK) return 0;
    break;
  }
  const GifImageDesc& desc = gif->Image;
  *why = LoadFailure::kTooLarge;
  if (!ImageSizeAllowed(desc.Width, desc.Height)) return 0;
  // A screen of zero size (some writers leave it out) is taken from the frame.
  int64_t width = gif->SWidth, height = gif->SHeight;
  if (width <= 0 || height <= 0) {
    width = static_cast<int64_t>(desc.Left) + desc.Width;
    height = static_cast<int64_t>(desc.Top) + desc.Height;
  }
  if (!ImageSizeAllowed(width, height)) return 0;
  *why = LoadFailure::kCorrupt;
  const ColorMapObject* map = desc.ColorMap != nullptr ? desc.ColorMap : gif->SColorMap;
  if (map == nullptr || map->Colors == nullptr || map->ColorCount <= 0) return 0;
  uint8_t palette[768] = {};
  for (int i = 0; i < map->ColorCount && i < 256; ++i) {
    palette[3 * i + 0] = map->Colors[i].Red;
    palette[3 * i + 1] = map->Colors[i].Green;
    palette[3 * i + 2] = map->Colors[i].Blue;
  }
  if (transparent >= 0) {
    palette[3 * transparent + 0] = static_cast<uint8_t>(options.matt);
    palette[3 * transparent + 1] = static_cast<uint8_t>(options.matt >> 8);
    palette[3 * transparent + 2] = static_cast<uint8_t>(options.matt >> 16);
  }
  OwnedBlock image(
      CreateImage(static_cast<int32_t>(width), static_cast<int32_t>(height), palette, 8));
  if (!image) {
    *why = LoadFailure::kNoMemory;
    return 0;
  }
  BlockLock lock(image.get());
  if (!lock.ok()) return 0;
  DibHeader* h = lock.as<DibHeader>();
  const bool covers = desc.Left <= 0 && desc.Top <= 0 && desc.Left + desc.Width >= h->width &&
                      desc.Top + desc.Height >= h->height;
  // Where the frame leaves the screen open a viewer shows through: the matt colour when the
  // file has a transparent index, else the background index.
  const int open = transparent >= 0 ? transparent : gif->SBackGroundColor;
  if (!covers && open > 0 && open < 256) std::memset(ImagePixels(h), open, h->image_size);
  if (!ReadFrame(gif.get(), h)) return 0;
  return image.release();
}

}  // namespace

ImageHandle DecodeGif(const uint8_t* bytes, size_t size, const DecodeOptions& options,
                      LoadFailure* failure) {
  if (DetectImageFormat(bytes, size) != ImageFormat::kGif)
    return FailDecode(failure, LoadFailure::kNotAPicture);
  LoadFailure why = LoadFailure::kNone;
  const ImageHandle image = ReadGifFrame(bytes, size, options, &why);
  return image != 0 ? image : FailDecode(failure, why);
}

}  // namespace segora::host
