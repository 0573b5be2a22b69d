// SPDX-License-Identifier: MIT
// The Qt view's dialog window built from a template and the controls it is made of.
#include <QAbstractButton>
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
#include <QStyle>
#include <QStyleOptionButton>
#include <algorithm>
#include <cmath>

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
    // "&Open" comes out as "Open" and "A&&B" as "A&B". A lone "&" at the very end has nothing to
    // mark and is kept.
    if (in[i] == '&' && i + 1 < in.size()) ++i;
    out += in[i];
  }
  return out;
}

// A locked block of the plug-in, unlocked on every path.
class ServiceLock {
 public:
  // When the block cannot be locked, header() is null and the destructor leaves the unlock out, so
  // each user tests header() before touching pixels.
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
  // The handle may be 0 when memory runs out; callers test get() and the destructor then frees
  // nothing. A ServiceLock on the canvas has to end before the canvas itself goes, which declaring
  // the canvas first ensures.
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
      // The canvas keeps its pixels as blue, green, red, three bytes each.
      row[3 * x] = static_cast<uint8_t>(colour.blue());
      row[3 * x + 1] = static_cast<uint8_t>(colour.green());
      row[3 * x + 2] = static_cast<uint8_t>(colour.red());
    }
  }
}

// The 24-bit bottom-up rows as a top-down RGB image.
QImage CanvasToImage(const DibHeader* h) {
  // The image owns its pixels, so it stays usable after the canvas is unlocked and freed.
  // Format_RGB888 stores red first, hence the swap of bytes 0 and 2 below. Copying goes row by row
  // because both sides may pad their rows.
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

// The logic's texts over its pixels. At a ratio other than 1 the texts' rectangles are in the
// image's device pixels and the text is laid out in logical pixels over them, rendered at the
// device pixels by the image's ratio.
void DrawPendingTexts(QImage* image, ViewRect origin, const std::vector<PendingText>& texts,
                      double ratio) {
  if (texts.empty()) return;
  image->setDevicePixelRatio(ratio);
  QPainter painter(image);
  for (const PendingText& t : texts) {
    const QFont font = ViewFont(t.font);
    painter.setFont(font);
    painter.setPen(ToQColor(t.colour));
    int flags = (t.format & kTextCentre) != 0 ? Qt::AlignHCenter : Qt::AlignLeft;
    flags |= (t.format & kTextVCentre) != 0 ? Qt::AlignVCenter : Qt::AlignTop;
    flags |= (t.format & kTextSingleLine) != 0 ? Qt::TextSingleLine : Qt::TextWordWrap;
    QString text = QString::fromUtf8(t.text.c_str());
    if ((t.format & kTextNoPrefix) == 0) flags |= Qt::TextShowMnemonic;
    if (ratio == 1) {
      const QRect rect(t.rect.left - origin.left, t.rect.top - origin.top,
                       t.rect.right - t.rect.left, t.rect.bottom - t.rect.top);
      if ((t.format & kTextEndEllipsis) != 0)
        text = QFontMetrics(font).elidedText(text, Qt::ElideRight, rect.width());
      painter.drawText(rect, flags, text);
      continue;
    }
    const QRectF rect((t.rect.left - origin.left) / ratio, (t.rect.top - origin.top) / ratio,
                      (t.rect.right - t.rect.left) / ratio, (t.rect.bottom - t.rect.top) / ratio);
    if ((t.format & kTextEndEllipsis) != 0)
      text = QFontMetricsF(font).elidedText(text, Qt::ElideRight, rect.width());
    painter.drawText(rect, flags, text);
  }
}

// The device pixels that cover a logical rectangle at ratio; the rectangle itself at 1.
ViewRect DeviceRect(ViewRect r, double ratio) {
  if (ratio == 1) return r;
  const auto left = static_cast<int32_t>(std::floor(r.left * ratio));
  const auto top = static_cast<int32_t>(std::floor(r.top * ratio));
  return ViewRect{left, top, left + static_cast<int32_t>(std::ceil((r.right - r.left) * ratio)),
                  top + static_cast<int32_t>(std::ceil((r.bottom - r.top) * ratio))};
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
  // Closing must not delete the dialog: ended and result are members and are still there to be
  // read once its loop is over.
  setAttribute(Qt::WA_DeleteOnClose, false);
  setPalette(ClassicPalette());
  Build();
}

QtDialog::~QtDialog() {
  // Removing by value does nothing for a dialog that was never listed. The mouse capture is
  // dropped too, so that no id of a destroyed dialog stays behind in the shared state.
  auto& dialogs = State().dialogs;
  dialogs.erase(std::remove(dialogs.begin(), dialogs.end(), this), dialogs.end());
  if (State().capture_dialog == id) {
    State().capture_dialog = 0;
    State().capture_control = 0;
  }
}

// Horizontal units are quarters of the base width and vertical ones eighths of the base height;
// adding half the divisor rounds to the nearest pixel. With bases 6 and 13, (50, 14) becomes (302
// / 4, 186 / 8) = (75, 23). Build sets the bases from the font, so a call before that uses the
// defaults.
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
  BuildModelDialog(&model, *t);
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
  // Keys, mouse buttons and the focus of every control go to the model first.
  for (QtControl& c : controls) {
    c.widget->installEventFilter(this);
    for (QWidget* child : c.widget->findChildren<QWidget*>()) child->installEventFilter(this);
  }
}

namespace {

// How far a caption's ink reaches past the room its control gives it, in logical pixels (0 when
// it fits): a check box's room runs from its text's start to its edge; a label's is its width
// and, for a text on one line (from the top), its height.
QSizeF CaptionOverhang(QWidget* w) {
  const QFontMetricsF metrics(w->font(), w);
  if (auto* box = qobject_cast<QCheckBox*>(w)) {
    const QString text = StripPrefix(box->text().toUtf8().constData());
    if (text.isEmpty()) return QSizeF(0, 0);
    QStyleOptionButton option;
    option.initFrom(box);
    option.text = box->text();
    const QRect contents = box->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, box);
    return QSizeF(
        std::max(0.0, metrics.tightBoundingRect(text).right() - (box->width() - contents.left())),
        0);
  }
  auto* label = qobject_cast<QLabel*>(w);
  if (label == nullptr || label->text().isEmpty()) return QSizeF(0, 0);
  const QString text = label->text();
  const QRect room = label->contentsRect();
  const QRectF ink = metrics.tightBoundingRect(text);
  // A text that wraps has its room below; one word cannot wrap.
  if (metrics.horizontalAdvance(text) > room.width()) {
    return QSizeF(text.contains(' ') ? 0 : std::max(0.0, ink.right() - room.width()), 0);
  }
  const bool top = (label->alignment() & Qt::AlignTop) != 0;
  return QSizeF(std::max(0.0, ink.right() - room.width()),
                top ? std::max(0.0, metrics.ascent() + ink.bottom() - room.height()) : 0);
}

}  // namespace

// The templates' sizes are the reference's at 96 dots per inch, where the captions fit as the
// reference's do. At other device pixel ratios the text is laid out without the hinting that
// makes it fit, and the last letter of a tight caption would be cut (Supercompress), or the
// descenders of a title: such a control grows by what its caption needs, to the right (to the
// left when right-aligned) and down.
void QtDialog::FitCaptions() {
  for (QWidget* w : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    const QSizeF over = CaptionOverhang(w);
    const int wider = static_cast<int>(std::ceil(over.width()));
    const int taller = static_cast<int>(std::ceil(over.height()));
    if (wider <= 0 && taller <= 0) continue;
    QRect r = w->geometry();
    auto* label = qobject_cast<QLabel*>(w);
    if (label != nullptr && (label->alignment() & Qt::AlignRight) != 0) {
      r.setLeft(r.left() - wider);
    } else {
      r.setRight(r.right() + wider);
    }
    r.setBottom(r.bottom() + taller);
    w->setGeometry(r);
  }
}

QWidget* QtDialog::MakeControl(const ControlTemplate& t, int32_t /*previous_id*/) {
  QtControl control;
  control.id = t.id;
  control.kind = t.kind;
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
      // Clicks, Enter and the default button are the model's: the toolkit's are left unused.
      auto* button = new OwnerButton(this, cid, this);
      button->setText(QString::fromUtf8(text));
      button->setDefault(t.kind == ControlKind::kDefaultButton);
      button->setAutoDefault(false);
      widget = button;
      break;
    }
    case ControlKind::kCheckBox: {
      widget = new QCheckBox(QString::fromUtf8(text), this);
      break;
    }
    case ControlKind::kEdit: {
      auto* edit = new QLineEdit(QString::fromUtf8(text), this);
      edit->setFrame((t.style & kStyleBorder) != 0);
      if ((t.style & kStyleDigitsOnly) != 0) {
        edit->setValidator(
            new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
      }
      // Only what the person types: the logic's own texts come through the model.
      QObject::connect(edit, &QLineEdit::textEdited, [this, cid](const QString& typed) {
        QPointer<QtDialog> alive(this);
        ModelTypeText(&model, cid, typed.toUtf8().constData(), Sink());
        if (!alive.isNull()) SyncFocus();
      });
      widget = edit;
      break;
    }
    case ControlKind::kUpDown:
      widget = new UpDownControl(this, cid, this);
      break;
    case ControlKind::kComboBox:
      widget = new CloseUpCombo(this, cid, this);
      break;
    case ControlKind::kListBox:
      widget = new ListControl(this, cid, t.style, this);
      break;
  }
  control.widget = widget;
  // The mouse and the keys reach buttons through the model (the event filter), so a button's
  // own clicked signal comes only from a press the toolkit makes for someone else: assistive
  // technology's press action, or a host's. That is a whole click, as the person's would be.
  if (auto* button = qobject_cast<QAbstractButton*>(widget); button != nullptr) {
    QObject::connect(button, &QAbstractButton::clicked, [this, cid] {
      QPointer<QtDialog> alive(this);
      ModelClick(&model, cid, Sink());
      if (!alive.isNull()) Sync(cid);
    });
  }
  // Unaddressed labels are widgets but no controls the logic can reach.
  if (t.id != 0 && t.id != -1) controls.push_back(control);
  return widget;
}

// The pointer leads into controls and holds as long as no control is added, which happens only
// while Build runs. With duplicate ids the first in template order wins.
QtControl* QtDialog::Find(int32_t control) {
  for (QtControl& c : controls)
    if (c.id == control) return &c;
  return nullptr;
}

QtControl* QtDialog::FindKind(int32_t control, ControlKind kind) {
  QtControl* c = Find(control);
  return c != nullptr && c->kind == kind ? c : nullptr;
}

// A widget inside a control counts as that control: an arrow of an up-down or the viewport of a
// list box leads to the record of the whole.
QtControl* QtDialog::FindWidget(const QWidget* widget) {
  for (QtControl& c : controls) {
    if (widget == c.widget || (widget != nullptr && c.widget->isAncestorOf(widget))) return &c;
  }
  return nullptr;
}

ModelControl* QtDialog::Model(int32_t control) {
  return FindModelControl(&model, control);
}

namespace {

void NotifyLogic(void* user, int32_t control, int32_t notification) {
  static_cast<QtDialog*>(user)->SendCommand(control, notification);
}

}  // namespace

ModelSink QtDialog::Sink() {
  return ModelSink{NotifyLogic, this};
}

void QtDialog::Sync(int32_t control) {
  for (QtControl& q : controls) {
    if (control != 0 && q.id != control) continue;
    const ModelControl* c = Model(q.id);
    if (c == nullptr) continue;
    const QString text = QString::fromUtf8(c->text.c_str());
    switch (q.kind) {
      case ControlKind::kStatic: {
        auto* label = static_cast<QLabel*>(q.widget);
        const QString shown =
            (c->style & kStyleNoPrefix) != 0 ? text : StripPrefix(c->text.c_str());
        if (label->text() != shown) label->setText(shown);
        break;
      }
      case ControlKind::kEdit: {
        auto* edit = static_cast<QLineEdit*>(q.widget);
        if (edit->text() != text) edit->setText(text);
        break;
      }
      case ControlKind::kComboBox: {
        auto* combo = static_cast<QComboBox*>(q.widget);
        const QSignalBlocker quiet(combo);
        bool same = combo->count() == static_cast<int>(c->items.size());
        for (int i = 0; same && i < combo->count(); ++i)
          same = combo->itemText(i) == QString::fromUtf8(c->items[static_cast<size_t>(i)].c_str());
        if (!same) {
          combo->clear();
          for (const std::string& item : c->items) combo->addItem(QString::fromUtf8(item.c_str()));
        }
        if (combo->currentIndex() != c->selection) combo->setCurrentIndex(c->selection);
        if (c->selection < 0 && combo->lineEdit() != nullptr && combo->currentText() != text)
          combo->setEditText(text);
        break;
      }
      case ControlKind::kCheckBox: {
        auto* box = static_cast<QCheckBox*>(q.widget);
        if (box->text() != text) box->setText(text);
        box->setChecked(c->checked != 0);
        box->setDown(c->pushed);
        break;
      }
      case ControlKind::kPushButton:
      case ControlKind::kDefaultButton:
      case ControlKind::kOwnerDrawButton: {
        auto* button = static_cast<QPushButton*>(q.widget);
        if (button->text() != text) button->setText(text);
        button->setDown(c->pushed);
        button->update();
        break;
      }
      case ControlKind::kListBox: {
        auto* list = static_cast<ListControl*>(q.widget);
        list->EntriesChanged();
        list->ShowCaret();
        break;
      }
      case ControlKind::kUpDown:
        break;
    }
    if (q.widget->isEnabled() != c->enabled) q.widget->setEnabled(c->enabled);
    if (q.widget->isHidden() == c->visible) q.widget->setHidden(!c->visible);
  }
  SyncFocus();
}

void QtDialog::SyncFocus() {
  QWidget* focused = focusWidget();
  const QtControl* has = FindWidget(focused);
  const int32_t now = has != nullptr && focused != nullptr && focused->hasFocus() ? has->id : 0;
  if (now == model.focus) return;
  const QtControl* wanted = Find(model.focus);
  if (wanted != nullptr) {
    wanted->widget->setFocus(Qt::OtherFocusReason);
  } else if (focused != nullptr) {
    // No control has the focus: the dialog keeps it, and Enter still finds the default button.
    setFocus(Qt::OtherFocusReason);
  }
}

namespace {

struct KeyName {
  int qt_key;
  ModelKey key;
};

constexpr KeyName kKeys[] = {
    {Qt::Key_Return, ModelKey::kEnter},  {Qt::Key_Enter, ModelKey::kEnter},
    {Qt::Key_Escape, ModelKey::kEscape}, {Qt::Key_Tab, ModelKey::kTab},
    {Qt::Key_Space, ModelKey::kSpace},   {Qt::Key_Up, ModelKey::kUp},
    {Qt::Key_Down, ModelKey::kDown},
};

}  // namespace

int QtDialog::Key(int qt_key, bool down) {
  for (const KeyName& k : kKeys) {
    if (k.qt_key != qt_key) continue;
    QPointer<QtDialog> alive(this);
    const int took = ModelKeyInput(&model, k.key, down ? 1 : 0, Sink());
    if (!alive.isNull()) Sync(0);
    return took;
  }
  return 0;
}

void QtDialog::keyPressEvent(QKeyEvent* event) {
  // Keys no control took: the dialog's own (Enter, Escape) go to the model, never to the
  // toolkit's default-button handling.
  if (Key(event->key(), true) != 0) return;
  QDialog::keyPressEvent(event);
}

bool QtDialog::FilterButtonMouse(const QtControl& control, QEvent* event) {
  auto* mouse = static_cast<QMouseEvent*>(event);
  const bool inside = control.widget->rect().contains(mouse->position().toPoint());
  QPointer<QtDialog> alive(this);
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
      if (mouse->button() != Qt::LeftButton) return true;
      ModelButtonDown(&model, control.id);
      break;
    case QEvent::MouseMove:
      ModelButtonMove(&model, control.id, inside);
      break;
    case QEvent::MouseButtonRelease:
      if (mouse->button() != Qt::LeftButton) return true;
      ModelButtonUp(&model, control.id, inside, Sink());
      break;
    default:
      return false;
  }
  if (!alive.isNull()) Sync(control.id);
  return true;
}

bool QtDialog::eventFilter(QObject* watched, QEvent* event) {
  auto* widget = qobject_cast<QWidget*>(watched);
  const QtControl* found = FindWidget(widget);
  if (found == nullptr) return QDialog::eventFilter(watched, event);
  const QtControl control = *found;
  switch (event->type()) {
    case QEvent::FocusIn: {
      // The person clicked into a control (Tab is the model's own). Where the toolkit moves the
      // focus by itself (a window shown or activated, a focused control disabled, which it
      // reports as a Tab) the model's focus stands, and the next sync restores it.
      const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
      if (reason == Qt::MouseFocusReason || reason == Qt::BacktabFocusReason)
        SetModelFocus(&model, control.id);
      return false;
    }
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
      auto* key = static_cast<QKeyEvent*>(event);
      const bool down = event->type() == QEvent::KeyPress;
      const int k = key->key();
      const bool button = IsButtonKind(control.kind);
      // Space belongs to buttons (an edit types it); Up and Down to the lists, combos and edits
      // the model moves; the others are the dialog's.
      if (k == Qt::Key_Space && !button) return false;
      if ((k == Qt::Key_Up || k == Qt::Key_Down) && button) return false;
      if (!down && k != Qt::Key_Space) {
        return k == Qt::Key_Return || k == Qt::Key_Enter || k == Qt::Key_Escape ||
               k == Qt::Key_Tab || k == Qt::Key_Up || k == Qt::Key_Down;
      }
      if (key->isAutoRepeat() && k == Qt::Key_Space) return true;
      for (const KeyName& name : kKeys) {
        if (name.qt_key != k) continue;
        Key(k, down);
        return true;
      }
      return false;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease:
      if (IsButtonKind(control.kind) && widget == control.widget)
        return FilterButtonMouse(control, event);
      return false;
    case QEvent::Wheel:
      // The wheel over a closed combo would change its entry behind the model's back.
      return control.kind == ControlKind::kComboBox;
    default:
      return false;
  }
}

// The event is taken by value so that the dialog's id can be filled in here; callers leave it
// unset. Without a handler the answer is 0, which callers take as "not handled".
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
  // Only a running loop is ended through Qt. Before that, ended and result alone carry the
  // outcome.
  if (in_loop) done(value);
}

void QtDialog::reject() {
  // Once the dialog has ended, a further Escape or close must not send Cancel again.
  if (ended) return;
  // The close box and Escape send Cancel's command, whether or not there is a Cancel button.
  SendCommand(kButtonCancel, kNotifyClicked);
  // If the logic did not end the dialog on Cancel, it ends here with 0, so a handler cannot keep
  // it open by ignoring the command.
  if (!ended) End(0);
}

QImage QtDialog::PaintItem(int32_t control, int32_t item, ViewRect rect, uint32_t draw_state,
                           double ratio) {
  const QtControl* q = Find(control);
  // Pictures the logic sized in pixels are drawn at that size: the caller scales them up.
  if (q != nullptr && q->pixel_sized) ratio = 1;
  const ViewRect device = DeviceRect(rect, ratio);
  const int32_t width = device.right - device.left;
  const int32_t height = device.bottom - device.top;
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
  event.draw = OwnerDrawRequest{control, item, draw_state, device, canvas.get()};
  QtViewState& view = State();
  const OwnerDrawRequest* outer = view.painting;
  const double outer_ratio = view.painting_ratio;
  std::vector<PendingText> outer_texts;
  outer_texts.swap(view.texts);
  view.painting = &event.draw;
  view.painting_ratio = ratio;
  Send(event);
  view.painting = outer;
  view.painting_ratio = outer_ratio;
  std::vector<PendingText> texts;
  texts.swap(view.texts);
  view.texts.swap(outer_texts);
  QImage image;
  {
    ServiceLock lock(canvas.get());
    if (lock.header() == nullptr) return QImage();
    image = CanvasToImage(lock.header());
  }
  DrawPendingTexts(&image, device, texts, ratio);
  image.setDevicePixelRatio(ratio);
  return image;
}

void QtDialog::ShowItem(QPainter* painter, int32_t control, QPoint at, QSize size,
                        const QImage& image) {
  if (image.isNull()) return;
  const QtControl* q = Find(control);
  if (q != nullptr && q->pixel_sized && painter->device()->devicePixelRatioF() != 1) {
    // The logic's own pixel size, shown at the same logical size on a finer screen.
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawImage(QRectF(QPointF(at), QSizeF(size)), image);
    return;
  }
  painter->drawImage(at, image);
}

void QtDialog::paintEvent(QPaintEvent* /*event*/) {
  // The ground is the logic's at the screen's device pixels.
  const double ratio = devicePixelRatioF();
  const ViewRect device = DeviceRect(ViewRect{0, 0, width(), height()}, ratio);
  const QSize pixels(device.right, device.bottom);
  if (background_.isNull() || background_.size() != pixels ||
      background_.devicePixelRatio() != ratio) {
    OwnedCanvas canvas(pixels.width(), pixels.height());
    int handled = 0;
    if (canvas.get() != 0) {
      DialogEvent event{};
      event.kind = DialogEventKind::kEraseBackground;
      event.draw = OwnerDrawRequest{0, 0, 0, device, canvas.get()};
      handled = Send(event);
    }
    ServiceLock lock(canvas.get());
    if (handled != 0 && lock.header() != nullptr) {
      background_ = CanvasToImage(lock.header());
    } else {
      background_ = QImage(pixels, QImage::Format_RGB888);
      background_.fill(FaceColour());
    }
    background_.setDevicePixelRatio(ratio);
  }
  QPainter painter(this);
  painter.drawImage(0, 0, background_);
}

void QtDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Shown, the toolkit focuses a control of its choice once the window is active; the model's
  // focus (none, or the one the logic gave) is put back after that.
  QPointer<QtDialog> self(this);
  QMetaObject::invokeMethod(
      this,
      [self] {
        if (!self.isNull()) self->SyncFocus();
      },
      Qt::QueuedConnection);
}

void QtDialog::resizeEvent(QResizeEvent* event) {
  background_ = QImage();
  QDialog::resizeEvent(event);
}

void QtDialog::StartTimer(int32_t timer, uint32_t period_ms) {
  // A new timer id gets a null entry here, which the reference then fills. Starting a known id
  // reuses its QTimer with the new period, so the connection is made once and a tick is not sent
  // twice.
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
  // QTimer takes a signed number of milliseconds; a larger period, such as 0xFFFFFFFF, is cut to
  // 0x7FFFFFFF instead of turning negative.
  t->start(static_cast<int>(std::min<uint32_t>(period_ms, 0x7FFFFFFF)));
}

void QtDialog::StopTimer(int32_t timer) {
  auto it = timers_.find(timer);
  // The stopped timer stays in the map for a later StartTimer and is deleted with the dialog. An
  // unknown id is ignored.
  if (it != timers_.end()) it->second->stop();
}

// ---- Buttons ---------------------------------------------------------------------------------

OwnerButton::OwnerButton(QtDialog* dialog, int32_t control, QWidget* parent)
    : QPushButton(parent), dialog_(dialog), control_(control) {}

void OwnerButton::paintEvent(QPaintEvent* event) {
  const ModelControl* c = dialog_->Model(control_);
  if (c == nullptr || !c->owner_draw) {
    QPushButton::paintEvent(event);
    return;
  }
  // The pressed state is the model's: the look's pressed bit, or the pushed state.
  const uint32_t draw_state = ModelButtonDrawState(dialog_->model, *c);
  const QImage image = dialog_->PaintItem(control_, 0, ViewRect{0, 0, width(), height()},
                                          draw_state, devicePixelRatioF());
  QPainter painter(this);
  if (image.isNull()) {
    painter.fillRect(rect(), FaceColour());
  } else {
    dialog_->ShowItem(&painter, control_, QPoint(0, 0), size(), image);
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
    // Holding an arrow down repeats clicked and so Step. Without a focus policy the arrows leave
    // the focus where it is, for instance in the edit.
    b->setAutoRepeat(true);
    b->setFocusPolicy(Qt::NoFocus);
  }
  QObject::connect(up_, &QToolButton::clicked, [this] { Step(1); });
  QObject::connect(down_, &QToolButton::clicked, [this] { Step(-1); });
  // The arrows are the up-down's, not controls the model knows: the dialog's filter leaves
  // them to the toolkit.
}

void UpDownControl::resizeEvent(QResizeEvent* /*event*/) {
  const int half = height() / 2;
  up_->setGeometry(0, 0, width(), half);
  // The lower arrow takes the odd pixel: a height of 21 is split into 10 and 11, with no gap.
  down_->setGeometry(0, half, width(), height() - half);
}

void UpDownControl::Step(int delta) {
  const ModelControl* self = dialog_->Model(control_);
  if (self == nullptr) return;
  const int32_t buddy = self->buddy;
  QPointer<QtDialog> alive(dialog_);
  ModelStepUpDown(&dialog_->model, control_, delta, dialog_->Sink());
  if (!alive.isNull()) dialog_->Sync(buddy);
}

// ---- Combo boxes -----------------------------------------------------------------------------

CloseUpCombo::CloseUpCombo(QtDialog* dialog, int32_t control, QWidget* parent)
    : QComboBox(parent), dialog_(dialog), control_(control) {
  setEditable(true);
  setInsertPolicy(QComboBox::NoInsert);
  setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  QObject::connect(this, &QComboBox::activated, [this](int index) { CloseUp(index); });
}

void CloseUpCombo::showPopup() {
  ModelOpenDropDown(&dialog_->model, control_);
  QComboBox::showPopup();
}

void CloseUpCombo::hidePopup() {
  QComboBox::hidePopup();
  // Hidden with the dialog, or never open: the model sends nothing for a list that was not
  // open. An entry clicked in the list is chosen only after this returns (activated), so the
  // close-up waits for it; closed without a choice, the queued call closes it.
  const ModelControl* c = dialog_->Model(control_);
  if (c == nullptr || !c->dropped || closing_) return;
  closing_ = true;
  QPointer<CloseUpCombo> self(this);
  QMetaObject::invokeMethod(
      this,
      [self] {
        if (!self.isNull()) self->CloseUp(-1);
      },
      Qt::QueuedConnection);
}

void CloseUpCombo::CloseUp(int32_t chosen) {
  if (!closing_) return;
  closing_ = false;
  QPointer<QtDialog> alive(dialog_);
  ModelCloseDropDown(&dialog_->model, control_, chosen, dialog_->Sink());
  if (!alive.isNull()) dialog_->Sync(control_);
}

// ---- List boxes ------------------------------------------------------------------------------

ListControl::ListControl(QtDialog* dialog, int32_t control, uint32_t style, QWidget* parent)
    : QAbstractScrollArea(parent), dialog_(dialog), control_(control), style_(style) {
  setFrameStyle((style & kStyleBorder) != 0 ? QFrame::StyledPanel | QFrame::Sunken
                                            : QFrame::NoFrame);
  setVerticalScrollBarPolicy((style & kStyleVScroll) != 0 ? Qt::ScrollBarAsNeeded
                                                          : Qt::ScrollBarAlwaysOff);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // A click gives the focus only where the list box's own behaviour sees it (mousePressEvent).
  setFocusPolicy(Qt::TabFocus);
  viewport()->setAutoFillBackground(false);
  verticalScrollBar()->setSingleStep(1);
  QObject::connect(verticalScrollBar(), &QScrollBar::valueChanged,
                   [this] { viewport()->update(); });
}

const ModelControl* ListControl::Model() const {
  return dialog_->Model(control_);
}

int32_t ListControl::Count() const {
  const ModelControl* c = Model();
  return c != nullptr ? static_cast<int32_t>(c->entries.size()) : 0;
}

int32_t ListControl::ItemHeight() const {
  const ModelControl* c = Model();
  return c != nullptr && c->item_height > 0 ? c->item_height : 16;
}

int32_t ListControl::TopIndex() const {
  // The scroll bar's value is the index of the first entry shown, not a pixel offset. It is the
  // only place this index is kept, also for lists whose bar is hidden.
  return verticalScrollBar()->value();
}

void ListControl::SetTopIndex(int32_t index) {
  // The bar limits the value to the range EntriesChanged set: with 20 entries and 8 visible, an
  // index of 15 becomes 12. After adding entries, call EntriesChanged before this.
  verticalScrollBar()->setValue(index);
}

int32_t ListControl::VisibleCount() const {
  return std::max(1, viewport()->height() / ItemHeight());
}

int32_t ListControl::ItemAt(QPoint client) const {
  if (client.x() < 0 || client.y() < 0 || client.x() >= viewport()->width() ||
      client.y() >= viewport()->height())
    return -1;
  const int32_t index = TopIndex() + client.y() / ItemHeight();
  return index < Count() ? index : -1;
}

ViewRect ListControl::ItemRect(int32_t index) const {
  const int32_t height = ItemHeight();
  const int32_t top = (index - TopIndex()) * height;
  return ViewRect{0, top, viewport()->width(), top + height};
}

void ListControl::EntriesChanged() {
  const int32_t count = Count();
  verticalScrollBar()->setPageStep(VisibleCount());
  verticalScrollBar()->setRange(0, std::max(0, count - VisibleCount()));
  viewport()->update();
}

void ListControl::ShowCaret() {
  const ModelControl* c = Model();
  if (c == nullptr || c->caret < 0) return;
  if (c->caret < TopIndex()) SetTopIndex(c->caret);
  if (c->caret >= TopIndex() + VisibleCount()) SetTopIndex(c->caret - VisibleCount() + 1);
}

void ListControl::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  // A new height changes how many entries fit, and with it the scroll range.
  EntriesChanged();
}

void ListControl::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(viewport());
  const QRect all = viewport()->rect();
  painter.fillRect(all, Qt::white);
  const ModelControl* c = Model();
  if (c == nullptr) return;
  const int32_t count = Count();
  const bool owner_draw = (style_ & kStyleOwnerDraw) != 0;
  const bool focused = dialog_->model.focus == control_;
  for (int32_t i = TopIndex(); i < count; ++i) {
    const ViewRect r = ItemRect(i);
    if (r.top >= all.height()) break;
    // The logic may change the entries while it draws one; each is read afresh.
    c = Model();
    if (c == nullptr || i >= static_cast<int32_t>(c->entries.size())) break;
    const ModelListEntry entry = c->entries[static_cast<size_t>(i)];
    if (owner_draw) {
      uint32_t draw_state = entry.selected ? kDrawSelected : 0;
      if (!c->enabled) draw_state |= kDrawDisabled;
      if (focused && c->caret == i) draw_state |= kDrawFocus;
      const QImage image =
          dialog_->PaintItem(control_, i, r, draw_state, viewport()->devicePixelRatioF());
      dialog_->ShowItem(&painter, control_, QPoint(r.left, r.top),
                        QSize(r.right - r.left, r.bottom - r.top), image);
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
  // The position is relative to the viewport, as ItemAt and ItemRect expect it.
  const QPoint local = event->position().toPoint();
  const QPoint global = event->globalPosition().toPoint();
  e.mouse = MouseEvent{action, local.x(), local.y(), global.x(), global.y()};
  return dialog_->Send(e);
}

void ListControl::ClickEntry(int32_t index) {
  if (index < 0) return;
  QPointer<QtDialog> alive(dialog_);
  ModelClickListEntry(&dialog_->model, control_, index, dialog_->Sink());
  if (!alive.isNull()) dialog_->Sync(control_);
}

void ListControl::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  // The logic sees the press first. One it takes (on the selected entry, to drag it) never
  // reaches the list box's own behaviour, which is what gives the list the focus: the focus
  // stays where it was, as with the system's list box.
  QPointer<ListControl> alive(this);
  if (SendMouse(kMouseLeftDown, event) != 0 || alive.isNull()) return;
  SetModelFocus(&dialog_->model, control_);
  setFocus(Qt::MouseFocusReason);
  ClickEntry(ItemAt(event->position().toPoint()));
}

void ListControl::mouseMoveEvent(QMouseEvent* event) {
  // Moves are passed on while the left button is down, or while this dialog holds the capture.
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
  // Qt sends the second press of a double click as this event, so the entry is selected here, and
  // the selection command comes before the double-click one.
  ClickEntry(index);
  if ((style_ & kStyleNotify) != 0) dialog_->SendCommand(control_, kNotifyDoubleClick);
}

}  // namespace segora::qtview
