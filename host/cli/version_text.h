// SPDX-License-Identifier: MIT
// What `segora --version` prints: the program's version, the plug-in's identity as it reports
// it, the versions of the libraries the program runs with, and the licence.
#pragma once

#include <string>

namespace segora::cli {

// One line each; the first is "segora VERSION", as help2man reads it.
[[nodiscard]] std::string VersionText();

}  // namespace segora::cli
