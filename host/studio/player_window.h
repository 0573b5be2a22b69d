// SPDX-License-Identifier: MIT
// The document window of a finished task: it plays the animation with its delays, looping,
// frame by frame as they are wanted; pauses and steps; fits the picture to the window or shows
// it at its size; and saves it as a GIF or WebP file, asking before unsaved work is closed.
#pragma once

#include <QImage>
#include <QWidget>
#include <memory>
#include <string>

#include "frame_composer.h"
#include "studio_host.h"

class QLabel;
class QTimer;
class QPushButton;

namespace studio {

// Writes the animation to path (.gif or .webp) with the reference host's writers, the frames
// exactly as the plug-in handed them over. 1 on success; 0 with *error set.
[[nodiscard]] int SaveAnimation(const Animation& animation, const std::string& path,
                                std::string* error);

// The picture of a player: the current frame, fitted to the widget (keeping its proportions)
// or at its own size, centred.
class FrameView : public QWidget {
 public:
  explicit FrameView(QWidget* parent);
  void SetImage(const QImage& image);
  void SetFit(bool fit);
  [[nodiscard]] bool fit() const { return fit_; }
  // Where the picture is drawn, in the widget's coordinates.
  [[nodiscard]] QRect PictureRect() const;
  [[nodiscard]] QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QImage image_;
  bool fit_ = true;
};

class PlayerWindow : public QWidget {
 public:
  PlayerWindow(std::unique_ptr<Animation> animation, QWidget* parent);
  ~PlayerWindow() override;

  [[nodiscard]] const Animation& animation() const { return *animation_; }
  [[nodiscard]] int current_frame() const { return current_; }
  [[nodiscard]] QImage current_image() const { return shown_; }
  void SetPlaying(bool playing);
  [[nodiscard]] bool playing() const { return playing_; }
  // One frame on (delta 1) or back (-1), pausing.
  void Step(int delta);
  void ShowFrame(int index);
  [[nodiscard]] FrameView* view() const { return view_; }

  // Save: to the file saved before, else as Save as. Save as: asks for a name in the last
  // folder saved to (else the pictures folder). true once written.
  bool Save();
  bool SaveAs();
  // Writes to path, tells the user what was written; true on success.
  bool SaveTo(const QString& path);
  [[nodiscard]] const QString& saved_path() const { return saved_path_; }
  [[nodiscard]] qint64 saved_bytes() const { return saved_bytes_; }
  // Work that closing would lose: a build (not a test) not saved since it was made.
  [[nodiscard]] bool unsaved() const { return !animation_->test && saved_path_.isEmpty(); }
  // Asks whether to save unsaved work first: true when the window may close (saved, or the
  // user chose to discard), false when the user cancelled.
  bool ConfirmClose();
  // The name the window shows: the file's, or "Animation N".
  [[nodiscard]] QString DocumentName() const;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void Advance();
  void UpdateTitle();
  void UpdateInfo();

  std::unique_ptr<Animation> animation_;
  FrameComposer composer_;
  QImage shown_;
  FrameView* view_;
  QLabel* info_;
  QLabel* status_;
  QPushButton* play_;
  QTimer* timer_;
  int current_ = 0;
  int number_ = 0;  // "Animation N"
  bool playing_ = false;
  bool closing_confirmed_ = false;
  QString saved_path_;
  qint64 saved_bytes_ = 0;
};

}  // namespace studio
