#include "test_gateway/gateway_market.h"

#include <QRandomGenerator>

#include "test_gateway/gateway_messages.h"
#include "test_gateway/test_gateway.h"

namespace qk::test {

namespace {
using Body = v0::ClientMessage::BodyCase;

QStringList symbolsOf(const google::protobuf::RepeatedPtrField<std::string>& names) {
  QStringList out;
  for (const auto& n : names) out << QString::fromStdString(n);
  return out;
}
}  // namespace

v0::SymbolSpec symbolSpecOf(const QString& name, uint32_t digits, const std::vector<SessionWindowFields>& sessions,
                            v0::PriceOrigin origin) {
  v0::SymbolSpec s;
  s.set_name(name.toStdString());
  s.set_description(name.toStdString() + " contract");
  s.set_digits(digits);
  s.set_contract_size(100'000);
  s.set_tick_size(1);
  s.set_min_volume(100);
  s.set_max_volume(1'000'000);
  s.set_volume_step(100);
  s.set_swap_mode("points");
  s.set_swap3day_weekday(2);
  s.set_execution_mode("market");
  s.set_price_origin(origin);
  for (const auto& w : sessions) {
    auto* window = s.add_sessions();
    window->set_weekday(w.weekday);
    window->set_open_minute(w.openMinute);
    window->set_close_minute(w.closeMinute);
  }
  return s;
}

v0::ServerMessage symbolSpecMessage(const v0::SymbolSpec& spec) {
  v0::ServerMessage m;
  *m.mutable_symbol_spec() = spec;
  return m;
}

v0::ServerMessage tickOf(const QString& symbol, int64_t bid, int64_t ask, int64_t tsUs, bool stale) {
  v0::ServerMessage m = tickMessage(symbol, bid, ask, tsUs);
  m.mutable_tick()->set_stale(stale);
  return m;
}

v0::ServerMessage dayStatsOf(const QString& symbol, int64_t open, int64_t high, int64_t low) {
  v0::ServerMessage m = dayStatsMessage(symbol, open);
  m.mutable_day_stats()->set_day_high(high);
  m.mutable_day_stats()->set_day_low(low);
  return m;
}

GatewayMarket::GatewayMarket(TestGateway& gateway) : _gateway(gateway) {
  _gateway.on(Body::kSubscribe, [this](GatewayPeer& p, const v0::ClientMessage& m) { onSubscribe(p, m, true); });
  _gateway.on(Body::kUnsubscribe, [this](GatewayPeer& p, const v0::ClientMessage& m) { onSubscribe(p, m, false); });
  _gateway.on(Body::kSymbolSpecRequest, [this](GatewayPeer& p, const v0::ClientMessage& m) { onSpecRequest(p, m); });
}

GatewayMarket::~GatewayMarket() {
  _gateway.on(Body::kSubscribe, {});
  _gateway.on(Body::kUnsubscribe, {});
  _gateway.on(Body::kSymbolSpecRequest, {});
}

void GatewayMarket::addSpec(const v0::SymbolSpec& spec) { _specs[QString::fromStdString(spec.name())] = spec; }

void GatewayMarket::onSubscribe(GatewayPeer& peer, const v0::ClientMessage& m, bool add) {
  std::set<QString>& set = _subscribed[&peer];
  const QStringList names = add ? symbolsOf(m.subscribe().symbols()) : symbolsOf(m.unsubscribe().symbols());
  for (const QString& n : names) {
    if (add) set.insert(n);
    else set.erase(n);
  }
}

void GatewayMarket::onSpecRequest(GatewayPeer& peer, const v0::ClientMessage& m) {
  const QString name = QString::fromStdString(m.symbol_spec_request().symbol());
  switch (_reply) {
    case SpecReply::silent: return;
    case SpecReply::unavailable: peer.send(errorMessage(v0::ERROR_CODE_INTERNAL, "busy", m.client_seq())); return;
    case SpecReply::otherError:
      peer.send(errorMessage(v0::ERROR_CODE_UNKNOWN_SYMBOL, "unknown", m.client_seq() + 1000));
      return;
    case SpecReply::answer: break;
  }
  auto it = _specs.find(name);
  if (it == _specs.end()) {
    peer.send(errorMessage(v0::ERROR_CODE_UNKNOWN_SYMBOL, "unknown symbol", m.client_seq()));
  } else {
    peer.send(symbolSpecMessage(it->second));
  }
}

QList<v0::ClientMessage> GatewayMarket::subscriptionFrames() const {
  QList<v0::ClientMessage> out;
  for (const auto& m : _gateway.received()) {
    if (m.has_subscribe() || m.has_unsubscribe()) out << m;
  }
  return out;
}

QList<QStringList> GatewayMarket::subscribeFrames() const {
  QList<QStringList> out;
  for (const auto& m : _gateway.receivedOf(Body::kSubscribe)) out << symbolsOf(m.subscribe().symbols());
  return out;
}

QList<QStringList> GatewayMarket::unsubscribeFrames() const {
  QList<QStringList> out;
  for (const auto& m : _gateway.receivedOf(Body::kUnsubscribe)) out << symbolsOf(m.unsubscribe().symbols());
  return out;
}

std::set<QString> GatewayMarket::subscribedOn(const GatewayPeer& peer) const { return _subscribed.value(&peer); }

QList<QString> GatewayMarket::specRequests() const {
  QList<QString> out;
  for (const auto& m : _gateway.receivedOf(Body::kSymbolSpecRequest)) {
    out << QString::fromStdString(m.symbol_spec_request().symbol());
  }
  return out;
}

int GatewayMarket::sendToSubscribers(const QString& symbol, const v0::ServerMessage& m) {
  int sent = 0;
  for (const auto& peer : _gateway.peers()) {
    if (peer->isOpen() && _subscribed.value(peer.get()).count(symbol)) {
      peer->send(m);
      ++sent;
    }
  }
  return sent;
}

int GatewayMarket::sendTick(const QString& symbol, int64_t bid, int64_t ask, int64_t tsUs, bool stale) {
  if (onPrice) onPrice(symbol, bid, ask);
  return sendToSubscribers(symbol, tickOf(symbol, bid, ask, tsUs, stale));
}

int GatewayMarket::sendDayStats(const QString& symbol, int64_t open, int64_t high, int64_t low) {
  return sendToSubscribers(symbol, dayStatsOf(symbol, open, high, low));
}

void GatewayMarket::serveDemo(const std::vector<v0::SymbolBrief>& symbols, std::chrono::milliseconds every) {
  for (const auto& s : symbols) {
    const QString name = QString::fromStdString(s.name());
    std::vector<SessionWindowFields> weekdays;
    for (uint32_t d = 0; d < 5; ++d) weekdays.push_back({d, 0, 1440});
    v0::SymbolSpec spec = symbolSpecOf(name, s.digits(), weekdays, s.price_origin());
    spec.set_description(s.description());
    addSpec(spec);
    int64_t scale = 1;
    for (uint32_t i = 0; i < s.digits(); ++i) scale *= 10;
    _demoPrices[name] = {100 * scale + int64_t(QRandomGenerator::global()->bounded(int(scale))), 2 + int64_t(s.digits())};
  }
  _demo = std::make_unique<QTimer>();
  QObject::connect(_demo.get(), &QTimer::timeout, [this] { demoStep(); });
  _demo->start(every);
}

void GatewayMarket::demoStep() {
  for (auto& [name, price] : _demoPrices) {
    price.first = std::max<int64_t>(1, price.first + QRandomGenerator::global()->bounded(-3, 4));
    sendTick(name, price.first, price.first + price.second);
  }
}

}  // namespace qk::test
