// User scripts (docs/user-script.md) as the Windows test host reads them: one action a line,
// the host's answer-* lines gathered into their queues.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace segora::testhost {

enum class ActionKind {
  kWait,
  kClick,
  kCheck,
  kType,
  kChoose,
  kSelect,
  kDoubleClick,
  kDrag,
  kClose,
  // The test host's own addition: saves a picture of the dialog as it is on screen (a BMP file).
  kSnap,
};

// A dialog by template number (1000) or by its caption.
struct DialogName {
  int32_t id = 0;
  std::string caption;  // used when not empty
};

inline constexpr int32_t kLast = -1;  // "last" (select, double-click) and "end" (drag)

struct Action {
  int line = 0;
  ActionKind kind = ActionKind::kWait;
  DialogName dialog;
  int32_t control = 0;
  int32_t value = 0;     // check 0|1; choose, select, double-click, drag FROM: index or kLast
  int32_t target = 0;    // drag TO: index or kLast
  bool by_text = false;  // choose by entry text
  std::string text;      // type, choose by text, snap file
};

// One ChooseFiles answer: no paths = cancelled; one = the file; more = folder then names.
struct FilesAnswer {
  std::vector<std::string> paths;
};
struct ColourAnswer {
  bool cancel = true;
  uint32_t colour = 0;
};
struct PasteAnswer {
  std::string path;  // empty: the clipboard holds nothing
};

struct UserScript {
  std::vector<Action> actions;
  std::deque<FilesAnswer> files;
  std::deque<ColourAnswer> colours;
  std::deque<PasteAnswer> pastes;
};

// Parses a whole script. 1 on success; 0 with *error ("script line N: ...") otherwise.
[[nodiscard]] int ParseUserScript(const std::string& text, UserScript* script, std::string* error);

}  // namespace segora::testhost
