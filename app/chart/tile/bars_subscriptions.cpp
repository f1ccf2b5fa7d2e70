/*
 * Counts the holders of each symbol and timeframe and tells the server when the first one comes
 * and the last one goes. _counts holds the numbers, and _keys holds the order and the original
 * pair; acquire and release keep the two in step. While disconnected just these books change, and
 * _onConnectionState sends what is held once the connection is back.
 */
#include "chart/tile/bars_subscriptions.h"

#include "core/connection/connection.h"

namespace qk {

BarsSubscriptions::BarsSubscriptions(Connection& connection, QObject* parent)
    : QObject(parent), _connection(&connection) {
  // Starting from the present state keeps a later signal on an already open connection from being
  // taken for a new one.
  _lastConnected = _connected();
  _stateSub = connect(&connection.state(), &ObservableBase::changed, this, [this] { _onConnectionState(); });
}

BarsSubscriptions::~BarsSubscriptions() { dispose(); }

QString BarsSubscriptions::_keyOf(const QString& symbol, v0::Timeframe timeframe) {
  // EURUSD with a timeframe of enum value 5 gives "EURUSD|5".
  return symbol + QLatin1Char('|') + QString::number(int(timeframe));
}

bool BarsSubscriptions::_connected() const {
  return _connection && _connection->currentState().is(SessionState::Kind::connected);
}

void BarsSubscriptions::_send(const QString& symbol, v0::Timeframe timeframe, bool subscribe) {
  v0::ClientMessage m;
  if (subscribe) {
    m.mutable_subscribe_bars()->set_symbol(symbol.toStdString());
    m.mutable_subscribe_bars()->set_timeframe(timeframe);
  } else {
    m.mutable_unsubscribe_bars()->set_symbol(symbol.toStdString());
    m.mutable_unsubscribe_bars()->set_timeframe(timeframe);
  }
  _connection->sendCommand(m);
}

void BarsSubscriptions::acquire(const QString& symbol, v0::Timeframe timeframe) {
  const QString key = _keyOf(symbol, timeframe);
  const int n = _counts.value(key, 0);
  _counts[key] = n + 1;
  // The pair is kept beside the key so that sending again need not take the key apart.
  if (n == 0) _keys.push_back({key, {symbol, timeframe}});
  if (n == 0 && _connected()) _send(symbol, timeframe, true);
}

void BarsSubscriptions::release(const QString& symbol, v0::Timeframe timeframe) {
  const QString key = _keyOf(symbol, timeframe);
  const int n = _counts.value(key, 0);
  if (n <= 1) {
    _counts.remove(key);
    std::erase_if(_keys, [&](const auto& k) { return k.first == key; });
    if (_connected()) _send(symbol, timeframe, false);
    return;
  }
  _counts[key] = n - 1;
}

void BarsSubscriptions::dispose() {
  // Clearing the handle lets the destructor call this again after an explicit call.
  if (_stateSub) disconnect(_stateSub);
  _stateSub = {};
}

int BarsSubscriptions::count(const QString& symbol, v0::Timeframe timeframe) const {
  return _counts.value(_keyOf(symbol, timeframe), 0);
}

QStringList BarsSubscriptions::keys() const {
  QStringList out;
  for (const auto& k : _keys) out << k.first;
  return out;
}

void BarsSubscriptions::_onConnectionState() {
  const bool now = _connected();
  if (now && !_lastConnected) {
    // Iterates over a copy, since sending may lead to code that acquires or releases. The
    // connection is tested before each send because it may drop midway.
    const auto held = _keys;
    for (const auto& k : held) {
      if (!_connected()) break;
      _send(k.second.first, k.second.second, true);
    }
  }
  _lastConnected = now;
}

}  // namespace qk
