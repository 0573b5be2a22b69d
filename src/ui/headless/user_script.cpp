// SPDX-License-Identifier: MIT
// The user-script parser and the host's answers taken from a script.
#include "ui/headless/user_script.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace segora {
namespace {

// Turns script text into ScriptAction records, hands out the host answers among them and packs a
// file answer into a caller's buffer. A file is read whole and cut at line feeds; each line
// becomes tokens, the first token picks the verb, and the verb decides how the remaining tokens
// are checked and stored. A finished action is appended to the UserScript, and the first bad line
// ends the parse with a message that gains the line number and then the path on its way out.
// TakeScriptAnswer later walks the same action list with one cursor per kind of answer.
struct Token {
  std::string text;
  // Keeps a text apart from a bare word of the same spelling: cancel is a keyword of answer-files,
  // while "cancel" in quotes is a file name.
  bool quoted = false;
};

struct VerbName {
  const char* name;
  ScriptVerb verb;
};

// Names are matched whole and with their case, so "Click" is an unknown action.
constexpr VerbName kVerbNames[] = {
    {"wait", ScriptVerb::kWait},
    {"click", ScriptVerb::kClick},
    {"check", ScriptVerb::kCheck},
    {"type", ScriptVerb::kType},
    {"choose", ScriptVerb::kChoose},
    {"select", ScriptVerb::kSelect},
    {"double-click", ScriptVerb::kDoubleClick},
    {"drag", ScriptVerb::kDrag},
    {"close", ScriptVerb::kClose},
    {"key", ScriptVerb::kKey},
    {"drag-off", ScriptVerb::kDragOff},
    {"answer-files", ScriptVerb::kAnswerFiles},
    {"answer-colour", ScriptVerb::kAnswerColour},
    {"answer-paste", ScriptVerb::kAnswerPaste},
};

// The carriage return counts as blank because lines are cut at the line feed alone; without it,
// the last word of a CR LF line would end in a stray '\r'.
bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r';
}

// Splits a line into words and quoted texts. 0 with *error on an unterminated text or an
// unknown escape.
int SplitLine(std::string_view line, std::vector<Token>* tokens, std::string* error) {
  size_t i = 0;
  while (i < line.size()) {
    if (IsBlank(line[i])) {
      ++i;
      continue;
    }
    // A bare word runs to the next blank, and a quote inside it is an ordinary character. A quoted
    // text ends at its closing quote even with no blank after it, so "a"b gives two tokens, the
    // text a and the word b.
    Token token;
    if (line[i] == '"') {
      // Set before the contents are read, so "" still yields a token, quoted and empty.
      token.quoted = true;
      ++i;
      bool closed = false;
      while (i < line.size()) {
        const char c = line[i++];
        if (c == '"') {
          closed = true;
          break;
        }
        if (c != '\\') {
          token.text += c;
          continue;
        }
        // A backslash as the last character has nothing to escape; leaving with closed still false
        // reports it as a missing closing quote.
        if (i == line.size()) break;
        const char e = line[i++];
        switch (e) {
          case '"':
            token.text += '"';
            break;
          case '\\':
            token.text += '\\';
            break;
          case 't':
            token.text += '\t';
            break;
          case 'n':
            token.text += '\n';
            break;
          case 'r':
            token.text += '\r';
            break;
          default:
            *error = std::string("unknown escape \\") + e;
            return 0;
        }
      }
      if (!closed) {
        *error = "a text has no closing quote";
        return 0;
      }
    } else {
      while (i < line.size() && !IsBlank(line[i])) token.text += line[i++];
    }
    tokens->push_back(std::move(token));
  }
  return 1;
}

// A decimal or 0x-hexadecimal number that fits 32 bits (signed for decimal).
bool ParseNumber(const Token& token, int64_t* value) {
  // A quoted number is a text, so "5" in quotes is refused where an index or id is expected.
  if (token.quoted || token.text.empty()) return false;
  const std::string& t = token.text;
  size_t i = 0;
  bool negative = false;
  int base = 10;
  if (t[0] == '-') {
    negative = true;
    // The size test leaves a lone "0x" to the decimal branch, where the x is refused. A minus sign
    // is decimal only, so -0x10 fails as well.
    i = 1;
  } else if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
    base = 16;
    i = 2;
  }
  // Catches a lone "-", which has no digits.
  if (i == t.size()) return false;
  int64_t v = 0;
  for (; i < t.size(); ++i) {
    const char c = t[i];
    int digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (base == 16 && c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else if (base == 16 && c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else {
      return false;
    }
    v = v * base + digit;
    // Tested after each digit, so v is at most 0xFFFFFFFF before the next multiplication and the
    // 64-bit value cannot overflow, however many digits follow.
    if (v > 0xFFFFFFFFLL) return false;
  }
  if (negative) v = -v;
  // The narrower range is for decimal only: 4294967295 is refused, while 0xFFFFFFFF passes as a
  // positive value.
  if (base == 10 && (v > INT32_MAX || v < INT32_MIN)) return false;
  *value = v;
  return true;
}

// Only the upper bound needs a test here: a hexadecimal value is never negative, and ParseNumber
// has already held a decimal one to the 32-bit range. 0x80000000 is refused rather than wrapped to
// a negative number.
bool ParseInt(const Token& token, int32_t* value) {
  int64_t v;
  if (!ParseNumber(token, &v) || v > INT32_MAX) return false;
  *value = static_cast<int32_t>(v);
  return true;
}

// An entry: a number from 0, or the word last_word (kScriptLast).
bool ParseEntry(const Token& token, const char* last_word, int32_t* index) {
  if (!token.quoted && token.text == last_word) {
    *index = kScriptLast;
    return true;
  }
  // A typed -1 or -2 is refused, so the negative marks kScriptLast and kScriptByText cannot come
  // from a number in the script.
  return ParseInt(token, index) && *index >= 0;
}

// A caption leaves dialog_id at 0, which is how the two forms are told apart; an id of 0 is
// refused for that reason.
bool ParseDialog(const Token& token, ScriptAction* action) {
  if (token.quoted) {
    action->dialog_caption = token.text;
    return true;
  }
  return ParseInt(token, &action->dialog_id) && action->dialog_id > 0;
}

// The words after the verb, by verb. 0 with *error naming what is wrong.
int ParseArguments(const std::vector<Token>& t, ScriptAction* a, std::string* error) {
  // Cannot wrap below zero, because ParseLine returns before this call when a line has no tokens.
  const size_t n = t.size() - 1;  // arguments after the verb
  // Has to succeed before t[1] and later tokens are indexed. The callers rely on && and ||
  // stopping at its failure, so the order within those conditions matters.
  auto need = [&](size_t count, const char* usage) {
    if (n == count) return true;
    *error = std::string("expected ") + usage;
    return false;
  };
  auto dialog_and_control = [&]() {
    if (!ParseDialog(t[1], a)) {
      *error = "\"" + t[1].text + "\" is not a dialog (a template id or a caption in quotes)";
      return false;
    }
    if (!ParseInt(t[2], &a->control) || a->control < 0) {
      *error = "\"" + t[2].text + "\" is not a control id";
      return false;
    }
    return true;
  };
  switch (a->verb) {
    case ScriptVerb::kWait:
    case ScriptVerb::kClose:
      if (!need(1, "DIALOG")) return 0;
      if (!ParseDialog(t[1], a)) {
        *error = "\"" + t[1].text + "\" is not a dialog (a template id or a caption in quotes)";
        return 0;
      }
      return 1;
    case ScriptVerb::kClick:
    case ScriptVerb::kDragOff:
      return need(2, "DIALOG CONTROL") && dialog_and_control() ? 1 : 0;
    case ScriptVerb::kKey:
      if (!need(2, "DIALOG KEY")) return 0;
      if (!ParseDialog(t[1], a)) {
        *error = "\"" + t[1].text + "\" is not a dialog (a template id or a caption in quotes)";
        return 0;
      }
      // The key is stored as its ModelKey number in index, the field that other verbs use for an
      // entry or a state.
      for (const ScriptKeyName& k : kScriptKeys) {
        if (!t[2].quoted && t[2].text == k.name) {
          a->index = static_cast<int32_t>(k.key);
          return 1;
        }
      }
      *error = "a key is Enter, Escape, Tab, Space, Up or Down";
      return 0;
    case ScriptVerb::kCheck:
      if (!need(3, "DIALOG CONTROL 0|1") || !dialog_and_control()) return 0;
      if (!ParseInt(t[3], &a->index) || (a->index != 0 && a->index != 1)) {
        *error = "a check box state is 0 or 1";
        return 0;
      }
      return 1;
    case ScriptVerb::kType:
      if (!need(3, "DIALOG CONTROL \"TEXT\"") || !dialog_and_control()) return 0;
      if (!t[3].quoted) {
        *error = "the text to type goes in double quotes";
        return 0;
      }
      a->text = t[3].text;
      return 1;
    case ScriptVerb::kChoose:
      if (!need(3, "DIALOG CONTROL INDEX|\"TEXT\"") || !dialog_and_control()) return 0;
      // A quoted entry is looked up by text even if it looks like a number: "2" in quotes means
      // the entry reading 2, a bare 2 means the entry at index 2.
      if (t[3].quoted) {
        a->index = kScriptByText;
        a->text = t[3].text;
        return 1;
      }
      if (!ParseInt(t[3], &a->index) || a->index < 0) {
        *error = "a combo entry is an index from 0 or its text in quotes";
        return 0;
      }
      return 1;
    case ScriptVerb::kSelect:
    case ScriptVerb::kDoubleClick:
      if (!need(3, "DIALOG CONTROL INDEX|last") || !dialog_and_control()) return 0;
      if (!ParseEntry(t[3], "last", &a->index)) {
        *error = "a list entry is an index from 0 or last";
        return 0;
      }
      return 1;
    case ScriptVerb::kDrag:
      if (!need(4, "DIALOG CONTROL FROM TO|end") || !dialog_and_control()) return 0;
      // Each word fits its own place only: "last" as the source and "end" as the target both store
      // kScriptLast, but "end" as the source or "last" as the target is an error.
      if (!ParseEntry(t[3], "last", &a->index) || !ParseEntry(t[4], "end", &a->target)) {
        *error = "drag takes an entry index (or last) and a target index (or end)";
        return 0;
      }
      return 1;
    case ScriptVerb::kAnswerFiles:
      // The keyword counts only when it stands alone; next to other arguments it reaches the loop
      // below and is refused as an unquoted name.
      if (n == 1 && !t[1].quoted && t[1].text == "cancel") {
        a->cancelled = true;
        return 1;
      }
      if (n == 0) {
        *error = "expected \"PATH\", \"FOLDER\" \"NAME\"... or cancel";
        return 0;
      }
      for (size_t i = 1; i < t.size(); ++i) {
        // An empty name must not get through, since FillFileListAnswer marks the end of its list
        // with an empty text.
        if (!t[i].quoted || t[i].text.empty()) {
          *error = "file names go in double quotes and are not empty";
          return 0;
        }
        a->texts.push_back(t[i].text);
      }
      return 1;
    case ScriptVerb::kAnswerColour: {
      if (!need(1, "0xBBGGRR or cancel")) return 0;
      if (!t[1].quoted && t[1].text == "cancel") {
        a->cancelled = true;
        return 1;
      }
      int64_t v;
      // Decimal is accepted too, so 255 and 0xFF store the same colour.
      if (!ParseNumber(t[1], &v) || v < 0 || v > 0xFFFFFF) {
        *error = "a colour is a word 0xBBGGRR (0 to 0xFFFFFF)";
        return 0;
      }
      a->colour = static_cast<uint32_t>(v);
      return 1;
    }
    case ScriptVerb::kAnswerPaste:
      if (!need(1, "\"PATH\" or none")) return 0;
      // "none" shares the cancelled flag with "cancel" and leaves texts empty.
      if (!t[1].quoted && t[1].text == "none") {
        a->cancelled = true;
        return 1;
      }
      if (!t[1].quoted || t[1].text.empty()) {
        *error = "the picture's path goes in double quotes";
        return 0;
      }
      a->texts.push_back(t[1].text);
      return 1;
  }
  // Each verb of the enumeration returns inside the switch; this answers for a value outside it.
  return 0;
}

int ParseLine(std::string_view line, int32_t number, UserScript* script, std::string* error) {
  std::vector<Token> tokens;
  if (!SplitLine(line, &tokens, error)) return 0;
  // Blank and comment lines succeed without adding an action. A '#' starts a comment only as the
  // first character of the line's first word; later in a line it is an ordinary argument. text[0]
  // exists here because a bare word has at least one character.
  if (tokens.empty() || (!tokens[0].quoted && tokens[0].text[0] == '#')) return 1;
  ScriptAction action;
  action.line = number;
  const VerbName* found = nullptr;
  for (const VerbName& v : kVerbNames)
    if (!tokens[0].quoted && tokens[0].text == v.name) found = &v;
  if (found == nullptr) {
    *error = "unknown action \"" + tokens[0].text + "\"";
    return 0;
  }
  action.verb = found->verb;
  if (!ParseArguments(tokens, &action, error)) return 0;
  // Appended only once its arguments have parsed, so a failing line leaves no half-filled action
  // in the script.
  script->actions.push_back(std::move(action));
  return 1;
}

}  // namespace

// Actions are added to whatever script already holds; nothing is cleared first.
int ParseUserScript(std::string_view text, UserScript* script, std::string* error) {
  int32_t number = 0;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    // On a last line without a line feed, end is npos and substr takes all that remains. A final
    // line feed leaves text empty, so it does not count as one more line.
    const std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    ++number;
    std::string why;
    if (!ParseLine(line, number, script, &why)) {
      *error = "line " + std::to_string(number) + ": " + why;
      return 0;
    }
  }
  return 1;
}

int ReadUserScriptFile(const char* path, UserScript* script, std::string* error) {
  std::FILE* f = std::fopen(path, "rb");
  if (f == nullptr) {
    *error = std::string("cannot read the script ") + path + ": " + std::strerror(errno);
    return 0;
  }
  std::string text;
  char buffer[4096];
  size_t n;
  // A script is a few lines; one far beyond that is not a script.
  constexpr size_t kMostScriptBytes = 16u << 20;
  // The size is tested after each read, so text can pass the limit by at most one buffer before
  // the loop stops; the check after the loop then refuses it.
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0 && text.size() <= kMostScriptBytes)
    text.append(buffer, n);
  // fread returns 0 at the end of the file and on an error alike. The stream has to be asked which
  // it was before fclose ends its life.
  const bool failed = std::ferror(f) != 0;
  std::fclose(f);
  if (failed || text.size() > kMostScriptBytes) {
    *error = std::string("cannot read the script ") + path;
    return 0;
  }
  std::string why;
  if (!ParseUserScript(text, script, &why)) {
    *error = std::string(path) + ": " + why;
    return 0;
  }
  return 1;
}

// The inverse of the quoted branch of SplitLine: each escape written here is one it reads back. A
// text of a, quote, b, tab becomes "a\"b\t". Escaping the line feed also keeps the text on one
// script line.
std::string QuoteScriptText(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        out += c;
    }
  }
  out += '"';
  return out;
}

const ScriptAction* TakeScriptAnswer(ScriptAnswers* answers, ScriptVerb verb) {
  // Refusing other verbs here is what lets the choice below treat whatever is neither files nor
  // colour as a paste.
  if (answers == nullptr || answers->script == nullptr || !IsHostAnswer(verb)) return nullptr;
  size_t* cursor = verb == ScriptVerb::kAnswerFiles    ? &answers->next_files
                   : verb == ScriptVerb::kAnswerColour ? &answers->next_colour
                                                       : &answers->next_paste;
  const std::vector<ScriptAction>& actions = answers->script->actions;
  while (*cursor < actions.size()) {
    // The cursor moves before the verb is compared, so it ends up past the answer returned. With
    // the actions files, click, colour, files, the first files request returns entry 0 and leaves
    // the cursor at 1; the second skips 1 and 2, returns entry 3 and leaves it at 4; a third gets
    // nullptr. The result points into the script's vector, so adding actions can invalidate it.
    const ScriptAction& a = actions[(*cursor)++];
    if (a.verb == verb) return &a;
  }
  return nullptr;
}

int FillFileListAnswer(const ScriptAction& answer, char* buffer, size_t capacity) {
  if (buffer == nullptr || answer.verb != ScriptVerb::kAnswerFiles || answer.cancelled ||
      answer.texts.empty())
    return 0;
  // The whole size is worked out before anything is written, so an answer that does not fit leaves
  // buffer untouched. For "/pics", "a.bmp" and "b.bmp" it is 1 + 6 + 6 + 6 = 19 bytes, and a
  // capacity of exactly 19 is enough.
  size_t need = 1;  // the empty text that ends the list
  for (const std::string& t : answer.texts) need += t.size() + 1;
  if (need > capacity) return 0;
  char* out = buffer;
  for (const std::string& t : answer.texts) {
    std::memcpy(out, t.data(), t.size());
    out += t.size();
    *out++ = '\0';
  }
  *out = '\0';
  return 1;
}

}  // namespace segora
