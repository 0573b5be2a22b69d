// SPDX-License-Identifier: MIT
// Colours by name for --matt and the colour settings: the CSS colour keywords (which take in
// the X11 names people type, "grey" and "gray" alike), letter case, spaces and underscores
// ignored, and X11's grey ramp gray0..gray100.
#pragma once

#include <cstdint>
#include <string>

namespace segora::cli {

// The colour named as 0xRRGGBB, or -1 when text names no colour.
[[nodiscard]] int64_t NamedColour(const std::string& text);

}  // namespace segora::cli
