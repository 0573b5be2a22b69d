// SPDX-License-Identifier: MIT
// segora-studio as a user drives it: File > New animation, the plug-in's dialog in the Qt view,
// three pictures through the studio's own file chooser, Build; the frames it plays are those the
// command line builds from the same list.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QColorDialog>
#include <QDir>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "help_window.h"
#include "player_window.h"
#include "qt/qt_user.h"
#include "resources/dialog_templates.h"
#include "studio_window.h"
#include "ui/main_dialog_harness.h"
#include "ui/qt/qt_view.h"
#include "ui/view.h"

namespace segora {
namespace {

// Runs the studio's window, host and player against the real plug-in and checks the results byte
// by byte or pixel by pixel. The build test clicks through the plug-in's dialog and compares the
// frames with files from the command line. The host tests call Answer directly; where that opens a
// modal chooser, a timer set beforehand answers it, because Answer returns only once the chooser
// has closed. Images travel as blocks, which are locked for access and unlocked again.
std::vector<uint8_t> BlockBytes(SegoraBlock block) {
  const auto* bytes = static_cast<const uint8_t*>(SegoraLockBlock(block));
  std::vector<uint8_t> out;
  // A block that cannot be locked gives an empty vector, which then fails the caller's comparison
  // instead of crashing.
  if (bytes != nullptr) {
    out.assign(bytes, bytes + SegoraBlockSize(block));
    SegoraUnlockBlock(block);
  }
  return out;
}

std::vector<uint8_t> FileBytes(const std::string& path) {
  const std::string text = testing::ReadWholeFile(path);
  return std::vector<uint8_t>(text.begin(), text.end());
}

TEST(Studio, BuildsThreePicturesThroughItsMenusAsTheCommandLineDoes) {
  const testing::ScopedConfigHome home;
  const std::vector<std::string> pictures = {SEGORA_SAMPLES_DIR "/01-dune.png",
                                             SEGORA_SAMPLES_DIR "/03-aqua.png",
                                             SEGORA_SAMPLES_DIR "/04-ladybird.png"};
  studio::StudioWindow window(QStringLiteral(SEGORA_BINARY_DIR "/segora3.so"),
                              QStringLiteral(SEGORA_SAMPLES_DIR));
  ASSERT_NE(window.plugin().do_build, nullptr) << window.plugin().error;
  window.show();

  qttest::User user;
  user.On(kMainDialogTemplate.id, [&](WindowId dialog) {
    // One Add per picture, as the command line adds them.
    for (const std::string& picture : pictures) {
      qttest::AnswerFileChooser(picture);
      qttest::Click(dialog, kMainAdd);
    }
    qttest::Click(dialog, kMainBuild);
  });
  user.Start();
  window.findChild<QAction*>(QStringLiteral("new-animation"))->trigger();
  EXPECT_FALSE(user.TimedOut());
  EXPECT_TRUE(user.Done());

  const std::vector<studio::PlayerWindow*> players = window.players();
  ASSERT_EQ(players.size(), 1u);
  const studio::Animation& animation = players[0]->animation();
  EXPECT_FALSE(animation.test);
  // The progress window was told every stage and step.
  const std::vector<int32_t>& requests = window.host().requests;
  EXPECT_NE(std::find(requests.begin(), requests.end(), SEGORA3_STAGE_NAME), requests.end());
  EXPECT_NE(std::find(requests.begin(), requests.end(), SEGORA3_PROGRESS), requests.end());
  const QLabel* info = players[0]->findChild<QLabel*>(QStringLiteral("player-info"));
  ASSERT_NE(info, nullptr);
  EXPECT_TRUE(info->text().startsWith(QString::number(animation.frames.size()) + " frames"));

  const std::string out = home.Home() + "/cli-frames";  // a folder: named with its slash
  std::string command = std::string(SEGORA_BINARY_DIR "/segora build -q");
  for (const std::string& p : pictures) command += " '" + p + "'";
  command += " -o '" + out + "/'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  ASSERT_GT(animation.frames.size(), 3u);
  for (size_t i = 0; i < animation.frames.size(); ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "/frame_%04zu.bmp", i);
    const std::vector<uint8_t> file = FileBytes(out + name);
    ASSERT_GT(file.size(), 14u) << name;
    const std::vector<uint8_t> frame(file.begin() + 14, file.end());
    const QByteArray held = animation.FrameBytes(i);
    EXPECT_EQ(std::vector<uint8_t>(held.begin(), held.end()), frame) << name;
  }
  // The delays and transparent values of the command line's trace are those the studio got.
  const std::string trace = testing::ReadWholeFile(out + "/trace.txt");
  size_t at = 0;
  for (const studio::Frame& frame : animation.frames) {
    at = trace.find("\tAddImage\t", at);
    ASSERT_NE(at, std::string::npos);
    const size_t end = trace.find('\n', at);
    const std::string line = trace.substr(at, end - at);
    char wanted[96];
    std::snprintf(wanted, sizeof wanted, "index=%d delay=%d transparent=%d", frame.record.index,
                  frame.record.delay, frame.record.transparent);
    EXPECT_NE(line.find(wanted), std::string::npos) << line;
    at = end;
  }
  char past_end[32];
  std::snprintf(past_end, sizeof past_end, "/frame_%04zu.bmp", animation.frames.size());
  EXPECT_TRUE(testing::ReadWholeFile(out + past_end).empty());
}

// Runs answer on the next visible top-level dialog of type T, once it is open.
template <typename T, typename F>
void WhenOpen(F answer, int left = 500) {
  // Call this before the action that opens the dialog, whose own event loop fires the timer. Each
  // miss sets a new timer with one try fewer, about 5 seconds in all, then gives up silently. The
  // answer is copied, but anything it captures by reference must live until then.
  QTimer::singleShot(10, [answer, left] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (auto* dialog = qobject_cast<T*>(w); dialog != nullptr && dialog->isVisible()) {
        answer(dialog);
        return;
      }
    }
    if (left > 0) WhenOpen<T>(answer, left - 1);
  });
}

TEST(Studio, AMultipleChoiceFillsTheBufferWithTheFolderAndTheNames) {
  const testing::ScopedConfigHome home;
  studio::StudioWindow window(QStringLiteral(SEGORA_BINARY_DIR "/segora3.so"),
                              QStringLiteral(SEGORA_SAMPLES_DIR));
  QStringList filters;
  WhenOpen<QFileDialog>([&filters](QFileDialog* chooser) {
    filters = chooser->nameFilters();
    chooser->setDirectory(QStringLiteral(SEGORA_SAMPLES_DIR));
    chooser->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))
        ->setText(QStringLiteral("\"03-aqua.png\" \"01-dune.png\""));
    static_cast<QDialog*>(chooser)->accept();
  });
  std::vector<char> buffer(SEGORA3_FILE_LIST_BUFFER_SIZE, 'x');
  ASSERT_EQ(window.host().Answer(nullptr, SEGORA3_CHOOSE_FILES, 0,
                                 reinterpret_cast<intptr_t>(buffer.data())),
            1);
  std::vector<std::string> strings;
  for (const char* at = buffer.data(); *at != '\0'; at += std::strlen(at) + 1)
    strings.emplace_back(at);
  ASSERT_EQ(strings.size(), 3u);
  EXPECT_EQ(strings[0], SEGORA_SAMPLES_DIR);
  EXPECT_EQ((std::vector<std::string>{strings[1], strings[2]}),
            (std::vector<std::string>{"03-aqua.png", "01-dune.png"}));
  // Every kind the host decodes is offered, WebP included.
  ASSERT_FALSE(filters.isEmpty());
  for (const char* pattern : {"*.png", "*.jpg", "*.jpeg", "*.gif", "*.bmp", "*.webp"})
    EXPECT_TRUE(filters.front().contains(QLatin1String(pattern))) << pattern;
  // A cancelled chooser is no choice.
  WhenOpen<QFileDialog>([](QFileDialog* chooser) { chooser->reject(); });
  EXPECT_EQ(window.host().Answer(nullptr, SEGORA3_CHOOSE_FILES, 0,
                                 reinterpret_cast<intptr_t>(buffer.data())),
            0);
}

TEST(Studio, PasteAndColourComeFromTheClipboardAndTheColourChooser) {
  const testing::ScopedConfigHome home;
  studio::StudioWindow window(QStringLiteral(SEGORA_BINARY_DIR "/segora3.so"),
                              QStringLiteral(SEGORA_SAMPLES_DIR));
  QImage picture(5, 3, QImage::Format_RGB32);
  picture.fill(QColor(10, 20, 30));
  picture.setPixelColor(4, 0, QColor(200, 100, 50));
  QGuiApplication::clipboard()->setImage(picture);
  const auto pasted =
      static_cast<SegoraBlock>(window.host().Answer(nullptr, SEGORA3_PASTE_IMAGE, 0, 0));
  ASSERT_NE(pasted, 0u);
  const std::vector<uint8_t> dib = BlockBytes(pasted);
  // The block is the caller's to free; the bytes were copied out above.
  SegoraFreeBlock(pasted);
  // A row of 5 pixels at 3 bytes is 15 bytes, padded to 16; three rows follow the 40-byte header,
  // 88 bytes in total.
  ASSERT_EQ(dib.size(), 40u + 3 * 16);
  const auto* header = reinterpret_cast<const segora::DibHeader*>(dib.data());
  EXPECT_EQ(header->width, 5);
  EXPECT_EQ(header->height, 3);
  EXPECT_EQ(header->bits, 24);
  // Red 200, green 100 and blue 50 are C8, 64 and 32 in hex, with red in the lowest byte. Row 0 is
  // the picture's top row.
  EXPECT_EQ(segora::ReadPixel(header, 4, 0), 0x003264C8u);  // 0x00BBGGRR
  EXPECT_EQ(segora::ReadPixel(header, 0, 2), 0x001E140Au);

  std::vector<uint8_t> palette(768);
  // A grey ramp of 256 entries: bytes 3, 4 and 5 all become 1.
  for (int i = 0; i < 768; ++i) palette[static_cast<size_t>(i)] = static_cast<uint8_t>(i / 3);
  ColourRequest request{};
  request.size = sizeof request;
  request.version = SEGORA3_RECORD_VERSION;
  request.palette = palette.data();
  request.depth = 24;
  // The low byte is red, so this is red 0x56, green 0x34, blue 0x12, expected below as the
  // chooser's first custom colour.
  request.reference = 0x00123456;
  request.colour = 0x00FF0000;  // blue
  QColor seeded;
  QColor custom;
  WhenOpen<QColorDialog>([&](QColorDialog* chooser) {
    // Both are read before setCurrentColor, which would replace the colour the host had preset.
    seeded = chooser->currentColor();
    custom = QColorDialog::customColor(0);
    chooser->setCurrentColor(QColor(1, 2, 3));
    chooser->accept();
  });
  ASSERT_EQ(
      window.host().Answer(nullptr, SEGORA3_CHOOSE_COLOUR, 0, reinterpret_cast<intptr_t>(&request)),
      1);
  EXPECT_EQ(seeded, QColor(0, 0, 255));
  EXPECT_EQ(custom, QColor(0x56, 0x34, 0x12));
  EXPECT_EQ(request.colour, 0x00030201u);
}

// An 8-bit packed DIB of width x height pixels with entries 0 (red) and 1 (green), its pixels
// from pixel(x, y).
template <typename F>
SegoraBlock MakePaletteFrame(int width, int height, F pixel) {
  const size_t stride = (static_cast<size_t>(width) + 3) / 4 * 4;
  const size_t size = 40 + 256 * 4 + stride * static_cast<size_t>(height);
  const SegoraBlock block = SegoraAllocBlock(SEGORA_BLOCK_MOVABLE | SEGORA_BLOCK_ZEROINIT, size);
  auto* bytes = static_cast<uint8_t*>(SegoraLockBlock(block));
  auto* h = reinterpret_cast<segora::DibHeader*>(bytes);
  h->header_size = 40;
  h->width = width;
  h->height = height;
  h->planes = 1;
  h->bits = 8;
  h->image_size = static_cast<uint32_t>(stride * static_cast<size_t>(height));
  bytes[40 + 2] = 255;      // entry 0: red (blue, green, red, 0)
  bytes[40 + 4 + 1] = 255;  // entry 1: green
  for (int i = 2; i < 256; ++i) bytes[40 + 4 * i] = static_cast<uint8_t>(i);  // shades of blue
  for (int y = 0; y < height; ++y) {
    uint8_t* row = bytes + 40 + 1024 + static_cast<size_t>(height - 1 - y) * stride;
    for (int x = 0; x < width; ++x) row[x] = static_cast<uint8_t>(pixel(x, y));
  }
  SegoraUnlockBlock(block);
  return block;
}

// Hands an animation to the host as the plug-in does: CreateTask, AddImage for each frame made
// by frame(i) (freed after the call, as the plug-in frees its blocks), FinishTask.
template <typename F>
void HandOver(studio::StudioHost& host, int width, int height, int count, int32_t delay, F frame) {
  TaskRecord task{};
  task.size = SEGORA3_TASK_RECORD_SIZE;
  task.version = SEGORA3_RECORD_VERSION;
  task.bits = 8;
  task.width = width;
  task.height = height;
  task.frame_count = count;
  ASSERT_EQ(host.Answer(nullptr, SEGORA3_CREATE_TASK, 0, reinterpret_cast<intptr_t>(&task)), 1);
  for (int i = 0; i < count; ++i) {
    ImageRecord record{};
    record.size = SEGORA3_IMAGE_RECORD_SIZE;
    record.version = SEGORA3_RECORD_VERSION;
    record.delay = delay;
    record.index = i;
    record.transparent = -1;
    record.image = frame(i, &record.transparent);
    ASSERT_EQ(host.Answer(&task, SEGORA3_ADD_IMAGE, 0, reinterpret_cast<intptr_t>(&record)), 1);
    SegoraFreeBlock(record.image);
  }
  host.Answer(&task, SEGORA3_FINISH_TASK, 1, 0);
}

// A studio window over the built plug-in, with help kept in its own viewer.
struct StudioFixture {
  testing::ScopedConfigHome home;
  studio::StudioWindow window{QStringLiteral(SEGORA_BINARY_DIR "/segora3.so"),
                              QStringLiteral(SEGORA_SAMPLES_DIR)};
  StudioFixture() { window.host().help_in_browser = false; }
  studio::PlayerWindow* LastPlayer() {
    const std::vector<studio::PlayerWindow*> players = window.players();
    return players.empty() ? nullptr : players.back();
  }
};

TEST(StudioPlayer, FramesKeepThePixelsTheirTransparentIndexLeavesAndPlayInALoop) {
  StudioFixture f;
  // Frame 1 changes only its right pixel: its left one is the transparent entry 1.
  HandOver(f.window.host(), 2, 1, 3, 8, [](int i, int32_t* transparent) {
    if (i == 1) *transparent = 1;
    return i == 1 ? MakePaletteFrame(2, 1, [](int x, int) { return x == 0 ? 1 : 0; })
                  : MakePaletteFrame(2, 1, [](int x, int) { return x == 0 ? 0 : 1; });
  });
  studio::PlayerWindow* player = f.LastPlayer();
  ASSERT_NE(player, nullptr);
  player->setAttribute(Qt::WA_DeleteOnClose, false);
  studio::FrameComposer composer(&player->animation());
  // Out of order on purpose: a step back starts again from the first frame.
  const QImage second = composer.Compose(1);
  const QImage first = composer.Compose(0);
  const QImage third = composer.Compose(2);
  EXPECT_EQ(first.pixelColor(0, 0), QColor(255, 0, 0));
  EXPECT_EQ(first.pixelColor(1, 0), QColor(0, 255, 0));
  EXPECT_EQ(second.pixelColor(0, 0), QColor(255, 0, 0));  // kept from frame 0
  EXPECT_EQ(second.pixelColor(1, 0), QColor(255, 0, 0));
  EXPECT_EQ(third.pixelColor(1, 0), QColor(0, 255, 0));

  std::vector<int> seen{player->current_frame()};
  for (int i = 0; i < 600 && seen.size() < 5; ++i) {
    QTest::qWait(5);
    if (player->current_frame() != seen.back()) seen.push_back(player->current_frame());
  }
  EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 0, 1}));  // the last frame leads to the first

  // Pause and step with the keys, the frames wrapping both ways.
  player->show();
  player->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(player));
  QTest::keyClick(player, Qt::Key_Space);
  EXPECT_FALSE(player->playing());
  const int paused_at = player->current_frame();
  QTest::keyClick(player, Qt::Key_Right);
  EXPECT_EQ(player->current_frame(), (paused_at + 1) % 3);
  QTest::keyClick(player, Qt::Key_Left);
  QTest::keyClick(player, Qt::Key_Left);
  EXPECT_EQ(player->current_frame(), (paused_at + 2) % 3);

  const std::string gif = f.home.Home() + "/saved.gif";
  std::string error;
  ASSERT_EQ(studio::SaveAnimation(player->animation(), gif, &error), 1) << error;
  EXPECT_EQ(testing::ReadWholeFile(gif).substr(0, 6), "GIF89a");
  EXPECT_EQ(studio::SaveAnimation(player->animation(), f.home.Home() + "/saved.bmp", &error), 0);
}

TEST(Studio, HelpRequestsOpenTheBundledDocumentAtTheirTopic) {
  const testing::ScopedConfigHome home;
  studio::StudioWindow window(QStringLiteral(SEGORA_BINARY_DIR "/segora3.so"),
                              QStringLiteral(SEGORA_SAMPLES_DIR));
  for (const char* topic : {"OVERRIDE", "ADVANCED", "ABOUT"}) {
    const std::string reference = std::string("SGRWIPE3.HTML#") + topic;
    EXPECT_EQ(window.host().Answer(nullptr, SEGORA3_OPEN_HELP, 0,
                                   reinterpret_cast<intptr_t>(reference.c_str())),
              1);
    const auto* browser = window.findChild<QTextBrowser*>();
    ASSERT_NE(browser, nullptr);
    EXPECT_EQ(browser->source().fragment().toStdString(), topic);
    EXPECT_TRUE(browser->document()->toPlainText().contains("Transition override"));
  }
  // Without the document the host says it could not show it, and the dialog tells the user.
  window.host().help_document = QStringLiteral("/nonexistent/SGRWIPE3.HTML");
  // The path set above does not exist, so the answer is 0 where the loop got 1.
  EXPECT_EQ(window.host().Answer(nullptr, SEGORA3_OPEN_HELP, 0,
                                 reinterpret_cast<intptr_t>("SGRWIPE3.HTML")),
            0);
}

// A click on widget through its window, as the window system delivers it: input for a window
// that a modal dialog blocks is dropped on this path (QTest's widget overloads bypass it).
void ClickThroughWindow(QWidget* widget) {
  QWidget* top = widget->window();
  QTest::mouseClick(top->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                    widget->mapTo(top, widget->rect().center()));
}

// ---- The build in view, and a way out of it ---------------------------------------------------

const std::vector<std::string> kThreePictures = {SEGORA_SAMPLES_DIR "/01-dune.png",
                                                 SEGORA_SAMPLES_DIR "/03-aqua.png",
                                                 SEGORA_SAMPLES_DIR "/04-ladybird.png"};

void AddPictures(WindowId dialog, const std::vector<std::string>& pictures) {
  for (const std::string& picture : pictures) {
    qttest::AnswerFileChooser(picture);
    qttest::Click(dialog, kMainAdd);
  }
}

TEST(StudioBuild, ProgressStandsOverTheDialogWithItsStageAndCount) {
  StudioFixture f;
  f.window.show();
  int over_dialog = 0, progress_requests = 0;
  QStringList stages, counts;
  f.window.host().on_request = [&](int32_t code, int32_t, intptr_t) {
    if (code != SEGORA3_PROGRESS) return;
    ++progress_requests;
    // What the window shows now is what the requests before this one said.
    QDialog* progress = f.window.host().progress().window();
    QWidget* dialog = QApplication::activeModalWidget();
    if (progress == nullptr || dialog == nullptr) return;
    const bool child_of_dialog = progress->parentWidget() == dialog;
    const bool above = progress->windowHandle() != nullptr &&
                       progress->windowHandle()->transientParent() == dialog->windowHandle();
    const bool inside = dialog->frameGeometry().contains(progress->frameGeometry().center());
    if (progress->isVisible() && child_of_dialog && above && inside) ++over_dialog;
    stages.push_back(progress->findChild<QLabel*>(QStringLiteral("build-stage"))->text());
    counts.push_back(progress->findChild<QLabel*>(QStringLiteral("build-count"))->text());
    EXPECT_TRUE(progress->findChild<QPushButton*>(QStringLiteral("build-cancel"))->isEnabled());
  };
  qttest::User user;
  user.On(kMainDialogTemplate.id, [&](WindowId dialog) {
    AddPictures(dialog, kThreePictures);
    qttest::Click(dialog, kMainBuild);
  });
  user.Start();
  f.window.NewAnimation();
  EXPECT_FALSE(user.TimedOut());
  ASSERT_GT(progress_requests, 6);
  EXPECT_EQ(over_dialog, progress_requests);
  EXPECT_TRUE(stages.contains(QStringLiteral("Adjusting")));
  EXPECT_TRUE(stages.contains(QStringLiteral("Building")));
  EXPECT_TRUE(stages.contains(QStringLiteral("Remapping")));
  EXPECT_TRUE(counts.contains(QStringLiteral("2 of 3"))) << counts.join(',').toStdString();
  // Gone once the task is finished.
  EXPECT_FALSE(f.window.host().progress().running());
  EXPECT_EQ(f.window.players().size(), 1u);
}

TEST(StudioBuild, CancelStopsTheBuildLeavesTheDialogOpenAndFreesEveryBlock) {
  struct Case {
    const char* name;
    int32_t button;
    int click_at_progress;  // the Progress request during which the user asks to stop
    bool escape;            // Escape on the dialog rather than a click on Cancel
  };
  const Case cases[] = {
      {"Build, while Adjusting", kMainBuild, 2, false},
      {"Build, while Building", kMainBuild, 6, false},
      {"Test, while Remapping", kMainTest, 11, false},
      {"Escape on the dialog during a Test", kMainTest, 5, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StudioFixture f;
    f.window.show();
    int progress = 0;
    size_t answered_stop = 0;  // requests up to the Progress answered "stop"
    f.window.host().on_request = [&](int32_t code, int32_t, intptr_t) {
      if (code != SEGORA3_PROGRESS) return;
      ++progress;
      if (progress == c.click_at_progress) {
        if (c.escape) {
          QTest::keyClick(QApplication::activeModalWidget()->windowHandle(), Qt::Key_Escape);
        } else {
          ClickThroughWindow(f.window.host().progress().window()->findChild<QPushButton*>(
              QStringLiteral("build-cancel")));
        }
        answered_stop = f.window.host().requests.size();
      }
    };
    bool dialog_open_after = false;
    size_t live_before = 0, live_after = 0;
    qttest::User user;
    user.On(kMainDialogTemplate.id, [&](WindowId dialog) {
      AddPictures(dialog, kThreePictures);
      live_before = SegoraLiveBlockCount();
      qttest::Click(dialog, c.button);
      live_after = SegoraLiveBlockCount();
      QWidget* d = QtDialogWidget(dialog);
      dialog_open_after = d != nullptr && d->isVisible();
      f.window.host().on_request = nullptr;
      qttest::CloseBox(dialog);
    });
    user.Start();
    f.window.NewAnimation();
    EXPECT_FALSE(user.TimedOut());
    ASSERT_GT(answered_stop, 0u);
    const std::vector<int32_t>& requests = f.window.host().requests;
    // The answered Progress was the build's last request: no task, frame or message after it.
    EXPECT_EQ(requests.size(), answered_stop);
    EXPECT_EQ(std::count(requests.begin(), requests.end(), SEGORA3_CREATE_TASK) +
                  std::count(requests.begin(), requests.end(), SEGORA3_CREATE_TEST_TASK),
              0);
    EXPECT_TRUE(dialog_open_after);
    EXPECT_EQ(f.window.status_text(), QStringLiteral("The build was cancelled."));
    EXPECT_EQ(live_after, live_before);
    EXPECT_TRUE(f.window.players().empty());
    EXPECT_FALSE(f.window.host().progress().running());
  }
}

TEST(StudioBuild, InputAimedAtTheDialogDuringABuildIsDroppedNotReplayed) {
  StudioFixture f;
  f.window.show();
  WindowId main_dialog = 0;
  int progress = 0;
  f.window.host().on_request = [&](int32_t code, int32_t, intptr_t) {
    if (code != SEGORA3_PROGRESS || ++progress != 4) return;
    // A click on Cancel and Return (Build is the default button) queued while the dialog is
    // frozen: either would close it if it ran after the build.
    QWidget* cancel = qttest::Widget(main_dialog, kMainCancel);
    const QPointF at = QRectF(cancel->rect()).center();
    QCoreApplication::postEvent(
        cancel, new QMouseEvent(QEvent::MouseButtonPress, at, cancel->mapToGlobal(at),
                                Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
    QCoreApplication::postEvent(
        cancel, new QMouseEvent(QEvent::MouseButtonRelease, at, cancel->mapToGlobal(at),
                                Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
    QCoreApplication::postEvent(QtDialogWidget(main_dialog),
                                new QKeyEvent(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier));
  };
  bool open_after = false, preview_usable = false;
  qttest::User user;
  user.On(kMainDialogTemplate.id, [&](WindowId dialog) {
    main_dialog = dialog;
    AddPictures(dialog, {kThreePictures[0], kThreePictures[1]});
    qttest::Click(dialog, kMainTest);
    QTest::qWait(50);  // anything still queued would run now
    open_after = QtDialogWidget(dialog) != nullptr && QtDialogWidget(dialog)->isVisible();
    // The preview stands beside the open dialog and takes clicks: Pause stops it.
    studio::PlayerWindow* preview = nullptr;
    for (QWidget* w : QtDialogWidget(dialog)->findChildren<QWidget*>()) {
      if (auto* p = dynamic_cast<studio::PlayerWindow*>(w)) preview = p;
    }
    if (preview != nullptr) {
      ClickThroughWindow(preview->findChild<QPushButton*>(QStringLiteral("player-play")));
      preview_usable = preview->isVisible() && !preview->playing();
    }
    qttest::CloseBox(dialog);
  });
  user.Start();
  f.window.NewAnimation();
  EXPECT_FALSE(user.TimedOut());
  EXPECT_GE(progress, 4);
  EXPECT_TRUE(open_after);
  EXPECT_TRUE(preview_usable);
  const std::vector<int32_t>& requests = f.window.host().requests;
  EXPECT_EQ(std::count(requests.begin(), requests.end(), SEGORA3_BUILD_STARTING), 1);
  // Once the dialog is gone the preview belongs to the main window, still open.
  ASSERT_EQ(f.window.players().size(), 1u);
  EXPECT_TRUE(f.window.players()[0]->animation().test);
  EXPECT_TRUE(f.window.players()[0]->isVisible());
}

// ---- Desktop integration -------------------------------------------------------------------

// Sends a drag of files over target and drops them there, as the window system does.
void DropFiles(QWidget* target, const QStringList& files) {
  QMimeData data;
  QList<QUrl> urls;
  for (const QString& f : files) urls.push_back(QUrl::fromLocalFile(f));
  data.setUrls(urls);
  const QPoint at = target->rect().center();
  QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &enter);
  ASSERT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &drop);
  ASSERT_TRUE(drop.isAccepted());
}

TEST(StudioDesktop, DroppedPicturesReachTheDialogInTheDroppedOrder) {
  StudioFixture f;
  f.window.show();
  // Not in name order, and from two folders.
  const std::string elsewhere = f.home.Home() + "/dune-copy.png";
  testing::WriteWholeFile(elsewhere, testing::ReadWholeFile(SEGORA_SAMPLES_DIR "/01-dune.png"));
  const QStringList dropped = {QStringLiteral(SEGORA_SAMPLES_DIR "/04-ladybird.png"),
                               QString::fromStdString(elsewhere),
                               QStringLiteral(SEGORA_SAMPLES_DIR "/03-aqua.png"),
                               QStringLiteral(SEGORA_SAMPLES_DIR "/COPYRIGHT.txt")};
  // The files the plug-in asked the host to read, in order, and the entries its list shows.
  std::vector<std::string> loaded;
  f.window.host().on_request = [&](int32_t code, int32_t, intptr_t data) {
    if (code == SEGORA3_LOAD_IMAGE_FILE)
      loaded.push_back(QFileInfo(QString::fromUtf8(reinterpret_cast<const char*>(data)))
                           .fileName()
                           .toStdString());
  };
  const auto entries = [](WindowId dialog) {
    int n = 0;
    ViewRect rect{};
    while (QtListItemRect(dialog, kMainImageList, n, &rect)) ++n;
    return n;
  };
  std::vector<std::string> after_drop;
  qttest::User user;
  user.On(kMainDialogTemplate.id, [&](WindowId dialog) {
    EXPECT_TRUE(QTest::qWaitFor([&] { return entries(dialog) == 3; }, 10000));
    after_drop = loaded;
    // Pictures dropped onto the open dialog go to the end of its list the same way.
    DropFiles(QtDialogWidget(dialog), {QStringLiteral(SEGORA_SAMPLES_DIR "/06-yellowflower.png")});
    EXPECT_TRUE(QTest::qWaitFor([&] { return entries(dialog) == 4; }, 10000));
    qttest::Click(dialog, kMainBuild);
  });
  user.Start();
  DropFiles(&f.window, dropped);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !f.window.players().empty(); }, 60000));
  EXPECT_FALSE(user.TimedOut());
  EXPECT_EQ(after_drop,
            (std::vector<std::string>{"04-ladybird.png", "dune-copy.png", "03-aqua.png"}));
  EXPECT_EQ(loaded, (std::vector<std::string>{"04-ladybird.png", "dune-copy.png", "03-aqua.png",
                                              "06-yellowflower.png"}));
  // The choices went through the plug-in's own Add: one ChooseFiles for each picture.
  const std::vector<int32_t>& requests = f.window.host().requests;
  EXPECT_EQ(std::count(requests.begin(), requests.end(), SEGORA3_CHOOSE_FILES), 4);
  // The list is remembered for Open recent.
  const std::vector<QStringList> recent = studio::RecentPictureLists();
  ASSERT_EQ(recent.size(), 2u);
  EXPECT_EQ(recent[1], dropped.mid(0, 3));

  // Saved, the animation is the command line's build of the same list, byte for byte.
  studio::PlayerWindow* player = f.LastPlayer();
  ASSERT_NE(player, nullptr);
  const QString saved = QString::fromStdString(f.home.Home() + "/dropped.gif");
  ASSERT_TRUE(player->SaveTo(saved));
  std::string command = std::string(SEGORA_BINARY_DIR "/segora build -q");
  for (const QString& p : dropped.mid(0, 3)) command += " '" + p.toStdString() + "'";
  command += " '" SEGORA_SAMPLES_DIR "/06-yellowflower.png' -o '" + f.home.Home() + "/cli.gif'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  EXPECT_TRUE(testing::ReadWholeFile(f.home.Home() + "/cli.gif") ==
              testing::ReadWholeFile(saved.toStdString()));
  EXPECT_EQ(player->saved_bytes(),
            static_cast<qint64>(testing::ReadWholeFile(saved.toStdString()).size()));
}

TEST(StudioDesktop, OpenRecentStartsAnAnimationWithAListOpenedBefore) {
  StudioFixture f;
  f.window.show();
  const QStringList older = {QStringLiteral(SEGORA_SAMPLES_DIR "/03-aqua.png")};
  const QStringList newer = {QStringLiteral(SEGORA_SAMPLES_DIR "/06-yellowflower.png"),
                             QStringLiteral(SEGORA_SAMPLES_DIR "/01-dune.png")};
  studio::RememberPictureList(older);
  studio::RememberPictureList(newer);
  auto* recent = f.window.findChild<QMenu*>(QStringLiteral("open-recent"));
  ASSERT_NE(recent, nullptr);
  emit recent->aboutToShow();
  const QList<QAction*> actions = recent->actions();
  ASSERT_EQ(actions.size(), 2);
  EXPECT_EQ(actions[0]->text(), QStringLiteral("06-yellowflower.png and 1 more"));
  EXPECT_EQ(actions[1]->text(), QStringLiteral("03-aqua.png"));
  std::vector<std::string> loaded;
  f.window.host().on_request = [&](int32_t code, int32_t, intptr_t data) {
    if (code == SEGORA3_LOAD_IMAGE_FILE) loaded.emplace_back(reinterpret_cast<const char*>(data));
  };
  qttest::User user;
  user.On(kMainDialogTemplate.id, [&](WindowId dialog) {
    EXPECT_TRUE(QTest::qWaitFor([&] { return loaded.size() == 2; }, 10000));
    qttest::CloseBox(dialog);
  });
  user.Start();
  actions[0]->trigger();
  EXPECT_TRUE(QTest::qWaitFor([&] { return user.Done(); }, 20000));
  EXPECT_EQ(loaded, (std::vector<std::string>{newer[0].toStdString(), newer[1].toStdString()}));
}

TEST(StudioDesktop, AnUnreadablePictureIsNamedWithTheDecodersReasonAfterThePluginsMessage) {
  StudioFixture f;
  f.window.show();
  const std::string png = testing::ReadWholeFile(SEGORA_SAMPLES_DIR "/01-dune.png");
  const std::string truncated = f.home.Home() + "/truncated.png";
  testing::WriteWholeFile(truncated, png.substr(0, png.size() / 3));
  QString status_while_message;
  qttest::User user;
  user.On(kMainDialogTemplate.id, [&](WindowId dialog) {
    qttest::AnswerFileChooser(truncated);
    qttest::Click(dialog, kMainAdd);
  });
  user.On(kMessageBoxTemplate.id, [&](WindowId box) {
    status_while_message = f.window.status_text();
    qttest::Click(box, 1);  // OK
  });
  user.Start();
  f.window.NewAnimation();
  EXPECT_FALSE(user.TimedOut());
  // Nothing before the plug-in's own message; then the file and the reason.
  EXPECT_TRUE(status_while_message.isEmpty()) << status_while_message.toStdString();
  const QString status = f.window.status_text();
  EXPECT_TRUE(status.contains(QStringLiteral("truncated.png"))) << status.toStdString();
  EXPECT_TRUE(status.contains(QStringLiteral("corrupt or truncated"))) << status.toStdString();
}

TEST(StudioDesktop, HelpOpensBesideTheModalDialogAndCanBeClosedWhileItIsUp) {
  StudioFixture f;
  f.window.show();
  bool shown = false, closed_by_click = false, scrolled = false, other_clicked = false;
  QString topic;
  qttest::User user;
  user.On(kMainDialogTemplate.id, [&](WindowId dialog) {
    // The About box's Help asks for the "ABOUT" topic.
    ASSERT_EQ(f.window.host().Answer(nullptr, SEGORA3_OPEN_HELP, 0,
                                     reinterpret_cast<intptr_t>("SGRWIPE3.HTML#ADVANCED")),
              1);
    studio::HelpWindow* help = f.window.host().help_window();
    ASSERT_NE(help, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(help));
    shown = help->isVisible() && help->parentWidget() == QtDialogWidget(dialog);
    topic = help->browser()->source().fragment();
    // Real input reaches it while the dialog is modal: a scroll and the Close button.
    QScrollBar* bar = help->browser()->verticalScrollBar();
    const int before = bar->value();
    help->browser()->setFocus();
    QTest::keyClick(help->windowHandle(), Qt::Key_PageDown);
    scrolled = bar->value() > before;
    QPushButton* close = nullptr;
    for (QPushButton* b : help->findChildren<QPushButton*>())
      if (b->text() == QStringLiteral("Close")) close = b;
    ASSERT_NE(close, nullptr);
    ClickThroughWindow(close);
    closed_by_click = !help->isVisible();
    // The same click on a window of the main window's, which the dialog blocks, is dropped:
    // the check above tells a usable window from a blocked one.
    QWidget other(&f.window, Qt::Window);
    auto* button = new QPushButton(QStringLiteral("Other"), &other);
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
    QObject::connect(button, &QPushButton::clicked, [&] { other_clicked = true; });
    ClickThroughWindow(button);
    // Shown again, it outlives the dialog.
    ASSERT_EQ(f.window.host().Answer(nullptr, SEGORA3_OPEN_HELP, 0,
                                     reinterpret_cast<intptr_t>("SGRWIPE3.HTML#ABOUT")),
              1);
    qttest::CloseBox(dialog);
  });
  user.Start();
  f.window.NewAnimation();
  EXPECT_FALSE(user.TimedOut());
  EXPECT_TRUE(shown);
  EXPECT_EQ(topic.toStdString(), "ADVANCED");
  EXPECT_TRUE(scrolled);
  EXPECT_TRUE(closed_by_click);
  EXPECT_FALSE(other_clicked);
  studio::HelpWindow* help = f.window.host().help_window();
  ASSERT_NE(help, nullptr);
  EXPECT_TRUE(help->isVisible());
  EXPECT_EQ(help->parentWidget(), &f.window);
  EXPECT_EQ(help->browser()->source().fragment().toStdString(), "ABOUT");
}

// ---- The player ----------------------------------------------------------------------------

// Makes window the active one, as a click on it does (after a modal box, the offscreen platform
// leaves no window active).
void Activate(QWidget* window) {
  window->show();
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window));
}

// Resident memory of the process in bytes.
size_t ResidentBytes() {
  std::FILE* statm = std::fopen("/proc/self/statm", "r");
  unsigned long size = 0, resident = 0;
  if (statm != nullptr) {
    if (std::fscanf(statm, "%lu %lu", &size, &resident) != 2) resident = 0;
    std::fclose(statm);
  }
  return static_cast<size_t>(resident) * static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

TEST(StudioPlayer, ALongAnimationPlaysWithinABoundedMemory) {
  StudioFixture f;
  constexpr int kFrames = 1560, kWidth = 640, kHeight = 480;
  const size_t before = ResidentBytes();
  // Frames that differ from each other, as a transition's do.
  HandOver(f.window.host(), kWidth, kHeight, kFrames, 4, [](int i, int32_t*) {
    return MakePaletteFrame(kWidth, kHeight, [i](int x, int y) {
      return 2 + ((x + 3 * i) / 8 + (y + i) / 8 + i) % 254;
    });
  });
  studio::PlayerWindow* player = f.LastPlayer();
  ASSERT_NE(player, nullptr);
  player->SetPlaying(false);
  // Every frame once, forward, then a few steps back across a checkpoint.
  size_t peak = ResidentBytes();
  for (int i = 0; i < kFrames; ++i) {
    player->ShowFrame(i);
    ASSERT_EQ(player->current_frame(), i);
    if (i % 97 == 0) peak = std::max(peak, ResidentBytes());
  }
  for (int i = 0; i < 70; ++i) player->Step(-1);
  EXPECT_EQ(player->current_frame(), kFrames - 71);
  peak = std::max(peak, ResidentBytes());
  // The pixels are the last frame's, as they were handed over.
  const QImage shown = player->current_image();
  const int i = kFrames - 71;
  EXPECT_EQ(shown.pixelColor(5, 7).blue(), 2 + ((5 + 3 * i) / 8 + (7 + i) / 8 + i) % 254);
  // All frames as 32-bit pictures would be 1.9 GB, their packed DIBs 480 MB.
  const size_t grown = peak > before ? peak - before : 0;
  std::printf("resident: %zu MB before, %zu MB at most while playing (+%zu MB)\n", before >> 20,
              peak >> 20, grown >> 20);
#if defined(__SANITIZE_ADDRESS__)
  // AddressSanitizer keeps freed memory in quarantine (256 MB by default), so what is resident
  // says nothing of the player here; the frames are still all played and checked.
  (void)grown;
#else
  EXPECT_LT(grown, size_t{100} << 20);
#endif
}

TEST(StudioPlayer, ClosingUnsavedWorkAsksFirstAndCancelKeepsIt) {
  StudioFixture f;
  f.window.show();
  HandOver(f.window.host(), 4, 4, 2, 10, [](int i, int32_t*) {
    return MakePaletteFrame(4, 4, [i](int x, int) { return (x + i) % 2; });
  });
  studio::PlayerWindow* player = f.LastPlayer();
  ASSERT_NE(player, nullptr);
  QPointer<studio::PlayerWindow> alive(player);
  EXPECT_TRUE(player->unsaved());
  EXPECT_TRUE(player->windowTitle().startsWith(QStringLiteral("Animation ")));
  EXPECT_TRUE(player->isWindowModified());

  // Ctrl+Q on the main window: asked, Cancel keeps everything.
  int asked = 0;
  const auto answer = [&](QMessageBox::StandardButton button) {
    WhenOpen<QMessageBox>([&asked, button](QMessageBox* box) {
      if (box->objectName() != QStringLiteral("unsaved-question")) return;
      ++asked;
      QTest::mouseClick(box->button(button), Qt::LeftButton);
    });
  };
  answer(QMessageBox::Cancel);
  Activate(&f.window);
  QTest::keyClick(&f.window, Qt::Key_Q, Qt::ControlModifier);
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(f.window.isVisible());
  ASSERT_FALSE(alive.isNull());

  // Ctrl+W on the player: asked again; Cancel keeps it, Discard closes it.
  Activate(player);
  answer(QMessageBox::Cancel);
  QTest::keyClick(player, Qt::Key_W, Qt::ControlModifier);
  EXPECT_EQ(asked, 2);
  ASSERT_FALSE(alive.isNull());
  EXPECT_TRUE(player->isVisible());
  Activate(player);
  answer(QMessageBox::Discard);
  QTest::keyClick(player, Qt::Key_W, Qt::ControlModifier);
  EXPECT_EQ(asked, 3);
  EXPECT_TRUE(QTest::qWaitFor([&] { return alive.isNull(); }, 2000));
  // With nothing unsaved, quitting asks nothing.
  Activate(&f.window);
  QTest::keyClick(&f.window, Qt::Key_Q, Qt::ControlModifier);
  EXPECT_EQ(asked, 3);
  EXPECT_FALSE(f.window.isVisible());
}

TEST(StudioPlayer, SaveAsStartsInThePicturesFolderThenTheLastOneAndCtrlSSavesAgain) {
  StudioFixture f;
  HandOver(f.window.host(), 4, 4, 2, 10, [](int i, int32_t*) {
    return MakePaletteFrame(4, 4, [i](int x, int) { return (x + i) % 2; });
  });
  studio::PlayerWindow* player = f.LastPlayer();
  ASSERT_NE(player, nullptr);
  player->show();
  player->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(player));
  const QString folder = QString::fromStdString(f.home.Home());
  QString first_folder, second_folder;
  // The first Save (Ctrl+S, nothing saved yet) asks for a name in the pictures folder.
  WhenOpen<QFileDialog>([&](QFileDialog* chooser) {
    first_folder = chooser->directory().absolutePath();
    chooser->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))
        ->setText(folder + QStringLiteral("/first.gif"));
    static_cast<QDialog*>(chooser)->accept();
  });
  const QString pictures = QDir(studio::SaveFolder()).absolutePath();  // nothing saved yet
  QTest::keyClick(player, Qt::Key_S, Qt::ControlModifier);
  EXPECT_EQ(first_folder, pictures);
  EXPECT_EQ(player->saved_path(), folder + QStringLiteral("/first.gif"));
  EXPECT_FALSE(player->unsaved());
  EXPECT_EQ(player->windowTitle(), QStringLiteral("first.gif[*] - Segora Studio"));
  const QLabel* info = player->findChild<QLabel*>(QStringLiteral("player-info"));
  const QLabel* status = player->findChild<QLabel*>(QStringLiteral("player-status"));
  const qint64 size = QFileInfo(folder + QStringLiteral("/first.gif")).size();
  EXPECT_TRUE(info->text().contains(QLocale().toString(size) + QStringLiteral(" bytes on disk")))
      << info->text().toStdString();
  EXPECT_TRUE(status->text().contains(QStringLiteral("first.gif"))) << status->text().toStdString();
  // Ctrl+S again writes the same file without asking.
  QFile::remove(folder + QStringLiteral("/first.gif"));
  Activate(player);
  QTest::keyClick(player, Qt::Key_S, Qt::ControlModifier);
  EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/first.gif")));
  // Save as starts where the last file went.
  WhenOpen<QFileDialog>([&](QFileDialog* chooser) {
    second_folder = chooser->directory().absolutePath();
    chooser->reject();
  });
  Activate(player);
  QTest::keyClick(player, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(second_folder, folder);
  EXPECT_EQ(studio::SaveFolder(), folder);
}

}  // namespace
}  // namespace segora
