/*
 * Turns the lag of single ticks into one observable flag and acts on it. Late ticks must span a
 * minimum time before the guard raises the flag, and one timely tick, heartbeat or server time
 * clears it. PricesDelayedLimit watches that flag and runs a timer while it is raised; the
 * functions at the end map flag and policy to what is paused and which text is shown.
 */
#include "core/connection/price_delay.h"

#include "core/clock.h"
#include "core/connection/server_clock.h"
#include "l10n/app_localizations.h"

namespace qk {

namespace {
constexpr int64_t kLateUs = 1'000'000;
constexpr int64_t kRaiseAfterUs = 2'000'000;
constexpr auto kDropAfter = std::chrono::seconds(30);
}  // namespace

PriceDelayGuard::PriceDelayGuard(const Clock& clock) : _clock(clock) {}

void PriceDelayGuard::onPrice(int64_t lagUs) {
  // Tested before the clock is read, so a timely tick costs no clock call.
  if (lagUs <= kLateUs) {
    reset();
    return;
  }
  onPriceAt(lagUs, _clock.monotonicUs());
}

void PriceDelayGuard::onPriceAt(int64_t lagUs, int64_t t) {
  if (lagUs <= kLateUs) {
    reset();
    return;
  }
  // Only the first late tick sets the start. With late ticks at 10.0 s, 11.5 s and 12.0 s the flag
  // rises at the third, 2 s after the first.
  if (!_laggingSince) _laggingSince = t;
  if (t - *_laggingSince >= kRaiseAfterUs) _delayed.set(true);
}

// Can end a late span but never starts or extends one: a larger lag changes nothing here.
void PriceDelayGuard::onCaughtUp(int64_t lagUs) {
  if (lagUs <= kLateUs) reset();
}

void PriceDelayGuard::reset() {
  _laggingSince.reset();
  _delayed.set(false);
}

void _tickLag(const ServerClock& clock, PriceDelayGuard& guard, int64_t gwTsUs) {
  // Without a known lag the guard keeps its state.
  if (const auto lag = clock._lagUs(gwTsUs)) guard.onPrice(*lag);
}

void _tickLagAt(const ServerClock& clock, PriceDelayGuard& guard, int64_t gwTsUs, int64_t monotonicUs) {
  if (const auto lag = clock._lagUsAt(gwTsUs, monotonicUs)) guard.onPriceAt(*lag, monotonicUs);
}

void _caughtUp(ServerClock& clock, PriceDelayGuard& guard, int64_t tsUs) {
  if (const auto lag = clock._lagUs(tsUs)) guard.onCaughtUp(*lag);
  clock.sync(tsUs);
}

PricesDelayedLimit::PricesDelayedLimit(PriceDelayGuard& guard, Clock& clock, LoseSocket loseSocket)
    : _guard(guard), _loseSocket(std::move(loseSocket)), _timer(clock.createTimer()) {
  _timer->setSingleShot(true);
  QObject::connect(_timer.get(), &Timer::timeout, _timer.get(), [this] {
    if (_loseSocket) _loseSocket(QStringLiteral("prices delayed for 30 s"));
  });
  _listening = QObject::connect(&_guard.delayed(), &ObservableBase::changed, _timer.get(),
                                [this] { _onPricesDelayed(); });
  // The flag may already be up when the limit is created, and no change would then announce it.
  if (_guard.delayed().value()) _onPricesDelayed();
}

PricesDelayedLimit::~PricesDelayedLimit() {
  QObject::disconnect(_listening);
  _timer->stop();
}

bool PricesDelayedLimit::armed() const { return _timer->isActive(); }

void PricesDelayedLimit::_onPricesDelayed() {
  // Each change starts from a stopped timer, so a flag that drops and rises again gets the full 30
  // s.
  _timer->stop();
  if (_guard.delayed().value()) _timer->start(kDropAfter);
}

QString toString(PriceDelayPolicy policy) {
  switch (policy) {
    case PriceDelayPolicy::warnOnly: return QStringLiteral("PriceDelayPolicy.warnOnly");
    case PriceDelayPolicy::pauseNewOrders: return QStringLiteral("PriceDelayPolicy.pauseNewOrders");
    case PriceDelayPolicy::pauseAll: return QStringLiteral("PriceDelayPolicy.pauseAll");
  }
  return {};
}

bool newOrdersPaused(bool delayed, PriceDelayPolicy policy) {
  return delayed && policy != PriceDelayPolicy::warnOnly;
}

bool closesPaused(bool delayed, PriceDelayPolicy policy) {
  return delayed && policy == PriceDelayPolicy::pauseAll;
}

QString pricesDelayedReason(const AppLocalizations& l10n, PriceDelayPolicy policy) {
  switch (policy) {
    case PriceDelayPolicy::pauseAll: return l10n.pricesDelayedReasonPauseAll();
    case PriceDelayPolicy::pauseNewOrders: return l10n.pricesDelayedReasonPauseNewOrders();
    // Leaves the switch for the shared return below, which also serves a value outside the enum.
    case PriceDelayPolicy::warnOnly: break;
  }
  return l10n.pricesDelayedReasonWarnOnly();
}

QString pricesDelayedBody(const AppLocalizations& l10n, PriceDelayPolicy policy) {
  switch (policy) {
    case PriceDelayPolicy::pauseAll: return l10n.pricesDelayedBodyPauseAll();
    case PriceDelayPolicy::pauseNewOrders: return l10n.pricesDelayedBodyPauseNewOrders();
    case PriceDelayPolicy::warnOnly: break;
  }
  return l10n.pricesDelayedBodyWarnOnly();
}

}  // namespace qk
