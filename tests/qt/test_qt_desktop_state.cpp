// SPDX-License-Identifier: MIT
// What the desktop says while the plug-in's dialogs run on the Qt view: the clipboard's formats
// decide the Paste button, and Shift held as the main dialog opens leaves the saved list and
// settings unread. The view is chosen as the plug-in chooses it (no view current), so these run
// through the queries the plug-in installs for the run and removes at its end.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QImage>
#include <QMimeData>
#include <QTest>
#include <QWidget>
#include <QWindow>
#include <functional>
#include <string>

#include "platform/clipboard.h"
#include "platform/key_state.h"
#include "plugin/view_choice.h"
#include "qt/qt_user.h"
#include "resources/dialog_templates.h"
#include "ui/main_dialog.h"
#include "ui/main_dialog_harness.h"
#include "ui/qt/qt_view.h"

namespace segora {
namespace {

using qttest::User;
using testing::MakeContext;
using testing::RecordingHost;
using testing::ScopedConfigHome;

constexpr int32_t kMainTemplate = 1000;
constexpr uint8_t kBothCaps = kCapSupercompress | kCapTrueColour;

class QtDesktopStateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::ResetDialogGlobals(0);
    unsetenv(kViewVariable);
  }
  void TearDown() override {
    QGuiApplication::clipboard()->clear();
    testing::ResetDialogGlobals(0);
  }

  // Runs the main dialog on the view the plug-in picks, with one step of the user in it.
  int32_t Run(const std::function<void(WindowId)>& step) {
    const ScopedCurrentView none(nullptr);
    const PluginViewScope scope;
    EXPECT_NE(CurrentView(), nullptr);
    User user;
    user.On(kMainTemplate, [&](WindowId dialog) {
      step(dialog);
      qttest::Click(dialog, kMainCancel);
    });
    const HostContext context = MakeContext(&host_, kBothCaps);
    user.Start();
    const int32_t result = RunMainDialog(0, &context);
    EXPECT_FALSE(user.TimedOut());
    EXPECT_TRUE(user.Done());
    return result;
  }

  ScopedConfigHome home_;
  RecordingHost host_;
};

// The formats the desktop may offer a picture in, and what is no picture at all.
struct ClipboardCase {
  const char* what;
  std::function<void()> fill;
  bool image;
};

TEST_F(QtDesktopStateTest, AnyImageOnTheClipboardEnablesPasteAndPastingAsksTheHost) {
  const ClipboardCase cases[] = {
      {"a picture",
       [] { QGuiApplication::clipboard()->setImage(QImage(8, 8, QImage::Format_RGB32)); }, true},
      {"PNG bytes",
       [] {
         auto* data = new QMimeData;
         data->setData(QStringLiteral("image/png"), QByteArray("\x89PNG", 4));
         QGuiApplication::clipboard()->setMimeData(data);
       },
       true},
      {"a bitmap under its own type",
       [] {
         auto* data = new QMimeData;
         data->setData(QStringLiteral("image/bmp"), QByteArray("BM", 2));
         QGuiApplication::clipboard()->setMimeData(data);
       },
       true},
      {"text", [] { QGuiApplication::clipboard()->setText(QStringLiteral("image/png")); }, false},
      {"nothing", [] { QGuiApplication::clipboard()->clear(); }, false},
  };
  for (const ClipboardCase& c : cases) {
    c.fill();
    host_.requests.clear();
    std::vector<std::string> names;
    Run([&](WindowId dialog) {
      QWidget* paste = QtControlWidget(dialog, kMainPaste);
      ASSERT_NE(paste, nullptr);
      EXPECT_EQ(paste->isEnabled(), c.image) << c.what;
      if (c.image) qttest::Click(dialog, kMainPaste);
      names = testing::EntryNames(dialog);
    });
    EXPECT_EQ(host_.Count(kPasteImage), c.image ? 1 : 0) << c.what;
    EXPECT_EQ(names,
              c.image ? std::vector<std::string>{"Clipboard image"} : std::vector<std::string>{})
        << c.what;
  }
  // The run is over: the clipboard is the reported state's again, whatever Qt's holds.
  QGuiApplication::clipboard()->setImage(QImage(8, 8, QImage::Format_RGB32));
  SetClipboardHasImage(0);
  EXPECT_EQ(ClipboardHasImage(), 0);
}

TEST_F(QtDesktopStateTest, ShiftHeldAsTheDialogOpensLeavesTheSavedListAndSettingsUnread) {
  testing::WriteWholeFile(home_.IniPath(), "[PlugIn]\r\nTransitionDither = 0\r\n");
  const std::string saved = home_.MakeFile("a.gif") + "\t3\t100\t5\r\n";
  // A window of the desktop's that has the keyboard while Shift goes down.
  QWidget other;
  other.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
  for (bool shift : {false, true}) {
    testing::ResetDialogGlobals(0);  // the settings in memory at their defaults
    testing::WriteWholeFile(home_.ListPath(), saved);
    if (shift) QTest::keyPress(other.windowHandle(), Qt::Key_Shift, Qt::ShiftModifier);
    size_t entries = 99;
    bool dither = false;
    Run([&](WindowId dialog) {
      entries = testing::EntryNames(dialog).size();
      auto* box = qobject_cast<QCheckBox*>(QtControlWidget(dialog, kMainDither));
      ASSERT_NE(box, nullptr);
      dither = box->isChecked();
      if (shift) QTest::keyRelease(other.windowHandle(), Qt::Key_Shift, Qt::ShiftModifier);
    });
    EXPECT_EQ(entries, shift ? 0u : 1u) << shift;
    EXPECT_EQ(dither, shift) << "the saved Dither is off; with Shift its default, on, shows";
  }
  // Released, and the run over: the reported state answers again.
  SetShiftKeyDown(0);
  EXPECT_EQ(ShiftKeyDown(), 0);
}

}  // namespace
}  // namespace segora
