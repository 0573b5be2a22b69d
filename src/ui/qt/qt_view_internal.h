// SPDX-License-Identifier: MIT
// The Qt view's own records and widgets: the view's state, a dialog window built from a template,
// and the controls Qt lacks as such (owner-drawn buttons, the up-down pair, the combo that tells
// when its list closes, the owner-drawn list box).
#pragma once

#include <QAbstractScrollArea>
#include <QComboBox>
#include <QDialog>
#include <QImage>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "ui/qt/qt_view.h"

namespace segora::qtview {

class QtDialog;

struct QtControl {
  int32_t id = 0;
  ControlKind kind = ControlKind::kStatic;
  uint32_t style = 0;
  QWidget* widget = nullptr;
  std::string text;  // up-downs keep their text here; they show none
  bool owner_draw = false;
  uint32_t data = 0;
  int32_t font = kFontDialog;
  // Up-downs: range, position and the edit they write into (the control before them).
  int32_t minimum = 0;
  int32_t maximum = 100;
  int32_t position = 0;
  int32_t buddy = 0;
};

// A text the logic handed over while one owner-drawn item was being drawn.
struct PendingText {
  std::string text;
  ViewRect rect;
  uint32_t colour;
  uint32_t format;
  int32_t font;
};

struct QtViewState {
  QtViewServices services{};
  View view{nullptr, nullptr};
  std::vector<QtDialog*> dialogs;  // open dialogs, oldest first
  WindowId next_id = 0x1000;
  bool wait_cursor = false;
  int32_t cursor = kCursorArrow;
  bool cursor_override = false;
  WindowId capture_dialog = 0;
  int32_t capture_control = 0;
  const OwnerDrawRequest* painting = nullptr;  // the request being drawn, for DrawOwnerText
  std::vector<PendingText> texts;
};

[[nodiscard]] QtViewState& State();
[[nodiscard]] QtDialog* FindDialog(WindowId id);
[[nodiscard]] QFont ViewFont(int32_t font);
[[nodiscard]] QColor ToQColor(uint32_t colour);  // from 0x00BBGGRR
// The number an edit holds, as an unsigned decimal; 0 when it has none.
[[nodiscard]] int64_t ReadUnsigned(const QString& text);

class QtDialog : public QDialog {
 public:
  QtDialog(QWidget* parent, WindowId id, const DialogClass* dialog_class, void* state);
  ~QtDialog() override;

  [[nodiscard]] QtControl* Find(int32_t control);
  [[nodiscard]] QtControl* FindKind(int32_t control, ControlKind kind);
  [[nodiscard]] QtControl* FindWidget(const QWidget* widget);
  // Delivers an event to the logic; commands it posts arrive through the event loop.
  int Send(DialogEvent event);
  int SendCommand(int32_t control, int32_t notification);
  // Ends the dialog with result (also before its loop has started).
  void End(int32_t result);
  // Draws an owner-drawn item through the logic: a canvas of rect's size filled with the face
  // colour, the logic's pixels, then the texts it handed over. A null image when drawing failed.
  QImage PaintItem(int32_t control, int32_t item, ViewRect rect, uint32_t state);
  void InvalidateBackground() { background_ = QImage(); }
  void StartTimer(int32_t timer, uint32_t period_ms);
  void StopTimer(int32_t timer);
  [[nodiscard]] QPoint UnitsToPixels(int x, int y) const;

  WindowId id;
  const DialogClass* dialog_class;
  void* state;
  std::vector<QtControl> controls;
  bool ended = false;
  bool in_loop = false;
  int32_t result = 0;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void reject() override;

 private:
  void Build();
  QWidget* MakeControl(const ControlTemplate& t, int32_t previous_id);
  std::map<int32_t, QTimer*> timers_;
  QImage background_;
  int base_x_ = 6;
  int base_y_ = 13;
};

// Push buttons (drawn by Qt until the logic takes them over) and owner-drawn buttons.
class OwnerButton : public QPushButton {
 public:
  OwnerButton(QtDialog* dialog, int32_t control, QWidget* parent);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QtDialog* dialog_;
  int32_t control_;
};

// The up-down pair: its arrows step the edit before it, within the range, and write the value
// into that edit.
class UpDownControl : public QWidget {
 public:
  UpDownControl(QtDialog* dialog, int32_t control, QWidget* parent);
  void Step(int delta);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  QtDialog* dialog_;
  int32_t control_;
  QToolButton* up_;
  QToolButton* down_;
};

// A drop-down combo with an edit field that tells its dialog when its list has closed.
class CloseUpCombo : public QComboBox {
 public:
  CloseUpCombo(QtDialog* dialog, int32_t control, QWidget* parent);
  void hidePopup() override;

 private:
  QtDialog* dialog_;
  int32_t control_;
};

struct ListEntry {
  std::string text;
  uint32_t data = 0;
  bool selected = false;
};

// The list box: entries of one height drawn by the logic (or as plain text), scrolled by whole
// entries, single or multiple selection; its mouse events go to the logic first.
class ListControl : public QAbstractScrollArea {
 public:
  ListControl(QtDialog* dialog, int32_t control, uint32_t style, QWidget* parent);

  std::vector<ListEntry> entries;
  int32_t caret = -1;
  int32_t item_height = 16;

  [[nodiscard]] int32_t TopIndex() const;
  void SetTopIndex(int32_t index);
  [[nodiscard]] int32_t VisibleCount() const;
  [[nodiscard]] int32_t ItemAt(QPoint client) const;  // -1 when no entry is there
  [[nodiscard]] ViewRect ItemRect(int32_t index) const;
  void SelectOnly(int32_t index);  // -1 clears; the caret moves to the entry
  void EntriesChanged();           // after insertions and deletions

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  int SendMouse(int32_t action, QMouseEvent* event);
  void ClickEntry(int32_t index);
  QtDialog* dialog_;
  int32_t control_;
  uint32_t style_;
};

}  // namespace segora::qtview
