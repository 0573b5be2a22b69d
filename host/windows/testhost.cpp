// SPDX-License-Identifier: MIT
// segora-testhost.exe: a Windows host for the plug-in DLL. It loads the DLL with LoadLibrary as
// the host application does, answers every request like the Linux reference host (the same
// session code writes the frame folder, task.txt and trace.txt), and plays a user script
// through real window messages while the plug-in's modal dialogs run.
//
// Threads: the plug-in runs on the main thread (inside PLUGIN16DoBuild, in its modal loops). The
// script runs on a second thread that watches the dialogs and posts each action to a hidden
// window of the main thread, so every action is carried out on the dialogs' own thread, in
// order, by the modal loop that is running at that moment. An action that opens a modal dialog
// (a double-click, Advanced) stays on the main thread's stack until that dialog ends, while the
// next actions are carried out inside the new dialog's loop.
// clang-format off
#include <windows.h>  // first: the other system headers build on it
// clang-format on

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "host_lines.h"
#include "host_session.h"
#include "image_decode.h"
#include "resources/dialog_templates.h"
#include "ui/headless/user_script.h"
#include "ui/win32/win32_view.h"

namespace segora::testhost {
namespace {

using GetPluginParamsFn = int32_t(__stdcall*)(void* info, void* reserved);
using DoBuildFn = int32_t(__stdcall*)(uint32_t parent, void* context, void* reserved);

constexpr UINT kRunAction = WM_APP + 1;
constexpr UINT kReportPressed = WM_APP + 2;  // wparam: the button whose pressed bit is told
constexpr DWORD kWaitMs = 10000;             // `wait` and the first dialog
constexpr DWORD kClosingMs = 120000;         // closing everything after the script
constexpr int32_t kMessageBoxTextId = 101;

enum ActionState : int { kQueued = 0, kRunning = 1, kDone = 2 };

// A dialog by template number (1000) or by its caption.
struct DialogName {
  int32_t id = 0;
  std::string caption;  // used when not empty
};

// One thing the user does, in script order: an action of the script, or a line of the test
// host's own.
struct Step {
  int32_t line = 0;
  const ScriptAction* action = nullptr;
  const HostLine* host_line = nullptr;
  DialogName dialog;
};

struct Player {
  UserScript script;
  std::vector<HostLine> host_lines;
  std::vector<Step> steps;
  ScriptAnswers answers;
  DWORD ui_thread = 0;
  HWND pump = nullptr;
  std::unique_ptr<std::atomic<int>[]> states;
  std::atomic<HWND> running_dialog{nullptr};  // the dialog the running action acts on
  std::atomic<int> running_index{-1};         // the step running_dialog belongs to
  std::atomic<int> last_posted{-1};
  std::atomic<bool> ended{false};     // a message box or an error ended the script
  std::atomic<bool> finished{false};  // PLUGIN16DoBuild has returned
  std::atomic<bool> failed{false};    // a script error
  std::string message_snap;           // where the first message box shown is saved, when set
  HWND answered = nullptr;            // the message box last answered (it takes a moment to go)
};

Player g_player;

void Report(const std::string& text) {
  std::fprintf(stderr, "segora-testhost: %s\n", text.c_str());
  std::fflush(stderr);
}

// ---- Finding the plug-in's dialogs -----------------------------------------------------------

struct Search {
  const DialogName* name;  // nullptr: the active dialog (visible and enabled)
  HWND found;
  bool message_box = false;  // any message box, shown yet or not
};

int32_t TemplateOf(HWND window) {
  return static_cast<int32_t>(
      reinterpret_cast<intptr_t>(GetPropA(window, segora::win32::kTemplateProperty)));
}

bool IsOurDialog(HWND window) {
  return GetPropA(window, segora::win32::kTemplateProperty) != nullptr ||
         GetPropA(window, segora::win32::kMessageBoxProperty) != nullptr;
}

bool IsMessageBox(HWND window) {
  return window != nullptr && GetPropA(window, segora::win32::kMessageBoxProperty) != nullptr;
}

BOOL CALLBACK SearchWindow(HWND window, LPARAM param) {
  auto* search = reinterpret_cast<Search*>(param);
  if (search->message_box) {
    if (!IsMessageBox(window)) return TRUE;
    search->found = window;
    return FALSE;
  }
  if (!IsOurDialog(window) || !IsWindowVisible(window)) return TRUE;
  if (search->name == nullptr) {
    if (!IsWindowEnabled(window)) return TRUE;
  } else if (!search->name->caption.empty()) {
    char caption[512];
    GetWindowTextA(window, caption, sizeof caption);
    if (search->name->caption != caption) return TRUE;
  } else if (TemplateOf(window) != search->name->id || IsMessageBox(window)) {
    return TRUE;
  }
  search->found = window;  // windows come topmost first
  return FALSE;
}

HWND FindDialog(DWORD thread, const DialogName* name) {
  Search search{name, nullptr};
  EnumThreadWindows(thread, SearchWindow, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

HWND ActiveDialog(DWORD thread) {
  return FindDialog(thread, nullptr);
}

// A message box of the plug-in, also one that its modal loop has not shown yet (it shows the
// box once the messages waiting have been handled).
HWND AnyMessageBox(DWORD thread) {
  Search search{nullptr, nullptr, true};
  EnumThreadWindows(thread, SearchWindow, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

std::string Describe(const DialogName& name) {
  return name.caption.empty() ? std::to_string(name.id) : "\"" + name.caption + "\"";
}

int SaveSnapshot(HWND dialog, const std::string& path, std::string* why);

// A message box is answered with OK, and ends the script.
void AnswerMessageBox(Player& p, HWND box) {
  p.ended = true;
  if (box == p.answered) return;
  p.answered = box;
  if (!p.message_snap.empty()) {
    std::string why;
    if (!SaveSnapshot(box, p.message_snap, &why)) Report(why);
    p.message_snap.clear();
  }
  char text[1024];
  GetDlgItemTextA(box, kMessageBoxTextId, text, sizeof text);
  Report(std::string("message: ") + text);
  PostMessageA(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(box, IDOK)));
}

// ---- Actions, carried out on the dialogs' thread ------------------------------------------------

void SendMouse(HWND window, UINT message, WPARAM keys, POINT point) {
  SendMessageA(window, message, keys,
               MAKELPARAM(static_cast<WORD>(point.x), static_cast<WORD>(point.y)));
}

// The middle of a list entry, scrolled into view first as a user would.
int EntryPoint(HWND list, int32_t index, POINT* point) {
  RECT client;
  RECT item;
  GetClientRect(list, &client);
  if (SendMessageA(list, LB_GETITEMRECT, static_cast<WPARAM>(index),
                   reinterpret_cast<LPARAM>(&item)) == LB_ERR)
    return 0;
  if (item.top < 0 || item.bottom > client.bottom) {
    SendMessageA(list, LB_SETTOPINDEX, static_cast<WPARAM>(index), 0);
    SendMessageA(list, LB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
  }
  *point = {(item.left + item.right) / 2, (item.top + item.bottom) / 2};
  return 1;
}

int ResolveEntry(HWND list, int32_t wanted, int32_t* index, std::string* why) {
  const LRESULT count = SendMessageA(list, LB_GETCOUNT, 0, 0);
  *index = wanted == kScriptLast ? static_cast<int32_t>(count) - 1 : wanted;
  if (*index < 0 || *index >= count) {
    *why = "the list has no entry " +
           (wanted == kScriptLast ? std::string("last") : std::to_string(wanted));
    return 0;
  }
  return 1;
}

int ClickButton(HWND control) {
  SendMessageA(control, BM_CLICK, 0, 0);
  return 1;
}

// The pressed bit of a button in the host's look, as its look is drawn from it: "1" or "0".
const char* PressedBit(HWND button) {
  return GetPropA(button, segora::win32::kPressedProperty) != nullptr ? "1" : "0";
}

// Pressed on the button, moved off it and released there, as the mouse does; the pressed bit
// after each of the three is told.
int DragOffButton(HWND control) {
  RECT client;
  GetClientRect(control, &client);
  const POINT in{client.right / 2, client.bottom / 2};
  const POINT off{client.right + 40, client.bottom / 2};
  SendMouse(control, WM_LBUTTONDOWN, MK_LBUTTON, in);
  const std::string down = PressedBit(control);
  SendMouse(control, WM_MOUSEMOVE, MK_LBUTTON, off);
  const std::string moved = PressedBit(control);
  SendMouse(control, WM_LBUTTONUP, 0, off);
  Report("pressed bit of control " + std::to_string(GetDlgCtrlID(control)) + ": down " + down +
         ", moved off " + moved + ", up " + PressedBit(control));
  return 1;
}

struct VirtualKey {
  ModelKey key;
  WPARAM code;
};

constexpr VirtualKey kVirtualKeys[] = {
    {ModelKey::kEnter, VK_RETURN}, {ModelKey::kEscape, VK_ESCAPE}, {ModelKey::kTab, VK_TAB},
    {ModelKey::kSpace, VK_SPACE},  {ModelKey::kUp, VK_UP},         {ModelKey::kDown, VK_DOWN},
};

// A key pressed and released at the window with the focus: posted, so that the dialog's own
// loop hands it to the dialog manager as it does the keyboard's.
int PressKey(HWND dialog, const ScriptAction& a) {
  HWND focus = GetFocus();
  HWND target = focus != nullptr && (focus == dialog || IsChild(dialog, focus)) ? focus : dialog;
  for (const VirtualKey& k : kVirtualKeys) {
    if (static_cast<int32_t>(k.key) != a.index) continue;
    PostMessageA(target, WM_KEYDOWN, k.code, 1);
    if (k.key == ModelKey::kSpace) {
      PostMessageA(target, WM_CHAR, ' ', 1);
      // Told while Space is held: the queue hands the messages over in this order.
      PostMessageA(g_player.pump, kReportPressed, reinterpret_cast<WPARAM>(target), 0);
    }
    PostMessageA(target, WM_KEYUP, k.code, static_cast<LPARAM>(0xC0000001u));
  }
  return 1;
}

bool HasClass(HWND window, const char* name) {
  char text[32];
  return GetClassNameA(window, text, sizeof text) > 0 && lstrcmpiA(text, name) == 0;
}

// The window class an action's control must have, and what the user would call it.
struct ControlNeed {
  const char* window_class;
  const char* kind_name;
};

ControlNeed NeedOf(ScriptVerb verb) {
  switch (verb) {
    case ScriptVerb::kClick:
    case ScriptVerb::kCheck:
    case ScriptVerb::kDragOff:
      return {"Button", "a button"};
    case ScriptVerb::kType:
      return {"Edit", "an edit"};
    case ScriptVerb::kChoose:
      return {"ComboBox", "a combo box"};
    default:
      return {"ListBox", "a list box"};
  }
}

// A person can act only on a control of the right kind that is shown and enabled.
int UsableControl(HWND control, const ScriptAction& a, const std::string& name, std::string* why) {
  const ControlNeed need = NeedOf(a.verb);
  if (!HasClass(control, need.window_class)) {
    *why = name + " is not " + need.kind_name;
  } else if (a.verb == ScriptVerb::kCheck &&
             (GetWindowLongA(control, GWL_STYLE) & BS_TYPEMASK) != BS_AUTOCHECKBOX) {
    *why = name + " is not a check box";
  } else if (!IsWindowVisible(control)) {
    *why = name + " is hidden";
  } else if (!IsWindowEnabled(control)) {
    *why = name + " is disabled";
  } else {
    return 1;
  }
  return 0;
}

int ChooseEntry(HWND combo, const ScriptAction& a, std::string* why) {
  LRESULT index = a.index;
  if (a.index == kScriptByText) {
    index = SendMessageA(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                         reinterpret_cast<LPARAM>(a.text.c_str()));
    if (index == CB_ERR) {
      *why = "the combo box has no entry \"" + a.text + "\"";
      return 0;
    }
  } else if (index >= SendMessageA(combo, CB_GETCOUNT, 0, 0)) {
    *why = "the combo box has no entry " + std::to_string(a.index);
    return 0;
  }
  // Opening the list, picking, closing it: the dialog hears the close-up.
  SendMessageA(combo, CB_SHOWDROPDOWN, TRUE, 0);
  SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
  SendMessageA(combo, CB_SHOWDROPDOWN, FALSE, 0);
  return 1;
}

int DragEntry(HWND list, const ScriptAction& a, std::string* why) {
  int32_t from = 0;
  if (!ResolveEntry(list, a.index, &from, why)) return 0;
  POINT source;
  EntryPoint(list, from, &source);
  POINT target;
  if (a.target == kScriptLast) {
    // Just below the last entry (still inside the list where it has room).
    const LRESULT count = SendMessageA(list, LB_GETCOUNT, 0, 0);
    const LRESULT top = SendMessageA(list, LB_GETTOPINDEX, 0, 0);
    const LRESULT height = SendMessageA(list, LB_GETITEMHEIGHT, 0, 0);
    RECT client;
    GetClientRect(list, &client);
    target = {client.right / 2, static_cast<LONG>((count - top) * height + 1)};
  } else {
    int32_t to = 0;
    if (!ResolveEntry(list, a.target, &to, why)) return 0;
    if (!EntryPoint(list, to, &target)) return 0;
    // The source may have scrolled away while the target came into view.
    RECT item;
    SendMessageA(list, LB_GETITEMRECT, static_cast<WPARAM>(from), reinterpret_cast<LPARAM>(&item));
    source = {(item.left + item.right) / 2, (item.top + item.bottom) / 2};
  }
  const POINT middle{(source.x + target.x) / 2, (source.y + target.y) / 2};
  SendMouse(list, WM_LBUTTONDOWN, MK_LBUTTON, source);
  SendMouse(list, WM_MOUSEMOVE, MK_LBUTTON, middle);
  SendMouse(list, WM_MOUSEMOVE, MK_LBUTTON, target);
  SendMouse(list, WM_LBUTTONUP, 0, target);
  return 1;
}

// Saves what the dialog shows (frame and caption included) as a 24-bit BMP file.
int SaveSnapshot(HWND dialog, const std::string& path, std::string* why) {
  // Shown as the active window, as a user sees the dialog in front of them.
  if (GetWindowThreadProcessId(dialog, nullptr) == GetCurrentThreadId()) {
    SetForegroundWindow(dialog);
    SetActiveWindow(dialog);
  }
  RedrawWindow(dialog, nullptr, nullptr,
               RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
  RECT r;
  GetWindowRect(dialog, &r);
  const int width = r.right - r.left;
  const int height = r.bottom - r.top;
  HDC window_dc = GetWindowDC(dialog);
  HDC memory = CreateCompatibleDC(window_dc);
  HBITMAP bitmap = CreateCompatibleBitmap(window_dc, width, height);
  HGDIOBJ previous = SelectObject(memory, bitmap);
  BitBlt(memory, 0, 0, width, height, window_dc, 0, 0, SRCCOPY);
  SelectObject(memory, previous);
  BITMAPINFOHEADER info{};
  info.biSize = sizeof info;
  info.biWidth = width;
  info.biHeight = height;
  info.biPlanes = 1;
  info.biBitCount = 24;
  info.biCompression = BI_RGB;
  const size_t row = (static_cast<size_t>(width) * 3 + 3) & ~size_t{3};
  std::vector<uint8_t> pixels(row * static_cast<size_t>(height));
  GetDIBits(memory, bitmap, 0, static_cast<UINT>(height), pixels.data(),
            reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(dialog, window_dc);
  BITMAPFILEHEADER file{};
  file.bfType = 0x4D42;
  file.bfOffBits = sizeof file + sizeof info;
  file.bfSize = static_cast<DWORD>(file.bfOffBits + pixels.size());
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(&file), sizeof file);
  out.write(reinterpret_cast<const char*>(&info), sizeof info);
  out.write(reinterpret_cast<const char*>(pixels.data()),
            static_cast<std::streamsize>(pixels.size()));
  if (!out) {
    *why = "cannot write " + path;
    return 0;
  }
  return 1;
}

const DialogTemplate* TemplateOfDialog(HWND dialog) {
  if (IsMessageBox(dialog)) return &kMessageBoxTemplate;
  static const DialogTemplate* const kTemplates[] = {&kMainDialogTemplate, &kOverrideDialogTemplate,
                                                     &kAdvancedDialogTemplate, &kAboutBoxTemplate};
  for (const DialogTemplate* t : kTemplates)
    if (t->id == TemplateOf(dialog)) return t;
  return nullptr;
}

std::string RectText(const RECT& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + " " +
         std::to_string(r.right - r.left) + "x" + std::to_string(r.bottom - r.top);
}

// Every addressed control of the template at its place in dialog units, as the dialog's font
// makes them pixels; the client area the dialog's size. A combo box's height is its list's, so
// only its top, left and width are checked; the emblem sizes itself to its pictures.
int CheckLayout(HWND dialog, std::string* why) {
  const DialogTemplate* t = TemplateOfDialog(dialog);
  if (t == nullptr) {
    *why = "the dialog has no template of ours";
    return 0;
  }
  RECT wanted{0, 0, t->width, t->height};
  MapDialogRect(dialog, &wanted);
  RECT client;
  GetClientRect(dialog, &client);
  if (client.right != wanted.right || client.bottom != wanted.bottom) {
    *why = "client area " + RectText(client) + ", the template gives " + RectText(wanted);
    return 0;
  }
  for (int32_t i = 0; i < t->control_count; ++i) {
    const ControlTemplate& c = t->controls[i];
    if (c.id <= 0) continue;
    HWND control = GetDlgItem(dialog, c.id);
    if (control == nullptr) {
      *why = "control " + std::to_string(c.id) + " is missing";
      return 0;
    }
    wanted = {c.x, c.y, c.x + c.width, c.y + c.height};
    MapDialogRect(dialog, &wanted);
    RECT actual;
    GetWindowRect(control, &actual);
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&actual), 2);
    const bool emblem = (t->id == kMainDialogTemplate.id && c.id == kMainEmblem) ||
                        (t->id == kAboutBoxTemplate.id && c.id == kAboutEmblem);
    bool same = actual.left == wanted.left && actual.top == wanted.top;
    if (!emblem) same = same && actual.right == wanted.right;
    if (!emblem && c.kind != ControlKind::kComboBox) same = same && actual.bottom == wanted.bottom;
    if (!same) {
      *why = "control " + std::to_string(c.id) + " is at " + RectText(actual) +
             ", the template gives " + RectText(wanted);
      return 0;
    }
  }
  return 1;
}

int Perform(Player& p, int index, const Step& step, std::string* why) {
  HWND dialog = FindDialog(GetCurrentThreadId(), &step.dialog);
  if (dialog == nullptr) {
    *why = "no dialog " + Describe(step.dialog) + " is open";
    return 0;
  }
  p.running_dialog = dialog;
  p.running_index = index;
  if (step.host_line != nullptr) {
    return step.host_line->kind == HostLineKind::kSnap
               ? SaveSnapshot(dialog, step.host_line->path, why)
               : CheckLayout(dialog, why);
  }
  const ScriptAction& a = *step.action;
  if (a.verb == ScriptVerb::kClose) {
    SendMessageA(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
    return 1;
  }
  if (a.verb == ScriptVerb::kKey) return PressKey(dialog, a);
  HWND control = a.control == 0 ? dialog : GetDlgItem(dialog, a.control);
  const std::string name =
      "control " + std::to_string(a.control) + " of dialog " + Describe(step.dialog);
  if (control == nullptr) {
    *why = "there is no " + name;
    return 0;
  }
  if (!UsableControl(control, a, name, why)) return 0;
  int32_t entry = 0;
  POINT point{0, 0};
  switch (a.verb) {
    case ScriptVerb::kClick:
      return ClickButton(control);
    case ScriptVerb::kCheck:
      if ((SendMessageA(control, BM_GETCHECK, 0, 0) == BST_CHECKED) != (a.index == 1))
        ClickButton(control);
      return 1;
    case ScriptVerb::kType:
      // A person clicks into the edit before typing: the keys that follow go to it.
      SetFocus(control);
      SendMessageA(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(a.text.c_str()));
      return 1;
    case ScriptVerb::kChoose:
      return ChooseEntry(control, a, why);
    case ScriptVerb::kSelect:
      if (!ResolveEntry(control, a.index, &entry, why) || !EntryPoint(control, entry, &point))
        return 0;
      SendMouse(control, WM_LBUTTONDOWN, MK_LBUTTON, point);
      SendMouse(control, WM_LBUTTONUP, 0, point);
      return 1;
    case ScriptVerb::kDoubleClick:
      if (!ResolveEntry(control, a.index, &entry, why) || !EntryPoint(control, entry, &point))
        return 0;
      SendMouse(control, WM_LBUTTONDOWN, MK_LBUTTON, point);
      SendMouse(control, WM_LBUTTONUP, 0, point);
      SendMouse(control, WM_LBUTTONDBLCLK, MK_LBUTTON, point);
      SendMouse(control, WM_LBUTTONUP, 0, point);
      return 1;
    case ScriptVerb::kDrag:
      return DragEntry(control, a, why);
    case ScriptVerb::kDragOff:
      return DragOffButton(control);
    default:
      return 1;
  }
}

void Fail(Player& p, const Step& step, const std::string& why) {
  Report("script line " + std::to_string(step.line) + ": " + why);
  p.failed = true;
  p.ended = true;
}

LRESULT CALLBACK PumpProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == kReportPressed) {
    HWND button = reinterpret_cast<HWND>(wparam);
    if (IsWindow(button) && HasClass(button, "Button")) {
      Report("pressed bit of control " + std::to_string(GetDlgCtrlID(button)) +
             " while Space is held: " + PressedBit(button));
    }
    return 0;
  }
  if (message != kRunAction) return DefWindowProcA(window, message, wparam, lparam);
  Player& p = g_player;
  const size_t index = wparam;
  p.states[index] = kRunning;
  // A message box that came up meanwhile has ended the script; nothing more is done.
  if (!p.ended && AnyMessageBox(GetCurrentThreadId()) == nullptr) {
    std::string why;
    if (!Perform(p, static_cast<int>(index), p.steps[index], &why)) Fail(p, p.steps[index], why);
  }
  p.states[index] = kDone;
  return 0;
}

// ---- The script thread
// ---------------------------------------------------------------------------

// True while the action last posted runs on the dialog it acts on (a build, say): the dialog is
// busy, not waiting for its user.
bool Busy(Player& p, HWND active) {
  const int last = p.last_posted;
  return last >= 0 && p.states[last] == kRunning &&
         (p.running_index != last || p.running_dialog.load() == active);
}

bool WaitForDialog(Player& p, const DialogName& name) {
  const DWORD start = GetTickCount();
  while (GetTickCount() - start < kWaitMs && !p.finished) {
    if (FindDialog(p.ui_thread, &name) != nullptr) return true;
    HWND active = ActiveDialog(p.ui_thread);
    if (IsMessageBox(active) && !Busy(p, active)) return false;
    Sleep(5);
  }
  return false;
}

void PlayActions(Player& p) {
  for (size_t i = 0; i < p.steps.size() && !p.ended && !p.finished; ++i) {
    const Step& step = p.steps[i];
    HWND active = ActiveDialog(p.ui_thread);
    if (IsMessageBox(active)) {
      AnswerMessageBox(p, active);
      return;
    }
    if (step.action != nullptr && step.action->verb == ScriptVerb::kWait) {
      if (!WaitForDialog(p, step.dialog)) {
        if (IsMessageBox(ActiveDialog(p.ui_thread))) continue;  // answered at the next turn
        Fail(p, step, "dialog " + Describe(step.dialog) + " did not open");
      }
      continue;
    }
    p.last_posted = static_cast<int>(i);
    PostMessageA(p.pump, kRunAction, i, 0);
    // Until the action is done, or it waits in a modal dialog it opened, or a message came up.
    while (p.states[i] != kDone && !p.finished) {
      active = ActiveDialog(p.ui_thread);
      if (p.states[i] == kRunning && p.running_index == static_cast<int>(i) && active != nullptr &&
          active != p.running_dialog.load()) {
        if (IsMessageBox(active)) AnswerMessageBox(p, active);
        break;
      }
      Sleep(2);
    }
  }
}

// When the script has run out (or ended), every dialog still open is closed by its close box,
// and messages are answered with OK.
void CloseEverything(Player& p) {
  const DWORD start = GetTickCount();
  HWND asked = nullptr;
  while (!p.finished && GetTickCount() - start < kClosingMs) {
    HWND active = ActiveDialog(p.ui_thread);
    if (active != nullptr && active != asked) {
      if (IsMessageBox(active)) {
        AnswerMessageBox(p, active);
      } else if (!Busy(p, active)) {
        PostMessageA(active, WM_SYSCOMMAND, SC_CLOSE, 0);
        asked = active;
      }
    }
    Sleep(5);
  }
}

DWORD WINAPI ScriptThread(void* param) {
  Player& p = *static_cast<Player*>(param);
  const DWORD start = GetTickCount();
  while (ActiveDialog(p.ui_thread) == nullptr && !p.finished && GetTickCount() - start < kWaitMs)
    Sleep(5);
  PlayActions(p);
  CloseEverything(p);
  return 0;
}

// ---- What the main dialog leaves ---------------------------------------------------------------

constexpr int32_t kMainList = 113;

// Seen before the dialog's own procedure: the main dialog going away tells its list's caret and
// selection as they stood when the dialog ended.
LRESULT CALLBACK WatchDialogs(int code, WPARAM wparam, LPARAM lparam) {
  const auto* message = reinterpret_cast<const CWPSTRUCT*>(lparam);
  if (code == HC_ACTION && message->message == WM_DESTROY &&
      TemplateOf(message->hwnd) == kMainDialogTemplate.id && !IsMessageBox(message->hwnd)) {
    HWND list = GetDlgItem(message->hwnd, kMainList);
    if (list != nullptr) {
      Report("list at close: caret " +
             std::to_string(static_cast<int>(SendMessageA(list, LB_GETCARETINDEX, 0, 0))) +
             " selection " +
             std::to_string(static_cast<int>(SendMessageA(list, LB_GETCURSEL, 0, 0))));
    }
  }
  return CallNextHookEx(nullptr, code, wparam, lparam);
}

// ---- The host's side of the requests -----------------------------------------------------------

int32_t AnswerChooseFiles(Player& p, intptr_t data) {
  const ScriptAction* answer = TakeScriptAnswer(&p.answers, ScriptVerb::kAnswerFiles);
  if (answer == nullptr) return 0;
  return FillFileListAnswer(*answer, reinterpret_cast<char*>(data), kFileListBufferSize);
}

int32_t TestHostCallback(TaskRecord* task, int32_t code, int32_t value, intptr_t data) {
  Player& p = g_player;
  // Choosing files is the scripted user's part, not the host's work: it stays out of the
  // trace, as in the Linux reference host's command line.
  if (code == kChooseFiles) return AnswerChooseFiles(p, data);
  // Everything else is traced and answered by the reference host; the script then answers
  // the services the reference host leaves to its user.
  const int32_t result = host::ReferenceHostCallback(task, code, value, data);
  switch (code) {
    case kChooseColour: {
      const ScriptAction* answer = TakeScriptAnswer(&p.answers, ScriptVerb::kAnswerColour);
      auto* request = reinterpret_cast<ColourRequest*>(data);
      if (answer == nullptr || answer->cancelled || request == nullptr) return 0;
      request->colour = answer->colour;
      return 1;
    }
    case kPasteImage: {
      const ScriptAction* answer = TakeScriptAnswer(&p.answers, ScriptVerb::kAnswerPaste);
      if (answer == nullptr || answer->cancelled || answer->texts.empty()) return 0;
      OwnedBlock image(host::ReadImageFile(answer->texts[0].c_str()));
      return image && ValidateHostImage(image.get()) ? static_cast<int32_t>(image.release()) : 0;
    }
    case kOpenHelp:
      Report(std::string("help: ") + reinterpret_cast<const char*>(data));
      return 1;
    default:
      return result;
  }
}

// ---- Start ------------------------------------------------------------------------------------

// The user's steps in script order: the script's actions (the host's answers aside) and the
// test host's own lines between them.
void MakeSteps(Player* p) {
  size_t next = 0;
  auto add_host_lines_before = [&](int32_t line) {
    for (; next < p->host_lines.size() && p->host_lines[next].line < line; ++next) {
      const HostLine& h = p->host_lines[next];
      p->steps.push_back({h.line, nullptr, &h, {h.dialog_id, h.dialog_caption}});
    }
  };
  for (const ScriptAction& a : p->script.actions) {
    if (IsHostAnswer(a.verb)) continue;
    add_host_lines_before(a.line);
    p->steps.push_back({a.line, &a, nullptr, {a.dialog_id, a.dialog_caption}});
  }
  add_host_lines_before(INT32_MAX);
}

bool ScriptPastes(const UserScript& script) {
  for (const ScriptAction& a : script.actions)
    if (a.verb == ScriptVerb::kAnswerPaste) return true;
  return false;
}

struct Options {
  std::string dll = "segora3.dll";
  std::string script;
  std::string output;
  std::string config;
  std::string ini;
  int32_t look = 0;
  int32_t capabilities = kCapSupercompress | kCapTrueColour;
  bool refuse_create = false;
  int refuse_add = -1;
  std::string message_snap;
  std::string trace_copy;
};

const char kUsage[] =
    "usage: segora-testhost --script FILE --output FOLDER [--dll FILE] [--config FOLDER]\n"
    "                       [--ini FILE] [--look N] [--caps N] [--refuse-create]\n"
    "                       [--refuse-add K] [--message-snap FILE] [--trace-copy FILE]\n";

int ParseOptions(int argc, char** argv, Options* o) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const bool has_value = i + 1 < argc;
    if (a == "--refuse-create") {
      o->refuse_create = true;
    } else if (!has_value) {
      return 0;
    } else if (a == "--dll") {
      o->dll = argv[++i];
    } else if (a == "--script") {
      o->script = argv[++i];
    } else if (a == "--output") {
      o->output = argv[++i];
    } else if (a == "--config") {
      o->config = argv[++i];
    } else if (a == "--ini") {
      o->ini = argv[++i];
    } else if (a == "--look") {
      o->look = std::atoi(argv[++i]);
    } else if (a == "--caps") {
      o->capabilities = std::atoi(argv[++i]);
    } else if (a == "--message-snap") {
      o->message_snap = argv[++i];
    } else if (a == "--refuse-add") {
      o->refuse_add = std::atoi(argv[++i]);
    } else if (a == "--trace-copy") {
      o->trace_copy = argv[++i];
    } else {
      return 0;
    }
  }
  return !o->script.empty() && !o->output.empty();
}

int ReadWholeFile(const std::string& path, std::string* text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return 0;
  std::ostringstream s;
  s << in.rdbuf();
  *text = s.str();
  return 1;
}

// The plug-in's application-data folder for this run: the given folder (made if need be), with
// the settings file to start from copied into its "Brightmoor Studio" folder.
int PrepareConfig(const Options& o) {
  if (o.config.empty()) return 1;
  char full[MAX_PATH];
  if (GetFullPathNameA(o.config.c_str(), sizeof full, full, nullptr) == 0) return 0;
  CreateDirectoryA(full, nullptr);
  const std::string folder = std::string(full) + "\\Brightmoor Studio";
  CreateDirectoryA(folder.c_str(), nullptr);
  if (!o.ini.empty() && !CopyFileA(o.ini.c_str(), (folder + "\\SGRWIPE3.INI").c_str(), FALSE))
    return 0;
  const std::string variable = std::string("SEGORA_CONFIG_HOME=") + full;
  return _putenv(variable.c_str()) == 0 ? 1 : 0;
}

// A host whose script pastes pictures has one on the clipboard, so that the plug-in's query of
// the clipboard's formats finds a device-independent bitmap there (the host answers the paste
// itself, from the script).
void OfferClipboardPicture(HWND owner) {
  if (!OpenClipboard(owner)) return;
  EmptyClipboard();
  const BITMAPINFOHEADER header{sizeof header, 1, 1, 1, 24, BI_RGB, 4, 0, 0, 0, 0};
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof header + 4);
  if (void* bytes = block ? GlobalLock(block) : nullptr) {
    std::memcpy(bytes, &header, sizeof header);
    GlobalUnlock(block);
    if (SetClipboardData(CF_DIB, block) == nullptr) GlobalFree(block);
  }
  CloseClipboard();
}

HWND CreateHostWindows(HWND* pump) {
  WNDCLASSA main{};
  main.lpfnWndProc = DefWindowProcA;
  main.hInstance = GetModuleHandleA(nullptr);
  main.lpszClassName = "SegoraTestHost";
  main.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_APPWORKSPACE + 1);
  RegisterClassA(&main);
  WNDCLASSA script{};
  script.lpfnWndProc = PumpProc;
  script.hInstance = main.hInstance;
  script.lpszClassName = "SegoraTestHostScript";
  RegisterClassA(&script);
  *pump = CreateWindowA("SegoraTestHostScript", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                        main.hInstance, nullptr);
  HWND host = CreateWindowA("SegoraTestHost", "Segora test host", WS_OVERLAPPEDWINDOW, 0, 0, 320,
                            120, nullptr, nullptr, main.hInstance, nullptr);
  ShowWindow(host, SW_SHOWNORMAL);
  return host;
}

int Run(int argc, char** argv) {
  Options o;
  if (!ParseOptions(argc, argv, &o)) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  Player& p = g_player;
  std::string text;
  std::string error;
  if (!ReadWholeFile(o.script, &text)) {
    Report("cannot read " + o.script);
    return 2;
  }
  if (!TakeHostLines(&text, &p.host_lines, &error) || !ParseUserScript(text, &p.script, &error)) {
    Report("script " + error);
    return 2;
  }
  p.answers.script = &p.script;
  MakeSteps(&p);
  if (!PrepareConfig(o)) {
    Report("cannot prepare the configuration folder " + o.config);
    return 2;
  }
  HMODULE plugin = LoadLibraryA(o.dll.c_str());
  auto* get_params = plugin ? reinterpret_cast<GetPluginParamsFn>(reinterpret_cast<void*>(
                                  GetProcAddress(plugin, "PLUGIN16GetPluginParams")))
                            : nullptr;
  auto* do_build = plugin ? reinterpret_cast<DoBuildFn>(
                                reinterpret_cast<void*>(GetProcAddress(plugin, "PLUGIN16DoBuild")))
                          : nullptr;
  if (get_params == nullptr || do_build == nullptr) {
    Report("cannot load the plug-in " + o.dll);
    return 2;
  }
  std::vector<uint8_t> info(1024, 0xCD);
  const uint32_t info_size = static_cast<uint32_t>(info.size());
  std::memcpy(info.data(), &info_size, sizeof info_size);
  get_params(info.data(), nullptr);
  Report("loaded " + std::string(reinterpret_cast<const char*>(info.data() + 8)));

  p.message_snap = o.message_snap;
  p.states = std::make_unique<std::atomic<int>[]>(p.steps.size() + 1);
  p.ui_thread = GetCurrentThreadId();
  HWND host_window = CreateHostWindows(&p.pump);

  const bool pastes = ScriptPastes(p.script);
  if (pastes) OfferClipboardPicture(host_window);

  host::HostSession session;
  session.output_kind = host::OutputKindForPath(o.output);
  session.output_path = o.output;
  session.refuse_create = o.refuse_create;
  session.refuse_add_image = o.refuse_add;
  // A run that makes no task leaves no output folder, so its requests are read from here.
  session.trace_copy = o.trace_copy;
  host::BeginHostSession(&session);
  HostContext context = host::MakeHostContext(static_cast<uint8_t>(o.capabilities));
  context.callback = TestHostCallback;
  context.button_look = o.look;

  HHOOK watch = SetWindowsHookExA(WH_CALLWNDPROC, WatchDialogs, nullptr, GetCurrentThreadId());
  HANDLE thread = CreateThread(nullptr, 0, ScriptThread, &p, 0, nullptr);
  const int32_t result =
      do_build(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(host_window)), &context, nullptr);
  if (watch != nullptr) UnhookWindowsHookEx(watch);
  p.finished = true;
  WaitForSingleObject(thread, 15000);
  CloseHandle(thread);
  const int trace_written = host::EndHostSession();
  // The picture offered was for this run only.
  if (pastes && OpenClipboard(host_window)) {
    EmptyClipboard();
    CloseClipboard();
  }
  DestroyWindow(host_window);
  DestroyWindow(p.pump);
  Report("PLUGIN16DoBuild returned " + std::to_string(result) + "; " +
         std::to_string(session.tasks_completed) + " task(s) completed");
  if (!trace_written) Report("cannot write the trace to " + o.trace_copy);
  return p.failed || !trace_written ? 1 : 0;
}

}  // namespace
}  // namespace segora::testhost

int main(int argc, char** argv) {
  return segora::testhost::Run(argc, argv);
}
