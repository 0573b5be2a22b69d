// segora-studio: a desktop host that loads the Segora #3 plug-in like any other host, shows its
// dialogs, and plays and saves what it builds.
//
//   segora-studio [--library PATH] [--pictures FOLDER]
#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>

#include "studio_window.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("segora-studio"));
  QCommandLineParser options;
  options.setApplicationDescription(QStringLiteral("Desktop host of the Segora #3 plug-in"));
  options.addHelpOption();
  // Not "--plugin": Qt takes that one for its own plug-ins.
  const QCommandLineOption plugin(QStringList{QStringLiteral("library")},
                                  QStringLiteral("The plug-in library (default: segora3.so "
                                                 "beside this program)."),
                                  QStringLiteral("PATH"));
  const QCommandLineOption pictures(QStringList{QStringLiteral("pictures")},
                                    QStringLiteral("The folder the file chooser opens in."),
                                    QStringLiteral("FOLDER"));
  options.addOption(plugin);
  options.addOption(pictures);
  options.process(app);
  const QString plugin_path =
      options.isSet(plugin) ? QFileInfo(options.value(plugin)).absoluteFilePath()
                            : QApplication::applicationDirPath() + QStringLiteral("/segora3.so");
  const QString folder = options.isSet(pictures) ? options.value(pictures) : QDir::homePath();
  studio::StudioWindow window(plugin_path, folder);
  window.show();
  return QApplication::exec();
}
