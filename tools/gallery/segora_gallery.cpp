// SPDX-License-Identifier: MIT
// segora-gallery: renders transition effects between two sample photographs at a small size and
// writes one contact sheet per effect (every frame, labelled with its index and delay) as a PNG.
//
//   segora-gallery [--out DIR] [--photos A,B] [--step N] [--columns N] [--max-cells N] [--list]
//                  [--easing CURVE] [NAME...]
//
// Without names it renders every effect the table has a function for, and one more sheet of an
// effect eased through a curve (kEasedSheet); with --easing, the named effects are rendered
// eased through CURVE into sheets of their own. The effects are called
// directly with a context and a frame list, as the build pipeline calls them, with the default
// settings. Afterwards DIR/README.md lists every sheet present in DIR, in table order.
#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "image/frame_list.h"
#include "settings/settings.h"
#include "support/fixtures.h"
#include "transitions/easing.h"
#include "transitions/transition.h"

namespace segora {
namespace {

struct Options {
  std::string out = "docs/gallery";
  int photo_a = 0, photo_b = 1;
  int step = 4;  // 640 x 480 photographs become 160 x 120
  int columns = 8;
  int max_cells = 64;
  bool list = false;
  std::string easing;  // --easing: the curve the named effects are eased through
  std::vector<std::string> names;
};

// The eased row of the full gallery: one effect whose progress shows the curve plainly.
struct EasedSheet {
  const char* effect;
  const char* curve;
};
constexpr EasedSheet kEasedSheet = {"Soft iris (ellipse)", "in-out"};

// The file name stem of an effect's sheet eased through curve text ("" for none).
std::string EasedSuffix(const std::string& curve) {
  if (curve.empty()) return "";
  std::string suffix = "-eased-";
  for (const char c : curve) {
    const bool keep = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
    if (keep) {
      suffix += c;
    } else if (suffix.back() != '-') {
      suffix += '-';
    }
  }
  while (suffix.back() == '-') suffix.pop_back();
  return suffix;
}

// ---- Contact sheet -------------------------------------------------------------------------

struct Sheet {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;  // top-down rows of red, green, blue

  // Sets the size and paints everything grey, so a cell that gets no image stays visible as an
  // empty one.
  void Init(int w, int h, uint8_t grey) {
    width = w;
    height = h;
    rgb.assign(static_cast<size_t>(w) * h * 3, grey);
  }
  // Pixels outside the sheet are dropped, so callers need not clip labels or frames.
  void Put(int x, int y, uint8_t r, uint8_t g, uint8_t b) {
    if (x < 0 || y < 0 || x >= width || y >= height) return;
    // Widened before multiplying, so a large sheet cannot overflow int.
    uint8_t* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
    p[0] = r;
    p[1] = g;
    p[2] = b;
  }
};

// A 3 x 5 font for the labels: digits, ':', 'p' and 'd', one row of three bits per line.
const uint8_t* GlyphRows(char c) {
  static const uint8_t digits[10][5] = {
      {7, 5, 5, 5, 7}, {2, 6, 2, 2, 7}, {7, 1, 7, 4, 7}, {7, 1, 7, 1, 7}, {5, 5, 7, 1, 1},
      {7, 4, 7, 1, 7}, {7, 4, 7, 5, 7}, {7, 1, 1, 1, 1}, {7, 5, 7, 5, 7}, {7, 5, 7, 1, 7}};
  static const uint8_t colon[5] = {0, 2, 0, 2, 0};
  static const uint8_t p[5] = {7, 5, 7, 4, 4};
  static const uint8_t d[5] = {1, 1, 7, 5, 7};
  static const uint8_t space[5] = {0, 0, 0, 0, 0};
  if (c >= '0' && c <= '9') return digits[c - '0'];
  if (c == ':') return colon;
  if (c == 'p') return p;
  if (c == 'd') return d;
  // Anything else, such as the blank between index and letter, becomes an empty cell of the same
  // width.
  return space;
}

// The mask 4 >> i tests the bits 4, 2 and 1 for columns 0, 1 and 2, and each set bit becomes a
// square of scale x scale pixels.
void DrawText(Sheet* sheet, int x, int y, const std::string& text, int scale) {
  for (char c : text) {
    const uint8_t* rows = GlyphRows(c);
    for (int j = 0; j < 5; ++j)
      for (int i = 0; i < 3; ++i)
        if (rows[j] & (4 >> i))
          for (int v = 0; v < scale; ++v)
            for (int u = 0; u < scale; ++u)
              sheet->Put(x + i * scale + u, y + j * scale + v, 230, 230, 230);
    // Three columns and one blank: at scale 2 each character takes 8 pixels.
    x += 4 * scale;
  }
}

void DrawFrame(Sheet* sheet, int x0, int y0, ImageHandle image) {
  BlockLock lock(image);
  // An image that cannot be locked leaves its cell grey.
  if (!lock.ok()) return;
  const auto* h = lock.as<const DibHeader>();
  for (int y = 0; y < h->height; ++y) {
    for (int x = 0; x < h->width; ++x) {
      const uint32_t v = ReadPixel(h, x, y);  // 0x00BBGGRR
      // Red is the lowest byte: 0x123456 gives red 56, green 34, blue 12.
      sheet->Put(x0 + x, y0 + y, static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8),
                 static_cast<uint8_t>(v >> 16));
    }
  }
}

bool WritePng(const std::string& path, const Sheet& sheet) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  bool ok = false;
  // A libpng error jumps back here with a nonzero value and skips the block. ok is set after the
  // last call that can jump, so it is still false then.
  if (png != nullptr && info != nullptr && setjmp(png_jmpbuf(png)) == 0) {
    png_init_io(png, f);
    png_set_IHDR(png, info, static_cast<png_uint_32>(sheet.width),
                 static_cast<png_uint_32>(sheet.height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < sheet.height; ++y) {
      // Rows are packed, three bytes a pixel with no padding, so a row starts at y * width * 3.
      png_write_row(png, &sheet.rgb[static_cast<size_t>(y) * sheet.width * 3]);
    }
    png_write_end(png, nullptr);
    ok = true;
  }
  png_destroy_write_struct(&png, &info);
  // The file is closed first in the expression, so it is closed after a failure too, and a write
  // error that shows up at closing counts as one.
  return std::fclose(f) == 0 && ok;
}

// "Soft iris (ellipse)" -> "soft-iris-ellipse".
std::string FileNameFor(const char* name) {
  std::string out;
  // Remembers a separator until the next kept character. A run such as " (" gives one dash, and
  // the closing bracket, with nothing after it, gives none.
  bool dash = false;
  for (const char* p = name; *p != '\0'; ++p) {
    const char c = *p;
    const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (keep) {
      if (dash && !out.empty()) out += '-';
      dash = false;
      out += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    } else {
      dash = true;
    }
  }
  return out;
}

// ---- Rendering -----------------------------------------------------------------------------

// Runs the effect (eased through the curve text, "" for none) and writes its sheet; 0 on failure
// (reported on stderr).
int RenderEffect(const Options& options, int index, ImageHandle current, ImageHandle next,
                 const std::string& curve_text = "") {
  const TransitionEntry& entry = kTransitionTable[index];
  g_settings = Settings{};
  TransitionContext context;
  std::memset(&context, 0, sizeof context);
  std::snprintf(context.name, sizeof context.name, "gallery");
  context.transition = index;
  context.pause = g_settings.TransitionPause;
  context.delay = g_settings.TransitionDelay;
  context.prepared_image = current;
  context.next_image = next;
  context.previous_image = next;
  context.carry = 1;
  FrameList frames;
  context.frame_list = &frames;

  EasingCurve curve;
  if (!curve_text.empty() && !ParseEasing(curve_text, &curve)) {
    std::fprintf(stderr, "%s: \"%s\" is no easing curve\n", entry.name, curve_text.c_str());
    return 0;
  }
  const int ok = RunEasedEffect(&context, curve);
  if (!ok)
    std::fprintf(stderr, "%s: the effect failed (%d frames appended)\n", entry.name, frames.count);

  int32_t width = 0, height = 0;
  (void)ImageInfo(current, &width, &height, nullptr, nullptr);
  // Frames to show: all of them, or an even selection that keeps the first and the last.
  std::vector<int> shown;
  const int total = frames.count;
  const int cells = total <= options.max_cells ? total : options.max_cells;
  for (int i = 0; i < cells; ++i) {
    shown.push_back(
        cells == 1 ? 0 : static_cast<int>(static_cast<long>(i) * (total - 1) / (cells - 1)));
  }
  // The next image closes the sheet so the last in-between frame can be compared with it.
  const int gap = 4, label = 14;
  const int cell_count = static_cast<int>(shown.size()) + 1;
  const int columns = std::min(options.columns, cell_count);
  const int rows = (cell_count + columns - 1) / columns;
  Sheet sheet;
  sheet.Init(gap + columns * (width + gap), gap + rows * (height + label + gap), 48);
  for (int c = 0; c < cell_count; ++c) {
    const int x = gap + (c % columns) * (width + gap);
    const int y = gap + (c / columns) * (height + label + gap);
    if (c + 1 == cell_count) {
      DrawFrame(&sheet, x, y, next);  // unlabelled
      continue;
    }
    FrameRecord record{};
    if (!ReadFrame(&record, &frames, shown[c])) continue;
    DrawFrame(&sheet, x, y, record.image);
    const std::string text =
        std::to_string(shown[c]) + (shown[c] == 0 ? " p" : " d") + std::to_string(record.delay);
    DrawText(&sheet, x, y + height + 2, text, 2);
  }
  FreeFrameList(&frames);

  const std::string path =
      options.out + "/" + FileNameFor(entry.name) + EasedSuffix(curve_text) + ".png";
  if (!WritePng(path, sheet)) {
    std::fprintf(stderr, "%s: cannot write %s\n", entry.name, path.c_str());
    return 0;
  }
  std::printf("%-36s %4d frames  %s\n", entry.name, total, path.c_str());
  return ok;
}

// The index page: every effect of the table whose sheet is present, in table order.
bool WriteIndex(const std::string& out) {
  std::FILE* f = std::fopen((out + "/README.md").c_str(), "w");
  if (f == nullptr) return false;
  std::fprintf(
      f,
      "# Effect gallery\n\n"
      "Each sheet shows one effect between two sample photographs at a small size: its\n"
      "frames in order, each labelled with its index and delay (p: the pause frame, d: an\n"
      "in-between frame), and the next image, unlabelled, in the last cell. Long effects\n"
      "show an even selection of their frames. Regenerate with `scripts/gallery`.\n");
  for (int i = 0; i < kTransitionCount; ++i) {
    const std::string file = FileNameFor(kTransitionTable[i].name) + ".png";
    std::FILE* sheet = std::fopen((out + "/" + file).c_str(), "rb");
    if (sheet == nullptr) continue;
    std::fclose(sheet);
    std::fprintf(f, "\n## %s\n\n![%s](%s)\n", kTransitionTable[i].name, kTransitionTable[i].name,
                 file.c_str());
  }
  // The eased row: the same effect with its progress run through a curve (Easing, --easing).
  const std::string eased = FileNameFor(kEasedSheet.effect) + EasedSuffix(kEasedSheet.curve);
  if (std::FILE* sheet = std::fopen((out + "/" + eased + ".png").c_str(), "rb")) {
    std::fclose(sheet);
    std::fprintf(
        f,
        "\n## %s, eased %s\n\nThe same effect with its progress run through the "
        "\"%s\" curve (`--easing %s`): slow at the start and the end, quick in the middle; "
        "frames that a stretch of the curve holds are shown once, for their time "
        "together.\n\n![%s, eased %s](%s.png)\n",
        kEasedSheet.effect, kEasedSheet.curve, kEasedSheet.curve, kEasedSheet.curve,
        kEasedSheet.effect, kEasedSheet.curve, eased.c_str());
  }
  return std::fclose(f) == 0;
}

int ParseInt(const char* text, int* value) {
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  // Refuses empty text, trailing characters such as "4x", and negatives. A number too big for long
  // comes back as its maximum and fails the upper limit. Zero passes, so callers check their own
  // minimum.
  if (end == text || *end != '\0' || v < 0 || v > 100000) return 0;
  *value = static_cast<int>(v);
  return 1;
}

int ParseOptions(int argc, char** argv, Options* o) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool has_value = i + 1 < argc;
    if (arg == "--out" && has_value) {
      o->out = argv[++i];
    } else if (arg == "--photos" && has_value) {
      if (std::sscanf(argv[++i], "%d,%d", &o->photo_a, &o->photo_b) != 2) return 0;
      if (o->photo_a < 0 || o->photo_a >= testing::kPhotoCount || o->photo_b < 0 ||
          o->photo_b >= testing::kPhotoCount)
        return 0;
    } else if (arg == "--step" && has_value) {
      if (!ParseInt(argv[++i], &o->step) || o->step < 1) return 0;
    } else if (arg == "--columns" && has_value) {
      if (!ParseInt(argv[++i], &o->columns) || o->columns < 1) return 0;
    } else if (arg == "--max-cells" && has_value) {
      if (!ParseInt(argv[++i], &o->max_cells) || o->max_cells < 2) return 0;
    } else if (arg == "--easing" && has_value) {
      o->easing = argv[++i];
    } else if (arg == "--list") {
      o->list = true;
    } else if (!arg.empty() && arg[0] == '-') {
      return 0;
    } else {
      o->names.push_back(arg);
    }
  }
  return 1;
}

int Run(int argc, char** argv) {
  Options options;
  if (!ParseOptions(argc, argv, &options)) {
    std::fprintf(stderr,
                 "usage: segora-gallery [--out DIR] [--photos A,B] [--step N] [--columns N]\n"
                 "                      [--max-cells N] [--list] [--easing CURVE] [NAME...]\n");
    return 2;
  }
  if (options.list) {
    for (int i = 0; i < kTransitionCount; ++i) {
      std::printf("%2d %s%s\n", i, kTransitionTable[i].name,
                  kTransitionTable[i].function ? "" : " (not available)");
    }
    return 0;
  }
  std::vector<int> indexes;
  if (options.names.empty()) {
    for (int i = 0; i < kTransitionCount; ++i)
      if (kTransitionTable[i].function != nullptr) indexes.push_back(i);
  }
  for (const std::string& name : options.names) {
    const int i = FindTransition(name.c_str());
    if (i < 0 || kTransitionTable[i].function == nullptr) {
      std::fprintf(stderr, "segora-gallery: \"%s\" is %s\n", name.c_str(),
                   i < 0 ? "not an effect name (see --list)" : "not available yet");
      return 2;
    }
    indexes.push_back(i);
  }
  OwnedBlock current(testing::LoadPhotoSampled(options.photo_a, options.step));
  OwnedBlock next(testing::LoadPhotoSampled(options.photo_b, options.step));
  if (!current || !next) {
    std::fprintf(stderr, "segora-gallery: cannot read the sample photographs\n");
    return 1;
  }
  int failures = 0;
  for (int i : indexes)
    failures += RenderEffect(options, i, current.get(), next.get(), options.easing) ? 0 : 1;
  if (options.names.empty()) {
    const int eased = FindTransition(kEasedSheet.effect);
    failures += RenderEffect(options, eased, current.get(), next.get(), kEasedSheet.curve) ? 0 : 1;
  }
  if (!WriteIndex(options.out)) {
    std::fprintf(stderr, "segora-gallery: cannot write %s/README.md\n", options.out.c_str());
    ++failures;
  }
  return failures == 0 ? 0 : 1;
}

}  // namespace
}  // namespace segora

int main(int argc, char** argv) {
  return segora::Run(argc, argv);
}
