/*
 * Shows one of two notices, or nothing, depending on the session state and the delay flag. A
 * change of an observable, the locale or the parameters ends in _rebuild, which picks an id and
 * either refills the current slot or cross-fades to a new one. A one-second timer drives the same
 * path while reconnecting, so the elapsed time moves on. From 30 s the notice carries a retry
 * button inside a glow, and that glow is handed from one kit banner to the next to keep its
 * rhythm. The widget fixes its own height from the slots' natural heights and the progress of the
 * switch.
 */
#include "core/widgets/connection_banner.h"
#include "qk_ui/components/qk_spoken_text.h"

#include "l10n/texts_at.h"

#include <QEasingCurve>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "core/clock.h"
#include "core/widgets/clock_animation.h"
#include "core/widgets/window_banner_scope.h"
#include "l10n/app_localizations.h"
#include "l10n/app_localizations_lookup.h"
#include "l10n/localization_scope.h"
#include "l10n/sentence_join.h"
#include "qk_ui/components/kit_styles.h"
#include "qk_ui/components/qk_button.h"
#include "qk_ui/components/qk_toast.h"
#include "qk_ui/theme/qk_fonts.h"
#include "qk_ui/theme/qk_motion.h"
#include "qk_ui/theme/qk_style_context.h"
#include "qk_ui/theme/qk_text.h"

namespace qk {

namespace {

constexpr char32_t kGlyphRefresh = 0xF480;
constexpr char32_t kGlyphWifiOff = 0xF597;
constexpr char32_t kGlyphClock = 0xF221;

// The segment ends at (1, 1), so a curve always finishes on the full value; the two given points
// only bend it.
QEasingCurve bezier(double x1, double y1, double x2, double y2) {
  QEasingCurve c(QEasingCurve::BezierSpline);
  c.addCubicBezierSegment(QPointF(x1, y1), QPointF(x2, y2), QPointF(1, 1));
  return c;
}

const QEasingCurve& easeOut() {
  static const QEasingCurve c = bezier(0, 0, 0.58, 1);
  return c;
}

const QEasingCurve& easeInOut() {
  static const QEasingCurve c = bezier(0.42, 0, 0.58, 1);
  return c;
}

}  // namespace

// ---- retry glow ----

Observable<bool>& debugHoldRetryGlowAtPeak() {
  static Observable<bool> flag{false};
  return flag;
}

RetryGlow::RetryGlow(Clock& clock, const Builder& build, QWidget* parent)
    : QWidget(parent), _clock(clock), _restartTimer(clock.createTimer(this)) {
  setObjectName("retry-glow");
  auto* layout = new QHBoxLayout(this);
  // The margin leaves a free strip of kRing pixels around the button, the only place where
  // paintEvent draws.
  layout->setContentsMargins(kRing, kRing, kRing, kRing);
  _button = build(this);
  layout->addWidget(_button);
  _button->installEventFilter(this);
  _restartTimer->setSingleShot(false);
  connect(_restartTimer.get(), &Timer::timeout, this, [this] { _animation().forward(); });
  connect(&debugHoldRetryGlowAtPeak(), &ObservableBase::changed, this, [this] { update(); });
  // Restarts only once the glow has been shown, and only if the setting this widget sees differs
  // from the one its last start used; otherwise the running pulses would jump back for nothing.
  connect(&QkMotion::reduceMotionValue(), &ObservableBase::changed, this, [this] {
    if (_surrounded && _reduceMotion != QkStyleContext::qkReduceMotion(this)) _restart();
  });
}

// The button is a child and dies in the base destructor, after this body, so the filter is taken
// off while this object is still whole.
RetryGlow::~RetryGlow() {
  if (_button) _button->removeEventFilter(this);
}

// Creates the animation on first use. level() is const and does not come through here: without a
// controller it takes the value as 0, which gives no glow.
ClockAnimation& RetryGlow::_animation() {
  if (!_controller) {
    _controller = new ClockAnimation(_clock, kRun, this);
    connect(_controller, &ClockAnimation::ticked, this, [this] { update(); });
  }
  return *_controller;
}

// Starts the cycle from zero. The repeat timer and the run begin together, so the 10 s count from
// start to start: 3.6 s of pulses, then 6.4 s of rest. Under reduced motion both stay stopped.
void RetryGlow::_restart() {
  _reduceMotion = QkStyleContext::qkReduceMotion(this);
  _restartTimer->stop();
  _animation().reset(0);
  if (!*_reduceMotion) {
    _animation().forward();
    _restartTimer->start(kRestartEvery);
  }
  update();
}

void RetryGlow::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  // Only the first show starts the cycle. _show hides and shows the glow again when it moves it to
  // a new banner, and that must not restart the pulses.
  if (!_surrounded) {
    _surrounded = true;
    _restart();
  }
}

bool RetryGlow::eventFilter(QObject* watched, QEvent* event) {
  // Focus switches the level to 0 and back without an animation tick, so the repaint has to be
  // asked for here. The event itself still reaches the button.
  if (watched == _button && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
    update();
  }
  return QWidget::eventFilter(watched, event);
}

// Folds the 3600 ms run into three triangles of 1200 ms and eases each. For v = 0.5 the time is
// 1800 ms, the phase 0.5 and the level 1; for v = 0.25 it is 900 ms, phase 0.75 and level 0.5. At
// v = 1 the phase wraps to 0, so a finished run leaves no glow.
double RetryGlow::levelAt(double v) {
  const double runMs = double(kRun.count());
  const double phase = std::fmod(v * runMs, 1200.0) / 1200.0;
  const double triangle = phase < 0.5 ? 2 * phase : 2 * (1 - phase);
  return easeInOut().valueForProgress(triangle);
}

double RetryGlow::level() const {
  if (QkStyleContext::qkReduceMotion(this) || (_button && _button->hasFocus())) return 0;
  return levelAt(_controller ? _controller->value() : 0);
}

void RetryGlow::paintEvent(QPaintEvent*) {
  const double lv = level();
  if (lv <= 0 || !_button) return;
  QColor c = QColor::fromRgb(QkStyleContext::qk(this).warning);
  c.setAlphaF(float(0.35 * lv));
  const QRectF inner = QRectF(_button->geometry());
  const QRectF outer = inner.adjusted(-kRing, -kRing, kRing, kRing);
  QPainterPath ring;
  // The outer radius grows by the ring's width (8 + 4 = 12), which keeps the ring equally thick
  // around the corners.
  ring.addRoundedRect(outer, 8 + kRing, 8 + kRing);
  QPainterPath hole;
  hole.addRoundedRect(inner, 8, 8);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The button's area is cut out, so the translucent colour does not tint what lies inside the
  // ring.
  p.fillPath(ring.subtracted(hole), c);
}

// ---- the banner ----

ConnectionBanner::ConnectionBanner(ConnectionBannerParams params, QWidget* parent)
    : QWidget(parent), _p(std::move(params)) {
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  // Must be known before the calls below: _syncTicker and _chooseId both read _covered.
  _covered = WindowBannerScope::covers(this);
  if (!_covered) {
    _listen();
    _syncTicker();
  }
  _followLocale();
  _rebuild();
}

// Ties the banner to the scope found from its present parent and drops the former tie first, so a
// move to another parent leaves no second listener behind.
void ConnectionBanner::_followLocale() {
  disconnect(_localeListener);
  if (LocalizationScope* scope = LocalizationScope::of(this)) {
    _localeListener = connect(scope, &LocalizationScope::localeChanged, this, [this] {
      // The retry label is re-read; the glow itself is kept.
      _rebuild();
    });
  }
}

// Cuts the connections while the members still exist; the QObject destructor would do so only
// after they are gone.
ConnectionBanner::~ConnectionBanner() { _unlisten(); }

Clock& ConnectionBanner::_clockRef() const { return _p.clock ? *_p.clock : Clock::system(); }

// Clears the old connections first, so repeated calls never connect twice. Null observables are
// skipped, since each of them is optional.
void ConnectionBanner::_listen() {
  _unlisten();
  for (ObservableBase* o : {static_cast<ObservableBase*>(_p.state), static_cast<ObservableBase*>(_p.pricesDelayed),
                            static_cast<ObservableBase*>(_p.delayPolicy)}) {
    if (o) _listeners.push_back(connect(o, &ObservableBase::changed, this, &ConnectionBanner::_onChange));
  }
}

void ConnectionBanner::_unlisten() {
  for (const auto& c : _listeners) disconnect(c);
  _listeners.clear();
}

void ConnectionBanner::setParams(ConnectionBannerParams params) {
  // Compared before _p is overwritten. A new state observable needs the ticker checked at once;
  // later changes of its value arrive through _onChange.
  const bool newState = params.state != _p.state;
  _p = std::move(params);
  if (!_covered) {
    _listen();
    if (newState) _syncTicker();
  }
  _rebuild();
}

void ConnectionBanner::_onChange() {
  _syncTicker();
  _rebuild();
}

bool ConnectionBanner::hasSecondTimer() const { return _secondTimer && _secondTimer->isActive(); }

// Keeps the second timer and the fallback start time alive exactly while an uncovered banner is
// reconnecting. Call it after _covered or the state has changed and before _rebuild, which reads
// the start time through elapsedSeconds.
void ConnectionBanner::_syncTicker() {
  const bool reconnecting = !_covered && _p.state && _p.state->value() &&
                            _p.state->value()->is(SessionState::Kind::reconnecting);
  if (reconnecting) {
    // Set once per outage: further reconnecting states must not set the count back to zero.
    if (!_seenSinceUs) _seenSinceUs = _clockRef().nowUs();
    if (!_secondTimer) {
      _secondTimer = _clockRef().createTimer(this);
      _secondTimer->setSingleShot(false);
      // Goes straight to _rebuild, not through _onChange, so the timer is never destroyed from
      // within its own timeout.
      connect(_secondTimer.get(), &Timer::timeout, this, [this] { _rebuild(); });
    }
    if (!_secondTimer->isActive()) _secondTimer->start(std::chrono::seconds(1));
  } else {
    _seenSinceUs.reset();
    _secondTimer.reset();
  }
}

// Counts from the session's first failure if it has one, else from when this banner first saw the
// outage, else gives 0. Whole seconds only: 29,999,999 µs is 29 and still below the retry limit. A
// start that lies ahead of the clock counts as 0.
int64_t ConnectionBanner::elapsedSeconds() const {
  const int64_t now = _clockRef().nowUs();
  int64_t start = now;
  const SessionStatePtr s = _p.state ? _p.state->value() : nullptr;
  if (s && s->is(SessionState::Kind::reconnecting) && s->firstFailureUs() != 0) {
    start = s->firstFailureUs();
  } else if (_seenSinceUs) {
    start = *_seenSinceUs;
  }
  const int64_t seconds = (now - start) / 1'000'000;  // truncates toward zero
  return std::max<int64_t>(seconds, 0);
}

// Uses at most two units and cuts off the rest: 59 gives 59 seconds, 75 gives 1 minute 15 seconds,
// and 3725 gives 1 hour 2 minutes with the last 5 seconds dropped.
QString ConnectionBanner::elapsedText(const AppLocalizations& l10n, int64_t n) {
  if (n < 60) return QString::number(n) + l10n.connectionBannerUnitSeconds();
  if (n < 3600) {
    return QString::number(n / 60) + l10n.connectionBannerUnitMinutesBeforeSeconds() + QString::number(n % 60) +
           l10n.connectionBannerUnitSeconds();
  }
  return QString::number(n / 3600) + l10n.connectionBannerUnitHoursBeforeMinutes() +
         QString::number((n % 3600) / 60) + l10n.connectionBannerUnitMinutesAfterHours();
}

// Reconnecting wins over delayed prices, and the delay flag counts only while connected. Any other
// state, or none, shows nothing.
QString ConnectionBanner::_chooseId() const {
  if (_covered) return QStringLiteral("no-banner");
  const SessionStatePtr s = _p.state ? _p.state->value() : nullptr;
  if (s && s->is(SessionState::Kind::reconnecting)) return QStringLiteral("connection-banner");
  if (s && s->is(SessionState::Kind::connected) && _p.pricesDelayed && _p.pricesDelayed->value()) {
    return QStringLiteral("prices-delayed-banner");
  }
  return QStringLiteral("no-banner");
}

std::unique_ptr<ConnectionBanner::Slot> ConnectionBanner::_makeSlot(const QString& id) {
  auto slot = std::make_unique<Slot>();
  slot->id = id;
  slot->box = new QWidget(this);
  slot->content = new QWidget(slot->box);
  slot->content->setObjectName(id);
  // The empty slot gets no layout, so code that touches content->layout() must first rule this id
  // out, as _fill and _naturalHeight do.
  if (id != QLatin1String("no-banner")) {
    auto* l = new QVBoxLayout(slot->content);
    l->setContentsMargins(_p.padding);
  }
  // A child added to a visible parent stays hidden until it is shown; the content comes up with
  // the box.
  slot->box->show();
  return slot;
}

// Shows the texts in the slot's kit banner; a new banner only when the mark
// or the actions change, so the per-second texts keep the retry button (and
// its focus and glow timing).
void ConnectionBanner::_show(Slot& slot, const QString& title, const QString& body, char32_t icon, bool busy,
                             bool inlineActions, std::optional<QString> spoken) {
  _show(slot, {QkSpan{title, kit::ui(13, 700, 1.45), {}, {}}}, {QkSpan{body, {}, {}, {}}}, icon, busy,
        inlineActions, std::move(spoken));
}

void ConnectionBanner::_show(Slot& slot, const QkRichText& titleSpans, const QkRichText& bodySpans,
                             char32_t icon, bool busy, bool inlineActions, std::optional<QString> spoken) {
  // The key of all that setText cannot change. The early stage gives "62592/1/0/0"; at 30 s the
  // icon, the busy mark and the glow all differ, so a new banner is built once and then reused
  // each second.
  const QString shape = QStringLiteral("%1/%2/%3/%4").arg(uint(icon)).arg(busy).arg(inlineActions).arg(bool(slot.glow));
  if (slot.banner && slot.shape == shape) {
    qkSetSpokenText(slot.banner, spoken);
    slot.banner->setText(titleSpans, bodySpans);
    return;
  }
  // The glow outlives the old banner.
  if (slot.glow) slot.glow->setParent(slot.content);
  // Deleting a widget deletes its children, which is why the glow had to move to the content
  // first.
  delete slot.banner;
  QkBannerSpec spec;
  spec.title = titleSpans;
  spec.body = bodySpans;
  spec.icon = icon;
  spec.busy = busy;
  spec.tone = QkBannerTone::neutral;
  if (slot.glow) spec.actions = {slot.glow.data()};
  spec.inlineActions = inlineActions;
  slot.banner = new QkBanner(spec, slot.content);
  if (spoken) {
    qkSetSpokenText(slot.banner, spoken);
    slot.banner->setText(titleSpans, bodySpans);
  }
  slot.shape = shape;
  // setParent hides a widget, so a glow that was moved has to be shown again.
  if (slot.glow) slot.glow->setVisible(true);
  slot.content->layout()->addWidget(slot.banner);
  // Shown now, not on the layout's later turn, so the text is current at once.
  slot.banner->show();
}

void ConnectionBanner::_fillReconnecting(Slot& slot, const AppLocalizations& l10n) {
  const int64_t n = elapsedSeconds();
  const QString elapsed = elapsedText(l10n, n);
  const QString frozen = _p.frozenAsOf ? l10n.connectionBannerPricesFrozenAsOf(*_p.frozenAsOf)
                                       : l10n.connectionBannerPricesFrozen();
  const QString end = l10n.qkUiSentenceEnd();
  // The count in tabular figures, so the text after it holds still.
  const auto count = [&](int weight) {
    return QkSpan{elapsed, QkText::uiTabular(13, {.height = 1.45, .weight = weight}), {}, {}};
  };
  if (n < kRetryAfterSeconds) {
    // The count can fall below the limit in the same slot when a new outage begins. The QPointer
    // turns null here, so _show sees a shape without a glow.
    if (slot.glow) delete slot.glow;
    const QkRichText body = {count(400), QkSpan{end + l10n.qkUiSentenceGap() + frozen, {}, {}, {}}};
    // The title does not end a sentence, so the banner joins it with one blank.
    const QString title = l10n.connectionBannerReconnecting();
    _show(slot, {QkSpan{title, kit::ui(13, 700, 1.45), {}, {}}}, body, kGlyphRefresh, true, false,
          title + QkBanner::gap(this, title) + frozen);
    return;
  }
  // Calling an empty std::function throws, so a missing callback becomes one that does nothing.
  std::function<void()> onRetry = _p.onRetry ? _p.onRetry : [] {};
  const QString label = l10n.connectionBannerRetryNow();
  if (!slot.glow) {
    slot.glow = new RetryGlow(_clockRef(), [](QWidget* parent) {
      auto* b = new QkButton(QString(), QkButtonVariant::warningOutlined, parent);
      b->setIcon(kGlyphRefresh);
      b->setSizes(34, 13, 8);
      return b;
    }, slot.content);
  }
  // Kept across rebuilds so that the glow's timing is not restarted.
  slot.glow->button()->setLabel(label);
  // Set on every fill, so a callback given through setParams also reaches a button that was kept.
  slot.glow->button()->setOnPressed(std::move(onRetry));
  const QkTextStyle bold = kit::ui(13, 700, 1.45);
  const QkRichText title = {QkSpan{l10n.connectionBannerStillReconnecting() + QStringLiteral(" "), bold, {}, {}},
                            count(700), QkSpan{end, bold, {}, {}}};
  const QString body = SentenceJoin::joinSentences(l10n, {l10n.connectionBannerCheckConnection(), frozen});
  // The title ends a sentence: the banner follows it with the language's sentence gap.
  const QString titleText = l10n.connectionBannerStillReconnecting() + QStringLiteral(" ") + elapsed + end;
  _show(slot, title, {QkSpan{body, {}, {}, {}}}, kGlyphWifiOff, false, _p.compact,
        l10n.connectionBannerStillReconnecting() + QkBanner::gap(this, titleText) + body);
}

void ConnectionBanner::_fillDelayed(Slot& slot, const AppLocalizations& l10n) {
  if (slot.glow) delete slot.glow;
  const PriceDelayPolicy policy = _p.delayPolicy ? _p.delayPolicy->value() : PriceDelayPolicy::warnOnly;
  _show(slot, l10n.connectionBannerPricesDelayed(), pricesDelayedBody(l10n, policy), kGlyphClock, false, false);
}

void ConnectionBanner::_fill(Slot& slot) {
  // Has to come before the layout is used, because the empty slot has none.
  if (slot.id == QLatin1String("no-banner")) return;
  slot.content->layout()->setContentsMargins(_p.padding);
  const AppLocalizations& l10n = textsAt(this);
  if (slot.id == QLatin1String("connection-banner")) {
    _fillReconnecting(slot, l10n);
  } else {
    _fillDelayed(slot, l10n);
  }
}

// With an unchanged id the slot is refilled in place; otherwise a new one is filled completely
// before it replaces the old, so its height is known when the switch begins.
void ConnectionBanner::_rebuild() {
  if (_covered) _unlisten();
  const QString id = _chooseId();
  if (_current && _current->id == id) {
    _fill(*_current);
    _layoutSlots();
    return;
  }
  const auto duration = QkMotion::of(this, kSwitch);
  std::unique_ptr<Slot> next = _makeSlot(id);
  _fill(*next);
  // There is no current slot only on the constructor's call, so the first notice appears without a
  // fade.
  if (duration.count() == 0 || !_current) {
    _leaving.reset();
    if (_current) delete _current->box;
    _current = std::move(next);
    if (_switch) _switch->reset(1);
  } else {
    // A change in mid-fade drops the slot that was already leaving, so at most two exist. Slot
    // holds plain pointers: the box is deleted by hand and takes content, banner and effect with
    // it.
    if (_leaving) delete _leaving->box;
    _leaving = std::move(_current);
    _current = std::move(next);
    for (Slot* s : {_leaving.get(), _current.get()}) {
      // A slot that was still fading in keeps its effect when it starts to leave.
      if (!s->fade) {
        s->fade = new QGraphicsOpacityEffect(s->box);
        s->box->setGraphicsEffect(s->fade);
      }
    }
    if (!_switch) {
      _switch = new ClockAnimation(_clockRef(), kSwitch, this);
      connect(_switch, &ClockAnimation::ticked, this, &ConnectionBanner::_layoutSlots);
      connect(_switch, &ClockAnimation::finished, this, &ConnectionBanner::_finishSwitch);
    }
    _switch->forward();
  }
  _layoutSlots();
}

void ConnectionBanner::_finishSwitch() {
  if (_leaving) {
    delete _leaving->box;
    _leaving.reset();
  }
  if (_current && _current->fade) {
    // Removing the effect also deletes it, so the pointer is cleared before _layoutSlots could use
    // it.
    _current->box->setGraphicsEffect(nullptr);
    _current->fade = nullptr;
  }
  _layoutSlots();
}

bool ConnectionBanner::isSwitching() const { return _leaving != nullptr; }

double ConnectionBanner::_switchT() const {
  if (!_leaving || !_switch) return 1;
  return easeOut().valueForProgress(_switch->value());
}

int ConnectionBanner::_naturalHeight(const Slot& slot, int width) const {
  if (!slot.banner) return 0;
  QLayout* l = slot.content->layout();
  return l->hasHeightForWidth() ? l->totalHeightForWidth(width) : l->totalSizeHint().height();
}

// Takes the larger of the two shares, not their sum. With 80 px arriving, 40 px leaving and t =
// 0.5 it is max(40, 20) = 40.
int ConnectionBanner::heightForWidth(int width) const {
  const double t = _switchT();
  double h = _current ? _naturalHeight(*_current, width) * t : 0;
  if (_leaving) h = std::max(h, _naturalHeight(*_leaving, width) * (1 - t));
  return int(std::ceil(h));
}

QSize ConnectionBanner::sizeHint() const {
  const int w = width() > 0 ? width() : 480;
  return {w, heightForWidth(w)};
}

QSize ConnectionBanner::minimumSizeHint() const { return {0, heightForWidth(width() > 0 ? width() : 480)}; }

void ConnectionBanner::_layoutSlots() {
  const int w = width();
  const double t = _switchT();
  auto place = [&](Slot& s, double factor) {
    const int natural = _naturalHeight(s, w);
    // The content keeps its full height and only the box shrinks, so the text is clipped and does
    // not reflow during the switch.
    s.content->setGeometry(0, 0, w, natural);
    s.box->setGeometry(0, 0, w, int(std::ceil(natural * factor)));
    if (s.fade) s.fade->setOpacity(factor);
  };
  if (_current) place(*_current, t);
  if (_leaving) place(*_leaving, 1 - t);
  const int h = heightForWidth(w);
  // setFixedHeight can trigger resizeEvent, which calls this method again. The height depends on
  // the width and not on the present height, so the second pass finds them equal and stops.
  if (height() != h) {
    setFixedHeight(h);
    updateGeometry();
  }
}

void ConnectionBanner::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  _layoutSlots();
}

// The locale scope and the covering scope are both found through the parent chain, so a new parent
// means looking them up again. _covered is updated before _syncTicker, which then stops or starts
// the timer to match.
bool ConnectionBanner::event(QEvent* e) {
  if (e->type() == QEvent::ParentChange) {
    _followLocale();
    const bool covered = WindowBannerScope::covers(this);
    if (covered != _covered) {
      _covered = covered;
      if (_covered) {
        _unlisten();
        _syncTicker();
      } else {
        _listen();
        _syncTicker();
      }
      _rebuild();
    }
  }
  return QWidget::event(e);
}

}  // namespace qk
