#pragma once

// The one app-wide model of the market watch list: which symbols the panel
// shows, in which order, which are favourites and which are hidden, for
// every server and account. Until the account's stored list has been read it
// can show a provisional list from the quote cache. Every change is written
// to watchlist.sqlite in order; failures are only logged. Account 0 lives in
// memory only.

#include <QHash>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>
#include <qcoro/qcorotask.h>

#include "core/connection/session_state.h"
#include "core/observable.h"
#include "core/quote_cache_db.h"
#include "market/watchlist_db.h"
#include "market/write_chain.h"
#include "qk/v0/market.pb.h"
#include "qk_ui/components/qk_lifetime.h"

namespace qk {

class Clock;
class QuoteCache;

using SymbolBriefs = std::vector<v0::SymbolBrief>;
using SymbolBriefsPtr = std::shared_ptr<const SymbolBriefs>;
// Symbols the open positions and pending orders need.
using KeepFunction = std::function<std::set<QString>()>;
using WatchlistDbOpener = std::function<QCoro::Task<std::shared_ptr<WatchlistDb>>()>;

struct WatchlistInputs {
  Observable<SessionStatePtr>* sessionState = nullptr;  // required
  QuoteCache* quoteCache = nullptr;                     // may be null
  std::function<QString()> serverKey;
  KeepFunction keep;                      // empty: nothing kept
  ObservableBase* keepChanged = nullptr;  // may be null
  WatchlistDbOpener openDatabase = &WatchlistDb::openDefault;
  Clock* clock = nullptr;  // null: the system clock
};

// The symbols whose name or description contains the trimmed, lower-cased
// query, in their order; a copy for an empty query.
SymbolBriefs filterSymbols(const QString& query, const SymbolBriefs& symbols);

class Watchlist : public QObject {
  Q_OBJECT
 public:
  explicit Watchlist(WatchlistInputs inputs, QObject* parent = nullptr);
  ~Watchlist() override;

  // ---- reading ----
  const SymbolBriefs& rows();
  // The rows as a shared list (the connection's own list while no saved
  // order applies) and their names; both made once per change.
  SymbolBriefsPtr rowsPtr();
  const std::vector<QString>& rowNames();
  // The connection's symbol list as last given, and its entry of a name
  // (the first of that name; null when not listed).
  const SymbolBriefsPtr& allowed() const { return _allowed; }
  const v0::SymbolBrief* allowedNamed(const QString& name) const { return _allowedNamed(name); }
  // Goes up with every change of the rows.
  uint64_t rowsGeneration() const { return _rowsGeneration; }
  bool isFavourite(const QString& symbol) const;
  int favouriteCount();
  SymbolBriefs hiddenRows() const;
  SymbolBriefs addable();
  SymbolBriefs provisionalSymbols() const;
  bool ready() const;
  bool showingProvisional() const;
  // The account's saved list (null: the default order). Compare by identity.
  SavedWatchlistPtr saved() const;
  std::optional<int64_t> account() const { return _account; }
  bool hasProvisional() const { return _provisional.has_value(); }
  std::set<QString> keep() const { return _in.keep ? _in.keep() : std::set<QString>(); }
  ObservableBase* keepChanged() const { return _in.keepChanged; }

  // ---- changing (nothing happens unless the list can change) ----
  void move(int from, int to);
  bool setOrder(const std::vector<QString>& names);
  void add(const QString& symbol);
  void hide(const QString& symbol);
  void show(const QString& symbol);
  void toggleFavourite(const QString& symbol);
  void restore(SavedWatchlistPtr list);
  bool reset();

  // ---- other ----
  void setAllowed(SymbolBriefsPtr symbols);
  void dropProvisional();
  // Deletes the account's stored list for this server after earlier writes.
  QCoro::Task<void> forgetAccount(int64_t accountId);
  // Completes once every write queued so far has ended.
  QCoro::Task<void> writesDone() { return _chain.idle(); }
  void dispose();
  bool isDisposed() const { return _disposed; }

  struct DbHolder;

 signals:
  void changed();

 private:
  int64_t _key() const { return _account.value_or(0); }
  bool _canChange() const;
  SavedWatchlist _current() const;
  const v0::SymbolBrief* _allowedNamed(const QString& name) const;
  void _commit(SavedWatchlistPtr list);
  void _persist(int64_t accountId, SavedWatchlistPtr list);
  void _onState();
  QCoro::Task<void> _read(int64_t accountId);
  void _dropRows();

  WatchlistInputs _in;
  Clock* _clock;
  std::optional<int64_t> _account;
  std::map<int64_t, SavedWatchlistPtr> _saved;
  QSet<int64_t> _loaded;
  QSet<int64_t> _reading;
  // Accounts whose stored list could not be read: nothing is written for
  // them until a read succeeds.
  QSet<int64_t> _readFailed;
  SymbolBriefsPtr _allowed;
  QHash<QString, int> _allowedIndex;
  SymbolBriefsPtr _rows;
  std::optional<std::vector<QString>> _rowNames;
  uint64_t _rowsGeneration = 0;
  std::optional<CachedList> _provisional;
  std::shared_ptr<DbHolder> _db;
  WriteChain _chain;
  bool _disposed = false;
  QMetaObject::Connection _stateListener;
  // Last: ends before the other members go.
  QkLifetime _life;
};

}  // namespace qk
