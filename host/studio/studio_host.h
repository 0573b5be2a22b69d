// SPDX-License-Identifier: MIT
// The studio's answers to the plug-in's requests: a host callback that does each one for real
// with Qt (file and colour choosers, the clipboard, the help viewer, the progress window) and
// keeps the animation the plug-in hands over.
#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "segora3/blocks.h"
#include "segora3/segora3.h"

class QImage;
class QWidget;
class QDialog;
class QLabel;
class QProgressBar;
class QTextBrowser;

namespace studio {

// One frame as handed over: the record, with its image copied into a block of our own.
struct Frame {
  ImageRecord record{};
};

// The task the plug-in built; frees its frames' blocks when it goes.
struct Animation {
  TaskRecord task{};
  bool test = false;
  std::vector<Frame> frames;
  std::string comment;
  size_t bytes = 0;  // sum of the frames' image blocks
  Animation() = default;
  Animation(const Animation&) = delete;
  Animation& operator=(const Animation&) = delete;
  ~Animation();
};

struct HostChoices {
  int32_t button_look = 0;
  uint8_t capabilities = SEGORA3_CAP_SUPERCOMPRESS | SEGORA3_CAP_TRUE_COLOUR;
};

class StudioHost {
 public:
  explicit StudioHost(QWidget* window);
  ~StudioHost();

  // Runs the plug-in's dialog through do_build with a context from choices.
  int32_t Build(PLUGIN16DoBuildFunction do_build, const HostChoices& choices);
  int32_t Answer(TaskRecord* task, int32_t code, int32_t value, intptr_t data);

  QString pictures_folder;  // where the file chooser opens
  QString help_document;    // the help file's path
  // Called with every completed task.
  std::function<void(std::unique_ptr<Animation>)> on_finished;
  // Every request, in order (for the status line and tests).
  std::vector<int32_t> requests;

 private:
  int32_t ChooseFiles(char* buffer);
  int32_t ChooseColour(ColourRequest* request);
  int32_t OpenHelp(const char* reference);
  int32_t PasteImage();
  void ShowProgress(const QString& stage, int32_t position, int32_t total);

  QWidget* window_;
  QDialog* progress_ = nullptr;
  QLabel* stage_ = nullptr;
  QProgressBar* bar_ = nullptr;
  QDialog* help_ = nullptr;
  QTextBrowser* browser_ = nullptr;
  std::unique_ptr<Animation> building_;
};

// The block copy of a packed DIB of a QImage (24 bits, bottom-up), 0 when memory runs out.
[[nodiscard]] SegoraBlock ImageToDib(const QImage& image);
// The help viewer's answer for a reference "SGRWIPE3.HTML#TOPIC": the document's URL with the
// topic as its fragment.
[[nodiscard]] QString HelpTopic(const char* reference);

}  // namespace studio
