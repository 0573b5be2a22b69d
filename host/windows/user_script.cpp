// The user-script reader: words, quoted texts and numbers, one action a line.
#include "user_script.h"

#include <cstdlib>

namespace segora::testhost {
namespace {

// Quoted is kept beside the text because the same letters mean different things with and without
// quotes: cancel is a command word, "cancel" is a file path.
struct Token {
  std::string text;
  bool quoted = false;
};

// Splits a line into words and quoted texts; 0 with *error for an unterminated quote.
int Tokenize(const std::string& line, std::vector<Token>* tokens, std::string* error) {
  size_t i = 0;
  // Each pass skips one blank or reads one whole token. A quote opens a text only at the start of
  // a token: a"b is one word, while "a"b gives two tokens.
  while (i < line.size()) {
    const char c = line[i];
    if (c == ' ' || c == '\t' || c == '\r') {
      ++i;
      continue;
    }
    Token token;
    if (c == '"') {
      token.quoted = true;
      ++i;
      bool closed = false;
      while (i < line.size()) {
        const char d = line[i++];
        if (d == '"') {
          closed = true;
          break;
        }
        // A backslash escapes only a quote or another backslash and otherwise stays, so
        // "C:\pics\a.bmp" needs no doubling. A text ending in a backslash does: \" would be read
        // as a quote inside the text and leave it unclosed.
        if (d == '\\' && i < line.size() && (line[i] == '"' || line[i] == '\\')) {
          token.text += line[i++];
        } else {
          token.text += d;
        }
      }
      if (!closed) {
        *error = "a text has no closing quote";
        return 0;
      }
    } else {
      while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r')
        token.text += line[i++];
    }
    // Pushed even when empty, so "" counts as an argument.
    tokens->push_back(token);
  }
  return 1;
}

int ParseNumber(const Token& token, int64_t* value) {
  if (token.quoted || token.text.empty()) return 0;
  const std::string& t = token.text;
  const bool hex = t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X');
  char* end = nullptr;
  // The base is given explicitly, so 010 is ten, not octal. For 0x3E8 the prefix is skipped and
  // 3E8 read in base 16 gives 1000.
  const long long v = std::strtoll(t.c_str() + (hex ? 2 : 0), &end, hex ? 16 : 10);
  // Parsing must reach the end of the word: 12a stops at the a and is refused.
  if (end == nullptr || *end != '\0' || (t[0] == '-' && hex)) return 0;
  *value = v;
  return 1;
}

int ParseInt(const Token& token, int32_t* value) {
  int64_t v = 0;
  // strtoll clamps numbers too long for 64 bits to its limits, so those fall outside this range as
  // well.
  if (!ParseNumber(token, &v) || v < INT32_MIN || v > INT32_MAX) return 0;
  *value = static_cast<int32_t>(v);
  return 1;
}

int ParseDialog(const Token& token, DialogName* dialog) {
  if (token.quoted) {
    dialog->caption = token.text;
    // An empty caption is refused because DialogName takes it to mean that the id counts.
    return !token.text.empty();
  }
  return ParseInt(token, &dialog->id);
}

// An entry index, or `word` ("last", "end") for kLast.
int ParseIndex(const Token& token, const char* word, int32_t* value) {
  if (!token.quoted && token.text == word) {
    *value = kLast;
    return 1;
  }
  // A typed -1 is refused, so kLast is reached only through its word.
  return ParseInt(token, value) && *value >= 0;
}

struct ActionName {
  const char* name;
  ActionKind kind;
  size_t arguments;  // after the action's name
};

// The counts include the dialog: drag's four are dialog, control, FROM and TO.
const ActionName kActionNames[] = {
    {"wait", ActionKind::kWait, 1},
    {"click", ActionKind::kClick, 2},
    {"check", ActionKind::kCheck, 3},
    {"type", ActionKind::kType, 3},
    {"choose", ActionKind::kChoose, 3},
    {"select", ActionKind::kSelect, 3},
    {"double-click", ActionKind::kDoubleClick, 3},
    {"drag", ActionKind::kDrag, 4},
    {"close", ActionKind::kClose, 1},
    {"snap", ActionKind::kSnap, 2},
};

int ParseAction(const std::vector<Token>& t, Action* action, std::string* error) {
  const ActionName* name = nullptr;
  for (const ActionName& n : kActionNames)
    if (!t[0].quoted && t[0].text == n.name) name = &n;
  if (name == nullptr) {
    *error = "unknown action \"" + t[0].text + "\"";
    return 0;
  }
  // The exact count is checked before any argument is read; the fixed indexes t[1] to t[4] below
  // rely on it.
  if (t.size() != name->arguments + 1) {
    *error = t[0].text + " takes " + std::to_string(name->arguments) + " argument" +
             (name->arguments == 1 ? "" : "s");
    return 0;
  }
  action->kind = name->kind;
  if (!ParseDialog(t[1], &action->dialog)) {
    *error = "\"" + t[1].text + "\" names no dialog";
    return 0;
  }
  if (name->kind == ActionKind::kWait || name->kind == ActionKind::kClose) return 1;
  // Must come before the control is parsed, since snap's second argument is a file name, quoted or
  // bare.
  if (name->kind == ActionKind::kSnap) {
    action->text = t[2].text;
    return 1;
  }
  if (!ParseInt(t[2], &action->control)) {
    *error = "\"" + t[2].text + "\" names no control";
    return 0;
  }
  bool ok = true;
  switch (name->kind) {
    case ActionKind::kCheck:
      ok = ParseInt(t[3], &action->value) && (action->value == 0 || action->value == 1);
      break;
    case ActionKind::kType:
      // Quotes are required even for digits; "" is accepted as an empty text.
      ok = t[3].quoted;
      action->text = t[3].text;
      break;
    case ActionKind::kChoose:
      // Quotes decide the meaning: "3" chooses the entry reading 3, a bare 3 the entry with index
      // 3.
      action->by_text = t[3].quoted;
      action->text = t[3].text;
      ok = action->by_text || (ParseInt(t[3], &action->value) && action->value >= 0);
      break;
    case ActionKind::kSelect:
    case ActionKind::kDoubleClick:
      ok = ParseIndex(t[3], "last", &action->value);
      break;
    case ActionKind::kDrag:
      // A bare word is never empty, so "" matches nothing and FROM has to be a number; only TO may
      // be a word.
      ok = ParseIndex(t[3], "", &action->value) && action->value >= 0 &&
           ParseIndex(t[4], "end", &action->target);
      break;
    default:
      break;
  }
  if (!ok) *error = "bad argument for " + t[0].text;
  return ok ? 1 : 0;
}

// The host's answer lines: 1 when the line is one (parsed or with *error set), 0 otherwise.
int ParseAnswer(const std::vector<Token>& t, UserScript* script, std::string* error, bool* bad) {
  const std::string& word = t[0].text;
  // A quoted first word falls through to ParseAction, which refuses it as unknown.
  if (t[0].quoted || word.rfind("answer-", 0) != 0) return 0;
  *bad = true;
  // From here bad stays set through each early return and is cleared only once an answer has been
  // queued.
  if (word == "answer-files") {
    FilesAnswer answer;
    if (t.size() == 2 && !t[1].quoted && t[1].text == "cancel") {
      script->files.push_back(answer);
      *bad = false;
      return 1;
    }
    for (size_t i = 1; i < t.size(); ++i) {
      if (!t[i].quoted) {
        *error = "answer-files takes quoted paths or cancel";
        return 1;
      }
      answer.paths.push_back(t[i].text);
    }
    // Without this check a lone answer-files would queue an empty list, which means cancelled.
    if (answer.paths.empty()) {
      *error = "answer-files names no file";
      return 1;
    }
    script->files.push_back(answer);
  } else if (word == "answer-colour") {
    ColourAnswer answer;
    int64_t v = 0;
    if (t.size() != 2) {
      *error = "answer-colour takes one colour or cancel";
      return 1;
    }
    // The cancel word queues the answer with its defaults, where cancel is already true.
    if (!(t[1].text == "cancel" && !t[1].quoted)) {
      // Red is the low byte: 0x0000FF, or 255, is pure red.
      if (!ParseNumber(t[1], &v) || v < 0 || v > 0xFFFFFF) {
        *error = "answer-colour takes a colour word 0xBBGGRR";
        return 1;
      }
      answer.cancel = false;
      answer.colour = static_cast<uint32_t>(v);
    }
    script->colours.push_back(answer);
  } else if (word == "answer-paste") {
    PasteAnswer answer;
    if (t.size() != 2 || (!t[1].quoted && t[1].text != "none")) {
      *error = "answer-paste takes a quoted path or none";
      return 1;
    }
    // For none the path stays empty, which stands for an empty clipboard.
    if (t[1].quoted) answer.path = t[1].text;
    script->pastes.push_back(answer);
  } else {
    *error = "unknown action \"" + word + "\"";
    return 1;
  }
  *bad = false;
  return 1;
}

}  // namespace

// Results are appended to script as lines are read, so after a failure it still holds what the
// earlier lines gave.
int ParseUserScript(const std::string& text, UserScript* script, std::string* error) {
  size_t start = 0;
  // Skipped lines are counted too, so the number in an error matches the user's editor.
  for (int line = 1; start < text.size(); ++line) {
    size_t end = text.find('\n', start);
    // A last line without a newline ends at the text's end; start then passes size() and the loop
    // stops.
    if (end == std::string::npos) end = text.size();
    const std::string row = text.substr(start, end - start);
    start = end + 1;
    const size_t first = row.find_first_not_of(" \t\r");
    // Skipping blank rows also guarantees at least one token, which lets both parsers read t[0]
    // unchecked. A # later in a line is ordinary text.
    if (first == std::string::npos || row[first] == '#') continue;
    std::vector<Token> tokens;
    std::string why;
    bool bad = false;
    bool ok = Tokenize(row, &tokens, &why) != 0;
    // Answers go to their own queues, so their position among the actions is not kept.
    if (ok && !ParseAnswer(tokens, script, &why, &bad)) {
      Action action;
      action.line = line;
      ok = ParseAction(tokens, &action, &why) != 0;
      if (ok) script->actions.push_back(action);
    }
    // A bad answer still counts as handled, so its failure arrives through bad, while ok covers
    // the tokenizer and the actions.
    if (!ok || bad) {
      *error = "script line " + std::to_string(line) + ": " + why;
      return 0;
    }
  }
  return 1;
}

}  // namespace segora::testhost
