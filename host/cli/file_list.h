// SPDX-License-Identifier: MIT
// Plain lists of pictures for `segora build`: --files FILE and @FILE name a text file (or, as
// "-", standard input) that holds one picture path a line, taken in the order written — what
// `ls`, `find` and other programs' file lists give, unlike the plug-in's own image list file,
// which holds its entries bottom first. And "-" as a picture: standard input's bytes, read once
// into a file of our own that the build loads like any other.
#pragma once

#include <string>
#include <vector>

namespace segora::cli {

// The paths of a plain list's text, in order: one a line, a CR before the line's end dropped,
// empty lines skipped; relative paths stay as written (the current folder's, as for a picture
// named on the command line).
[[nodiscard]] std::vector<std::string> SplitPathList(const std::string& text);

// The pictures of the command line with every @FILE replaced by the paths FILE lists, in place,
// and the paths of --files (when not empty) in front. 1, or 0 with *error set when a list cannot
// be read or standard input would be read twice (*reads_stdin says whether a list took it).
[[nodiscard]] int ExpandPictureLists(const std::vector<std::string>& images,
                                     const std::string& files, std::vector<std::string>* out,
                                     bool* reads_stdin, std::string* error);

// Copies standard input into a new file in the temporary folder; *path names it. 1, or 0 with
// *error set (standard input empty, or unreadable, or no file can be made).
[[nodiscard]] int CopyStandardInput(std::string* path, std::string* error);

}  // namespace segora::cli
