// Control ids of the main dialog (template 1000) that the build and the hosts address.
#pragma once

#include <cstdint>

namespace segora {

inline constexpr int32_t kMainDialogTemplate = 1000;
inline constexpr int32_t kMainImageList = 113;          // the image list
inline constexpr int32_t kMainDelay = 105;              // default Delay edit
inline constexpr int32_t kMainPause = 104;              // default Pause edit
inline constexpr int32_t kMainDefaultTransition = 108;  // default transition combo
inline constexpr int32_t kMainPalette = 109;            // standard palette combo

}  // namespace segora
