#pragma once

// The data side of the market watch panel: it owns the tick cache, the
// subscriptions and the message listener; follows the connection, the
// watchlist and the chosen columns; turns gateway messages into quotes, day
// statistics and specifications; works out which markets are open every
// 20 s; and feeds the quote cache so the next start shows the last prices
// at once. The panel widget reads everything here and rebuilds on
// `rebuild()`.

#include <QHash>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "core/observable.h"
#include "core/quote_cache.h"
#include "market/market_watch_columns_store.h"
#include "market/tick_cache.h"
#include "market/trading_sessions.h"
#include "market/watchlist.h"
#include "qk_ui/components/qk_lifetime.h"

namespace qk {

class AppLocalizations;

class AppLifecycle;
class Clock;
class Connection;
class FrameClock;
class MarketMessages;
class QuoteSubscriptions;
class Timer;

using MarketStates = QHash<QString, MarketState>;

struct MarketWatchStateInputs {
  Connection* connection = nullptr;            // required
  Watchlist* watchlist = nullptr;              // required
  MarketWatchColumnsStore* columns = nullptr;  // null: a store of its own in memory
  QuoteCache* quoteCache = nullptr;            // null: nothing is cached
  AppLifecycle* lifecycle = nullptr;           // null: AppLifecycle::current()
  FrameClock* frames = nullptr;                // null: FrameClock::instance()
  Clock* clock = nullptr;                      // null: the system clock
  // The information block's open flag of the layout; none counts as closed.
  std::optional<bool> infoOpen;
  // How market-state texts are placed in time (device local time by default).
  DisplayTime displayTime;
  // The catalogue in force for the session texts (English when none).
  std::function<const AppLocalizations&()> texts;
};

class MarketWatchScreenState : public QObject {
  Q_OBJECT
 public:
  explicit MarketWatchScreenState(MarketWatchStateInputs inputs, QObject* parent = nullptr);
  ~MarketWatchScreenState() override;

  Connection& connection() const { return *_in.connection; }
  Watchlist& watchlist() const { return *_in.watchlist; }
  MarketWatchColumnsStore& columnsStore() const { return *_columnsStore; }
  TickCache& tickCache() const { return *_cache; }
  QuoteSubscriptions& subscriptions() const { return *_subs; }

  SymbolBriefsPtr symbols() const { return _symbols; }
  // The symbol list when it is not empty, else the provisional rows.
  SymbolBriefsPtr drawnSymbols() const;
  const v0::SymbolBrief* briefOf(const QString& symbol) const;
  const v0::SymbolSpec* specOf(const QString& symbol) const;

  const std::optional<QString>& selected() const { return _selected; }
  void select(const QString& symbol);
  Observable<MarketStates>& marketStates() { return _marketStates; }
  const QHash<QString, QString>& closedUntilTexts() const { return _closedUntil; }
  std::optional<QString> closedTextOf(const QString& symbol) const;
  // The closed texts and market states again, in the language now in force.
  void refreshMarketTexts();
  bool pricesDelayed() const { return _delayed; }
  bool seeded() const { return _seeded; }
  std::optional<int64_t> newestTickUs() const { return _newestTickUs; }
  Observable<bool>& infoCollapsed() { return _infoCollapsed; }
  // A new open flag of the layout, when the shell gives one.
  void setInfoOpen(std::optional<bool> open);

  // A cached price shows for a listed row whose market is not marked closed.
  bool cachedRowShown();

  // The undo snapshots of the list toast; the toast is dismissed through
  // `undoDropped()` when the list or the columns move away from them.
  void setUndoList(std::optional<SavedWatchlistPtr> list) { _undoList = std::move(list); }
  void setUndoColumns(std::optional<MwColumns> columns) { _undoColumns = std::move(columns); }
  const std::optional<SavedWatchlistPtr>& undoList() const { return _undoList; }
  const std::optional<MwColumns>& undoColumns() const { return _undoColumns; }

  // What the quote cache would store now (none while it must not write).
  std::optional<QuoteSnapshot> cacheSnapshot() const;
  // The market states now, from the stored specifications.
  MarketStates marketStatesNow() const;
  QHash<QString, QString> closedNow() const;
  std::optional<QString> closedUntil(const QString& symbol) const;

  void requestSpec(const QString& symbol);
  void ensureSelection();
  void dispose();
  bool isDisposed() const { return _disposed; }

 signals:
  // The panel should rebuild.
  void rebuild();
  // The symbol list changed: drop remembered rows.
  void symbolListChanged();
  // The list toast must go (its undo no longer applies).
  void undoDropped();
  // A tick arrived with a newer time.
  void newestTickChanged();

 private:
  mutable SymbolBriefsPtr _provisionalDrawn;
  mutable uint64_t _provisionalGeneration = 0;
  void _onTick(const v0::Tick& tick);
  void _putDayStats(const v0::DayStats& stats);
  void _onSpec(const v0::SymbolSpec& spec);
  void _applyArrivedSpecs();
  void _onSessionState();
  void _onSymbolList();
  void _onWatchlist();
  void _onColumns();
  void _onLifecycle(int state);
  void _onHoursTick();
  void _seedCachedPrices();
  void _noteForCache();
  void _syncMarketStates();
  int _digitsFor(const QString& symbol) const;
  bool _rowsHold(const QString& symbol) const;
  std::optional<int64_t> _gatewayNowUs() const;

  MarketWatchStateInputs _in;
  std::unique_ptr<MarketWatchColumnsStore> _ownColumns;
  MarketWatchColumnsStore* _columnsStore = nullptr;
  TickCache* _cache = nullptr;
  QuoteSubscriptions* _subs = nullptr;
  MarketMessages* _messages = nullptr;
  SymbolBriefsPtr _symbols;
  // Used only when the watchlist holds another list than this one.
  mutable std::optional<QHash<QString, int>> _symbolIndex;
  bool _syncQueued = false;
  const v0::SymbolBrief* _listed(const QString& symbol) const;
  void _queueSync();
  std::optional<QString> _selected;
  Observable<MarketStates> _marketStates;
  QHash<QString, QString> _closedUntil;
  QSet<QString> _arrivedSpecs;  // symbol specs whose market state is not yet applied
  bool _statesQueued = false;
  bool _delayed = false;
  bool _seeded = false;
  std::optional<int64_t> _newestTickUs;
  Observable<bool> _infoCollapsed{true};
  std::optional<bool> _infoOpen;
  std::optional<SavedWatchlistPtr> _undoList;
  std::optional<MwColumns> _undoColumns;
  std::unique_ptr<Timer> _hours;
  QList<QMetaObject::Connection> _listeners;
  bool _disposed = false;
  // Last: ends before the other members go.
  QkLifetime _life;
};

}  // namespace qk
