/*
 * Serves chart bars made up from a symbol's current bid. The first request or watched price for a
 * symbol and timeframe builds a series: a repeatable random walk into the past plus one live bar
 * at the end. Requests then read pages from that series, while new prices update its last bar or
 * start the next one and go out to subscribed sockets. The code relies on the bars being ordered
 * from oldest to newest with the live bar last.
 */
#include "test_gateway/gateway_bars.h"

#include <QDateTime>
#include <QTimeZone>

#include <algorithm>
#include <cmath>

#include "test_gateway/gateway_messages.h"
#include "test_gateway/test_gateway.h"

namespace qk::test {

namespace {

using Body = v0::ClientMessage::BodyCase;
constexpr int64_t kMinuteUs = 60'000'000;

int64_t fixedSpanUs(v0::Timeframe tf) {
  switch (tf) {
    case v0::TIMEFRAME_M1: return kMinuteUs;
    case v0::TIMEFRAME_M5: return 5 * kMinuteUs;
    case v0::TIMEFRAME_M15: return 15 * kMinuteUs;
    case v0::TIMEFRAME_M30: return 30 * kMinuteUs;
    case v0::TIMEFRAME_H1: return 60 * kMinuteUs;
    case v0::TIMEFRAME_H4: return 240 * kMinuteUs;
    case v0::TIMEFRAME_D1: return 1440 * kMinuteUs;
    case v0::TIMEFRAME_W1: return 7 * 1440 * kMinuteUs;
    default: return 0;  // months have no fixed span
  }
}

// Relies on the timeframes from M1 to MN1 having consecutive values, as does the loop in onPrice.
bool chartTimeframe(v0::Timeframe tf) { return tf >= v0::TIMEFRAME_M1 && tf <= v0::TIMEFRAME_MN1; }

QDateTime utc(int64_t us) { return QDateTime::fromMSecsSinceEpoch(us / 1000, QTimeZone::utc()); }
int64_t usOf(const QDateTime& t) { return t.toMSecsSinceEpoch() * 1000; }

// A fixed pseudo-random value in [-1, 1] for a symbol, timeframe and bar.
double noise(const QString& symbol, int tf, int64_t i, int salt) {
  uint64_t x = qHash(symbol) * 0x9E3779B97F4A7C15ULL + uint64_t(tf) * 0xBF58476D1CE4E5B9ULL + uint64_t(i) * 0x94D049BB133111EBULL +
               uint64_t(salt);
  x ^= x >> 30;
  x *= 0xBF58476D1CE4E5B9ULL;
  x ^= x >> 27;
  x *= 0x94D049BB133111EBULL;
  x ^= x >> 31;
  return double(x >> 11) / double(1ULL << 52) - 1.0;
}

v0::ServerMessage updateOf(const QString& symbol, v0::Timeframe tf, const GatewayBars::Bar& b, bool closed) {
  v0::ServerMessage m;
  auto* u = m.mutable_bar_update();
  u->set_symbol(symbol.toStdString());
  u->set_timeframe(tf);
  u->set_open_us(b.openUs);
  u->set_open(b.open);
  u->set_high(b.high);
  u->set_low(b.low);
  u->set_close(b.close);
  u->set_tick_volume(b.volume);
  u->set_closed(closed);
  return m;
}

}  // namespace

// Periods are cut in UTC. The timeframe must be one of the chart's, because another has a span of
// 0 and the remainder below would divide by it.
int64_t GatewayBars::periodStart(v0::Timeframe tf, int64_t tsUs) {
  if (tf == v0::TIMEFRAME_MN1) {
    const QDate d = utc(tsUs).date();
    return usOf(QDateTime(QDate(d.year(), d.month(), 1), QTime(0, 0), QTimeZone::utc()));
  }
  if (tf == v0::TIMEFRAME_W1) {
    // Weeks start on Monday (1970-01-01 was a Thursday).
    const int64_t day = 1440 * kMinuteUs;
    // Rounds down for times before 1970 as well: one microsecond before the epoch belongs to day
    // -1, not day 0.
    const int64_t days = (tsUs >= 0 ? tsUs / day : (tsUs - day + 1) / day);
    // Day 0 gives (0 + 3) % 7 = 3, so its week starts on day -3, Monday 29 December 1969. The
    // extra + 7 keeps the remainder from being negative.
    const int64_t monday = days - ((days + 3) % 7 + 7) % 7;
    return monday * day;
  }
  const int64_t span = fixedSpanUs(tf);
  // At M5 a time of 12:07:30 goes back by 2:30 to 12:05:00. The second remainder makes times
  // before the epoch round down too.
  return tsUs - ((tsUs % span) + span) % span;
}

// Expects the start of a period. For months that is the first, a day which exists in each month,
// so adding a month does not shorten the date.
int64_t GatewayBars::nextPeriod(v0::Timeframe tf, int64_t startUs) {
  if (tf == v0::TIMEFRAME_MN1) return usOf(utc(startUs).addMonths(1));
  return startUs + fixedSpanUs(tf);
}

int64_t GatewayBars::previousPeriod(v0::Timeframe tf, int64_t startUs) {
  if (tf == v0::TIMEFRAME_MN1) return usOf(utc(startUs).addMonths(-1));
  return startUs - fixedSpanUs(tf);
}

GatewayBars::GatewayBars(TestGateway& gateway, std::vector<v0::SymbolBrief> symbols,
                         std::function<std::optional<int64_t>(const QString&)> lastBid)
    : _gateway(gateway), _symbols(std::move(symbols)), _lastBid(std::move(lastBid)) {
  _gateway.on(Body::kBarsRequest, [this](GatewayPeer& p, const v0::ClientMessage& m) { _onRequest(p, m); });
  _gateway.on(Body::kSubscribeBars, [this](GatewayPeer& p, const v0::ClientMessage& m) { _onSubscribe(p, m, true); });
  _gateway.on(Body::kUnsubscribeBars,
              [this](GatewayPeer& p, const v0::ClientMessage& m) { _onSubscribe(p, m, false); });
}

// The handlers hold this object's address and must not stay installed after it is gone.
GatewayBars::~GatewayBars() {
  _gateway.on(Body::kBarsRequest, {});
  _gateway.on(Body::kSubscribeBars, {});
  _gateway.on(Body::kUnsubscribeBars, {});
}

bool GatewayBars::_listed(const QString& symbol) const {
  return std::any_of(_symbols.begin(), _symbols.end(),
                     [&](const v0::SymbolBrief& s) { return QString::fromStdString(s.name()) == symbol; });
}

// The bid matters on the first call for a symbol and timeframe; later calls return the stored
// series whatever bid they pass.
GatewayBars::Series& GatewayBars::_series(const QString& symbol, v0::Timeframe tf, int64_t bid) {
  auto key = std::make_pair(symbol, int(tf));
  auto it = _series_.find(key);
  if (it != _series_.end()) return it->second;
  // A walk backwards from the current price: the newest history bar closes
  // where the live bar opens.
  Series s;
  // The clock is read once, so that the history and the live bar refer to the same period even if
  // a new one begins meanwhile.
  const int64_t now = wallNowUs();
  int64_t start = periodStart(tf, now);
  const double minutes = tf == v0::TIMEFRAME_MN1 ? 30.0 * 1440 : double(fixedSpanUs(tf)) / double(kMinuteUs);
  // The typical step grows with the square root of the bar's length, as in a random walk. At a bid
  // of 110'000 it is 44 points for M1 and about 341 for H1; the floor of 1 keeps low-priced
  // symbols moving. A month counts as 30 days.
  const double sigma = std::max(1.0, double(bid) * 0.0004 * std::sqrt(minutes));
  std::vector<Bar> back;
  double close = double(bid);
  for (int64_t i = 1; i <= kHistoryBars; ++i) {
    start = previousPeriod(tf, start);
    if (start < 946'684'800'000'000LL) break;  // nothing before 2000
    // The walk knows the close and draws the open, which then becomes the close of the next older
    // bar, so neighbouring bars join without a gap. The floor of 1 keeps prices positive.
    const double open = std::max(1.0, close - sigma * noise(symbol, tf, i, 1));
    // High and low are set outwards from the open and close, so the low cannot lie above the body
    // nor the high below it.
    const double high = std::max(open, close) + sigma * 0.5 * std::abs(noise(symbol, tf, i, 2));
    const double low = std::max(1.0, std::min(open, close) - sigma * 0.5 * std::abs(noise(symbol, tf, i, 3)));
    back.push_back({start, int64_t(std::llround(open)), int64_t(std::llround(high)), int64_t(std::llround(low)),
                    int64_t(std::llround(close)), 20 + int64_t(std::abs(noise(symbol, tf, i, 4)) * 400)});
    close = open;
  }
  // The walk produced the newest bar first. It is turned round here because the search in
  // _onRequest and the use of the last bar in onPrice need ascending times.
  s.bars.assign(back.rbegin(), back.rend());
  s.bars.push_back({periodStart(tf, now), bid, bid, bid, bid, 1});
  return _series_.emplace(key, std::move(s)).first->second;
}

// Returns a copy, and creates the series if there is none yet. Without a price there is nothing to
// start from and the result is empty.
std::vector<GatewayBars::Bar> GatewayBars::barsOf(const QString& symbol, v0::Timeframe tf) {
  const auto bid = _lastBid ? _lastBid(symbol) : std::nullopt;
  if (!bid) return {};
  return _series(symbol, tf, *bid).bars;
}

void GatewayBars::_onRequest(GatewayPeer& peer, const v0::ClientMessage& m) {
  const v0::BarsRequest& r = m.bars_request();
  const QString symbol = QString::fromStdString(r.symbol());
  const auto bid = _lastBid ? _lastBid(symbol) : std::nullopt;
  // An unlisted symbol, one without a price and an unsupported timeframe all get the same error,
  // and no series is created for them.
  if (!_listed(symbol) || !bid || !chartTimeframe(r.timeframe())) {
    peer.send(errorMessage(v0::ERROR_CODE_UNKNOWN_SYMBOL, QStringLiteral("unknown symbol"), m.client_seq()));
    return;
  }
  const auto& bars = _series(symbol, r.timeframe(), *bid).bars;
  // The end time is exclusive: a bar that opens exactly at to_us is left out. Zero means up to and
  // including the live bar.
  auto end = r.to_us() == 0 ? bars.end()
                            : std::lower_bound(bars.begin(), bars.end(), r.to_us(),
                                               [](const Bar& b, int64_t t) { return b.openUs < t; });
  // A limit of zero asks for a full page, and larger limits are cut to the page size.
  const int limit = r.limit() > 0 ? std::min<int>(int(r.limit()), kPageSize) : kPageSize;
  auto begin = end - std::min<std::ptrdiff_t>(limit, end - bars.begin());
  v0::ServerMessage answer;
  auto* out = answer.mutable_bars();
  out->set_request_id(r.request_id());
  out->set_symbol(r.symbol());
  out->set_timeframe(r.timeframe());
  for (auto it = begin; it != end; ++it) {
    out->add_open_us(it->openUs);
    out->add_open(it->open);
    out->add_high(it->high);
    out->add_low(it->low);
    out->add_close(it->close);
    out->add_tick_volume(it->volume);
  }
  // The oldest opening time sent serves as the exclusive end of the next request, so pages neither
  // overlap nor leave gaps. With bars at 10:00 to 10:04 and a limit of 2, the first page holds
  // 10:03 and 10:04 and names 10:03, the next holds 10:01 and 10:02. Zero says that nothing older
  // is left.
  out->set_next_to_us(begin != bars.begin() ? begin->openUs : 0);
  peer.send(answer);
}

// Success is not answered. Subscribing twice has no further effect, and unsubscribing goes
// unchecked because erasing an absent entry does nothing.
void GatewayBars::_onSubscribe(GatewayPeer& peer, const v0::ClientMessage& m, bool add) {
  const std::string& name = add ? m.subscribe_bars().symbol() : m.unsubscribe_bars().symbol();
  const v0::Timeframe tf = add ? m.subscribe_bars().timeframe() : m.unsubscribe_bars().timeframe();
  const QString symbol = QString::fromStdString(name);
  if (add && (!_listed(symbol) || !chartTimeframe(tf))) {
    peer.send(errorMessage(v0::ERROR_CODE_UNKNOWN_SYMBOL, QStringLiteral("unknown symbol"), m.client_seq()));
    return;
  }
  auto& set = _subscribed[&peer];
  if (add) set.insert({symbol, int(tf)});
  else set.erase({symbol, int(tf)});
}

std::set<std::pair<QString, int>> GatewayBars::subscribedOn(const GatewayPeer& peer) const {
  return _subscribed.value(&peer);
}

// A time of zero stands for the present. One price can touch a series in each timeframe, and they
// advance independently.
void GatewayBars::onPrice(const QString& symbol, int64_t bid, int64_t tsUs) {
  if (!_listed(symbol)) return;
  if (tsUs == 0) tsUs = wallNowUs();
  for (int t = v0::TIMEFRAME_M1; t <= v0::TIMEFRAME_MN1; ++t) {
    const auto tf = v0::Timeframe(t);
    const auto key = std::make_pair(symbol, t);
    const bool watched = std::any_of(_gateway.peers().begin(), _gateway.peers().end(), [&](const auto& p) {
      return p->isOpen() && _subscribed.value(p.get()).count(key);
    });
    // Series nobody asked for yet start from this price when first asked.
    if (!watched && !_series_.count(key)) continue;
    Series& s = _series(symbol, tf, bid);
    const int64_t start = periodStart(tf, tsUs);
    std::vector<std::pair<Bar, bool>> sends;
    // Periods without a price get no bar of their own. A price timed before the live bar's start
    // is counted into the live bar.
    if (start > s.bars.back().openUs) {
      // The finished bar is copied before the new one is added and goes out first, marked as
      // closed.
      sends.push_back({s.bars.back(), true});
      // The new bar opens at the previous close, not at the bid, and its range covers both. After
      // a close of 100 a bid of 103 gives open 100, high 103, low 100 and close 103.
      s.bars.push_back({start, s.bars.back().close, std::max(bid, s.bars.back().close),
                        std::min(bid, s.bars.back().close), bid, 1});
    } else {
      Bar& b = s.bars.back();
      b.high = std::max(b.high, bid);
      b.low = std::min(b.low, bid);
      b.close = bid;
      ++b.volume;
    }
    sends.push_back({s.bars.back(), false});
    // Each open subscriber gets one message for a price inside the period, and two when the price
    // starts a new one.
    for (const auto& peer : _gateway.peers()) {
      if (!peer->isOpen() || !_subscribed.value(peer.get()).count(key)) continue;
      for (const auto& [bar, closed] : sends) peer->send(updateOf(symbol, tf, bar, closed));
    }
  }
}

}  // namespace qk::test
