// SPDX-License-Identifier: MIT
// The words of a command line checked against a command's options before CLI11 splits them, so
// that every slip is told in this program's words: an option that does not exist (with the
// nearest one that does), an option given twice that takes one value, a value missing, a value
// given to a switch, a word where the command takes none.
#pragma once

#include <string>
#include <vector>

namespace CLI {
class App;
}

namespace segora::cli {

// words are what follows the command's name (or, for the program itself, its own name), up to
// the end. 1 when they are well formed, or 0 with *error set to the message.
[[nodiscard]] int CheckOptionWords(const CLI::App& command, const std::string& command_name,
                                   const std::vector<std::string>& words, std::string* error);

}  // namespace segora::cli
