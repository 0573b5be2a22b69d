// SPDX-License-Identifier: MIT
// Who publishes the plug-in, as the descriptive comment and the About box name them.
#pragma once

namespace segora {

// The publisher's web page: named in the descriptive comment and opened by the About box.
inline constexpr const char* kPublisherWebPage = "https://www.brightmoor-studio.example/segora3/";

}  // namespace segora
