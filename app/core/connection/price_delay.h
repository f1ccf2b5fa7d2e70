#pragma once

// Delayed prices: the guard that raises the flag when ticks keep arriving
// more than 1 s behind the gateway's clock, the 30 s limit on a raised
// flag, and what the account allows meanwhile.

#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "core/observable.h"

namespace qk {

class AppLocalizations;
class Clock;
class ServerClock;
class Timer;

class PriceDelayGuard {
 public:
  explicit PriceDelayGuard(const Clock& clock);

  // For every tick whose lag is known.
  void onPrice(int64_t lagUs);
  // The same with the monotonic time already read (the busy tick path).
  void onPriceAt(int64_t lagUs, int64_t monotonicUs);
  // For every heartbeat and server-time message whose lag is known.
  void onCaughtUp(int64_t lagUs);
  void reset();

  Observable<bool>& delayed() { return _delayed; }
  const Observable<bool>& delayed() const { return _delayed; }

 private:
  const Clock& _clock;
  Observable<bool> _delayed{false};
  std::optional<int64_t> _laggingSince;
};

// Feeding the guard from the session: a tick's gateway timestamp, and a
// heartbeat's or server time's timestamp (lag measured with the clock as it
// was before this message's own sample, then the sample is taken).
void _tickLag(const ServerClock& clock, PriceDelayGuard& guard, int64_t gwTsUs);
void _tickLagAt(const ServerClock& clock, PriceDelayGuard& guard, int64_t gwTsUs, int64_t monotonicUs);
void _caughtUp(ServerClock& clock, PriceDelayGuard& guard, int64_t tsUs);

// Drops the socket when the flag stays raised for 30 s.
class PricesDelayedLimit {
 public:
  using LoseSocket = std::function<void(const QString& reason)>;
  PricesDelayedLimit(PriceDelayGuard& guard, Clock& clock, LoseSocket loseSocket);
  ~PricesDelayedLimit();
  PricesDelayedLimit(const PricesDelayedLimit&) = delete;
  PricesDelayedLimit& operator=(const PricesDelayedLimit&) = delete;

  bool armed() const;

 private:
  void _onPricesDelayed();
  PriceDelayGuard& _guard;
  LoseSocket _loseSocket;
  std::unique_ptr<Timer> _timer;
  QMetaObject::Connection _listening;
};

// What the account allows while prices are delayed.
enum class PriceDelayPolicy { warnOnly = 0, pauseNewOrders = 1, pauseAll = 2 };

QString toString(PriceDelayPolicy policy);  // "PriceDelayPolicy.warnOnly"
bool newOrdersPaused(bool delayed, PriceDelayPolicy policy);
bool closesPaused(bool delayed, PriceDelayPolicy policy);

// Short text for banners and disabled buttons. The catalogue gives the
// Traditional Chinese form only for its Traditional Chinese localization.
QString pricesDelayedReason(const AppLocalizations& l10n, PriceDelayPolicy policy);
// The longer explanation.
QString pricesDelayedBody(const AppLocalizations& l10n, PriceDelayPolicy policy);

}  // namespace qk
