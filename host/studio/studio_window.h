// SPDX-License-Identifier: MIT
// The studio's main window: its menus start the plug-in's dialog, set the host's preferences
// (button look, capabilities) and open help; each finished task opens a player window.
#pragma once

#include <QMainWindow>
#include <QString>
#include <vector>

#include "plugin_library.h"
#include "studio_host.h"

class QLabel;

namespace studio {

class PlayerWindow;

// Where the studio keeps its preferences: "segora-studio.ini" in the plug-in's per-user folder
// ("Brightmoor Studio" under SEGORA_CONFIG_HOME, else XDG_CONFIG_HOME, else ~/.config).
[[nodiscard]] QString PreferencesPath();

class StudioWindow : public QMainWindow {
 public:
  // plugin_path: the plug-in library; pictures: where the file chooser opens first.
  StudioWindow(const QString& plugin_path, const QString& pictures);

  // File > New animation: the plug-in's dialog; returns what PLUGIN16DoBuild returned.
  int32_t NewAnimation();
  void EditPreferences();
  [[nodiscard]] const PluginLibrary& plugin() const { return plugin_; }
  [[nodiscard]] StudioHost& host() { return host_; }
  [[nodiscard]] HostChoices& choices() { return choices_; }
  // The player windows opened so far that are still open, oldest first.
  [[nodiscard]] std::vector<PlayerWindow*> players() const;

 private:
  void SaveChoices() const;
  PluginLibrary plugin_;
  StudioHost host_;
  HostChoices choices_;
  QLabel* status_;
};

}  // namespace studio
