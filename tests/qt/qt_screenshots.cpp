// SPDX-License-Identifier: MIT
// Writes the screenshots of the studio and the plug-in's dialogs in the Qt view that the README
// shows: segora_qt_screenshots OUTPUT_FOLDER (run on the offscreen platform by default).
#include <QAbstractScrollArea>
#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QTest>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "player_window.h"
#include "qt/qt_user.h"
#include "resources/dialog_templates.h"
#include "studio_window.h"
#include "ui/qt/qt_view.h"

namespace {

using segora::WindowId;

QString g_out;

void Save(QWidget* widget, const char* name) {
  const QString path = g_out + "/" + name;
  if (!widget->grab().save(path)) std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
}

// The studio's window with the dialog over it, as they stand on the screen.
void SaveOver(QWidget* below, QWidget* above, const char* name) {
  const QRect under = below->frameGeometry();
  const QRect over = above->geometry();
  const QRect all = under.united(over);
  QImage shot(all.size(), QImage::Format_RGB32);
  shot.fill(QColor(58, 68, 84));
  QPainter painter(&shot);
  painter.drawPixmap(below->geometry().topLeft() - all.topLeft(), below->grab());
  painter.drawPixmap(over.topLeft() - all.topLeft(), above->grab());
  painter.end();
  shot.save(g_out + "/" + name);
}

}  // namespace

int main(int argc, char** argv) {
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: segora_qt_screenshots OUTPUT_FOLDER\n");
    return 2;
  }
  g_out = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
  QDir().mkpath(g_out);
  // A configuration of our own: the textured ground, labels under the pictures.
  const QString home = QDir::temp().absoluteFilePath("segora-screenshots");
  QDir(home).removeRecursively();
  QDir().mkpath(home + "/Brightmoor Studio/Segora 3");
  setenv("SEGORA_CONFIG_HOME", home.toLocal8Bit().constData(), 1);
  FILE* ini = std::fopen((home + "/Brightmoor Studio/SGRWIPE3.INI").toLocal8Bit().constData(), "w");
  if (ini != nullptr) {
    std::fputs("SolidBackground = 0\nShowListLabels = 1\nPreserveListContents = 0\n", ini);
    std::fclose(ini);
  }

  const QString samples = QStringLiteral(SEGORA_SAMPLES_DIR);
  const std::vector<std::string> pictures = {
      SEGORA_SAMPLES_DIR "/01-dune.png", SEGORA_SAMPLES_DIR "/03-aqua.png",
      SEGORA_SAMPLES_DIR "/04-ladybird.png", SEGORA_SAMPLES_DIR "/06-yellowflower.png"};
  studio::StudioWindow window(QStringLiteral(SEGORA_BINARY_DIR "/segora3.so"), samples);
  window.move(40, 30);
  window.resize(720, 640);
  window.show();
  const QString help = window.host().help_document;

  for (int look : {1, 2, 3, 0}) {
    window.choices().button_look = look;
    segora::qttest::User user;
    user.On(1000, [&](WindowId dialog) {
      for (const std::string& p : pictures) {
        segora::qttest::AnswerFileChooser(p);
        segora::qttest::Click(dialog, segora::kMainAdd);
      }
      segora::qttest::ClickEntry(dialog, segora::kMainImageList, 1);
      QTest::qWait(100);
      QWidget* main = segora::QtDialogWidget(dialog);
      const std::string name = "qt-main-look" + std::to_string(look) + ".png";
      Save(main, name.c_str());
      if (look == 2) {
        segora::qttest::DoubleClickEntry(dialog, segora::kMainImageList, 1);
        segora::qttest::Click(dialog, segora::kMainAdvanced);
        segora::qttest::Click(dialog, segora::kMainAbout);
        window.host().help_document = QStringLiteral("/nonexistent/SGRWIPE3.HTML");
        segora::qttest::Click(dialog, segora::kMainHelp);
        window.host().help_document = help;
      }
      if (look == 0) {
        SaveOver(&window, main, "studio-main.png");
        segora::qttest::Click(dialog, segora::kMainBuild);
      } else {
        segora::qttest::Click(dialog, segora::kMainCancel);
      }
    });
    if (look == 2) {
      user.On(1001, [&](WindowId dialog) {
        QTest::qWait(50);
        Save(segora::QtDialogWidget(dialog), "qt-override.png");
        segora::qttest::Click(dialog, segora::kButtonCancel);
      });
      user.On(1002, [&](WindowId dialog) {
        QTest::qWait(50);
        Save(segora::QtDialogWidget(dialog), "qt-advanced.png");
        segora::qttest::Click(dialog, segora::kButtonCancel);
      });
      user.On(8900, [&](WindowId dialog) {
        QTest::qWait(200);
        Save(segora::QtDialogWidget(dialog), "qt-about.png");
        segora::qttest::Click(dialog, segora::kButtonOk);
      });
      user.On(0, [&](WindowId dialog) {
        QTest::qWait(50);
        Save(segora::QtDialogWidget(dialog), "qt-message.png");
        segora::qttest::Click(dialog, segora::kButtonOk);
      });
    }
    user.Start();
    window.NewAnimation();
  }
  const std::vector<studio::PlayerWindow*> players = window.players();
  if (players.empty()) {
    std::fprintf(stderr, "no animation was built\n");
    return 1;
  }
  players.back()->move(80, 60);
  QTest::qWait(1500);
  Save(players.back(), "studio-player.png");
  return 0;
}
