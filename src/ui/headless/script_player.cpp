// SPDX-License-Identifier: MIT
// The script player: the headless view's driver that acts out a user script.
#include "ui/headless/script_player.h"

#include <string>

#include "ui/headless/headless_internal.h"

namespace segora {
namespace {

std::string DialogName(const ScriptAction& a) {
  return a.dialog_id != 0 ? std::to_string(a.dialog_id) : "\"" + a.dialog_caption + "\"";
}

bool Names(const HeadlessWindow& w, const ScriptAction& a) {
  if (w.dialog_class == nullptr || w.ended) return false;
  if (a.dialog_id != 0) {
    return w.dialog_class->dialog_template != nullptr &&
           w.dialog_class->dialog_template->id == a.dialog_id;
  }
  return w.caption == a.dialog_caption;
}

// The open dialog the action names, the one opened last when several match.
HeadlessWindow* FindNamedDialog(HeadlessView* view, const ScriptAction& a) {
  for (auto it = view->windows.rbegin(); it != view->windows.rend(); ++it)
    if (Names(**it, a)) return it->get();
  return nullptr;
}

void Fail(ScriptPlayer* player, const ScriptAction& a, const std::string& why) {
  player->stopped = true;
  player->error = "script line " + std::to_string(a.line) + ": " + why;
}

// The control the action names, of a kind that accepts the action and able to take it now;
// nullptr with *why otherwise.
HeadlessControl* UsableControl(HeadlessView* view, WindowId dialog, const ScriptAction& a,
                               bool (*fits)(const HeadlessControl&), const char* kind_name,
                               std::string* why) {
  HeadlessControl* c = HeadlessFindControl(view, dialog, a.control);
  const std::string name = "control " + std::to_string(a.control) + " of dialog " + DialogName(a);
  if (c == nullptr) {
    *why = "there is no " + name;
  } else if (!fits(*c)) {
    *why = name + " is not " + kind_name;
  } else if (!c->visible) {
    *why = name + " is hidden";
  } else if (!c->enabled) {
    *why = name + " is disabled";
  } else {
    return c;
  }
  return nullptr;
}

// The entry an action names in a list or combo of count entries: kScriptLast is the last one.
// -1 when there is none such.
int32_t ResolveEntry(int32_t index, size_t count) {
  if (index == kScriptLast) return static_cast<int32_t>(count) - 1;
  return index >= 0 && static_cast<size_t>(index) < count ? index : -1;
}

std::string NoEntry(const ScriptAction& a, int32_t index) {
  return "control " + std::to_string(a.control) + " of dialog " + DialogName(a) + " has no entry " +
         (index == kScriptLast ? std::string("to take as last") : std::to_string(index));
}

// One action on dialog, which it names. 0 with *why when the person could not do it.
int PlayAction(HeadlessView* view, WindowId dialog, const ScriptAction& a, std::string* why) {
  switch (a.verb) {
    case ScriptVerb::kWait:
      return 1;
    case ScriptVerb::kClose:
      HeadlessCloseBox(view, dialog);
      return 1;
    case ScriptVerb::kKey:
      // To whatever has the focus, as a keyboard does; a key nothing takes does nothing.
      HeadlessKey(view, dialog, static_cast<ModelKey>(a.index));
      return 1;
    case ScriptVerb::kDragOff: {
      HeadlessControl* c = UsableControl(view, dialog, a, headless::IsButtonLike, "a button", why);
      if (c == nullptr) return 0;
      HeadlessButtonMouse(view, dialog, a.control, kMouseLeftDown, true);
      HeadlessButtonMouse(view, dialog, a.control, kMouseMove, false);
      HeadlessButtonMouse(view, dialog, a.control, kMouseLeftUp, false);
      return 1;
    }
    case ScriptVerb::kClick:
    case ScriptVerb::kCheck: {
      HeadlessControl* c = UsableControl(view, dialog, a, headless::IsButtonLike, "a button", why);
      if (c == nullptr) return 0;
      if (a.verb == ScriptVerb::kCheck) {
        if (c->kind != ControlKind::kCheckBox) {
          *why = "control " + std::to_string(a.control) + " is not a check box";
          return 0;
        }
        if (c->checked == a.index) return 1;
      }
      HeadlessClick(view, dialog, a.control);
      return 1;
    }
    case ScriptVerb::kType: {
      auto fits = [](const HeadlessControl& c) { return c.kind == ControlKind::kEdit; };
      if (UsableControl(view, dialog, a, fits, "an edit", why) == nullptr) return 0;
      HeadlessTypeText(view, dialog, a.control, a.text.c_str());
      return 1;
    }
    case ScriptVerb::kChoose: {
      auto fits = [](const HeadlessControl& c) { return c.kind == ControlKind::kComboBox; };
      HeadlessControl* c = UsableControl(view, dialog, a, fits, "a combo box", why);
      if (c == nullptr) return 0;
      int32_t index = -1;
      if (a.index == kScriptByText) {
        for (size_t i = 0; i < c->items.size() && index < 0; ++i)
          if (c->items[i] == a.text) index = static_cast<int32_t>(i);
        if (index < 0) {
          *why = "combo box " + std::to_string(a.control) + " has no entry \"" + a.text + "\"";
          return 0;
        }
      } else {
        index = ResolveEntry(a.index, c->items.size());
        if (index < 0) {
          *why = NoEntry(a, a.index);
          return 0;
        }
      }
      HeadlessChooseComboEntry(view, dialog, a.control, index);
      return 1;
    }
    case ScriptVerb::kSelect:
    case ScriptVerb::kDoubleClick:
    case ScriptVerb::kDrag: {
      auto fits = [](const HeadlessControl& c) { return c.kind == ControlKind::kListBox; };
      HeadlessControl* c = UsableControl(view, dialog, a, fits, "a list box", why);
      if (c == nullptr) return 0;
      const size_t count = c->entries.size();
      // "last" of an empty list is nothing to click: a script written before the list was
      // known (the command line's, after reading a list file) may meet one.
      if (a.verb == ScriptVerb::kSelect && a.index == kScriptLast && count == 0) return 1;
      const int32_t index = ResolveEntry(a.index, count);
      if (index < 0) {
        *why = NoEntry(a, a.index);
        return 0;
      }
      if (a.verb == ScriptVerb::kDrag) {
        const int32_t target = a.target == kScriptLast ? -1 : ResolveEntry(a.target, count);
        if (a.target != kScriptLast && target < 0) {
          *why = NoEntry(a, a.target);
          return 0;
        }
        HeadlessDragListEntry(view, dialog, a.control, index, target);
        return 1;
      }
      HeadlessClickListEntry(view, dialog, a.control, index);
      if (a.verb == ScriptVerb::kDoubleClick)
        HeadlessSendCommand(view, dialog, a.control, kNotifyDoubleClick);
      return 1;
    }
    case ScriptVerb::kAnswerFiles:
    case ScriptVerb::kAnswerColour:
    case ScriptVerb::kAnswerPaste:
      return 1;  // the host's, taken by its requests
  }
  return 0;
}

bool IsOpen(HeadlessView* view, WindowId dialog) {
  const HeadlessWindow* w = HeadlessFindWindow(view, dialog);
  return w != nullptr && !w->ended;
}

}  // namespace

void AttachScriptPlayer(HeadlessView* view, ScriptPlayer* player) {
  player->next = 0;
  player->started = false;
  player->stopped = false;
  player->error.clear();
  player->messages = view->messages.size();
  view->driver = PlayScript;
  view->driver_user = player;
}

void PlayScript(HeadlessView* view, WindowId dialog, void* user) {
  auto* player = static_cast<ScriptPlayer*>(user);
  // A message shown since the last action (or, for the first dialog, while it started) was
  // answered with OK, and the person gives up.
  if (view->messages.size() != player->messages) player->stopped = true;
  if (!player->started) {
    player->started = true;
    if (!player->stopped && player->on_ready != nullptr &&
        !player->on_ready(player, dialog, player->ready_user))
      player->stopped = true;
  }
  const std::vector<ScriptAction>* actions =
      player->script != nullptr ? &player->script->actions : nullptr;
  while (actions != nullptr && !player->stopped && player->next < actions->size() &&
         IsOpen(view, dialog)) {
    const ScriptAction& a = (*actions)[player->next];
    if (IsHostAnswer(a.verb)) {
      ++player->next;
      continue;
    }
    const HeadlessWindow* named = FindNamedDialog(view, a);
    if (named == nullptr) {
      Fail(player, a, "dialog " + DialogName(a) + " is not open");
      return;
    }
    if (named->id != dialog) {
      // Only the dialog on top takes input while a modal dialog is open over another.
      Fail(player, a, "dialog " + DialogName(a) + " is behind another open dialog");
      return;
    }
    ++player->next;
    player->messages = view->messages.size();
    std::string why;
    if (!PlayAction(view, dialog, a, &why)) {
      Fail(player, a, why);
      return;
    }
    if (view->messages.size() != player->messages) player->stopped = true;
  }
}

}  // namespace segora
