// SPDX-License-Identifier: MIT
// The progress of a build, where the user can see it: a small window over the plug-in's dialog
// (its child, so the window manager keeps it above the dialog and the dialog's modality leaves
// it usable) with the stage, the step and a Cancel button. While the build runs, input for every
// other window is dropped, not queued: a click or a key pressed into a frozen dialog must not
// act once the build is over. Escape anywhere, the window's close box and Cancel all ask the
// build to stop, which the host tells the plug-in in its answer to the next Progress.
#pragma once

#include <QDialog>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;
class QWidget;

namespace studio {

class BuildProgress : public QObject {
 public:
  // fallback: the window to sit over when no modal dialog is up.
  explicit BuildProgress(QWidget* fallback);
  ~BuildProgress() override;

  // BuildStarting: a new window over the active modal dialog, and input held off.
  void Begin();
  // StageName and Progress. Both pump the event loop for the window's own input.
  void ShowStage(const QString& stage);
  void ShowStep(int32_t position, int32_t total);
  // Ends the display and lets input through again (FinishTask, or the build gave the event loop
  // back: the plug-in is showing a message or the dialog again).
  void End();

  [[nodiscard]] bool running() const { return window_ != nullptr; }
  // 1 once the user asked to stop this build.
  [[nodiscard]] bool cancel_requested() const { return cancel_requested_; }
  // For tests and screenshots: the window while it is up.
  [[nodiscard]] QDialog* window() const { return window_; }
  void RequestCancel();
  // Called when a build the user stopped has ended.
  std::function<void()> on_cancelled;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Pump();
  bool IsOwnWindow(QObject* object) const;

  QWidget* fallback_;
  QPointer<QDialog> window_;
  QLabel* stage_ = nullptr;
  QLabel* count_ = nullptr;
  QProgressBar* bar_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QTimer* watch_ = nullptr;
  bool pumping_ = false;
  bool cancel_requested_ = false;
  bool filtering_ = false;
};

}  // namespace studio
