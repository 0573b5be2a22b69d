// SPDX-License-Identifier: MIT
// User scripts: the text format of a person's actions at the plug-in's dialogs
// (docs/user-script.md) parsed into records, and the host's side of it — the answers its file
// chooser, colour chooser and clipboard give, each kind taken in order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ui/controls/control_model.h"

namespace segora {

enum class ScriptVerb : int32_t {
  kWait,
  kClick,
  kCheck,
  kType,
  kChoose,
  kSelect,
  kDoubleClick,
  kDrag,
  kClose,
  kKey,
  kDragOff,
  kAnswerFiles,
  kAnswerColour,
  kAnswerPaste,
};

// An entry index of select, double-click, drag and choose: kScriptLast is "last" (and drag's
// "end"), kScriptByText a combo entry named by its text.
inline constexpr int32_t kScriptLast = -1;
inline constexpr int32_t kScriptByText = -2;

struct ScriptAction {
  int32_t line = 0;  // 1-based line of the script
  ScriptVerb verb = ScriptVerb::kWait;
  // The dialog: a template id, or 0 and a caption.
  int32_t dialog_id = 0;
  std::string dialog_caption;
  int32_t control = 0;
  // check: the state; choose, select, double-click, drag: the entry; key: the ModelKey
  int32_t index = 0;
  int32_t target = 0;  // drag: where to
  std::string text;    // type: the text; choose: the entry's text (index kScriptByText)
  // answer-files: one path, or a folder and names; answer-paste: the picture's path. Empty with
  // cancelled set for "cancel" and "none".
  std::vector<std::string> texts;
  uint32_t colour = 0;  // answer-colour
  bool cancelled = false;
};

struct UserScript {
  std::vector<ScriptAction> actions;
};

// Parses a whole script. 1, or 0 with *error "line N: why" (and script as far as it got).
[[nodiscard]] int ParseUserScript(std::string_view text, UserScript* script, std::string* error);
// Reads and parses the script file at path. 1, or 0 with *error set.
[[nodiscard]] int ReadUserScriptFile(const char* path, UserScript* script, std::string* error);

// A text as the format writes it: in double quotes, with backslash escapes for the quote, the
// backslash and the control characters tab, line feed and carriage return.
[[nodiscard]] std::string QuoteScriptText(std::string_view text);

// The keys of the key action by their names in the format ("Enter", "Escape", ...).
struct ScriptKeyName {
  const char* name;
  ModelKey key;
};
inline constexpr ScriptKeyName kScriptKeys[] = {
    {"Enter", ModelKey::kEnter}, {"Escape", ModelKey::kEscape}, {"Tab", ModelKey::kTab},
    {"Space", ModelKey::kSpace}, {"Up", ModelKey::kUp},         {"Down", ModelKey::kDown},
};

[[nodiscard]] inline bool IsHostAnswer(ScriptVerb verb) {
  return verb == ScriptVerb::kAnswerFiles || verb == ScriptVerb::kAnswerColour ||
         verb == ScriptVerb::kAnswerPaste;
}

// The host's side: the next answer of one kind, in script order.
struct ScriptAnswers {
  const UserScript* script = nullptr;
  size_t next_files = 0;
  size_t next_colour = 0;
  size_t next_paste = 0;
};

// The next answer-* action of verb's kind, or nullptr when none is left (the request is then
// answered as cancelled).
[[nodiscard]] const ScriptAction* TakeScriptAnswer(ScriptAnswers* answers, ScriptVerb verb);

// Fills a ChooseFiles buffer from an answer-files action in the file-list layout: one full
// path, or a folder and its names, each ended by a zero, and an empty text after the last.
// 1 when the user chose files; 0 for a cancelled answer or one that does not fit capacity.
[[nodiscard]] int FillFileListAnswer(const ScriptAction& answer, char* buffer, size_t capacity);

}  // namespace segora
