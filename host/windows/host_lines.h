// SPDX-License-Identifier: MIT
// The test host's own additions to user scripts, taken out before the shared reader sees the
// script:
//   snap DIALOG "FILE"   saves a picture of the dialog as it is on screen (a BMP file);
//   layout DIALOG        checks that every control of the dialog is where its template puts it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace segora::testhost {

enum class HostLineKind { kSnap, kLayout };

struct HostLine {
  int32_t line = 0;  // 1-based line of the script
  HostLineKind kind = HostLineKind::kSnap;
  int32_t dialog_id = 0;
  std::string dialog_caption;  // used when not empty
  std::string path;            // snap: the file
};

// Moves every such line of text into lines, leaving an empty line in its place (so that the
// other lines keep their numbers). 1, or 0 with *error "line N: why" for a bad line.
[[nodiscard]] int TakeHostLines(std::string* text, std::vector<HostLine>* lines,
                                std::string* error);

}  // namespace segora::testhost
