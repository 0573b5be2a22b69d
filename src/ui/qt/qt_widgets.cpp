// SPDX-License-Identifier: MIT
// The Qt view's dialog window built from a template and the controls it is made of.
#include <QCheckBox>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QRegularExpressionValidator>
#include <QScrollBar>
#include <algorithm>

#include "resources/dialog_templates.h"
#include "ui/qt/qt_view_internal.h"

namespace segora::qtview {
namespace {

// The face colour the view paints where the logic paints nothing.
QColor FaceColour() {
  return ToQColor(kDefaultSystemColours[kColourButtonFace]);
}

// Win32 label text: "&x" marks a mnemonic (shown without the "&"), "&&" is one "&".
QString StripPrefix(const char* text) {
  QString out;
  const QString in = QString::fromUtf8(text);
  for (qsizetype i = 0; i < in.size(); ++i) {
    if (in[i] == '&' && i + 1 < in.size()) ++i;
    out += in[i];
  }
  return out;
}

// A locked block of the plug-in, unlocked on every path.
class ServiceLock {
 public:
  explicit ServiceLock(BlockHandle block)
      : block_(block), bytes_(State().services.lock_block(block)) {}
  ~ServiceLock() {
    if (bytes_ != nullptr) State().services.unlock_block(block_);
  }
  ServiceLock(const ServiceLock&) = delete;
  ServiceLock& operator=(const ServiceLock&) = delete;
  [[nodiscard]] DibHeader* header() const { return static_cast<DibHeader*>(bytes_); }

 private:
  BlockHandle block_;
  void* bytes_;
};

// A canvas block of the plug-in, freed when the guard goes.
class OwnedCanvas {
 public:
  OwnedCanvas(int32_t width, int32_t height)
      : block_(State().services.create_canvas(width, height)) {}
  ~OwnedCanvas() {
    if (block_ != 0) State().services.free_block(block_);
  }
  OwnedCanvas(const OwnedCanvas&) = delete;
  OwnedCanvas& operator=(const OwnedCanvas&) = delete;
  [[nodiscard]] ImageHandle get() const { return block_; }

 private:
  ImageHandle block_;
};

void FillCanvas(DibHeader* h, QColor colour) {
  for (int y = 0; y < h->height; ++y) {
    uint8_t* row = ImageRow(h, y);
    for (int x = 0; x < h->width; ++x) {
      row[3 * x] = static_cast<uint8_t>(colour.blue());
      row[3 * x + 1] = static_cast<uint8_t>(colour.green());
      row[3 * x + 2] = static_cast<uint8_t>(colour.red());
    }
  }
}

// The 24-bit bottom-up rows as a top-down RGB image.
QImage CanvasToImage(const DibHeader* h) {
  QImage image(h->width, h->height, QImage::Format_RGB888);
  for (int y = 0; y < h->height; ++y) {
    const uint8_t* from = ImageRow(h, y);
    uchar* to = image.scanLine(y);
    for (int x = 0; x < h->width; ++x) {
      to[3 * x] = from[3 * x + 2];
      to[3 * x + 1] = from[3 * x + 1];
      to[3 * x + 2] = from[3 * x];
    }
  }
  return image;
}

void DrawPendingTexts(QImage* image, ViewRect origin, const std::vector<PendingText>& texts) {
  if (texts.empty()) return;
  QPainter painter(image);
  for (const PendingText& t : texts) {
    const QFont font = ViewFont(t.font);
    painter.setFont(font);
    painter.setPen(ToQColor(t.colour));
    const QRect rect(t.rect.left - origin.left, t.rect.top - origin.top, t.rect.right - t.rect.left,
                     t.rect.bottom - t.rect.top);
    int flags = (t.format & kTextCentre) != 0 ? Qt::AlignHCenter : Qt::AlignLeft;
    flags |= (t.format & kTextVCentre) != 0 ? Qt::AlignVCenter : Qt::AlignTop;
    flags |= (t.format & kTextSingleLine) != 0 ? Qt::TextSingleLine : Qt::TextWordWrap;
    QString text = QString::fromUtf8(t.text.c_str());
    if ((t.format & kTextNoPrefix) == 0) flags |= Qt::TextShowMnemonic;
    if ((t.format & kTextEndEllipsis) != 0)
      text = QFontMetrics(font).elidedText(text, Qt::ElideRight, rect.width());
    painter.drawText(rect, flags, text);
  }
}

QPalette ClassicPalette() {
  QPalette p;
  const QColor face = FaceColour();
  p.setColor(QPalette::Window, face);
  p.setColor(QPalette::Button, face);
  p.setColor(QPalette::WindowText, ToQColor(kDefaultSystemColours[kColourWindowText]));
  p.setColor(QPalette::ButtonText, ToQColor(kDefaultSystemColours[kColourButtonText]));
  p.setColor(QPalette::Light, ToQColor(kDefaultSystemColours[kColourButtonHighlight]));
  p.setColor(QPalette::Midlight, ToQColor(kDefaultSystemColours[kColourButtonLight]));
  p.setColor(QPalette::Dark, ToQColor(kDefaultSystemColours[kColourButtonShadow]));
  p.setColor(QPalette::Mid, ToQColor(kDefaultSystemColours[kColourButtonShadow]));
  p.setColor(QPalette::Shadow, ToQColor(kDefaultSystemColours[kColourButtonDarkShadow]));
  p.setColor(QPalette::Base, Qt::white);
  p.setColor(QPalette::Text, Qt::black);
  p.setColor(QPalette::Highlight, QColor(0, 0, 128));
  p.setColor(QPalette::HighlightedText, Qt::white);
  p.setColor(QPalette::Disabled, QPalette::WindowText, ToQColor(0x808080));
  p.setColor(QPalette::Disabled, QPalette::ButtonText, ToQColor(0x808080));
  p.setColor(QPalette::Disabled, QPalette::Text, ToQColor(0x808080));
  return p;
}

}  // namespace

// ---- The dialog window -----------------------------------------------------------------------

QtDialog::QtDialog(QWidget* parent, WindowId window, const DialogClass* cls, void* logic_state)
    : QDialog(parent), id(window), dialog_class(cls), state(logic_state) {
  setAttribute(Qt::WA_DeleteOnClose, false);
  setPalette(ClassicPalette());
  Build();
}

QtDialog::~QtDialog() {
  auto& dialogs = State().dialogs;
  dialogs.erase(std::remove(dialogs.begin(), dialogs.end(), this), dialogs.end());
  if (State().capture_dialog == id) {
    State().capture_dialog = 0;
    State().capture_control = 0;
  }
}

QPoint QtDialog::UnitsToPixels(int x, int y) const {
  // Rounded like the system's own conversion of dialog units.
  return QPoint((x * base_x_ + 2) / 4, (y * base_y_ + 4) / 8);
}

void QtDialog::Build() {
  const DialogTemplate* t = dialog_class->dialog_template;
  QFont font = ViewFont(kFontDialog);
  if (t->font_face != nullptr && QFontDatabase::hasFamily(QString::fromUtf8(t->font_face))) {
    font.setFamily(QString::fromUtf8(t->font_face));
  }
  if (t->font_size > 0) font.setPixelSize((t->font_size * 96 + 36) / 72);
  setFont(font);
  // The dialog font's average character width and height are the base units.
  const QFontMetrics metrics(font);
  const int span = metrics.horizontalAdvance(
      QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  base_x_ = (span / 26 + 1) / 2;
  base_y_ = metrics.height();
  setWindowTitle(QString::fromUtf8(t->caption != nullptr ? t->caption : ""));
  const QPoint size = UnitsToPixels(t->width, t->height);
  setFixedSize(size.x(), size.y());
  const QPoint origin = UnitsToPixels(t->x, t->y);
  move(origin);
  int32_t previous = 0;
  for (int32_t i = 0; i < t->control_count; ++i) {
    const ControlTemplate& c = t->controls[i];
    QWidget* widget = MakeControl(c, previous);
    const QPoint at = UnitsToPixels(c.x, c.y);
    const QPoint extent = UnitsToPixels(c.width, c.height);
    if (c.kind == ControlKind::kComboBox) {
      // The template's height is the dropped-down list's; the closed combo is one line high.
      auto* combo = static_cast<QComboBox*>(widget);
      const int line = std::max(combo->sizeHint().height(), UnitsToPixels(0, 12).y());
      widget->setGeometry(at.x(), at.y(), extent.x(), line);
      combo->setMaxVisibleItems(std::max(1, (extent.y() - line) / metrics.height()));
    } else {
      widget->setGeometry(at.x(), at.y(), extent.x(), extent.y());
    }
    if ((c.style & kStyleHidden) != 0) widget->hide();
    if ((c.style & kStyleDisabled) != 0) widget->setEnabled(false);
    previous = c.id;
  }
}

QWidget* QtDialog::MakeControl(const ControlTemplate& t, int32_t previous_id) {
  QtControl control;
  control.id = t.id;
  control.kind = t.kind;
  control.style = t.style;
  const char* text = t.text != nullptr ? t.text : "";
  const int32_t cid = t.id;
  QWidget* widget = nullptr;
  switch (t.kind) {
    case ControlKind::kStatic: {
      auto* label = new QLabel(this);
      label->setTextFormat(Qt::PlainText);
      label->setText((t.style & kStyleNoPrefix) != 0 ? QString::fromUtf8(text) : StripPrefix(text));
      Qt::Alignment align = Qt::AlignTop;
      if ((t.style & kStyleAlignRight) != 0) {
        align |= Qt::AlignRight;
      } else if ((t.style & kStyleAlignCentre) != 0) {
        align |= Qt::AlignHCenter;
      } else {
        align |= Qt::AlignLeft;
      }
      label->setAlignment(align);
      label->setWordWrap(true);
      widget = label;
      break;
    }
    case ControlKind::kPushButton:
    case ControlKind::kDefaultButton:
    case ControlKind::kOwnerDrawButton: {
      auto* button = new OwnerButton(this, cid, this);
      button->setText(QString::fromUtf8(text));
      button->setDefault(t.kind == ControlKind::kDefaultButton);
      button->setAutoDefault(t.kind != ControlKind::kOwnerDrawButton);
      control.owner_draw = t.kind == ControlKind::kOwnerDrawButton;
      QObject::connect(button, &QPushButton::clicked,
                       [this, cid] { SendCommand(cid, kNotifyClicked); });
      widget = button;
      break;
    }
    case ControlKind::kCheckBox: {
      auto* box = new QCheckBox(QString::fromUtf8(text), this);
      QObject::connect(box, &QCheckBox::clicked, [this, cid] { SendCommand(cid, kNotifyClicked); });
      widget = box;
      break;
    }
    case ControlKind::kEdit: {
      auto* edit = new QLineEdit(QString::fromUtf8(text), this);
      edit->setFrame((t.style & kStyleBorder) != 0);
      if ((t.style & kStyleDigitsOnly) != 0) {
        edit->setValidator(
            new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
      }
      QObject::connect(edit, &QLineEdit::textChanged,
                       [this, cid] { SendCommand(cid, kNotifyEditChange); });
      widget = edit;
      break;
    }
    case ControlKind::kUpDown:
      control.text = text;
      control.buddy = previous_id;
      widget = new UpDownControl(this, cid, this);
      break;
    case ControlKind::kComboBox:
      widget = new CloseUpCombo(this, cid, this);
      break;
    case ControlKind::kListBox:
      widget = new ListControl(this, cid, t.style, this);
      control.owner_draw = (t.style & kStyleOwnerDraw) != 0;
      break;
  }
  control.widget = widget;
  // Unaddressed labels are widgets but no controls the logic can reach.
  if (t.id != 0 && t.id != -1) controls.push_back(control);
  return widget;
}

QtControl* QtDialog::Find(int32_t control) {
  for (QtControl& c : controls)
    if (c.id == control) return &c;
  return nullptr;
}

QtControl* QtDialog::FindKind(int32_t control, ControlKind kind) {
  QtControl* c = Find(control);
  return c != nullptr && c->kind == kind ? c : nullptr;
}

QtControl* QtDialog::FindWidget(const QWidget* widget) {
  for (QtControl& c : controls) {
    if (widget == c.widget || (widget != nullptr && c.widget->isAncestorOf(widget))) return &c;
  }
  return nullptr;
}

int QtDialog::Send(DialogEvent event) {
  if (dialog_class == nullptr || dialog_class->handler == nullptr) return 0;
  event.dialog = id;
  return dialog_class->handler(event, state);
}

int QtDialog::SendCommand(int32_t control, int32_t notification) {
  DialogEvent event{};
  event.kind = DialogEventKind::kCommand;
  event.control = control;
  event.notification = notification;
  return Send(event);
}

void QtDialog::End(int32_t value) {
  ended = true;
  result = value;
  if (in_loop) done(value);
}

void QtDialog::reject() {
  if (ended) return;
  // The close box and Escape send Cancel's command, whether or not there is a Cancel button.
  SendCommand(kButtonCancel, kNotifyClicked);
  if (!ended) End(0);
}

QImage QtDialog::PaintItem(int32_t control, int32_t item, ViewRect rect, uint32_t draw_state) {
  const int32_t width = rect.right - rect.left;
  const int32_t height = rect.bottom - rect.top;
  if (width <= 0 || height <= 0) return QImage();
  OwnedCanvas canvas(width, height);
  if (canvas.get() == 0) return QImage();
  {
    ServiceLock lock(canvas.get());
    if (lock.header() == nullptr) return QImage();
    FillCanvas(lock.header(), FaceColour());
  }
  DialogEvent event{};
  event.kind = DialogEventKind::kOwnerDraw;
  event.control = control;
  event.draw = OwnerDrawRequest{control, item, draw_state, rect, canvas.get()};
  QtViewState& view = State();
  const OwnerDrawRequest* outer = view.painting;
  std::vector<PendingText> outer_texts;
  outer_texts.swap(view.texts);
  view.painting = &event.draw;
  Send(event);
  view.painting = outer;
  std::vector<PendingText> texts;
  texts.swap(view.texts);
  view.texts.swap(outer_texts);
  QImage image;
  {
    ServiceLock lock(canvas.get());
    if (lock.header() == nullptr) return QImage();
    image = CanvasToImage(lock.header());
  }
  DrawPendingTexts(&image, rect, texts);
  return image;
}

void QtDialog::paintEvent(QPaintEvent* /*event*/) {
  if (background_.isNull() || background_.size() != size()) {
    OwnedCanvas canvas(width(), height());
    int handled = 0;
    if (canvas.get() != 0) {
      DialogEvent event{};
      event.kind = DialogEventKind::kEraseBackground;
      event.draw = OwnerDrawRequest{0, 0, 0, ViewRect{0, 0, width(), height()}, canvas.get()};
      handled = Send(event);
    }
    ServiceLock lock(canvas.get());
    if (handled != 0 && lock.header() != nullptr) {
      background_ = CanvasToImage(lock.header());
    } else {
      background_ = QImage(size(), QImage::Format_RGB888);
      background_.fill(FaceColour());
    }
  }
  QPainter painter(this);
  painter.drawImage(0, 0, background_);
}

void QtDialog::resizeEvent(QResizeEvent* event) {
  background_ = QImage();
  QDialog::resizeEvent(event);
}

void QtDialog::StartTimer(int32_t timer, uint32_t period_ms) {
  QTimer*& t = timers_[timer];
  if (t == nullptr) {
    t = new QTimer(this);
    QObject::connect(t, &QTimer::timeout, [this, timer] {
      DialogEvent event{};
      event.kind = DialogEventKind::kTimer;
      event.timer = timer;
      Send(event);
    });
  }
  t->start(static_cast<int>(std::min<uint32_t>(period_ms, 0x7FFFFFFF)));
}

void QtDialog::StopTimer(int32_t timer) {
  auto it = timers_.find(timer);
  if (it != timers_.end()) it->second->stop();
}

// ---- Buttons ---------------------------------------------------------------------------------

OwnerButton::OwnerButton(QtDialog* dialog, int32_t control, QWidget* parent)
    : QPushButton(parent), dialog_(dialog), control_(control) {}

void OwnerButton::paintEvent(QPaintEvent* event) {
  QtControl* c = dialog_->Find(control_);
  if (c == nullptr || !c->owner_draw) {
    QPushButton::paintEvent(event);
    return;
  }
  uint32_t draw_state = 0;
  if (isDown()) draw_state |= kDrawSelected;
  if (!isEnabled()) draw_state |= kDrawDisabled;
  if (hasFocus()) draw_state |= kDrawFocus;
  const QImage image =
      dialog_->PaintItem(control_, 0, ViewRect{0, 0, width(), height()}, draw_state);
  QPainter painter(this);
  if (image.isNull()) {
    painter.fillRect(rect(), FaceColour());
  } else {
    painter.drawImage(0, 0, image);
  }
}

// ---- Up-downs --------------------------------------------------------------------------------

UpDownControl::UpDownControl(QtDialog* dialog, int32_t control, QWidget* parent)
    : QWidget(parent),
      dialog_(dialog),
      control_(control),
      up_(new QToolButton(this)),
      down_(new QToolButton(this)) {
  up_->setArrowType(Qt::UpArrow);
  down_->setArrowType(Qt::DownArrow);
  for (QToolButton* b : {up_, down_}) {
    b->setAutoRepeat(true);
    b->setFocusPolicy(Qt::NoFocus);
  }
  QObject::connect(up_, &QToolButton::clicked, [this] { Step(1); });
  QObject::connect(down_, &QToolButton::clicked, [this] { Step(-1); });
}

void UpDownControl::resizeEvent(QResizeEvent* /*event*/) {
  const int half = height() / 2;
  up_->setGeometry(0, 0, width(), half);
  down_->setGeometry(0, half, width(), height() - half);
}

void UpDownControl::Step(int delta) {
  QtControl* self = dialog_->Find(control_);
  if (self == nullptr) return;
  QtControl* buddy = dialog_->FindKind(self->buddy, ControlKind::kEdit);
  int64_t value = self->position;
  // The edit's number is where the step starts; one the user typed beyond the range is first
  // brought back into it.
  if (buddy != nullptr) {
    const QString text = static_cast<QLineEdit*>(buddy->widget)->text();
    if (!text.isEmpty()) value = ReadUnsigned(text);
  }
  const int64_t low = std::min(self->minimum, self->maximum);
  const int64_t high = std::max(self->minimum, self->maximum);
  value = std::clamp(value, low, high);
  value = std::clamp(value + (self->minimum <= self->maximum ? delta : -delta), low, high);
  self->position = static_cast<int32_t>(value);
  if (buddy != nullptr) static_cast<QLineEdit*>(buddy->widget)->setText(QString::number(value));
}

// ---- Combo boxes -----------------------------------------------------------------------------

CloseUpCombo::CloseUpCombo(QtDialog* dialog, int32_t control, QWidget* parent)
    : QComboBox(parent), dialog_(dialog), control_(control) {
  setEditable(true);
  setInsertPolicy(QComboBox::NoInsert);
  setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
}

void CloseUpCombo::hidePopup() {
  QComboBox::hidePopup();
  // The entry clicked is selected by now; the logic reads it on the close-up.
  dialog_->SendCommand(control_, kNotifyCloseUp);
}

// ---- List boxes ------------------------------------------------------------------------------

ListControl::ListControl(QtDialog* dialog, int32_t control, uint32_t style, QWidget* parent)
    : QAbstractScrollArea(parent), dialog_(dialog), control_(control), style_(style) {
  setFrameStyle((style & kStyleBorder) != 0 ? QFrame::StyledPanel | QFrame::Sunken
                                            : QFrame::NoFrame);
  setVerticalScrollBarPolicy((style & kStyleVScroll) != 0 ? Qt::ScrollBarAsNeeded
                                                          : Qt::ScrollBarAlwaysOff);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setFocusPolicy(Qt::StrongFocus);
  viewport()->setAutoFillBackground(false);
  verticalScrollBar()->setSingleStep(1);
  QObject::connect(verticalScrollBar(), &QScrollBar::valueChanged,
                   [this] { viewport()->update(); });
}

int32_t ListControl::TopIndex() const {
  return verticalScrollBar()->value();
}

void ListControl::SetTopIndex(int32_t index) {
  verticalScrollBar()->setValue(index);
}

int32_t ListControl::VisibleCount() const {
  return std::max(1, viewport()->height() / std::max(1, item_height));
}

int32_t ListControl::ItemAt(QPoint client) const {
  if (client.x() < 0 || client.y() < 0 || client.x() >= viewport()->width() ||
      client.y() >= viewport()->height())
    return -1;
  const int32_t index = TopIndex() + client.y() / std::max(1, item_height);
  return index < static_cast<int32_t>(entries.size()) ? index : -1;
}

ViewRect ListControl::ItemRect(int32_t index) const {
  const int32_t top = (index - TopIndex()) * item_height;
  return ViewRect{0, top, viewport()->width(), top + item_height};
}

void ListControl::SelectOnly(int32_t index) {
  for (ListEntry& e : entries) e.selected = false;
  if (index >= 0 && index < static_cast<int32_t>(entries.size())) {
    entries[static_cast<size_t>(index)].selected = true;
    caret = index;
  }
  viewport()->update();
}

void ListControl::EntriesChanged() {
  const int32_t count = static_cast<int32_t>(entries.size());
  verticalScrollBar()->setPageStep(VisibleCount());
  verticalScrollBar()->setRange(0, std::max(0, count - VisibleCount()));
  viewport()->update();
}

void ListControl::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  EntriesChanged();
}

void ListControl::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(viewport());
  const QRect all = viewport()->rect();
  painter.fillRect(all, Qt::white);
  const int32_t count = static_cast<int32_t>(entries.size());
  const bool owner_draw = (style_ & kStyleOwnerDraw) != 0;
  for (int32_t i = TopIndex(); i < count; ++i) {
    const ViewRect r = ItemRect(i);
    if (r.top >= all.height()) break;
    const ListEntry& entry = entries[static_cast<size_t>(i)];
    if (owner_draw) {
      uint32_t draw_state = entry.selected ? kDrawSelected : 0;
      if (!isEnabled()) draw_state |= kDrawDisabled;
      if (hasFocus() && caret == i) draw_state |= kDrawFocus;
      const QImage image = dialog_->PaintItem(control_, i, r, draw_state);
      if (!image.isNull()) painter.drawImage(r.left, r.top, image);
    } else {
      const QRect box(r.left, r.top, r.right - r.left, r.bottom - r.top);
      if (entry.selected) painter.fillRect(box, palette().color(QPalette::Highlight));
      painter.setPen(entry.selected ? palette().color(QPalette::HighlightedText) : Qt::black);
      painter.drawText(box.adjusted(2, 0, -2, 0), Qt::AlignVCenter | Qt::TextSingleLine,
                       QString::fromUtf8(entry.text.c_str()));
    }
  }
}

int ListControl::SendMouse(int32_t action, QMouseEvent* event) {
  DialogEvent e{};
  e.kind = DialogEventKind::kMouse;
  e.control = control_;
  const QPoint local = event->position().toPoint();
  const QPoint global = event->globalPosition().toPoint();
  e.mouse = MouseEvent{action, local.x(), local.y(), global.x(), global.y()};
  return dialog_->Send(e);
}

void ListControl::ClickEntry(int32_t index) {
  if (index < 0) return;
  SelectOnly(index);
  if ((style_ & kStyleNotify) != 0) dialog_->SendCommand(control_, kNotifySelectionChange);
}

void ListControl::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  setFocus(Qt::MouseFocusReason);
  QPointer<ListControl> alive(this);
  if (SendMouse(kMouseLeftDown, event) != 0 || alive.isNull()) return;
  ClickEntry(ItemAt(event->position().toPoint()));
}

void ListControl::mouseMoveEvent(QMouseEvent* event) {
  if ((event->buttons() & Qt::LeftButton) == 0 && State().capture_dialog != dialog_->id) return;
  SendMouse(kMouseMove, event);
}

void ListControl::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  SendMouse(kMouseLeftUp, event);
}

void ListControl::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const int32_t index = ItemAt(event->position().toPoint());
  if (index < 0) return;
  ClickEntry(index);
  if ((style_ & kStyleNotify) != 0) dialog_->SendCommand(control_, kNotifyDoubleClick);
}

void ListControl::keyPressEvent(QKeyEvent* event) {
  const int32_t count = static_cast<int32_t>(entries.size());
  if (count == 0) {
    QAbstractScrollArea::keyPressEvent(event);
    return;
  }
  int32_t target = caret < 0 ? 0 : caret;
  switch (event->key()) {
    case Qt::Key_Up:
      target = std::max(0, target - 1);
      break;
    case Qt::Key_Down:
      target = std::min(count - 1, target + 1);
      break;
    case Qt::Key_Home:
      target = 0;
      break;
    case Qt::Key_End:
      target = count - 1;
      break;
    default:
      QAbstractScrollArea::keyPressEvent(event);
      return;
  }
  if (target < TopIndex()) SetTopIndex(target);
  if (target >= TopIndex() + VisibleCount()) SetTopIndex(target - VisibleCount() + 1);
  ClickEntry(target);
}

}  // namespace segora::qtview
