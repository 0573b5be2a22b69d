// SPDX-License-Identifier: MIT
// A composited frame written as a PNG file, for the frame folder's --frames png.
#include <png.h>

#include "writer_internal.h"

namespace segora::host {

int WritePngFrame(const FrameCanvas& canvas, const std::string& path) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(canvas.width);
  png.height = static_cast<png_uint_32>(canvas.height);
  // 0xAARRGGBB words lie in memory as blue, green, red, alpha.
  png.format = PNG_FORMAT_BGRA;
  // A new file only: a name planted in the working folder is never written through.
  std::FILE* file = OpenNewFile(path);
  if (file == nullptr) return 0;
  const int written =
      png_image_write_to_stdio(&png, file, 0, canvas.pixels.get(),
                               static_cast<png_int_32>(4 * canvas.width), nullptr) != 0;
  return std::fclose(file) == 0 && written ? 1 : 0;
}

}  // namespace segora::host
