// SPDX-License-Identifier: MIT
// A standard key of the desktop, or the usual keys where the platform's theme gives none (a
// bare session, Qt's offscreen platform): Ctrl+S must save wherever the studio runs.
#pragma once

#include <QKeySequence>
#include <QList>

namespace studio {

[[nodiscard]] inline QList<QKeySequence> StandardKeys(QKeySequence::StandardKey key,
                                                      const QKeySequence& usual) {
  QList<QKeySequence> keys = QKeySequence::keyBindings(key);
  if (!keys.contains(usual)) keys.push_back(usual);
  return keys;
}

}  // namespace studio
