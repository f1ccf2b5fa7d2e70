/*
 * Runs the confirmation of a new order or a position close, from opening to the outcome of the
 * sent order. Ticks, session, delay policy, position and outbox changes each update the shared
 * state (quote, hold flags, phase, close choice) and then call _render(). A press gets through
 * when canPress() agrees: the phase is ready, block() finds no obstacle, the amount is valid and
 * the arming delay has run out. Pointer, key and accessibility presses all end in _send(), which
 * stores the order through the outbox; _follow() then turns the outbox entry into a phase, a
 * message or the closing of the window. Anything that changes what a press would mean calls
 * _rearm(), so the delay starts again.
 */
#include "trade/confirm/confirm_window.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>

#include "core/clock.h"
#include "core/frame_clock.h"
#include "core/log.h"
#include "core/platform/app_lifecycle.h"
#include "core/public_demo/public_demo.h"
#include "l10n/app_localizations.h"
#include "l10n/localization_scope.h"
#include "l10n/texts_at.h"
#include "market/lot_format.h"
#include "market/quote_figures.h"
#include "qk_ui/components/app_tip.h"
#include "qk_ui/components/qk_button.h"
#include "qk_ui/components/qk_spinner.h"
#include "qk_ui/components/qk_text_view.h"
#include "qk_ui/format/money_format.h"
#include "qk_ui/l10n/live_texts.h"
#include "qk_ui/theme/qk_fonts.h"
#include "qk_ui/theme/qk_style_context.h"
#include "trade/confirm/close_parts.h"
#include "trade/confirm/confirm_send_button.h"
#include "trade/confirm/send_press_listener.h"
#include "trade/order_outbox.h"
#include "trade/ticket/order_formats.h"
#include "trade/ticket/quick_orders.h"

namespace qk {

namespace {

constexpr char32_t kInfoGlyph = 0xF36E;
constexpr char32_t kOfflineGlyph = 0xF399;

// A missing observable and an empty session both count as not connected. Code that has seen true
// here may dereference the session value.
bool connected(const Observable<SessionStatePtr>* s) {
  return s && s->value() && s->value()->is(SessionState::Kind::connected);
}

}  // namespace

// ---- metrics and announcements ----

const ConfirmMetrics& ConfirmMetrics::desktop() {
  // The values are matched to the fields by position, so a field added or moved in ConfirmMetrics
  // must be added or moved in both lists.
  static const ConfirmMetrics m{14, 26, 12, 12.5, 11.5, 22, 11, 12, 12, 11.5, 36, 13, 9, 32, 13};
  return m;
}

const ConfirmMetrics& ConfirmMetrics::phone() {
  static const ConfirmMetrics m{17, 44, 14, 14, 13, 30, 12, 13, 13, 13, 76, 17, 14, 50, 15};
  return m;
}

QStringList& ConfirmAnnouncements::recorded() {
  static QStringList list;
  return list;
}

// The text is recorded even without a window. The description is set before the event goes out,
// because a screen reader may read it back on the event.
void ConfirmAnnouncements::say(QWidget* window, const QString& text) {
  recorded() << text;
  if (!window) return;
  window->setAccessibleDescription(text);
  QAccessibleEvent e(window, QAccessible::DescriptionChanged);
  QAccessible::updateAccessibility(&e);
}

namespace {

// The window is a dialog named by its route ("Confirm buy"); its
// description follows the live price, so it never reads a price that has
// moved on since the last announcement.
class ConfirmWindowAccessible : public QAccessibleWidget {
 public:
  explicit ConfirmWindowAccessible(ConfirmWindow* w) : QAccessibleWidget(w, QAccessible::Dialog) {}
  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Description) return static_cast<ConfirmWindow*>(widget())->spokenPrice();
    return QAccessibleWidget::text(t);
  }
};

// The send control: a button with its label, the price hint, enabled while
// it may be pressed, and a press that sends at the live price.
class ConfirmSendAccessible : public QAccessibleWidget {
 public:
  explicit ConfirmSendAccessible(ConfirmSendButton* b) : QAccessibleWidget(b, QAccessible::Button) {}
  ConfirmSendButton* face() const { return static_cast<ConfirmSendButton*>(widget()); }
  ConfirmWindow* owner() const {
    for (QWidget* w = widget()->parentWidget(); w; w = w->parentWidget())
      if (auto* c = qobject_cast<ConfirmWindow*>(w)) return c;
    return nullptr;
  }
  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    // Busy counts as disabled too, so the state agrees with actionNames(), which offers no press
    // while busy.
    s.disabled = !face()->enabled() || face()->busy();
    s.pressed = face()->pressed();
    s.busy = face()->busy();
    return s;
  }
  QStringList actionNames() const override {
    return face()->enabled() && !face()->busy() ? QStringList{pressAction()} : QStringList{};
  }
  void doAction(const QString& name) override {
    if (name != pressAction()) return;
    // Goes through _activate(), which asks canPress() again, as the state may have changed since
    // the action was listed.
    if (ConfirmWindow* w = owner()) w->_activate();
  }
};

QAccessibleInterface* confirmAccessibleFactory(const QString&, QObject* object) {
  if (auto* w = qobject_cast<ConfirmWindow*>(object)) return new ConfirmWindowAccessible(w);
  // The button class has no Q_OBJECT, so qobject_cast cannot find it; the object name filters
  // first and dynamic_cast then confirms the type. Null for other objects leaves them to the other
  // factories.
  if (object && object->isWidgetType() && object->objectName() == QLatin1String("confirm-send") &&
      dynamic_cast<ConfirmSendButton*>(object))
    return new ConfirmSendAccessible(static_cast<ConfirmSendButton*>(object));
  return nullptr;
}

// Installed with the first window, after the application's own factory
// (which would answer first for the send button's plain widget class).
void installConfirmAccessible() {
  static const bool installed = (QAccessible::installFactory(confirmAccessibleFactory), true);
  (void)installed;
}

}  // namespace

QString ConfirmWindow::spokenPrice() const {
  const auto live = livePrice();
  if (!live) return {};
  // While the price is still the one last announced, the announced text is returned, so the longer
  // opening sentence stays readable. Once the price moves, a fresh hint is built.
  if (_lastAnnouncedPrice == *live && !accessibleDescription().isEmpty()) return accessibleDescription();
  return _l().confirmHint(_priceName(), _format(*live));
}

// The mouse must hold exactly the left button: left and right together are ignored as well. Other
// pointer kinds pass.
bool confirmIgnoredPointer(const PressEvent& e) {
  return e.kind == PressPointerKind::mouse && e.buttons != Qt::LeftButton;
}

// ---- the state ----

ConfirmWindow::ConfirmWindow(ConfirmRequest request, bool phone, Actions actions, QWidget* parent)
    : QWidget(parent),
      _req(std::move(request)),
      _phone(phone),
      _actions(std::move(actions)),
      _m(phone ? ConfirmMetrics::phone() : ConfirmMetrics::desktop()),
      _clock(_req.clock ? *_req.clock : Clock::system()),
      _frames(_req.frames ? *_req.frames : FrameClock::instance()) {
  installConfirmAccessible();
  setObjectName(QStringLiteral("confirm-window"));
  setFocusPolicy(Qt::StrongFocus);
  _quote = _req.quote;
  _spec = _req.spec;
  // _choice exists just for a close that came with a position. Later code tests _choice before it
  // touches the amount.
  if (_isClose() && _req.position && _req.position->position) {
    _pos = _req.position->position;
    _choice.emplace(_amountFor(*_pos));
  }
  // Without a live, fresh quote and a session the window starts held. _heldForPause stays false
  // then, so a change of policy alone cannot lift the hold; a fresh tick has to.
  const bool cold = !_quote || _quote->stale || !connected(_req.session);
  _held = cold ? true : _paused();
  _heldForPause = cold ? false : _paused();

  if (_req.messages) {
    _unsubscribe = _req.messages(_life.guard([this](const v0::ServerMessage& m) { _onMessage(m); }));
  }
  if (_req.session) connect(_req.session, &ObservableBase::changed, this, [this] { _onSession(); });
  if (_req.pricesDelayed) connect(_req.pricesDelayed, &ObservableBase::changed, this, [this] { _onDelayed(); });
  if (_req.policy) connect(_req.policy, &ObservableBase::changed, this, [this] { _onPolicy(); });
  if (_req.outbox) {
    connect(&_req.outbox->entries(), &ObservableBase::changed, this, [this] { _onOutbox(); });
    connect(&_req.outbox->storing(), &ObservableBase::changed, this, [this] { _onOutbox(); });
  }
  if (_isClose() && _req.position && _req.position->positions) {
    connect(_req.position->positions, &ObservableBase::changed, this, [this] { _render(); });
  }
  _build();
  _syncAmount(true);
  AppLifecycle* life = _req.lifecycle ? _req.lifecycle : AppLifecycle::current();
  if (life) {
    connect(life, &AppLifecycle::stateChanged, this, [this](AppLifecycle::State s) {
      // On desktop, losing the foreground puts the window into its idle pause; on the phone, going
      // to the background closes it.
      if (!_phone && s == AppLifecycle::State::inactive) _disarm();
      if (_phone && (s == AppLifecycle::State::hidden || s == AppLifecycle::State::paused)) _close();
    });
  }
  _waiting = _computeWaiting();
  if (!_spec) _loadSpec();
  _bumpIdle();
  // A popover has no entry animation: it is in place at once. The sheet
  // settles when its route's entry animation ends.
  QkRoute* route = nullptr;
  for (QWidget* w = parentWidget(); w && !route; w = w->parentWidget()) route = qobject_cast<QkRoute*>(w);
  if (!route || route->motion() == QkRoute::Motion::open) _settle();
  if (route) {
    connect(route, &QkRoute::motionChanged, this, [this](QkRoute::Motion m) { _onRoute(m); });
  }
  _frames.requestFrameCallback(_life.guard([this] { _opened(); }));
  qkFollowTexts(this, [this] { _render(); });
  _render();
}

ConfirmWindow::~ConfirmWindow() {
  // Ended first, so that guarded callbacks and coroutines holding a token see that the window is
  // gone before the rest is torn down.
  _life.end();
  // A new order that is still routed when the window goes is handed to followQuickOrder, so its
  // outcome is still reported. _follow() clears _followed on a final outcome, so a finished order
  // is not followed twice.
  if (_followed && _rootWindow && !_isClose() && _req.outbox) {
    const auto entry = _req.outbox->entry(*_followed);
    if (entry && entry->state == OutboxState::routed) {
      QPointer<QWidget> root = _rootWindow;
      QPointer<QWidget> texts = _textsHost;
      OrderOutbox* outbox = _req.outbox;
      const QString key = *_followed;
      const v0::SymbolBrief brief = _req.brief;
      Clock* clock = _req.clock;
      // Runs a frame later, when this window no longer exists, so it captures copies and no
      // `this`. The widgets are guarded by QPointer; the outbox and clock are plain pointers and
      // must still be alive in that frame.
      _frames.requestFrameCallback([root, texts, outbox, key, brief, clock] {
        if (root) followQuickOrder(texts ? texts.data() : root.data(), *outbox, key, brief, root, clock);
      });
    }
  }
  if (_unsubscribe) _unsubscribe();
  if (_actions.markClosed) _actions.markClosed();
}

const AppLocalizations& ConfirmWindow::_l() const { return textsAt(this); }
int64_t ConfirmWindow::_now() const { return _clock.monotonicUs(); }

int64_t ConfirmWindow::_volume() const { return _isClose() && _pos ? _pos->volume() : _req.volume; }

// The price is the one the deal would be made at: a buy pays the ask, and closing a sell position
// means buying back, so that shows the ask too.
bool ConfirmWindow::_showsAsk() const {
  if (_isClose()) return _pos && _pos->side() == v0::SIDE_SELL;
  return _req.side == v0::SIDE_BUY;
}

std::optional<int64_t> ConfirmWindow::livePrice() const {
  if (!_quote) return std::nullopt;
  return _showsAsk() ? _quote->ask : _quote->bid;
}

bool ConfirmWindow::_instant() const { return _spec && _spec->execution_mode() == "instant"; }
bool ConfirmWindow::_market() const { return _spec && _spec->execution_mode() == "market"; }
// In instant mode a new order shows the price it was pressed at until the press ends. Closes and
// other modes keep showing the live price, though the hold still stores its own.
bool ConfirmWindow::frozen() const { return _instant() && !_isClose() && _hold.has_value(); }

std::optional<int64_t> ConfirmWindow::shownPrice() const {
  if (frozen()) return _hold->price;
  return livePrice();
}

// A missing delay source counts as not delayed, and a missing policy as warnOnly. Closes and new
// orders have separate rules.
bool ConfirmWindow::_paused() const {
  const bool delayed = _req.pricesDelayed && _req.pricesDelayed->value();
  const PriceDelayPolicy policy = _req.policy ? _req.policy->value() : PriceDelayPolicy::warnOnly;
  return _isClose() ? closesPaused(delayed, policy) : newOrdersPaused(delayed, policy);
}

// The first match wins, so the order decides which reason is given: with the connection lost and
// the quote stale, the answer is notConnected. The quote is tested for null before its stale flag
// is read.
ConfirmWindow::Block ConfirmWindow::block() const {
  if (!connected(_req.session)) return Block::notConnected;
  if (_paused()) return Block::delayed;
  if (!_quote) return Block::noPrice;
  if (_quote->stale || _held) return Block::stale;
  if (_waiting) return Block::waiting;
  return Block::none;
}

// An empty _armedAtUs means not armed. The idle pause is not part of this test; the Enter handlers
// check _awake themselves.
bool ConfirmWindow::canPress() const {
  return _phase == Phase::ready && block() == Block::none && (!_choice || !_choice->error()) && _armedAtUs &&
         _now() >= *_armedAtUs;
}

// A minimum or step of zero or less is replaced by 1, so CloseAmount gets positive values for
// both.
CloseAmount ConfirmWindow::_amountFor(const v0::Position& p) const {
  return CloseAmount(p.volume(), _req.brief.min_volume() > 0 ? _req.brief.min_volume() : 1,
                     _req.brief.volume_step() > 0 ? _req.brief.volume_step() : 1);
}

// Prefers the profit from the live positions list, matched by id, and falls back to the figure in
// the last position message when the list is missing or lacks this position.
int64_t ConfirmWindow::_wholeProfitE8() const {
  if (!_pos) return 0;
  if (_req.position && _req.position->positions && _req.position->positions->value()) {
    for (const auto& d : _req.position->positions->value()->positions) {
      if (d && d->id() == _pos->position_id()) return d->profitE8;
    }
  }
  return _pos->profit();
}

QString ConfirmWindow::_priceName() const { return _showsAsk() ? _l().confirmAsk() : _l().confirmBid(); }
QString ConfirmWindow::_format(int64_t price) const { return formatScaledPrice(price, int(_req.brief.digits())); }

QString ConfirmWindow::sendLabel() const {
  if (_isClose() && _choice) return closeGoLabel(_l(), *_choice);
  const QString lots = formatLots(_volume());
  return _req.side == v0::SIDE_SELL ? _l().confirmSendSell(lots) : _l().confirmSendBuy(lots);
}

QWidget* ConfirmWindow::sendButton() const { return _sendFace; }

// ---- arming ----

void ConfirmWindow::_onRoute(QkRoute::Motion motion) {
  if (motion == QkRoute::Motion::open) _settle();
  else _cancelHold();
}

// Counts once: a second call would disarm a window that is already usable.
void ConfirmWindow::_settle() {
  if (_settled) return;
  _settled = true;
  _rearm();
}

// Disarms at once, then starts the delay in the next frame, so the time counts from when the new
// state could be drawn. A press in progress is lost. Before the window has settled this just
// clears, and _settle() calls it again.
void ConfirmWindow::_rearm() {
  _armedAtUs.reset();
  _hold.reset();
  if (!_settled) return;
  _frames.requestFrameCallback([this, life = _life.token()] {
    if (!life) return;
    _armedAtUs = _now() + std::chrono::duration_cast<std::chrono::microseconds>(kArmDelay).count();
    _render();
  });
}

void ConfirmWindow::_opened() {
  // Shown and laid out at its real width now: size it once more, so wrapped
  // lines settle before the send button can be pressed.
  _render();
  // The phone sets no focus here. On desktop the amount field gets it if that was asked for and
  // the position can be split; otherwise the send button does, so Enter works at once.
  if (!_phone) {
    if (_isClose() && _req.focusAmount && _choice && _choice->amount().canSplit() && _amountField) {
      _amountField->setFocus(Qt::OtherFocusReason);
    } else if (_sendFace) {
      _sendFace->setFocus(Qt::OtherFocusReason);
    }
  }
  const auto live = livePrice();
  // With no price yet nothing is said; the first tick then speaks through _priceMoved().
  if (!live) return;
  const QString symbol = QString::fromStdString(_req.brief.name());
  const QString text = _phone ? _l().confirmAnnouncePhone(sendLabel(), symbol, _priceName(), _format(*live))
                              : _l().confirmAnnounce(sendLabel(), symbol, _priceName(), _format(*live));
  _say(text, live);
}

// The time and price kept here are what _priceMoved() and spokenPrice() compare against, so window
// announcements should go through this method.
void ConfirmWindow::_say(const QString& text, std::optional<int64_t> price) {
  _lastAnnouncedUs = _now();
  _lastAnnouncedPrice = price;
  ConfirmAnnouncements::say(this, text);
}

void ConfirmWindow::_loadSpec() {
  if (!_req.specLoader) return;
  // The lambda captures nothing and takes everything as parameters, because a coroutine copies its
  // parameters into its frame, while captures would die with the temporary lambda at the first
  // suspension.
  [](ConfirmWindow* self, QkLifeToken life, SymbolSpecLoader loader, QString symbol,
     Observable<SessionStatePtr>* session) -> QCoro::Task<void> {
    try {
      v0::SymbolSpec spec = co_await loader(symbol);
      // Remembered before the life check, so a sheet that arrives after the window has gone still
      // serves the session. `self` may be used only after that check.
      if (session && session->value()) confirmRememberSpec(*session->value(), symbol, spec);
      if (!life) co_return;
      self->_spec = spec;
      self->_render();
    } catch (const std::exception& e) {
      // After a failure _spec stays empty, so both _instant() and _market() remain false.
      logLine(QStringLiteral("confirm window: no symbol sheet for %1: %2").arg(symbol, QString::fromUtf8(e.what())));
    }
  }(this, _life.token(), _req.specLoader, QString::fromStdString(_req.brief.name()), _req.session);
}

// ---- messages ----

void ConfirmWindow::_onMessage(const v0::ServerMessage& m) {
  if (_isClose() && m.has_position_update() && _pos &&
      m.position_update().position().position_id() == _pos->position_id()) {
    _onPosition(m.position_update().position());
    return;
  }
  if (!m.has_tick() || m.tick().symbol() != _req.brief.name()) return;
  const v0::Tick& t = m.tick();
  // The direction follows the bid even when the ask is shown. A bid going from 108512 to 108515
  // gives up; an equal bid keeps the last direction.
  if (_quote && t.bid() != _quote->bid) _tick = t.bid() > _quote->bid ? QkTick::up : QkTick::down;
  Quote q;
  q.symbol = QString::fromStdString(t.symbol());
  q.digits = int(_req.brief.digits());
  q.bid = t.bid();
  q.ask = t.ask();
  q.tsUs = t.ts_us();
  q.stale = t.stale();
  _quote = makeQuote(std::move(q));
  if (t.stale()) {
    _held = true;
    _heldForPause = false;
    _cancelHold();
  } else if (_held && !_paused() && connected(_req.session)) {
    _held = false;
    _heldForPause = false;
    _rearm();
  }
  _priceMoved();
  _render();
}

void ConfirmWindow::_priceMoved() {
  const auto price = shownPrice();
  // With a timer already running there is nothing to do, because the timer reads the price when it
  // fires. Prices in between are skipped.
  if (!price || price == _lastAnnouncedPrice || (_announceTimer && _announceTimer->isActive())) return;
  const int64_t gapUs = std::chrono::duration_cast<std::chrono::microseconds>(kAnnounceGap).count();
  // Nothing announced yet counts as a full gap, so the first price is spoken at once.
  const int64_t elapsed = _lastAnnouncedUs ? _now() - *_lastAnnouncedUs : gapUs;
  if (elapsed < gapUs) {
    if (!_announceTimer) {
      _announceTimer = _clock.createTimer(this);
      connect(_announceTimer.get(), &Timer::timeout, this, [this] {
        const auto p = shownPrice();
        if (p && p != _lastAnnouncedPrice) _speakPrice(*p);
      });
    }
    // Waits for the rest of the gap, turned from microseconds into milliseconds. With a gap of 5 s
    // and 3.2 s elapsed, (5000000 - 3200000) / 1000 gives 1800 ms.
    _announceTimer->start(std::chrono::milliseconds((gapUs - elapsed) / 1000));
    return;
  }
  _speakPrice(*price);
}

void ConfirmWindow::_speakPrice(int64_t price) {
  _say(_l().confirmHint(_priceName(), _format(price)), price);
}

void ConfirmWindow::_onPosition(const v0::Position& p) {
  // Once a close has been sent, the outbox decides the outcome, so position updates are left alone
  // from then on.
  if (_phase != Phase::ready) return;
  auto next = std::make_shared<const v0::Position>(p);
  if (p.closed()) {
    if (_amountField) _amountField->clearFocus();
    _pos = next;
    _phase = Phase::gone;
    _message = closeGoneSentence(_l(), p.close_reason(), PublicDemoScope::isOn(this));
    _render();
    return;
  }
  const bool changed = !_pos || _pos->volume() != p.volume();
  _pos = next;
  if (changed && _choice) {
    // The reset comes before _syncAmount(true), which reads the choice. Forcing replaces even text
    // being typed, as it was meant for the old volume, and re-arming gives time to see the new
    // one.
    _choice->reset(_amountFor(p));
    _notice = _l().confirmVolumeChanged(formatLots(p.volume()));
    _rearm();
    _syncAmount(true);
  }
  _render();
}

// Losing the session sets the hold, but getting it back does not clear it: that takes a fresh tick
// in _onMessage().
void ConfirmWindow::_onSession() {
  if (!connected(_req.session)) {
    _held = true;
    _heldForPause = false;
    _cancelHold();
  }
  _onOutbox();
}

// The end of a delay does not lift the hold here either; the next fresh tick does.
void ConfirmWindow::_onDelayed() {
  if (_paused()) _waitForPause();
  _render();
}

void ConfirmWindow::_onPolicy() {
  if (_paused()) {
    _waitForPause();
  } else if (_held && _heldForPause && _req.pricesDelayed && _req.pricesDelayed->value() &&
             connected(_req.session)) {
    _held = false;
    _heldForPause = false;
    _rearm();
  }
  _render();
}

void ConfirmWindow::_waitForPause() {
  // Marked as a pause hold only if nothing held the window before. Otherwise a later change of
  // policy could release a hold that needs a fresh quote.
  if (!_held) _heldForPause = true;
  _held = true;
  _cancelHold();
}

// Applies to new orders: while the outbox has an open one for the same symbol, block() reports
// waiting. The session value may be dereferenced because connected() was checked first.
bool ConfirmWindow::_computeWaiting() const {
  if (_isClose() || _phase != Phase::ready || !connected(_req.session) || !_req.outbox) return false;
  return openNewOrderFor(*_req.outbox, *_req.session->value(), QString::fromStdString(_req.brief.name())).has_value();
}

void ConfirmWindow::_onOutbox() {
  if (_closed) return;
  const bool was = _waiting;
  _waiting = _computeWaiting();
  // When the earlier order is out of the way the button would become usable at once, so the delay
  // starts again.
  if (was && !_waiting) _rearm();
  _follow();
  // Asked a second time because _follow() may have closed the window.
  if (!_closed) _render();
}

// ---- sending and following ----

void ConfirmWindow::_send(int64_t price) {
  if (_phase != Phase::ready || _closed || !_req.outbox) return;
  // Set before any suspension, so a second press finds the phase changed and is turned away.
  _phase = Phase::sending;
  _message.reset();
  _tip.reset();
  _tradingDisabled = false;
  _notice.reset();
  _hold.reset();
  if (_idleTimer) _idleTimer->stop();
  v0::ClosePosition close;
  if (_isClose() && _choice) {
    // Typed text must be committed before the volumes are read. The sent and held volumes are kept
    // for the toast, and the held volume also goes out as the expected one.
    _choice->commitTyped();
    if (_amountField) _amountField->clearFocus();
    _sentAmount = _choice->volume();
    _heldAtSend = _choice->amount().held();
    close.set_position_id(_pos ? _pos->position_id() : 0);
    close.set_volume(_choice->volumeToSend());
    close.set_expected_volume(_choice->amount().held());
  }
  _render();
  // Works on its own copies of the request and the close message, since the window may go while
  // the order is being stored.
  [](ConfirmWindow* self, QkLifeToken life, ConfirmRequest req, bool isClose, v0::ClosePosition close,
     int64_t price) -> QCoro::Task<void> {
    try {
      OutboxEntry entry;
      if (isClose) {
        if (req.submitClose) {
          entry = co_await req.submitClose(close);
        } else {
          entry = co_await req.outbox->submitClose(close);
        }
      } else {
        entry = co_await sendQuickOrder(*req.outbox, price, req.side, QString::fromStdString(req.brief.name()),
                                        req.volume);
      }
      // A window that has closed does not stop the order; it is just no longer followed from here.
      if (!life || self->_closed) co_return;
      self->_followed = entry.key;
      // Called directly, because the entry may have moved on before its key was known here, and
      // that change would have found nothing to follow.
      self->_onOutbox();
    } catch (const std::exception& e) {
      logLine(QStringLiteral("%1 (while storing a confirmed order)").arg(QString::fromUtf8(e.what())));
      if (!life || self->_closed) co_return;
      self->_phase = Phase::rejected;
      self->_tip.reset();
      self->_message = isClose ? self->_l().confirmCloseSaveFailed() : self->_l().quickCouldNotSave();
      self->_render();
    }
  }(this, _life.token(), _req, _isClose(), close, price);
}

// Brings the phase in line with the entry. _followed is cleared on a final outcome, so later
// outbox changes no longer touch the result shown.
void ConfirmWindow::_follow() {
  if (!_followed || !_req.outbox) return;
  const auto entry = _req.outbox->entry(*_followed);
  if (!entry) return;
  switch (_req.outbox->displayOf(*entry)) {
    case OutboxDisplay::sending: _phase = Phase::sending; break;
    case OutboxDisplay::checking: _phase = Phase::checking; break;
    case OutboxDisplay::statusUnknown: _phase = Phase::unknown; break;
    case OutboxDisplay::pendingConfirmation: _phase = Phase::pendingConfirmation; break;
    case OutboxDisplay::confirmed: {
      _followed.reset();
      // Confirmed does not have to mean filled: an order that ended unfilled is shown like a
      // rejection.
      if (endedUnfilled(*entry)) {
        _requotes = 0;
        _phase = Phase::rejected;
        _message = _rejectReason(*entry);
        _tip = _rejectTip(*entry);
        break;
      }
      if (_isClose()) _closeToast(*entry);
      // Copied to a local and called after _close(), so the callback runs with the window already
      // marked closed.
      auto filled = _actions.onFilled;
      _close();
      if (filled) filled(*entry);
      return;
    }
    case OutboxDisplay::rejected: {
      _followed.reset();
      const v0::RejectCode code = entry->report ? entry->report->reject_code()
                                  : entry->result ? entry->result->reject_code()
                                                  : v0::REJECT_CODE_NONE;
      // A requote on a new order sends the window back to ready, re-armed at the live price. Two
      // in a row bring _requotes to 2; any other rejection sets it back to 0. A close, or an entry
      // with an error code, takes the other branch.
      if (!_isClose() && code == v0::REJECT_CODE_REQUOTE && !entry->errorCode) {
        ++_requotes;
        _phase = Phase::ready;
        _rearm();
        _bumpIdle();
      } else {
        _requotes = 0;
        _phase = Phase::rejected;
        _message = _rejectReason(*entry);
        _tip = _rejectTip(*entry);
        _tradingDisabled = code == v0::REJECT_CODE_TRADING_DISABLED;
      }
      break;
    }
  }
}

QString ConfirmWindow::_rejectReason(const OutboxEntry& e) const {
  QString s;
  // An error code on the entry takes precedence over a reject code. Among reject codes the report
  // is asked first, then the result. _rejectTip() chooses in the same order, so sentence and tip
  // belong together.
  if (e.errorCode) {
    s = gatewayErrorSentence(_l(), *e.errorCode, e.errorMessage.value_or(QString()));
  } else {
    const v0::RejectCode code = e.report ? e.report->reject_code() : e.result ? e.result->reject_code()
                                                                               : v0::REJECT_CODE_NONE;
    s = rejectCodeSentence(_l(), code, PublicDemoScope::isOn(this));
  }
  return _isClose() ? s : _l().quickNotFilled(s);
}

std::optional<QString> ConfirmWindow::_rejectTip(const OutboxEntry& e) const {
  if (e.errorCode) return gatewayErrorTip(_l(), *e.errorCode, e.errorMessage.value_or(QString()));
  const v0::RejectCode code = e.report ? e.report->reject_code() : e.result ? e.result->reject_code()
                                                                             : v0::REJECT_CODE_NONE;
  return rejectCodeTip(_l(), code, PublicDemoScope::isOn(this));
}

void ConfirmWindow::_closeToast(const OutboxEntry& e) {
  if (!e.report) return;
  // A report with no filled volume counts as the whole amount sent. With 100 held and 40 filled,
  // 60 are left and shown as still open; with 100 filled, left is 0 and that part is omitted.
  const int64_t closed = e.report->filled_volume() > 0 ? e.report->filled_volume() : _sentAmount;
  const int64_t left = _heldAtSend - closed;
  QWidget* at = _textsHost ? _textsHost.data() : _rootWindow ? _rootWindow.data() : window();
  showCloseToast(at, _phone, _format(e.report->fill_price()),
                 left >= 1 ? std::optional<QString>(formatLots(left)) : std::nullopt,
                 QString::fromStdString(_req.brief.name()), formatLots(closed), _req.clock);
}

// ---- presses ----

// During a hold the button is where it was pressed: waking the window from
// its idle pause may move it under the pointer.
bool ConfirmWindow::_insideSend(const QPointF& global) const {
  if (_hold) return _hold->button.contains(global.toPoint());
  if (!_sendFace || !_sendFace->isVisible()) return false;
  const QRect r(_sendFace->mapToGlobal(QPoint(0, 0)), _sendFace->size());
  return r.contains(global.toPoint());
}

void ConfirmWindow::_down(const PressEvent& e) {
  // One press at a time: a second pointer is ignored while a hold exists.
  if (_hold || confirmIgnoredPointer(e) || !canPress() || !_inPlace()) return;
  const auto live = livePrice();
  if (!live) return;
  // The button as the pointer met it: a relayout during the press (waking
  // from the idle pause) must not count as the pointer leaving it.
  const QPoint origin = e.local.isNull() ? _sendFace->mapToGlobal(QPoint(0, 0)) : (e.position - e.local).toPoint();
  _hold = Hold{e.pointer, *live, QRect(origin, _sendFace->size())};
  _render();
}

void ConfirmWindow::_move(const PressEvent& e) {
  // Leaving the button ends the press for good; coming back does not restore it.
  if (_hold && _hold->pointer == e.pointer && !_insideSend(e.position)) _cancelHold();
}

void ConfirmWindow::_up(const PressEvent& e) {
  if (!_hold || _hold->pointer != e.pointer) return;
  // The price and the inside test both need the hold, so they are read before _cancelHold() clears
  // it. The order goes out at the price of the press, not of the release.
  const int64_t price = _hold->price;
  const bool inside = _insideSend(e.position);
  _cancelHold();
  // The phase and block are checked again because they may have changed during the press. The
  // arming time needs no check: _rearm() clears the hold, so such a press has already ended.
  if (inside && _phase == Phase::ready && block() == Block::none) _send(price);
}

void ConfirmWindow::_cancelHold() {
  if (!_hold) return;
  _hold.reset();
  _render();
}

void ConfirmWindow::_activate() {
  const auto live = livePrice();
  if (live && canPress()) _send(*live);
}

void ConfirmWindow::_close() {
  // Makes the close action run at most once, whichever of the paths gets here first.
  if (_closed) return;
  _closed = true;
  if (_actions.close) _actions.close();
}

void ConfirmWindow::_touched() {
  _bumpIdle();
  if (!_awake) {
    _awake = true;
    _render();
  }
}

void ConfirmWindow::_bumpIdle() {
  if (!_idleTimer) {
    _idleTimer = _clock.createTimer(this);
    connect(_idleTimer.get(), &Timer::timeout, this, [this] { _disarm(); });
  }
  _idleTimer->start(kIdle);
}

void ConfirmWindow::_disarm() {
  // Clears _awake and leaves the arming time as it is. While asleep, Enter does nothing until
  // _touched() wakes the window.
  if (_phone || _phase != Phase::ready || !_awake) return;
  _awake = false;
  _render();
}

// ---- keys ----

static bool isEnter(int key) { return key == Qt::Key_Return || key == Qt::Key_Enter; }

void ConfirmWindow::keyPressEvent(QKeyEvent* e) {
  QWidget* focus = QApplication::focusWidget();
  const bool ownFocus = focus == this || (focus && focus == _sendFace);
  if (e->key() == Qt::Key_Escape) {
    if (!e->isAutoRepeat()) _close();
    e->accept();
    return;
  }
  if (isEnter(e->key())) {
    // Enter belongs to the window only when the window itself or the send button has the focus;
    // otherwise it is passed on.
    if (!ownFocus) {
      e->ignore();
      return;
    }
    e->accept();
    // Key repeat is ignored, so an Enter still held down from before the window opened cannot
    // send. In the idle pause Enter is swallowed and does not wake the window.
    if (e->isAutoRepeat() || !_awake) return;
    const auto live = livePrice();
    if (canPress() && live) _send(*live);
    return;
  }
  // Space is swallowed, so it does not press the send button.
  if (e->key() == Qt::Key_Space && ownFocus) {
    e->accept();
    return;
  }
  if (!e->isAutoRepeat()) _bumpIdle();
  e->ignore();
}

// Swallows the releases that match the presses handled above, so that no parent acts on half a key
// stroke.
void ConfirmWindow::keyReleaseEvent(QKeyEvent* e) {
  QWidget* focus = QApplication::focusWidget();
  const bool ownFocus = focus == this || (focus && focus == _sendFace);
  if (e->key() == Qt::Key_Escape || (ownFocus && (isEnter(e->key()) || e->key() == Qt::Key_Space))) {
    e->accept();
    return;
  }
  e->ignore();
}

// True means the field does not get the key. Up and Down are taken even when the position cannot
// be split; Escape is let through, so that it can reach keyPressEvent() and close the window.
bool ConfirmWindow::_onAmountKey(QKeyEvent* e) {
  const bool split = _choice && _choice->amount().canSplit();
  if (e->key() == Qt::Key_Up || e->key() == Qt::Key_Down) {
    if (split) {
      const bool up = e->key() == Qt::Key_Up;
      _amount([up](CloseChoice& c) { up ? c.increment() : c.decrement(); });
    }
    return true;
  }
  if (isEnter(e->key())) {
    if (!e->isAutoRepeat() && _awake) {
      const auto live = livePrice();
      if (canPress() && live) _send(*live);
    }
    return true;
  }
  if (e->key() == Qt::Key_Escape) return false;
  _bumpIdle();
  return false;
}

bool ConfirmWindow::eventFilter(QObject* o, QEvent* e) {
  if (o == _amountField) {
    if (e->type() == QEvent::KeyPress) return _onAmountKey(static_cast<QKeyEvent*>(e));
    if (e->type() == QEvent::FocusIn) {
      // Queued, because the click that gives the focus goes on to place the cursor and would undo
      // a selection made now. The field may be gone by then, hence the QPointer.
      QMetaObject::invokeMethod(
          _amountField, [f = QPointer<QLineEdit>(_amountField)] { if (f) f->selectAll(); }, Qt::QueuedConnection);
    } else if (e->type() == QEvent::FocusOut && _choice) {
      _choice->commitTyped();
      _syncAmount();
      _render();
    }
  }
  if (e->type() == QEvent::MouseButtonPress || e->type() == QEvent::TouchBegin) {
    auto* w = qobject_cast<QWidget*>(o);
    // The filter sits on the whole application, so presses outside this window are sorted out
    // here.
    if (w && (w == this || isAncestorOf(w))) {
      // Waking keeps the pause line until the press ends, so that nothing
      // moves under the pointer before its release.
      if (!_awake) _keepPauseLine = true;
      _touched();
    }
  }
  if ((e->type() == QEvent::MouseButtonRelease || e->type() == QEvent::TouchEnd) && _keepPauseLine) {
    // Queued so that the release reaches the button first; the pause line goes, and the layout
    // moves, only after that.
    QMetaObject::invokeMethod(
        this,
        [this, life = _life.token()] {
          if (!life || !_keepPauseLine) return;
          _keepPauseLine = false;
          _render();
        },
        Qt::QueuedConnection);
  }
  if (o == _sendFace && (e->type() == QEvent::FocusIn || e->type() == QEvent::FocusOut)) _sendFace->update();
  return false;
}

void ConfirmWindow::showEvent(QShowEvent*) {
  // Kept for later, when the window may have left its parents: the destructor and the close toast
  // need a place to show their messages.
  _rootWindow = window();
  if (QWidget* host = LocalizationScope::hostOf(this)) _textsHost = host;
  qApp->removeEventFilter(this);
  qApp->installEventFilter(this);
}

// ---- amount ----

void ConfirmWindow::_amount(const std::function<void(CloseChoice&)>& change) {
  // Once an order has been sent its amount is fixed, so changes are dropped outside the ready
  // phase.
  if (!_choice || _phase != Phase::ready) return;
  change(*_choice);
  _notice.reset();
  _syncAmount(true);
  _render();
  _touched();
}

void ConfirmWindow::_syncAmount(bool force) {
  if (!_choice || !_amountField) return;
  // Text being edited is not overwritten unless the caller forces it, as the steps of _amount()
  // and a changed position do.
  if (_amountField->hasFocus() && !force) return;
  const QString text = _choice->typed().value_or(formatLots(_choice->volume()));
  // Keeps setText() from being reported as a change of the text by the user.
  const QSignalBlocker block(_amountField);
  _amountField->setText(text);
  if (_amountField->hasFocus()) _amountField->selectAll();
  else _amountField->setCursorPosition(int(text.size()));
}

void ConfirmWindow::_onAmountTyped(const QString& text) {
  if (!_choice) return;
  // The field is not written back here, so the cursor stays where the user is typing. An amount
  // with an error stays in the choice and makes canPress() false.
  _choice->type(text);
  _notice.reset();
  _render();
  _touched();
}

}  // namespace qk
