// SPDX-License-Identifier: MIT
// Writes the screenshots of the studio and the plug-in's dialogs in the Qt view that the README
// shows: segora_qt_screenshots OUTPUT_FOLDER (run on the offscreen platform by default).
#include <QAbstractScrollArea>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QPainter>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "help_window.h"
#include "player_window.h"
#include "qt/qt_user.h"
#include "resources/dialog_templates.h"
#include "studio_window.h"
#include "ui/qt/qt_view.h"

namespace {

using segora::WindowId;

// Sets up a throwaway configuration, opens the studio window on it and runs the plug-in's dialog
// once for each button look, with a scripted user clicking through it. Handlers are registered by
// dialog number, then started, and NewAnimation brings up the dialog they act on; they save the
// pictures into g_out as they go. Only the last run builds, and the player it leaves is captured
// after the loop, followed by the About box.
QString g_out;

void Save(QWidget* widget, const char* name) {
  const QString path = g_out + "/" + name;
  if (!widget->grab().save(path)) std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
}

// The studio's window with the dialog over it, as they stand on the screen.
void SaveOver(QWidget* below, QWidget* above, const char* name) {
  // Both rectangles are in screen coordinates, and subtracting the top left of their union turns
  // them into image coordinates. With the lower window at (40, 30) and the upper at (20, 50), the
  // union starts at (20, 30), so they are drawn at (20, 0) and (0, 20). The fill colour stays
  // wherever neither picture reaches, which includes the lower window's frame, as grab() does not
  // draw it.
  const QRect under = below->frameGeometry();
  const QRect over = above->geometry();
  const QRect all = under.united(over);
  QImage shot(all.size(), QImage::Format_RGB32);
  shot.fill(QColor(58, 68, 84));
  QPainter painter(&shot);
  painter.drawPixmap(below->geometry().topLeft() - all.topLeft(), below->grab());
  painter.drawPixmap(over.topLeft() - all.topLeft(), above->grab());
  // The painter must be done with the image before it is saved.
  painter.end();
  shot.save(g_out + "/" + name);
}

}  // namespace

int main(int argc, char** argv) {
  // Qt chooses its platform while QApplication is constructed, so the default has to be set first;
  // a value already in the environment wins.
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
  // Leftovers of an earlier run would otherwise carry over into these pictures.
  QDir(home).removeRecursively();
  QDir().mkpath(home + "/Brightmoor Studio/Segora 3");
  // Set before the studio window is made, so that everything after this point sees the new folder.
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
  // Kept because one of the runs below points the host at another path for a while and then has to
  // restore this one.
  const QString help = window.host().help_document;
  window.host().help_in_browser = false;
  // A picture cut short, for the studio's word on why it could not be read.
  const QString truncated = home + "/truncated.png";
  {
    // Both files close at the end of this block, so the shortened copy is fully written before
    // anything loads it.
    QFile whole(samples + "/01-dune.png");
    QFile part(truncated);
    if (whole.open(QIODevice::ReadOnly) && part.open(QIODevice::WriteOnly))
      part.write(whole.read(whole.size() / 3));
  }
  // The progress window over the dialog, halfway through the Building stage of the last build.
  int progress = 0;
  window.host().on_request = [&](int32_t code, int32_t position, intptr_t total) {
    // The counter comes last in the condition, so only requests at position 3 of 4 advance it. The
    // first match returns, the second takes the picture, and later ones return again.
    if (code != SEGORA3_PROGRESS || total != 4 || position != 3 || ++progress != 2) return;
    QWidget* dialog = QApplication::activeModalWidget();
    QDialog* shown = window.host().progress().window();
    // No waiting here: a loop run outside the progress requests reads as the build's end.
    if (dialog != nullptr && shown != nullptr) SaveOver(dialog, shown, "studio-progress.png");
  };

  // Look 0 comes last because it is the run that builds; the others cancel. Look 2 also visits the
  // smaller dialogs.
  for (int look : {1, 2, 3, 0}) {
    window.choices().button_look = look;
    segora::qttest::User user;
    user.On(1000, [&](WindowId dialog) {
      for (const std::string& p : pictures) {
        // The answer is prepared before the click, since the click is what opens the chooser.
        segora::qttest::AnswerFileChooser(p);
        segora::qttest::Click(dialog, segora::kMainAdd);
      }
      segora::qttest::ClickEntry(dialog, segora::kMainImageList, 1);
      QTest::qWait(100);
      QWidget* main = segora::QtDialogWidget(dialog);
      const std::string name = "qt-main-look" + std::to_string(look) + ".png";
      Save(main, name.c_str());
      if (look == 2) {
        // Each of these clicks opens another dialog, which the handlers registered below for look
        // 2 capture and close.
        segora::qttest::DoubleClickEntry(dialog, segora::kMainImageList, 1);
        segora::qttest::Click(dialog, segora::kMainAdvanced);
        segora::qttest::Click(dialog, segora::kMainAbout);
        // With no document to open, Help should end in a message, which the handler under 0 saves
        // as qt-message.png. The real path is put back straight after, as the look 0 run shows the
        // help.
        window.host().help_document = QStringLiteral("/nonexistent/SGRWIPE3.HTML");
        segora::qttest::Click(dialog, segora::kMainHelp);
        window.host().help_document = help;
      }
      if (look == 0) {
        SaveOver(&window, main, "studio-main.png");
        // A picture that does not read: the plug-in's message, then the file and the reason.
        segora::qttest::AnswerFileChooser(truncated.toStdString());
        segora::qttest::Click(dialog, segora::kMainAdd);
        QTest::qWait(100);
        // If the box is not there, its picture is skipped without failing the run. It is closed so
        // that it does not stay over the dialog in later shots.
        if (auto* box = main->findChild<QMessageBox*>(QStringLiteral("load-problem"))) {
          SaveOver(main, box, "studio-load-problem.png");
          box->close();
        }
        // Help beside the dialog, at the advanced dialog's topic.
        (void)window.host().Answer(nullptr, SEGORA3_OPEN_HELP, 0,
                                   reinterpret_cast<intptr_t>("SGRWIPE3.HTML#ADVANCED"));
        if (studio::HelpWindow* viewer = window.host().help_window()) {
          // Placed 200 pixels in from the dialog's right edge and 60 below its top, so that the
          // two overlap and both can be seen.
          viewer->move(main->frameGeometry().right() - 200, main->frameGeometry().top() + 60);
          QTest::qWait(100);
          SaveOver(main, viewer, "studio-help.png");
          viewer->close();
        }
        segora::qttest::Click(dialog, segora::kMainBuild);
      } else {
        segora::qttest::Click(dialog, segora::kMainCancel);
      }
    });
    if (look == 0) {
      // Confirms the message about the picture that does not read, so that the script can go on to
      // the build.
      user.On(0, [&](WindowId dialog) {
        QTest::qWait(50);
        segora::qttest::Click(dialog, segora::kButtonOk);
      });
    }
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
    // All handlers must be registered by now, and the user started before NewAnimation, because
    // the dialog is worked while that call runs. A new User for each look keeps one run's handlers
    // out of the next.
    user.Start();
    window.NewAnimation();
  }
  const std::vector<studio::PlayerWindow*> players = window.players();
  if (players.empty()) {
    std::fprintf(stderr, "no animation was built\n");
    return 1;
  }
  studio::PlayerWindow* player = players.back();
  player->move(80, 60);
  (void)player->SaveTo(home + "/sunny-day.gif");
  // Keeps the event loop turning, so the player can draw and advance before it is captured.
  QTest::qWait(1500);
  Save(player, "studio-player.png");
  // About names the studio's and the plug-in's versions.
  player->SetPlaying(false);
  // The timer is set before ShowAbout, because the box is modal: the callback fires while it is
  // open, saves it and closes it, which lets the call below return.
  QTimer::singleShot(300, [] {
    if (QWidget* box = QApplication::activeModalWidget()) {
      Save(box, "studio-about.png");
      box->close();
    }
  });
  window.ShowAbout();
  return 0;
}
