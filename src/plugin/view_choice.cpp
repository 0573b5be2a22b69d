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

bool HeadlessForced() {
  const char* wanted = std::getenv(kViewVariable);
  return wanted != nullptr && std::strcmp(wanted, "headless") == 0;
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
  const bool forced = HeadlessForced();
  toolkit_run_ = !forced;
  const View* toolkit = forced ? nullptr : StartToolkitRun();
  if (toolkit != nullptr) {
    SetCurrentView(toolkit);
    return;
  }
  own_headless_ = true;
  SetCurrentView(StartHeadless(forced));
}

PluginViewScope::~PluginViewScope() {
  SetCurrentView(previous_);
  if (toolkit_run_) EndToolkitRun();
  if (!own_headless_) return;
  const PluginHeadless& h = TheHeadless();
  if (!h.player.error.empty()) TellPerson(h, h.player.error.c_str());
}

}  // namespace segora
