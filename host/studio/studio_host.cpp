// SPDX-License-Identifier: MIT
// The studio's host callback: every request the plug-in makes answered with Qt's own choosers,
// the clipboard, the help and the progress window, and the frames kept for the player.
#include "studio_host.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QColorDialog>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QTimer>
#include <QUrl>
#include <cstring>

#include "help_window.h"
#include "image_decode.h"

namespace studio {
namespace {

// The callback has no user pointer: one host answers at a time, the one running a build.
StudioHost* g_host = nullptr;

// Runs a plug-in build and answers the requests it makes meanwhile. Build publishes the host in
// g_host and calls do_build; each request then comes through Callback to Answer, which hands it to
// a chooser, the clipboard, the help or the progress window. A create request starts building_,
// AddImage spools each frame into it, and the finish request passes it to on_finished. In parallel
// a timer looks for the plug-in's dialog and presses its Add button for queued files, which
// ChooseFiles then returns in place of showing a chooser.
int32_t SEGORA3_CDECL Callback(TaskRecord* task, int32_t code, int32_t value, intptr_t data) {
  return g_host != nullptr ? g_host->Answer(task, code, value, data) : 0;
}

// A colour word holds red in its lowest byte, then green, then blue: 0x00336699 is red 153, green
// 102, blue 51. The top byte is ignored.
QColor FromColourWord(uint32_t word) {
  return QColor(static_cast<int>(word & 0xFF), static_cast<int>((word >> 8) & 0xFF),
                static_cast<int>((word >> 16) & 0xFF));
}

uint32_t ToColourWord(QColor colour) {
  return static_cast<uint32_t>(colour.red()) | static_cast<uint32_t>(colour.green()) << 8 |
         static_cast<uint32_t>(colour.blue()) << 16;
}

}  // namespace

bool IsPictureFile(const QString& path) {
  const QString suffix = QFileInfo(path).suffix().toLower();
  for (const QString& pattern : QString::fromLatin1(kPicturePatterns).split(QLatin1Char(' '))) {
    // mid(2) drops the "*." of a pattern, so "photo.JPG" has the suffix "jpg" and matches "*.jpg".
    if (pattern.mid(2) == suffix) return true;
  }
  return false;
}

// An index past the last frame gives an empty array, the same answer as a failed read.
QByteArray Animation::FrameBytes(size_t i) const {
  return i < frames.size() ? spool.Read(frames[i].piece) : QByteArray();
}

// Builds a 40-byte header followed by the pixel rows in one movable block. The host keeps no hold
// on the block, so whoever receives the handle has to free it. A null image has width 0 and gives
// 0, as does a size the reference host does not allow.
SegoraBlock ImageToDib(const QImage& source) {
  const QImage image = source.convertToFormat(QImage::Format_RGB888);
  const int width = image.width();
  const int height = image.height();
  if (width <= 0 || height <= 0 || !segora::host::ImageSizeAllowed(width, height)) return 0;
  // Rows of a DIB are padded to a multiple of four bytes: 5 pixels take 15 bytes, and (15 + 3) / 4
  // * 4 gives 16. The padding stays zero because the block is allocated zeroed.
  const size_t stride = (static_cast<size_t>(width) * 3 + 3) / 4 * 4;
  const SegoraBlock block =
      SegoraAllocBlock(SEGORA_BLOCK_MOVABLE | SEGORA_BLOCK_ZEROINIT, 40 + stride * height);
  auto* bytes = static_cast<uint8_t*>(SegoraLockBlock(block));
  if (bytes == nullptr) {
    SegoraFreeBlock(block);
    return 0;
  }
  // The fourth word packs two 16-bit fields, 1 plane in the low half and 24 bits per pixel in the
  // high half. The positive height marks the rows as bottom-up.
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
    // The top row of the picture goes last: with height 3, row 0 is written at row 2. The loop
    // below also swaps red and blue, since a DIB stores blue first.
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

StudioHost::StudioHost(QWidget* window)
    : window_(window), progress_(window), dialog_watch_(new QTimer(window)) {
  // The timer runs only during Build, where the event loop of the plug-in's modal dialog delivers
  // its ticks.
  dialog_watch_->setInterval(20);
  QObject::connect(dialog_watch_, &QTimer::timeout, [this] { WatchForDialog(); });
}

StudioHost::~StudioHost() {
  // Callback must not reach a host that is gone; another host's registration is left alone.
  if (g_host == this) g_host = nullptr;
  delete help_;
}

HelpWindow* StudioHost::help_window() const {
  return help_;
}

// Sets the per-call state, runs the plug-in and clears that state again, returning the plug-in's
// own result. The previous host is put back afterwards, so a nested call on another host does not
// cut off the outer one.
int32_t StudioHost::Build(PLUGIN16DoBuildFunction do_build, const HostChoices& choices) {
  HostContext context{};
  context.interface_version = SEGORA3_INTERFACE_VERSION;
  context.button_look = choices.button_look;
  context.callback = Callback;
  context.capabilities = choices.capabilities;
  StudioHost* previous = g_host;
  g_host = this;
  dialog_ = nullptr;
  add_pressed_ = false;
  dialog_watch_->start();
  const uint32_t parent = window_ != nullptr ? static_cast<uint32_t>(window_->winId()) : 0;
  // Requests are answered while this call runs. The context is a local, so it is valid only until
  // the call returns.
  const int32_t result = do_build(parent, &context, nullptr);
  dialog_watch_->stop();
  dialog_ = nullptr;
  // Files the dialog never took are dropped here, or they would answer the Add of the next build.
  // An animation that never got its finish request is discarded below in the same way.
  queued_.clear();
  g_host = previous;
  progress_.End();
  building_.reset();
  return result;
}

void StudioHost::QueueFiles(const QStringList& files) {
  // Paths are made absolute at once, so a later change of the working directory does not matter.
  for (const QString& f : files) queued_.push_back(QFileInfo(f).absoluteFilePath());
}

void StudioHost::WatchForDialog() {
  // The first modal window of the call is the plug-in's main dialog.
  if (dialog_ == nullptr) {
    dialog_ = QApplication::activeModalWidget();
    // on_dialog runs before the first Add is pressed, on the same tick.
    if (dialog_ != nullptr && on_dialog) on_dialog(dialog_);
  }
  PressAddForQueuedFiles();
}

namespace {

// The push button named name (its mnemonic's "&" aside) under node, as assistive technology
// finds it; null when there is none.
QAccessibleInterface* FindButton(QAccessibleInterface* node, const QString& name, int depth) {
  // The search goes depth first and takes the first match; the depth limit keeps it from
  // descending without end.
  if (node == nullptr || depth > 8) return nullptr;
  if (node->role() == QAccessible::Button &&
      QString(node->text(QAccessible::Name)).remove(QLatin1Char('&')) == name) {
    return node;
  }
  for (int i = 0; i < node->childCount(); ++i) {
    if (QAccessibleInterface* found = FindButton(node->child(i), name, depth + 1)) return found;
  }
  return nullptr;
}

}  // namespace

// Called on each timer tick, it presses Add at most once per queued file. It waits while an
// earlier press is unanswered, while the progress window runs, or while another modal window, such
// as an error message, lies over the dialog.
void StudioHost::PressAddForQueuedFiles() {
  if (queued_.empty() || add_pressed_ || dialog_ == nullptr || progress_.running() ||
      QApplication::activeModalWidget() != dialog_) {
    return;
  }
  // The dialog's own Add does the adding, so each file goes into the list by the plug-in's
  // rules; one file per Add puts them in the order they were given.
  QAccessibleInterface* add =
      FindButton(QAccessible::queryAccessibleInterface(dialog_), QStringLiteral("Add"), 0);
  QAccessibleActionInterface* action = add != nullptr ? add->actionInterface() : nullptr;
  if (action == nullptr) {
    // Without a button to press the queue is given up; otherwise the user's next request for files
    // would get a queued one instead of the chooser.
    queued_.clear();
    return;
  }
  // Set before the press, because the press may reach ChooseFiles before doAction returns, and
  // ChooseFiles clears the flag. Set afterwards, it could stay true and stall the queue.
  add_pressed_ = true;
  action->doAction(QAccessibleActionInterface::pressAction());
}

// The meaning of data depends on code: a text, a buffer to fill, a record or a plain number. Each
// request is logged and shown to on_request before it is answered, and unknown codes get 0.
int32_t StudioHost::Answer(TaskRecord* /*task*/, int32_t code, int32_t value, intptr_t data) {
  requests.push_back(code);
  if (on_request) on_request(code, value, data);
  switch (code) {
    case SEGORA3_CHOOSE_FILES:
      return ChooseFiles(reinterpret_cast<char*>(data));
    case SEGORA3_LOAD_IMAGE_FILE:
      return LoadImageFile(reinterpret_cast<const char*>(data));
    case SEGORA3_PASTE_IMAGE:
      return PasteImage();
    case SEGORA3_CHOOSE_COLOUR:
      return ChooseColour(reinterpret_cast<ColourRequest*>(data));
    case SEGORA3_OPEN_HELP:
      return OpenHelp(reinterpret_cast<const char*>(data));
    case SEGORA3_BUILD_STARTING:
      progress_.Begin();
      return 1;
    case SEGORA3_STAGE_NAME:
      progress_.ShowStage(QString::fromUtf8(reinterpret_cast<const char*>(data)));
      return 1;
    case SEGORA3_PROGRESS:
      progress_.ShowStep(value, static_cast<int32_t>(data));
      // 1 stops the build (the studio sets CapCancel); 0 lets it go on.
      return progress_.cancel_requested() ? 1 : 0;
    case SEGORA3_CREATE_TASK:
    case SEGORA3_CREATE_TEST_TASK:
      // A new task replaces one that was not finished. The record is copied, so building_ does not
      // depend on the plug-in's memory.
      building_ = std::make_unique<Animation>();
      building_->task = *reinterpret_cast<const TaskRecord*>(data);
      building_->test = code == SEGORA3_CREATE_TEST_TASK;
      return 1;
    case SEGORA3_ADD_IMAGE:
      return AddImage(*reinterpret_cast<const ImageRecord*>(data));
    case SEGORA3_ADD_COMMENT:
      if (building_) building_->comment = reinterpret_cast<const char*>(data);
      return 1;
    case SEGORA3_FINISH_TASK: {
      // Ownership leaves building_ before on_finished runs, so the callback finds the host without
      // a task and free for the next. A value of 0 means no completed task, and the animation is
      // destroyed here.
      std::unique_ptr<Animation> done = std::move(building_);
      progress_.End();
      if (value != 0 && done && on_finished) on_finished(std::move(done));
      return 1;
    }
    default:
      return 0;
  }
}

// Copies the frame's block into the spool and notes its piece number. It returns 0 when no task is
// open, the block cannot be locked or the spool refuses it; the frame list and dib_bytes then stay
// unchanged.
int32_t StudioHost::AddImage(const ImageRecord& record) {
  if (!building_) return 0;
  const void* bytes = SegoraLockBlock(record.image);
  if (bytes == nullptr) return 0;
  const size_t size = SegoraBlockSize(record.image);
  const int piece = building_->spool.Append(bytes, size);
  // Unlocked before the result is checked, so the failure path leaves no lock behind.
  SegoraUnlockBlock(record.image);
  if (piece < 0) return 0;
  Frame frame;
  frame.record = record;
  frame.record.image = 0;  // the block stays the plug-in's and goes after the task
  frame.piece = piece;
  building_->frames.push_back(frame);
  building_->dib_bytes += size;
  return 1;
}

int FillFileList(char* buffer, const std::vector<std::string>& strings) {
  // Zeroing the whole buffer supplies both the zero after each text and the empty text at the end.
  // "/a" and "b.png" go to offsets 0 and 3, leaving at 9, where the list ends.
  std::memset(buffer, 0, SEGORA3_FILE_LIST_BUFFER_SIZE);
  size_t at = 0;
  for (const std::string& s : strings) {
    // Room for this text, its zero and the empty text that ends the list.
    if (at + s.size() + 2 > SEGORA3_FILE_LIST_BUFFER_SIZE) break;
    std::memcpy(buffer + at, s.data(), s.size());
    at += s.size() + 1;
  }
  // 0 means that nothing was written: the list was empty or its first text did not fit.
  return at > 0 ? 1 : 0;
}

int32_t StudioHost::ChooseFiles(char* buffer) {
  if (!queued_.empty()) {
    // The pending press is answered, so the next tick may press Add for the next file.
    add_pressed_ = false;
    const QString next = queued_.front();
    queued_.pop_front();
    pictures_folder = QFileInfo(next).absolutePath();
    return FillFileList(buffer, {QDir::toNativeSeparators(next).toStdString()});
  }
  QFileDialog dialog(
      QApplication::activeModalWidget(), QStringLiteral("Add pictures"), pictures_folder,
      QStringLiteral("Pictures (%1);;All files (*)").arg(QString::fromLatin1(kPicturePatterns)));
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
  return FillFileList(buffer, strings);
}

int32_t StudioHost::LoadImageFile(const char* path) {
  segora::host::LoadFailure failure = segora::host::LoadFailure::kNone;
  const auto image = static_cast<int32_t>(
      segora::host::ReadImageFile(path, segora::host::DecodeOptions{}, &failure));
  // Without a listener for load problems there is nothing more to do, and the failure is just the
  // 0 returned.
  if (image != 0 || !on_load_problem) return image;
  // The plug-in tells the user first ("Error reading file"); the file and the decoder's reason
  // follow once its message is closed.
  const LoadProblem problem{QString::fromUtf8(path != nullptr ? path : ""),
                            QString::fromUtf8(segora::host::DescribeLoadFailure(failure))};
  // A QPointer turns null if the dialog is destroyed before the timer fires, so the comparison
  // below never uses a dead address.
  QPointer<QWidget> dialog = dialog_;
  // The zero delay lets this function return 0 first, so the plug-in can put up its message. A
  // modal window other than the dialog is taken for that message, and the report waits for its
  // destruction; with none, it is made at once.
  QTimer::singleShot(0, window_, [this, problem, dialog] {
    QWidget* box = QApplication::activeModalWidget();
    if (box != nullptr && box != dialog) {
      QObject::connect(box, &QObject::destroyed, window_, [this, problem] {
        if (on_load_problem) on_load_problem(problem);
      });
    } else if (on_load_problem) {
      on_load_problem(problem);
    }
  });
  return 0;
}
int32_t StudioHost::ChooseColour(ColourRequest* request) {
  // The chooser's swatches: the reference colour first, then the request's palette.
  QColorDialog::setCustomColor(0, FromColourWord(request->reference));
  if (request->palette != nullptr) {
    // The chooser's 48 basic colours, spread over the palette's entries.
    constexpr int kStandardColours = 48;
    for (int i = 0; i < kStandardColours; ++i) {
      // Entries are spread evenly: swatch 1 shows entry 5 (256 / 48) and swatch 47 entry 250. Each
      // entry is three bytes: red, green, blue.
      const int entry = i * 256 / kStandardColours;
      const uint8_t* rgb = request->palette + 3 * entry;
      QColorDialog::setStandardColor(i, QColor(rgb[0], rgb[1], rgb[2]));
    }
    // Starts at 1 because slot 0 holds the reference colour. With 16 custom slots, slot 1 shows
    // entry 17 and slot 15 entry 255.
    for (int i = 1; i < QColorDialog::customCount(); ++i) {
      const uint8_t* rgb = request->palette + 3 * (i * 255 / (QColorDialog::customCount() - 1));
      QColorDialog::setCustomColor(i, QColor(rgb[0], rgb[1], rgb[2]));
    }
  }
  QColorDialog dialog(FromColourWord(request->colour), QApplication::activeModalWidget());
  dialog.setOption(QColorDialog::DontUseNativeDialog);
  dialog.setWindowTitle(QStringLiteral("Colour"));
  if (dialog.exec() != QDialog::Accepted) return 0;
  // The request is written only on acceptance; after a cancel it keeps its old colour.
  request->colour = ToColourWord(dialog.selectedColor());
  return 1;
}

QString HelpTopic(const char* reference) {
  const QString text = QString::fromUtf8(reference);
  const qsizetype hash = text.indexOf('#');
  // A reference without "#" and one ending in "#" both give an empty topic, and OpenHelp then
  // opens the document without a fragment.
  return hash < 0 ? QString() : text.mid(hash + 1);
}

int32_t StudioHost::OpenHelp(const char* reference) {
  if (reference == nullptr || !QFileInfo::exists(help_document)) return 0;
  // Only the topic of the reference is used; the document is help_document, whatever file the
  // reference names.
  QUrl url = QUrl::fromLocalFile(QFileInfo(help_document).absoluteFilePath());
  const QString topic = HelpTopic(reference);
  if (!topic.isEmpty()) url.setFragment(topic);
  // The user's browser is a window of its own, which no dialog of ours holds modal.
  if (help_in_browser && QDesktopServices::openUrl(url)) return 1;
  // Made on first need and reused for later requests. The active modal dialog is passed as owner,
  // because Qt blocks input to windows outside it.
  if (help_ == nullptr) help_ = new HelpWindow(window_);
  QWidget* owner = QApplication::activeModalWidget();
  help_->ShowAt(url, owner != nullptr ? owner : window_);
  return 1;
}

int32_t StudioHost::PasteImage() {
  const QImage image = QGuiApplication::clipboard()->image();
  // 0 tells the plug-in that the clipboard holds no picture.
  if (image.isNull()) return 0;
  return static_cast<int32_t>(ImageToDib(image));
}

}  // namespace studio
