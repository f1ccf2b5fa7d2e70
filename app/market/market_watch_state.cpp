/*
 * Ties the connection, the watchlist and the column store together for one panel. Messages go into
 * the tick cache or the stored specs, and the widget hears of changes through rebuild(), the other
 * signals or an observable. Bursts are merged: subscription syncs and arrived specs each wait
 * behind a queued flag for one later pass. A snapshot of the shown rows goes back to the quote
 * cache, which supplies the first prices of the next start. dispose() ends it all, and queued
 * passes test its flag because they may run afterwards.
 */
#include "market/market_watch_state.h"
#include "l10n/texts_at.h"

#include <QLocale>
#include <QTimer>
#include <utility>

#include "core/clock.h"
#include "core/connection/connection.h"
#include "core/frame_clock.h"
#include "core/platform/app_lifecycle.h"
#include "core/quote_cache.h"
#include "market/later_turn.h"
#include "market/market_messages.h"
#include "market/quote_subscriptions.h"
#include "market/symbol_holds.h"

namespace qk {

namespace {

constexpr auto kHoursEvery = std::chrono::seconds(20);

bool connectedNow(const Connection& c) { return c.currentState().is(SessionState::Kind::connected); }

}  // namespace

MarketWatchScreenState::MarketWatchScreenState(MarketWatchStateInputs inputs, QObject* parent)
    : QObject(parent), _in(std::move(inputs)) {
  // Both the connection and the watchlist are dereferenced without a test, so the caller must set
  // them and keep them alive until dispose().
  Connection& c = *_in.connection;
  // Defaults are written back into _in, so later code can use the clock, displayTime and texts
  // without testing for null.
  if (!_in.clock) _in.clock = &Clock::system();
  if (!_in.frames) _in.frames = &FrameClock::instance();
  if (!_in.displayTime) _in.displayTime = &localDisplayTime;
  if (!_in.texts) _in.texts = []() -> const AppLocalizations& { return englishTexts(); };
  _cache = new TickCache(*_in.frames, this);
  // The selection is handed over as a function, so the subscriptions read the current _selected at
  // each call; it is still empty here.
  _subs = new QuoteSubscriptions(c, *_in.watchlist, [this] { return _selected; }, this);

  // 1-2: messages, then the day statistics the connection already holds.
  _messages = new MarketMessages(c,
                                 {.tick = [this](const v0::Tick& t) { _onTick(t); },
                                  .dayStats = [this](const v0::DayStats& d) { _putDayStats(d); },
                                  .symbolSpec = [this](const v0::SymbolSpec& s) { _onSpec(s); }},
                                 this);
  for (const auto& [symbol, stats] : c.dayStats()) _putDayStats(stats);

  // 3-5: symbol list, watchlist and columns.
  _symbols = c.symbols().value() ? c.symbols().value() : std::make_shared<const SymbolBriefs>();
  // _columnsStore only points at the store in use. _ownColumns owns one solely when none was
  // passed in, and dispose() ends that one alone.
  if (!_in.columns) {
    _ownColumns = MarketWatchColumnsStore::memory();
    _columnsStore = _ownColumns.get();
  } else {
    _columnsStore = _in.columns;
  }
  _listeners << connect(&_columnsStore->columns(), &ObservableBase::changed, this, [this] { _onColumns(); });
  // Done before the watchlist's changed signal is connected, so a change sent from here does not
  // run _onWatchlist on a half-built object.
  _in.watchlist->setAllowed(_symbols);
  _listeners << connect(_in.watchlist, &Watchlist::changed, this, [this] { _onWatchlist(); });

  // 6: holds and the keep set (the subscriptions part follows both).
  _subs->start();

  // 7-8: the connection's notifiers, then the session now.
  _listeners << connect(&c.symbols(), &ObservableBase::changed, this, [this] { _onSymbolList(); });
  _listeners << connect(&c.state(), &ObservableBase::changed, this, [this] { _onSessionState(); });
  _listeners << connect(&c.pricesDelayed(), &ObservableBase::changed, this, [this] {
    if (_disposed) return;
    _delayed = _in.connection->pricesDelayed().value();
    emit rebuild();
  });
  // The listeners above report only later changes, so the delayed flag and the session already in
  // place are applied by hand.
  _delayed = c.pricesDelayed().value();
  if (connectedNow(c))
    _cache->sessionStarted(int64_t(c.currentState().accountId()));
  else
    _cache->sessionLost();

  // 9-10: seeded prices and the quote cache.
  _seedCachedPrices();
  _cache->setFlushHook([this] { _noteForCache(); });

  // 11: leaving the foreground writes the cache at once.
  AppLifecycle* lifecycle = _in.lifecycle ? _in.lifecycle : AppLifecycle::current();
  if (lifecycle)
    _listeners << connect(lifecycle, &AppLifecycle::stateChanged, this,
                          [this](AppLifecycle::State s) { _onLifecycle(int(s)); });

  // 12, 14, 15.
  _infoOpen = _in.infoOpen;
  // An absent flag and false both give collapsed = true; only true opens the block.
  _infoCollapsed.set(!_in.infoOpen.value_or(false));
  ensureSelection();
  _hours = _in.clock->createTimer(this);
  _hours->setSingleShot(false);
  connect(_hours.get(), &Timer::timeout, this, [this] { _onHoursTick(); });
  _hours->start(kHoursEvery);
}

MarketWatchScreenState::~MarketWatchScreenState() { dispose(); }

// A second call returns at once, so an owner may dispose early and the destructor can still call
// this. The flag is set first, so handlers that test it do nothing while the parts stop, and the
// flush hook is cleared before the cache is disposed.
void MarketWatchScreenState::dispose() {
  if (_disposed) return;
  _disposed = true;
  for (const auto& l : _listeners) disconnect(l);
  _listeners.clear();
  if (_hours) _hours->stop();
  _cache->setFlushHook({});
  _subs->stop();
  _messages->stop();
  if (_ownColumns) _ownColumns->dispose();
  _cache->dispose();
}

SymbolBriefsPtr MarketWatchScreenState::drawnSymbols() const {
  // Only an empty symbol list leads to the provisional rows. The null test below covers the first
  // call, when the stored generation 0 could equal the watchlist's own.
  if (!_symbols->empty()) return _symbols;
  // The same list object until the watchlist changes, so what is measured
  // from it is not measured again.
  if (!_provisionalDrawn || _provisionalGeneration != _in.watchlist->rowsGeneration()) {
    _provisionalDrawn = std::make_shared<const SymbolBriefs>(_in.watchlist->provisionalSymbols());
    _provisionalGeneration = _in.watchlist->rowsGeneration();
  }
  return _provisionalDrawn;
}

// Returns a pointer into the current list, or null when the name is not in it; do not keep it past
// a change of the list.
const v0::SymbolBrief* MarketWatchScreenState::_listed(const QString& symbol) const {
  // The watchlist indexes the same list already.
  if (_in.watchlist->allowed() == _symbols) return _in.watchlist->allowedNamed(symbol);
  // Reached when the two lists differ, for example while symbolListChanged() is being handled:
  // _symbols is already new and the watchlist still has the old list.
  if (!_symbolIndex) {
    _symbolIndex.emplace();
    // Runs backwards because insert() replaces an earlier entry: with one name at positions 5 and
    // 2, 5 is stored first and 2 overwrites it, so the first match wins.
    for (int i = int(_symbols->size()) - 1; i >= 0; --i)
      _symbolIndex->insert(QString::fromStdString((*_symbols)[size_t(i)].name()), i);
  }
  auto it = _symbolIndex->constFind(symbol);
  return it == _symbolIndex->cend() ? nullptr : &(*_symbols)[size_t(*it)];
}

// Falls back to the watchlist's rows, so a provisional row is found even while the symbol list is
// empty.
const v0::SymbolBrief* MarketWatchScreenState::briefOf(const QString& symbol) const {
  if (const v0::SymbolBrief* b = _listed(symbol)) return b;
  for (const auto& row : _in.watchlist->rows())
    if (QString::fromStdString(row.name()) == symbol) return &row;
  return nullptr;
}

const v0::SymbolSpec* MarketWatchScreenState::specOf(const QString& symbol) const {
  const auto& specs = _subs->specs();
  auto it = specs.find(symbol);
  return it == specs.end() ? nullptr : &it->second;
}

int MarketWatchScreenState::_digitsFor(const QString& symbol) const {
  const v0::SymbolBrief* b = _listed(symbol);
  return b ? int(b->digits()) : 0;
}

void MarketWatchScreenState::_onTick(const v0::Tick& t) {
  const QString symbol = QString::fromStdString(t.symbol());
  Quote q;
  q.symbol = symbol;
  q.digits = _digitsFor(symbol);
  q.bid = t.bid();
  q.ask = t.ask();
  q.tsUs = t.ts_us();
  q.stale = t.stale();
  _cache->put(makeQuote(std::move(q)));
  // The newest time is shared by all symbols. Times 100, 90, 100, 110 all reach the cache, but
  // only the first 100 and 110 send the signal.
  if (!_newestTickUs || t.ts_us() > *_newestTickUs) {
    _newestTickUs = t.ts_us();
    emit newestTickChanged();
  }
}

void MarketWatchScreenState::_putDayStats(const v0::DayStats& d) {
  _cache->putDayStats(QString::fromStdString(d.symbol()), d.day_open(), d.day_high(), d.day_low());
}

void MarketWatchScreenState::_onSpec(const v0::SymbolSpec& spec) {
  if (_disposed) return;
  // Must come before closedUntil(), which looks the spec up in the store.
  _subs->storeSpec(spec);
  // Only this symbol's texts and state change: a long list's answers cost
  // one symbol each, and the 20-second tick refreshes them all.
  const QString name = QString::fromStdString(spec.name());
  if (auto text = closedUntil(name)) _closedUntil.insert(name, *text);
  else _closedUntil.remove(name);
  emit rebuild();
  _arrivedSpecs.insert(name);
  // The closed text is set at once, but market states wait: 500 specs in one turn collect in
  // _arrivedSpecs and cause one update of the observable.
  if (_statesQueued) return;
  _statesQueued = true;
  QTimer::singleShot(0, this, [this] {
    _statesQueued = false;
    _applyArrivedSpecs();
  });
}

void MarketWatchScreenState::_applyArrivedSpecs() {
  // The set is emptied before any work, so a spec that arrives while listeners react to the new
  // states starts a fresh batch.
  const QSet<QString> arrived = std::exchange(_arrivedSpecs, {});
  if (_disposed || arrived.isEmpty()) return;
  const auto now = _gatewayNowUs();
  // Without a server time no state can be worked out, so all are cleared instead of leaving old
  // ones on show.
  if (!now) {
    _marketStates.set({});
    return;
  }
  const AppLocalizations& texts = _in.texts();
  // Starts from the present states and touches only the arrived names; a spec without a state
  // removes its entry.
  MarketStates states = _marketStates.value();
  for (const QString& name : arrived) {
    const v0::SymbolSpec* spec = specOf(name);
    const auto state = spec ? marketStateAt(spec->sessions(), *now, _in.displayTime, texts) : std::nullopt;
    if (state) states.insert(name, *state);
    else states.remove(name);
  }
  _marketStates.set(std::move(states));
}

void MarketWatchScreenState::_onSessionState() {
  if (_disposed) return;
  Connection& c = *_in.connection;
  if (!connectedNow(c)) {
    _cache->sessionLost();
  } else {
    // The cache enters the new session, under its account id, before the subscriptions react to
    // it.
    _cache->sessionStarted(int64_t(c.currentState().accountId()));
    _subs->onSessionState();
  }
  emit rebuild();
}

void MarketWatchScreenState::_onSymbolList() {
  if (_disposed) return;
  auto next = _in.connection->symbols().value();
  _symbols = next ? next : std::make_shared<const SymbolBriefs>();
  // The index holds positions in the old list, so it must go before the next lookup.
  _symbolIndex.reset();
  // Sent before setAllowed(), so listeners drop remembered rows before the watchlist announces
  // changes of its own.
  emit symbolListChanged();
  _in.watchlist->setAllowed(_symbols);
  if (!_symbols->empty()) _cache->dropCached([this](const QString& s) { return _listed(s) != nullptr; });
  ensureSelection();
  emit rebuild();
  _queueSync();
  _noteForCache();
}

void MarketWatchScreenState::_onWatchlist() {
  if (_disposed) return;
  Watchlist& w = *_in.watchlist;
  // The undo stands only while the saved list equals its snapshot. Once it differs, the column
  // snapshot goes too.
  if (_undoList && w.saved() != *_undoList) {
    _undoList.reset();
    _undoColumns.reset();
    emit undoDropped();
  }
  // Seeded prices belong to the provisional rows, so they are dropped when those end; clearing
  // _seeded makes this happen once.
  if (_seeded && !w.hasProvisional()) {
    _seeded = false;
    _cache->dropCached();
  }
  _noteForCache();
  emit rebuild();
  if (!_selected || !_rowsHold(*_selected)) ensureSelection();
  _queueSync();
}

// After the change that asked for it, once however many asked: a new list
// of thousands is shown first and subscribed in the turn after.
void MarketWatchScreenState::_queueSync() {
  if (_syncQueued) return;
  _syncQueued = true;
  runInLaterTurn(this, [this] {
    // Cleared before the sync, so a change made during it can queue another turn.
    _syncQueued = false;
    if (!_disposed) _subs->syncSubscriptions();
  });
}

void MarketWatchScreenState::_onColumns() {
  if (_disposed) return;
  if (_undoColumns && _columnsStore->columns().value() != *_undoColumns) {
    _undoColumns.reset();
    emit undoDropped();
  }
  emit rebuild();
}

void MarketWatchScreenState::_onLifecycle(int state) {
  // Every state other than resumed flushes.
  if (state == int(AppLifecycle::State::resumed)) return;
  if (_in.quoteCache) _in.quoteCache->flush();
}

void MarketWatchScreenState::setInfoOpen(std::optional<bool> open) {
  // Follows the layout only when its flag really changes, so a repeated flag does not undo a
  // manual toggle. With _infoOpen false and the block collapsed, true equals collapsed and sets it
  // to false; if it is already expanded, nothing is set. An absent flag is just remembered.
  if (open && _infoOpen != open && *open == _infoCollapsed.value()) _infoCollapsed.set(!*open);
  _infoOpen = open;
}

void MarketWatchScreenState::select(const QString& symbol) {
  if (_selected != symbol) {
    _selected = symbol;
    emit rebuild();
  }
  // Asked for even when the selection stays the same; only the rebuild is skipped.
  _subs->requestSpec(symbol);
}

void MarketWatchScreenState::requestSpec(const QString& symbol) { _subs->requestSpec(symbol); }

void MarketWatchScreenState::ensureSelection() {
  const SymbolBriefs& rows = _in.watchlist->rows();
  // With no rows the old selection is kept, so _selected may name a symbol that has no row.
  if (rows.empty()) return;
  if (!_selected || !_rowsHold(*_selected)) {
    _selected = QString::fromStdString(rows.front().name());
    emit rebuild();
  }
  _subs->requestSpec(*_selected);
}

bool MarketWatchScreenState::_rowsHold(const QString& symbol) const {
  // Converted once here, so the loop compares standard strings without converting each row's name.
  const std::string name = symbol.toStdString();
  for (const auto& r : _in.watchlist->rows())
    if (r.name() == name) return true;
  return false;
}

void MarketWatchScreenState::_seedCachedPrices() {
  Watchlist& w = *_in.watchlist;
  if (!w.hasProvisional() || !_symbols->empty()) return;
  // The provisional rows are the quote cache's list, with its last prices.
  if (_in.quoteCache && _in.quoteCache->last()) {
    for (const CachedRow& row : _in.quoteCache->last()->rows) {
      // A price is seeded only when bid, ask and time are all there; a row lacking one still
      // shows, without a price.
      if (!row.bid || !row.ask || !row.tsUs) continue;
      Quote q;
      q.symbol = QString::fromStdString(row.brief.name());
      q.digits = int(row.brief.digits());
      q.bid = *row.bid;
      q.ask = *row.ask;
      q.tsUs = *row.tsUs;
      q.stale = true;
      q.cached = true;
      _cache->putCached(makeQuote(std::move(q)));
    }
  }
  // Set even if no price was stored: it marks that the provisional phase was entered, which
  // _onWatchlist later ends.
  _seeded = true;
}

void MarketWatchScreenState::_noteForCache() {
  if (_disposed || !_in.quoteCache) return;
  // The cache gets a function that builds the snapshot, not the snapshot, so rows are copied only
  // when it is called. The guard ties it to _life, which ends before the other members.
  _in.quoteCache->changed(_life.guard([this]() -> std::optional<QuoteSnapshot> { return cacheSnapshot(); }));
}

std::optional<QuoteSnapshot> MarketWatchScreenState::cacheSnapshot() const {
  if (_disposed) return std::nullopt;
  const SessionState& s = _in.connection->currentState();
  if (!s.is(SessionState::Kind::connected) || s.accountId() == 0) return std::nullopt;
  Watchlist& w = *_in.watchlist;
  // Provisional rows came from the cache itself, and an empty or unready list would replace good
  // rows with nothing, so neither is stored.
  if (_symbols->empty() || !w.ready() || w.showingProvisional()) return std::nullopt;
  QuoteSnapshot snap;
  snap.accountId = int64_t(s.accountId());
  const SymbolBriefs& rows = w.rows();
  std::vector<QString> names;
  names.reserve(rows.size());
  for (const auto& r : rows) names.push_back(QString::fromStdString(r.name()));
  QHash<QString, QuotePtr> shown;
  for (auto& [name, q] : _cache->shownQuotes(names)) shown.insert(name, q);
  for (size_t i = 0; i < rows.size(); ++i) {
    CachedRow row;
    row.brief = rows[i];
    row.favourite = w.isFavourite(names[i]);
    // names and rows share the index i. A row without a quote is still stored, with its price
    // fields empty.
    if (QuotePtr q = shown.value(names[i])) {
      row.bid = q->bid;
      row.ask = q->ask;
      row.tsUs = q->tsUs;
    }
    snap.rows.push_back(std::move(row));
  }
  return snap;
}

// Market hours are judged by the server's clock, not the device's; empty while that time is
// unknown.
std::optional<int64_t> MarketWatchScreenState::_gatewayNowUs() const {
  return _in.connection->serverClock().nowUs();
}

namespace {

// The trading windows of a symbol spec as a key: symbols with the same hours share
// one answer in a pass over thousands of them.
QByteArray windowsKey(const SessionWindows& windows) {
  QByteArray key;
  // Three 32-bit numbers make 12 bytes per window, so two windows give a 24-byte key. The same
  // windows in another order give another key, which costs one more calculation but no wrong
  // answer.
  key.reserve(windows.size() * 12);
  for (const v0::SessionWindow& w : windows) {
    const uint32_t v[3] = {w.weekday(), w.open_minute(), w.close_minute()};
    key.append(reinterpret_cast<const char*>(v), sizeof v);
  }
  return key;
}

}  // namespace

MarketStates MarketWatchScreenState::marketStatesNow() const {
  MarketStates out;
  const auto now = _gatewayNowUs();
  if (!now) return out;
  const AppLocalizations& texts = _in.texts();
  // Empty answers are remembered too. With 3000 specs and 4 distinct sets of hours,
  // marketStateAt() runs 4 times, all for the same moment.
  QHash<QByteArray, std::optional<MarketState>> known;
  for (const auto& [name, spec] : _subs->specs()) {
    const QByteArray key = windowsKey(spec.sessions());
    auto it = known.find(key);
    if (it == known.end()) it = known.insert(key, marketStateAt(spec.sessions(), *now, _in.displayTime, texts));
    if (*it) out.insert(name, **it);
  }
  return out;
}

void MarketWatchScreenState::_syncMarketStates() { _marketStates.set(marketStatesNow()); }

std::optional<QString> MarketWatchScreenState::closedUntil(const QString& symbol) const {
  const v0::SymbolSpec* spec = specOf(symbol);
  const auto now = _gatewayNowUs();
  if (!spec || !now) return std::nullopt;
  // The qk:: is needed: inside the class the plain name finds this member instead of the free
  // function.
  return qk::closedUntil(spec->sessions(), *now, _in.displayTime, _in.texts());
}

QHash<QString, QString> MarketWatchScreenState::closedNow() const {
  QHash<QString, QString> out;
  const auto now = _gatewayNowUs();
  if (!now) return out;
  const AppLocalizations& texts = _in.texts();
  QHash<QByteArray, std::optional<QString>> known;
  for (const auto& [name, spec] : _subs->specs()) {
    const QByteArray key = windowsKey(spec.sessions());
    auto it = known.find(key);
    if (it == known.end()) it = known.insert(key, qk::closedUntil(spec.sessions(), *now, _in.displayTime, texts));
    if (*it) out.insert(name, **it);
  }
  return out;
}

// Reads the text stored at the last refresh, whereas closedUntil() works it out for the present
// moment.
std::optional<QString> MarketWatchScreenState::closedTextOf(const QString& symbol) const {
  auto it = _closedUntil.constFind(symbol);
  if (it == _closedUntil.cend()) return std::nullopt;
  return *it;
}

// _in.texts() is called afresh on each pass, so running the timer's work early is enough to change
// the language.
void MarketWatchScreenState::refreshMarketTexts() { _onHoursTick(); }

void MarketWatchScreenState::_onHoursTick() {
  if (_disposed || _subs->specs().empty()) return;
  _syncMarketStates();
  auto now = closedNow();
  // Compared first, so a tick that changes no text causes no rebuild.
  if (now != _closedUntil) {
    _closedUntil = std::move(now);
    emit rebuild();
  }
}

bool MarketWatchScreenState::cachedRowShown() {
  const QSet<QString> cached = _cache->cachedSymbols();
  if (cached.isEmpty()) return false;
  for (const auto& r : _in.watchlist->rows()) {
    const QString name = QString::fromStdString(r.name());
    if (cached.contains(name) && !_closedUntil.contains(name)) return true;
  }
  return false;
}

}  // namespace qk
