// SPDX-License-Identifier: MIT
// What the studio remembers between runs, in "segora-studio.ini" beside the plug-in's own
// settings: the host's choices, the folder animations were last saved in, the recent pictures.
#pragma once

#include <QString>
#include <QStringList>
#include <vector>

namespace studio {

// "segora-studio.ini" in the plug-in's per-user folder ("Brightmoor Studio" under
// SEGORA_CONFIG_HOME, else XDG_CONFIG_HOME, else ~/.config).
[[nodiscard]] QString PreferencesPath();

// The folder Save as opens in: the last one saved to, else the user's pictures folder.
[[nodiscard]] QString SaveFolder();
void RememberSaveFolder(const QString& folder);

// The picture lists last opened (dropped, given on the command line, chosen with Open), newest
// first, at most kRecentLists of them.
inline constexpr int kRecentLists = 8;
[[nodiscard]] std::vector<QStringList> RecentPictureLists();
void RememberPictureList(const QStringList& files);

}  // namespace studio
