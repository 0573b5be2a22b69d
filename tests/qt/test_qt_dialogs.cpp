// SPDX-License-Identifier: MIT
// The plug-in's dialogs on screen through the Qt view: a user clicks, types, chooses and drags
// in real widgets, and the outcomes are those the dialogs' logic gives through any view.
#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QCheckBox>
#include <QFontMetricsF>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <cmath>
#include <string>
#include <vector>

#include "plugin/view_choice.h"
#include "qt/qt_user.h"
#include "records/list_records.h"
#include "resources/bitmaps.h"
#include "resources/dialog_templates.h"
#include "settings/settings.h"
#include "settings/settings_file.h"
#include "settings/settings_table.h"
#include "ui/dialog_services.h"
#include "ui/list_items.h"
#include "ui/main_dialog.h"
#include "ui/main_dialog_harness.h"
#include "ui/messages.h"
#include "ui/qt/qt_view.h"
#include "ui/toolkit_view.h"

namespace segora {
namespace {

using qttest::User;
using testing::FileList;
using testing::MakeContext;
using testing::RecordingHost;
using testing::ScopedConfigHome;
using Names = std::vector<std::string>;

// Plays a person at the plug-in's dialogs and checks the list, the settings and what the host was
// asked for. A test queues steps on the fixture's user, mostly by the template ids below, then
// calls Run, which starts the user and blocks in the main dialog. A step whose click opens another
// dialog is held there while the step for that dialog runs, so steps are queued in the order their
// dialogs appear. The main dialog's steps end by closing it, which lets Run return.
constexpr int32_t kMainTemplate = 1000;
constexpr int32_t kOverrideTemplate = 1001;
constexpr int32_t kAdvancedTemplate = 1002;
constexpr int32_t kAboutTemplate = 8900;
constexpr int32_t kMessageTemplate = 0;  // named "MessageBox"
constexpr uint8_t kBothCaps = kCapSupercompress | kCapTrueColour;

// Members are built before SetUp and destroyed after TearDown, so both resets happen while the Qt
// view is current. g_settings is a global and would otherwise carry over into the next test.
class QtDialogTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::ResetDialogGlobals(0); }
  void TearDown() override { testing::ResetDialogGlobals(0); }

  // Add with the host's file chooser answering with these files of one folder.
  void Add(WindowId dialog, const Names& names) {
    // One file is answered as a full path, several as the folder followed by bare names: {"a",
    // "b"} becomes the folder, a, b.
    Names strings;
    if (names.size() == 1) {
      strings.push_back(home_.MakeFile(names[0]));
    } else {
      strings.push_back(home_.Home());
      for (const std::string& n : names) strings.push_back(FileNameOf(home_.MakeFile(n)));
    }
    // Queued before the click, because the host is asked while the click is being handled. The
    // list may order the names differently: {"a", "b"} shows as b, a.
    host_.choices.push_back(FileList(strings));
    qttest::Click(dialog, kMainAdd);
  }
  static std::string FileNameOf(const std::string& path) { return testing::BaseName(path); }

  // Runs the main dialog with the user's steps; returns its result.
  int32_t Run(uint8_t caps = kBothCaps, int32_t button_look = 0) {
    HostContext context = MakeContext(&host_, caps);
    context.button_look = button_look;
    // The user's polls are timers and need the event loop that RunMainDialog runs. Started after
    // it, they would come too late to press anything.
    user_.Start();
    const int32_t result = RunMainDialog(0, &context);
    EXPECT_FALSE(user_.TimedOut()) << "a dialog the user waited for never opened";
    // Catches steps left over because the main dialog closed early. After a timeout this fails
    // too, as the awaited step is still queued.
    EXPECT_TRUE(user_.Done());
    return result;
  }

  // The file is read into g_settings, so the live values are set aside and put back. Starting from
  // a fresh Settings keeps a value missing from the file from looking saved.
  Settings SavedSettings() {
    const Settings now = g_settings;
    g_settings = Settings{};
    EXPECT_TRUE(ReadSettingsFile(home_.IniPath().c_str(), kSettingsTable, kSettingsCount));
    const Settings saved = g_settings;
    g_settings = now;
    return saved;
  }

  static ListItem Entry(WindowId dialog, int32_t index) {
    ListItem item{};
    EXPECT_TRUE(LoadListItem(&item, dialog, kMainImageList, index));
    return item;
  }

  // Destruction runs backwards: the user and its pending polls go first, then the previous view
  // returns, and the config home goes last.
  ScopedConfigHome home_;
  RecordingHost host_;
  qttest::ScopedQtView qt_view_;
  User user_;
};

TEST(QtViewLoader, ThePlugInFindsTheQtViewBesideItselfUnlessHeadlessIsForced) {
  const View* toolkit = ToolkitView();
  ASSERT_NE(toolkit, nullptr) << "libsegora-qtview.so not loaded from beside the program";
  // With no view current, the one found inside each scope below must have been set by
  // PluginViewScope.
  const ScopedCurrentView none(nullptr);
  unsetenv(kViewVariable);
  {
    const PluginViewScope scope;
    EXPECT_EQ(CurrentView()->ops, toolkit->ops);
  }
  setenv(kViewVariable, "headless", 1);
  {
    const PluginViewScope scope;
    ASSERT_NE(CurrentView(), nullptr);
    EXPECT_NE(CurrentView()->ops, toolkit->ops);
  }
  unsetenv(kViewVariable);
}

TEST_F(QtDialogTest, DraggingAnEntryReordersTheListAsTheDropRuleSays) {
  user_.On(kMainTemplate, [&](WindowId dialog) {
    Add(dialog, {"3", "2", "1", "0"});
    // A failed ASSERT leaves only this lambda, with the dialog still open. The user then closes it
    // when no step is left, so Run still returns.
    ASSERT_EQ(testing::EntryNames(dialog), (Names{"3", "2", "1", "0"}));
    // Dragged down, an entry lands just before its target: without 3 the list is 2, 1, 0, and 3
    // goes in ahead of 1, at index 1. The selection is the drop index 2, now the entry 1.
    qttest::DragEntry(dialog, kMainImageList, 0, 2);
    EXPECT_EQ(testing::EntryNames(dialog), (Names{"2", "3", "1", "0"}));
    EXPECT_EQ(ListSelection(dialog, kMainImageList), 2);
    EXPECT_EQ(QtCurrentCursor(), kCursorArrow);  // the drag cursor is gone with the drop
    // Upwards the moved entry takes the target's place and stays selected.
    qttest::DragEntry(dialog, kMainImageList, 3, 1);
    EXPECT_EQ(testing::EntryNames(dialog), (Names{"2", "0", "3", "1"}));
    EXPECT_EQ(ListSelection(dialog, kMainImageList), 1);
    // A drag from the selected entry works as from any other.
    qttest::DragEntry(dialog, kMainImageList, 1, 3);
    EXPECT_EQ(testing::EntryNames(dialog), (Names{"2", "3", "0", "1"}));
    // Dropping an entry back on itself changes nothing.
    qttest::DragEntry(dialog, kMainImageList, 1, 1);
    EXPECT_EQ(testing::EntryNames(dialog), (Names{"2", "3", "0", "1"}));
    EXPECT_TRUE(IsControlEnabled(dialog, kMainBuild));
    // While dragging: the drag cursor over the list, the not-allowed one beside it; a drop
    // outside the list moves nothing.
    auto* list = qobject_cast<QAbstractScrollArea*>(qttest::Widget(dialog, kMainImageList));
    ASSERT_NE(list, nullptr);
    QWidget* viewport = list->viewport();
    const QPoint start = qttest::EntryCentre(dialog, kMainImageList, 0);
    QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, start);
    QTest::mouseMove(viewport, qttest::EntryCentre(dialog, kMainImageList, 1));
    EXPECT_EQ(QtCurrentCursor(), kDragCursorId);
    const QPoint beside(viewport->width() + 40, start.y());
    QTest::mouseMove(viewport, beside);
    EXPECT_EQ(QtCurrentCursor(), kCursorNotAllowed);
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, beside);
    EXPECT_EQ(QtCurrentCursor(), kCursorArrow);
    EXPECT_EQ(testing::EntryNames(dialog), (Names{"2", "3", "0", "1"}));
    qttest::Click(dialog, kMainCancel);
  });
  EXPECT_EQ(Run(), 0);
}

TEST_F(QtDialogTest, APressOnTheSelectedEntryIsTheDragsAndLeavesTheFocusWhereItWas) {
  // The drag handling swallows a press on the entry that is already selected, so the list box
  // neither selects it again nor takes the focus; a press on another entry does both.
  std::vector<int32_t> focus;
  std::vector<int32_t> selection;
  user_.On(kMainTemplate, [&](WindowId dialog) {
    Add(dialog, {"c", "b", "a"});  // listed c, b, a; the last is selected
    auto* list = qobject_cast<QAbstractScrollArea*>(qttest::Widget(dialog, kMainImageList));
    ASSERT_NE(list, nullptr);
    for (int32_t entry : {2, 0}) {
      SetFocusControl(dialog, kMainBuild);
      const QPoint at = qttest::EntryCentre(dialog, kMainImageList, entry);
      QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
      focus.push_back(GetFocusControl(dialog));
      QWidget* window = QtDialogWidget(dialog);
      QWidget* focused = window->focusWidget();
      QTest::keyClick(focused != nullptr ? focused : window, Qt::Key_Down);
      selection.push_back(ListSelection(dialog, kMainImageList));
    }
    qttest::Click(dialog, kMainCancel);
  });
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(focus, (std::vector<int32_t>{kMainBuild, kMainImageList}));
  EXPECT_EQ(selection, (std::vector<int32_t>{2, 1}));
}

// The main step stops inside its first double click until the first override step presses OK, and
// inside its second until the other presses Cancel. What it reads after each one is therefore the
// finished outcome.
TEST_F(QtDialogTest, DoubleClickOverridesTheEntryOnOkAndOnlyItKeepsItsValues) {
  user_.On(kMainTemplate, [&](WindowId dialog) {
    Add(dialog, {"a", "b"});  // listed b, a
    qttest::DoubleClickEntry(dialog, kMainImageList, 1);
    const ListItem a = Entry(dialog, 1);
    EXPECT_EQ(a.delay, 4000);  // typed beyond the up-down's range: stored as typed
    EXPECT_EQ(a.pause, 0);
    EXPECT_EQ(a.transition, 3);
    EXPECT_EQ(a.flags & kItemOverridden, kItemOverridden);
    qttest::DoubleClickEntry(dialog, kMainImageList, 0);  // Cancel leaves b as it was
    EXPECT_EQ(Entry(dialog, 0).flags, 0u);
    // The main delay reaches b, whose flags are 0, but passes over a, which is marked as
    // overridden.
    qttest::Type(dialog, kMainDelayEdit, "8");
    EXPECT_EQ(Entry(dialog, 0).delay, 8);
    EXPECT_EQ(Entry(dialog, 1).delay, 4000);
    qttest::Click(dialog, kMainCancel);
  });
  user_.On(kOverrideTemplate, [&](WindowId dialog) {
    EXPECT_NE(qttest::WindowTitle(dialog).find("[ a ]"), std::string::npos);
    qttest::Type(dialog, kOverrideDelayEdit, "4000");
    qttest::Type(dialog, kOverridePauseEdit, "");
    qttest::Choose(dialog, kOverrideTransition, 3);
    qttest::Click(dialog, kButtonOk);
  });
  user_.On(kOverrideTemplate, [&](WindowId dialog) {
    qttest::Type(dialog, kOverrideDelayEdit, "77");
    qttest::Click(dialog, kButtonCancel);
  });
  EXPECT_EQ(Run(), 0);
}

TEST_F(QtDialogTest, ATypedValueBeyondTheRangeStaysInTheEditAndIsClampedAtTheBuild) {
  user_.On(kMainTemplate, [&](WindowId dialog) {
    Add(dialog, {"a"});
    qttest::Type(dialog, kMainDelayEdit, "0");
    qttest::Type(dialog, kMainPauseEdit, "5000");
    qttest::Click(dialog, kMainTest);
    EXPECT_EQ(g_settings.TransitionDelay, 1);
    EXPECT_EQ(g_settings.TransitionPause, 1000);
    char text[16];
    GetControlText(dialog, kMainPauseEdit, text, sizeof text);
    EXPECT_STREQ(text, "5000");
    // The arrows pass over a number beyond the range and step from the up-down's position (10
    // from its text), as the system's up-down does; then from the edit's number.
    qttest::ClickArrow(dialog, kMainPauseUpDown, 1);
    GetControlText(dialog, kMainPauseEdit, text, sizeof text);
    EXPECT_STREQ(text, "11");
    qttest::ClickArrow(dialog, kMainPauseUpDown, -1);
    qttest::ClickArrow(dialog, kMainPauseUpDown, -1);
    GetControlText(dialog, kMainPauseEdit, text, sizeof text);
    EXPECT_STREQ(text, "9");
    qttest::Click(dialog, kMainCancel);
  });
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(host_.Count(kCreateTestTask), 1);
}

TEST_F(QtDialogTest, CancelAndTheCloseBoxSaveOnlyThePaletteAndMattColour) {
  for (bool close_box : {false, true}) {
    testing::ResetDialogGlobals(0);
    const Settings defaults = g_settings;
    host_.colour_answer = 0x00102030;
    user_.On(kMainTemplate, [&](WindowId dialog) {
      // These actions move the settings away from where they started, so one saved by mistake
      // would show in the file.
      qttest::Click(dialog, kMainDither);
      qttest::Click(dialog, kMainCustomPalette);  // on by default; off lets the palette be chosen
      qttest::Click(dialog, kMainSupercompress);
      qttest::Type(dialog, kMainPauseEdit, "300");
      qttest::Choose(dialog, kMainDefaultTransition, 5);
      qttest::Choose(dialog, kMainPalette, 2);
      qttest::Click(dialog, kMainMattColour);
      if (close_box) {
        qttest::CloseBox(dialog);
      } else {
        qttest::Click(dialog, kMainCancel);
      }
    });
    EXPECT_EQ(Run(), 0);
    const Settings saved = SavedSettings();
    EXPECT_EQ(saved.TransitionPalette, 2);
    EXPECT_EQ(saved.TransitionMattcolour, 0x00102030u);
    EXPECT_EQ(saved.TransitionDither, defaults.TransitionDither);
    EXPECT_EQ(saved.TransitionCustompalette, defaults.TransitionCustompalette);
    EXPECT_EQ(saved.Supercompress, defaults.Supercompress);
    EXPECT_EQ(saved.TransitionPause, defaults.TransitionPause);
    EXPECT_EQ(saved.TransitionType, defaults.TransitionType);
  }
}

TEST_F(QtDialogTest, AdvancedAboutAndTheMessageBoxOpenAndCloseAsTheirButtonsSay) {
  // A 0 tells the dialog that the help was not shown, and it puts up the message box that the last
  // step answers.
  host_.help_result = 0;
  std::string message;
  user_.On(kMainTemplate, [&](WindowId dialog) {
    // Each click that opens a dialog returns only when that dialog has closed, so the Advanced,
    // About and message steps below are met in this order.
    qttest::Click(dialog, kMainAdvanced);
    qttest::Click(dialog, kMainAbout);
    qttest::Click(dialog, kMainHelp);
    qttest::Click(dialog, kMainCancel);
  });
  user_.On(kAdvancedTemplate, [&](WindowId dialog) {
    qttest::Click(dialog, 104);  // "Show list labels", stored at once
    qttest::Click(dialog, kButtonCancel);
  });
  user_.On(kAboutTemplate, [&](WindowId dialog) {
    char title[64];
    GetControlText(dialog, kAboutTitleText, title, sizeof title);
    EXPECT_STREQ(title, kAboutTitle);
    // The emblem turns on its timer while the box is open.
    EmblemState before{};
    ASSERT_TRUE(ReadEmblemState(dialog, kAboutEmblem, &before));
    // qWait keeps the event loop turning so that the emblem's timer can fire; a plain sleep would
    // block it and the frame would stay the same.
    QTest::qWait(200);
    EmblemState after{};
    ASSERT_TRUE(ReadEmblemState(dialog, kAboutEmblem, &after));
    EXPECT_NE(after.frame, before.frame);
    qttest::Click(dialog, kButtonOk);
  });
  user_.On(kMessageTemplate, [&](WindowId dialog) {
    char text[128];
    GetControlText(dialog, kMessageBoxText, text, sizeof text);
    message = text;
    qttest::Click(dialog, kButtonOk);
  });
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(g_settings.ShowListLabels, 0);
  EXPECT_EQ(message, kHelpErrorText);
  EXPECT_EQ(host_.help, (Names{"SGRWIPE3.HTML"}));
}

TEST_F(QtDialogTest, AHostWithoutCallbackIsToldSoBeforeTheDialogEverShows) {
  std::string message;
  bool main_shown = false;
  user_.On(kMessageTemplate, [&](WindowId dialog) {
    char text[128];
    GetControlText(dialog, kMessageBoxText, text, sizeof text);
    message = text;
    main_shown = QtDialogWidget(dialog)->parentWidget() != nullptr &&
                 QtDialogWidget(dialog)->parentWidget()->isVisible();
    qttest::Click(dialog, kButtonOk);
  });
  // Run would build a context around host_. This one is empty apart from its version, so it has no
  // callback.
  HostContext context{};
  context.interface_version = 0x1000;
  user_.Start();
  EXPECT_EQ(RunMainDialog(0, &context), 0);
  EXPECT_FALSE(message.empty());
  EXPECT_FALSE(main_shown);
  EXPECT_EQ(QtTopDialog(), 0u);
}

// The colour at a widget's point on screen.
QColor ScreenColour(QWidget* widget, QPoint at) {
  // grab renders the widget itself, so windows lying over it do not matter. The point is in the
  // widget's own coordinates.
  return widget->grab().toImage().pixelColor(at);
}

TEST_F(QtDialogTest, TheBackgroundIsTexturedAndLabelsAndEntriesAreDrawnOverIt) {
  testing::WriteWholeFile(home_.IniPath(), "SolidBackground = 0\n");
  user_.On(kMainTemplate, [&](WindowId dialog) {
    Add(dialog, {"a", "b"});
    QWidget* window = QtDialogWidget(dialog);
    const QImage shot = window->grab().toImage();
    // A texture, not one flat colour: the first row holds several shades.
    std::vector<QRgb> shades;
    // Collects the distinct colours of 64 neighbouring pixels; a flat ground would leave just one
    // in the vector.
    for (int x = 0; x < 64; ++x) {
      const QRgb c = shot.pixel(x, 1);
      if (std::find(shades.begin(), shades.end(), c) == shades.end()) shades.push_back(c);
    }
    EXPECT_GT(shades.size(), 3u);
    // The selected entry's ground is the shadow colour, the other's white.
    auto* list = qobject_cast<QAbstractScrollArea*>(qttest::Widget(dialog, kMainImageList));
    ASSERT_NE(list, nullptr);
    ViewRect top{0, 0, 0, 0};
    ASSERT_TRUE(ListItemRect(dialog, kMainImageList, 0, &top));
    // Entry 1 begins where entry 0 ends, so 2 below top.bottom is inside the entry selected here,
    // and 2 below top.top is inside the other.
    qttest::ClickEntry(dialog, kMainImageList, 1);
    EXPECT_EQ(ScreenColour(list->viewport(), QPoint(2, top.top + 2)), QColor(Qt::white));
    EXPECT_EQ(ScreenColour(list->viewport(), QPoint(2, top.bottom + 2)), QColor(128, 128, 128));
    qttest::Click(dialog, kMainCancel);
  });
  EXPECT_EQ(Run(), 0);
}

TEST_F(QtDialogTest, AHostButtonLookHandsThePushButtonsToTheLogicsDrawing) {
  std::vector<QImage> looks;
  for (int32_t look : {0, 2}) {
    testing::ResetDialogGlobals(0);
    user_.On(kMainTemplate, [&](WindowId dialog) {
      looks.push_back(qttest::Widget(dialog, kMainAdvanced)->grab().toImage());
      qttest::Click(dialog, kMainCancel);
    });
    EXPECT_EQ(Run(kBothCaps, look), 0);
  }
  // Stops the test here if a step never ran, since both images are indexed next.
  ASSERT_EQ(looks.size(), 2u);
  EXPECT_NE(looks[0], looks[1]);
}

TEST_F(QtDialogTest, ALookedButtonShowsThePressedBitNotTheToolkitsPushedState) {
  // The look's pressed bit is set by the left button going down on the button and cleared by
  // it coming up: dragged off, the button still looks pressed; held down by Space it does not.
  QImage up, down, dragged_off, space_held;
  user_.On(kMainTemplate, [&](WindowId dialog) {
    QWidget* help = qttest::Widget(dialog, kMainHelp);
    up = help->grab().toImage();
    const QPoint off(help->width() + 40, help->height() / 2);
    QTest::mousePress(help, Qt::LeftButton, Qt::NoModifier, help->rect().center());
    down = help->grab().toImage();
    QTest::mouseMove(help, off);
    dragged_off = help->grab().toImage();
    QTest::mouseRelease(help, Qt::LeftButton, Qt::NoModifier, off);
    EXPECT_EQ(help->grab().toImage(), up);
    QTest::keyPress(help, Qt::Key_Space);
    space_held = help->grab().toImage();
    QTest::keyRelease(help, Qt::Key_Space);  // a click: Help
    qttest::Click(dialog, kMainCancel);
  });
  host_.help_result = 1;
  EXPECT_EQ(Run(kBothCaps, 1), 0);
  EXPECT_NE(down, up);
  EXPECT_EQ(dragged_off, down);
  EXPECT_EQ(space_held, up);
  EXPECT_EQ(host_.help, (std::vector<std::string>{"SGRWIPE3.HTML"}));  // Space's, not the drag's
}

// ---- At the screen's device pixel ratio -----------------------------------------------------
// CTest runs these also with QT_SCALE_FACTOR 1.25, 1.5 and 2.

struct CanvasSize {
  int32_t width, height;
  bool operator==(const CanvasSize&) const = default;
};
std::vector<CanvasSize> g_canvases;

ImageHandle RecordCanvas(int32_t width, int32_t height) {
  g_canvases.push_back({width, height});
  return PluginQtViewServices().create_canvas(width, height);
}

// The view with the plug-in's services, but every canvas it asks for noted.
class RecordedCanvases {
 public:
  RecordedCanvases() {
    g_canvases.clear();
    services_ = PluginQtViewServices();
    services_.create_canvas = RecordCanvas;
    (void)SegoraQtView(&services_);
  }
  ~RecordedCanvases() { (void)SegoraQtView(&PluginQtViewServices()); }
  RecordedCanvases(const RecordedCanvases&) = delete;
  RecordedCanvases& operator=(const RecordedCanvases&) = delete;

 private:
  QtViewServices services_{};
};

int DevicePixels(int logical, double ratio) {
  return static_cast<int>(std::ceil(logical * ratio));
}

TEST_F(QtDialogTest, EntriesSwatchesButtonsAndTheGroundAreDrawnAtTheDevicePixels) {
  testing::WriteWholeFile(home_.IniPath(), "SolidBackground = 0\nShowListLabels = 1\n");
  const RecordedCanvases recorded;
  double ratio = 0;
  std::vector<CanvasSize> wanted;
  user_.On(kMainTemplate, [&](WindowId dialog) {
    Add(dialog, {"a", "b"});
    QWidget* window = QtDialogWidget(dialog);
    ratio = window->devicePixelRatioF();
    auto* list = qobject_cast<QAbstractScrollArea*>(qttest::Widget(dialog, kMainImageList));
    ASSERT_NE(list, nullptr);
    g_canvases.clear();
    RepaintControl(dialog, 0, 0);  // the ground too, which the dialog keeps once drawn
    (void)window->grab();
    ViewRect entry{0, 0, 0, 0};
    ASSERT_TRUE(ListItemRect(dialog, kMainImageList, 0, &entry));
    for (QWidget* w : {qttest::Widget(dialog, kMainMattColour), qttest::Widget(dialog, kMainHelp)})
      wanted.push_back({DevicePixels(w->width(), ratio), DevicePixels(w->height(), ratio)});
    wanted.push_back({DevicePixels(entry.right - entry.left, ratio),
                      DevicePixels(entry.bottom - entry.top, ratio)});
    wanted.push_back({DevicePixels(window->width(), ratio), DevicePixels(window->height(), ratio)});
    // The emblem's pictures have a size of their own: drawn at it, and scaled to the screen.
    QWidget* emblem = qttest::Widget(dialog, kMainEmblem);
    wanted.push_back({emblem->width(), emblem->height()});
    const std::vector<CanvasSize> drawn = g_canvases;
    for (const CanvasSize& size : wanted) {
      EXPECT_NE(std::find(drawn.begin(), drawn.end(), size), drawn.end())
          << "no canvas of " << size.width << " x " << size.height << " at ratio " << ratio
          << " among " << drawn.size();
    }
    qttest::Click(dialog, kMainCancel);
  });
  EXPECT_EQ(Run(kBothCaps, 2), 0);
  EXPECT_GT(ratio, 0);
}

// A caption as the toolkit shows it: "&x" marks a mnemonic, "&&" is one "&".
QString ShownText(QString text) {
  QString out;
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text[i] == '&' && i + 1 < text.size()) ++i;
    out += text[i];
  }
  return out;
}

// Every caption of the window whose ink reaches past the room its control gives it: "text
// (needs N, has M)". A label's room is its width (each word of a wrapped one), a check box's
// from its text's start to its edge, a push button's its contents.
std::vector<std::string> ClippedCaptions(QWidget* window) {
  std::vector<std::string> clipped;
  auto note = [&](const QString& text, const QFontMetricsF& metrics, double room) {
    const double needs = metrics.tightBoundingRect(text).right();
    if (needs <= room) return;
    clipped.push_back(text.toStdString() + " (needs " + std::to_string(needs) + ", has " +
                      std::to_string(room) + ")");
  };
  for (QWidget* w : window->findChildren<QWidget*>()) {
    if (!w->isVisible()) continue;
    const QFontMetricsF metrics(w->font(), w);
    if (auto* label = qobject_cast<QLabel*>(w)) {
      const QString text = label->text();
      const double room = label->contentsRect().width();
      if (!label->wordWrap()) {
        if (!text.isEmpty()) note(text, metrics, room);
        continue;
      }
      for (const QString& word :
           text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
        note(word, metrics, room);
      // On one line from the top, the descenders must be inside too.
      const QRect box = label->contentsRect();
      const double below = metrics.ascent() + metrics.tightBoundingRect(text).bottom();
      if (metrics.horizontalAdvance(text) <= box.width() &&
          (label->alignment() & Qt::AlignTop) != 0 && below > box.height()) {
        clipped.push_back(text.toStdString() + " (needs " + std::to_string(below) + " high, has " +
                          std::to_string(box.height()) + ")");
      }
    } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
      const QString text = ShownText(button->text());
      if (text.isEmpty()) continue;
      QStyleOptionButton option;
      option.initFrom(button);
      option.text = button->text();
      if (qobject_cast<QCheckBox*>(w) != nullptr) {
        const QRect contents =
            button->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, button);
        note(text, metrics, button->width() - contents.left());
      } else {
        const QRect contents =
            button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
        note(text, metrics, contents.width());
      }
    }
  }
  return clipped;
}

TEST_F(QtDialogTest, NoCaptionIsCutByItsControl) {
  // At 1 the layout and its pixels are the reference's own, hinted text and all.
  if (qApp->devicePixelRatio() == 1) GTEST_SKIP() << "checked at the other scale factors";
  std::vector<std::pair<int32_t, std::vector<std::string>>> found;
  double ratio = 0;
  auto look_at = [&](WindowId dialog) {
    QWidget* window = QtDialogWidget(dialog);
    ratio = window->devicePixelRatioF();
    found.emplace_back(QtDialogTemplateId(dialog), ClippedCaptions(window));
  };
  host_.help_result = 0;
  user_.On(kMainTemplate, [&](WindowId dialog) {
    look_at(dialog);
    Add(dialog, {"a"});
    qttest::DoubleClickEntry(dialog, kMainImageList, 0);
    qttest::Click(dialog, kMainAdvanced);
    qttest::Click(dialog, kMainAbout);
    qttest::Click(dialog, kMainHelp);
    qttest::Click(dialog, kMainCancel);
  });
  for (int32_t id : {kOverrideTemplate, kAdvancedTemplate, kAboutTemplate, kMessageTemplate}) {
    user_.On(id, [&look_at, id](WindowId dialog) {
      look_at(dialog);
      qttest::Click(dialog,
                    id == kOverrideTemplate || id == kAdvancedTemplate ? kButtonCancel : kButtonOk);
    });
  }
  EXPECT_EQ(Run(kBothCaps, 0), 0);
  ASSERT_EQ(found.size(), 5u);
  for (const auto& [id, clipped] : found)
    EXPECT_EQ(clipped, std::vector<std::string>{}) << "dialog " << id << " at ratio " << ratio;
}

}  // namespace
}  // namespace segora
