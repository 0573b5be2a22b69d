// SPDX-License-Identifier: MIT
// The image list file of --list as the plug-in is given it: read from the file or standard
// input ("-"), with relative paths taken from the list file's folder (the current folder for
// standard input), and the lines that name no existing picture reported, since the plug-in
// skips them without a word.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace segora::cli {

// A picture of the image list file: its path as the plug-in reads it, and the entry's own
// transition (outside 0..32 when the line gives none the plug-in would take, so the default
// applies).
struct ListedPicture {
  std::string path;
  int32_t transition = -1;
};

// Writes the list of source to dest; *kept counts the lines that name an existing picture, and
// *pictures (when given) gets them in the plug-in's entry order (the last line first). 1, or 0
// with *error set when source cannot be read (or is longer than a list file may be) or dest
// cannot be written. Skipped lines go to standard error as "segora: LIST:LINE: PATH: no such
// file; skipped" (or with the reason the line names no picture).
[[nodiscard]] int PrepareListFile(const std::string& source, const std::string& dest,
                                  std::string* error, int* kept,
                                  std::vector<ListedPicture>* pictures = nullptr);

// The list as it would be written, and the messages about skipped lines, from the list's text
// and the folder relative paths are taken from (for tests and PrepareListFile).
[[nodiscard]] std::string RewriteListText(const std::string& text, const std::string& folder,
                                          const std::string& list_name, std::string* messages,
                                          int* kept,
                                          std::vector<ListedPicture>* pictures = nullptr);

}  // namespace segora::cli
