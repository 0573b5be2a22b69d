// SPDX-License-Identifier: MIT
// The studio's host callback: every request the plug-in makes answered with Qt's own choosers,
// the clipboard, a help viewer and a progress window, and the frames kept for the player.
#include "studio_host.h"

#include <QApplication>
#include <QClipboard>
#include <QColorDialog>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QProgressBar>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>
#include <cstring>

#include "image_decode.h"

namespace studio {
namespace {

// The callback has no user pointer: one host answers at a time, the one running a build.
StudioHost* g_host = nullptr;

int32_t SEGORA3_CDECL Callback(TaskRecord* task, int32_t code, int32_t value, intptr_t data) {
  return g_host != nullptr ? g_host->Answer(task, code, value, data) : 0;
}

QColor FromColourWord(uint32_t word) {
  return QColor(static_cast<int>(word & 0xFF), static_cast<int>((word >> 8) & 0xFF),
                static_cast<int>((word >> 16) & 0xFF));
}

uint32_t ToColourWord(QColor colour) {
  return static_cast<uint32_t>(colour.red()) | static_cast<uint32_t>(colour.green()) << 8 |
         static_cast<uint32_t>(colour.blue()) << 16;
}

// A copy of a block the plug-in owns, 0 when memory runs out.
SegoraBlock CopyBlock(SegoraBlock block) {
  const size_t size = SegoraBlockSize(block);
  const void* from = SegoraLockBlock(block);
  if (from == nullptr) return 0;
  const SegoraBlock copy = SegoraAllocBlock(SEGORA_BLOCK_MOVABLE, size);
  void* to = copy != 0 ? SegoraLockBlock(copy) : nullptr;
  if (to != nullptr) {
    std::memcpy(to, from, size);
    SegoraUnlockBlock(copy);
  }
  SegoraUnlockBlock(block);
  return to != nullptr ? copy : 0;
}

}  // namespace

Animation::~Animation() {
  for (Frame& f : frames) SegoraFreeBlock(f.record.image);
}

SegoraBlock ImageToDib(const QImage& source) {
  const QImage image = source.convertToFormat(QImage::Format_RGB888);
  const int width = image.width();
  const int height = image.height();
  if (width <= 0 || height <= 0 || !segora::host::ImageSizeAllowed(width, height)) return 0;
  const size_t stride = (static_cast<size_t>(width) * 3 + 3) / 4 * 4;
  const SegoraBlock block =
      SegoraAllocBlock(SEGORA_BLOCK_MOVABLE | SEGORA_BLOCK_ZEROINIT, 40 + stride * height);
  auto* bytes = static_cast<uint8_t*>(SegoraLockBlock(block));
  if (bytes == nullptr) {
    SegoraFreeBlock(block);
    return 0;
  }
  const uint32_t header[10] = {40,
                               static_cast<uint32_t>(width),
                               static_cast<uint32_t>(height),
                               1u | 24u << 16,
                               0,
                               static_cast<uint32_t>(stride * height),
                               0,
                               0,
                               0,
                               0};
  std::memcpy(bytes, header, sizeof header);
  for (int y = 0; y < height; ++y) {
    const uchar* from = image.constScanLine(y);
    uint8_t* to = bytes + 40 + static_cast<size_t>(height - 1 - y) * stride;
    for (int x = 0; x < width; ++x) {
      to[3 * x] = from[3 * x + 2];
      to[3 * x + 1] = from[3 * x + 1];
      to[3 * x + 2] = from[3 * x];
    }
  }
  SegoraUnlockBlock(block);
  return block;
}

StudioHost::StudioHost(QWidget* window) : window_(window) {}

StudioHost::~StudioHost() {
  if (g_host == this) g_host = nullptr;
}

int32_t StudioHost::Build(PLUGIN16DoBuildFunction do_build, const HostChoices& choices) {
  HostContext context{};
  context.interface_version = SEGORA3_INTERFACE_VERSION;
  context.button_look = choices.button_look;
  context.callback = Callback;
  context.capabilities = choices.capabilities;
  StudioHost* previous = g_host;
  g_host = this;
  const uint32_t parent = window_ != nullptr ? static_cast<uint32_t>(window_->winId()) : 0;
  const int32_t result = do_build(parent, &context, nullptr);
  g_host = previous;
  if (progress_ != nullptr) progress_->hide();
  building_.reset();
  return result;
}

int32_t StudioHost::Answer(TaskRecord* /*task*/, int32_t code, int32_t value, intptr_t data) {
  requests.push_back(code);
  switch (code) {
    case SEGORA3_CHOOSE_FILES:
      return ChooseFiles(reinterpret_cast<char*>(data));
    case SEGORA3_LOAD_IMAGE_FILE:
      return static_cast<int32_t>(segora::host::ReadImageFile(reinterpret_cast<const char*>(data)));
    case SEGORA3_PASTE_IMAGE:
      return PasteImage();
    case SEGORA3_CHOOSE_COLOUR:
      return ChooseColour(reinterpret_cast<ColourRequest*>(data));
    case SEGORA3_OPEN_HELP:
      return OpenHelp(reinterpret_cast<const char*>(data));
    case SEGORA3_BUILD_STARTING:
      ShowProgress(QStringLiteral("Starting"), 0, 0);
      return 1;
    case SEGORA3_STAGE_NAME:
      ShowProgress(QString::fromUtf8(reinterpret_cast<const char*>(data)), 0, 0);
      return 1;
    case SEGORA3_PROGRESS:
      ShowProgress(QString(), value, static_cast<int32_t>(data));
      return 1;
    case SEGORA3_CREATE_TASK:
    case SEGORA3_CREATE_TEST_TASK:
      building_ = std::make_unique<Animation>();
      building_->task = *reinterpret_cast<const TaskRecord*>(data);
      building_->test = code == SEGORA3_CREATE_TEST_TASK;
      return 1;
    case SEGORA3_ADD_IMAGE: {
      if (!building_) return 0;
      Frame frame;
      frame.record = *reinterpret_cast<const ImageRecord*>(data);
      frame.record.image = CopyBlock(frame.record.image);
      if (frame.record.image == 0) return 0;
      building_->bytes += SegoraBlockSize(frame.record.image);
      building_->frames.push_back(frame);
      return 1;
    }
    case SEGORA3_ADD_COMMENT:
      if (building_) building_->comment = reinterpret_cast<const char*>(data);
      return 1;
    case SEGORA3_FINISH_TASK: {
      std::unique_ptr<Animation> done = std::move(building_);
      if (progress_ != nullptr) progress_->hide();
      if (value != 0 && done && on_finished) on_finished(std::move(done));
      return 1;
    }
    default:
      return 0;
  }
}

int32_t StudioHost::ChooseFiles(char* buffer) {
  QFileDialog dialog(QApplication::activeModalWidget(), QStringLiteral("Add pictures"),
                     pictures_folder,
                     QStringLiteral("Pictures (*.png *.jpg *.jpeg *.gif *.bmp);;All files (*)"));
  dialog.setFileMode(QFileDialog::ExistingFiles);
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setObjectName(QStringLiteral("studio-file-chooser"));
  if (dialog.exec() != QDialog::Accepted) return 0;
  const QStringList files = dialog.selectedFiles();
  if (files.isEmpty()) return 0;
  pictures_folder = QFileInfo(files.front()).absolutePath();
  // One file: its full path. More (all in one folder): the folder, then their names.
  std::vector<std::string> strings;
  if (files.size() == 1) {
    strings.push_back(QDir::toNativeSeparators(files.front()).toStdString());
  } else {
    strings.push_back(QFileInfo(files.front()).absolutePath().toStdString());
    for (const QString& f : files) strings.push_back(QFileInfo(f).fileName().toStdString());
  }
  std::memset(buffer, 0, SEGORA3_FILE_LIST_BUFFER_SIZE);
  size_t at = 0;
  for (const std::string& s : strings) {
    // Room for this text, its zero and the empty text that ends the list.
    if (at + s.size() + 2 > SEGORA3_FILE_LIST_BUFFER_SIZE) break;
    std::memcpy(buffer + at, s.data(), s.size());
    at += s.size() + 1;
  }
  return at > 0 ? 1 : 0;
}

int32_t StudioHost::ChooseColour(ColourRequest* request) {
  // The chooser's swatches: the reference colour first, then the request's palette.
  QColorDialog::setCustomColor(0, FromColourWord(request->reference));
  if (request->palette != nullptr) {
    // The chooser's 48 basic colours, spread over the palette's entries.
    constexpr int kStandardColours = 48;
    for (int i = 0; i < kStandardColours; ++i) {
      const int entry = i * 256 / kStandardColours;
      const uint8_t* rgb = request->palette + 3 * entry;
      QColorDialog::setStandardColor(i, QColor(rgb[0], rgb[1], rgb[2]));
    }
    for (int i = 1; i < QColorDialog::customCount(); ++i) {
      const uint8_t* rgb = request->palette + 3 * (i * 255 / (QColorDialog::customCount() - 1));
      QColorDialog::setCustomColor(i, QColor(rgb[0], rgb[1], rgb[2]));
    }
  }
  QColorDialog dialog(FromColourWord(request->colour), QApplication::activeModalWidget());
  dialog.setOption(QColorDialog::DontUseNativeDialog);
  dialog.setWindowTitle(QStringLiteral("Colour"));
  if (dialog.exec() != QDialog::Accepted) return 0;
  request->colour = ToColourWord(dialog.selectedColor());
  return 1;
}

QString HelpTopic(const char* reference) {
  const QString text = QString::fromUtf8(reference);
  const qsizetype hash = text.indexOf('#');
  return hash < 0 ? QString() : text.mid(hash + 1);
}

int32_t StudioHost::OpenHelp(const char* reference) {
  if (reference == nullptr || !QFileInfo::exists(help_document)) return 0;
  if (help_ == nullptr) {
    help_ = new QDialog(window_);
    help_->setWindowTitle(QStringLiteral("Segora #3 Help"));
    help_->setModal(false);
    browser_ = new QTextBrowser(help_);
    browser_->setOpenExternalLinks(true);
    auto* layout = new QVBoxLayout(help_);
    layout->addWidget(browser_);
    help_->resize(720, 560);
  }
  QUrl url = QUrl::fromLocalFile(help_document);
  const QString topic = HelpTopic(reference);
  if (!topic.isEmpty()) url.setFragment(topic);
  browser_->setSource(url);
  if (!topic.isEmpty()) browser_->scrollToAnchor(topic);
  help_->show();
  help_->raise();
  return 1;
}

int32_t StudioHost::PasteImage() {
  const QImage image = QGuiApplication::clipboard()->image();
  if (image.isNull()) return 0;
  return static_cast<int32_t>(ImageToDib(image));
}

void StudioHost::ShowProgress(const QString& stage, int32_t position, int32_t total) {
  if (progress_ == nullptr) {
    progress_ = new QDialog(window_);
    progress_->setWindowTitle(QStringLiteral("Building"));
    progress_->setModal(false);
    stage_ = new QLabel(progress_);
    bar_ = new QProgressBar(progress_);
    auto* layout = new QVBoxLayout(progress_);
    layout->addWidget(stage_);
    layout->addWidget(bar_);
    progress_->resize(360, 90);
  }
  if (!stage.isEmpty()) {
    stage_->setText(stage);
    bar_->setRange(0, 0);
  }
  if (total > 0) {
    bar_->setRange(0, total);
    bar_->setValue(std::min(position, total));
  }
  progress_->show();
  // Repaint now: the build holds the thread until it is done.
  QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

}  // namespace studio
