#include "market/quote_subscriptions.h"

#include <QSet>
#include <algorithm>

#include "core/connection/connection.h"
#include "core/outside_text.h"
#include "market/symbol_holds.h"
#include "market/watchlist.h"

namespace qk {

QuoteSubscriptions::QuoteSubscriptions(Connection& connection, Watchlist& watchlist,
                                       std::function<std::optional<QString>()> selected, QObject* parent)
    : QObject(parent), _connection(&connection), _watchlist(&watchlist), _selected(std::move(selected)) {}

QuoteSubscriptions::~QuoteSubscriptions() { stop(); }

void QuoteSubscriptions::start() {
  if (!_connection || !_watchlist) return;
  _listeners << connect(&SymbolHolds::of(*_connection), &SymbolHolds::changed, this, [this] { syncSubscriptions(); });
  if (ObservableBase* keep = _watchlist->keepChanged()) {
    _listeners << connect(keep, &ObservableBase::changed, this, [this] { _onKeepChanged(); });
  }
  syncSubscriptions();
}

void QuoteSubscriptions::stop() {
  for (const auto& l : std::as_const(_listeners)) disconnect(l);
  _listeners.clear();
}

void QuoteSubscriptions::_onKeepChanged() {
  if (!_watchlist) return;
  if (_watchlist->keep() != _lastKeep) syncSubscriptions();
}

void QuoteSubscriptions::syncSubscriptions() {
  if (!_connection || !_watchlist) return;
  _lastKeep = _watchlist->keep();
  std::vector<QString> wanted;
  QSet<QString> seen;
  const auto want = [&](const QString& s) {
    if (!seen.contains(s)) {
      seen.insert(s);
      wanted.push_back(s);
    }
  };
  if (_watchlist->ready() && !_watchlist->showingProvisional()) {
    for (const auto& row : _watchlist->rows()) want(QString::fromStdString(row.name()));
  }
  for (const QString& s : _lastKeep) want(s);
  for (const QString& s : SymbolHolds::of(*_connection).symbols()) want(s);

  const QSet<QString> subscribed(_subscribed.begin(), _subscribed.end());
  std::vector<QString> add;
  for (const QString& s : wanted) {
    if (!subscribed.contains(s)) add.push_back(s);
  }
  std::vector<QString> drop;
  std::vector<QString> kept;
  for (const QString& s : _subscribed) (seen.contains(s) ? kept : drop).push_back(s);
  kept.insert(kept.end(), add.begin(), add.end());
  _subscribed = std::move(kept);
  if (!add.empty()) _connection->subscribe(add);
  if (!drop.empty()) _connection->unsubscribe(drop);
  requestListedSpecs();
}

std::optional<QString> QuoteSubscriptions::_connectedSession() const {
  if (!_connection) return std::nullopt;
  const SessionState& s = _connection->currentState();
  if (!s.is(SessionState::Kind::connected)) return std::nullopt;
  return s.sessionId();
}

void QuoteSubscriptions::requestSpec(const QString& symbol) {
  if (!_connection || _specs.count(symbol) || _requested.contains(symbol)) return;
  v0::ClientMessage request;
  request.mutable_symbol_spec_request()->set_symbol(symbol.toStdString());
  if (!_connection->sendCommand(request)) return;
  _requested.insert(symbol, _connectedSession().value_or(QString()));
}

void QuoteSubscriptions::requestListedSpecs() {
  if (!_watchlist || !_watchlist->ready() || _watchlist->showingProvisional() || !_connectedSession()) return;
  // The rows are copied: a request never changes them, but stay safe.
  const SymbolBriefs rows = _watchlist->rows();
  for (const auto& row : rows) requestSpec(QString::fromStdString(row.name()));
}

void QuoteSubscriptions::onSessionState() {
  const std::optional<QString> session = _connectedSession();
  if (!session) return;
  for (auto it = _requested.begin(); it != _requested.end();) {
    if (*it != *session && !_specs.count(it.key())) {
      it = _requested.erase(it);
    } else {
      ++it;
    }
  }
  if (_selected) {
    if (const std::optional<QString> s = _selected()) requestSpec(*s);
  }
  requestListedSpecs();
}

void QuoteSubscriptions::storeSpec(const v0::SymbolSpec& spec) {
  v0::SymbolSpec& kept = _specs[QString::fromStdString(spec.name())];
  kept = spec;
  if (!kept.description().empty()) kept.set_description(neutralisedBidiUtf8(kept.description()));
}

}  // namespace qk
