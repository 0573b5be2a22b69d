// SPDX-License-Identifier: MIT
// Picture files made with the libraries, animations read back with them, and the viewer's
// composite that the writers are checked against.
#include "host/host_test_support.h"

#include <gif_lib.h>
#include <png.h>
#include <webp/demux.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
// clang-format off
#include <jpeglib.h>
// clang-format on

namespace segora::testing {

// The folder is wiped before it is made, so a test never reads output left by an earlier run. Two
// callers that pass the same name delete each other's files, as the CLI trace test relies on
// between its cases. Errors are dropped and the path is returned regardless.
std::string ScratchFolder(const std::string& name) {
#ifdef SEGORA_BINARY_DIR
  const std::string folder = std::string(SEGORA_BINARY_DIR) + "/test-output/" + name;
#else
  const std::string folder = "test-output/" + name;
#endif
  std::error_code error;
  std::filesystem::remove_all(folder, error);
  std::filesystem::create_directories(folder, error);
  return folder;
}

// Finds names made of the file's own name, a dot, six characters and ".part". For out.gif the
// prefix "out.gif." has 8 characters, so out.gif.abc123.part matches with 19. A folder that can't
// be listed gives an empty result, the same as one without such files.
std::vector<std::string> PartFilesBeside(const std::string& path) {
  const std::filesystem::path p(path);
  const std::string prefix = p.filename().string() + ".";
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(p.parent_path(), error)) {
    const std::string name = entry.path().filename().string();
    // The length test comes first: it guarantees that size() - 5 cannot wrap below zero in the
    // suffix comparison.
    if (name.size() == prefix.size() + 11 && name.rfind(prefix, 0) == 0 &&
        name.compare(name.size() - 5, 5, ".part") == 0)
      names.push_back(name);
  }
  return names;
}

// A file that can't be opened reads as empty, so callers can't tell it from an empty file by the
// result.
Bytes ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool WriteBytes(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

bool FileExists(const std::string& path) {
  std::error_code error;
  return std::filesystem::exists(path, error);
}

// ---- PNG ------------------------------------------------------------------------------------

namespace {

// The io pointer is the Bytes that WritePng hands to png_set_write_fn; libpng calls this
// repeatedly and the file grows in order.
void AppendPngBytes(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}
// Must exist although there is nothing to flush: given a null flush function, libpng falls back to
// its own, which treats the io pointer as a FILE.
void FlushNothing(png_structp) {}

// Samples per pixel, where a palette pixel counts as one index. The default case stands for RGB
// with alpha.
int ChannelsOf(int colour_type) {
  switch (colour_type) {
    case PNG_COLOR_TYPE_GRAY:
      return 1;
    case PNG_COLOR_TYPE_RGB:
      return 3;
    case PNG_COLOR_TYPE_PALETTE:
      return 1;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
      return 2;
    default:
      return 4;
  }
}

// No C++ object with a destructor lives in this function: libpng may jump out of it.
bool WritePng(Bytes* out, int width, int height, int colour_type, int bit_depth, uint8_t* rows,
              size_t row_bytes, const png_color* palette, int palette_count, bool interlaced) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // With no error handlers given, libpng reports an error by jumping back here with a nonzero
  // value. The output may then hold part of a file, which MakePng clears.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, out, AppendPngBytes, FlushNothing);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height),
               bit_depth, colour_type, interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (palette_count > 0) png_set_PLTE(png, info, palette, palette_count);
  png_write_info(png, info);
  // Gives 7 for Adam7 and 1 otherwise. Every pass is fed all the full rows; libpng picks out the
  // pixels that belong to the pass.
  const int passes = png_set_interlace_handling(png);
  for (int pass = 0; pass < passes; ++pass) {
    for (int y = 0; y < height; ++y) png_write_row(png, rows + static_cast<size_t>(y) * row_bytes);
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

// Samples run row by row with the channels interleaved, one value each, so width * height *
// channels values are read. The palette is a flat list of red, green, blue. A libpng error gives
// an empty result.
Bytes MakePng(int width, int height, int colour_type, int bit_depth,
              const std::vector<uint32_t>& samples, const std::vector<uint8_t>& palette,
              bool interlaced) {
  const int channels = ChannelsOf(colour_type);
  // Rounds the bits of a row up to whole bytes: 3 grey samples of 4 bits are 12 bits, and (12 + 7)
  // / 8 = 2 bytes.
  const size_t row_bytes = (static_cast<size_t>(width) * channels * bit_depth + 7) / 8;
  Bytes rows(row_bytes * height, 0);
  for (int y = 0; y < height; ++y) {
    uint8_t* row = rows.data() + y * row_bytes;
    for (int i = 0; i < width * channels; ++i) {
      const uint32_t v = samples[static_cast<size_t>(y) * width * channels + i];
      // PNG stores 16-bit samples with the high byte first.
      if (bit_depth == 16) {
        row[2 * i] = static_cast<uint8_t>(v >> 8);
        row[2 * i + 1] = static_cast<uint8_t>(v);
      } else if (bit_depth == 8) {
        row[i] = static_cast<uint8_t>(v);
      } else {
        const int per_byte = 8 / bit_depth;
        // The leftmost sample takes the highest bits. At depth 2, sample 1 gets shift 8 - 2 * 2 =
        // 4, which is bits 5 and 4. A value must fit the depth, since higher bits would spill into
        // the neighbouring sample.
        const int shift = 8 - bit_depth * (1 + i % per_byte);
        row[i / per_byte] = static_cast<uint8_t>(row[i / per_byte] | (v << shift));
      }
    }
  }
  std::vector<png_color> colours;
  for (size_t i = 0; i + 2 < palette.size(); i += 3) {
    colours.push_back(png_color{palette[i], palette[i + 1], palette[i + 2]});
  }
  Bytes out;
  if (!WritePng(&out, width, height, colour_type, bit_depth, rows.data(), row_bytes, colours.data(),
                static_cast<int>(colours.size()), interlaced)) {
    out.clear();
  }
  return out;
}

// ---- JPEG -----------------------------------------------------------------------------------

Bytes MakeJpeg(int width, int height, JpegKind kind, const std::vector<uint8_t>& samples) {
  // Samples are interleaved rows with 1 component for grey, 4 for CMYK and 3 for the other kinds.
  // JPEG is lossy, so even at quality 100 a decoded pixel may differ slightly from its sample.
  jpeg_compress_struct info{};
  jpeg_error_mgr errors{};
  info.err = jpeg_std_error(&errors);  // the inputs are ours; a library error ends the test run
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  // Starting from a null buffer, the library allocates and enlarges the memory itself; it belongs
  // to this function afterwards.
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = static_cast<JDIMENSION>(width);
  info.image_height = static_cast<JDIMENSION>(height);
  info.input_components = kind == JpegKind::kGrey ? 1 : (kind == JpegKind::kCmyk ? 4 : 3);
  info.in_color_space =
      kind == JpegKind::kGrey ? JCS_GRAYSCALE : (kind == JpegKind::kCmyk ? JCS_CMYK : JCS_RGB);
  // Needs the input colour space to be set already, and overwrites the quality, sampling and scan
  // settings, so those have to follow it.
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 100, TRUE);
  // The defaults for colour input store chroma at half resolution. Factors of 1 keep a chroma
  // value for each pixel, so sharp colour edges don't bleed into their neighbours.
  for (int c = 0; c < info.num_components; ++c) {
    info.comp_info[c].h_samp_factor = 1;
    info.comp_info[c].v_samp_factor = 1;
  }
  if (kind == JpegKind::kProgressive) jpeg_simple_progression(&info);
  jpeg_start_compress(&info, TRUE);
  const size_t row_bytes = static_cast<size_t>(width) * info.input_components;
  // jpeg_write_scanlines advances next_scanline, which is what ends this loop.
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(samples.data() + info.next_scanline * row_bytes);
    jpeg_write_scanlines(&info, &row, 1);
  }
  // Only finishing stores the final buffer address and size, so neither may be read before this
  // call.
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  Bytes out(buffer, buffer + size);
  // Destroying the compressor does not release the memory destination's buffer.
  std::free(buffer);
  return out;
}

// ---- GIF ------------------------------------------------------------------------------------

namespace {

// giflib takes any return value other than the requested length as a failed write.
int AppendGifBytes(GifFileType* gif, const GifByteType* data, int length) {
  auto* out = static_cast<Bytes*>(gif->UserData);
  out->insert(out->end(), data, data + length);
  return length;
}

// Null stands for "no table". giflib accepts only power-of-two counts from 2 to 256: 12 bytes make
// a table of 4 colours, while 9 bytes make 3 colours and yield null, as if no palette were given.
ColorMapObject* MapOf(const std::vector<uint8_t>& palette) {
  if (palette.empty()) return nullptr;
  std::vector<GifColorType> colours;
  for (size_t i = 0; i + 2 < palette.size(); i += 3) {
    colours.push_back(GifColorType{palette[i], palette[i + 1], palette[i + 2]});
  }
  return GifMakeMapObject(static_cast<int>(colours.size()), colours.data());
}

}  // namespace

Bytes MakeGif(int screen_width, int screen_height, int background,
              const std::vector<uint8_t>& global_palette, const std::vector<GifFrameSpec>& frames) {
  Bytes out;
  int error = 0;
  GifFileType* gif = EGifOpen(&out, AppendGifBytes, &error);
  ColorMapObject* global = MapOf(global_palette);
  // giflib makes its own copy of a colour table, here and in EGifPutImageDesc, so the caller's
  // table is freed right after each call.
  EGifPutScreenDesc(gif, screen_width, screen_height, 8, background, global);
  GifFreeMapObject(global);
  for (const GifFrameSpec& frame : frames) {
    ColorMapObject* local = MapOf(frame.local_palette);
    if (local == nullptr && gif->Image.ColorMap != nullptr) {
      // giflib 5.2 would drop the previous local table without freeing it.
      GifFreeMapObject(gif->Image.ColorMap);
      gif->Image.ColorMap = nullptr;
    }
    // The control block applies to the image that comes next, so it must be written before the
    // descriptor. Its bytes are the flags (1: a transparent index is present, no disposal), a
    // two-byte delay of 0, and the index.
    if (frame.transparent >= 0) {
      const GifByteType control[4] = {1, 0, 0, static_cast<GifByteType>(frame.transparent)};
      EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, control);
    }
    EGifPutImageDesc(gif, frame.left, frame.top, frame.width, frame.height, frame.interlaced,
                     local);
    GifFreeMapObject(local);
    // giflib records the interlace flag but writes lines in the order they arrive, so the rows are
    // put in order here. For height 10 the passes give 0, 8, then 4, then 2, 6, then 1, 3, 5, 7,
    // 9.
    std::vector<int> order;
    if (frame.interlaced) {
      const int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
      for (int pass = 0; pass < 4; ++pass) {
        for (int y = start[pass]; y < frame.height; y += step[pass]) order.push_back(y);
      }
    } else {
      for (int y = 0; y < frame.height; ++y) order.push_back(y);
    }
    for (int y : order) {
      // EGifPutLine takes a non-const line, so it gets a copy and the caller's indices stay
      // unchanged.
      std::vector<GifPixelType> line(frame.indices.begin() + y * frame.width,
                                     frame.indices.begin() + (y + 1) * frame.width);
      EGifPutLine(gif, line.data(), frame.width);
    }
  }
  // Closing writes the trailer and frees the handle; the output is not a complete GIF until then.
  EGifCloseFile(gif, &error);
  return out;
}

// An APP1 segment with an EXIF orientation tag, in either byte order, put after the SOI.
Bytes WithOrientation(const Bytes& jpeg, int orientation, bool little) {
  // The TIFF part is built first because the segment length depends on its size. The chosen byte
  // order affects only this part: 0x0112 becomes 12 01 when little and 01 12 otherwise.
  Bytes tiff;
  const auto put16 = [&](uint32_t v) {
    tiff.push_back(static_cast<uint8_t>(little ? v : v >> 8));
    tiff.push_back(static_cast<uint8_t>(little ? v >> 8 : v));
  };
  const auto put32 = [&](uint32_t v) {
    if (little) {
      put16(v & 0xFFFF);
      put16(v >> 16);
    } else {
      put16(v >> 16);
      put16(v & 0xFFFF);
    }
  };
  put16(little ? 0x4949 : 0x4D4D);  // "II" or "MM"
  put16(42);
  put32(8);  // the first IFD follows the header
  put16(1);  // one entry: orientation, SHORT, count 1, the value left-justified
  put16(0x0112);
  put16(3);
  put32(1);
  put16(static_cast<uint32_t>(orientation));
  put16(0);
  put32(0);  // no next IFD
  // The length counts its own 2 bytes and the 6 of "Exif" with two zeros, but not the marker. The
  // TIFF part is 8 + 2 + 12 + 4 = 26 bytes, so it is 34. JPEG stores it high byte first whichever
  // order the TIFF part uses.
  const size_t length = 2 + 6 + tiff.size();
  Bytes out;
  out.reserve(jpeg.size() + length + 2);
  // The input must hold at least its two SOI bytes. Everything after them is copied unchanged
  // behind the new segment.
  out.push_back(jpeg[0]);
  out.push_back(jpeg[1]);
  out.push_back(0xFF);
  out.push_back(0xE1);
  out.push_back(static_cast<uint8_t>(length >> 8));
  out.push_back(static_cast<uint8_t>(length));
  for (char c : std::string("Exif", 4)) out.push_back(static_cast<uint8_t>(c));
  out.push_back(0);
  out.push_back(0);
  for (uint8_t b : tiff) out.push_back(b);
  for (size_t i = 2; i < jpeg.size(); ++i) out.push_back(jpeg[i]);
  return out;
}

// ---- BMP ------------------------------------------------------------------------------------

namespace {

// BMP fields are little-endian; Put32 builds on this by writing the low half first.
void Put16(Bytes* out, uint32_t v) {
  out->push_back(static_cast<uint8_t>(v));
  out->push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(Bytes* out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

}  // namespace

Bytes MakeBmp(const BmpSpec& wanted) {
  // A negative height marks a file stored top line first; the sign goes into the header and only
  // the magnitude counts rows.
  const int rows = wanted.height < 0 ? -wanted.height : wanted.height;
  const uint32_t stride = ImageStride(wanted.width, wanted.bits);
  // Zero colours used means a full table: 16 entries at 4 bits. Depths above 8 get no table here,
  // whatever colours_used says.
  const int entries =
      wanted.bits <= 8 ? (wanted.colours_used != 0 ? wanted.colours_used : 1 << wanted.bits) : 0;
  // The 12-byte header goes with 3-byte colour entries; the later ones have a fourth, unused byte.
  const int entry_size = wanted.header_size == 12 ? 3 : 4;
  // Compression 3 means bit fields: three 4-byte masks sit between the header and the pixels.
  const uint32_t masks = wanted.compression == 3 ? 12 : 0;
  // Where the pixels begin: 14 bytes of file header, then header, masks and table. For a 40-byte
  // header at 8 bits with a full table that is 14 + 40 + 0 + 256 * 4 = 1078.
  const uint32_t offset = 14 + wanted.header_size + masks + entries * entry_size;
  const uint32_t data_size =
      wanted.coded.empty() ? stride * rows : static_cast<uint32_t>(wanted.coded.size());
  Bytes out;
  out.push_back('B');
  out.push_back('M');
  Put32(&out, offset + data_size);
  Put32(&out, 0);
  Put32(&out, offset);
  Put32(&out, static_cast<uint32_t>(wanted.header_size));
  // This header holds 16-bit width and height and ends after the bit depth, with no compression or
  // colour count.
  if (wanted.header_size == 12) {
    Put16(&out, static_cast<uint32_t>(wanted.width));
    Put16(&out, static_cast<uint32_t>(wanted.height));
    Put16(&out, 1);
    Put16(&out, static_cast<uint32_t>(wanted.bits));
  } else {
    Put32(&out, static_cast<uint32_t>(wanted.width));
    Put32(&out, static_cast<uint32_t>(wanted.height));
    Put16(&out, 1);
    Put16(&out, static_cast<uint32_t>(wanted.bits));
    Put32(&out, wanted.compression);
    Put32(&out, data_size);
    Put32(&out, 2835);
    Put32(&out, 2835);
    Put32(&out, static_cast<uint32_t>(wanted.colours_used));
    Put32(&out, 0);
    if (masks != 0) {
      const std::vector<uint32_t> m =
          wanted.masks.empty() ? std::vector<uint32_t>{0x00FF0000, 0x0000FF00, 0x000000FF}
                               : wanted.masks;
      for (size_t i = 0; i < 3; ++i) Put32(&out, m[i]);
    }
  }
  // The given palette is red, green, blue but the file wants blue first. Entries past the end of
  // the given palette are written as black, so the table keeps the length that the pixel offset
  // was computed from.
  for (int i = 0; i < entries; ++i) {
    const size_t p = 3 * static_cast<size_t>(i);
    out.push_back(p + 2 < wanted.palette.size() ? wanted.palette[p + 2] : 0);
    out.push_back(p + 1 < wanted.palette.size() ? wanted.palette[p + 1] : 0);
    out.push_back(p < wanted.palette.size() ? wanted.palette[p] : 0);
    if (entry_size == 4) out.push_back(0);
  }
  // Coded data goes in as it is, and the pixel values are then not read at all.
  if (!wanted.coded.empty()) {
    out.insert(out.end(), wanted.coded.begin(), wanted.coded.end());
    return out;
  }
  for (int r = 0; r < rows; ++r) {
    const int y = wanted.height < 0 ? r : rows - 1 - r;  // image line stored as this row
    Bytes row(stride, 0);
    for (int x = 0; x < wanted.width; ++x) {
      // Pixels are listed from the top line down. Up to 8 bits a value is an index and at 16 bits
      // the raw word.
      const uint32_t v = wanted.pixels[static_cast<size_t>(y) * wanted.width + x];
      switch (wanted.bits) {
        case 1:
          // The leftmost pixel is the highest bit: x = 10 lands in byte 1 at bit 5.
          row[x / 8] |= static_cast<uint8_t>((v & 1) << (7 - x % 8));
          break;
        case 4:
          row[x / 2] |= static_cast<uint8_t>((v & 15) << (x % 2 ? 0 : 4));
          break;
        case 8:
          row[x] = static_cast<uint8_t>(v);
          break;
        case 16:
          row[2 * x] = static_cast<uint8_t>(v);
          row[2 * x + 1] = static_cast<uint8_t>(v >> 8);
          break;
        default: {
          // The value carries red in its low byte and blue in bits 16 to 23, so 0xFF0000 is pure
          // blue. Blue is stored first, and a fourth byte at 32 bits takes the same alpha for all
          // pixels.
          const int bytes = wanted.bits / 8;
          row[bytes * x + 0] = static_cast<uint8_t>(v >> 16);
          row[bytes * x + 1] = static_cast<uint8_t>(v >> 8);
          row[bytes * x + 2] = static_cast<uint8_t>(v);
          if (bytes == 4) row[bytes * x + 3] = wanted.alpha;
          break;
        }
      }
    }
    out.insert(out.end(), row.begin(), row.end());
  }
  return out;
}

// ---- Reading animations back ----------------------------------------------------------------

namespace {

// Canvas values are alpha, blue, green, red from the top byte down. The opaque alpha keeps drawn
// black, 0xFF000000, distinct from 0, which means nothing is shown there.
uint32_t Shown(uint8_t red, uint8_t green, uint8_t blue) {
  return 0xFF000000u | static_cast<uint32_t>(blue) << 16 | static_cast<uint32_t>(green) << 8 | red;
}

// Application and comment extensions of one block list.
void ReadExtensions(const ExtensionBlock* blocks, int count, DecodedAnimation* out) {
  for (int i = 0; i < count; ++i) {
    const ExtensionBlock& block = blocks[i];
    // The loop data is the sub-block after the identifier, hence the check that one follows. Its
    // bytes are 1 and a two-byte loop count, where 0 means endless.
    if (block.Function == APPLICATION_EXT_FUNC_CODE && block.ByteCount == 11 &&
        std::memcmp(block.Bytes, "NETSCAPE2.0", 11) == 0 && i + 1 < count) {
      const ExtensionBlock& data = blocks[i + 1];
      out->loops_forever = data.Function == CONTINUE_EXT_FUNC_CODE && data.ByteCount == 3 &&
                           data.Bytes[0] == 1 && data.Bytes[1] == 0 && data.Bytes[2] == 0;
    }
    if (block.Function == COMMENT_EXT_FUNC_CODE) {
      std::string text(reinterpret_cast<const char*>(block.Bytes), block.ByteCount);
      // A GIF sub-block holds at most 255 bytes, so a longer comment arrives as continuation
      // blocks, joined here into one text.
      for (int j = i + 1; j < count && blocks[j].Function == CONTINUE_EXT_FUNC_CODE; ++j) {
        text.append(reinterpret_cast<const char*>(blocks[j].Bytes), blocks[j].ByteCount);
      }
      out->comments.push_back(text);
    }
  }
}

}  // namespace

// Plays the file as a viewer would and keeps the whole canvas after each frame, not just the
// frame's own pixels. The ok flag is set only at the end, after every frame has been composed.
DecodedAnimation ReadGifBack(const std::string& path) {
  DecodedAnimation out;
  int error = 0;
  GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
  if (gif == nullptr) return out;
  if (DGifSlurp(gif) != GIF_OK) {
    DGifCloseFile(gif, &error);
    return out;
  }
  out.width = gif->SWidth;
  out.height = gif->SHeight;
  if (gif->SColorMap != nullptr) {
    out.global_entries = gif->SColorMap->ColorCount;
    for (int i = 0; i < gif->SColorMap->ColorCount; ++i) {
      out.global_palette.push_back(gif->SColorMap->Colors[i].Red);
      out.global_palette.push_back(gif->SColorMap->Colors[i].Green);
      out.global_palette.push_back(gif->SColorMap->Colors[i].Blue);
    }
  }
  Canvas canvas(static_cast<size_t>(out.width) * out.height, 0);
  Canvas saved;
  int previous_disposal = 0;
  GifImageDesc previous_rect{};
  for (int n = 0; n < gif->ImageCount; ++n) {
    const SavedImage& image = gif->SavedImages[n];
    ReadExtensions(image.ExtensionBlocks, image.ExtensionBlockCount, &out);
    // What the previous frame's disposal asks for before this frame is drawn.
    if (previous_disposal == DISPOSE_BACKGROUND) {
      // The area is cleared to 0 (nothing shown), not to the background colour. Parts of the
      // rectangle outside the screen are skipped.
      for (int y = previous_rect.Top; y < previous_rect.Top + previous_rect.Height; ++y)
        for (int x = previous_rect.Left; x < previous_rect.Left + previous_rect.Width; ++x)
          if (x < out.width && y < out.height) canvas[static_cast<size_t>(y) * out.width + x] = 0;
    } else if (previous_disposal == DISPOSE_PREVIOUS) {
      canvas = saved;
    }
    GraphicsControlBlock control{};
    control.TransparentColor = NO_TRANSPARENT_COLOR;
    // This fails for a frame without a control block, which then gets no delay, no disposal and a
    // transparent index of -1 that no pixel can equal.
    if (DGifSavedExtensionToGCB(gif, n, &control) != GIF_OK) {
      control = GraphicsControlBlock{};
      control.TransparentColor = NO_TRANSPARENT_COLOR;
    }
    // Taken after the previous disposal and before drawing, so a frame that asks for "previous" is
    // undone to exactly this state.
    saved = canvas;
    const ColorMapObject* map =
        image.ImageDesc.ColorMap != nullptr ? image.ImageDesc.ColorMap : gif->SColorMap;
    const GifImageDesc& d = image.ImageDesc;
    for (int y = 0; y < d.Height; ++y) {
      for (int x = 0; x < d.Width; ++x) {
        const int index = image.RasterBits[static_cast<size_t>(y) * d.Width + x];
        if (index == control.TransparentColor) continue;
        const int cx = d.Left + x, cy = d.Top + y;
        if (cx >= out.width || cy >= out.height) continue;
        // An index beyond the table is drawn as opaque black instead of reading past its end.
        const GifColorType c = index < map->ColorCount ? map->Colors[index] : GifColorType{0, 0, 0};
        canvas[static_cast<size_t>(cy) * out.width + cx] = Shown(c.Red, c.Green, c.Blue);
      }
    }
    out.frames.push_back(canvas);
    out.delays.push_back(control.DelayTime);
    out.disposals.push_back(control.DisposalMode);
    out.transparent.push_back(control.TransparentColor);
    out.local_table.push_back(image.ImageDesc.ColorMap != nullptr);
    previous_disposal = control.DisposalMode;
    previous_rect = d;
  }
  // Extensions after the last image belong to the file rather than to a frame, so a comment at the
  // end is found only here.
  ReadExtensions(gif->ExtensionBlocks, gif->ExtensionBlockCount, &out);
  DGifCloseFile(gif, &error);
  out.ok = true;
  return out;
}

DecodedAnimation ReadWebpBack(const std::string& path) {
  DecodedAnimation out;
  const Bytes bytes = ReadBytes(path);
  // Only points into the bytes, which therefore have to outlive the decoder.
  WebPData data{bytes.data(), bytes.size()};
  WebPAnimDecoderOptions options;
  if (!WebPAnimDecoderOptionsInit(&options)) return out;
  options.color_mode = MODE_RGBA;
  options.use_threads = 0;
  WebPAnimDecoder* decoder = WebPAnimDecoderNew(&data, &options);
  if (decoder == nullptr) return out;
  WebPAnimInfo info{};
  WebPAnimDecoderGetInfo(decoder, &info);
  out.width = static_cast<int>(info.canvas_width);
  out.height = static_cast<int>(info.canvas_height);
  out.loop_count = static_cast<int>(info.loop_count);
  int previous = 0;
  while (WebPAnimDecoderHasMoreFrames(decoder)) {
    uint8_t* rgba = nullptr;
    int timestamp = 0;
    if (!WebPAnimDecoderGetNext(decoder, &rgba, &timestamp)) break;
    // The decoder owns the RGBA buffer and reuses it for the next frame, so the pixels are copied
    // out now.
    Canvas canvas(static_cast<size_t>(out.width) * out.height);
    for (size_t i = 0; i < canvas.size(); ++i) {
      const uint8_t* p = rgba + 4 * i;
      // Fully transparent pixels may carry any colour; mapping them to 0 makes them compare equal
      // to an undrawn canvas pixel.
      canvas[i] = p[3] == 0
                      ? 0u
                      : (static_cast<uint32_t>(p[3]) << 24 | static_cast<uint32_t>(p[2]) << 16 |
                         static_cast<uint32_t>(p[1]) << 8 | p[0]);
    }
    out.frames.push_back(canvas);
    // A WebP timestamp is the time a frame ends, in milliseconds: 100 then 250 gives delays of 100
    // and 150. GIF delays read back above are in hundredths of a second.
    out.delays.push_back(timestamp - previous);
    previous = timestamp;
  }
  WebPAnimDecoderDelete(decoder);
  out.ok = true;
  return out;
}

// Draws each frame over the last with no disposal, starting from an empty canvas. Every frame
// needs an entry in transparent and must fit within width and height, as positions are not
// checked.
std::vector<Canvas> ViewerCanvases(int width, int height, const std::vector<ImageHandle>& frames,
                                   const std::vector<int32_t>& transparent) {
  std::vector<Canvas> result;
  Canvas canvas(static_cast<size_t>(width) * height, 0);
  for (size_t n = 0; n < frames.size(); ++n) {
    BlockLock lock(frames[n]);
    const auto* h = lock.as<const DibHeader>();
    uint8_t palette[768];
    const bool indexed = GetImagePalette(h, palette) > 0;
    for (int y = 0; y < h->height; ++y) {
      for (int x = 0; x < h->width; ++x) {
        const uint32_t v = ReadPixel(h, x, y);
        uint32_t colour;
        if (indexed) {
          // For indexed frames the transparent value is an index, otherwise a colour. Comparing in
          // 64 bits keeps -1 from matching a pixel value of 0xFFFFFFFF.
          if (static_cast<int64_t>(v) == transparent[n]) continue;
          colour = palette[3 * v] | palette[3 * v + 1] << 8 | palette[3 * v + 2] << 16;
        } else {
          colour = v & 0xFFFFFFu;
          if (static_cast<int64_t>(colour) == transparent[n]) continue;
        }
        canvas[static_cast<size_t>(y) * width + x] = 0xFF000000u | colour;
      }
    }
    result.push_back(canvas);
  }
  return result;
}

}  // namespace segora::testing
