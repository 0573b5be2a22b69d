// SPDX-License-Identifier: MIT
// The plug-in's string table: short error texts 0..17 and the names of the nine standard
// palettes 1600..1608, addressed by entry number as the dialogs and the build name them.
#pragma once

#include <cstdint>

namespace segora {

inline constexpr int32_t kStringErrorReadingFile = 3;  // "Error reading file"
inline constexpr int32_t kStringMemoryError = 6;       // "Memory error"
inline constexpr int32_t kStringFirstPaletteName = 1600;
inline constexpr int32_t kPaletteNameCount = 9;

// The text of entry id, or nullptr when the table has no such entry.
[[nodiscard]] const char* FindStringResource(int32_t id);

}  // namespace segora
