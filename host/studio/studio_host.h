// SPDX-License-Identifier: MIT
// The studio's answers to the plug-in's requests: a host callback that does each one for real
// with Qt (file and colour choosers, the clipboard, the help, the progress window) and keeps the
// animation the plug-in hands over.
#pragma once

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "build_progress.h"
#include "frame_spool.h"
#include "segora3/blocks.h"
#include "segora3/segora3.h"

class QImage;
class QTimer;

namespace studio {

class HelpWindow;

// The picture files the studio offers and takes when dropped: what the reference host decodes.
inline constexpr const char* kPicturePatterns = "*.png *.jpg *.jpeg *.gif *.bmp *.webp";
// 1 when path names a file of one of those kinds (by its suffix, any letter case).
[[nodiscard]] bool IsPictureFile(const QString& path);

// One frame as handed over: the record (its image handle no longer meaningful once the call
// returned) and where its packed DIB waits in the animation's spool.
struct Frame {
  ImageRecord record{};
  int piece = -1;
};

// The task the plug-in built, its frames kept compressed on disk rather than in memory.
struct Animation {
  TaskRecord task{};
  bool test = false;
  std::vector<Frame> frames;
  std::string comment;
  FrameSpool spool;
  uint64_t dib_bytes = 0;  // the frames' packed DIBs together, as handed over
  // The packed DIB of frame i exactly as it was handed over; empty when it cannot be read.
  [[nodiscard]] QByteArray FrameBytes(size_t i) const;
};

struct HostChoices {
  int32_t button_look = 0;
  // The studio can stop a build (SEGORA3_CAP_CANCEL), whatever the preferences say.
  uint8_t capabilities = SEGORA3_CAP_SUPERCOMPRESS | SEGORA3_CAP_TRUE_COLOUR | SEGORA3_CAP_CANCEL;
};

// Why the last picture could not be read: the file and the decoder's words.
struct LoadProblem {
  QString path;
  QString reason;
};

class StudioHost {
 public:
  explicit StudioHost(QWidget* window);
  ~StudioHost();
  StudioHost(const StudioHost&) = delete;
  StudioHost& operator=(const StudioHost&) = delete;

  // Runs the plug-in's dialog through do_build with a context from choices.
  int32_t Build(PLUGIN16DoBuildFunction do_build, const HostChoices& choices);
  int32_t Answer(TaskRecord* task, int32_t code, int32_t value, intptr_t data);

  // Files that answer the next ChooseFiles requests, one each, instead of the chooser; the
  // host presses the dialog's Add for each once the dialog is up (dropped files, pictures on
  // the command line, a recent list).
  void QueueFiles(const QStringList& files);
  [[nodiscard]] size_t queued_files() const { return queued_.size(); }

  QString pictures_folder;  // where the file chooser opens
  QString help_document;    // the help file's path
  // Help through the desktop's URL handler first (the user's browser); off for tests.
  bool help_in_browser = true;
  // Called with every completed task.
  std::function<void(std::unique_ptr<Animation>)> on_finished;
  // Called when a picture could not be read, after the plug-in has said so.
  std::function<void(const LoadProblem&)> on_load_problem;
  // Called once the plug-in's main dialog is up, with its window.
  std::function<void(QWidget* dialog)> on_dialog;
  // Called for every request before it is answered (tests watch the build through it).
  std::function<void(int32_t code, int32_t value, intptr_t data)> on_request;
  // Every request, in order (for the status line and tests).
  std::vector<int32_t> requests;
  [[nodiscard]] BuildProgress& progress() { return progress_; }
  [[nodiscard]] HelpWindow* help_window() const;
  // The plug-in's main dialog while a build call runs, else null.
  [[nodiscard]] QWidget* dialog() const { return dialog_; }

 private:
  int32_t ChooseFiles(char* buffer);
  int32_t LoadImageFile(const char* path);
  int32_t ChooseColour(ColourRequest* request);
  int32_t OpenHelp(const char* reference);
  int32_t PasteImage();
  int32_t AddImage(const ImageRecord& record);
  void PressAddForQueuedFiles();
  void WatchForDialog();

  QWidget* window_;
  BuildProgress progress_;
  HelpWindow* help_ = nullptr;
  std::unique_ptr<Animation> building_;
  std::deque<QString> queued_;
  QTimer* dialog_watch_ = nullptr;
  QPointer<QWidget> dialog_;
  bool add_pressed_ = false;  // an Add was pressed for a queued file and has not asked yet
};

// The block copy of a packed DIB of a QImage (24 bits, bottom-up), 0 when memory runs out.
[[nodiscard]] SegoraBlock ImageToDib(const QImage& image);
// The topic of a reference "SGRWIPE3.HTML#TOPIC", empty without one.
[[nodiscard]] QString HelpTopic(const char* reference);
// Fills a ChooseFiles buffer with one file's full path; 1, or 0 when it does not fit.
[[nodiscard]] int FillFileList(char* buffer, const std::vector<std::string>& strings);

}  // namespace studio
