// SPDX-License-Identifier: MIT
// Reading the plain picture lists and copying standard input for "-".
#include "file_list.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "image_decode.h"
#include "task_writer.h"

namespace segora::cli {
namespace {

// The copy's name in the temporary folder: the stem, then the run's own six characters.
constexpr const char* kStandardInputStem = "segora-stdin-";

// The whole of f, at most max_bytes; 0 when it holds more or cannot be read.
int ReadBounded(std::FILE* f, uint64_t max_bytes, std::string* text) {
  char buffer[65536];
  size_t n = 0;
  // Each chunk is checked before it is appended, so text stays within max_bytes. Input of exactly
  // max_bytes passes; one byte more fails, with the chunks read so far still in text.
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) {
    if (text->size() + n > max_bytes) return 0;
    text->append(buffer, n);
  }
  // fread returns 0 both at the end of the input and on a read error; ferror tells the two apart.
  return std::ferror(f) ? 0 : 1;
}

// Appends to paths only once the whole list has been read and names at least one picture. The
// lines are taken as plain paths, so a listed "@more.txt" is not opened as a further list.
int ReadPathList(const std::string& source, std::vector<std::string>* paths, std::string* error) {
  std::string text;
  if (source == "-") {
    if (!ReadBounded(stdin, host::kMaxTextFileBytes, &text)) {
      *error = "cannot read the file list from standard input (at most 16 MB)";
      return 0;
    }
  } else {
    if (const char* why = host::CheckReadableFile(source.c_str(), host::kMaxTextFileBytes)) {
      *error = "cannot read the file list " + source + ": " + why;
      return 0;
    }
    std::FILE* f = std::fopen(source.c_str(), "rb");
    // The bound holds here again, because the file can grow between the check above and this read.
    const int read = f != nullptr && ReadBounded(f, host::kMaxTextFileBytes, &text);
    if (f != nullptr) std::fclose(f);
    if (!read) {
      *error = "cannot read the file list " + source;
      return 0;
    }
  }
  const std::vector<std::string> listed = SplitPathList(text);
  if (listed.empty()) {
    *error = "the file list " + std::string(source == "-" ? "on standard input" : source) +
             " names no picture";
    return 0;
  }
  paths->insert(paths->end(), listed.begin(), listed.end());
  return 1;
}

}  // namespace

std::vector<std::string> SplitPathList(const std::string& text) {
  std::vector<std::string> paths;
  size_t start = 0;
  while (start < text.size()) {
    // For "a.png\r\n\nb.png" the first line ends at 6 and loses its CR, the empty line at 7 is
    // skipped, and the last, with no newline, ends at the text's size, 13. start then becomes 14,
    // which ends the loop.
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) paths.push_back(line);
    start = end + 1;
  }
  return paths;
}

int ExpandPictureLists(const std::vector<std::string>& images, const std::string& files,
                       std::vector<std::string>* out, bool* reads_stdin, std::string* error) {
  *reads_stdin = false;
  // Claims standard input for one list; a second claim fails, since the first list has read it to
  // its end. A picture given as "-" makes no claim here and is passed on unchanged.
  const auto take_stdin = [&](const std::string& what) {
    if (*reads_stdin) {
      *error = "standard input can be read once, but " + what + " reads it again";
      return 0;
    }
    *reads_stdin = true;
    return 1;
  };
  if (!files.empty()) {
    if (files == "-" && !take_stdin("--files -")) return 0;
    if (!ReadPathList(files, out, error)) return 0;
  }
  for (const std::string& image : images) {
    // A lone "@" has no list name after it and stays a picture path.
    if (image.size() > 1 && image[0] == '@') {
      const std::string source = image.substr(1);
      if (source == "-" && !take_stdin("@-")) return 0;
      if (!ReadPathList(source, out, error)) return 0;
      continue;
    }
    out->push_back(image);
  }
  return 1;
}

int CopyStandardInput(std::string* path, std::string* error) {
  std::error_code folder_error;
  std::string folder = std::filesystem::temp_directory_path(folder_error).string();
  if (folder_error || folder.empty()) folder = "/tmp";
  // A run killed while it held its copy left it: named with the dead run's process id.
  host::SweepDeadNames(folder, kStandardInputStem, "", false);
  std::string name;
  int fd = -1;
  for (unsigned attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    name = host::OwnTemporaryName(folder + "/" + kStandardInputStem, "", attempt);
    // O_EXCL makes open fail with EEXIST when the name is taken, and the loop tries the next one;
    // any other error ends it. Mode 0600 keeps the picture private to the user.
    fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    *error = std::string("cannot make a file for the picture on standard input: ") +
             std::strerror(errno);
    return 0;
  }
  char buffer[65536];
  ssize_t n = 0;
  size_t total = 0;
  bool written = true;
  while ((n = read(STDIN_FILENO, buffer, sizeof buffer)) != 0) {
    if (n < 0) {
      if (errno == EINTR) continue;
      written = false;
      break;
    }
    // write may take only part of the buffer: if 40000 of 65536 bytes go out, the next turn sends
    // the other 25536.
    for (ssize_t done = 0; done < n && written;) {
      const ssize_t w = write(fd, buffer + done, static_cast<size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      written = w > 0;
      done += w > 0 ? w : 0;
    }
    if (!written) break;
    total += static_cast<size_t>(n);
  }
  // Saved before close and unlink, which may change errno.
  const int error_number = errno;
  if (close(fd) != 0) written = false;
  if (!written || total == 0) {
    // A failed or empty copy is removed here; after success the file stays, and removing it is up
    // to the caller.
    unlink(name.c_str());
    *error = !written ? std::string("cannot copy the picture on standard input: ") +
                            std::strerror(error_number)
                      : "\"-\" reads a picture from standard input, but standard input is empty";
    return 0;
  }
  *path = name;
  return 1;
}

}  // namespace segora::cli
