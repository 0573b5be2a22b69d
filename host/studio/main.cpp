// SPDX-License-Identifier: MIT
// segora-studio: a desktop host that loads the Segora #3 plug-in like any other host, shows its
// dialogs, and plays and saves what it builds.
//
//   segora-studio [--library PATH] [--pictures FOLDER] [PICTURE...]
#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QTimer>

#include "studio_window.h"

#ifndef SEGORA_VERSION
#define SEGORA_VERSION "unknown"
#endif

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("segora-studio"));
  QApplication::setApplicationVersion(QStringLiteral(SEGORA_VERSION));
  // The desktop file's name, so that the window manager finds its icon and entry.
  QGuiApplication::setDesktopFileName(QStringLiteral("segora-studio"));
  QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("segora-studio")));
  QCommandLineParser options;
  options.setApplicationDescription(QStringLiteral(
      "Desktop host of the Segora #3 plug-in. Pictures given as arguments start a new "
      "animation with them, in their order."));
  options.addHelpOption();
  options.addVersionOption();
  // Not "--plugin": Qt takes that one for its own plug-ins.
  const QCommandLineOption plugin(QStringList{QStringLiteral("library")},
                                  QStringLiteral("The plug-in library (default: segora3.so "
                                                 "beside this program, else the installed one)."),
                                  QStringLiteral("PATH"));
  const QCommandLineOption pictures(QStringList{QStringLiteral("pictures")},
                                    QStringLiteral("The folder the file chooser opens in."),
                                    QStringLiteral("FOLDER"));
  options.addOption(plugin);
  options.addOption(pictures);
  options.addPositionalArgument(QStringLiteral("pictures"),
                                QStringLiteral("Pictures for a new animation."),
                                QStringLiteral("[PICTURE...]"));
  options.process(app);
  // The plug-in beside the program (the build tree), else where it is installed.
  QString plugin_path = QApplication::applicationDirPath() + QStringLiteral("/segora3.so");
#ifdef SEGORA_PLUGIN_FROM_BINDIR
  if (!QFileInfo::exists(plugin_path))
    plugin_path =
        QApplication::applicationDirPath() + QStringLiteral("/" SEGORA_PLUGIN_FROM_BINDIR);
#endif
  if (options.isSet(plugin)) plugin_path = QFileInfo(options.value(plugin)).absoluteFilePath();
  const QString folder = options.isSet(pictures) ? options.value(pictures) : QDir::homePath();
  studio::StudioWindow window(plugin_path, folder);
  window.show();
  const QStringList files = studio::PictureFiles(options.positionalArguments());
  if (!files.isEmpty())
    QTimer::singleShot(0, &window, [&window, files] { window.NewAnimationWith(files); });
  return QApplication::exec();
}
