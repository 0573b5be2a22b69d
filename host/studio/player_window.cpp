// SPDX-License-Identifier: MIT
// Playing, describing and saving a finished animation.
#include "player_window.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cstring>

#include "preferences.h"
#include "shortcuts.h"
#include "task_writer.h"

namespace studio {
namespace {

// Plays an animation in a window of its own and writes it to a GIF or WebP file. ShowFrame gets
// each picture from the composer and hands it to FrameView, which scales and paints it. Playback
// is a chain of single timer shots: SetPlaying starts one with the current frame's delay, and
// Advance shows the next frame and calls SetPlaying again. Saving runs from Save or SaveAs through
// SaveTo to SaveAnimation, and the resulting saved_path_ decides the title, the info line and
// where the next Save goes.
int g_players_made = 0;

// The frame's packed DIB back in a block of its own for the writers, freed when it goes.
struct FrameBlock {
  SegoraBlock block = 0;
  // Empty bytes or a failed allocation leave block at 0, which SaveAnimation reports as a frame
  // that could not be read back.
  explicit FrameBlock(const QByteArray& bytes) {
    if (bytes.isEmpty()) return;
    block = SegoraAllocBlock(SEGORA_BLOCK_MOVABLE, static_cast<size_t>(bytes.size()));
    void* to = block != 0 ? SegoraLockBlock(block) : nullptr;
    if (to == nullptr) return;
    std::memcpy(to, bytes.constData(), static_cast<size_t>(bytes.size()));
    SegoraUnlockBlock(block);
  }
  ~FrameBlock() { SegoraFreeBlock(block); }
  FrameBlock(const FrameBlock&) = delete;
  FrameBlock& operator=(const FrameBlock&) = delete;
};

QString Bytes(qint64 n) {
  return QLocale().toString(n) + QStringLiteral(" bytes");
}

}  // namespace

// Returns 1, or 0 with *error filled in. The format comes from the path alone, and another kind is
// refused before any output is begun. Once BeginTaskOutput has succeeded, a frame or comment that
// fails discards the output before returning.
int SaveAnimation(const Animation& animation, const std::string& path, std::string* error) {
  using namespace segora::host;
  const OutputKind kind = OutputKindForPath(path);
  if (kind != OutputKind::kGif && kind != OutputKind::kWebp) {
    *error = "Save as a .gif or .webp file.";
    return 0;
  }
  TaskOutput output;
  // The C header's records and the writers' are the same bytes.
  const auto& task = reinterpret_cast<const segora::TaskRecord&>(animation.task);
  if (!BeginTaskOutput(&output, kind, path, task, TaskOptions{})) {
    *error = output.error;
    return 0;
  }
  for (size_t i = 0; i < animation.frames.size(); ++i) {
    // One frame in memory at a time: the writer takes what it needs during the call.
    const FrameBlock frame(animation.FrameBytes(i));
    if (frame.block == 0) {
      *error = "A frame could not be read back from the temporary file.";
      DiscardTaskOutput(&output);
      return 0;
    }
    // A copy, because the animation is const and this block lives only until the end of the loop's
    // pass; the stored record must not keep its handle.
    ImageRecord record = animation.frames[i].record;
    record.image = frame.block;
    if (!AddTaskFrame(&output, reinterpret_cast<const segora::ImageRecord&>(record))) {
      *error = output.error;
      DiscardTaskOutput(&output);
      return 0;
    }
  }
  if (!animation.comment.empty() && !AddTaskComment(&output, animation.comment.c_str())) {
    *error = output.error;
    DiscardTaskOutput(&output);
    return 0;
  }
  if (!FinishTaskOutput(&output)) {
    *error = output.error;
    return 0;
  }
  return 1;
}

FrameView::FrameView(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("player-picture"));
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void FrameView::SetImage(const QImage& image) {
  image_ = image;
  update();
}

void FrameView::SetFit(bool fit) {
  fit_ = fit;
  update();
}

QSize FrameView::sizeHint() const {
  return image_.isNull() ? QSize(320, 240) : image_.size();
}

// Where the picture is drawn, centred in the widget. With fit on, a 400 x 200 picture in a 300 x
// 300 view becomes 300 x 150 at (0, 75). With fit off it keeps its size, so x is (300 - 400) / 2 =
// -50 and both sides are cut off equally.
QRect FrameView::PictureRect() const {
  if (image_.isNull()) return {};
  QSize size = image_.size();
  if (fit_) size.scale(this->size(), Qt::KeepAspectRatio);
  return QRect(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size);
}

void FrameView::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  painter.fillRect(rect(), palette().color(QPalette::Dark));
  if (image_.isNull()) return;
  const QRect target = PictureRect();
  // Scaled pictures are filtered; at its own size every pixel is drawn as it is.
  painter.setRenderHint(QPainter::SmoothPixmapTransform, target.size() != image_.size());
  painter.drawImage(target, image_);
}

PlayerWindow::PlayerWindow(std::unique_ptr<Animation> animation, QWidget* parent)
    : QWidget(parent, Qt::Window),
      animation_(std::move(animation)),
      composer_(animation_.get()),
      view_(new FrameView(this)),
      info_(new QLabel(this)),
      status_(new QLabel(this)),
      play_(new QPushButton(QStringLiteral("Pause"), this)),
      timer_(new QTimer(this)),
      number_(++g_players_made) {
  // An accepted close deletes the window, so it has to be created with new, and a plain pointer to
  // it must not be used after that.
  setAttribute(Qt::WA_DeleteOnClose);
  setObjectName(QStringLiteral("player"));
  info_->setObjectName(QStringLiteral("player-info"));
  status_->setObjectName(QStringLiteral("player-status"));
  status_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  play_->setObjectName(QStringLiteral("player-play"));
  auto* back = new QPushButton(QStringLiteral("<"), this);
  back->setObjectName(QStringLiteral("player-back"));
  back->setToolTip(QStringLiteral("Previous frame (Left)"));
  auto* forward = new QPushButton(QStringLiteral(">"), this);
  forward->setObjectName(QStringLiteral("player-forward"));
  forward->setToolTip(QStringLiteral("Next frame (Right)"));
  auto* fit = new QPushButton(QStringLiteral("Fit"), this);
  fit->setObjectName(QStringLiteral("player-fit"));
  fit->setCheckable(true);
  fit->setChecked(true);
  fit->setToolTip(QStringLiteral("Fit the picture to the window, or show it at its size"));
  auto* save = new QPushButton(QStringLiteral("Save"), this);
  save->setObjectName(QStringLiteral("player-save"));
  auto* save_as = new QPushButton(QStringLiteral("Save as..."), this);
  save_as->setObjectName(QStringLiteral("player-save-as"));
  // A test build cannot be saved: the buttons are disabled here, the save shortcuts are not made
  // below, and Save and SaveAs refuse it as well.
  save->setEnabled(!animation_->test);
  save_as->setEnabled(!animation_->test);
  for (QPushButton* b : {play_, back, forward, fit, save, save_as}) b->setAutoDefault(false);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(back);
  buttons->addWidget(play_);
  buttons->addWidget(forward);
  buttons->addWidget(fit);
  buttons->addStretch(1);
  buttons->addWidget(save);
  buttons->addWidget(save_as);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(view_, 1);
  layout->addWidget(info_);
  layout->addLayout(buttons);
  layout->addWidget(status_);

  // Single shots, because each frame has its own delay; Advance starts the next one through
  // SetPlaying.
  timer_->setSingleShot(true);
  QObject::connect(timer_, &QTimer::timeout, this, [this] { Advance(); });
  QObject::connect(play_, &QPushButton::clicked, this, [this] { SetPlaying(!playing_); });
  QObject::connect(back, &QPushButton::clicked, this, [this] { Step(-1); });
  QObject::connect(forward, &QPushButton::clicked, this, [this] { Step(1); });
  QObject::connect(fit, &QPushButton::toggled, view_, &FrameView::SetFit);
  QObject::connect(save, &QPushButton::clicked, this, [this] { Save(); });
  QObject::connect(save_as, &QPushButton::clicked, this, [this] { SaveAs(); });
  // A standard action can have several keys, so each gets a shortcut of its own with a copy of the
  // same action.
  const auto shortcut = [this](const QList<QKeySequence>& keys, auto act) {
    for (const QKeySequence& key : keys)
      QObject::connect(new QShortcut(key, this), &QShortcut::activated, this, act);
  };
  if (!animation_->test) {
    shortcut(StandardKeys(QKeySequence::Save, QKeySequence(QStringLiteral("Ctrl+S"))),
             [this] { Save(); });
    shortcut(StandardKeys(QKeySequence::SaveAs, QKeySequence(QStringLiteral("Ctrl+Shift+S"))),
             [this] { SaveAs(); });
  }
  shortcut({QKeySequence(Qt::Key_Space)}, [this] { SetPlaying(!playing_); });
  shortcut({QKeySequence(Qt::Key_Left)}, [this] { Step(-1); });
  shortcut({QKeySequence(Qt::Key_Right)}, [this] { Step(1); });
  shortcut(StandardKeys(QKeySequence::Close, QKeySequence(QStringLiteral("Ctrl+W"))),
           [this] { close(); });

  UpdateTitle();
  UpdateInfo();
  // Comes before the size is worked out, because the view's size hint is 320 x 240 until it holds
  // a picture.
  ShowFrame(0);
  // Room for the picture at its size, within most of the screen (Fit scales it down).
  QSize size =
      sizeHint().expandedTo(QSize(animation_->task.width + 24, animation_->task.height + 96));
  // On a screen with 1920 x 1080 available the limit is 1728 x 972, so a picture of 1920 x 1080,
  // which asks for at least 1944 x 1176 here, is held to that.
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    size = size.boundedTo(screen->availableSize() * 9 / 10);
  resize(size);
  SetPlaying(true);
}

PlayerWindow::~PlayerWindow() = default;

// A saved file's name comes first, then the test label, then the number. The number is drawn from
// a counter shared by all players, test builds included, so the numbers seen on unsaved animations
// can have gaps.
QString PlayerWindow::DocumentName() const {
  if (!saved_path_.isEmpty()) return QFileInfo(saved_path_).fileName();
  if (animation_->test) return QStringLiteral("Preview (test build)");
  return QStringLiteral("Animation %1").arg(number_);
}

void PlayerWindow::UpdateTitle() {
  // Qt replaces [*] with its mark for a modified document while setWindowModified is true, and
  // with nothing otherwise.
  setWindowTitle(DocumentName() + QStringLiteral("[*] - Segora Studio"));
  setWindowModified(unsaved());
}

void PlayerWindow::UpdateInfo() {
  const QLocale locale;
  QString text = QStringLiteral("%1 frames, %2 x %3")
                     .arg(locale.toString(static_cast<qulonglong>(animation_->frames.size())))
                     .arg(animation_->task.width)
                     .arg(animation_->task.height);
  if (!saved_path_.isEmpty()) {
    text += QStringLiteral(", ") + Bytes(saved_bytes_) + QStringLiteral(" on disk");
  } else if (!animation_->test) {
    text += QStringLiteral(", not saved");
  }
  info_->setText(text);
}

// If the frame cannot be composed, the old picture and current_ both stay, so the index keeps
// matching what is on the screen.
void PlayerWindow::ShowFrame(int index) {
  if (animation_->frames.empty()) return;
  const QImage image = composer_.Compose(index);
  if (image.isNull()) return;
  current_ = index;
  shown_ = image;
  view_->SetImage(image);
}

void PlayerWindow::SetPlaying(bool playing) {
  // An animation of one frame or none never plays: the button reads Play and the timer stays
  // stopped, even when true is passed.
  playing_ = playing && animation_->frames.size() > 1;
  play_->setText(playing_ ? QStringLiteral("Pause") : QStringLiteral("Play"));
  if (!playing_) {
    timer_->stop();
    return;
  }
  // Delays are hundredths of a second; a zero delay still shows the frame briefly.
  const int32_t delay = animation_->frames[static_cast<size_t>(current_)].record.delay;
  // Hundredths to milliseconds: a delay of 7 gives 70 ms, and 0 or less gives 10 ms.
  timer_->start(std::max(delay, 1) * 10);
}

void PlayerWindow::Step(int delta) {
  // Stops the pending shot first, or it would move on from the frame the user stepped to.
  SetPlaying(false);
  const int n = static_cast<int>(animation_->frames.size());
  // The remainder of a negative number is negative in C++, hence the second + n: from frame 0 of 5
  // with delta -1, -1 % 5 is -1, plus 5 is 4, the last frame. The test on n keeps an empty
  // animation from dividing by zero.
  if (n > 0) ShowFrame(((current_ + delta) % n + n) % n);
}

// Called only by the timer, which SetPlaying starts only for two or more frames, so the division
// by the frame count is sound. The call to SetPlaying comes after ShowFrame so that the new
// frame's delay is used.
void PlayerWindow::Advance() {
  ShowFrame((current_ + 1) %
            static_cast<int>(animation_->frames.size()));  // the last leads to the first
  SetPlaying(playing_);
}

// The first save asks for a name; later ones write to the same path without asking. False means a
// test build, a cancelled chooser or a failed write, and ConfirmClose relies on this to keep the
// window open.
bool PlayerWindow::Save() {
  if (animation_->test) return false;
  return saved_path_.isEmpty() ? SaveAs() : SaveTo(saved_path_);
}

bool PlayerWindow::SaveAs() {
  if (animation_->test) return false;
  const QString start = saved_path_.isEmpty()
                            ? QDir(SaveFolder()).filePath(DocumentName() + QStringLiteral(".gif"))
                            : saved_path_;
  QFileDialog dialog(this, QStringLiteral("Save animation"), start,
                     QStringLiteral("GIF animation (*.gif);;WebP animation (*.webp)"));
  dialog.setObjectName(QStringLiteral("save-chooser"));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setDefaultSuffix(QStringLiteral("gif"));
  if (start.endsWith(QStringLiteral(".webp"), Qt::CaseInsensitive))
    dialog.selectNameFilter(QStringLiteral("WebP animation (*.webp)"));
  // The suffix is added only to a name typed without one. A name ending in .gif stays a GIF even
  // under the WebP filter, since SaveAnimation goes by the path.
  QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog](const QString& f) {
    dialog.setDefaultSuffix(f.contains(QStringLiteral("webp")) ? QStringLiteral("webp")
                                                               : QStringLiteral("gif"));
  });
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
  return SaveTo(dialog.selectedFiles().front());
}

// The saved path, size and folder change only after a successful write, so a failure leaves the
// previous file as the target of the next Save.
bool PlayerWindow::SaveTo(const QString& path) {
  std::string error;
  if (!SaveAnimation(*animation_, QFile::encodeName(path).toStdString(), &error)) {
    status_->setText(QStringLiteral("Not saved: ") + QString::fromStdString(error));
    QMessageBox::warning(this, QStringLiteral("Save animation"),
                         QStringLiteral("%1 could not be written.\n\n%2")
                             .arg(QDir::toNativeSeparators(path), QString::fromStdString(error)));
    return false;
  }
  // Made absolute, so a later Save reaches the same file even if the working directory has
  // changed.
  saved_path_ = QFileInfo(path).absoluteFilePath();
  saved_bytes_ = QFileInfo(saved_path_).size();
  RememberSaveFolder(QFileInfo(saved_path_).absolutePath());
  status_->setText(QStringLiteral("Saved %1 frames to %2 (%3).")
                       .arg(QLocale().toString(static_cast<qulonglong>(animation_->frames.size())),
                            QDir::toNativeSeparators(saved_path_), Bytes(saved_bytes_)));
  // Both updates read saved_path_, and the info line also saved_bytes_, so they have to follow the
  // assignments above.
  UpdateTitle();
  UpdateInfo();
  return true;
}

// True when the window may close. Once the user has chosen Discard, or Save has succeeded, the
// answer is kept in closing_confirmed_, so a later close does not ask again.
bool PlayerWindow::ConfirmClose() {
  if (!unsaved() || closing_confirmed_) return true;
  QMessageBox question(
      QMessageBox::Question, QStringLiteral("Unsaved animation"),
      QStringLiteral("%1 has not been saved. Save it before closing?").arg(DocumentName()),
      QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, this);
  question.setObjectName(QStringLiteral("unsaved-question"));
  question.setDefaultButton(QMessageBox::Save);
  switch (question.exec()) {
    case QMessageBox::Save:
      // A cancelled chooser or a failed write gives false, which keeps the window and its unsaved
      // animation.
      closing_confirmed_ = Save();
      return closing_confirmed_;
    case QMessageBox::Discard:
      closing_confirmed_ = true;
      return true;
    // Cancel, which is also the answer when the question is dismissed with Escape.
    default:
      return false;
  }
}

void PlayerWindow::closeEvent(QCloseEvent* event) {
  if (!ConfirmClose()) {
    event->ignore();
    return;
  }
  // Stops the timer because Qt deletes the closed window later, from the event loop, and a frame
  // could otherwise still fall due in between.
  SetPlaying(false);
  event->accept();
}

}  // namespace studio
