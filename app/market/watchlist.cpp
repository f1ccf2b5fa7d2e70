/*
 * Keeps one symbol list per account and turns it into the rows to show. The connection supplies
 * the symbols through setAllowed(), the session state picks the account, and _read() fetches that
 * account's stored list. rowsPtr() merges these into a cached list that lasts until _dropRows().
 * An edit copies the current list, alters the copy and hands it to _commit(), which swaps it in,
 * emits changed() and queues the write. Edits are refused until the account's read has ended and
 * the connection has given symbols. Coroutines resume later, so they check the lifetime token
 * before touching members.
 */
#include "market/watchlist.h"

#include <QSet>

#include <string_view>

#include <algorithm>
#include <coroutine>
#include <exception>

#include "core/clock.h"
#include "core/log.h"
#include "core/quote_cache.h"

namespace qk {

// The database of the watchlist, opened once on first use and shared by the
// read and the write chain; a failed open is forgotten so the next use tries
// again. Write steps hold it rather than the watchlist.
struct Watchlist::DbHolder {
  // One attempt at opening. Everyone who asks while it runs waits on the same `done`, then looks
  // at `error` before using `db`.
  struct Opening {
    std::shared_ptr<AsyncDone> done = std::make_shared<AsyncDone>();
    std::shared_ptr<WatchlistDb> db;
    std::exception_ptr error;
  };
  WatchlistDbOpener opener;
  std::shared_ptr<Opening> opening;
  // Stays true after a failed attempt has been dropped, unlike `opening`; dispose() uses it to
  // tell whether there may be something to close.
  bool everStarted = false;
};

namespace {

using Holder = Watchlist::DbHolder;

// Takes both arguments by value because the caller drops the returned task: the coroutine's own
// copies keep the attempt alive until it ends.
QCoro::Task<void> runOpening(WatchlistDbOpener opener, std::shared_ptr<Holder::Opening> opening) {
  try {
    auto opened = opener();
    opening->db = co_await std::move(opened);
    // A null database becomes an error here, so a waiter that gets past the error check holds a
    // real one.
    if (!opening->db) throw std::runtime_error("no watchlist database");
  } catch (...) {
    opening->error = std::current_exception();
  }
  // Outside the try block, so waiters wake after a failure as well as after a success.
  opening->done->complete();
}

QCoro::Task<std::shared_ptr<WatchlistDb>> database(std::shared_ptr<Holder> holder) {
  if (!holder->opening) {
    holder->opening = std::make_shared<Holder::Opening>();
    holder->everStarted = true;
    runOpening(holder->opener, holder->opening);
  }
  // A local copy, since another waiter may reset holder->opening while this one is suspended.
  std::shared_ptr<Holder::Opening> opening = holder->opening;
  auto waiting = awaitDone(opening->done);
  co_await std::move(waiting);
  if (opening->error) {
    // Several waiters can see the same failure. The first clears the attempt; the comparison keeps
    // a later one from throwing away a new attempt begun in between.
    if (holder->opening == opening) holder->opening.reset();
    std::rethrow_exception(opening->error);
  }
  // A copy: QCoro's co_return moves from any non-const lvalue it is given.
  std::shared_ptr<WatchlistDb> db = opening->db;
  co_return db;
}

std::vector<QString> namesOf(const SymbolBriefs& briefs) {
  std::vector<QString> names;
  names.reserve(briefs.size());
  for (const auto& b : briefs) names.push_back(QString::fromStdString(b.name()));
  return names;
}

bool holds(const std::vector<QString>& names, const QString& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

namespace {

bool isAscii(std::string_view text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// `lowered` (ASCII, lower case) within ASCII `text`, ignoring case.
bool asciiContains(std::string_view text, std::string_view lowered) {
  if (lowered.size() > text.size()) return false;
  // The bound keeps text[i + k] inside the text. With "eurusd" (6) and "usd" (3), i runs from 0 to
  // 3 and matches at 3.
  for (size_t i = 0; i + lowered.size() <= text.size(); ++i) {
    size_t k = 0;
    while (k < lowered.size() && asciiLower(text[i + k]) == lowered[k]) ++k;
    if (k == lowered.size()) return true;
  }
  return false;
}

// Whether `text` (UTF-8) holds `q` (lower case) ignoring case, as
// QString::toLower() would find it; plain ASCII is compared without a copy.
bool containsLowered(const std::string& text, const QString& q, const std::optional<std::string>& asciiQ) {
  // Both sides must be ASCII. Some other characters lower to ASCII ones, such as the Kelvin sign
  // to "k", so such text takes the Qt path even for an ASCII query.
  if (asciiQ && isAscii(text)) return asciiContains(text, *asciiQ);
  return QString::fromStdString(text).toLower().contains(q);
}

}  // namespace

SymbolBriefs filterSymbols(const QString& query, const SymbolBriefs& symbols) {
  const QString q = query.trimmed().toLower();
  if (q.isEmpty()) return symbols;
  const QByteArray utf8 = q.toUtf8();
  std::optional<std::string> asciiQ;
  // Worked out once per query rather than per symbol; left empty when the query has other
  // characters, which sends each comparison through QString.
  if (isAscii(std::string_view(utf8.constData(), size_t(utf8.size())))) asciiQ = utf8.toStdString();
  SymbolBriefs out;
  for (const auto& s : symbols) {
    if (containsLowered(s.name(), q, asciiQ) || containsLowered(s.description(), q, asciiQ)) out.push_back(s);
  }
  return out;
}

Watchlist::Watchlist(WatchlistInputs inputs, QObject* parent)
    : QObject(parent),
      _in(std::move(inputs)),
      _clock(_in.clock ? _in.clock : &Clock::system()),
      _allowed(std::make_shared<const SymbolBriefs>()),
      _db(std::make_shared<DbHolder>()) {
  // Set before _onState() below, which may start a read at once and needs the opener.
  _db->opener = _in.openDatabase ? _in.openDatabase : WatchlistDbOpener(&WatchlistDb::openDefault);
  if (_in.sessionState) {
    _stateListener = connect(_in.sessionState, &ObservableBase::changed, this, [this] { _onState(); });
  }
  // The session may already be connected, in which case no signal would come for it.
  _onState();
  // With no account known yet, the cached rows are shown and that account's stored list is read
  // ahead. If the session then connects to the same account, _onState() finds the read done or
  // _read() finds it under way.
  if (_in.quoteCache && !_account) {
    const std::optional<CachedList>& last = _in.quoteCache->last();
    if (last && !last->rows.empty()) {
      _provisional = *last;
      _read(last->accountId);
    }
  }
}

Watchlist::~Watchlist() {
  dispose();
  // Ends the tokens held by suspended reads, so they return without touching the members.
  _life.end();
}

// ---- derived values ----

SavedWatchlistPtr Watchlist::saved() const {
  // Null has two sources, no entry yet or an entry that records "default order"; callers treat
  // both alike.
  auto it = _saved.find(_key());
  return it == _saved.end() ? nullptr : it->second;
}

// A failed read also puts the account in _loaded, so the list becomes editable then too, with its
// changes held in memory.
bool Watchlist::ready() const { return !_account || _loaded.contains(*_account); }

bool Watchlist::showingProvisional() const {
  if (!_provisional) return false;
  // The cached rows give way only when both the connection's symbols and the account's read are
  // there, in whichever order they arrive.
  return _allowed->empty() || !_account || !_loaded.contains(*_account);
}

bool Watchlist::_canChange() const { return !_disposed && ready() && !_allowed->empty(); }

// Without a saved list the connection's order is the starting point, so the first edit writes down
// every allowed name, not just the one touched.
SavedWatchlist Watchlist::_current() const {
  if (SavedWatchlistPtr s = saved()) return *s;
  SavedWatchlist list;
  list.symbols = namesOf(*_allowed);
  return list;
}

const v0::SymbolBrief* Watchlist::_allowedNamed(const QString& name) const {
  auto it = _allowedIndex.constFind(name);
  // The pointer reaches into _allowed; do not keep it across setAllowed().
  return it == _allowedIndex.constEnd() ? nullptr : &(*_allowed)[size_t(*it)];
}

// The reference may die with the next _dropRows(), which each commit calls; copy what is needed
// before changing the list.
const SymbolBriefs& Watchlist::rows() { return *rowsPtr(); }

const std::vector<QString>& Watchlist::rowNames() {
  if (!_rowNames) {
    const SymbolBriefsPtr rows = rowsPtr();
    std::vector<QString> names;
    names.reserve(rows->size());
    for (const auto& b : *rows) names.push_back(QString::fromStdString(b.name()));
    _rowNames = std::move(names);
  }
  return *_rowNames;
}

SymbolBriefsPtr Watchlist::rowsPtr() {
  if (_rows) return _rows;
  if (!showingProvisional() && !saved()) {
    // The connection's order: its own list, not a copy.
    _rows = _allowed;
    return _rows;
  }
  SymbolBriefs rows;
  if (showingProvisional()) {
    for (const CachedRow& r : _provisional->rows) {
      // Before the connection has given symbols the cached entries serve as they are. Afterwards
      // those no longer listed are left out and the rest use the connection's entry.
      if (_allowed->empty()) {
        rows.push_back(r.brief);
      } else if (const v0::SymbolBrief* b = _allowedNamed(QString::fromStdString(r.brief.name()))) {
        rows.push_back(*b);
      }
    }
  } else if (SavedWatchlistPtr s = saved()) {
    const std::set<QString> hidden(s->hidden.begin(), s->hidden.end());
    SymbolBriefs others;
    // Favourites come first, each group in saved order. Symbols A, B, C, D with C favourite and B
    // hidden give C, A, D. Names the connection does not list are skipped here but stay in the
    // saved list.
    for (const QString& name : s->symbols) {
      const v0::SymbolBrief* b = _allowedNamed(name);
      if (!b || hidden.count(name)) continue;
      (s->favourites.count(name) ? rows : others).push_back(*b);
    }
    rows.insert(rows.end(), others.begin(), others.end());
  }
  _rows = std::make_shared<const SymbolBriefs>(std::move(rows));
  return _rows;
}

bool Watchlist::isFavourite(const QString& symbol) const {
  SavedWatchlistPtr s = saved();
  return s && s->favourites.count(symbol);
}

// Counts visible rows only, so a hidden or unlisted favourite does not shift the offset move()
// takes from it.
int Watchlist::favouriteCount() {
  int n = 0;
  for (const auto& r : rows()) n += isFavourite(QString::fromStdString(r.name()));
  return n;
}

SymbolBriefs Watchlist::hiddenRows() const {
  SymbolBriefs out;
  SavedWatchlistPtr s = saved();
  if (!s) return out;
  for (const QString& name : s->hidden) {
    if (const v0::SymbolBrief* b = _allowedNamed(name)) out.push_back(*b);
  }
  return out;
}

SymbolBriefs Watchlist::addable() {
  SavedWatchlistPtr s = saved();
  // The connection's whole list is on show: nothing to add.
  if (!s && rowsPtr() == _allowed) return {};
  QSet<QString> taken;
  const std::vector<QString>& names = rowNames();
  taken.reserve(qsizetype(names.size()));
  for (const QString& n : names) taken.insert(n);
  // Hidden symbols are not offered as new; hiddenRows() returns them separately.
  if (s) taken.unite(QSet<QString>(s->hidden.begin(), s->hidden.end()));
  SymbolBriefs out;
  for (const auto& b : *_allowed) {
    if (!taken.contains(QString::fromStdString(b.name()))) out.push_back(b);
  }
  return out;
}

SymbolBriefs Watchlist::provisionalSymbols() const {
  SymbolBriefs out;
  if (!_provisional) return out;
  for (const CachedRow& r : _provisional->rows) out.push_back(r.brief);
  return out;
}

// ---- changes ----

void Watchlist::_dropRows() {
  _rows.reset();
  _rowNames.reset();
  // Lets a holder of older rows notice the change by comparing numbers.
  ++_rowsGeneration;
}

void Watchlist::_commit(SavedWatchlistPtr list) {
  // Taken before changed() is emitted, so the write goes to the account that was edited even if a
  // listener causes a switch.
  const int64_t key = _key();
  _saved[key] = list;
  _dropRows();
  emit changed();
  _persist(key, std::move(list));
}

void Watchlist::_persist(int64_t accountId, SavedWatchlistPtr list) {
  if (accountId == 0) return;
  // Writing now could replace a stored list that nobody has seen; _read() writes the change later
  // if it finds nothing stored.
  if (_readFailed.contains(accountId)) {
    logLine(QStringLiteral("watchlist: the stored list has not been read yet; the change is kept in memory"));
    return;
  }
  // Time and server are those of the change itself, not of the moment the queued step gets its
  // turn.
  const int64_t now = _clock->nowUs();
  const QString server = _in.serverKey ? _in.serverKey() : QString();
  std::shared_ptr<DbHolder> holder = _db;
  _chain.then([holder, accountId, list, now, server]() -> QCoro::Task<void> {
    try {
      auto opening = database(holder);
      std::shared_ptr<WatchlistDb> db = co_await std::move(opening);
      // A null list means the default order, kept as the absence of a stored row.
      if (list) {
        auto saving = db->save(accountId, *list, server, now);
        co_await std::move(saving);
      } else {
        auto forgetting = db->forget(server, accountId);
        co_await std::move(forgetting);
      }
    } catch (...) {
      logLine(QStringLiteral("watchlist: saving the list failed: ") + describeError(std::current_exception()));
    }
  });
}

void Watchlist::move(int from, int to) {
  if (!_canChange()) return;
  const SymbolBriefs& r = rows();
  if (from < 0 || size_t(from) >= r.size()) return;
  const QString s = QString::fromStdString(r[size_t(from)].name());
  const bool favourite = isFavourite(s);
  // Non-favourites start below the favourites, so `to` is turned into an index within the symbol's
  // own group.
  const int offset = favourite ? 0 : favouriteCount();
  std::vector<QString> group;
  for (const auto& b : rows()) {
    const QString name = QString::fromStdString(b.name());
    if (isFavourite(name) == favourite && name != s) group.push_back(name);
  }
  if (group.empty()) return;  // the group holds s alone
  // Rows A and B favourite, then C, D, E: move(2, 4) has offset 2 and group D, E, so `at` is 2 and
  // the group becomes D, E, C. A target in the other group is clamped to the nearest end.
  const int at = std::clamp(to - offset, 0, int(group.size()));
  group.insert(group.begin() + at, s);
  const SavedWatchlist current = _current();
  // The full order also holds hidden and unlisted names, so row numbers do not fit it. The symbol
  // is placed next to a neighbour from its group instead: with A, B, C, D and B hidden, move(0, 1)
  // puts A before D, giving B, C, A, D.
  std::vector<QString> order;
  for (const QString& n : current.symbols) {
    if (n != s) order.push_back(n);
  }
  const size_t pos = size_t(at);
  std::vector<QString>::iterator place;
  if (pos + 1 < group.size()) {
    place = std::find(order.begin(), order.end(), group[pos + 1]);
    if (place == order.end()) return;
  } else {
    // The symbol is last in its group, which has at least one other member, so pos - 1 is valid.
    place = std::find(order.begin(), order.end(), group[pos - 1]);
    if (place == order.end()) return;
    ++place;
  }
  order.insert(place, s);
  if (order == current.symbols) return;
  auto next = std::make_shared<SavedWatchlist>(current);
  next->symbols = std::move(order);
  _commit(std::move(next));
}

bool Watchlist::setOrder(const std::vector<QString>& names) {
  if (!_canChange()) return false;
  std::set<QString> rowNames;
  for (const auto& b : rows()) rowNames.insert(QString::fromStdString(b.name()));
  std::vector<QString> given;
  for (const QString& n : names) {
    if (rowNames.count(n)) given.push_back(n);
  }
  // Names that are not rows were dropped above; a list that leaves rows out is refused rather than
  // half applied.
  if (given.size() != rows().size()) return false;
  const SavedWatchlist current = _current();
  std::vector<QString> order = current.symbols;
  size_t next = 0;
  // Only slots held by visible rows are refilled; the others keep their place. With A, X, B, C
  // where X is hidden, the order C, A, B gives C, X, A, B.
  for (QString& slot : order) {
    if (rowNames.count(slot) && next < given.size()) slot = given[next++];
  }
  if (order == current.symbols) return true;
  auto list = std::make_shared<SavedWatchlist>(current);
  list->symbols = std::move(order);
  _commit(std::move(list));
  return true;
}

void Watchlist::add(const QString& symbol) {
  if (!_canChange() || !_allowedNamed(symbol)) return;
  const SavedWatchlist current = _current();
  // A hidden symbol still has its place in the order, so it is shown again there rather than
  // appended.
  if (holds(current.hidden, symbol)) {
    show(symbol);
    return;
  }
  if (holds(current.symbols, symbol)) return;
  auto list = std::make_shared<SavedWatchlist>(current);
  list->symbols.push_back(symbol);
  _commit(std::move(list));
}

void Watchlist::hide(const QString& symbol) {
  if (!_canChange()) return;
  const SavedWatchlist current = _current();
  if (!holds(current.symbols, symbol) || holds(current.hidden, symbol)) return;
  auto list = std::make_shared<SavedWatchlist>(current);
  // The name stays in `symbols` too, which is how show() can bring it back to the same position.
  list->hidden.push_back(symbol);
  _commit(std::move(list));
}

void Watchlist::show(const QString& symbol) {
  if (!_canChange()) return;
  const SavedWatchlist current = _current();
  if (!holds(current.hidden, symbol)) return;
  auto list = std::make_shared<SavedWatchlist>(current);
  list->hidden.erase(std::remove(list->hidden.begin(), list->hidden.end(), symbol), list->hidden.end());
  if (!holds(list->symbols, symbol)) list->symbols.push_back(symbol);
  _commit(std::move(list));
}

void Watchlist::toggleFavourite(const QString& symbol) {
  if (!_canChange()) return;
  const SavedWatchlist current = _current();
  if (!holds(current.symbols, symbol)) return;
  auto list = std::make_shared<SavedWatchlist>(current);
  // erase() returns 0 when the symbol was no favourite, and only then is it inserted. `symbols` is
  // untouched, so dropping the star returns the row to its former place.
  if (!list->favourites.erase(symbol)) list->favourites.insert(symbol);
  _commit(std::move(list));
}

void Watchlist::restore(SavedWatchlistPtr list) {
  if (!_canChange()) return;
  if (!list) {
    reset();
    return;
  }
  _commit(std::move(list));
}

// False means the list cannot be changed now; an account already on the default order gives true
// without a write.
bool Watchlist::reset() {
  if (_disposed || !ready() || _allowed->empty()) return false;
  if (!saved()) return true;
  const int64_t key = _key();
  _saved[key] = nullptr;
  _dropRows();
  emit changed();
  _persist(key, nullptr);
  return true;
}

// ---- other ----

void Watchlist::setAllowed(SymbolBriefsPtr symbols) {
  // Keeps _allowed non-null, which the rest of the class relies on when it dereferences it.
  if (!symbols) symbols = std::make_shared<const SymbolBriefs>();
  if (symbols == _allowed) return;
  _allowed = std::move(symbols);
  { _allowedIndex.clear();
  for (size_t i = 0; i < _allowed->size(); ++i) {
    const QString name = QString::fromStdString((*_allowed)[i].name());
    // The first entry of a repeated name wins.
    if (!_allowedIndex.contains(name)) _allowedIndex.insert(name, int(i));
  } }
  _dropRows();
  emit changed();
}

void Watchlist::dropProvisional() {
  if (!_provisional) return;
  _provisional.reset();
  _dropRows();
  emit changed();
}

void Watchlist::_onState() {
  if (_disposed || !_in.sessionState || !_in.sessionState->value()) return;
  const SessionState& s = *_in.sessionState->value();
  // Other states leave _account and the rows as they were, so a dropped connection does not empty
  // the list.
  if (!s.is(SessionState::Kind::connected)) return;
  const int64_t id = int64_t(s.accountId());
  if (_account == id) {
    // A read that failed is tried again at the next connected session.
    if (_readFailed.contains(id)) _read(id);
    return;
  }
  _account = id;
  _dropRows();
  // Cached rows of another account must not appear under this one.
  if (_provisional && _provisional->accountId != id) _provisional.reset();
  if (!_loaded.contains(id) || _readFailed.contains(id)) _read(id);
  emit changed();
}

QCoro::Task<void> Watchlist::_read(int64_t accountId) {
  if (accountId == 0) {
    // Nothing is stored for account 0, so it counts as loaded at once and can be edited.
    _loaded.insert(0);
    co_return;
  }
  if (_reading.contains(accountId)) co_return;
  _reading.insert(accountId);
  const QkLifeToken life = _life.token();
  std::shared_ptr<DbHolder> holder = _db;
  const QString server = _in.serverKey ? _in.serverKey() : QString();
  bool readOk = false;
  std::optional<SavedWatchlist> found;
  try {
    auto opening = database(holder);
    std::shared_ptr<WatchlistDb> db = co_await std::move(opening);
    // The token is tested first: _disposed is a member and may be read only while the watchlist
    // lives.
    if (!life || _disposed) co_return;
    auto loading = db->load(server, accountId);
    found = co_await std::move(loading);
    readOk = true;
  } catch (const WatchlistDecodeError&) {
    // A row that does not decode counts as no saved list.
    logLine(QStringLiteral("watchlist: reading the saved list failed: ") + describeError(std::current_exception()));
    // Counting this as a successful read keeps writing allowed, so the next change can replace the
    // row.
    readOk = true;
  } catch (...) {
    logLine(QStringLiteral("watchlist: reading the saved list failed: ") + describeError(std::current_exception()));
  }
  if (!life) co_return;
  _reading.remove(accountId);
  if (_disposed) co_return;
  // Done after a failure as well; otherwise the list would stay locked and the provisional rows
  // would remain.
  _loaded.insert(accountId);
  if (readOk) {
    const bool retried = _readFailed.remove(accountId);
    if (found) {
      _saved[accountId] = std::make_shared<const SavedWatchlist>(std::move(*found));
    } else if (!retried) {
      // First read with nothing stored: the default order. On a retry this is skipped, because it
      // would discard edits made since the failure.
      _saved[accountId] = nullptr;
    } else if (auto it = _saved.find(accountId); it != _saved.end() && it->second) {
      // Nothing was stored: the changes made meanwhile are written now.
      _persist(accountId, it->second);
    }
  } else {
    _readFailed.insert(accountId);
  }
  // A read for an account that is not current, such as the early one from the constructor, just
  // fills _saved.
  if (_account == accountId) {
    _dropRows();
    emit changed();
  }
}

QCoro::Task<void> Watchlist::forgetAccount(int64_t accountId) {
  // There is no row to delete, but the caller still gets a task that waits for the writes queued
  // before.
  if (accountId == 0) return _chain.idle();
  const QString server = _in.serverKey ? _in.serverKey() : QString();
  std::shared_ptr<DbHolder> holder = _db;
  return _chain.then([holder, server, accountId]() -> QCoro::Task<void> {
    try {
      auto opening = database(holder);
      std::shared_ptr<WatchlistDb> db = co_await std::move(opening);
      auto forgetting = db->forget(server, accountId);
      co_await std::move(forgetting);
    } catch (...) {
      logLine(QStringLiteral("watchlist: could not remove the deleted account's list: ") +
              describeError(std::current_exception()));
    }
  });
}

void Watchlist::dispose() {
  if (_disposed) return;
  // Set first, so edits, state changes and resumed reads stop before the close is queued behind
  // the writes already waiting.
  _disposed = true;
  disconnect(_stateListener);
  // Without this test, closing an unused watchlist would open the database just to close it.
  if (_db->everStarted) {
    std::shared_ptr<DbHolder> holder = _db;
    _chain.then([holder]() -> QCoro::Task<void> {
      try {
        auto opening = database(holder);
        std::shared_ptr<WatchlistDb> db = co_await std::move(opening);
        auto closing = db->close();
        co_await std::move(closing);
      } catch (...) {
        // Never opened: nothing to close.
      }
    });
  }
}

}  // namespace qk
