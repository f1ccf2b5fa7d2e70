/*
 * Draws the settings window's tap targets on one shared base, which holds the action to run and
 * paints a ring for keyboard focus. The check row, tick box and swatch paint their own picture
 * first and call the base paint last, so the ring lies on top. A tap on a check row or tick box
 * reports the flipped value but leaves the widget unchanged; the owner answers through the setter.
 * Sizes follow a touch flag found through the parent chain, which must be set before the controls
 * are built because several fix their size in the constructor.
 */
#include "chart/indicator_settings/indicator_controls.h"

#include "qk_ui/components/qk_text_view.h"
#include "qk_ui/theme/qk_style_context.h"
#include "qk_ui/theme/qk_text.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

namespace qk {

namespace {
constexpr char kTouchProperty[] = "qkIndicatorTouch";
}

IndicatorMetrics indicatorMetricsOf(const QWidget* place) {
  // An unset dynamic property reads as an invalid QVariant, so the climb goes on past widgets
  // without the flag, while a stored false ends it. A null `place` skips the loop and gives the
  // default metrics.
  for (const QWidget* w = place; w; w = w->parentWidget()) {
    const QVariant v = w->property(kTouchProperty);
    if (v.isValid()) return {v.toBool()};
  }
  return {};
}

void setIndicatorMetrics(QWidget* scope, IndicatorMetrics metrics) {
  // Only the flag is stored here. Controls that already took a fixed size or minimum height from
  // the earlier mode keep it.
  scope->setProperty(kTouchProperty, metrics.touch);
}

IndicatorPressable::IndicatorPressable(std::function<void()> onTap, const QString& label,
                                       QWidget* parent)
    : QkPressable(parent), _onTap(std::move(onTap)) {
  setFocusPolicy(Qt::StrongFocus);
  setCursor(Qt::PointingHandCursor);
  // With an empty label the accessible name is left alone rather than overwritten with an empty
  // one.
  if (!label.isEmpty()) setAccessibleName(label);
}

void IndicatorPressable::setTicked(std::optional<bool> ticked) {
  _ticked = ticked;
  // An invalid QVariant removes the dynamic property, so a plain button has no "ticked" property
  // at all, which differs from one that is false.
  setProperty("ticked", ticked ? QVariant(*ticked) : QVariant());
  update();
}

void IndicatorPressable::onTap() {
  if (_onTap) _onTap();
}

void IndicatorPressable::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Space) {
    // Goes through activate() as press() does, so keyboard and programmatic taps share one path.
    // Other keys fall through to the base class.
    activate();
    e->accept();
    return;
  }
  QkPressable::keyPressEvent(e);
}

void IndicatorPressable::focusInEvent(QFocusEvent* e) {
  // The ring appears only when focus came from Tab or Shift+Tab. Focus gained by a click or set by
  // code leaves it hidden.
  _focusShown = e->reason() == Qt::TabFocusReason || e->reason() == Qt::BacktabFocusReason;
  update();
  QkPressable::focusInEvent(e);
}

void IndicatorPressable::focusOutEvent(QFocusEvent* e) {
  _focusShown = false;
  update();
  QkPressable::focusOutEvent(e);
}

void IndicatorPressable::paintEvent(QPaintEvent*) {
  if (!_focusShown) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QkStyleContext::color(this, QkColorRole::accentText), 2));
  // The 2 wide pen is centred on the path, so an inset of 1 keeps the whole stroke inside the
  // widget.
  p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 6, 6);
}

void paintIndicatorTickBox(QPainter& p, const QRectF& box, bool on, const QkColorTokens& t) {
  p.setRenderHint(QPainter::Antialiasing);
  if (on) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(t.accent));
    p.drawRoundedRect(box, 3, 3);
    QPainterPath tick;
    // The points are fractions of the box, so the tick scales with it. For a 16 by 16 box at (2,
    // 6) they are (6, 14), (8.88, 17.2) and (14.16, 10.8).
    tick.moveTo(box.left() + box.width() * 0.25, box.center().y());
    tick.lineTo(box.left() + box.width() * 0.43, box.top() + box.height() * 0.7);
    tick.lineTo(box.left() + box.width() * 0.76, box.top() + box.height() * 0.3);
    p.setPen(QPen(QColor::fromRgba(t.onAccent), 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(tick);
  } else {
    p.setPen(QPen(QColor::fromRgba(t.borderStrong), 1));
    p.setBrush(Qt::NoBrush);
    // Insetting by half the pen width puts the 1 wide border on whole pixels within the box, so it
    // has the same outer size as the filled one.
    p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
  }
}

IndicatorCheckRow::IndicatorCheckRow(const QString& label, bool value,
                                     std::function<void(bool)> onChanged, bool numeric,
                                     bool dimWhenOff, QWidget* parent)
    : IndicatorPressable({}, label, parent),
      _label(label),
      _value(value),
      _numeric(numeric),
      _dimWhenOff(dimWhenOff) {
  // The action is set here because it needs `this`. It reports the opposite of `_value` without
  // storing it, so a refused change needs no undoing: the tick moves only once setValue is called.
  setOnTap([this, onChanged = std::move(onChanged)] {
    if (onChanged) onChanged(!_value);
  });
  setTicked(value);
  setMinimumHeight(indicatorMetricsOf(parent).touch ? 44 : 28);
}

void IndicatorCheckRow::setValue(bool value) {
  _value = value;
  setTicked(value);
}

void IndicatorCheckRow::setLabel(const QString& label) {
  _label = label;
  setAccessibleName(label);
  updateGeometry();
  update();
}

QSize IndicatorCheckRow::sizeHint() const {
  return {120, indicatorMetricsOf(this).touch ? 44 : 28};
}

void IndicatorCheckRow::paintEvent(QPaintEvent* e) {
  QPainter p(this);
  const QkColorTokens& t = QkStyleContext::qk(this);
  const QRectF box(2, (height() - 16) / 2.0, 16, 16);
  paintIndicatorTickBox(p, box, _value, t);
  const QkTextStyle style = _numeric ? QkText::num(13) : QkText::ui(13);
  p.setFont(style.font);
  p.setPen(QColor::fromRgba(_dimWhenOff && !_value ? t.textSecondary : t.textPrimary));
  // The box spans x 2 to 18, so starting the text at 26 leaves a gap of 8.
  const QRect textRect = rect().adjusted(26, 0, 0, 0);
  p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
             p.fontMetrics().elidedText(_label, Qt::ElideRight, textRect.width()));
  // The base paint opens its own QPainter on this widget, and a widget can have only one active
  // painter, so this one must end first.
  p.end();
  IndicatorPressable::paintEvent(e);
}

IndicatorCheckbox::IndicatorCheckbox(bool on, std::function<void(bool)> onToggle, const QString& label,
                                     QWidget* parent)
    : IndicatorPressable({}, label, parent), _on(on) {
  setOnTap([this, onToggle = std::move(onToggle)] {
    if (onToggle) onToggle(!_on);
  });
  setTicked(on);
  // The hit area grows with the mode while the painted box stays 16 wide: 14 is left on either
  // side of it at 44, and 4 at 24.
  const int side = indicatorMetricsOf(parent).touch ? 44 : 24;
  setFixedSize(side, side);
}

void IndicatorCheckbox::setOn(bool on) {
  _on = on;
  setTicked(on);
}

void IndicatorCheckbox::paintEvent(QPaintEvent* e) {
  {
    // The enclosing block destroys this painter before the base paint opens another on the same
    // widget.
    QPainter p(this);
    const QRectF box((width() - 16) / 2.0, (height() - 16) / 2.0, 16, 16);
    paintIndicatorTickBox(p, box, _on, QkStyleContext::qk(this));
  }
  IndicatorPressable::paintEvent(e);
}

IndicatorSwatch::IndicatorSwatch(QRgb colour, std::function<void()> onTap, const QString& label,
                                 QWidget* parent)
    : IndicatorPressable(std::move(onTap), label, parent), _colour(colour) {
  const bool touch = indicatorMetricsOf(parent).touch;
  setFixedSize(touch ? 44 : 28, touch ? 44 : 30);
}

void IndicatorSwatch::setColour(QRgb colour) {
  if (colour == _colour) return;
  _colour = colour;
  update();
}

void IndicatorSwatch::paintEvent(QPaintEvent* e) {
  {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QkColorTokens& t = QkStyleContext::qk(this);
    const double side = indicatorMetricsOf(this).touch ? 26 : 18;
    const QRectF square((width() - side) / 2.0, (height() - side) / 2.0, side, side);
    p.setPen(QPen(QColor::fromRgba(t.borderStrong), 1));
    // The surface colour is laid under the swatch so that a translucent colour is blended with it
    // and shows its opacity.
    p.setBrush(QColor::fromRgba(t.surface));
    p.drawRoundedRect(square.adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(_colour));
    p.drawRoundedRect(square.adjusted(2, 2, -2, -2), 3, 3);
  }
  IndicatorPressable::paintEvent(e);
}

IndicatorSectionLabel::IndicatorSectionLabel(const QString& text, QWidget* parent)
    : QWidget(parent) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 8, 0, 4);
  _text = new QkTextView(text.toUpper(), QkText::ui(11, {.weight = 600}),
                         QkColorRole::textSecondary, this);
  row->addWidget(_text);
}

QString IndicatorSectionLabel::text() const { return _text->plainText(); }

// Upper-cased again because the view holds only the converted text; text() therefore returns
// capitals, not the string passed in.
void IndicatorSectionLabel::setText(const QString& text) { _text->setText(text.toUpper()); }

}  // namespace qk
