// SPDX-License-Identifier: MIT
// Reading the test host's own script lines.
#include "host_lines.h"

#include <cstdlib>

namespace segora::testhost {
namespace {

// The words of a line; a text in double quotes, with \" and \\ inside, is one word.
std::vector<std::string> Words(const std::string& line, std::vector<bool>* quoted, bool* ok) {
  std::vector<std::string> words;
  *ok = true;
  size_t i = 0;
  while (i < line.size()) {
    // A carriage return counts as a blank, so a script with CR LF line ends gives the same words.
    if (line[i] == ' ' || line[i] == '\t' || line[i] == '\r') {
      ++i;
      continue;
    }
    std::string word;
    const bool is_quoted = line[i] == '"';
    if (is_quoted) {
      bool closed = false;
      for (++i; i < line.size(); ++i) {
        if (line[i] == '"') {
          closed = true;
          ++i;
          break;
        }
        // A backslash gives way to the character after it, whichever that is: "C:\\a.bmp" in the
        // script yields C:\a.bmp. As the line's last character it stays.
        if (line[i] == '\\' && i + 1 < line.size()) ++i;
        word += line[i];
      }
      *ok = *ok && closed;
    } else {
      while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r')
        word += line[i++];
    }
    // An empty quoted text is pushed too, keeping words and quoted in step by index.
    words.push_back(word);
    quoted->push_back(is_quoted);
  }
  return words;
}

}  // namespace

int TakeHostLines(std::string* text, std::vector<HostLine>* lines, std::string* error) {
  std::string kept;
  size_t start = 0;
  // With <=, text ending in a newline gets one more pass over an empty last line, so that newline
  // is kept.
  for (int32_t number = 1; start <= text->size(); ++number) {
    size_t end = text->find('\n', start);
    const bool last = end == std::string::npos;
    if (last) end = text->size();
    const std::string line = text->substr(start, end - start);
    std::vector<bool> quoted;
    bool ok = true;
    const std::vector<std::string> words = Words(line, &quoted, &ok);
    const bool snap = !words.empty() && !quoted[0] && words[0] == "snap";
    const bool layout = !words.empty() && !quoted[0] && words[0] == "layout";
    if (snap || layout) {
      const std::string at = "line " + std::to_string(number) + ": ";
      HostLine host;
      host.line = number;
      host.kind = snap ? HostLineKind::kSnap : HostLineKind::kLayout;
      if (!ok || words.size() != (snap ? 3u : 2u) || (snap && (!quoted[2] || words[2].empty()))) {
        *error = at + (snap ? "snap takes a dialog and a quoted file" : "layout takes a dialog");
        // Here text is still unchanged, but lines already holds the entries of earlier good lines.
        return 0;
      }
      if (quoted[1]) {
        host.dialog_caption = words[1];
      } else {
        char* rest = nullptr;
        host.dialog_id = static_cast<int32_t>(std::strtol(words[1].c_str(), &rest, 10));
        // The whole word must be a number: "12x" stops at x and is refused.
        if (rest == words[1].c_str() || *rest != '\0') {
          *error = at + "\"" + words[1] + "\" names no dialog";
          return 0;
        }
      }
      if (snap) host.path = words[2];
      // Entries are added in rising line order, which MakeSteps needs to merge them with the
      // actions in one pass.
      lines->push_back(host);
    } else {
      kept += line;
    }
    if (last) break;
    kept += '\n';
    start = end + 1;
  }
  *text = kept;
  return 1;
}

}  // namespace segora::testhost
