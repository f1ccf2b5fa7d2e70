/*
 * Turns the set of wanted symbols into subscribe and unsubscribe calls, and feeds out
 * specification requests at a limited rate. A sync gathers rows, keep set and holds, sends the
 * connection just the differences and then leads into a walk over the rows' specifications. The
 * walk fills a queue that _sendSpecs() empties in batches, with the timer calling it again while
 * names remain. A symbol is not queued when it already has a specification, a request mark or a
 * place in the queue. Marks carry the session id, so onSessionState() can release unanswered ones
 * after a reconnect.
 */
#include "market/quote_subscriptions.h"

#include <QSet>
#include <algorithm>

#include "core/clock.h"
#include "core/connection/connection.h"
#include "core/outside_text.h"
#include "market/later_turn.h"
#include "market/symbol_holds.h"
#include "market/watchlist.h"

namespace qk {

QuoteSubscriptions::QuoteSubscriptions(Connection& connection, Watchlist& watchlist,
                                       std::function<std::optional<QString>()> selected, QObject* parent)
    : QObject(parent), _connection(&connection), _watchlist(&watchlist), _selected(std::move(selected)) {
  _pace = connection.clock().createTimer(this);
  _pace->setSingleShot(true);
  connect(_pace.get(), &Timer::timeout, this, [this] { _sendSpecs(); });
}

QuoteSubscriptions::~QuoteSubscriptions() { stop(); }

// Each start adds its own listeners, so a running object needs stop() before it is started again.
void QuoteSubscriptions::start() {
  if (!_connection || !_watchlist) return;
  _started = true;
  _listeners << connect(&SymbolHolds::of(*_connection), &SymbolHolds::changed, this, [this] { syncSubscriptions(); });
  if (ObservableBase* keep = _watchlist->keepChanged()) {
    _listeners << connect(keep, &ObservableBase::changed, this, [this] { _onKeepChanged(); });
  }
  syncSubscriptions();
}

// The subscribed list, the last sync's inputs and the request marks survive a stop. Clearing
// _lastWalk lets a restart with unchanged inputs still queue the rows it had not asked for.
void QuoteSubscriptions::stop() {
  for (const auto& l : std::as_const(_listeners)) disconnect(l);
  _listeners.clear();
  _started = false;
  _pace->stop();
  _waiting.clear();
  _waitingSet.clear();
  _lastWalk.reset();
}

void QuoteSubscriptions::_onKeepChanged() {
  if (!_watchlist) return;
  if (_watchlist->keep() != _lastKeep) syncSubscriptions();
}

void QuoteSubscriptions::syncSubscriptions() {
  if (!_connection || !_watchlist) return;
  _lastKeep = _watchlist->keep();
  SyncInputs inputs;
  inputs.listed = _watchlist->ready() && !_watchlist->showingProvisional();
  // A fixed 0 while the rows are not listed keeps changes of the generation from forcing a new
  // walk.
  inputs.rows = inputs.listed ? _watchlist->rowsGeneration() : 0;
  inputs.keep = _lastKeep;
  for (const QString& s : SymbolHolds::of(*_connection).symbols()) inputs.holds.insert(s);
  // Nothing changed since the last sync: a long list is not walked again.
  if (_lastSync != inputs) {
    std::vector<QString> wanted;
    QSet<QString> seen;
    const auto want = [&](const QString& s) {
      if (!seen.contains(s)) {
        seen.insert(s);
        wanted.push_back(s);
      }
    };
    if (inputs.listed) {
      const std::vector<QString>& rows = _watchlist->rowNames();
      seen.reserve(qsizetype(rows.size() + _lastKeep.size()));
      for (const QString& s : rows) want(s);
    }
    for (const QString& s : _lastKeep) want(s);
    for (const QString& s : SymbolHolds::of(*_connection).symbols()) want(s);

    std::vector<QString> add;
    for (const QString& s : wanted) {
      if (!_subscribedSet.contains(s)) add.push_back(s);
    }
    std::vector<QString> drop;
    std::vector<QString> kept;
    // Symbols still wanted keep their order and new ones go to the end: A, B, C with B and D
    // wanted drops A and C and leaves B, D.
    for (const QString& s : _subscribed) (seen.contains(s) ? kept : drop).push_back(s);
    kept.insert(kept.end(), add.begin(), add.end());
    _subscribed = std::move(kept);
    _subscribedSet.reserve(qsizetype(_subscribed.size()));
    for (const QString& s : add) _subscribedSet.insert(s);
    for (const QString& s : drop) _subscribedSet.remove(s);
    // The new state is complete before the connection is called, so a sync entered again from
    // those calls would find nothing left to do for the same inputs.
    _lastSync = std::move(inputs);
    if (!add.empty()) _connection->subscribe(add);
    if (!drop.empty()) _connection->unsubscribe(drop);
    if (_started && wanted.size() > size_t(kSpecBatch)) {
      // A long list's requests are queued in the turn after its subscribing.
      if (!_walkQueued) {
        _walkQueued = true;
        // stop() may run before that turn comes, hence the second look at _started. _walkQueued
        // lets several syncs in one turn share a single walk.
        runInLaterTurn(this, [this] {
          _walkQueued = false;
          if (_started) requestListedSpecs();
        });
      }
      return;
    }
  }
  requestListedSpecs();
}

std::optional<QString> QuoteSubscriptions::_connectedSession() const {
  if (!_connection) return std::nullopt;
  const SessionState& s = _connection->currentState();
  if (!s.is(SessionState::Kind::connected)) return std::nullopt;
  return s.sessionId();
}

void QuoteSubscriptions::requestSpec(const QString& symbol) {
  // One symbol the trader is looking at: at once, ahead of the rows.
  if (!_connection || _specs.count(symbol) || _requested.contains(symbol)) return;
  // _waiting and _waitingSet hold the same symbols, so a successful remove means the find cannot
  // miss.
  if (_waitingSet.remove(symbol)) _waiting.erase(std::find(_waiting.begin(), _waiting.end(), symbol));
  _sendSpec(symbol);
}

bool QuoteSubscriptions::_sendSpec(const QString& symbol) {
  v0::ClientMessage request;
  request.mutable_symbol_spec_request()->set_symbol(symbol.toStdString());
  // The mark is set after a successful send, so a refused request leaves the symbol free to be
  // asked for again.
  if (!_connection->sendCommand(request)) return false;
  _requested.insert(symbol, _connectedSession().value_or(QString()));
  return true;
}

void QuoteSubscriptions::requestListedSpecs() {
  const std::optional<QString> session = _connectedSession();
  if (!_watchlist || !_watchlist->ready() || _watchlist->showingProvisional() || !session) return;
  // The same rows in the same session: every one of them is asked for
  // already, has its answer or waits its turn.
  auto walk = std::make_pair(_watchlist->rowsGeneration(), *session);
  if (_lastWalk != walk) {
    _lastWalk = std::move(walk);
    // The names are copied: a request never changes them, but stay safe.
    const std::vector<QString> names = _watchlist->rowNames();
    for (const QString& name : names) _queueSpec(name);
  }
  _sendSpecs();
}

void QuoteSubscriptions::_queueSpec(const QString& symbol) {
  if (!_connection || _specs.count(symbol) || _requested.contains(symbol) || _waitingSet.contains(symbol)) return;
  // Not connected: nothing is sent and nothing marked (as a failed send).
  if (!_connectedSession()) return;
  _waitingSet.insert(symbol);
  _waiting.push_back(symbol);
}

void QuoteSubscriptions::_sendSpecs() {
  // At most a batch per interval; the timer sends the next one.
  if (_waiting.empty()) return;
  const int64_t now = _connection ? _connection->clock().monotonicUs() : 0;
  // The initial window start lies so far in the past that the first call opens a new window.
  if (now - _windowStartUs >= std::chrono::microseconds(kSpecInterval).count()) {
    _windowStartUs = now;
    _sentInWindow = 0;
  }
  while (_sentInWindow < kSpecBatch && !_waiting.empty()) {
    const QString symbol = _waiting.front();
    _waiting.pop_front();
    _waitingSet.remove(symbol);
    // A symbol may have been answered or asked for directly while it waited; skipping it uses up
    // no place in the batch.
    if (!_connection || _specs.count(symbol) || _requested.contains(symbol)) continue;
    if (!_sendSpec(symbol)) {
      // The session ended: the rest is asked for in the next one.
      _waiting.clear();
      _waitingSet.clear();
      // Otherwise the same rows in the same session would pass for already walked, and the names
      // just cleared would not be queued again.
      _lastWalk.reset();
      return;
    }
    ++_sentInWindow;
  }
  if (!_waiting.empty() && !_pace->isActive()) {
    // Rounded up so the timer does not aim inside the current window: 12,300 µs left becomes 13
    // ms. The minimum of 1 avoids a zero wait.
    const int64_t leftUs = std::chrono::microseconds(kSpecInterval).count() - (now - _windowStartUs);
    _pace->start(std::chrono::milliseconds(std::max<int64_t>(1, (leftUs + 999) / 1000)));
  }
}

void QuoteSubscriptions::onSessionState() {
  const std::optional<QString> session = _connectedSession();
  if (!session) return;
  _lastWalk.reset();
  for (auto it = _requested.begin(); it != _requested.end();) {
    // A mark from the current session stays, which prevents a second request while its answer is
    // still due.
    if (*it != *session && !_specs.count(it.key())) {
      it = _requested.erase(it);
    } else {
      ++it;
    }
  }
  // The selected symbol goes first and does not count towards the batch, so a long list cannot
  // delay it.
  if (_selected) {
    if (const std::optional<QString> s = _selected()) requestSpec(*s);
  }
  requestListedSpecs();
}

void QuoteSubscriptions::storeSpec(const v0::SymbolSpec& spec) {
  // A later specification replaces the earlier one of that name. The entry also stops further
  // requests for the symbol, in every session.
  v0::SymbolSpec& kept = _specs[QString::fromStdString(spec.name())];
  kept = spec;
  if (!kept.description().empty()) kept.set_description(neutralisedBidiUtf8(kept.description()));
}

}  // namespace qk
