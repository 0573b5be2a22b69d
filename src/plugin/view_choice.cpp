// SPDX-License-Identifier: MIT
// The plug-in's choice of view: the toolkit's when there is one and nothing forces headless,
// else the plug-in's own headless view playing the user script of the environment.
#include "plugin/view_choice.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/message_box.h"
#include "ui/headless/headless_view.h"
#include "ui/headless/script_player.h"
#include "ui/toolkit_view.h"

namespace segora {
namespace {

struct PluginHeadless {
  HeadlessView view;
  UserScript script;
  ScriptPlayer player;
  bool forced = false;
};

// Lives as long as the library and goes with it when a host unloads it; each run starts it
// afresh, and between runs it holds no block.
PluginHeadless& TheHeadless() {
  static PluginHeadless headless;
  return headless;
}

enum class WantedView { kAuto, kHeadless, kQt };

WantedView ViewWanted() {
  const char* wanted = std::getenv(kViewVariable);
  if (wanted != nullptr && std::strcmp(wanted, "headless") == 0) return WantedView::kHeadless;
  if (wanted != nullptr && std::strcmp(wanted, "qt") == 0) return WantedView::kQt;
  return WantedView::kAuto;
}

// The script the toolkit view plays, and how its play went.
struct ToolkitScript {
  UserScript script;
  std::string error;
  bool attached = false;
};

ToolkitScript& TheToolkitScript() {
  static ToolkitScript script;
  return script;
}

// Hands the environment's script to the toolkit view, which plays it as the person's input.
void AttachEnvironmentScript() {
  ToolkitScript& t = TheToolkitScript();
  t = ToolkitScript{};
  const char* path = std::getenv(kScriptVariable);
  if (path == nullptr || *path == '\0') return;
  // A view that takes no script (the Win32 dialogs) ignores the variable, file and all.
  t.attached = AttachViewScript(&t.script, &t.error) != 0;
  if (!t.attached) return;
  if (!ReadUserScriptFile(path, &t.script, &t.error)) {
    std::fprintf(stderr, "%s\n", t.error.c_str());
    t.error.clear();
    t.script = UserScript{};  // a script that does not parse plays nothing
  }
}

void TellPerson(const PluginHeadless& h, const char* text) {
  if (h.forced) {
    std::fprintf(stderr, "%s\n", text);
  } else {
    ShowPlatformMessage(text);
  }
}

void ShowHeadlessMessage(const HeadlessMessage& message, void* user) {
  TellPerson(*static_cast<PluginHeadless*>(user), message.text.c_str());
}

const View* StartHeadless(bool forced) {
  PluginHeadless& h = TheHeadless();
  h.view = HeadlessView{};
  h.script = UserScript{};
  h.player = ScriptPlayer{};
  h.forced = forced;
  h.view.on_message = ShowHeadlessMessage;
  h.view.on_message_user = &h;
  const char* path = std::getenv(kScriptVariable);
  if (path != nullptr && *path != '\0') {
    std::string error;
    if (!ReadUserScriptFile(path, &h.script, &error)) {
      TellPerson(h, error.c_str());
      h.script = UserScript{};  // a script that does not parse plays nothing
    }
  }
  h.player.script = &h.script;
  AttachScriptPlayer(&h.view, &h.player);
  return HeadlessViewOf(&h.view);
}

}  // namespace

PluginViewScope::PluginViewScope() : previous_(CurrentView()) {
  if (previous_ != nullptr) return;
  const WantedView wanted = ViewWanted();
  toolkit_run_ = wanted != WantedView::kHeadless;
  const View* toolkit = toolkit_run_ ? StartToolkitRun() : nullptr;
  if (toolkit != nullptr) {
    SetCurrentView(toolkit);
    own_toolkit_ = true;
    AttachEnvironmentScript();
    return;
  }
  if (wanted == WantedView::kQt)
    std::fprintf(stderr, "SEGORA_VIEW=qt: there is no Qt view to show the dialog with\n");
  own_headless_ = true;
  SetCurrentView(StartHeadless(wanted != WantedView::kAuto));
}

PluginViewScope::~PluginViewScope() {
  if (own_toolkit_) {
    ToolkitScript& t = TheToolkitScript();
    if (t.attached) (void)AttachViewScript(nullptr, nullptr);
    if (!t.error.empty()) std::fprintf(stderr, "%s\n", t.error.c_str());
    t = ToolkitScript{};
  }
  SetCurrentView(previous_);
  if (toolkit_run_) EndToolkitRun();
  if (!own_headless_) return;
  const PluginHeadless& h = TheHeadless();
  if (!h.player.error.empty()) TellPerson(h, h.player.error.c_str());
}

}  // namespace segora
