// SPDX-License-Identifier: MIT
// A user at the Qt view's windows: steps that wait for a dialog to be on screen and then click,
// type, choose and drag in it with QTest's mouse and keyboard events, as a person would.
#pragma once

#include <QObject>
#include <QPoint>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "records/host_records.h"
#include "ui/view.h"

class QWidget;

namespace segora::qttest {

// Makes the Qt view current for the scope, with the plug-in's own services.
class ScopedQtView {
 public:
  ScopedQtView();
  ~ScopedQtView();
  ScopedQtView(const ScopedQtView&) = delete;
  ScopedQtView& operator=(const ScopedQtView&) = delete;
  [[nodiscard]] const View* view() const { return view_; }

 private:
  const View* view_;
  const View* previous_;
};

// Steps, each run once the innermost open dialog has the given template id and is shown. A step
// that opens another modal dialog returns only when that one has ended, so the steps for the
// new dialog follow it. When every step is done, or one waits longer than five seconds, the
// dialogs still open are closed by their close boxes.
class User {
 public:
  using Step = std::function<void(WindowId dialog)>;
  void On(int32_t template_id, Step step) { steps_.push_back({template_id, std::move(step)}); }
  // Starts watching; call before the dialog runs.
  void Start();
  [[nodiscard]] bool TimedOut() const { return timed_out_; }
  [[nodiscard]] bool Done() const { return steps_.empty(); }

 private:
  void Poll();
  struct Pending {
    int32_t template_id;
    Step step;
  };
  // Polls pending when the user goes are dropped with it.
  QObject context_;
  std::deque<Pending> steps_;
  std::vector<WindowId> running_;  // dialogs whose steps run now, outermost first
  int waited_ms_ = 0;
  bool timed_out_ = false;
  bool finished_ = false;
};

// ---- What the user does ----------------------------------------------------------------------

[[nodiscard]] QWidget* Widget(WindowId dialog, int32_t control);
void Click(WindowId dialog, int32_t control);
// Selects everything in the edit and types text over it (an empty text deletes it).
void Type(WindowId dialog, int32_t control, const std::string& text);
// Clicks into the combo (the focus), opens its list and clicks entry index in it.
void Choose(WindowId dialog, int32_t control, int32_t index);
void ClickEntry(WindowId dialog, int32_t list, int32_t index);
void DoubleClickEntry(WindowId dialog, int32_t list, int32_t index);
// Presses on entry from, moves over the list in steps and releases on entry to (-1: below the
// last entry).
void DragEntry(WindowId dialog, int32_t list, int32_t from, int32_t to);
// One click on the up (delta 1) or down arrow of an up-down.
void ClickArrow(WindowId dialog, int32_t updown, int delta);
// The close box of the dialog.
void CloseBox(WindowId dialog);
// The centre of a list entry in the list's viewport.
[[nodiscard]] QPoint EntryCentre(WindowId dialog, int32_t list, int32_t index);
[[nodiscard]] std::string WindowTitle(WindowId dialog);
// The host's file chooser, when it next opens: goes to the file's folder, types its name into
// the file name field and presses Open. Call before the action that opens it.
void AnswerFileChooser(const std::string& path);

}  // namespace segora::qttest
