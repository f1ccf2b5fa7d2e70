#pragma once

// The account's open positions and figures as the gateway reports them,
// with each position's profit worked out on this device from the latest
// prices of the tick stream.

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/observable.h"
#include "core/connection/message_channel.h"
#include "qk/v0/envelope.pb.h"
#include "qk_ui/components/qk_lifetime.h"
#include "trade/server_messages.h"

namespace qk {

class Connection;
class FrameClock;
class Timer;

enum class PositionsLoadState { loading, ready, error };

// One open position as shown: the gateway's record, the profit (money E8)
// and the close price of the latest quote (bid for a buy, ask for a sell;
// none without a price). The profit is worked out here at that price when
// the symbol is listed and its conversion rate held (`profitLive`);
// otherwise it is the gateway's last figure, which belongs to no price
// shown here.
struct DisplayPosition {
  std::shared_ptr<const v0::Position> position;
  int64_t profitE8 = 0;
  std::optional<int64_t> closePrice;
  bool profitLive = false;

  // The price the profit was worked out at, to show beside it: none while
  // the profit is the gateway's last known figure, so a moving price never
  // stands beside a profit that does not follow it.
  std::optional<int64_t> pricedAt() const { return profitLive ? closePrice : std::nullopt; }
  bool sameFigures(const DisplayPosition& o) const {
    return profitE8 == o.profitE8 && closePrice == o.closePrice && profitLive == o.profitLive;
  }

  QString symbol() const { return QString::fromStdString(position->symbol()); }
  uint64_t id() const { return position->position_id(); }
};
using DisplayPositionPtr = std::shared_ptr<const DisplayPosition>;

struct PositionsView {
  std::vector<DisplayPositionPtr> positions;  // by open time
  std::shared_ptr<const v0::AccountUpdate> account;
  PositionsLoadState state = PositionsLoadState::loading;
};
// Every publication is a new view; unchanged positions keep their records.
using PositionsViewPtr = std::shared_ptr<const PositionsView>;

using SymbolSet = std::set<QString>;

// What a symbol's money result needs beyond the prices: its digits and
// contract size and, when its quote currency is not the account currency,
// the rate of the conversion pair (bid + ask) with that pair's digits.
struct ProfitTerms {
  enum class Conversion { none, multiply, divide };
  uint32_t digits = 0;
  int64_t contractSize = 0;
  Conversion conversion = Conversion::none;
  int64_t rateSum = 0;  // bid + ask of the conversion pair
  uint32_t rateDigits = 0;
};

// (close − open) × contract size × volume × 10,000 / 10^digits, negated for
// a sell, then converted; every step in 128 bits, truncating. None when a
// step or the result leaves the 64-bit range, or the rate is 0.
std::optional<int64_t> profitWithTerms(const ProfitTerms& terms, v0::Side side, int64_t volumeUnits,
                                       int64_t openPrice, int64_t closePrice);

class PositionsStore : public QObject {
  Q_OBJECT
 public:
  // No snapshot this long after Connected: the load failed.
  static constexpr std::chrono::milliseconds kLoadLimit{10000};

  // `frames`: the frame service tick publications wait for (the program's
  // one when null).
  explicit PositionsStore(Connection& connection, FrameClock* frames = nullptr, QObject* parent = nullptr);
  ~PositionsStore() override;

  Observable<PositionsViewPtr>& view() { return _view; }
  // Changes only when the set of symbols in use changes.
  Observable<SymbolSet>& symbolsInUseNotifier() { return _inUse; }
  // The positions' symbols and, where the account currency differs from a
  // symbol's quote currency, each listed conversion pair.
  SymbolSet symbolsInUse() const { return _inUse.value(); }

  // The money result of such a trade in account-currency E8; none for an
  // unlisted symbol, an unknown account currency or no conversion rate.
  std::optional<int64_t> profitAtE8(const QString& symbol, v0::Side side, int64_t volumeUnits, int64_t openPrice,
                                    int64_t closePrice) const;
  std::optional<ProfitTerms> termsOf(const QString& symbol) const;
  // The last bid and ask of a symbol, from the tick stream.
  std::optional<std::pair<int64_t, int64_t>> quoteOf(const QString& symbol) const;

  // Clears a load error: loading again, waiting for a snapshot.
  void retry();
  void dispose();

  // Publications so far (all kinds) and those made for ticks.
  int64_t publications() const { return _publications; }
  int64_t tickPublications() const { return _tickPublications; }

 private:
  struct Listed {
    uint32_t digits = 0;
    int64_t contractSize = 0;
    QString quoteCurrency;
  };

  // What pricing a position of one symbol takes: its quote and, when its
  // money result can be worked out, the terms. One look-up serves every
  // position of the symbol within a pass.
  struct Pricing {
    std::optional<std::pair<int64_t, int64_t>> quote;
    std::optional<ProfitTerms> terms;
  };
  // By the symbol's wire name: a pass over thousands of positions makes a
  // text of each symbol once, not of each position.
  using PricingCache = std::unordered_map<std::string, Pricing>;

  void _onMessage(const ServerMessagePtr& message);
  // The positions are shared with the message, not copied.
  void _onSnapshot(const ServerMessagePtr& message);
  void _onPositionUpdate(const v0::Position& position);
  void _onTick(const v0::Tick& tick);
  void _onSession();
  void _onSymbols();
  void _onCurrency();
  void _armLoadTimer();
  void _onFrame();
  void _publish(bool forTicks = false);
  void _sort();
  void _reindex();
  void _recomputeAll();
  DisplayPositionPtr _shown(const std::shared_ptr<const v0::Position>& position) const;
  DisplayPositionPtr _shown(const std::shared_ptr<const v0::Position>& position, const Pricing& pricing) const;
  Pricing _pricingOf(const QString& symbol) const;
  const Pricing& _pricingOf(const std::string& symbol, PricingCache& cache) const;
  QString _currency() const;
  std::optional<QString> _pairOf(const QString& base, const QString& quote) const;

  Connection& _connection;
  FrameClock& _frames;
  Observable<PositionsViewPtr> _view;
  Observable<SymbolSet> _inUse;
  std::vector<DisplayPositionPtr> _list;
  std::shared_ptr<const v0::AccountUpdate> _account;
  PositionsLoadState _state = PositionsLoadState::loading;
  QHash<uint64_t, int> _indexOf;                       // position id → place in _list
  QHash<QString, std::vector<uint64_t>> _dependents;   // symbol → positions priced through it
  QHash<QString, Listed> _listed;
  QHash<QString, std::pair<int64_t, int64_t>> _quotes;
  QSet<QString> _dirty;
  bool _frameRequested = false;
  std::optional<uint64_t> _accountId;
  bool _snapshotThisSession = false;
  QString _sessionId;
  std::unique_ptr<Timer> _loadTimer;
  std::function<void()> _unsubscribe;
  QList<QMetaObject::Connection> _listeners;
  bool _disposed = false;
  int64_t _publications = 0;
  int64_t _tickPublications = 0;
  QkLifetime _life;
};

}  // namespace qk
