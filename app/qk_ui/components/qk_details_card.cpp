/*
 * Builds and paints a details card, a countdown bar, a notice box and a box note. The constructors
 * lay out child widgets, while the paint handlers draw background and border with colours looked
 * up at paint time. In the card, buttons and keys meet in one method that reports the end once; in
 * the bar, the undo button and Escape lead to the same callback, and the caller moves the strip by
 * setting the progress. The bar and the non-sheet card ask for keyboard focus once shown, since
 * their key handling depends on it.
 */
#include "qk_ui/components/qk_details_card.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "qk_ui/components/qk_button.h"
#include "qk_ui/components/qk_icon_button.h"
#include "qk_ui/components/qk_routes.h"
#include "qk_ui/components/qk_shadow.h"
#include "qk_ui/components/kit_styles.h"
#include "qk_ui/theme/qk_fonts.h"
#include "qk_ui/theme/qk_style_context.h"

namespace qk {

namespace {

constexpr char32_t kAlert = 0xF10B;
constexpr char32_t kUndo = 0xF558;

// The half-pixel inset centres the 1 px pen inside the widget's edge pixels, so the border is
// neither cut off nor blurred on straight sides. The radius shrinks by the same 0.5, which keeps
// the outer edge of the border at `radius`.
void paintBox(QWidget* w, double radius, QkColorRole fill, QkColorRole border) {
  const QkColorTokens& t = QkStyleContext::qk(w);
  QPainter p(w);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(t.color(border), 1));
  p.setBrush(t.color(fill));
  p.drawRoundedRect(QRectF(w->rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5, radius - 0.5);
}

// Focus is requested from the event loop rather than inside the show event, after the current
// handler has returned. By then the widget may be hidden again or gone, hence the check; as the
// timer's context, a destroyed widget also cancels the call.
void focusSoon(QWidget* w) {
  QPointer<QWidget> self(w);
  QTimer::singleShot(0, w, [self] {
    if (self && self->isVisible()) self->setFocus(Qt::OtherFocusReason);
  });
}

// An icon glyph moved down by `drop`, in a fixed square.
class Glyph : public QWidget {
 public:
  Glyph(char32_t g, double size, double drop, std::function<QColor()> color, QWidget* parent)
      : QWidget(parent), _g(g), _size(size), _drop(drop), _color(std::move(color)) {
    // The height includes the drop, so the shifted glyph is not cut off: size 16 with drop 2 gives
    // a widget of 16 by 18. Fractions round up.
    setFixedSize(int(std::ceil(size)), int(std::ceil(size + drop)));
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The colour function runs on each paint, so a repaint after a theme change picks up the new
    // colour.
    qkDrawIcon(p, QRectF(0, _drop, _size, _size), _g, _size, _color());
  }

 private:
  char32_t _g;
  double _size, _drop;
  std::function<QColor()> _color;
};

// A label above its value, centred vertically by the equal stretches when the row is held at its
// minimum height of 48. The bottom margin is one pixel larger than the top one to leave room for
// the divider painted along the last pixel row.
class DetailRow : public QWidget {
 public:
  DetailRow(const QkDetailLine& line, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("qk-detail-line"));
    setMinimumHeight(48);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 7, 0, 8);
    col->setSpacing(2);
    auto* label = new QkTextView(this);
    label->setBaseStyle(QkText::ui(13.5));
    label->setSpans(line.label);
    auto* value = new QkTextView(this);
    value->setBaseStyle(kit::ui(12.5, 400, 1.4));
    value->setColorRole(QkColorRole::textSecondary);
    value->setSpans(line.value);
    col->addStretch(1);
    col->addWidget(label);
    col->addWidget(value);
    col->addStretch(1);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(QRect(0, height() - 1, width(), 1), QkStyleContext::qk(this).color(QkColorRole::divider));
  }
};

// Draws only the line above the first row, as each row draws the one below itself. The 1 px top
// margin keeps the first row from covering that line.
class DetailList : public QWidget {
 public:
  DetailList(const QList<QkDetailLine>& lines, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("qk-detail-lines"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 1, 0, 0);
    col->setSpacing(0);
    for (const auto& l : lines) col->addWidget(new DetailRow(l, this));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(QRect(0, 0, width(), 1), QkStyleContext::qk(this).color(QkColorRole::divider));
  }
};

}  // namespace

// ---- details card -------------------------------------------------------------------

QkDetailsCard::QkDetailsCard(const QkDetailsCardSpec& spec, QWidget* parent)
    : QWidget(parent), _spec(spec) {
  setObjectName(QStringLiteral("qk-details-card"));
  setAttribute(Qt::WA_NoSystemBackground);
  // The widget takes ownership of the effect.
  setGraphicsEffect(new QkOverlayShadowEffect(this));
  auto* col = new QVBoxLayout(this);
  col->setSpacing(0);
  _done = new QkButton(spec.doneLabel, QkButtonVariant::secondary, this);
  if (!spec.doneKey.isEmpty()) _done->setObjectName(spec.doneKey);
  _done->setOnPressed([this] { done(); });
  if (spec.asSheet) {
    col->setContentsMargins(16, 0, 16, 16);
    col->addWidget(new QkSheetHandle(this));
    col->addSpacing(10);
    col->addWidget(new QkTextView(spec.title, kit::ui(17, 700), QkColorRole::textPrimary, this));
    col->addSpacing(10);
    col->addWidget(new DetailList(spec.lines, this));
    col->addSpacing(14);
    _done->setSizes(48, 14.5, 8);
    _done->setExpand(true);
    col->addWidget(_done);
  } else {
    // Only this form handles keys, so only it accepts focus; the sheet is closed through its
    // button.
    setFocusPolicy(Qt::StrongFocus);
    setMaximumWidth(420);
    col->setContentsMargins(16, 14, 16, 14);
    auto* header = new QHBoxLayout();
    header->setSpacing(8);
    header->addWidget(new QkTextView(spec.title, kit::ui(14.5, 600), QkColorRole::textPrimary, this), 1);
    auto* close = new QkIconButton(QkGlyph::close, spec.closeTooltip, this);
    close->setObjectName(QStringLiteral("qk-details-close"));
    close->setIconSize(15);
    close->setToolTip(spec.closeTooltip);
    close->setOnPressed([this] { done(); });
    header->addWidget(close, 0, Qt::AlignTop);
    col->addLayout(header);
    col->addSpacing(10);
    col->addWidget(new DetailList(spec.lines, this));
    col->addSpacing(14);
    _done->setSizes(34, 13, 8);
    _done->setKeyCap(QStringLiteral("Esc"));
    auto* row = new QHBoxLayout();
    row->addStretch(1);
    row->addWidget(_done);
    col->addLayout(row);
  }
}

// The non-sheet card asks for 420 px whatever its content would prefer, matching the maximum width
// set in the constructor; the height still comes from the layout.
QSize QkDetailsCard::sizeHint() const {
  const QSize s = QWidget::sizeHint();
  return _spec.asSheet ? s : QSize(420, s.height());
}

void QkDetailsCard::done() {
  if (_finished) return;
  // Set before the callback runs, so a second press or key arriving during the callback does
  // nothing. No member is touched after the callback returns.
  _finished = true;
  if (_spec.onDone) _spec.onDone();
}

void QkDetailsCard::keyPressEvent(QKeyEvent* e) {
  const int k = e->key();
  if (!_spec.asSheet && (k == Qt::Key_Escape || k == Qt::Key_Return || k == Qt::Key_Enter)) {
    e->accept();
    // Auto-repeats are accepted but ignored: a key still held down from before the card appeared
    // does not close it, and the repeat does not travel on to the parent.
    if (!e->isAutoRepeat()) done();
    return;
  }
  QWidget::keyPressEvent(e);
}

void QkDetailsCard::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  if (!_spec.asSheet) focusSoon(this);
}

void QkDetailsCard::paintEvent(QPaintEvent*) {
  paintBox(this, _spec.asSheet ? 18 : 12, QkColorRole::overlay, QkColorRole::divider);
}

// ---- countdown bar -------------------------------------------------------------------

QkCountdownBar::QkCountdownBar(const QkCountdownBarSpec& spec, QWidget* parent)
    : QWidget(parent), _spec(spec) {
  setObjectName(QStringLiteral("qk-countdown-bar"));
  setAttribute(Qt::WA_NoSystemBackground);
  setFocusPolicy(Qt::StrongFocus);
  setGraphicsEffect(new QkOverlayShadowEffect(this));
  auto* row = new QHBoxLayout(this);
  // The extra 3 px at the bottom keep the content clear of the progress strip, which is 3 px high.
  row->setContentsMargins(14, 8, 8, 8 + 3);
  row->setSpacing(8);
  auto* msg = new QkTextView(spec.message, kit::ui(13, 600), QkColorRole::textPrimary, this);
  msg->setMode(QkTextView::Mode::elide);
  row->addWidget(msg, 1);
  _undo = new QkButton(spec.undoLabel, QkButtonVariant::secondary, this);
  _undo->setObjectName(QStringLiteral("qk-countdown-undo"));
  _undo->setIcon(kUndo);
  _undo->setKeyCap(spec.undoKeyHint);
  _undo->setSizes(32, 13, 8);
  _undo->setOnPressed(spec.onUndo);
  row->addWidget(_undo);
}

// Keeps the value as given; the range is enforced where the strip is measured. The bar has no
// timer of its own, so the strip moves only when this is called.
void QkCountdownBar::setProgress(double progress) {
  _spec.progress = progress;
  update();
}

// NaN is caught first because clamping would let it through, as its comparisons are all false. On
// a bar 400 px wide, 0.25 gives 100, 1.5 gives 400 and -1 gives 0.
double QkCountdownBar::stripWidth() const {
  const double p = std::isnan(_spec.progress) ? 0 : std::clamp(_spec.progress, 0.0, 1.0);
  return p * width();
}

void QkCountdownBar::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Escape) {
    e->accept();
    if (!e->isAutoRepeat() && _spec.onUndo) _spec.onUndo();
    return;
  }
  QWidget::keyPressEvent(e);
}

void QkCountdownBar::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  focusSoon(this);
}

void QkCountdownBar::paintEvent(QPaintEvent*) {
  const QkColorTokens& t = QkStyleContext::qk(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath clip;
  clip.addRoundedRect(QRectF(rect()), 12, 12);
  // The clip makes the background and the ends of the strip follow the rounded corners. It is
  // lifted before the border is drawn, and the border comes last so that the strip does not cover
  // it.
  p.setClipPath(clip);
  p.fillRect(rect(), t.color(QkColorRole::overlay));
  const double sw = stripWidth();
  if (sw > 0) p.fillRect(QRectF(0, height() - 3, sw, 3), t.color(QkColorRole::accentText));
  p.setClipping(false);
  p.setPen(QPen(t.color(QkColorRole::borderStrong), 1));
  p.setBrush(Qt::NoBrush);
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 11.5, 11.5);
}

// ---- notice box and box note ------------------------------------------------------------

QkNoticeBox::QkNoticeBox(const QkRichText& message, std::optional<char32_t> icon, QkSeverity severity,
                         QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("qk-notice-box"));
  setAttribute(Qt::WA_NoSystemBackground);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(12, 12, 12, 12);
  row->setSpacing(10);
  // Without an icon the alert glyph is used. The severity is fixed at construction, but its colour
  // is resolved on each paint.
  row->addWidget(new Glyph(icon.value_or(kAlert), 16, 2,
                           [this, severity] { return QColor::fromRgba(qkSeverityColor(this, severity)); },
                           this),
                 0, Qt::AlignTop);
  _text = new QkTextView(this);
  _text->setBaseStyle(kit::ui(13, 400, 1.45));
  row->addWidget(_text, 1, Qt::AlignTop);
  // Goes through the setter so that the accessible name is filled from the start; the text view
  // must exist by then.
  setMessage(message);
}

// Replaces the visible text and the accessible name together, so that assistive technology reads
// the same message without its styling.
void QkNoticeBox::setMessage(const QkRichText& message) {
  _text->setSpans(message);
  setAccessibleName(qkPlainText(message));
}

void QkNoticeBox::paintEvent(QPaintEvent*) {
  paintBox(this, 10, QkColorRole::surfaceRaised, QkColorRole::borderStrong);
}

QkBoxNote::QkBoxNote(const QString& message, char32_t icon, const std::optional<AppTipSpec>& tip,
                     QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("qk-box-note"));
  setAttribute(Qt::WA_NoSystemBackground);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(12, 10, 12, 10);
  // The layout's own spacing is zero so that the gap of 8 applies only between icon and text; an
  // optional tip sits directly after the text's column.
  row->setSpacing(0);
  row->addWidget(new Glyph(icon, 15, 1, [this] { return QkStyleContext::qk(this).color(QkColorRole::textPrimary); },
                           this),
                 0, Qt::AlignTop);
  row->addSpacing(8);
  row->addWidget(new QkTextView(message, kit::ui(12.5, 400, 1.45), QkColorRole::textPrimary, this),
                 1, Qt::AlignTop);
  if (tip) {
    _tip = new AppTip(*tip, this);
    row->addWidget(_tip, 0, Qt::AlignTop);
  }
}

void QkBoxNote::paintEvent(QPaintEvent*) {
  paintBox(this, 10, QkColorRole::surfaceRaised, QkColorRole::divider);
}

}  // namespace qk
