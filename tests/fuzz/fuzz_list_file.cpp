// libFuzzer target for the image list file's line reader: any bytes, cut into pieces as the file
// reader cuts them, must split without a crash or a read outside the input; the name is a prefix
// of the piece without tabs or line ends; and the line written for what was read reads back to
// the same name and numbers.
//
// Not part of the test program. Build by hand from the worktree root:
//   clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -Isrc \
//     tests/fuzz/fuzz_list_file.cpp src/settings/list_file_line.cpp -o fuzz_list_file
//   ./fuzz_list_file -max_len=20000
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "settings/list_file.h"
#include "ui/image_entries.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace segora;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  for (size_t at = 0; at < input.size();) {
    // The reader's pieces: up to and with a line feed, at most kListPieceChars characters.
    size_t end = at;
    while (end < input.size() && end - at < kListPieceChars && input[end] != '\n') ++end;
    if (end < input.size() && input[end] == '\n' && end - at < kListPieceChars) ++end;
    const std::string_view piece = input.substr(at, end - at);
    at = end;

    const ListFileLine line = ParseListFileLine(piece);
    if (line.name.data() != piece.data() || line.name.size() > piece.size()) std::abort();
    if (line.name.find_first_of("\t\r\n") != std::string_view::npos) std::abort();

    if (line.name.size() > static_cast<size_t>(kListItemNameChars) ||
        line.name.find('\0') != std::string_view::npos)
      continue;
    ListItem item;
    std::memset(&item, 0, sizeof item);
    std::memcpy(item.name, line.name.data(), line.name.size());
    item.transition = line.transition;
    item.pause = line.pause;
    item.delay = line.delay;
    char text[kListItemNameChars + 64];
    const size_t n = FormatListFileLine(text, sizeof text, item);
    const ListFileLine again = ParseListFileLine(std::string_view(text, n));
    if (again.name != line.name || again.transition != line.transition ||
        again.pause != line.pause || again.delay != line.delay)
      std::abort();
  }
  return 0;
}
