// The test host's own addition to user scripts: `snap DIALOG "FILE"` saves a picture of the
// dialog as it is on screen. The lines are taken out before the shared reader sees the script.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace segora::testhost {

struct SnapLine {
  int32_t line = 0;  // 1-based line of the script
  int32_t dialog_id = 0;
  std::string dialog_caption;  // used when not empty
  std::string path;
};

// Moves every snap line of text into snaps, leaving an empty line in its place (so that the
// other lines keep their numbers). 1, or 0 with *error "line N: why" for a bad snap line.
[[nodiscard]] int TakeSnapLines(std::string* text, std::vector<SnapLine>* snaps,
                                std::string* error);

}  // namespace segora::testhost
