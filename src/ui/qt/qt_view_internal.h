// SPDX-License-Identifier: MIT
// The Qt view's own records and widgets: the view's state, a dialog window built from a template,
// and the controls Qt lacks as such (owner-drawn buttons, the up-down pair, the combo that tells
// when its list closes, the owner-drawn list box). Every control's state is the control model's
// (ui/controls): the widgets show it, and what the person does to them goes to the model as raw
// input; the toolkit's own idea of a button's pressed state, a combo's current entry or the
// default button is never consulted.
#pragma once

#include <QAbstractScrollArea>
#include <QComboBox>
#include <QDialog>
#include <QImage>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "ui/controls/control_model.h"
#include "ui/qt/qt_view.h"

namespace segora::qtview {

class QtDialog;

// A control's widget; its state is the model's control of the same id.
struct QtControl {
  int32_t id = 0;
  ControlKind kind = ControlKind::kStatic;
  QWidget* widget = nullptr;
  // The logic sized it in pixels (SetControlSize) to hold pictures of its own size: it is drawn
  // at that size and scaled to the screen, where other items are drawn at device pixels.
  bool pixel_sized = false;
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
  // Device pixels per logical pixel of the item being drawn: its request's rectangle, and the
  // texts the logic measures for it, are in device pixels.
  double painting_ratio = 1;
  std::vector<PendingText> texts;
  // Facts of the platform the view reports to the logic (the clipboard's formats, the key
  // state at open) belong with the services, where the plug-in hands them over.
};

[[nodiscard]] QtViewState& State();
// The user script the view plays (qt_script.cpp): attached through the view's table, started
// for each modal dialog once its loop runs.
int AttachScriptOp(void* self, const UserScript* script, std::string* error);
void StartScriptPlay(QtDialog* dialog);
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
  // The model's record of a control, nullptr when there is none.
  [[nodiscard]] ModelControl* Model(int32_t control);
  // Where the model's notifications go: command events to the logic.
  [[nodiscard]] ModelSink Sink();
  // Shows the model's state of a control on its widget (0: every control), and the focus.
  void Sync(int32_t control);
  void SyncFocus();
  // A key the person pressed (down) or released at the dialog; 1 when the model took it.
  int Key(int qt_key, bool down);
  // Delivers an event to the logic; commands it posts arrive through the event loop.
  int Send(DialogEvent event);
  int SendCommand(int32_t control, int32_t notification);
  // Ends the dialog with result (also before its loop has started).
  void End(int32_t result);
  // Draws an owner-drawn item through the logic: a canvas of rect's size filled with the face
  // colour, the logic's pixels, then the texts it handed over. A null image when drawing failed.
  // At a device pixel ratio other than 1 the logic draws the rectangle's device pixels, and the
  // image carries the ratio, so that it is shown at rect's (logical) size, crisp; a control the
  // logic sized in pixels is drawn at its logical size and scaled up smoothly.
  QImage PaintItem(int32_t control, int32_t item, ViewRect rect, uint32_t state, double ratio);
  // Shows an image PaintItem made for control at at, size logical pixels.
  void ShowItem(QPainter* painter, int32_t control, QPoint at, QSize size, const QImage& image);
  void InvalidateBackground() { background_ = QImage(); }
  // At a device pixel ratio other than 1: grows the controls whose captions (as the logic set
  // them, in their fonts) would be cut.
  void FitCaptions();
  void StartTimer(int32_t timer, uint32_t period_ms);
  void StopTimer(int32_t timer);
  [[nodiscard]] QPoint UnitsToPixels(int x, int y) const;

  WindowId id;
  const DialogClass* dialog_class;
  void* state;
  std::vector<QtControl> controls;
  ModelDialog model;
  bool ended = false;
  bool in_loop = false;
  int32_t result = 0;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void reject() override;
  // The controls' keys, mouse buttons and focus go to the model first.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool FilterButtonMouse(const QtControl& control, QEvent* event);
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

// A drop-down combo with an edit field: its list opening and closing go to the model, which
// makes the chosen entry current before it tells the logic the list closed.
class CloseUpCombo : public QComboBox {
 public:
  CloseUpCombo(QtDialog* dialog, int32_t control, QWidget* parent);
  void showPopup() override;
  void hidePopup() override;

 private:
  // The list has closed; chosen is the entry picked in it, -1 when none was.
  void CloseUp(int32_t chosen);
  QtDialog* dialog_;
  int32_t control_;
  bool closing_ = false;
};

// The list box: entries of one height drawn by the logic (or as plain text), scrolled by whole
// entries, single or multiple selection; its mouse events go to the logic first.
class ListControl : public QAbstractScrollArea {
 public:
  ListControl(QtDialog* dialog, int32_t control, uint32_t style, QWidget* parent);

  [[nodiscard]] int32_t TopIndex() const;
  void SetTopIndex(int32_t index);
  [[nodiscard]] int32_t VisibleCount() const;
  [[nodiscard]] int32_t ItemAt(QPoint client) const;  // -1 when no entry is there
  [[nodiscard]] ViewRect ItemRect(int32_t index) const;
  void EntriesChanged();  // after the model's entries changed
  // Scrolls so that the caret's entry is in view.
  void ShowCaret();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  [[nodiscard]] const ModelControl* Model() const;
  [[nodiscard]] int32_t Count() const;
  [[nodiscard]] int32_t ItemHeight() const;
  int SendMouse(int32_t action, QMouseEvent* event);
  void ClickEntry(int32_t index);
  QtDialog* dialog_;
  int32_t control_;
  uint32_t style_;
};

}  // namespace segora::qtview
