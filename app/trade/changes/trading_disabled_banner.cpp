/*
 * Shows and hides the banner by moving one number, _value, between 0 and 1. setShown picks the end
 * to move to, _drive starts or reverses the movement, _onFrame advances it by clock time, and
 * _apply turns the number into opacity and height. Reaching 0 while hidden leads to _onGone one
 * frame later. The texts are rebuilt on a language change and on each press of the button, and
 * _apply then runs again because the height may differ.
 */
#include "trade/changes/trading_disabled_banner.h"

#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <cmath>

#include "qk_ui/components/qk_accessibility.h"
#include "qk_ui/theme/qk_fonts.h"
#include "core/clock.h"
#include "core/frame_clock.h"
#include "l10n/app_localizations.h"
#include "l10n/texts_at.h"
#include "qk_ui/components/qk_text_view.h"
#include "qk_ui/l10n/live_texts.h"
#include "qk_ui/theme/qk_fonts.h"
#include "qk_ui/theme/qk_motion.h"
#include "qk_ui/theme/qk_style_context.h"
#include "qk_ui/theme/qk_text.h"
#include "trade/ticket/order_formats.h"

namespace qk {

namespace {
// The card starts 12 in from the widget's edge and the icon 14 inside the card, so the icon stands
// at 26 and the text at 26 + 17 + 10 = 53.
constexpr int kIconLeft = 12 + 14;
constexpr int kIconSize = 17;
constexpr char32_t kBannerIcon = QkGlyph::lock;  // trading is locked on the account
}  // namespace

// ---- More / Less ----

TradingMoreButton::TradingMoreButton(bool expanded, QString label, std::function<void()> onTap, QWidget* parent)
    : QWidget(parent), _expanded(expanded), _label(std::move(label)), _onTap(std::move(onTap)) {
  // Before anything could ask for its accessible interface.
  setProperty(kQkExpanded, expanded);
  setObjectName(QStringLiteral("trading-off-more"));
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::TabFocus);
  setAccessibleName(_label);
  setAttribute(Qt::WA_Hover);
}

void TradingMoreButton::set(bool expanded, const QString& label) {
  _expanded = expanded;
  _label = label;
  setAccessibleName(label);
  setProperty(kQkExpanded, expanded);
  updateGeometry();
  update();
}

// The 20 is 10 of padding on either side, 4 the gap and 16 the chevron's box. A label 40 wide
// gives a hint of 80, and paintEvent centres the chevron at 10 + 40 + 4 + 8 = 62, so both must
// change together.
QSize TradingMoreButton::sizeHint() const {
  const double w = QkText::ui(13, {.weight = 600}).width(_label) + 4 + 16 + 20;
  return {int(std::ceil(w)), 30};
}

void TradingMoreButton::paintEvent(QPaintEvent*) {
  const QkColorTokens& t = QkStyleContext::qk(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
  if (_hover) {
    QColor bg = QColor::fromRgba(t.accent);
    bg.setAlphaF(0.12);
    p.setPen(Qt::NoPen);
    p.setBrush(bg);
    p.drawRoundedRect(r, 8, 8);
  }
  if (_focus) {
    p.setPen(QPen(QColor::fromRgba(t.accent), 2));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(r, 8, 8);
  }
  const QkTextStyle s = QkText::ui(13, {.weight = 600});
  const QColor accent = QColor::fromRgba(t.accent);
  s.drawIn(p, QRectF(10, 4, s.width(_label) + 1, height() - 8), _label, accent, Qt::AlignLeft);
  // The chevron: down while collapsed, up while expanded.
  const double cx = 10 + s.width(_label) + 4 + 8, cy = height() / 2.0;
  const double dy = _expanded ? -2.5 : 2.5;
  p.setPen(QPen(accent, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.drawPolyline(QPolygonF{QPointF(cx - 4, cy - dy), QPointF(cx, cy + dy), QPointF(cx + 4, cy - dy)});
}

void TradingMoreButton::mouseReleaseEvent(QMouseEvent*) { press(); }
void TradingMoreButton::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Space || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
    press();
    return;
  }
  QWidget::keyPressEvent(e);
}
void TradingMoreButton::enterEvent(QEnterEvent*) { _hover = true; update(); }
void TradingMoreButton::leaveEvent(QEvent*) { _hover = false; update(); }
void TradingMoreButton::focusInEvent(QFocusEvent* e) {
  // Focus that arrives by Tab or Shift+Tab draws the ring; focus coming back with the window does
  // not.
  _focus = e->reason() == Qt::TabFocusReason || e->reason() == Qt::BacktabFocusReason;
  update();
}
void TradingMoreButton::focusOutEvent(QFocusEvent*) { _focus = false; update(); }

// ---- the banner ----

TradingDisabledBanner::TradingDisabledBanner(bool shown, std::function<void()> onGone, bool desktop, Clock* clock,
                                             FrameClock* frames, QWidget* parent)
    : QWidget(parent),
      _shown(shown),
      _onGone(std::move(onGone)),
      _desktop(desktop),
      _clock(clock ? *clock : Clock::system()),
      _frames(frames ? *frames : FrameClock::instance()) {
  setObjectName(QStringLiteral("trading-off-banner"));
  _inner = new QWidget(this);
  _inner->setObjectName(QStringLiteral("trading-off-banner-body"));
  auto* lay = desktop ? static_cast<QBoxLayout*>(new QHBoxLayout(_inner)) : new QVBoxLayout(_inner);
  // The kit banner's frame: 14 × 12 inside, the icon and 10 before the text.
  lay->setContentsMargins(kIconLeft + kIconSize + 10, 8 + 12, 12 + 14, 8 + 12);
  lay->setSpacing(desktop ? 12 : 10);
  _text = new QkTextView(_inner);
  _text->setObjectName(QStringLiteral("trading-off-text"));
  _text->setBaseStyle(QkText::ui(13, {.height = 1.45}));
  _text->setColorRole(QkColorRole::textPrimary);
  _more = new TradingMoreButton(false, QString(), [this] {
    _expanded = !_expanded;
    _rebuildTexts();
  }, _inner);
  if (desktop) {
    lay->addWidget(_text, 1);
    lay->addWidget(_more, 0, Qt::AlignVCenter);
  } else {
    // Under the text, the button is drawn 10 to the left of its place.
    lay->setContentsMargins(kIconLeft + kIconSize + 10 - 10, 8 + 12, 12 + 14, 8 + 12);
    // The margin is 43 here and the row adds 10, so the text still starts at 53. The button starts
    // at 43 and draws its label 10 inside itself, which puts the label at 53 too.
    auto* textRow = new QHBoxLayout;
    textRow->setContentsMargins(0, 0, 0, 0);
    textRow->addSpacing(10);
    textRow->addWidget(_text, 1);
    lay->addLayout(textRow);
    lay->addWidget(_more, 0, Qt::AlignLeft);
  }
  // The effect must exist before _rebuildTexts, since that ends in _apply, which sets the opacity.
  _fade = new QGraphicsOpacityEffect(this);
  setGraphicsEffect(_fade);
  _rebuildTexts();
  qkFollowTexts(this, [this] { _rebuildTexts(); });
  _durationMs = int(QkMotion::of(this, std::chrono::milliseconds(kDurationMs)).count());
  _motionListener = connect(&QkMotion::reduceMotionValue(), &ObservableBase::changed, this, [this] {
    _durationMs = int(QkMotion::of(this, std::chrono::milliseconds(kDurationMs)).count());
    // A movement under way jumps to its end; the frame already requested then finds _running false
    // and does nothing.
    if (instant() && _running) _drive();
  });
  // _value is still 0, so a banner created as shown starts at zero height and grows. One created
  // as hidden is already at its target, so _onGone is not called for it.
  _apply();
  _drive();
}

// Queued frame callbacks check this life, so ending it keeps them off the destroyed banner.
TradingDisabledBanner::~TradingDisabledBanner() { _life.end(); }

QString TradingDisabledBanner::sentence() const { return _text->plainText(); }

void TradingDisabledBanner::_rebuildTexts() {
  const QkTextStyle bold = QkText::ui(13, {.height = 1.45, .weight = 700});
  const QkTextStyle normal = QkText::ui(13, {.height = 1.45, .weight = 400});
  const AppLocalizations& l = textsAt(this);
  const QString rest = _expanded ? l.tradingOffLong() : l.tradingOffShort();
  _text->setSpans({QkSpan{l.tradingOffLead(), bold, {}, {}}, QkSpan{rest, normal, {}, {}}});
  _more->set(_expanded, _expanded ? l.tradingOffLess() : l.tradingOffMore());
  _apply();
}

void TradingDisabledBanner::setShown(bool shown) {
  // Repeating the current state must not collapse a sentence the user has expanded.
  if (shown == _shown) return;
  _shown = shown;
  if (shown) {
    _expanded = false;  // each new appearance starts collapsed
    _rebuildTexts();
  }
  _drive();
}

// Starts from wherever _value stands, so a reversal midway has no jump. While a movement runs, a
// frame is already requested, so just _from and _startUs are renewed; a second request would run
// two chains of frames side by side.
void TradingDisabledBanner::_drive() {
  _target = _shown ? 1.0 : 0.0;
  if (_value == _target) {  // already there: no status change
    _running = false;
    return;
  }
  if (instant()) {
    _running = false;
    _value = _target;
    _apply();
    _onStatus();
    return;
  }
  _from = _value;
  _startUs = _clock.monotonicUs();
  if (!_running) {
    _running = true;
    _frames.requestFrameCallback(_life.guard([this] { _onFrame(); }));
  }
}

void TradingDisabledBanner::_onFrame() {
  if (!_running) return;
  // Forward and back both take the share of the duration that is left.
  const double span = std::abs(_target - _from) * _durationMs * 1000.0;
  // A reversal at 0.6 towards 0 lasts 0.6 × 200 ms = 120 ms; after 60 ms t is 0.5 and _value 0.3.
  const double t = span <= 0 ? 1.0 : std::min(1.0, double(_clock.monotonicUs() - _startUs) / span);
  _value = _from + (_target - _from) * t;
  _apply();
  if (t >= 1.0) {
    _running = false;
    _value = _target;
    _onStatus();
    return;
  }
  _frames.requestFrameCallback(_life.guard([this] { _onFrame(); }));
}

void TradingDisabledBanner::_onStatus() {
  if (_value != 0.0 || _shown) return;
  // After the end of the frame: still here and still not to be shown.
  _frames.requestFrameCallback([this, life = _life.token()] {
    // The token is tested first because the members cannot be read once the banner is gone.
    if (!life || _shown || _value != 0.0) return;
    if (_onGone) _onGone();
  });
}

// The height at full size, whatever the animation shows now. The width counts as at least 200, so
// a widget not yet laid out does not wrap its text into a very tall column.
int TradingDisabledBanner::_naturalHeight() const {
  const int w = std::max(width(), 200);
  return _inner->layout()->hasHeightForWidth() ? _inner->layout()->totalHeightForWidth(w)
                                                : _inner->sizeHint().height();
}

// A _value of 0.5 eases to 0.875, so a natural height of 80 shows 70. _inner keeps its full height
// and the widget cuts off the lower part, so the text does not reflow while the banner grows.
// setFixedHeight can lead through resizeEvent back to this method; the repeat computes the same
// height, which ends the recursion.
void TradingDisabledBanner::_apply() {
  const double c = QEasingCurve(QEasingCurve::OutCubic).valueForProgress(_value);
  _fade->setOpacity(c);
  const int h = int(std::round(_naturalHeight() * c));
  setFixedHeight(h);
  _inner->setGeometry(0, 0, width(), _naturalHeight());
  // Shows the banner once it has height. At height 0 a visible one stays visible, and its owner
  // learns of the end through _onGone.
  setVisible(h > 0 || isVisible());
  update();
}

void TradingDisabledBanner::resizeEvent(QResizeEvent*) { _apply(); }

QSize TradingDisabledBanner::sizeHint() const { return {_inner->sizeHint().width(), height()}; }
QSize TradingDisabledBanner::minimumSizeHint() const { return {0, height()}; }

void TradingDisabledBanner::paintEvent(QPaintEvent*) {
  const QkColorTokens& t = QkStyleContext::qk(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The kit banner in its neutral tone: raised fill, divider border, radius 12.
  p.setPen(QPen(QColor::fromRgba(t.divider), 1));
  p.setBrush(QColor::fromRgba(t.surfaceRaised));
  // Drawn at full height even while the widget is shorter, so the card is uncovered and not
  // squeezed.
  const QRectF r = QRectF(12, 8, width() - 24, _naturalHeight() - 16).adjusted(0.5, 0.5, -0.5, -0.5);
  p.drawRoundedRect(r, 12, 12);
  // Its icon in the neutral tone colour, level with the first line of text
  // (1 lower when the actions stand under the text).
  const double line = QkText::ui(13, {.height = 1.45}).lineHeight();
  const double top = _desktop ? _text->geometry().top() + (line - kIconSize) / 2
                              : _text->geometry().top() + (line - kIconSize) / 2 + 1;
  p.setFont(QkFonts::iconFont(kIconSize));
  p.setPen(QColor::fromRgba(t.textSecondary));
  const char32_t icon = kBannerIcon;
  p.drawText(QRectF(kIconLeft, top, kIconSize, kIconSize), Qt::AlignCenter, QString::fromUcs4(&icon, 1));
}

}  // namespace qk
