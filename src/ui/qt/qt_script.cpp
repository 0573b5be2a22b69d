// SPDX-License-Identifier: MIT
// The Qt view playing a user script: each action as the mouse and key events a person's hands
// would make at the widgets, sent through the application as any input is, so that the
// controls' own handling and the control model see them as they see a person. A modal dialog
// an action opens plays the actions that follow; a message box, or an action the person could
// not do, ends the play, and every dialog still open is closed by its close box.
#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>

#include "resources/dialog_templates.h"
#include "ui/headless/user_script.h"
#include "ui/qt/qt_view_internal.h"

namespace segora::qtview {
namespace {

// One play at a time, shared by every open dialog: next is the first action not yet taken, so a
// dialog opened by an action goes on from there, and the dialog below resumes after whatever that
// one used up. script and error are borrowed and must outlive the play.
struct ScriptPlay {
  const UserScript* script = nullptr;
  std::string* error = nullptr;
  size_t next = 0;
  bool stopped = false;
};

ScriptPlay& Play() {
  static ScriptPlay play;
  return play;
}

// held is the button state after the event: the left button for a press, none for a release. A
// move has no button of its own, so only held tells a drag from a hover. sendEvent returns after
// the handlers have run, including any modal loop they start.
void SendMouse(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButtons held) {
  const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
  QMouseEvent event(type, QPointF(at), QPointF(w->mapToGlobal(at)), button, held, Qt::NoModifier);
  QApplication::sendEvent(w, &event);
}

void Press(QWidget* w, QPoint at) {
  SendMouse(w, QEvent::MouseButtonPress, at, Qt::LeftButton);
}

void Release(QWidget* w, QPoint at) {
  SendMouse(w, QEvent::MouseButtonRelease, at, Qt::NoButton);
}

// The handlers of the press may delete the widget, for instance by closing its dialog; alive then
// turns null and the release is dropped.
void ClickAt(QWidget* w, QPoint at) {
  QPointer<QWidget> alive(w);
  // What the application does for a press of the person's mouse: the focus to what takes it
  // on a click.
  if ((w->focusPolicy() & Qt::ClickFocus) != 0) w->setFocus(Qt::MouseFocusReason);
  Press(w, at);
  if (!alive.isNull()) Release(w, at);
}

// The modifiers travel inside the event, so Ctrl+A needs no separate event for Ctrl. The release
// is skipped when the press deleted the widget.
void SendKey(QWidget* w, int key, Qt::KeyboardModifiers modifiers, const QString& text) {
  QPointer<QWidget> alive(w);
  QKeyEvent down(QEvent::KeyPress, key, modifiers, text);
  QApplication::sendEvent(w, &down);
  if (alive.isNull()) return;
  QKeyEvent up(QEvent::KeyRelease, key, modifiers, text);
  QApplication::sendEvent(w, &up);
}

// One key of the script with the Qt key code and the text its events carry; the arrow keys type
// nothing, so their text is empty.
struct KeyOf {
  ModelKey key;
  int qt_key;
  const char* text;
};

constexpr KeyOf kKeys[] = {
    {ModelKey::kEnter, Qt::Key_Return, "\r"}, {ModelKey::kEscape, Qt::Key_Escape, "\x1b"},
    {ModelKey::kTab, Qt::Key_Tab, "\t"},      {ModelKey::kSpace, Qt::Key_Space, " "},
    {ModelKey::kUp, Qt::Key_Up, ""},          {ModelKey::kDown, Qt::Key_Down, ""},
};

// For error texts: the number when the action gives an id, else the caption in quotes, so that id
// 12 reads 12 and a caption Open reads "Open".
std::string DialogName(const ScriptAction& a) {
  return a.dialog_id != 0 ? std::to_string(a.dialog_id) : "\"" + a.dialog_caption + "\"";
}

// A dialog that has ended may still be in the list until RunModalOp deletes it, so it is ruled out
// first. An id of 0 means the action goes by caption, which must equal the window title exactly.
bool Names(QtDialog* d, const ScriptAction& a) {
  if (d->ended) return false;
  if (a.dialog_id != 0) return d->dialog_class->dialog_template->id == a.dialog_id;
  return d->windowTitle().toStdString() == a.dialog_caption;
}

// Searched from the newest dialog back, so of two open dialogs with the same id or caption the
// inner one is found.
QtDialog* NamedDialog(const ScriptAction& a) {
  const auto& dialogs = State().dialogs;
  for (auto it = dialogs.rbegin(); it != dialogs.rend(); ++it)
    if (Names(*it, a)) return *it;
  return nullptr;
}

// The control the action names, shown and enabled; nullptr with *why otherwise.
QtControl* Usable(QtDialog* d, const ScriptAction& a, std::string* why) {
  // The widget side and the model side must both exist; whether the control is shown and enabled
  // is asked of the model, not of the widget.
  QtControl* q = d->Find(a.control);
  const ModelControl* c = d->Model(a.control);
  const std::string name = "control " + std::to_string(a.control) + " of dialog " + DialogName(a);
  if (q == nullptr || c == nullptr) {
    *why = "there is no " + name;
  } else if (!c->visible) {
    *why = name + " is hidden";
  } else if (!c->enabled) {
    *why = name + " is disabled";
  } else {
    return q;
  }
  return nullptr;
}

// The cast holds only for list boxes, so callers check the kind first. An item view takes its
// mouse events on the viewport, not on its outer frame.
QWidget* Viewport(QtControl* q) {
  return static_cast<ListControl*>(q->widget)->viewport();
}

QPoint EntryCentre(QtControl* q, int32_t index) {
  const ViewRect r = static_cast<ListControl*>(q->widget)->ItemRect(index);
  return QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
}

// Gives -1 for an entry past the end. With 3 entries kScriptLast gives 2 and index 3 gives -1; on
// an empty list kScriptLast gives 0 - 1 = -1 as well, so callers need only test for a negative
// result.
int32_t Entry(QtDialog* d, const ScriptAction& a, int32_t index) {
  const int32_t count = ModelListCount(&d->model, a.control);
  if (index == kScriptLast) return count - 1;
  return index < count ? index : -1;
}

// findText gives -1 when no entry has the text, which the range check below turns into the same
// error as a bad index.
int Choose(QtControl* q, const ScriptAction& a, std::string* why) {
  auto* combo = static_cast<QComboBox*>(q->widget);
  int32_t index = a.index;
  if (a.index == kScriptByText) index = combo->findText(QString::fromStdString(a.text));
  if (index < 0 || index >= combo->count()) {
    *why = "combo box " + std::to_string(a.control) + " of dialog " + DialogName(a) +
           " has no such entry";
    return 0;
  }
  // Into its field (the focus), its list opened, the entry clicked in the list.
  ClickAt(combo, QPoint(4, combo->height() / 2));
  combo->showPopup();
  QAbstractItemView* list = combo->view();
  const QModelIndex item = combo->model()->index(index, 0);
  // An entry scrolled out of sight would lie outside the viewport, so it is brought into view
  // before its rectangle is asked for. visualRect is in viewport coordinates, which is why the
  // click goes to the viewport.
  list->scrollTo(item);
  ClickAt(list->viewport(), list->visualRect(item).center());
  return 1;
}

// A target of kScriptLast means the blank space below the last entry, not that entry, so to stays
// -1 for it and is not an error.
int Drag(QtDialog* d, QtControl* q, const ScriptAction& a, std::string* why) {
  const int32_t from = Entry(d, a, a.index);
  const int32_t to = a.target == kScriptLast ? -1 : Entry(d, a, a.target);
  if (from < 0 || (a.target != kScriptLast && to < 0)) {
    *why = "control " + std::to_string(a.control) + " of dialog " + DialogName(a) +
           " has no such entry";
    return 0;
  }
  QWidget* viewport = Viewport(q);
  auto* list = static_cast<ListControl*>(q->widget);
  const QPoint start = EntryCentre(q, from) - QPoint(0, 20);
  QPoint end = to >= 0 ? EntryCentre(q, to) + QPoint(0, 20) : QPoint();
  if (to < 0) {
    // The list has at least one entry here, since from was found. The drop point is 10 pixels
    // below the last entry but kept inside the viewport: in a viewport 100 high, a bottom of 60
    // gives 70 and a bottom of 95 gives 98.
    const int32_t last = ModelListCount(&d->model, a.control) - 1;
    end = QPoint(viewport->width() / 2,
                 std::min(list->ItemRect(last).bottom + 10, viewport->height() - 2));
  }
  QPointer<QWidget> alive(viewport);
  Press(viewport, start);
  // Four even steps, as a real drag passes through the points between. With entry centres at y 30
  // and 90 the press is at 10, the moves are at 35, 60, 85 and 110, and the release is at 110. A
  // handler that deletes the list ends the moves.
  for (int i = 1; i <= 4 && !alive.isNull(); ++i)
    SendMouse(viewport, QEvent::MouseMove, start + (end - start) * i / 4, Qt::LeftButton);
  if (!alive.isNull()) Release(viewport, end);
  return 1;
}

// One action at d, the dialog it names. 0 with *why when the person could not do it.
int Perform(QtDialog* d, const ScriptAction& a, std::string* why) {
  // Waiting, closing and keys name no control, so they are dealt with before Usable looks one up.
  if (a.verb == ScriptVerb::kWait) return 1;
  if (a.verb == ScriptVerb::kClose) {
    d->close();
    return 1;
  }
  if (a.verb == ScriptVerb::kKey) {
    // At the dialog's focus widget, or the dialog when no control has the focus.
    QWidget* target = d->focusWidget() != nullptr ? d->focusWidget() : d;
    // A key that is not in kKeys sends nothing and still counts as done.
    for (const KeyOf& k : kKeys)
      if (static_cast<int32_t>(k.key) == a.index)
        SendKey(target, k.qt_key, Qt::NoModifier, QString::fromLatin1(k.text));
    return 1;
  }
  QtControl* q = Usable(d, a, why);
  if (q == nullptr) return 0;
  const std::string kind_error =
      "control " + std::to_string(a.control) + " of dialog " + DialogName(a) + " is not ";
  switch (a.verb) {
    case ScriptVerb::kClick:
    case ScriptVerb::kCheck:
    case ScriptVerb::kDragOff: {
      if (!IsButtonKind(q->kind)) {
        *why = kind_error + "a button";
        return 0;
      }
      QWidget* w = q->widget;
      if (a.verb == ScriptVerb::kCheck) {
        if (q->kind != ControlKind::kCheckBox) {
          *why = kind_error + "a check box";
          return 0;
        }
        // A click toggles, so a box already in the wanted state is left alone: with the model at 1
        // and a wanted 1, a click would clear it.
        if (ModelCheck(&d->model, a.control) == a.index) return 1;
      }
      if (a.verb == ScriptVerb::kDragOff) {
        // Released 40 pixels beyond the right edge: for a button of 80 by 20 that is (120, 10).
        // Qt's buttons give no click when the mouse is let go outside them.
        const QPoint off(w->width() + 40, w->height() / 2);
        QPointer<QWidget> alive(w);
        Press(w, w->rect().center());
        if (!alive.isNull()) SendMouse(w, QEvent::MouseMove, off, Qt::LeftButton);
        if (!alive.isNull()) Release(w, off);
        return 1;
      }
      // A check box reacts on its mark and caption only, and a short caption may not reach the
      // widget's centre, so the click goes near the left edge, on the mark.
      ClickAt(w,
              q->kind == ControlKind::kCheckBox ? QPoint(6, w->height() / 2) : w->rect().center());
      return 1;
    }
    case ScriptVerb::kType: {
      if (q->kind != ControlKind::kEdit) {
        *why = kind_error + "an edit";
        return 0;
      }
      QWidget* edit = q->widget;
      // The click gives the edit the focus; select-all and Delete then clear the old text, so
      // typing replaces it and an empty text leaves the field empty. The characters go as text
      // with key code 0.
      ClickAt(edit, QPoint(4, edit->height() / 2));
      SendKey(edit, Qt::Key_A, Qt::ControlModifier, QString());
      SendKey(edit, Qt::Key_Delete, Qt::NoModifier, QString());
      for (const QChar ch : QString::fromStdString(a.text)) SendKey(edit, 0, Qt::NoModifier, ch);
      return 1;
    }
    case ScriptVerb::kChoose:
      if (q->kind != ControlKind::kComboBox) {
        *why = kind_error + "a combo box";
        return 0;
      }
      return Choose(q, a, why);
    case ScriptVerb::kSelect:
    case ScriptVerb::kDoubleClick:
    case ScriptVerb::kDrag: {
      if (q->kind != ControlKind::kListBox) {
        *why = kind_error + "a list box";
        return 0;
      }
      if (a.verb == ScriptVerb::kDrag) return Drag(d, q, a, why);
      const int32_t count = ModelListCount(&d->model, a.control);
      // Selecting the last entry of an empty list passes as done, while a double click there fails
      // below.
      if (a.verb == ScriptVerb::kSelect && a.index == kScriptLast && count == 0) return 1;
      const int32_t index = Entry(d, a, a.index);
      if (index < 0) {
        *why = "control " + std::to_string(a.control) + " of dialog " + DialogName(a) +
               " has no entry " + std::to_string(a.index);
        return 0;
      }
      QWidget* viewport = Viewport(q);
      const QPoint at = EntryCentre(q, index);
      QPointer<QWidget> alive(viewport);
      ClickAt(viewport, at);
      // Qt's order for a double click is press, release, double click, release: the double-click
      // event stands in place of the second press.
      if (a.verb == ScriptVerb::kDoubleClick && !alive.isNull()) {
        SendMouse(viewport, QEvent::MouseButtonDblClick, at, Qt::LeftButton);
        if (!alive.isNull()) Release(viewport, at);
      }
      return 1;
    }
    default:
      return 1;
  }
}

// stopped is in the shared record, so the plays of all dialogs further out end too, not just the
// innermost one.
void Fail(const ScriptAction& a, const std::string& why) {
  ScriptPlay& p = Play();
  p.stopped = true;
  if (p.error != nullptr) *p.error = "script line " + std::to_string(a.line) + ": " + why;
}

// Plays the actions that belong to dialog, which has just started its loop.
void PlayAt(WindowId id) {
  ScriptPlay& p = Play();
  QPointer<QtDialog> d = FindDialog(id);
  if (d.isNull() || p.script == nullptr) return;
  // A message box: the person reads it, presses Ok and gives up.
  if (d->dialog_class == State().services.message_box) p.stopped = true;
  const std::vector<ScriptAction>& actions = p.script->actions;
  while (!p.stopped && p.next < actions.size() && !d.isNull() && !d->ended) {
    const ScriptAction& a = actions[p.next];
    // These actions are not done at a dialog, so the play steps over them.
    if (IsHostAnswer(a.verb)) {
      ++p.next;
      continue;
    }
    QtDialog* named = NamedDialog(a);
    if (named == nullptr) {
      Fail(a, "dialog " + DialogName(a) + " is not open");
      break;
    }
    // A modal dialog blocks those beneath it, so a person could not reach the named one either.
    if (named != d.data()) {
      Fail(a, "dialog " + DialogName(a) + " is behind another open dialog");
      break;
    }
    // Counted before it is performed: an action that opens a modal dialog returns only after that
    // dialog has closed, and the inner PlayAt must start at the following action.
    ++p.next;
    std::string why;
    if (!Perform(d.data(), a, &why)) Fail(a, why);
  }
  // Reached when the actions run out as well as after a failure. A dialog left open here would
  // keep its modal loop running with nobody to end it.
  if (d.isNull() || d->ended) return;
  if (d->dialog_class == State().services.message_box) {
    QtControl* ok = d->Find(kButtonOk);
    if (ok != nullptr) ClickAt(ok->widget, ok->widget->rect().center());
  }
  if (!d.isNull() && !d->ended) d->close();
}

}  // namespace

// Called before exec, so the zero timer fires once the dialog's own loop runs. The dialog is the
// timer's context, which cancels it if the dialog goes first; the id is looked up again when it
// fires.
void StartScriptPlay(QtDialog* dialog) {
  if (Play().script == nullptr) return;
  const WindowId id = dialog->id;
  QTimer::singleShot(0, dialog, [id] { PlayAt(id); });
}

// Replacing the whole record starts at the first action and clears an earlier stop. A null script
// turns playing off, as StartScriptPlay then does nothing.
int AttachScriptOp(void* /*self*/, const UserScript* script, std::string* error) {
  Play() = ScriptPlay{script, error, 0, false};
  return 1;
}

}  // namespace segora::qtview
