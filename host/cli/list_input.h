// SPDX-License-Identifier: MIT
// The image list file of --list as the plug-in is given it: read from the file or standard
// input ("-"), with relative paths taken from the list file's folder (the current folder for
// standard input), and the lines that name no existing picture reported, since the plug-in
// skips them without a word.
#pragma once

#include <string>

namespace segora::cli {

// Writes the list of source to dest; *kept counts the lines that name an existing picture.
// 1, or 0 with *error set when source cannot be read or dest cannot be written. Skipped lines
// go to standard error as "segora: LIST:LINE: PATH: no such file; skipped".
[[nodiscard]] int PrepareListFile(const std::string& source, const std::string& dest,
                                  std::string* error, int* kept);

// The list as it would be written, and the messages about skipped lines, from the list's text
// and the folder relative paths are taken from (for tests and PrepareListFile).
[[nodiscard]] std::string RewriteListText(const std::string& text, const std::string& folder,
                                          const std::string& list_name, std::string* messages,
                                          int* kept);

}  // namespace segora::cli
