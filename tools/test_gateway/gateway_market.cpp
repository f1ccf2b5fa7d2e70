/*
 * Answers subscriptions and specification requests from sockets and turns scripted or demo prices
 * into messages. The constructor hooks three request kinds on the gateway; subscriptions land in
 * one set per socket, and sendToSubscribers consults those sets for ticks and day statistics
 * alike. Specifications enter through addSpec, from outside or from serveDemo, which also seeds a
 * price and day range per symbol and starts a timer. Each timeout runs demoStep, which moves the
 * prices and sends them through the public sendTick. Prices are whole numbers scaled by the
 * symbol's digits: 1.0850 with 5 digits is 108500.
 */
#include "test_gateway/gateway_market.h"

#include <QRandomGenerator>

#include "test_gateway/gateway_messages.h"
#include "test_gateway/test_gateway.h"

namespace qk::test {

namespace {
using Body = v0::ClientMessage::BodyCase;

// Keeps the frame's order and repeats, so a symbol named twice appears twice in the result.
QStringList symbolsOf(const google::protobuf::RepeatedPtrField<std::string>& names) {
  QStringList out;
  for (const auto& n : names) out << QString::fromStdString(n);
  return out;
}
}  // namespace

// Fills in fixed trading terms so that a caller need only give a name; serveDemo overwrites most
// of them. With no sessions given, the specification carries no windows at all rather than one for
// the whole week.
v0::SymbolSpec symbolSpecOf(const QString& name, uint32_t digits, const std::vector<SessionWindowFields>& sessions,
                            v0::PriceOrigin origin) {
  v0::SymbolSpec s;
  s.set_name(name.toStdString());
  s.set_description(name.toStdString() + " contract");
  s.set_digits(digits);
  s.set_contract_size(100'000);
  s.set_tick_size(1);
  // Volumes count 10,000 to the lot, so this is 0.01 lot and the maximum below is 100 lots.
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

// A tsUs of 0 becomes the present wall time inside tickMessage.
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

// The handlers capture this, so the object must stay at its address while they are registered. The
// gateway must outlive it, because the destructor calls the gateway again.
GatewayMarket::GatewayMarket(TestGateway& gateway) : _gateway(gateway) {
  _gateway.on(Body::kSubscribe, [this](GatewayPeer& p, const v0::ClientMessage& m) { onSubscribe(p, m, true); });
  _gateway.on(Body::kUnsubscribe, [this](GatewayPeer& p, const v0::ClientMessage& m) { onSubscribe(p, m, false); });
  _gateway.on(Body::kSymbolSpecRequest, [this](GatewayPeer& p, const v0::ClientMessage& m) { onSpecRequest(p, m); });
}

// Puts empty handlers in place of the three lambdas, which would otherwise keep a pointer to a
// destroyed object.
GatewayMarket::~GatewayMarket() {
  _gateway.on(Body::kSubscribe, {});
  _gateway.on(Body::kUnsubscribe, {});
  _gateway.on(Body::kSymbolSpecRequest, {});
}

// A later specification with the same name replaces the earlier one; names match exactly, case
// included.
void GatewayMarket::addSpec(const v0::SymbolSpec& spec) { _specs[QString::fromStdString(spec.name())] = spec; }

// Serves both request kinds, with add choosing which body is read. Subscribing twice leaves one
// entry and unsubscribing from an absent symbol changes nothing. Names are not checked against
// _specs.
void GatewayMarket::onSubscribe(GatewayPeer& peer, const v0::ClientMessage& m, bool add) {
  std::set<QString>& set = _subscribed[&peer];
  const QStringList names = add ? symbolsOf(m.subscribe().symbols()) : symbolsOf(m.unsubscribe().symbols());
  for (const QString& n : names) {
    if (add) set.insert(n);
    else set.erase(n);
  }
  // The demo sends the day's figures with each new subscription.
  if (add && _demo) {
    // Goes over the names in the frame, not just newly added ones, so a repeated subscription gets
    // the figures again. Symbols outside the demo are passed over.
    for (const QString& n : names) {
      auto it = _demoDay.find(n);
      if (it != _demoDay.end()) peer.send(dayStatsOf(n, it->second[0], it->second[1], it->second[2]));
    }
  }
}

void GatewayMarket::onSpecRequest(GatewayPeer& peer, const v0::ClientMessage& m) {
  const QString name = QString::fromStdString(m.symbol_spec_request().symbol());
  // The scripted replies come before the lookup, so they apply to known and unknown names alike.
  switch (_reply) {
    case SpecReply::silent: return;
    case SpecReply::unavailable: peer.send(errorMessage(v0::ERROR_CODE_INTERNAL, "busy", m.client_seq())); return;
    case SpecReply::otherError:
      // The offset keeps the error from matching the request: number 7 is answered with an error
      // for 1007.
      peer.send(errorMessage(v0::ERROR_CODE_UNKNOWN_SYMBOL, "unknown", m.client_seq() + 1000));
      return;
    case SpecReply::answer: break;
  }
  auto it = _specs.find(name);
  if (it == _specs.end()) {
    peer.send(errorMessage(v0::ERROR_CODE_UNKNOWN_SYMBOL, "unknown symbol", m.client_seq()));
  } else {
    // Unlike the errors, this answer carries no sequence number; the symbol name ties it to the
    // request.
    peer.send(symbolSpecMessage(it->second));
  }
}

// Reads the gateway's log instead of _subscribed, so repeated and since cancelled subscriptions
// still show.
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

// A socket that never subscribed yields an empty set without gaining an entry. The result is a
// copy, so later frames do not change it.
std::set<QString> GatewayMarket::subscribedOn(const GatewayPeer& peer) const { return _subscribed.value(&peer); }

QList<QString> GatewayMarket::specRequests() const {
  QList<QString> out;
  for (const auto& m : _gateway.receivedOf(Body::kSymbolSpecRequest)) {
    out << QString::fromStdString(m.symbol_spec_request().symbol());
  }
  return out;
}

// The symbol argument alone picks the sockets and is not compared with the one inside m, so
// callers must pass the same symbol in both. Returns 0 when no open socket is subscribed.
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
  // Runs before the sending, so whatever the callback does comes ahead of the tick. In the demo
  // the stored price has already moved, so demoBid called from the callback returns the new bid.
  if (onPrice) onPrice(symbol, bid, ask);
  return sendToSubscribers(symbol, tickOf(symbol, bid, ask, tsUs, stale));
}

int GatewayMarket::sendDayStats(const QString& symbol, int64_t open, int64_t high, int64_t low) {
  return sendToSubscribers(symbol, dayStatsOf(symbol, open, high, low));
}

namespace {

struct DemoSymbol {
  const char* name;
  uint32_t digits;
  const char* description;
  const char* assetClass;  // fx, metal, index, crypto
  int64_t contractSize;
  const char* quoteCurrency;
  // A fraction times 100,000,000: 1'000'000 is 0.01, or 1 percent.
  int64_t marginRateE8;
  double price;
  const char* hours = "";  // indices: "us", "eu" or "asia"
  v0::PriceOrigin origin = v0::PRICE_ORIGIN_SIMULATED;
};

// Built on the first call and kept for the rest of the program, so serveDemo may hold a pointer to
// a row. Rows are filled by position, which is why the two perpetuals pass an empty hours string
// to reach the origin after it.
const std::vector<DemoSymbol>& demoTable() {
  static const std::vector<DemoSymbol> table{
      {"EURUSD", 5, "Euro vs US Dollar", "fx", 100'000, "USD", 1'000'000, 1.0850},
      {"GBPUSD", 5, "Great Britain Pound vs US Dollar", "fx", 100'000, "USD", 1'000'000, 1.2650},
      {"USDJPY", 3, "US Dollar vs Japanese Yen", "fx", 100'000, "JPY", 1'000'000, 157.20},
      {"USDCHF", 5, "US Dollar vs Swiss Franc", "fx", 100'000, "CHF", 1'000'000, 0.8950},
      {"AUDUSD", 5, "Australian Dollar vs US Dollar", "fx", 100'000, "USD", 1'000'000, 0.6650},
      {"USDCAD", 5, "US Dollar vs Canadian Dollar", "fx", 100'000, "CAD", 1'000'000, 1.3650},
      {"NZDUSD", 5, "New Zealand Dollar vs US Dollar", "fx", 100'000, "USD", 1'000'000, 0.6100},
      {"EURGBP", 5, "Euro vs Great Britain Pound", "fx", 100'000, "GBP", 1'000'000, 0.8580},
      {"EURJPY", 3, "Euro vs Japanese Yen", "fx", 100'000, "JPY", 1'000'000, 170.50},
      {"GBPJPY", 3, "Great Britain Pound vs Japanese Yen", "fx", 100'000, "JPY", 1'000'000, 198.80},
      {"EURCHF", 5, "Euro vs Swiss Franc", "fx", 100'000, "CHF", 1'000'000, 0.9710},
      {"AUDJPY", 3, "Australian Dollar vs Japanese Yen", "fx", 100'000, "JPY", 1'000'000, 104.50},
      {"EURAUD", 5, "Euro vs Australian Dollar", "fx", 100'000, "AUD", 1'000'000, 1.6310},
      {"EURCAD", 5, "Euro vs Canadian Dollar", "fx", 100'000, "CAD", 1'000'000, 1.4810},
      {"GBPCHF", 5, "Great Britain Pound vs Swiss Franc", "fx", 100'000, "CHF", 1'000'000, 1.1320},
      {"AUDNZD", 5, "Australian Dollar vs New Zealand Dollar", "fx", 100'000, "NZD", 1'000'000, 1.0900},
      {"CADJPY", 3, "Canadian Dollar vs Japanese Yen", "fx", 100'000, "JPY", 1'000'000, 115.20},
      {"CHFJPY", 3, "Swiss Franc vs Japanese Yen", "fx", 100'000, "JPY", 1'000'000, 175.60},
      {"NZDJPY", 3, "New Zealand Dollar vs Japanese Yen", "fx", 100'000, "JPY", 1'000'000, 95.90},
      {"GBPAUD", 5, "Great Britain Pound vs Australian Dollar", "fx", 100'000, "AUD", 1'000'000, 1.9020},
      {"EURNZD", 5, "Euro vs New Zealand Dollar", "fx", 100'000, "NZD", 1'000'000, 1.7780},
      {"USDSGD", 5, "US Dollar vs Singapore Dollar", "fx", 100'000, "SGD", 1'000'000, 1.3520},
      {"USDHKD", 5, "US Dollar vs Hong Kong Dollar", "fx", 100'000, "HKD", 1'000'000, 7.8100},
      {"XAUUSD", 2, "Gold vs US Dollar", "metal", 100, "USD", 2'000'000, 2350.00},
      {"XAGUSD", 3, "Silver vs US Dollar", "metal", 5'000, "USD", 2'000'000, 29.500},
      {"XPTUSD", 2, "Platinum vs US Dollar", "metal", 100, "USD", 5'000'000, 980.00},
      {"XPDUSD", 2, "Palladium vs US Dollar", "metal", 100, "USD", 5'000'000, 960.00},
      {"US500", 1, "US 500 Index", "index", 1, "USD", 5'000'000, 5300.0, "us"},
      {"US30", 1, "US Wall Street 30 Index", "index", 1, "USD", 5'000'000, 39000.0, "us"},
      {"USTEC", 1, "US Tech 100 Index", "index", 1, "USD", 5'000'000, 18600.0, "us"},
      {"DE40", 1, "Germany 40 Index", "index", 1, "EUR", 5'000'000, 18500.0, "eu"},
      {"UK100", 1, "UK 100 Index", "index", 1, "GBP", 5'000'000, 8200.0, "eu"},
      {"FR40", 1, "France 40 Index", "index", 1, "EUR", 5'000'000, 7900.0, "eu"},
      {"JP225", 0, "Japan 225 Index", "index", 1, "JPY", 5'000'000, 38500, "asia"},
      {"HK50", 0, "Hong Kong 50 Index", "index", 1, "HKD", 5'000'000, 18200, "asia"},
      {"BTCUSD", 2, "Bitcoin vs US Dollar", "crypto", 1, "USD", 50'000'000, 67000.00, "",
       v0::PRICE_ORIGIN_HYPERLIQUID_PERPETUAL},
      {"ETHUSD", 2, "Ether vs US Dollar", "crypto", 1, "USD", 50'000'000, 3500.00, "",
       v0::PRICE_ORIGIN_HYPERLIQUID_PERPETUAL},
      {"SOLUSD", 3, "Solana vs US Dollar", "crypto", 1, "USD", 50'000'000, 160.000},
      {"XRPUSD", 5, "Ripple vs US Dollar", "crypto", 1, "USD", 50'000'000, 0.52000},
      {"LTCUSD", 2, "Litecoin vs US Dollar", "crypto", 1, "USD", 50'000'000, 82.00},
  };
  return table;
}

// Ten to the power of digits: 5 gives 100000 and 0 gives 1. An int64_t holds the result up to 18
// digits.
int64_t scaleOf(uint32_t digits) {
  int64_t scale = 1;
  for (uint32_t i = 0; i < digits; ++i) scale *= 10;
  return scale;
}

// Forex Sunday 22:00 to Friday 22:00 UTC; metals the same with a daily
// break 21:00-22:00; indices on their exchange's hours; crypto all week.
std::vector<SessionWindowFields> demoSessions(const DemoSymbol& s) {
  const QString cls = QString::fromLatin1(s.assetClass);
  std::vector<SessionWindowFields> w;
  if (cls == QLatin1String("crypto")) {
    for (uint32_t d = 0; d < 7; ++d) w.push_back({d, 0, 1440});
  } else if (cls == QLatin1String("fx")) {
    // A window stays within one weekday, 0 being Monday, so trading across midnight is split. This
    // one is Sunday from minute 1320 to midnight.
    w.push_back({6, 22 * 60, 1440});
    for (uint32_t d = 0; d < 4; ++d) w.push_back({d, 0, 1440});
    w.push_back({4, 0, 22 * 60});
  } else if (cls == QLatin1String("metal")) {
    w.push_back({6, 22 * 60, 1440});
    // Monday to Thursday get two windows around the break. Friday gets only the one ending at
    // 21:00, so metals close for the weekend an hour before forex.
    for (uint32_t d = 0; d < 5; ++d) {
      w.push_back({d, 0, 21 * 60});
      if (d < 4) w.push_back({d, 22 * 60, 1440});
    }
  } else {
    const QString hours = QString::fromLatin1(s.hours);
    // "us" gives minutes 810 to 1200 and "eu" 420 to 930; any other value, "asia" included, gives
    // 0 to 360. The times are fixed, with no shift for summer time.
    const int open = hours == QLatin1String("us") ? 13 * 60 + 30 : hours == QLatin1String("eu") ? 7 * 60 : 0;
    const int close = hours == QLatin1String("us") ? 20 * 60 : hours == QLatin1String("eu") ? 15 * 60 + 30 : 6 * 60;
    for (uint32_t d = 0; d < 5; ++d) w.push_back({d, uint32_t(open), uint32_t(close)});
  }
  return w;
}

}  // namespace

// The start price and the hours are not copied into the brief, so serveDemo finds them again by
// looking up the name in the table.
std::vector<v0::SymbolBrief> demoMarketSymbols() {
  std::vector<v0::SymbolBrief> out;
  for (const DemoSymbol& d : demoTable()) {
    v0::SymbolBrief s;
    s.set_name(d.name);
    s.set_digits(d.digits);
    s.set_description(d.description);
    s.set_asset_class(d.assetClass);
    s.set_min_volume(100);        // 0.01 lot
    s.set_max_volume(1'000'000);  // 100 lots
    s.set_volume_step(100);
    s.set_contract_size(d.contractSize);
    s.set_quote_currency(d.quoteCurrency);
    s.set_margin_rate_e8(d.marginRateE8);
    s.set_price_origin(d.origin);
    out.push_back(s);
  }
  return out;
}

// A further call resets the symbols it names; those from an earlier call stay and keep moving.
void GatewayMarket::serveDemo(const std::vector<v0::SymbolBrief>& symbols, std::chrono::milliseconds every) {
  auto* rng = QRandomGenerator::global();
  for (const auto& s : symbols) {
    const QString name = QString::fromStdString(s.name());
    // Stays null for a symbol outside the table, which then gets weekday sessions and a start
    // price of 100.
    const DemoSymbol* known = nullptr;
    for (const DemoSymbol& d : demoTable())
      if (name == QLatin1String(d.name)) known = &d;
    const int64_t scale = scaleOf(s.digits());
    std::vector<SessionWindowFields> sessions;
    if (known) {
      sessions = demoSessions(*known);
    } else {
      for (uint32_t d = 0; d < 5; ++d) sessions.push_back({d, 0, 1440});
    }
    // The setters below must follow this call, since they replace its fixed terms, such as a
    // contract size of 100,000 where gold has 100.
    v0::SymbolSpec spec = symbolSpecOf(name, s.digits(), sessions, s.price_origin());
    spec.set_description(s.description());
    spec.set_asset_class(s.asset_class());
    spec.set_quote_ccy(s.quote_currency());
    if (s.asset_class() == "fx") spec.set_base_ccy(s.name().substr(0, 3));
    spec.set_contract_size(s.contract_size());
    spec.set_tick_size(1);
    spec.set_min_volume(s.min_volume());
    spec.set_max_volume(s.max_volume());
    spec.set_volume_step(s.volume_step());
    // Dividing by 1e6 turns the scaled fraction into percent: 2'000'000 becomes "2%".
    spec.set_margin_rate_text(QString::number(double(s.margin_rate_e8()) / 1e6, 'g', 4).toStdString() + "%");
    spec.set_swap_mode(s.asset_class() == "crypto" ? "percent" : "points");
    // The upper bound is excluded, so the long swap is always negative, from -899 to -1 million,
    // while the short one may take either sign.
    spec.set_swap_long(-int64_t(rng->bounded(1, 900)) * 1'000'000);
    spec.set_swap_short(int64_t(rng->bounded(-400, 400)) * 1'000'000);
    spec.set_swap3day_weekday(s.asset_class() == "crypto" ? 7 : 2);
    spec.set_stop_level_points(s.asset_class() == "fx" ? 10 : 50);
    spec.set_freeze_level_points(s.asset_class() == "fx" ? 5 : 20);
    spec.set_execution_mode(s.asset_class() == "fx" ? "instant" : "market");
    spec.set_max_deviation_points(s.asset_class() == "fx" ? 20 : 0);
    addSpec(spec);
    // Adding 0.5 rounds to the nearest whole number, so a product just below 108500 is not cut to
    // 108499.
    const int64_t bid = known ? int64_t(known->price * double(scale) + 0.5) : 100 * scale;
    // Forex gets 8 to 19 points. Others get a 20,000th of the bid but at least 2: gold at 235000
    // gets 11, while JP225 at 38500 would get 1 and is raised to 2.
    const int64_t spread = std::max<int64_t>(1, known && QString::fromLatin1(known->assetClass) == QLatin1String("fx")
                                                    ? 8 + rng->bounded(12)
                                                    : std::max<int64_t>(2, bid / 20000));
    _demoPrices[name] = {bid, spread};
    _demoDay[name] = {bid, bid, bid};
  }
  // Assigning a new timer destroys an earlier one with its connection, so one walk runs at a time.
  // Once set, _demo also makes onSubscribe send day figures.
  _demo = std::make_unique<QTimer>();
  QObject::connect(_demo.get(), &QTimer::timeout, [this] { demoStep(); });
  _demo->start(every);
}

std::optional<int64_t> GatewayMarket::demoBid(const QString& symbol) const {
  auto it = _demoPrices.find(symbol);
  if (it == _demoPrices.end()) return std::nullopt;
  return it->second.first;
}

// Moves every demo symbol, subscribed or not, so a late subscriber joins at the current price.
void GatewayMarket::demoStep() {
  auto* rng = QRandomGenerator::global();
  for (auto& [name, price] : _demoPrices) {
    // A random walk; now and then a burst of several ticks, rarely a stale one.
    const int ticks = rng->bounded(100) < 4 ? 2 + rng->bounded(5) : (rng->bounded(100) < 60 ? 1 : 0);
    for (int i = 0; i < ticks; ++i) {
      const int64_t step = std::max<int64_t>(1, price.second / 3);
      // The factor runs from -3 to 3, so a move stays within about one spread: a spread of 11
      // gives a step of 3 and at most 9 points. The floor of 1 keeps the bid positive.
      price.first = std::max<int64_t>(1, price.first + step * rng->bounded(-3, 4));
      auto& day = _demoDay[name];
      // Must be worked out before the next two lines, which pull the range out to the price and
      // would make it always false.
      const bool widened = price.first > day[1] || price.first < day[2];
      day[1] = std::max(day[1], price.first);
      day[2] = std::min(day[2], price.first);
      sendTick(name, price.first, price.first + price.second, wallNowUs(), rng->bounded(1000) < 2);
      // The day's range follows the price.
      if (widened) sendDayStats(name, day[0], day[1], day[2]);
    }
  }
}

}  // namespace qk::test
