// SPDX-License-Identifier: MIT
// The document window of a finished task: it plays the animation with its delays, looping, shows
// its frame count, size and bytes, and saves it as a GIF or WebP file.
#pragma once

#include <QImage>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "studio_host.h"

class QLabel;
class QTimer;
class QPushButton;

namespace studio {

// The frames as a viewer shows them: each one drawn over the one before, its transparent pixels
// keeping what was there.
[[nodiscard]] std::vector<QImage> ComposeFrames(const Animation& animation);

// Writes the animation to path (.gif or .webp) with the reference host's writers. 1 on
// success; 0 with *error set.
[[nodiscard]] int SaveAnimation(const Animation& animation, const std::string& path,
                                std::string* error);

class PlayerWindow : public QWidget {
 public:
  PlayerWindow(std::unique_ptr<Animation> animation, QWidget* parent);
  ~PlayerWindow() override;

  [[nodiscard]] const Animation& animation() const { return *animation_; }
  [[nodiscard]] int current_frame() const { return current_; }
  void SetPlaying(bool playing);
  [[nodiscard]] bool playing() const { return playing_; }
  // Asks for a file name and saves.
  void SaveAs();

 private:
  void ShowFrame(int index);
  void Advance();

  std::unique_ptr<Animation> animation_;
  std::vector<QImage> frames_;
  QLabel* picture_;
  QLabel* info_;
  QPushButton* play_;
  QTimer* timer_;
  int current_ = 0;
  bool playing_ = false;
};

}  // namespace studio
