// segora-studio as a user drives it: File > New animation, the plug-in's dialog in the Qt view,
// three pictures through the studio's own file chooser, Build; the frames it plays are those the
// command line builds from the same list.
#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QTextBrowser>
#include <QTextDocument>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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
  const QLabel* info = players[0]->findChild<QLabel*>(QStringLiteral("player-info"));
  ASSERT_NE(info, nullptr);
  EXPECT_TRUE(info->text().startsWith(QString::number(animation.frames.size()) + " frames"));

  const std::string out = home.Home() + "/cli-frames";
  std::string command = std::string(SEGORA_BINARY_DIR "/segora build -q");
  for (const std::string& p : pictures) command += " '" + p + "'";
  command += " -o '" + out + "'";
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
  char past_end[32];
  std::snprintf(past_end, sizeof past_end, "/frame_%04zu.bmp", animation.frames.size());
  EXPECT_TRUE(testing::ReadWholeFile(out + past_end).empty());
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
