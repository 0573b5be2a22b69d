// SPDX-License-Identifier: MIT
// Plays a user script at the headless view's dialogs: each action as the person would do it, the
// modal dialogs an action opens played by the actions that follow, a message box or a wrong
// action ending the play with every dialog closed by its close box.
#pragma once

#include <cstddef>
#include <string>

#include "ui/headless/headless_view.h"
#include "ui/headless/user_script.h"

namespace segora {

struct ScriptPlayer;

// Called once, when the first dialog is open and before its first action: the embedding program
// may look at the dialog and stop the play (return 0), say for a check it can only make then.
using ScriptReadyHook = int (*)(ScriptPlayer* player, WindowId dialog, void* user);

struct ScriptPlayer {
  const UserScript* script = nullptr;
  ScriptReadyHook on_ready = nullptr;
  void* ready_user = nullptr;

  // How the play went.
  size_t next = 0;       // the next action to play
  bool started = false;  // the first dialog was reached
  bool stopped = false;  // a message, a wrong action or the ready hook ended the play
  std::string error;     // "script line N: why" for a wrong action, else empty
  size_t messages = 0;   // messages the view had recorded when the play began
};

// Makes view play the script: the player becomes the view's driver. The player and the script
// must outlive the dialogs the view runs.
void AttachScriptPlayer(HeadlessView* view, ScriptPlayer* player);

// The driver itself (a HeadlessDriver; user is the ScriptPlayer).
void PlayScript(HeadlessView* view, WindowId dialog, void* user);

}  // namespace segora
