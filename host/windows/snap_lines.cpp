// Reading the test host's snap lines.
#include "snap_lines.h"

#include <cstdlib>

namespace segora::testhost {
namespace {

// The words of a line; a text in double quotes, with \" and \\ inside, is one word.
std::vector<std::string> Words(const std::string& line, std::vector<bool>* quoted, bool* ok) {
  std::vector<std::string> words;
  *ok = true;
  size_t i = 0;
  while (i < line.size()) {
    if (line[i] == ' ' || line[i] == '\t' || line[i] == '\r') {
      ++i;
      continue;
    }
    std::string word;
    const bool is_quoted = line[i] == '"';
    if (is_quoted) {
      bool closed = false;
      // Starts after the opening quote. The closing quote is stepped over before leaving, so text
      // directly behind it begins a new word: "a"b gives a and b. Running off the end leaves
      // closed false, which spoils the whole line.
      for (++i; i < line.size(); ++i) {
        if (line[i] == '"') {
          closed = true;
          ++i;
          break;
        }
        if (line[i] == '\\' && i + 1 < line.size()) ++i;
        word += line[i];
      }
      *ok = *ok && closed;
    } else {
      // Only a blank ends an unquoted word; a quote or backslash inside it is an ordinary
      // character.
      while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r')
        word += line[i++];
    }
    words.push_back(word);
    quoted->push_back(is_quoted);
  }
  return words;
}

}  // namespace

// The remaining text is gathered in kept and handed back only at the end. On failure text is
// therefore unchanged, while snaps may already hold the lines before the bad one.
int TakeSnapLines(std::string* text, std::vector<SnapLine>* snaps, std::string* error) {
  std::string kept;
  size_t start = 0;
  for (int32_t number = 1; start <= text->size(); ++number) {
    size_t end = text->find('\n', start);
    const bool last = end == std::string::npos;
    if (last) end = text->size();
    const std::string line = text->substr(start, end - start);
    std::vector<bool> quoted;
    bool ok = true;
    const std::vector<std::string> words = Words(line, &quoted, &ok);
    if (!words.empty() && !quoted[0] && words[0] == "snap") {
      SnapLine snap;
      snap.line = number;
      // The file must be quoted and not empty; the dialog may be a bare number or a quoted
      // caption.
      if (!ok || words.size() != 3 || !quoted[2] || words[2].empty()) {
        *error = "line " + std::to_string(number) + ": snap takes a dialog and a quoted file";
        return 0;
      }
      if (quoted[1]) {
        snap.dialog_caption = words[1];
      } else {
        char* rest = nullptr;
        snap.dialog_id = static_cast<int32_t>(std::strtol(words[1].c_str(), &rest, 10));
        if (rest == words[1].c_str() || *rest != '\0') {
          *error = "line " + std::to_string(number) + ": \"" + words[1] + "\" names no dialog";
          return 0;
        }
      }
      snap.path = words[2];
      snaps->push_back(snap);
    } else {
      kept += line;
    }
    // The last line had no newline, so none is added: the result has exactly as many newlines as
    // the input.
    if (last) break;
    kept += '\n';
    start = end + 1;
  }
  *text = kept;
  return 1;
}

}  // namespace segora::testhost
