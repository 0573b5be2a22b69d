// SPDX-License-Identifier: MIT
// The studio's preferences file.
#include "preferences.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>
#include <cstdlib>

namespace studio {

// Keeps the last save folder and the recent picture lists in one INI file, whose path is worked
// out afresh from the environment on each call. Every function opens its own QSettings on that
// path, and the destructor of a writing one puts the changes on disk.
QString PreferencesPath() {
  QString base;
  const char* home = std::getenv("SEGORA_CONFIG_HOME");
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  // An empty variable counts as unset, and XDG_CONFIG_HOME counts only as an absolute path: "cfg"
  // falls through to ~/.config.
  if (home != nullptr && *home != '\0') {
    base = QString::fromUtf8(home);
  } else if (xdg != nullptr && xdg[0] == '/') {
    base = QString::fromUtf8(xdg);
  } else {
    base = QDir::homePath() + QStringLiteral("/.config");
  }
  return base + QStringLiteral("/Brightmoor Studio/segora-studio.ini");
}

QString SaveFolder() {
  const QSettings saved(PreferencesPath(), QSettings::IniFormat);
  const QString last = saved.value(QStringLiteral("SaveFolder")).toString();
  // The remembered folder may have been removed since, so it must still exist; the home folder is
  // the last resort.
  if (!last.isEmpty() && QDir(last).exists()) return last;
  const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
  return !pictures.isEmpty() && QDir(pictures).exists() ? pictures : QDir::homePath();
}

void RememberSaveFolder(const QString& folder) {
  QSettings saved(PreferencesPath(), QSettings::IniFormat);
  saved.setValue(QStringLiteral("SaveFolder"), folder);
}

std::vector<QStringList> RecentPictureLists() {
  QSettings saved(PreferencesPath(), QSettings::IniFormat);
  std::vector<QStringList> lists;
  const int n = saved.beginReadArray(QStringLiteral("RecentPictures"));
  for (int i = 0; i < n && i < kRecentLists; ++i) {
    saved.setArrayIndex(i);
    const QStringList files = saved.value(QStringLiteral("Files")).toStringList();
    // Empty entries are skipped, so fewer lists than the stored count may come back.
    if (!files.isEmpty()) lists.push_back(files);
  }
  saved.endArray();
  return lists;
}

void RememberPictureList(const QStringList& files) {
  if (files.isEmpty()) return;
  std::vector<QStringList> lists = RecentPictureLists();
  // Only a list with the same files in the same order is a duplicate. Remembering B when A, B, C
  // are stored gives B, A, C; a ninth list pushes out the oldest.
  std::erase(lists, files);
  lists.insert(lists.begin(), files);
  if (lists.size() > static_cast<size_t>(kRecentLists)) lists.resize(kRecentLists);
  QSettings saved(PreferencesPath(), QSettings::IniFormat);
  saved.beginWriteArray(QStringLiteral("RecentPictures"), static_cast<int>(lists.size()));
  for (int i = 0; i < static_cast<int>(lists.size()); ++i) {
    saved.setArrayIndex(i);
    saved.setValue(QStringLiteral("Files"), lists[static_cast<size_t>(i)]);
  }
  saved.endArray();
}

}  // namespace studio
