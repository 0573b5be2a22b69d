// SPDX-License-Identifier: MIT
// The studio's main window: its menus start the plug-in's dialog (empty, or with pictures
// opened, dropped or given on the command line), set the host's preferences (button look,
// capabilities) and open help; each finished task opens a player window.
#pragma once

#include <QMainWindow>
#include <QString>
#include <QStringList>
#include <vector>

#include "plugin_library.h"
#include "preferences.h"
#include "studio_host.h"

class QLabel;
class QMenu;

namespace studio {

class PlayerWindow;

// The picture files among paths (dropped URLs, arguments), in their order.
[[nodiscard]] QStringList PictureFiles(const QStringList& paths);

class StudioWindow : public QMainWindow {
 public:
  // plugin_path: the plug-in library; pictures: where the file chooser opens first.
  StudioWindow(const QString& plugin_path, const QString& pictures);

  // File > New animation: the plug-in's dialog; returns what PLUGIN16DoBuild returned.
  int32_t NewAnimation();
  // The dialog with files added to its list by its own Add, one at a time, in this order.
  int32_t NewAnimationWith(const QStringList& files);
  void EditPreferences();
  void ShowAbout();
  [[nodiscard]] const PluginLibrary& plugin() const { return plugin_; }
  [[nodiscard]] StudioHost& host() { return host_; }
  [[nodiscard]] HostChoices& choices() { return choices_; }
  // The player windows opened so far that are still open, oldest first.
  [[nodiscard]] std::vector<PlayerWindow*> players() const;
  // The last problem reported in the status bar.
  [[nodiscard]] QString status_text() const;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void SaveChoices() const;
  void FillRecentMenu();
  void ShowLoadProblem(const LoadProblem& problem);
  PluginLibrary plugin_;
  StudioHost host_;
  HostChoices choices_;
  QLabel* welcome_;
  QMenu* recent_ = nullptr;
  bool opened_ = false;
};

}  // namespace studio
