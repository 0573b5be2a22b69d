// SPDX-License-Identifier: MIT
// The studio's main window, its menus and its preferences.
#include "studio_window.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QSettings>
#include <QVBoxLayout>
#include <cstdlib>

#include "player_window.h"

namespace studio {

QString PreferencesPath() {
  QString base;
  const char* home = std::getenv("SEGORA_CONFIG_HOME");
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (home != nullptr && *home != '\0') {
    base = QString::fromUtf8(home);
  } else if (xdg != nullptr && xdg[0] == '/') {
    base = QString::fromUtf8(xdg);
  } else {
    base = QDir::homePath() + QStringLiteral("/.config");
  }
  return base + QStringLiteral("/Brightmoor Studio/segora-studio.ini");
}

StudioWindow::StudioWindow(const QString& plugin_path, const QString& pictures)
    : host_(this), status_(new QLabel(this)) {
  setWindowTitle(QStringLiteral("Segora Studio"));
  host_.pictures_folder = pictures;
  const bool opened = OpenPlugin(&plugin_, plugin_path.toStdString()) != 0;
  host_.help_document = QFileInfo(plugin_path).absolutePath() + QStringLiteral("/SGRWIPE3.HTML");
  host_.on_finished = [this](std::unique_ptr<Animation> animation) {
    auto* player = new PlayerWindow(std::move(animation), this);
    player->show();
  };
  const QSettings saved(PreferencesPath(), QSettings::IniFormat);
  choices_.button_look = saved.value(QStringLiteral("ButtonLook"), 0).toInt();
  choices_.capabilities = static_cast<uint8_t>(
      saved.value(QStringLiteral("Capabilities"), int{choices_.capabilities}).toInt() & 3);

  QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
  QAction* build = file->addAction(QStringLiteral("&New animation..."));
  build->setObjectName(QStringLiteral("new-animation"));
  build->setShortcut(QKeySequence::New);
  build->setEnabled(opened);
  QObject::connect(build, &QAction::triggered, [this] { NewAnimation(); });
  QAction* preferences = file->addAction(QStringLiteral("&Preferences..."));
  QObject::connect(preferences, &QAction::triggered, [this] { EditPreferences(); });
  file->addSeparator();
  QAction* quit = file->addAction(QStringLiteral("&Quit"));
  quit->setShortcut(QKeySequence::Quit);
  QObject::connect(quit, &QAction::triggered, [this] { close(); });
  QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
  QAction* contents = help->addAction(QStringLiteral("&Help"));
  contents->setShortcut(QKeySequence::HelpContents);
  QObject::connect(contents, &QAction::triggered, [this] {
    if (host_.Answer(nullptr, SEGORA3_OPEN_HELP, 0, reinterpret_cast<intptr_t>("SGRWIPE3.HTML")) ==
        0) {
      QMessageBox::warning(this, windowTitle(), QStringLiteral("The help document is missing."));
    }
  });

  status_->setWordWrap(true);
  status_->setMargin(16);
  status_->setTextFormat(Qt::PlainText);
  if (opened) {
    status_->setText(QString::fromStdString(plugin_.name) + QStringLiteral("\n\n") +
                     QString::fromStdString(plugin_.notice) +
                     QStringLiteral("\n\nFile > New animation opens the plug-in's dialog: add "
                                    "pictures, set the transitions and press Build."));
  } else {
    status_->setText(QStringLiteral("The plug-in could not be loaded:\n") +
                     QString::fromStdString(plugin_.error));
  }
  setCentralWidget(status_);
  resize(560, 300);
}

int32_t StudioWindow::NewAnimation() {
  if (plugin_.do_build == nullptr) return 0;
  return host_.Build(plugin_.do_build, choices_);
}

void StudioWindow::EditPreferences() {
  QDialog dialog(this);
  dialog.setWindowTitle(QStringLiteral("Preferences"));
  auto* look = new QComboBox(&dialog);
  look->addItems({QStringLiteral("Standard buttons"), QStringLiteral("Look 1"),
                  QStringLiteral("Look 2"), QStringLiteral("Look 3")});
  look->setCurrentIndex(std::clamp(choices_.button_look, 0, 3));
  auto* supercompress = new QCheckBox(QStringLiteral("Host can supercompress"), &dialog);
  supercompress->setChecked((choices_.capabilities & SEGORA3_CAP_SUPERCOMPRESS) != 0);
  auto* true_colour = new QCheckBox(QStringLiteral("Host takes true-colour frames"), &dialog);
  true_colour->setChecked((choices_.capabilities & SEGORA3_CAP_TRUE_COLOUR) != 0);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  auto* form = new QFormLayout(&dialog);
  form->addRow(QStringLiteral("Button look:"), look);
  form->addRow(supercompress);
  form->addRow(true_colour);
  form->addRow(buttons);
  if (dialog.exec() != QDialog::Accepted) return;
  choices_.button_look = look->currentIndex();
  choices_.capabilities =
      static_cast<uint8_t>((supercompress->isChecked() ? SEGORA3_CAP_SUPERCOMPRESS : 0) |
                           (true_colour->isChecked() ? SEGORA3_CAP_TRUE_COLOUR : 0));
  SaveChoices();
}

void StudioWindow::SaveChoices() const {
  QSettings saved(PreferencesPath(), QSettings::IniFormat);
  saved.setValue(QStringLiteral("ButtonLook"), choices_.button_look);
  saved.setValue(QStringLiteral("Capabilities"), int{choices_.capabilities});
}

std::vector<PlayerWindow*> StudioWindow::players() const {
  std::vector<PlayerWindow*> out;
  for (QObject* child : children()) {
    if (auto* player = dynamic_cast<PlayerWindow*>(child)) out.push_back(player);
  }
  return out;
}

}  // namespace studio
