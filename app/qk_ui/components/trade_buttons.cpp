/*
 * Two tappable trading widgets: a tile with a side label over a live price, and a wide button with
 * label and price on one centred line. Setters that change content or layout store the value and
 * call sync(), which recolours the children, updates the accessible name and cursor, places the
 * spinner and asks for a new layout and repaint. paintEvent() then draws from the same stored
 * state. The tile's price cell stays hidden and serves to measure and paint the price, while the
 * spinner is a real child whose geometry decides where the sending text starts.
 */
#include "qk_ui/components/trade_buttons.h"

#include <QPainter>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>

#include "qk_ui/components/kit_styles.h"
#include "qk_ui/components/qk_focus_ring.h"
#include "qk_ui/components/qk_spinner.h"
#include "qk_ui/theme/qk_motion.h"
#include "qk_ui/theme/qk_style_context.h"
#include "qk_ui/theme/qk_text.h"

namespace qk {

namespace {

constexpr double kPadX = 14;
constexpr double kPadY = 8;
constexpr double kSpinner = 18;
constexpr double kSpinnerGap = 6;
constexpr std::chrono::milliseconds kPressScale{80};

// Shrinks (never grows) content of natural width `w` to `avail`.
double fitScale(double w, double avail) { return (w > avail && w > 0) ? std::max(0.0, avail / w) : 1.0; }

}  // namespace

// ---- metrics ----

double TradeButtonMetrics::heightFor(double textScale) const {
  // Label line, 18 px of fixed room, then the price line. For regular() at scale 1 the first two
  // give 13 * 1.21 + 18 = 33.73 before the price is added.
  const double h = labelSize * textScale * 1.21 + 18 + priceSize * textScale * QkText::numberHeight();
  // A NaN scale gives the minimum height explicitly, so the result does not rest on how std::max
  // orders NaN.
  if (std::isnan(h)) return minHeight;
  return std::max(minHeight, h);
}

const TradeButtonMetrics& TradeButtonMetrics::withShortcuts() {
  static const TradeButtonMetrics m{62, 12, 19};
  return m;
}

const TradeButtonMetrics& TradeButtonMetrics::regular() {
  static const TradeButtonMetrics m{76, 13, 22};
  return m;
}

// Armed and sending share the resting solid colours; only pressed and disabled differ. The border
// equals the fill except when disabled, where the divider colour outlines a tile that is no longer
// solid.
QkTradeColors QkTradeColors::of(const QkColorTokens& t, QkSide side, QkTileState state) {
  const bool buy = side == QkSide::buy;
  if (state == QkTileState::disabled) return {t.surfaceRaised, t.divider, t.textDisabled};
  if (state == QkTileState::pressed) {
    const QRgb f = buy ? t.buySolidPress : t.sellSolidPress;
    return {f, f, t.onSolid};
  }
  const QRgb f = buy ? t.buySolid : t.sellSolid;
  return {f, f, t.onSolid};
}

// ---- tile ----

QkTradeTile::QkTradeTile(QkSide side, QWidget* parent) : QkPressable(parent), _side(side) {
  setObjectName(side == QkSide::buy ? QStringLiteral("trade-tile-buy")
                                    : QStringLiteral("trade-tile-sell"));
  setFocusPolicy(Qt::NoFocus);  // the owner's button takes focus
  setCursor(Qt::PointingHandCursor);
  _price = new QkPriceCell(this);
  // Hidden because paintEvent() draws the cell's content itself, which lets the price scale with
  // the tile. Showing it would paint the price twice.
  _price->hide();
  _price->setShowArrow(true);
  _price->setShowFlat(false);
  _price->setWeight(600);
  _spinner = new QkSpinner(kSpinner, this);
  _spinner->hide();
  qkOnThemeChange(this, [this] { sync(); });
  // sync() uses both children, so it may run only after they exist.
  sync();
}

QkTradeTile::~QkTradeTile() {
  // The animation's callback writes _scale and calls update(), so it is stopped while the tile is
  // still whole. The QPointer is null once a finished animation has deleted itself.
  if (_anim) _anim->stop();
}

void QkTradeTile::setSide(QkSide side) {
  _side = side;
  sync();
}

void QkTradeTile::setContent(const QkTileContent& content) {
  // Compared before _content is overwritten, so the press animation starts only on entering or
  // leaving the pressed state and not on each price update.
  const bool pressedChanged = (content.state == QkTileState::pressed) !=
                              (_content.state == QkTileState::pressed);
  _content = content;
  if (pressedChanged) {
    const double target = content.state == QkTileState::pressed ? 0.985 : 1.0;
    // Two running animations would both write _scale, so the old one stops first. The new one
    // starts from the current _scale, which lets a quick release turn back from where the press
    // had got to without a jump.
    if (_anim) _anim->stop();
    const auto d = QkMotion::of(this, kPressScale);
    // With no duration the scale is set at once; the sync() at the end repaints it.
    if (d.count() <= 0) {
      _scale = target;
    } else {
      auto* a = new QVariantAnimation(this);
      a->setStartValue(_scale);
      a->setEndValue(target);
      a->setDuration(int(d.count()));
      a->setEasingCurve(QEasingCurve::OutCubic);
      connect(a, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        _scale = v.toDouble();
        update();
      });
      _anim = a;
      // The animation frees itself when it ends or is stopped, which is why _anim must be a
      // QPointer.
      a->start(QAbstractAnimation::DeleteWhenStopped);
    }
  }
  sync();
}

// The text comes from the stored content, so setContent() with the new price text has to come
// before this call.
void QkTradeTile::setPrice(int digits, QkTick tick, QkPriceState priceState) {
  _price->setPrice(_content.priceText, digits, tick, priceState);
  sync();
}

void QkTradeTile::setSizes(double labelSize, double priceSize) {
  _labelSize = labelSize;
  _priceSize = priceSize;
  _price->setSize(priceSize);
  sync();
}

void QkTradeTile::setOnPressed(std::function<void()> onPressed) { _onPressed = std::move(onPressed); }

void QkTradeTile::sync() {
  const QkTradeColors c = QkTradeColors::of(QkStyleContext::qk(this), _side, _content.state);
  // The text goes in before layoutSpinner() and updateGeometry(), because the cell's size hint
  // feeds the tile's own size.
  _price->setText(_content.priceText);
  _price->setColor(c.content);
  _spinner->setColor(QColor::fromRgba(c.content));
  _spinner->setVisible(_content.state == QkTileState::sending);
  setAccessibleName(_content.label + QStringLiteral(" ") + _content.priceText);
  // Only a property is set; the QWidget itself is not disabled here. Taps are refused by canTap(),
  // which tests the same state.
  setProperty("_qk_disabled", _content.state == QkTileState::disabled);
  setCursor(_content.state == QkTileState::disabled ? Qt::ArrowCursor : Qt::PointingHandCursor);
  layoutSpinner();
  updateGeometry();
  update();
}

QkTextStyle QkTradeTile::labelStyle() const {
  return kit::ui(_labelSize, 600, std::nullopt, 0.02);
}

QkTextStyle QkTradeTile::sendingStyle() const { return kit::ui(15, 600); }

QRectF QkTradeTile::tileRect() const {
  return QRectF(rect()).adjusted(kOutside, kOutside, -kOutside, -kOutside);
}

// Centres label and second line as one block and returns the lower part. With an inner height of
// 60, a label of 16 and a price of 26, 18 px are spare, so the price starts 9 + 16 = 25 px below
// the inner top. If the lines are taller than the space, they overhang equally above and below.
QRectF QkTradeTile::priceRect() const {
  const QRectF inner = tileRect().adjusted(kPadX, kPadY, -kPadX, -kPadY);
  const double labelH = labelStyle().lineHeight();
  const double priceH = secondLineHeight();
  const double top = inner.top() + (inner.height() - labelH - priceH) / 2 + labelH;
  return {inner.left(), top, inner.width(), priceH};
}

// The height follows the state, so the label moves when the second line changes. sizeHint() and
// priceRect() both use it and must agree.
double QkTradeTile::secondLineHeight() const {
  switch (_content.state) {
    case QkTileState::armed:
      return kit::ui(13, 600).lineHeight();
    case QkTileState::sending:
      return std::max(kSpinner, sendingStyle().lineHeight());
    default:
      return _price->sizeHint().height();
  }
}

// The scale paintEvent() gives the price in the states that show it: a price 200 px wide on a 150
// px line gives 0.75, and one that already fits gives 1.
double QkTradeTile::priceFit() const {
  return fitScale(_price->contentSize().width(), priceRect().width());
}

void QkTradeTile::layoutSpinner() {
  if (_content.state != QkTileState::sending) return;
  const QRectF line = priceRect();
  const double textW = sendingStyle().width(_content.sendingText);
  const double rowW = kSpinner + kSpinnerGap + textW;
  // Sell rows start at the left edge, buy rows end at the right. With 60 px of text the row is 18
  // + 6 + 60 = 84, so on a line ending at 138 a buy spinner starts at 54. The min() stops a row
  // wider than the line from pushing the spinner past the left edge.
  const double x = _side == QkSide::sell ? line.left() : line.right() - std::min(rowW, line.width());
  _spinner->setGeometry(int(std::round(x)), int(std::round(line.center().y() - kSpinner / 2)),
                        int(kSpinner), int(kSpinner));
}

void QkTradeTile::resizeEvent(QResizeEvent*) { layoutSpinner(); }

QSize QkTradeTile::sizeHint() const {
  const double labelH = labelStyle().lineHeight();
  const double priceH = secondLineHeight();
  const double w = std::max(labelStyle().width(_content.label), double(_price->sizeHint().width()));
  // Rounded up so that fractional text sizes are not cut off.
  return {int(std::ceil(w + 2 * kPadX + 2 * kOutside)),
          int(std::ceil(labelH + priceH + 2 * kPadY + 2 * kOutside))};
}

// The width is 2 * (14 + 4) + 24 = 60 px whatever the text.
QSize QkTradeTile::minimumSizeHint() const {
  // The lines shrink to fit; the height holds both lines.
  return {int(2 * (kPadX + kOutside) + 24), sizeHint().height()};
}

void QkTradeTile::onTap() {
  if (_onPressed) _onPressed();
}

// Paints back to front: halo, box, label, second line, focus ring.
void QkTradeTile::paintEvent(QPaintEvent*) {
  const QkColorTokens& t = QkStyleContext::qk(this);
  const QkTradeColors c = QkTradeColors::of(t, _side, _content.state);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  const QRectF box = tileRect();
  const bool armed = _content.state == QkTileState::armed;
  // Only the drawing scales: the layout size stays.
  if (_scale != 1) {
    // Moves the origin to the box centre and back, so the tile shrinks towards its middle instead
    // of its top left corner.
    p.translate(box.center());
    p.scale(_scale, _scale);
    p.translate(-box.center());
  }
  if (armed) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(_side == QkSide::buy ? t.buy : t.sell));
    // A coloured shape 4 px out is covered by a background shape 2 px out, leaving a 2 px ring
    // with a 2 px gap to the tile. Each radius grows by the same offset to keep the corners
    // parallel. The outer 4 px use up kOutside, so a wider halo would be clipped.
    p.drawRoundedRect(box.adjusted(-4, -4, 4, 4), kRadius + 4, kRadius + 4);
    p.setBrush(t.color(QkColorRole::bg));
    p.drawRoundedRect(box.adjusted(-2, -2, 2, 2), kRadius + 2, kRadius + 2);
  }
  p.setPen(QPen(QColor::fromRgba(c.border), 1));
  p.setBrush(QColor::fromRgba(c.fill));
  // Half a pixel inwards keeps the whole 1 px border inside the box.
  p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), kRadius - 0.5, kRadius - 0.5);

  const QColor content = QColor::fromRgba(c.content);
  const QRectF inner = box.adjusted(kPadX, kPadY, -kPadX, -kPadY);
  const QkTextStyle label = labelStyle();
  const QRectF priceLine = priceRect();
  const QRectF labelLine(inner.left(), priceLine.top() - label.lineHeight(), inner.width(),
                         label.lineHeight());
  const bool left = _side == QkSide::sell;
  // Draws one line at its natural width w under a scale that makes it fit. Sell text keeps to the
  // left and buy text to the right: 200 px on a 150 px line scales by 0.75 and fills it exactly.
  // Armed text is centred and not shrunk. The rectangle passed to draw is centred on y = 0, so
  // scaling keeps the line's vertical middle.
  auto fitted = [&](const QRectF& line, double w, auto draw) {
    const double s = armed ? 1.0 : fitScale(w, line.width());
    double x = line.left();
    if (armed) x = line.left() + (line.width() - w) / 2;
    else if (!left) x = line.right() - w * s;
    p.save();
    p.translate(x, line.center().y());
    p.scale(s, s);
    draw(QRectF(0, -line.height() / 2, w, line.height()));
    p.restore();
  };
  const double lw = label.width(_content.label);
  fitted(labelLine, lw, [&](const QRectF& r) {
    label.drawIn(p, r, _content.label, content, Qt::AlignLeft);
  });
  switch (_content.state) {
    case QkTileState::sending: {
      // The spinner is a child placed by layoutSpinner(); the text follows it.
      const QkTextStyle s = sendingStyle();
      const QRectF g = QRectF(_spinner->geometry());
      s.drawIn(p, QRectF(g.right() + kSpinnerGap, priceLine.top(), inner.right() - g.right(),
                         priceLine.height()),
               _content.sendingText, content, Qt::AlignLeft);
      break;
    }
    case QkTileState::armed:
      break;  // an empty line of the 13 px style
    default: {
      const QSizeF natural = _price->contentSize();
      fitted(priceLine, natural.width(), [&](const QRectF& r) { _price->paintInto(p, r, t); });
      break;
    }
  }
  if (_content.focused) {
    // Drops the press scale, so the ring follows the unscaled box.
    p.resetTransform();
    QkFocusRing::paintRing(p, box, kRadius, 2, t.color(QkColorRole::accentText));
  }
}

// ---- place button ----

QkPlaceButton::QkPlaceButton(QkSide side, QWidget* parent) : QkPressable(parent), _side(side) {
  setObjectName(QStringLiteral("place-button"));
  setFocusPolicy(Qt::NoFocus);
  // The height is fixed to sizeHint(); only the width stretches.
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  _spinner = new QkSpinner(kSpinner, this);
  _spinner->hide();
  qkOnThemeChange(this, [this] { sync(); });
  sync();
}

void QkPlaceButton::setSide(QkSide side) { _side = side; sync(); }
void QkPlaceButton::setLabel(const QString& label) { _label = label; sync(); }
void QkPlaceButton::setPriceText(const QString& priceText) { _priceText = priceText; sync(); }
void QkPlaceButton::setState(QkTileState state) { _state = state; sync(); }
void QkPlaceButton::setSendingText(const QString& text) { _sendingText = text; sync(); }
// Focus changes neither size nor children, so a repaint is enough.
void QkPlaceButton::setFocused(bool focused) { _focused = focused; update(); }
void QkPlaceButton::setOnPressed(std::function<void()> onPressed) { _onPressed = std::move(onPressed); }

void QkPlaceButton::sync() {
  const QkTradeColors c = QkTradeColors::of(QkStyleContext::qk(this), _side, _state);
  _spinner->setColor(QColor::fromRgba(c.content));
  _spinner->setVisible(_state == QkTileState::sending);
  // Label and price are joined with no separator, as in paintEvent(), so any space between them
  // has to be part of one of the texts.
  setAccessibleName(_state == QkTileState::sending ? _sendingText : _label + _priceText);
  setProperty("_qk_disabled", _state == QkTileState::disabled);
  setCursor(_state == QkTileState::disabled ? Qt::ArrowCursor : Qt::PointingHandCursor);
  // Reuses the spinner placement. Null is allowed only because resizeEvent() ignores its argument.
  resizeEvent(nullptr);
  updateGeometry();
  update();
}

QRectF QkPlaceButton::buttonRect() const {
  return QRectF(rect()).adjusted(QkTradeTile::kOutside, QkTradeTile::kOutside,
                                 -QkTradeTile::kOutside, -QkTradeTile::kOutside);
}

void QkPlaceButton::resizeEvent(QResizeEvent*) {
  if (_state != QkTileState::sending) return;
  const QRectF b = buttonRect();
  const double rowW = kSpinner + kSpinnerGap + kit::ui(16, 600).width(_sendingText);
  // Centres spinner and text as one row: with 76 px of text the row is 100 px, so a box centred at
  // 150 puts the spinner at 100.
  const double x = b.center().x() - rowW / 2;
  _spinner->setGeometry(int(std::round(x)), int(std::round(b.center().y() - kSpinner / 2)),
                        int(kSpinner), int(kSpinner));
}

QSize QkPlaceButton::sizeHint() const {
  const double text = kit::ui(16, 600).width(_label) +
                      (_priceText.isEmpty() ? 0 : kit::num(15, 600).width(_priceText));
  const double sending = kSpinner + kSpinnerGap + kit::ui(16, 600).width(_sendingText);
  // The wider of the two contents counts, so switching to sending and back does not change the
  // width hint.
  const double w = std::max(text, sending) + 24 + 2 * QkTradeTile::kOutside;
  const double h = std::max(56.0, QkText::ui(16).lineHeight() + 12) + 2 * QkTradeTile::kOutside;
  return {int(std::ceil(w)), int(std::ceil(h))};
}

QSize QkPlaceButton::minimumSizeHint() const { return {80, sizeHint().height()}; }

void QkPlaceButton::onTap() {
  if (_onPressed) _onPressed();
}

void QkPlaceButton::paintEvent(QPaintEvent*) {
  const QkColorTokens& t = QkStyleContext::qk(this);
  const QkTradeColors c = QkTradeColors::of(t, _side, _state);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF box = buttonRect();
  p.setPen(QPen(QColor::fromRgba(c.border), 1));
  p.setBrush(QColor::fromRgba(c.fill));
  // 13.5 is the outer radius of 14, also used for the focus ring, less the half pixel inset.
  p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 13.5, 13.5);
  const QColor content = QColor::fromRgba(c.content);
  const QkTextStyle label = kit::ui(16, 600);
  if (_state == QkTileState::sending) {
    // The text follows the spinner's rounded geometry, so the gap stays exact.
    const QRectF g = QRectF(_spinner->geometry());
    label.draw(p, g.right() + kSpinnerGap, box.center().y() - label.lineHeight() / 2, _sendingText,
               content);
  } else {
    const QkTextStyle price = kit::num(15, 600);
    const double w = label.width(_label) + (_priceText.isEmpty() ? 0 : price.width(_priceText));
    double x = box.center().x() - w / 2;
    // One baseline for both parts.
    const double base = label.baseline(box.center().y() - label.lineHeight() / 2);
    p.setFont(label.font);
    p.setPen(content);
    p.drawText(QPointF(x, base), _label);
    // The price begins where the label's measured width ends, matching the sum used to centre the
    // pair.
    x += label.width(_label);
    if (!_priceText.isEmpty()) {
      p.setFont(price.font);
      p.drawText(QPointF(x, base), _priceText);
    }
  }
  if (_focused) QkFocusRing::paintRing(p, box, 14, 2, t.color(QkColorRole::accentText));
}

}  // namespace qk
