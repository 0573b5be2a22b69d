// SPDX-License-Identifier: MIT
// segora-studio as a user drives it: File > New animation, the plug-in's dialog in the Qt view,
// three pictures through the studio's own file chooser, Build; the frames it plays are those the
// command line builds from the same list.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QColorDialog>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "player_window.h"
#include "qt/qt_user.h"
#include "resources/dialog_templates.h"
#include "studio_window.h"
#include "ui/main_dialog_harness.h"

namespace segora {
namespace {

std::vector<uint8_t> BlockBytes(SegoraBlock block) {
  const auto* bytes = static_cast<const uint8_t*>(SegoraLockBlock(block));
  std::vector<uint8_t> out;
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
    EXPECT_EQ(BlockBytes(animation.frames[i].record.image), frame) << name;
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
  WhenOpen<QFileDialog>([](QFileDialog* chooser) {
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
  SegoraFreeBlock(pasted);
  ASSERT_EQ(dib.size(), 40u + 3 * 16);
  const auto* header = reinterpret_cast<const segora::DibHeader*>(dib.data());
  EXPECT_EQ(header->width, 5);
  EXPECT_EQ(header->height, 3);
  EXPECT_EQ(header->bits, 24);
  EXPECT_EQ(segora::ReadPixel(header, 4, 0), 0x003264C8u);  // 0x00BBGGRR
  EXPECT_EQ(segora::ReadPixel(header, 0, 2), 0x001E140Au);

  std::vector<uint8_t> palette(768);
  for (int i = 0; i < 768; ++i) palette[static_cast<size_t>(i)] = static_cast<uint8_t>(i / 3);
  ColourRequest request{};
  request.size = sizeof request;
  request.version = SEGORA3_RECORD_VERSION;
  request.palette = palette.data();
  request.depth = 24;
  request.reference = 0x00123456;
  request.colour = 0x00FF0000;  // blue
  QColor seeded;
  QColor custom;
  WhenOpen<QColorDialog>([&](QColorDialog* chooser) {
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

// An 8-bit frame of 2 x 1 pixels with entries 0 (red) and 1 (green).
SegoraBlock MakePaletteFrame(uint8_t left, uint8_t right) {
  const size_t size = 40 + 256 * 4 + 4;
  const SegoraBlock block = SegoraAllocBlock(SEGORA_BLOCK_MOVABLE | SEGORA_BLOCK_ZEROINIT, size);
  auto* bytes = static_cast<uint8_t*>(SegoraLockBlock(block));
  auto* h = reinterpret_cast<segora::DibHeader*>(bytes);
  h->header_size = 40;
  h->width = 2;
  h->height = 1;
  h->planes = 1;
  h->bits = 8;
  h->image_size = 4;
  bytes[40 + 2] = 255;      // entry 0: red (blue, green, red, 0)
  bytes[40 + 4 + 1] = 255;  // entry 1: green
  bytes[40 + 1024] = left;
  bytes[40 + 1024 + 1] = right;
  SegoraUnlockBlock(block);
  return block;
}

TEST(StudioPlayer, FramesKeepThePixelsTheirTransparentIndexLeavesAndPlayInALoop) {
  auto animation = std::make_unique<studio::Animation>();
  animation->task.width = 2;
  animation->task.height = 1;
  animation->task.bits = 8;
  for (int i = 0; i < 3; ++i) {
    studio::Frame frame;
    frame.record.size = SEGORA3_IMAGE_RECORD_SIZE;
    frame.record.index = i;
    frame.record.delay = 8;  // 80 ms: a busy machine still sees every frame
    // Frame 1 changes only its right pixel: its left one is the transparent entry 1.
    frame.record.image = i == 1 ? MakePaletteFrame(1, 0) : MakePaletteFrame(0, 1);
    frame.record.transparent = i == 1 ? 1 : -1;
    animation->frames.push_back(frame);
  }
  const std::vector<QImage> shown = studio::ComposeFrames(*animation);
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(shown[0].pixelColor(0, 0), QColor(255, 0, 0));
  EXPECT_EQ(shown[0].pixelColor(1, 0), QColor(0, 255, 0));
  EXPECT_EQ(shown[1].pixelColor(0, 0), QColor(255, 0, 0));  // kept from frame 0
  EXPECT_EQ(shown[1].pixelColor(1, 0), QColor(255, 0, 0));

  studio::PlayerWindow player(std::move(animation), nullptr);
  player.setAttribute(Qt::WA_DeleteOnClose, false);
  std::vector<int> seen{player.current_frame()};
  for (int i = 0; i < 600 && seen.size() < 5; ++i) {
    QTest::qWait(5);
    if (player.current_frame() != seen.back()) seen.push_back(player.current_frame());
  }
  EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 0, 1}));  // the last frame leads to the first

  const testing::ScopedConfigHome home;
  const std::string gif = home.Home() + "/saved.gif";
  std::string error;
  ASSERT_EQ(studio::SaveAnimation(player.animation(), gif, &error), 1) << error;
  EXPECT_EQ(testing::ReadWholeFile(gif).substr(0, 6), "GIF89a");
  EXPECT_EQ(studio::SaveAnimation(player.animation(), home.Home() + "/saved.bmp", &error), 0);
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
  EXPECT_EQ(window.host().Answer(nullptr, SEGORA3_OPEN_HELP, 0,
                                 reinterpret_cast<intptr_t>("SGRWIPE3.HTML")),
            0);
}

}  // namespace
}  // namespace segora
