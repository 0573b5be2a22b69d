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
#include <cstdio>

#include "studio_window.h"

#ifndef SEGORA_VERSION
#define SEGORA_VERSION "unknown"
#endif

int main(int argc, char** argv) {
  QApplication::setApplicationName(QStringLiteral("segora-studio"));
  QApplication::setApplicationVersion(QStringLiteral(SEGORA_VERSION));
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
  // --help and --version answer before the application connects to a display, so that they
  // work without one (a terminal, a manual-page generator).
  QStringList arguments;
  for (int i = 0; i < argc; ++i) arguments.push_back(QString::fromLocal8Bit(argv[i]));
  const bool parsed = options.parse(arguments);
  if (parsed && options.isSet(QStringLiteral("version"))) {
    std::printf("segora-studio %s\n", SEGORA_VERSION);
    return 0;
  }
  if (parsed && options.isSet(QStringLiteral("help"))) {
    // Without an application Qt cannot name the program itself.
    QString text = options.helpText();
    text.replace(QStringLiteral("<executable_name>"), QStringLiteral("segora-studio"));
    std::fputs(qPrintable(text), stdout);
    return 0;
  }
  QApplication app(argc, argv);
  // The desktop file's name, so that the window manager finds its icon and entry.
  QGuiApplication::setDesktopFileName(QStringLiteral("segora-studio"));
  // Installed, the icon theme has it; in the build tree, the source's own pictures.
  QIcon fallback;
#ifdef SEGORA_STUDIO_ICON_DIR
  for (int size : {16, 32, 48, 64, 128, 256})
    fallback.addFile(QStringLiteral(SEGORA_STUDIO_ICON_DIR "/segora-studio-%1.png").arg(size));
#endif
  QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("segora-studio"), fallback));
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
