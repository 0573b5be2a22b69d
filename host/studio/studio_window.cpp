// SPDX-License-Identifier: MIT
// The studio's main window, its menus, its drops and its preferences.
#include "studio_window.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPointer>
#include <QSettings>
#include <QStatusBar>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>

#include "player_window.h"
#include "shortcuts.h"
#include "window_owner.h"

#ifndef SEGORA_VERSION
// Sets up the main window around one plug-in library and leads each way of choosing pictures into
// the host's file queue. The chooser, the recent menu and drops on the window meet in
// NewAnimationWith, which filters, remembers and queues the files before it starts the build.
// Drops on the plug-in's own dialog stop at the queue, because that build is already running. The
// host answers through callbacks set in the constructor: a finished animation becomes a child
// PlayerWindow, and a load problem becomes a status message and a box. opened_ decides which
// actions and drops are accepted, and choices_ is shared by loading, editing, saving and building.
#define SEGORA_VERSION "unknown"
#endif

namespace studio {
namespace {

// The local files a drag carries, in the order they were picked.
QStringList DroppedFiles(const QMimeData* data) {
  // Stays empty for a drag without files; the drag and drop handlers take an empty list as a
  // refusal.
  QStringList paths;
  if (data == nullptr || !data->hasUrls()) return paths;
  for (const QUrl& url : data->urls()) {
    // A web address dragged from a browser is skipped here, since toLocalFile gives no path for
    // it.
    if (url.isLocalFile()) paths.push_back(url.toLocalFile());
  }
  return PictureFiles(paths);
}

}  // namespace

// isFile drops folders and paths that do not exist. Duplicates are kept, and paths come out
// absolute, so a remembered list does not depend on the working directory of a later run.
QStringList PictureFiles(const QStringList& paths) {
  QStringList files;
  for (const QString& p : paths) {
    const QFileInfo info(p);
    if (info.isFile() && IsPictureFile(p)) files.push_back(info.absoluteFilePath());
  }
  return files;
}

StudioWindow::StudioWindow(const QString& plugin_path, const QString& pictures)
    : host_(this), welcome_(new QLabel(this)) {
  setWindowTitle(QStringLiteral("Segora Studio"));
  setAcceptDrops(true);
  host_.pictures_folder = pictures;
  // A failed load does not stop the constructor: the window still opens, with the build actions
  // disabled and the plug-in's error as its text.
  opened_ = OpenPlugin(&plugin_, plugin_path.toStdString()) != 0;
  host_.help_document = QFileInfo(plugin_path).absolutePath() + QStringLiteral("/SGRWIPE3.HTML");
  // The callback takes over the animation and moves it into the player. The player is made a child
  // of this window, which is how players() finds it later and what ends its life with the window.
  host_.on_finished = [this](std::unique_ptr<Animation> animation) {
    auto* player = new PlayerWindow(std::move(animation), this);
    // A Test build's preview opens while the dialog stays open: it must not be blocked by it.
    if (player->animation().test)
      (new WindowOwner(player, this))->Adopt(QApplication::activeModalWidget());
    // Showing comes last because Adopt gives the player a new parent, which hides a window; Adopt
    // shows it again only if it was visible before.
    player->show();
  };
  host_.on_load_problem = [this](const LoadProblem& problem) { ShowLoadProblem(problem); };
  host_.progress().on_cancelled = [this] {
    statusBar()->showMessage(QStringLiteral("The build was cancelled."), 8000);
  };
  // Pictures dropped onto the plug-in's dialog go into its list through its Add.
  host_.on_dialog = [this](QWidget* dialog) {
    dialog->setAcceptDrops(true);
    // The filter lets this window see the dialog's drag events first; eventFilter below turns them
    // into queued files.
    dialog->installEventFilter(this);
  };
  const QSettings saved(PreferencesPath(), QSettings::IniFormat);
  choices_.button_look = saved.value(QStringLiteral("ButtonLook"), 0).toInt();
  const int caps = saved.value(QStringLiteral("Capabilities"), int{choices_.capabilities}).toInt();
  // Only the two bits a user can choose are taken from the file, and the cancel bit is added
  // whatever it says. A stored 0 therefore gives SEGORA3_CAP_CANCEL alone, and stray bits from an
  // edited file are lost.
  choices_.capabilities = static_cast<uint8_t>(
      (caps & (SEGORA3_CAP_SUPERCOMPRESS | SEGORA3_CAP_TRUE_COLOUR)) | SEGORA3_CAP_CANCEL);

  QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
  QAction* build = file->addAction(QStringLiteral("&New animation..."));
  build->setObjectName(QStringLiteral("new-animation"));
  build->setShortcuts(StandardKeys(QKeySequence::New, QKeySequence(QStringLiteral("Ctrl+N"))));
  build->setEnabled(opened_);
  QObject::connect(build, &QAction::triggered, this, [this] { NewAnimation(); });
  QAction* open = file->addAction(QStringLiteral("&Open pictures..."));
  open->setObjectName(QStringLiteral("open-pictures"));
  open->setShortcuts(StandardKeys(QKeySequence::Open, QKeySequence(QStringLiteral("Ctrl+O"))));
  open->setEnabled(opened_);
  QObject::connect(open, &QAction::triggered, this, [this] {
    QFileDialog chooser(this, QStringLiteral("Open pictures"), host_.pictures_folder,
                        QStringLiteral("Pictures (%1)").arg(QString::fromLatin1(kPicturePatterns)));
    chooser.setFileMode(QFileDialog::ExistingFiles);
    chooser.setOption(QFileDialog::DontUseNativeDialog);
    // The chosen files pass through PictureFiles again in NewAnimationWith, so the chooser's name
    // pattern is not relied on to keep other files out.
    if (chooser.exec() == QDialog::Accepted) NewAnimationWith(chooser.selectedFiles());
  });
  recent_ = file->addMenu(QStringLiteral("Open &recent"));
  recent_->setObjectName(QStringLiteral("open-recent"));
  QObject::connect(recent_, &QMenu::aboutToShow, this, [this] { FillRecentMenu(); });
  // This first fill sets the menu's enabled state before it has been opened at all.
  FillRecentMenu();
  QAction* preferences = file->addAction(QStringLiteral("&Preferences..."));
  QObject::connect(preferences, &QAction::triggered, this, [this] { EditPreferences(); });
  file->addSeparator();
  QAction* quit = file->addAction(QStringLiteral("&Quit"));
  quit->setObjectName(QStringLiteral("quit"));
  quit->setShortcuts(StandardKeys(QKeySequence::Quit, QKeySequence(QStringLiteral("Ctrl+Q"))));
  // Quit goes through close() so that closeEvent can ask about unsaved animations; ending the
  // application directly would skip those questions.
  QObject::connect(quit, &QAction::triggered, this, [this] { close(); });
  QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
  QAction* contents = help->addAction(QStringLiteral("&Help"));
  contents->setShortcuts(StandardKeys(QKeySequence::HelpContents, QKeySequence(Qt::Key_F1)));
  QObject::connect(contents, &QAction::triggered, this, [this] {
    // Asks the host the same way a plug-in request would, with no window of its own. The name
    // travels as an integer holding a pointer, and a literal stays valid however long that is
    // used. A result of 0 means no help was opened.
    if (host_.Answer(nullptr, SEGORA3_OPEN_HELP, 0, reinterpret_cast<intptr_t>("SGRWIPE3.HTML")) ==
        0) {
      QMessageBox::warning(this, windowTitle(), QStringLiteral("The help document is missing."));
    }
  });
  QAction* about = help->addAction(QStringLiteral("&About Segora Studio"));
  about->setObjectName(QStringLiteral("about"));
  QObject::connect(about, &QAction::triggered, this, [this] { ShowAbout(); });

  welcome_->setWordWrap(true);
  welcome_->setMargin(16);
  // Name, notice and error come from the plug-in, so they are shown as plain text and any markup
  // in them stays visible as characters.
  welcome_->setTextFormat(Qt::PlainText);
  if (opened_) {
    welcome_->setText(QString::fromStdString(plugin_.name) + QStringLiteral("\n\n") +
                      QString::fromStdString(plugin_.notice) +
                      QStringLiteral("\n\nFile > New animation opens the plug-in's dialog: add "
                                     "pictures, set the transitions and press Build. Pictures "
                                     "dropped here start a new animation with them."));
  } else {
    welcome_->setText(QStringLiteral("The plug-in could not be loaded:\n") +
                      QString::fromStdString(plugin_.error));
  }
  setCentralWidget(welcome_);
  statusBar()->setObjectName(QStringLiteral("studio-status"));
  resize(560, 300);
}

// choices_ is read at each start, so changed preferences count from the next build on. Without a
// build entry point nothing is started and the result is 0.
int32_t StudioWindow::NewAnimation() {
  if (plugin_.do_build == nullptr) return 0;
  return host_.Build(plugin_.do_build, choices_);
}

// The files must be queued before NewAnimation, because the dialog runs its own loop inside that
// call. Both refusals come before anything is remembered or queued, so a list without pictures
// leaves no recent entry, and no files wait for a dialog that cannot open.
int32_t StudioWindow::NewAnimationWith(const QStringList& files) {
  const QStringList pictures = PictureFiles(files);
  if (pictures.isEmpty() || plugin_.do_build == nullptr) return 0;
  RememberPictureList(pictures);
  host_.QueueFiles(pictures);
  return NewAnimation();
}

void StudioWindow::FillRecentMenu() {
  // Clearing deletes the old actions, which the menu owns, together with their connections.
  recent_->clear();
  const std::vector<QStringList> lists = RecentPictureLists();
  for (const QStringList& files : lists) {
    // front() needs a list that is not empty; both places here that remember a list check this
    // first.
    QString label = QFileInfo(files.front()).fileName();
    // Three files starting with a.gif are labelled "a.gif and 2 more"; a single file shows just
    // its name.
    if (files.size() > 1) label += QStringLiteral(" and %1 more").arg(files.size() - 1);
    QAction* action = recent_->addAction(label);
    action->setToolTip(files.join(QLatin1Char('\n')));
    // Started once the menu has closed, not from inside it.
    QObject::connect(action, &QAction::triggered, this, [this, files] {
      QTimer::singleShot(0, this, [this, files] { NewAnimationWith(files); });
    });
  }
  recent_->setEnabled(opened_ && !lists.empty());
}

void StudioWindow::ShowLoadProblem(const LoadProblem& problem) {
  const QString text =
      QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(problem.path), problem.reason);
  // Without a time limit the message stays until another replaces it, so status_text() can still
  // return it after the box is closed.
  statusBar()->showMessage(text);
  // The main window is under the dialog: say it where the user is looking, without a second
  // modal box to close.
  QWidget* owner = QApplication::activeModalWidget();
  auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Picture not read"),
                              QStringLiteral("A picture could not be read."), QMessageBox::Close,
                              owner != nullptr ? owner : this);
  box->setObjectName(QStringLiteral("load-problem"));
  box->setInformativeText(text);
  // show() returns at once and no code here keeps the pointer, so the box has to delete itself
  // when closed.
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setWindowModality(Qt::NonModal);
  box->show();
}

QString StudioWindow::status_text() const {
  // Empty once a timed message, such as the one for a cancelled build, has run out.
  return statusBar()->currentMessage();
}

void StudioWindow::ShowAbout() {
  // This text is HTML, so the plug-in's strings are escaped before they go in. All three values
  // are given to one arg() call, which fills the places in a single pass: a "%2" inside a
  // plug-in's name is not taken for a place to fill.
  QMessageBox::about(
      this, QStringLiteral("About Segora Studio"),
      QStringLiteral("<h3>Segora Studio %1</h3><p>A desktop host of the Segora #3 transition "
                     "plug-in: it shows the plug-in's dialogs, plays what it builds and saves "
                     "it as GIF or WebP animations.</p><p>Plug-in: %2<br>%3</p>")
          .arg(QStringLiteral(SEGORA_VERSION),
               opened_ ? QString::fromStdString(plugin_.name).toHtmlEscaped()
                       : QStringLiteral("not loaded"),
               QString::fromStdString(opened_ ? plugin_.notice : plugin_.error).toHtmlEscaped()));
}

void StudioWindow::EditPreferences() {
  QDialog dialog(this);
  dialog.setWindowTitle(QStringLiteral("Preferences"));
  auto* look = new QComboBox(&dialog);
  look->addItems({QStringLiteral("Standard buttons"), QStringLiteral("Look 1"),
                  QStringLiteral("Look 2"), QStringLiteral("Look 3")});
  // The stored look can be any number, while the list has indexes 0 to 3: a 7 shows as "Look 3",
  // and a negative value as "Standard buttons".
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
  // Nothing has been written to choices_ yet, so Cancel leaves both the running choices and the
  // file as they were.
  if (dialog.exec() != QDialog::Accepted) return;
  choices_.button_look = look->currentIndex();
  choices_.capabilities = static_cast<uint8_t>(
      (supercompress->isChecked() ? SEGORA3_CAP_SUPERCOMPRESS : 0) |
      (true_colour->isChecked() ? SEGORA3_CAP_TRUE_COLOUR : 0) | SEGORA3_CAP_CANCEL);
  SaveChoices();
}

void StudioWindow::SaveChoices() const {
  QSettings saved(PreferencesPath(), QSettings::IniFormat);
  saved.setValue(QStringLiteral("ButtonLook"), choices_.button_look);
  // The cancel bit is not a preference: it is stripped here and added again on loading. The
  // complement is computed as an int, so the cast cuts it back to eight bits before it is stored.
  saved.setValue(QStringLiteral("Capabilities"),
                 int{static_cast<uint8_t>(choices_.capabilities & ~SEGORA3_CAP_CANCEL)});
}

std::vector<PlayerWindow*> StudioWindow::players() const {
  std::vector<PlayerWindow*> out;
  for (QObject* child : children()) {
    // children() also holds the menu bar, the label and other objects, for which the cast gives
    // null. Only direct children are seen: a preview adopted by a dialog is that dialog's child
    // until it is moved back here.
    if (auto* player = dynamic_cast<PlayerWindow*>(child)) out.push_back(player);
  }
  return out;
}

void StudioWindow::closeEvent(QCloseEvent* event) {
  // Every unsaved animation is asked about, and a Cancel keeps everything open.
  for (PlayerWindow* player : players()) {
    // The first refusal ends the loop, so the remaining players are not asked.
    if (!player->ConfirmClose()) {
      event->ignore();
      return;
    }
  }
  event->accept();
}

void StudioWindow::dragEnterEvent(QDragEnterEvent* event) {
  // Qt sends no drop for a drag that was not accepted, which is why dropEvent does not test
  // opened_ again.
  if (opened_ && !DroppedFiles(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void StudioWindow::dropEvent(QDropEvent* event) {
  // The paths are copied out now, because the event and its data no longer exist when the timer
  // runs.
  const QStringList files = DroppedFiles(event->mimeData());
  if (files.isEmpty()) return;
  event->acceptProposedAction();
  // The dialog runs its own loop: start it once the drop is over.
  QTimer::singleShot(0, this, [this, files] { NewAnimationWith(files); });
}

bool StudioWindow::eventFilter(QObject* watched, QEvent* event) {
  // Drops onto the plug-in's dialog (its list or anywhere on it): into the list by its Add.
  if (watched == host_.dialog() &&
      (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove)) {
    // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both event types.
    auto* drag = static_cast<QDragMoveEvent*>(event);
    if (!DroppedFiles(drag->mimeData()).isEmpty()) {
      drag->acceptProposedAction();
      // Returning true keeps the event from the dialog itself, whose own handling could refuse the
      // drag again.
      return true;
    }
  }
  if (watched == host_.dialog() && event->type() == QEvent::Drop) {
    auto* drop = static_cast<QDropEvent*>(event);
    const QStringList files = DroppedFiles(drop->mimeData());
    if (!files.isEmpty()) {
      drop->acceptProposedAction();
      RememberPictureList(files);
      // Queueing is enough here; starting NewAnimationWith would ask for a second build while this
      // dialog is open.
      host_.QueueFiles(files);
      return true;
    }
  }
  return QMainWindow::eventFilter(watched, event);
}

}  // namespace studio
