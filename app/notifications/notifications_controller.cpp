/*
 * Turns fills, fired alerts and account events into stored notifications and keeps the list that
 * the centre shows. Entries pass through _record and _write into the database, and a new row makes
 * _reload reread the list; while the database is not ready they wait in _held for retry() to write
 * them. A fill names only its position, so _onReport and _learn work together to add the symbol
 * and to refile fills of positions the broker closed. Coroutines take a life token before they
 * suspend and check it before they touch members again.
 */
#include "notifications/notifications_controller.h"

#include <qcoro/qcorosignal.h>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

#include "alerts/alerts_store.h"
#include "core/clock.h"
#include "core/connection/async_limit.h"
#include "core/connection/connection.h"
#include "core/log.h"
#include "core/wire/wire_enum.h"
#include "notifications/notifications_db.h"

namespace qk {

// One running operation that others can wait for. Holders share it by pointer, so it outlasts the
// controller's own reference. finish() sets done before it fires, so a wait that begins later
// returns at once and does not miss the signal.
struct NotificationsController::Op {
  AsyncSignal signal;
  bool done = false;
  QCoro::Task<void> wait() {
    if (!done) co_await qCoro(&signal, &AsyncSignal::fired);
  }
  void finish() {
    done = true;
    signal.fire();
  }
};

// Fills of one position whose symbol is not known yet. They share one timer and are recorded
// together, either when the position is learned or when the timer runs out.
struct NotificationsController::WaitingFills {
  QList<QPair<NotificationEntry, uint64_t>> fills;  // entry, order id
  std::unique_ptr<Timer> timer;
};

namespace {

QString what(const std::exception& e) { return QString::fromUtf8(e.what()); }

}  // namespace

NotificationsController::NotificationsController(NotificationsInputs inputs, QObject* parent)
    : QObject(parent), _in(std::move(inputs)), _clock(_in.clock ? _in.clock : &Clock::system()) {
  Connection& c = *_in.connection;
  _messages = c.messages().listen(this, [this](const ServerMessagePtr& m) { _onMessage(m); });
  if (_in.alerts) {
    _listeners << connect(_in.alerts, &AlertsStore::fired, this, [this](const FiredAlert& f) { _onAlertFired(f); });
    _listeners << connect(_in.alerts, &AlertsStore::changed, this, [this] { _reconcileAlerts(); });
  }
  _listeners << connect(&c.state(), &ObservableBase::changed, this, [this] { _onSession(); });
  // The session may be connected already, in which case no change signal would come to start the
  // first load.
  _onSession();
}

NotificationsController::~NotificationsController() {
  dispose();
}

void NotificationsController::_changed() {
  if (!_disposed) emit changed();
}

int NotificationsController::unreadCount() const {
  return int(std::count_if(_entries.begin(), _entries.end(), [](const NotificationEntry& e) { return !e.read; }));
}

int NotificationsController::_digits(const QString& symbol) const {
  if (symbol.isEmpty() || !_in.digitsOf) return 0;
  return _in.digitsOf(symbol).value_or(0);
}

// Adds no fields to the database's own row type, so _fillSymbolsLater can copy the rows back to
// that type without loss.
struct NotificationsController::FillSymbol : NotificationsDb::FillSymbol {};

// Serves one snapshot: many positions may share a symbol, and its name is then converted and its
// digits looked up only once. A failed lookup is remembered too.
struct NotificationsController::SymbolNames {
  std::unordered_map<std::string, std::pair<QString, std::optional<int>>> known;
};

bool NotificationsController::_closedByBroker(const v0::Position& p) {
  return p.closed() && knownOrZero(p.close_reason()) == v0::CLOSE_REASON_DEALER_CLOSE;
}

NotificationEntry NotificationsController::_blank(NotificationKind kind, QString dedupeKey, int64_t createdUs) const {
  NotificationEntry e;
  e.accountId = int64_t(_accountId);
  e.server = _serverKey();
  e.dedupeKey = std::move(dedupeKey);
  e.kind = kind;
  e.createdUs = createdUs;
  return e;
}

// ---- session ----

void NotificationsController::_onSession() {
  if (_disposed) return;
  const SessionState& s = _in.connection->currentState();
  // A reconnect to the same account keeps the list and everything learned so far. Only another
  // account's id clears the state below, since it belongs to the account that was left.
  if (!s.is(SessionState::Kind::connected) || s.accountId() == 0 || s.accountId() == _accountId) return;
  _accountId = s.accountId();
  _positions.clear();
  _awaitingUpdate.clear();
  _fillKeys.clear();
  _waiting.clear();  // their timers go without running
  _held.clear();
  _handledAlerts.clear();
  _entries.clear();
  _phase = NotificationsPhase::loading;
  _changed();
  retry();
}

// ---- database ----

QCoro::Task<std::shared_ptr<NotificationsDb>> NotificationsController::_open() {
  if (_in.open) co_return co_await _in.open();
  co_return co_await NotificationsDb::openDefault();
}

QCoro::Task<void> NotificationsController::retry() {
  if (_loading) {
    // A load is already running, so this caller waits for that one and starts no second. The local
    // copy keeps the Op alive when _loading is reset.
    const auto op = _loading;
    co_await op->wait();
    co_return;
  }
  const auto op = std::make_shared<Op>();
  _loading = op;
  const QkLifeToken life = _life.token();
  co_await _openAndLoad();
  if (life && _loading == op) _loading.reset();
  // Runs even when the controller has gone, so that coroutines waiting on this Op are not left
  // suspended.
  op->finish();
}

QCoro::Task<void> NotificationsController::_openAndLoad() {
  const uint64_t account = _accountId;
  if (account == 0) co_return;
  const QkLifeToken life = _life.token();
  const QString server = _serverKey();
  try {
    if (!_db) {
      auto opened = co_await _open();
      if (!life) co_return;
      _db = opened;
    }
    // A failed write can reset _db during the waits below; this copy keeps the database in use
    // here alive.
    const std::shared_ptr<NotificationsDb> db = _db;
    QList<NotificationEntry> list;
    // Held entries are written before the list is read, so the list includes them. If another was
    // held during the read, the round starts again; the loop ends only when nothing is left to
    // write.
    for (;;) {
      while (!_held.isEmpty()) {
        const NotificationEntry first = _held.first();
        co_await db->insert(first);
        if (!life) co_return;
        // During the insert _held may have been cleared, trimmed or extended, so the entry is
        // found again by its key and not taken to be the first. It is removed only after the
        // insert, so a failed one stays held for the next try.
        for (int i = 0; i < _held.size(); ++i) {
          if (_held[i].dedupeKey == first.dedupeKey) {
            _held.removeAt(i);
            break;
          }
        }
      }
      list = co_await db->load(int64_t(account), server);
      if (!life) co_return;
      if (_held.isEmpty()) break;
    }
    // The account may have changed during the waits, and its list must not be replaced by this
    // one.
    if (_disposed || account != _accountId) co_return;
    _entries = std::move(list);
    _phase = NotificationsPhase::ready;
    _changed();
  } catch (const std::exception& e) {
    if (!life) co_return;
    logLine(QStringLiteral("notifications: the list could not be read: ") + what(e));
    if (_disposed || account != _accountId) co_return;
    // Dropping the database makes the next retry() open it afresh.
    _db.reset();
    _phase = NotificationsPhase::failed;
    _changed();
  }
}

QCoro::Task<void> NotificationsController::_reload() {
  // One reread at a time: asks that come meanwhile share one more, which
  // still reads everything written before it (the last reread wins).
  if (_reloading) {
    // Three asks during one read set the same flag three times and so cost one further read.
    _reloadAgain = true;
    co_return;
  }
  _reloading = true;
  const QkLifeToken life = _life.token();
  do {
    // Cleared before the read starts, so an ask that arrives during the read is seen by the loop
    // condition.
    _reloadAgain = false;
    const std::shared_ptr<NotificationsDb> db = _db;
    if (!db) break;
    const uint64_t account = _accountId;
    try {
      const QString server = _serverKey();
      QList<NotificationEntry> list = co_await db->load(int64_t(account), server);
      if (!life) co_return;
      if (_disposed) break;
      if (account == _accountId) {
        _entries = std::move(list);
        _changed();
      }
    } catch (const std::exception& e) {
      if (!life) co_return;
      // The list read earlier stays on show after a failed reread.
      logLine(QStringLiteral("notifications: the list could not be reread: ") + what(e));
    }
  } while (_reloadAgain);
  _reloading = false;
}

// Keeps at most kMaxHeld entries; when there are more, the oldest are dropped.
void NotificationsController::_hold(const NotificationEntry& entry) {
  _held.push_back(entry);
  while (_held.size() > kMaxHeld) _held.removeFirst();
}

QCoro::Task<void> NotificationsController::_record(NotificationEntry entry) {
  const auto op = std::make_shared<Op>();
  const QString key = entry.dedupeKey;
  // Registered before the write starts, so that _fileClosedByBroker can find the write by its key
  // and wait for it.
  _writes.insert(key, op);
  const QkLifeToken life = _life.token();
  co_await _write(std::move(entry));
  // A later entry with the same key may have put its own Op here, and that one must stay.
  if (life && _writes.value(key) == op) _writes.remove(key);
  op->finish();
}

QCoro::Task<void> NotificationsController::_write(NotificationEntry entry) {
  if (_disposed) co_return;
  if (!_db || _phase != NotificationsPhase::ready) {
    // The entry is held before retry() is called. If a load is already running, its loop finds the
    // entry there; otherwise retry() starts one that writes it.
    _hold(entry);
    retry();
    co_return;
  }
  const std::shared_ptr<NotificationsDb> db = _db;
  const QkLifeToken life = _life.token();
  try {
    const bool inserted = co_await db->insert(entry);
    if (!life) co_return;
    if (inserted) co_await _reload();
  } catch (const std::exception& e) {
    if (!life) co_return;
    logLine(QStringLiteral("notifications: could not write a notification: ") + what(e));
    // The failed entry is kept, and the failed phase sends the next _write down the holding path,
    // whose retry() opens the database again and writes both.
    _hold(entry);
    if (_disposed) co_return;
    _db.reset();
    _phase = NotificationsPhase::failed;
    _changed();
  }
}

// ---- server messages ----

void NotificationsController::_onMessage(const ServerMessagePtr& m) {
  if (_disposed || _accountId == 0) return;
  if (m->has_snapshot()) {
    // A snapshot replaces all known positions, while a position update adds or changes one. The
    // symbols found in a snapshot are collected so that they go to the database in one job.
    _positions.clear();
    _positions.reserve(size_t(m->snapshot().positions_size()));
    std::vector<FillSymbol> symbols;
    SymbolNames names;
    for (const v0::Position& p : m->snapshot().positions()) _learn(p, &symbols, &names);
    if (!symbols.empty()) _fillSymbolsLater(std::move(symbols));
  } else if (m->has_position_update()) {
    _learn(m->position_update().position());
  } else if (m->has_execution_report()) {
    _onReport(m->execution_report());
  } else if (m->has_account_event()) {
    _onAccountEvent(m->account_event());
  }
}

void NotificationsController::_onReport(const v0::ExecutionReport& r) {
  const auto status = knownOrZero(r.status());
  if (status != v0::ORDER_STATUS_FILLED && status != v0::ORDER_STATUS_PARTIAL) return;
  // Without a deal id there would be nothing to tell one fill from another, as the key is built
  // from it: deal 42 gives "deal:42".
  if (r.duplicate() || r.deal_id() == 0) return;
  const int64_t filledUs = r.ts().filled_us();
  NotificationEntry e = _blank(NotificationKind::fill, QStringLiteral("deal:") + QString::number(r.deal_id()),
                               filledUs != 0 ? filledUs : _in.nowUs());
  e.price = r.fill_price();
  e.volume = r.filled_volume();
  e.positionId = int64_t(r.position_id());
  const uint64_t orderId = r.order_id();
  const auto known = _positions.find(r.position_id());
  if (known != _positions.end()) {
    const QString symbol = QString::fromStdString(known->second.symbol);
    e = e.withSymbol(symbol, _digits(symbol));
    if (known->second.closedByBroker) {
      // The order's earlier fills are refiled first. The keys are copied as the call starts, so
      // this fill is not among them; it gets its kind directly below.
      _fileOrder(orderId);
      _remember(e, orderId, false);
      e = e.withKind(NotificationKind::closedByBroker);
    } else {
      // The position was open when last seen, so the update that follows this fill may still show
      // that the broker closed it.
      _remember(e, orderId, true);
    }
    _record(e);
    return;
  }
  // The position is unknown, so the fill has no symbol to show yet. It waits for _learn, and each
  // further fill of the position restarts the full kFillWait for all that wait.
  auto& slot = _waiting[r.position_id()];
  if (!slot) slot = std::make_unique<WaitingFills>();
  slot->fills.push_back({e, orderId});
  if (slot->timer) slot->timer->stop();
  slot->timer = _clock->createTimer();
  const uint64_t positionId = r.position_id();
  connect(slot->timer.get(), &Timer::timeout, this, [this, positionId] { _fillTimedOut(positionId); });
  slot->timer->start(kFillWait);
}

void NotificationsController::_fillTimedOut(uint64_t positionId) {
  const auto it = _waiting.find(positionId);
  if (it == _waiting.end() || _disposed) return;
  // Copied because the erase below destroys the list that holds them.
  const QList<QPair<NotificationEntry, uint64_t>> fills = it->second->fills;
  // The timer is the one firing: let it finish before it goes.
  it->second->timer.release()->deleteLater();
  _waiting.erase(it);
  for (const auto& [entry, orderId] : fills) {
    // These fills are recorded without a symbol. A position update that comes later can still add
    // it through _fillSymbolLater, and the remembered order lets them be refiled.
    _remember(entry, orderId, true);
    _record(entry);
  }
}

// Keeps the keys of each order's fills, so that all of them can be refiled when one position
// update shows a close by the broker.
void NotificationsController::_remember(const NotificationEntry& entry, uint64_t orderId, bool awaitingUpdate) {
  if (awaitingUpdate) _awaitingUpdate[uint64_t(entry.positionId)] = orderId;
  QStringList keys;
  for (int i = 0; i < _fillKeys.size(); ++i) {
    if (_fillKeys[i].first == orderId) {
      // The order is taken out and appended again with the new key, so the list runs from least to
      // most recently filled and trimming drops the stalest. Order 7 with "deal:1" that gets
      // "deal:2" ends up last with both keys.
      keys = _fillKeys.takeAt(i).second;
      break;
    }
  }
  keys << entry.dedupeKey;
  _fillKeys.push_back({orderId, keys});
  while (_fillKeys.size() > kMaxOrders) _fillKeys.removeFirst();
}

// Takes in what a position message tells: it records the fills that waited for this position, or
// else adds the symbol to rows already stored. symbols and names are given only for a snapshot and
// are null for a single update.
void NotificationsController::_learn(const v0::Position& p, std::vector<FillSymbol>* symbols, SymbolNames* names) {
  const uint64_t id = p.position_id();
  const bool byBroker = _closedByBroker(p);
  _positions[id] = KnownPosition{p.symbol(), byBroker};
  std::optional<uint64_t> awaiting;
  if (const auto a = _awaitingUpdate.find(id); a != _awaitingUpdate.end()) {
    awaiting = a->second;
    // Only the first message about the position after the fill answers the wait, so the mark goes
    // whether or not the broker closed it.
    _awaitingUpdate.erase(a);
  }
  std::pair<QString, std::optional<int>>* named = nullptr;
  if (names) {
    auto [it, fresh] = names->known.try_emplace(p.symbol());
    if (fresh) {
      it->second.first = QString::fromStdString(p.symbol());
      if (_in.digitsOf) it->second.second = _in.digitsOf(it->second.first);
    }
    named = &it->second;
  }
  const QString symbol = named ? named->first : QString::fromStdString(p.symbol());
  const auto w = _waiting.find(id);
  if (w == _waiting.end()) {
    if (_db && symbols) {
      // A symbol with unknown digits is left out, as the row's price could not be shown properly
      // with a guess.
      const std::optional<int> digits =
          named ? named->second : (_in.digitsOf ? _in.digitsOf(symbol) : std::nullopt);
      if (digits) symbols->push_back({{int64_t(id), symbol, *digits}});
    } else if (_db) {
      _fillSymbolLater(id, symbol);
    }
    // The fill was recorded before this message came, so its stored rows have to be refiled.
    if (byBroker && awaiting) _fileOrder(*awaiting);
    return;
  }
  const QList<QPair<NotificationEntry, uint64_t>> fills = w->second->fills;
  _waiting.erase(w);
  const int digits = _digits(symbol);
  for (const auto& [entry, orderId] : fills) {
    NotificationEntry e = entry.withSymbol(symbol, digits);
    // No update is awaited any more: this message already tells whether the broker closed the
    // position.
    _remember(e, orderId, false);
    if (byBroker) e = e.withKind(NotificationKind::closedByBroker);
    _record(e);
  }
}

QCoro::Task<void> NotificationsController::_fillSymbolLater(uint64_t positionId, QString symbol) {
  const std::shared_ptr<NotificationsDb> db = _db;
  if (!db || !_in.digitsOf) co_return;
  const std::optional<int> digits = _in.digitsOf(symbol);
  if (!digits) co_return;
  const QkLifeToken life = _life.token();
  try {
    const QString server = _serverKey();
    const int changed = co_await db->setFillSymbol(int64_t(_accountId), server, int64_t(positionId), symbol, *digits);
    // Rereads only when a row changed; most position updates concern fills that already have their
    // symbol.
    if (life && changed > 0) co_await _reload();
  } catch (const std::exception& e) {
    if (life) logLine(QStringLiteral("notifications: could not put a symbol on a fill: ") + what(e));
  }
}

// The same for many positions (a Snapshot) in one job.
QCoro::Task<void> NotificationsController::_fillSymbolsLater(std::vector<FillSymbol> symbols) {
  const std::shared_ptr<NotificationsDb> db = _db;
  if (!db) co_return;
  const QkLifeToken life = _life.token();
  std::vector<NotificationsDb::FillSymbol> rows(symbols.begin(), symbols.end());
  try {
    const QString server = _serverKey();
    const int changed = co_await db->setFillSymbols(int64_t(_accountId), server, std::move(rows));
    if (life && changed > 0) co_await _reload();
  } catch (const std::exception& e) {
    if (life) logLine(QStringLiteral("notifications: could not put a symbol on a fill: ") + what(e));
  }
}

QCoro::Task<void> NotificationsController::_fileOrder(uint64_t orderId) {
  // A copy, since _fillKeys can change while the loop below is suspended.
  QStringList keys;
  for (const auto& [id, k] : _fillKeys) {
    if (id == orderId) keys = k;
  }
  const QkLifeToken life = _life.token();
  for (const QString& key : keys) {
    co_await _fileClosedByBroker(key);
    if (!life || _disposed) co_return;
  }
}

QCoro::Task<void> NotificationsController::_fileClosedByBroker(QString key) {
  const QkLifeToken life = _life.token();
  // Marking before the insert has ended would find no row to change.
  if (const auto write = _writes.value(key)) co_await write->wait();
  if (!life || _disposed) co_return;
  for (NotificationEntry& held : _held) {
    if (held.dedupeKey != key) continue;
    // A held entry is not stored yet, so changing it here is enough when no load is running: it
    // will be inserted with the new kind. A running load may already have passed the old copy to
    // insert, so the row is marked after that load ends.
    held = held.withKind(NotificationKind::closedByBroker);
    if (!_loading) co_return;
    const auto loading = _loading;
    co_await loading->wait();
    if (!life || _disposed) co_return;
    break;
  }
  const std::shared_ptr<NotificationsDb> db = _db;
  if (!db) co_return;
  try {
    const QString server = _serverKey();
    const int changed = co_await db->markClosedByBroker(int64_t(_accountId), server, key);
    if (life && changed > 0) co_await _reload();
  } catch (const std::exception& e) {
    if (life) logLine(QStringLiteral("notifications: could not file a close by the broker: ") + what(e));
  }
}

void NotificationsController::_onAccountEvent(const v0::AccountEvent& event) {
  NotificationKind kind;
  switch (knownOrZero(event.kind())) {
    case v0::ACCOUNT_EVENT_KIND_MARGIN_CALL: kind = NotificationKind::marginCall; break;
    case v0::ACCOUNT_EVENT_KIND_STOP_OUT: kind = NotificationKind::stopOut; break;
    case v0::ACCOUNT_EVENT_KIND_NEGATIVE_BALANCE_RESET: kind = NotificationKind::negativeBalanceReset; break;
    // Other account events make no notification.
    default: return;
  }
  const int64_t ts = event.ts_us() != 0 ? event.ts_us() : _in.nowUs();
  // The time is part of the key, so a margin call at 5000000 gets "marginCall:5000000" and a
  // repeat of the same event gets the same key.
  NotificationEntry e = _blank(kind, notificationKindName(kind) + u':' + QString::number(ts), ts);
  e.levelBp = event.margin_level_bp();
  e.count = event.closed_position_ids_size();
  _record(e);
}

// ---- alerts ----

void NotificationsController::_onAlertFired(const FiredAlert& f) {
  if (_disposed || _accountId == 0) return;
  // Noted so that _reconcileAlerts does not record this alert a second time.
  _handledAlerts.insert(f.event.alert_id());
  const QString symbol = QString::fromStdString(f.event.symbol());
  NotificationEntry e = _blank(NotificationKind::alert, QStringLiteral("alert:") + QString::number(f.event.alert_id()),
                               f.event.ts_us() != 0 ? f.event.ts_us() : _in.nowUs());
  e.symbol = symbol;
  e.price = f.event.price();
  e.digits = _digits(symbol);
  _record(e);
}

// Picks up alerts that the store lists as fired but for which no fired signal was handled here.
// The key has the same form as in _onAlertFired, so both ways name one alert alike.
void NotificationsController::_reconcileAlerts() {
  if (_disposed || _accountId == 0 || !_in.alerts) return;
  const QList<v0::AlertInfo> fired = _in.alerts->firedAlerts();
  if (fired.isEmpty()) return;
  const int64_t now = _in.nowUs();
  for (const v0::AlertInfo& a : fired) {
    // With now at 100 and a window of 30, an alert fired at 69 is passed over and one fired at 70
    // is taken.
    if (a.fired_us() < now - kReconcileWindowUs) continue;
    if (_handledAlerts.contains(a.alert_id())) continue;
    _handledAlerts.insert(a.alert_id());
    const QString symbol = QString::fromStdString(a.spec().symbol());
    NotificationEntry e =
        _blank(NotificationKind::alert, QStringLiteral("alert:") + QString::number(a.alert_id()), a.fired_us());
    e.symbol = symbol;
    e.price = a.spec().price();
    e.digits = _digits(symbol);
    _record(e);
  }
}

// ---- the centre's operations ----

QCoro::Task<QSet<int64_t>> NotificationsController::markAllRead() {
  // The ids unread at the time of the call are returned whether or not the write succeeds.
  QSet<int64_t> ids;
  for (const NotificationEntry& e : _entries) {
    if (!e.read) ids.insert(e.id);
  }
  const std::shared_ptr<NotificationsDb> db = _db;
  if (ids.isEmpty() || !db) co_return ids;
  const QkLifeToken life = _life.token();
  try {
    const QString server = _serverKey();
    co_await db->markAllRead(int64_t(_accountId), server);
    if (!life || _disposed) co_return ids;
    QList<NotificationEntry> next;
    next.reserve(_entries.size());
    for (const NotificationEntry& e : _entries) next.push_back(e.withRead(true));
    _entries = std::move(next);
    _changed();
  } catch (const std::exception& e) {
    if (life) logLine(QStringLiteral("notifications: could not mark them read: ") + what(e));
  }
  co_return ids;
}

QCoro::Task<void> NotificationsController::forgetAccount(int64_t accountId) {
  const QkLifeToken life = _life.token();
  try {
    if (!_db) {
      auto opened = co_await _open();
      if (!life) co_return;
      // Another coroutine may have set _db during the wait; that one is then kept.
      if (!_db) _db = opened;
    }
    const std::shared_ptr<NotificationsDb> db = _db;
    const QString server = _serverKey();
    co_await db->forgetAccount(accountId, server);
    if (!life || _disposed) co_return;
    // Another account's rows are not on show, so the list changes only for the current account.
    if (uint64_t(accountId) == _accountId) {
      _entries.clear();
      _changed();
    }
  } catch (const std::exception& e) {
    if (life) logLine(QStringLiteral("notifications: could not remove the deleted account's list: ") + what(e));
  }
}

// Can be called ahead of the destructor, which calls it again without effect. The object may live
// on for a while, which is why coroutines check _disposed as well as their life token.
void NotificationsController::dispose() {
  if (_disposed) return;
  _disposed = true;
  for (const auto& l : _listeners) disconnect(l);
  _listeners.clear();
  if (_in.connection) _in.connection->messages().unlisten(_messages);
  // Fills still waiting for their symbol are dropped along with their timers and are not recorded.
  _waiting.clear();
}

}  // namespace qk
