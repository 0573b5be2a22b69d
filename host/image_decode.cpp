// SPDX-License-Identifier: MIT
// Format detection, the size bound shared by the decoders, the reasons a picture cannot be
// used, and reading an image file.
#include "image_decode.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "platform/memory.h"
#include "posix_compat.h"

namespace segora::host {
namespace {

// Signatures of picture formats that we recognise but do not read, so that the message can say
// "unsupported" instead of "not a picture".
bool IsOtherPictureFormat(const uint8_t* bytes, size_t size) {
  // The signatures hold zero bytes, so they are compared by length with memcmp; each test checks
  // size first, because the bytes may end sooner.
  if (size >= 4 && (std::memcmp(bytes, "II*\0", 4) == 0 || std::memcmp(bytes, "MM\0*", 4) == 0))
    return true;  // TIFF, and the raw formats built on it
  // The first four bytes are the box's length and vary from file to file, so the comparison starts
  // at offset 4.
  if (size >= 12 && std::memcmp(bytes + 4, "ftyp", 4) == 0) return true;  // HEIF, AVIF
  if (size >= 4 && std::memcmp(bytes, "8BPS", 4) == 0) return true;       // layered documents
  if (size >= 4 && std::memcmp(bytes, "\0\0\1\0", 4) == 0) return true;   // icons
  if (size >= 2 && bytes[0] == 'P' && bytes[1] >= '1' && bytes[1] <= '7') return true;  // PNM
  return false;
}

// unique_ptr calls its deleter just for a non-null pointer, so a failed open does not reach
// fclose.
struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

int64_t g_max_image_pixels = kDefaultMaxImagePixels;
// An empty string means that no decoder gave a reason. ReadImageFile empties it and
// NoteDecoderReason fills it, so it belongs to the latest read and not to a particular LoadFailure
// value.
char g_decoder_reason[200] = {};

const char* CorruptText() {
  if (g_decoder_reason[0] == '\0') return "the picture is corrupt or truncated";
  // The buffer is static so that the pointer outlives the call; the next corrupt picture's text
  // overwrites it. At most 199 characters of reason and 38 of fixed text fit in 260.
  static char text[260];
  std::snprintf(text, sizeof text, "the picture is corrupt or truncated (%s)", g_decoder_reason);
  return text;
}
// Set by ImageSizeAllowed when it refused a size for the memory budget, not for the bounds.
bool g_over_budget = false;
// These two are set together with g_over_budget and are not reset with it, so they describe the
// last budget refusal.
uint64_t g_budget_needed = 0, g_budget_left = 0;

// A size in words: megabytes, or kilobytes below one megabyte.
std::string SizeInWords(uint64_t bytes) {
  // Both branches round up: 1,048,577 bytes read as "2 MB" and a single byte as "1 KB".
  if (bytes >= (uint64_t{1} << 20)) return std::to_string((bytes + (1 << 20) - 1) >> 20) + " MB";
  return std::to_string((bytes + 1023) >> 10) + " KB";
}

const char* OverBudgetText() {
  static char text[240];
  // The strings from SizeInWords are temporaries that live until the end of this statement, long
  // enough for snprintf to copy from their c_str().
  std::snprintf(text, sizeof text, "the decoded picture needs %s, more than the %s left of the %s",
                SizeInWords(g_budget_needed).c_str(), SizeInWords(g_budget_left).c_str(),
                BlockBudgetIsSet() ? "memory budget (SEGORA_MEMORY_BUDGET)"
                                   : "memory the blocks may keep in memory (three quarters of "
                                     "what is available)");
  return text;
}

const char* TooLargeText() {
  static char text[160];
  // A megapixel here is 2^20 pixels, hence the shift: the default bound prints as 134217728 pixels
  // and 128 megapixels.
  std::snprintf(text, sizeof text,
                "the picture is too large (at most %lld pixels a side and %lld pixels, %lld "
                "megapixels; --max-megapixels raises it)",
                static_cast<long long>(kMaxImageSide), static_cast<long long>(g_max_image_pixels),
                static_cast<long long>(g_max_image_pixels >> 20));
  return text;
}

// ENOTDIR means that a part of the path before the last is not a folder, so the file cannot exist
// either. Codes not listed, such as EACCES, count as unreadable.
LoadFailure FailureOfErrno(int error) {
  if (error == ENOENT || error == ENOTDIR) return LoadFailure::kMissing;
  if (error == EISDIR) return LoadFailure::kFolder;
  if (error == ENAMETOOLONG) return LoadFailure::kNameTooLong;
  return LoadFailure::kUnreadable;
}

}  // namespace

// The corrupt, too large and over-budget texts are built from the globals above as they stand now,
// in static buffers. Ask for the text before the next picture is read, and copy it if it must
// last.
const char* DescribeLoadFailure(LoadFailure failure) {
  switch (failure) {
    case LoadFailure::kNone:
      return "read";
    case LoadFailure::kMissing:
      return "no such file";
    case LoadFailure::kFolder:
      return "is a folder, not a picture";
    case LoadFailure::kNotRegular:
      return "is not a regular file (a device, pipe or socket)";
    case LoadFailure::kUnreadable:
      return "cannot be read (permission or input/output error)";
    case LoadFailure::kNameTooLong:
      return "the path is longer than the system takes (a name of more than 255 bytes, or a "
             "path of more than 4096)";
    case LoadFailure::kEmpty:
      return "the file is empty";
    case LoadFailure::kNotAPicture:
      return "not a picture (PNG, JPEG, GIF, BMP or WebP)";
    case LoadFailure::kUnsupported:
      return "an unsupported kind of picture";
    case LoadFailure::kCorrupt:
      return CorruptText();
    case LoadFailure::kTooLarge:
      return TooLargeText();
    case LoadFailure::kOverBudget:
      return OverBudgetText();
    case LoadFailure::kNoMemory:
      return "not enough memory for the picture";
  }
  // Reached just for a value that is none of the enumerators; the switch has no default, so a
  // compiler can warn when a new one is left out.
  return "cannot be read";
}

// The signatures differ in their first byte, so the order of the tests does not matter. Each test
// checks size before it touches the bytes, which lets truncated input fall through to kUnknown.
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
  // RIFF is a container shared with other kinds of file, so the form name at offset 8 must match
  // too; bytes 4 to 7 hold a length and are skipped.
  if (size >= 12 && std::memcmp(bytes, "RIFF", 4) == 0 && std::memcmp(bytes + 8, "WEBP", 4) == 0)
    return ImageFormat::kWebp;
  return ImageFormat::kUnknown;
}

int ImageSizeAllowed(int64_t width, int64_t height) {
  // Cleared before the first return, so that a refusal for the bounds is not later reported as one
  // for the budget.
  g_over_budget = false;
  if (width <= 0 || height <= 0) return 0;
  if (width > kMaxImageSide || height > kMaxImageSide) return 0;
  // The side check above keeps the product at 2^28 or less, so it cannot overflow. With the
  // default bound 16384 x 8192 is exactly 2^27 and passes, while 16384 x 8193 is refused.
  if (width * height > g_max_image_pixels) return 0;
  // The decoded picture alone must fit in what is left of the memory budget; otherwise decoding
  // would only end in the budget's refusal after the decoder's own working memory was spent.
  // What is left is counted by the block layer's own rule: a budget set in the environment
  // counts every block, the default one only those in memory.
  const size_t left = BlockBudgetLeft();
  // SIZE_MAX is taken as "no limit", and the budget test is skipped.
  if (left != SIZE_MAX) {
    // Three bytes a pixel whatever the source's depth, without row padding or header: 4000 x 3000
    // counts as 36,000,000 bytes.
    const uint64_t needed = static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * 3;
    if (needed > left) {
      g_over_budget = true;
      g_budget_needed = needed;
      g_budget_left = left;
      return 0;
    }
  }
  return 1;
}

ImageHandle DecodeImage(const uint8_t* bytes, size_t size, const DecodeOptions& options,
                        LoadFailure* failure) {
  if (failure != nullptr) *failure = LoadFailure::kNone;
  switch (DetectImageFormat(bytes, size)) {
    case ImageFormat::kPng:
      return DecodePng(bytes, size, options, failure);
    case ImageFormat::kJpeg:
      return DecodeJpeg(bytes, size, options, failure);
    case ImageFormat::kGif:
      return DecodeGif(bytes, size, options, failure);
    case ImageFormat::kBmp:
      return DecodeBmp(bytes, size, options, failure);
    case ImageFormat::kWebp:
      return DecodeWebp(bytes, size, options, failure);
    case ImageFormat::kUnknown:
      break;
  }
  // Detection also answers kUnknown for null bytes, so they are ruled out here before
  // IsOtherPictureFormat reads them.
  if (bytes != nullptr && IsOtherPictureFormat(bytes, size))
    return FailDecode(failure, LoadFailure::kUnsupported);
  return FailDecode(failure, size == 0 ? LoadFailure::kEmpty : LoadFailure::kNotAPicture);
}

ImageHandle DecodeImage(const uint8_t* bytes, size_t size) {
  return DecodeImage(bytes, size, DecodeOptions{}, nullptr);
}
ImageHandle DecodePng(const uint8_t* bytes, size_t size) {
  return DecodePng(bytes, size, DecodeOptions{}, nullptr);
}
ImageHandle DecodeJpeg(const uint8_t* bytes, size_t size) {
  return DecodeJpeg(bytes, size, DecodeOptions{}, nullptr);
}
ImageHandle DecodeGif(const uint8_t* bytes, size_t size) {
  return DecodeGif(bytes, size, DecodeOptions{}, nullptr);
}
ImageHandle DecodeBmp(const uint8_t* bytes, size_t size) {
  return DecodeBmp(bytes, size, DecodeOptions{}, nullptr);
}
ImageHandle DecodeWebp(const uint8_t* bytes, size_t size) {
  return DecodeWebp(bytes, size, DecodeOptions{}, nullptr);
}

// Replaces any earlier reason; snprintf cuts a long one to 199 characters and keeps the
// terminator.
void NoteDecoderReason(const char* library, const char* text) {
  std::snprintf(g_decoder_reason, sizeof g_decoder_reason, "%s: %s", library, text);
}

int64_t MaxImagePixels() {
  return g_max_image_pixels;
}

void SetMaxImagePixels(int64_t pixels) {
  g_max_image_pixels = pixels < 1 ? 1 : (pixels > kMaxImagePixels ? kMaxImagePixels : pixels);
}

// The sense is inverted: a non-null result is the refusal. The text may sit in a static buffer or
// in strerror's, so use it before the next call.
const char* CheckReadableFile(const char* path, uint64_t max_bytes) {
  struct stat info {};
  if (path == nullptr || path[0] == '\0') return "no such file";
  // stat follows symbolic links, so a link to a regular file is accepted.
  if (stat(path, &info) != 0) return errno == ENOENT ? "no such file" : std::strerror(errno);
  if (S_ISDIR(info.st_mode)) return "is a folder";
  if (!S_ISREG(info.st_mode)) return "is not a regular file (a device, pipe or socket)";
  if (static_cast<uint64_t>(info.st_size) > max_bytes) {
    static char text[64];
    std::snprintf(text, sizeof text, "is larger than %llu bytes",
                  static_cast<unsigned long long>(max_bytes));
    return text;
  }
  if (access(path, R_OK) != 0) return std::strerror(errno);
  return nullptr;
}

ImageHandle ReadImageFile(const char* path, const DecodeOptions& options, LoadFailure* failure) {
  if (failure != nullptr) *failure = LoadFailure::kNone;
  // Without this, a reason left by an earlier picture would be attached to this one's "corrupt"
  // text.
  g_decoder_reason[0] = '\0';
  if (path == nullptr || path[0] == '\0') return FailDecode(failure, LoadFailure::kMissing);
  // Opened without waiting (a pipe would block until someone writes into it), then taken only
  // when it is a regular file.
  const int fd = compat::OpenFile(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return FailDecode(failure, FailureOfErrno(errno));
  struct stat info {};
  // The check is made on the open descriptor, so it concerns the very file that will be read. If
  // fstat itself fails, info is still all zero and the result is kNotRegular.
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    const bool folder = S_ISDIR(info.st_mode);
    close(fd);
    return FailDecode(failure, folder ? LoadFailure::kFolder : LoadFailure::kNotRegular);
  }
  std::unique_ptr<std::FILE, FileCloser> file(compat::StreamOf(fd, "rb"));
  if (!file) {
    // No stream took the descriptor over, so it must be closed by hand; once file holds a stream,
    // FileCloser closes both on every return below.
    close(fd);
    return FailDecode(failure, LoadFailure::kUnreadable);
  }
  if (std::fseek(file.get(), 0, SEEK_END) != 0)
    return FailDecode(failure, LoadFailure::kUnreadable);
  const long length = std::ftell(file.get());
  if (length < 0) return FailDecode(failure, LoadFailure::kUnreadable);
  if (length == 0) return FailDecode(failure, LoadFailure::kEmpty);
  if (static_cast<unsigned long>(length) > kMaxImageFileBytes)
    return FailDecode(failure, LoadFailure::kTooLarge);
  if (std::fseek(file.get(), 0, SEEK_SET) != 0)
    return FailDecode(failure, LoadFailure::kUnreadable);
  const size_t size = static_cast<size_t>(length);
  // The nothrow form yields null when memory runs out, which keeps the promise that nothing throws
  // and lets kNoMemory be reported.
  std::unique_ptr<uint8_t[]> bytes(new (std::nothrow) uint8_t[size]);
  if (!bytes) return FailDecode(failure, LoadFailure::kNoMemory);
  if (std::fread(bytes.get(), 1, size, file.get()) != size)
    return FailDecode(failure, LoadFailure::kUnreadable);
  ImageHandle image = DecodeImage(bytes.get(), size, options, failure);
  // ImageSizeAllowed answers just 0 or 1, so a budget refusal can arrive as kTooLarge; its flag
  // tells the two apart. DecodeImage does not make this correction itself.
  if (image == 0 && failure != nullptr && *failure == LoadFailure::kTooLarge && g_over_budget)
    *failure = LoadFailure::kOverBudget;
  return image;
}

ImageHandle ReadImageFile(const char* path) {
  return ReadImageFile(path, DecodeOptions{}, nullptr);
}

namespace {

uint32_t Be16(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 8 | p[1];
}
// The halves are unsigned 32-bit values, so a top byte of 0x80 or more shifts without signed
// overflow. The caller must have checked that four bytes are there.
uint32_t Be32(const uint8_t* p) {
  return Be16(p) << 16 | Be16(p + 2);
}
uint32_t Le16(const uint8_t* p) {
  return static_cast<uint32_t>(p[1]) << 8 | p[0];
}
uint32_t Le32(const uint8_t* p) {
  return Le16(p + 2) << 16 | Le16(p);
}

// JPEG: the first start-of-frame marker's size, walking the segments from the start.
int ProbeJpeg(const std::vector<uint8_t>& b, int32_t* width, int32_t* height) {
  // Skips the two-byte start-of-image marker, which carries no length.
  size_t at = 2;
  // The furthest byte read below is at + 8, the low byte of the width.
  while (at + 9 < b.size()) {
    if (b[at] != 0xFF) return 0;
    const uint8_t marker = b[at + 1];
    // A marker may be preceded by extra 0xFF fill bytes; step over one and look again.
    if (marker == 0xFF) {
      ++at;
      continue;
    }
    const size_t length = Be16(&b[at + 2]);
    // C4, C8 and CC lie in the same range but are not frame headers: Huffman tables, a reserved
    // code and arithmetic-coding conditioning.
    const bool frame =
        marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (frame) {
      *height = static_cast<int32_t>(Be16(&b[at + 5]));
      *width = static_cast<int32_t>(Be16(&b[at + 7]));
      return 1;
    }
    // The length counts its own two bytes but not the marker's two: a segment at 2 with length 16
    // puts the next marker at 20. Even a length of 0 moves on by 2, so the loop ends.
    at += 2 + length;
  }
  return 0;
}

}  // namespace

// The sizes are passed on as declared, without asking ImageSizeAllowed. Both pointers must be
// valid, since they are written without a null test.
int ProbeImageFile(const char* path, int32_t* width, int32_t* height) {
  // Only regular files: a pipe or a device would block or never end.
  if (CheckReadableFile(path, kMaxImageFileBytes) != nullptr) return 0;
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path, "rb"));
  if (!file) return 0;
  // Headers sit at the start; a JPEG's metadata segments may take up to a few hundred KB.
  std::vector<uint8_t> b(size_t{1} << 20);
  // Shrinks the buffer to what was really read, so the size checks below see the true length of a
  // short file.
  b.resize(std::fread(b.data(), 1, b.size(), file.get()));
  switch (DetectImageFormat(b.data(), b.size())) {
    case ImageFormat::kPng:
      // The signature takes 8 bytes and the first chunk's length and type another 8, so width and
      // height fill bytes 16 to 23.
      if (b.size() < 24) return 0;
      *width = static_cast<int32_t>(Be32(&b[16]));
      *height = static_cast<int32_t>(Be32(&b[20]));
      return 1;
    case ImageFormat::kGif:
      if (b.size() < 10) return 0;
      *width = static_cast<int32_t>(Le16(&b[6]));
      *height = static_cast<int32_t>(Le16(&b[8]));
      return 1;
    case ImageFormat::kBmp: {
      // Enough for both header kinds: the 14-byte file header plus the 12-byte core header make
      // 26, and the longer header's height also ends at byte 25.
      if (b.size() < 26) return 0;
      // The header's own size tells the kinds apart: the 12-byte one stores its sides in 16 bits,
      // the others in 32.
      const bool core = Le32(&b[14]) == 12;
      *width = static_cast<int32_t>(core ? Le16(&b[18]) : Le32(&b[18]));
      // A negative height marks rows stored top-down; a stored -600 is reported as 600.
      const int32_t h = static_cast<int32_t>(core ? Le16(&b[20]) : Le32(&b[22]));
      *height = h < 0 ? -h : h;
      return 1;
    }
    case ImageFormat::kWebp:
      return ProbeWebp(b.data(), b.size(), width, height);
    case ImageFormat::kJpeg:
      return ProbeJpeg(b, width, height);
    case ImageFormat::kUnknown:
      break;
  }
  return 0;
}

}  // namespace segora::host
