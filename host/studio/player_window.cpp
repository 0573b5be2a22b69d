// SPDX-License-Identifier: MIT
// Playing, describing and saving a finished animation.
#include "player_window.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "task_writer.h"

namespace studio {
namespace {

// A frame's pixel as a colour, with the table for palette depths; transparent when it is the
// record's transparent value.
struct FrameReader {
  const segora::DibHeader* h;
  int32_t transparent;
  bool Transparent(uint32_t value) const {
    return transparent >= 0 && value == static_cast<uint32_t>(transparent);
  }
  QRgb Colour(uint32_t value) const {
    if (h->bits <= 8) {
      const uint8_t* quad = segora::ImageColourTable(h) + 4 * (value & 0xFF);
      return qRgb(quad[2], quad[1], quad[0]);
    }
    return qRgb(static_cast<int>(value & 0xFF), static_cast<int>((value >> 8) & 0xFF),
                static_cast<int>((value >> 16) & 0xFF));
  }
};

}  // namespace

std::vector<QImage> ComposeFrames(const Animation& animation) {
  std::vector<QImage> out;
  QImage canvas(animation.task.width, animation.task.height, QImage::Format_RGB32);
  canvas.fill(Qt::black);
  for (const Frame& frame : animation.frames) {
    const auto* h = static_cast<const segora::DibHeader*>(SegoraLockBlock(frame.record.image));
    if (h != nullptr) {
      const FrameReader reader{h, frame.record.transparent};
      const int width = std::min(h->width, canvas.width());
      const int height = std::min(h->height, canvas.height());
      for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(canvas.scanLine(y));
        for (int x = 0; x < width; ++x) {
          uint32_t value = segora::ReadPixel(h, x, y);
          if (h->bits == 32) value &= 0xFFFFFFu;
          if (!reader.Transparent(value)) row[x] = reader.Colour(value);
        }
      }
      SegoraUnlockBlock(frame.record.image);
    }
    out.push_back(canvas.copy());
  }
  return out;
}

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
  for (const Frame& frame : animation.frames) {
    if (!AddTaskFrame(&output, reinterpret_cast<const segora::ImageRecord&>(frame.record))) {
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

PlayerWindow::PlayerWindow(std::unique_ptr<Animation> animation, QWidget* parent)
    : QWidget(parent, Qt::Window),
      animation_(std::move(animation)),
      frames_(ComposeFrames(*animation_)),
      picture_(new QLabel(this)),
      info_(new QLabel(this)),
      play_(new QPushButton(QStringLiteral("Pause"), this)),
      timer_(new QTimer(this)) {
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(animation_->test ? QStringLiteral("Preview (test build)")
                                  : QStringLiteral("Animation"));
  picture_->setAlignment(Qt::AlignCenter);
  picture_->setMinimumSize(animation_->task.width, animation_->task.height);
  const QLocale locale = QLocale::c();
  info_->setText(QStringLiteral("%1 frames, %2 x %3, %4 bytes")
                     .arg(animation_->frames.size())
                     .arg(animation_->task.width)
                     .arg(animation_->task.height)
                     .arg(static_cast<qulonglong>(animation_->bytes)));
  info_->setObjectName(QStringLiteral("player-info"));
  auto* save = new QPushButton(QStringLiteral("Save as..."), this);
  save->setEnabled(!animation_->test);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(info_, 1);
  buttons->addWidget(play_);
  buttons->addWidget(save);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(picture_, 1);
  layout->addLayout(buttons);
  timer_->setSingleShot(true);
  QObject::connect(timer_, &QTimer::timeout, [this] { Advance(); });
  QObject::connect(play_, &QPushButton::clicked, [this] { SetPlaying(!playing_); });
  QObject::connect(save, &QPushButton::clicked, [this] { SaveAs(); });
  ShowFrame(0);
  SetPlaying(true);
}

PlayerWindow::~PlayerWindow() = default;

void PlayerWindow::ShowFrame(int index) {
  if (frames_.empty()) return;
  current_ = index;
  picture_->setPixmap(QPixmap::fromImage(frames_[static_cast<size_t>(index)]));
}

void PlayerWindow::SetPlaying(bool playing) {
  playing_ = playing && frames_.size() > 1;
  play_->setText(playing_ ? QStringLiteral("Pause") : QStringLiteral("Play"));
  if (!playing_) {
    timer_->stop();
    return;
  }
  // Delays are hundredths of a second; a zero delay still shows the frame briefly.
  const int32_t delay = animation_->frames[static_cast<size_t>(current_)].record.delay;
  timer_->start(std::max(delay, 1) * 10);
}

void PlayerWindow::Advance() {
  ShowFrame((current_ + 1) % static_cast<int>(frames_.size()));  // the last leads to the first
  SetPlaying(playing_);
}

void PlayerWindow::SaveAs() {
  QString selected;
  const QString path = QFileDialog::getSaveFileName(
      this, QStringLiteral("Save animation"), QStringLiteral("animation.gif"),
      QStringLiteral("GIF animation (*.gif);;WebP animation (*.webp)"), &selected,
      QFileDialog::DontUseNativeDialog);
  if (path.isEmpty()) return;
  std::string error;
  if (!SaveAnimation(*animation_, path.toStdString(), &error)) {
    QMessageBox::warning(this, QStringLiteral("Save animation"), QString::fromStdString(error));
  }
}

}  // namespace studio
