// SPDX-License-Identifier: MIT
// A person at the plug-in's Qt windows inside the C host, for the tests that run the host with
// the Qt view: a library the host loads before the plug-in (CHOST_USER_DRIVER) that, as soon as
// a Qt application starts in the process (the one the plug-in makes for itself), plays the
// user script SEGORA_SCRIPT names with real mouse and keyboard events at the windows.
//
// It knows the actions the C host's scripts use: wait, click, check, type, choose, select,
// double-click and close, dialogs named by template id; answer-* lines are the host's.
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <string>
#include <vector>

#include "ui/qt/qt_view.h"

namespace {

using segora::WindowId;

struct Action {
  int line = 0;
  std::string verb;
  int32_t dialog = 0;
  int32_t control = 0;
  std::string argument;  // a text, an index or "last"
};

constexpr int kPollMs = 10;
constexpr int kPatienceMs = 10000;

struct Player {
  std::deque<Action> actions;
  std::vector<WindowId> running;  // dialogs whose action is at work now, outermost first
  int waited_ms = 0;
};

Player& ThePlayer() {
  static Player player;
  return player;
}

// The words of a script line: blanks separate them, a text is quoted with \" and \\ inside.
std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < line.size()) {
    if (line[i] == ' ' || line[i] == '\t') {
      ++i;
      continue;
    }
    std::string word;
    if (line[i] == '"') {
      for (++i; i < line.size() && line[i] != '"'; ++i) {
        if (line[i] == '\\' && i + 1 < line.size()) ++i;
        word += line[i];
      }
      ++i;
    } else {
      while (i < line.size() && line[i] != ' ' && line[i] != '\t') word += line[i++];
    }
    words.push_back(word);
  }
  return words;
}

std::deque<Action> ReadScript(const char* path) {
  std::deque<Action> actions;
  std::ifstream in(path);
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    const std::vector<std::string> words = Words(line);
    if (words.empty() || words[0][0] == '#' || words[0].rfind("answer-", 0) == 0) continue;
    Action a;
    a.line = number;
    a.verb = words[0];
    if (words.size() > 1) a.dialog = std::atoi(words[1].c_str());
    if (words.size() > 2) a.control = std::atoi(words[2].c_str());
    if (words.size() > 3) a.argument = words[3];
    actions.push_back(a);
  }
  return actions;
}

QWidget* ListViewport(WindowId dialog, int32_t list) {
  auto* area = qobject_cast<QAbstractScrollArea*>(segora::QtControlWidget(dialog, list));
  return area != nullptr ? area->viewport() : nullptr;
}

// The centre of a list entry; "last" is the list's last entry.
QPoint EntryCentre(WindowId dialog, const Action& a) {
  int32_t index = std::atoi(a.argument.c_str());
  if (a.argument == "last") {
    auto* view = qobject_cast<QAbstractItemView*>(segora::QtControlWidget(dialog, a.control));
    index = view != nullptr && view->model() != nullptr ? view->model()->rowCount() - 1 : -1;
  }
  segora::ViewRect r{0, 0, 0, 0};
  if (index < 0 || !segora::QtListItemRect(dialog, a.control, index, &r)) return QPoint(-1, -1);
  return QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
}

bool Perform(WindowId dialog, const Action& a) {
  QWidget* w = segora::QtControlWidget(dialog, a.control);
  if (a.verb == "wait") return true;
  if (a.verb == "close") {
    if (auto* d = qobject_cast<QDialog*>(segora::QtDialogWidget(dialog))) d->close();
    return true;
  }
  if (w == nullptr) return false;
  if (a.verb == "click" || a.verb == "check") {
    auto* box = qobject_cast<QCheckBox*>(w);
    if (a.verb == "check" && (box == nullptr || box->isChecked() == (a.argument == "1")))
      return box != nullptr;
    // A check box takes clicks on its box; a button anywhere.
    const QPoint at = box != nullptr ? QPoint(6, w->height() / 2) : w->rect().center();
    QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, at);
    return true;
  }
  if (a.verb == "type") {
    auto* edit = qobject_cast<QLineEdit*>(w);
    if (edit == nullptr) return false;
    QTest::mouseClick(edit, Qt::LeftButton);
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, QString::fromStdString(a.argument));
    return true;
  }
  if (a.verb == "choose") {
    auto* combo = qobject_cast<QComboBox*>(w);
    if (combo == nullptr) return false;
    combo->showPopup();
    QAbstractItemView* list = combo->view();
    const QModelIndex item = combo->model()->index(std::atoi(a.argument.c_str()), 0);
    list->scrollTo(item);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                      list->visualRect(item).center());
    return true;
  }
  if (a.verb == "select" || a.verb == "double-click") {
    QWidget* viewport = ListViewport(dialog, a.control);
    const QPoint at = EntryCentre(dialog, a);
    if (viewport == nullptr || at.x() < 0) return false;
    if (a.verb == "select") {
      QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, at);
    } else {
      QTest::mouseDClick(viewport, Qt::LeftButton, Qt::NoModifier, at);
    }
    return true;
  }
  return false;
}

void Poll();

void PollLater() {
  QTimer::singleShot(kPollMs, QCoreApplication::instance(), Poll);
}

void Poll() {
  Player& p = ThePlayer();
  const WindowId top = segora::QtTopDialog();
  QWidget* shown = top != 0 ? segora::QtDialogWidget(top) : nullptr;
  const bool ready = shown != nullptr && shown->isVisible();
  if (!p.actions.empty() && ready && segora::QtDialogTemplateId(top) == p.actions.front().dialog) {
    const Action a = p.actions.front();
    p.actions.pop_front();
    p.waited_ms = 0;
    // The next poll is a timer of its own, so it fires inside a dialog this action opens.
    PollLater();
    p.running.push_back(top);
    if (!Perform(top, a)) {
      std::fprintf(stderr, "user driver: script line %d: cannot %s there\n", a.line,
                   a.verb.c_str());
      p.actions.clear();
    }
    p.running.pop_back();
    return;
  }
  if (!p.actions.empty() && p.waited_ms < kPatienceMs) {
    p.waited_ms += kPollMs;
    PollLater();
    return;
  }
  if (!p.actions.empty()) {
    std::fprintf(stderr, "user driver: script line %d: dialog %d never came\n",
                 p.actions.front().line, p.actions.front().dialog);
    p.actions.clear();
  }
  // Nothing left to do: close what is open, innermost first, but never a dialog whose action
  // is still at work (Build while it builds).
  bool busy = false;
  for (WindowId id : p.running) busy = busy || id == top;
  if (ready && !busy) {
    if (auto* d = qobject_cast<QDialog*>(shown)) d->close();
  }
  PollLater();
}

// Runs in the constructor of every Qt application of the process.
void StartPlaying() {
  const char* script = std::getenv("SEGORA_SCRIPT");
  if (script == nullptr || *script == '\0') return;
  ThePlayer() = Player{};
  ThePlayer().actions = ReadScript(script);
  PollLater();
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(StartPlaying)
