// SPDX-License-Identifier: MIT
// Preparing the --list file for the plug-in: relative paths resolved against the list's own
// folder, skipped lines reported.
#include "list_input.h"

#include <cstdio>
#include <filesystem>

#include "image_decode.h"
#include "settings/list_file.h"

namespace segora::cli {
namespace {

// The whole text, at most host::kMaxTextFileBytes of it: standard input is bounded as a named
// list file is (a pipe from /dev/zero never ends). 1, or 0 with *too_long set when it is longer.
int ReadAll(std::FILE* f, std::string* text, bool* too_long) {
  char buffer[65536];
  size_t n = 0;
  *too_long = false;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) {
    if (text->size() + n > host::kMaxTextFileBytes) {
      *too_long = true;
      return 0;
    }
    text->append(buffer, n);
  }
  return std::ferror(f) ? 0 : 1;
}

std::string TooLongText() {
  return "is longer than " + std::to_string(host::kMaxTextFileBytes >> 20) +
         " MB, more than an image list holds";
}

}  // namespace

std::string RewriteListText(const std::string& text, const std::string& folder,
                            const std::string& list_name, std::string* messages, int* kept,
                            std::vector<ListedPicture>* pictures) {
  std::string out;
  *kept = 0;
  std::vector<ListedPicture> found;
  size_t start = 0;
  int line_number = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    const size_t next = end == std::string::npos ? text.size() : end + 1;
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = next;
    ++line_number;
    const std::string ending = !line.empty() && line.back() == '\r' ? "\r\n" : "\n";
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Lines longer than the reader's piece are the reader's to split, each piece read as a
    // line of its own: they stay as written. One whose whole path names a picture is told,
    // since the reader takes a cut path that names none.
    if (line.size() > kListPieceChars) {
      const std::string whole = line.substr(0, line.find('\t'));
      std::error_code error;
      if (!whole.empty() &&
          std::filesystem::is_regular_file(whole[0] == '/' ? std::filesystem::path(whole)
                                                           : std::filesystem::path(folder) / whole,
                                           error)) {
        *messages += "segora: " + list_name + ":" + std::to_string(line_number) + ": " + whole +
                     ": the path is longer than the " + std::to_string(kListPieceChars) +
                     " characters a list line holds; skipped\n";
      }
      out += line + ending;
      continue;
    }
    const ListFileLine parsed = ParseListFileLine(line);
    std::string name(parsed.name);
    const std::string rest = line.substr(name.size());
    if (!name.empty() && name[0] != '/') {
      name = (std::filesystem::path(folder) / name).lexically_normal().string();
    }
    std::error_code error;
    if (name.empty() || !std::filesystem::is_regular_file(name, error)) {
      if (!(name.empty() && rest.empty())) {
        *messages += "segora: " + list_name + ":" + std::to_string(line_number) + ": " +
                     (name.empty() ? std::string("no picture named") : name + ": no such file") +
                     "; skipped\n";
      }
    } else if (name.size() + rest.size() > kListPieceChars) {
      // Its path made absolute passes what the reader takes of a line.
      *messages += "segora: " + list_name + ":" + std::to_string(line_number) + ": " + name +
                   ": the path is longer than the " + std::to_string(kListPieceChars) +
                   " characters a list line holds; skipped\n";
    } else {
      ++*kept;
      found.push_back({name, parsed.transition});
    }
    out += name + rest + ending;
  }
  // The reader makes the last line the first entry.
  if (pictures != nullptr) pictures->assign(found.rbegin(), found.rend());
  return out;
}

int PrepareListFile(const std::string& source, const std::string& dest, std::string* error,
                    int* kept, std::vector<ListedPicture>* pictures) {
  std::string text;
  std::string folder;
  std::string name = source;
  std::error_code path_error;
  if (source == "-") {
    name = "standard input";
    folder = std::filesystem::current_path(path_error).string();
    bool too_long = false;
    if (!ReadAll(stdin, &text, &too_long)) {
      *error = too_long ? "the image list on standard input " + TooLongText()
                        : "cannot read the image list from standard input";
      return 0;
    }
  } else {
    std::FILE* f = std::fopen(source.c_str(), "rb");
    bool too_long = false;
    if (f == nullptr || !ReadAll(f, &text, &too_long)) {
      if (f != nullptr) std::fclose(f);
      *error =
          "cannot read the image list file " + source + (too_long ? ": it " + TooLongText() : "");
      return 0;
    }
    std::fclose(f);
    folder = std::filesystem::absolute(source, path_error).parent_path().string();
  }
  std::string messages;
  const std::string rewritten = RewriteListText(text, folder, name, &messages, kept, pictures);
  std::fputs(messages.c_str(), stderr);
  std::FILE* out = std::fopen(dest.c_str(), "wb");
  if (out == nullptr) {
    *error = "cannot write the image list for the run";
    return 0;
  }
  const bool written = std::fwrite(rewritten.data(), 1, rewritten.size(), out) == rewritten.size();
  if (std::fclose(out) != 0 || !written) {
    *error = "cannot write the image list for the run";
    return 0;
  }
  return 1;
}

}  // namespace segora::cli
