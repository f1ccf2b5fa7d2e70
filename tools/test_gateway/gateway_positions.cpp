/*
 * Keeps a book per account and changes it from two directions: answers passed on by GatewayOrders,
 * and prices fed to onPrice. startSession ties a peer to an account and must come first, since
 * answers to a peer without an account are ignored. Each change to a position is sent to all open
 * peers of the account, not just the one that asked. A resting order lives in two maps under one
 * id: the report that clients see, and the order whose type, price and stops decide when and how
 * it triggers. Both entries have to be added and removed together.
 */
#include "test_gateway/gateway_positions.h"

#include <algorithm>

#include "test_gateway/gateway_messages.h"
#include "test_gateway/gateway_orders.h"
#include "test_gateway/test_gateway.h"

namespace qk::test {

namespace {

bool sells(v0::OrderType type) { return type == v0::ORDER_TYPE_SELL_LIMIT || type == v0::ORDER_TYPE_SELL_STOP; }

// Whether a resting order of `type` at `price` triggers at bid / ask.
bool crosses(v0::OrderType type, int64_t price, int64_t bid, int64_t ask) {
  // Buys are compared with the ask and sells with the bid, and touching the price is enough. A buy
  // limit at 100 triggers at ask 100 or 99, a buy stop at 100 at ask 100 or 101.
  switch (type) {
    case v0::ORDER_TYPE_BUY_LIMIT: return ask <= price;
    case v0::ORDER_TYPE_BUY_STOP: return ask >= price;
    case v0::ORDER_TYPE_SELL_LIMIT: return bid >= price;
    case v0::ORDER_TYPE_SELL_STOP: return bid <= price;
    default: return false;
  }
}

v0::ServerMessage reportMessage(const v0::ExecutionReport& r) {
  v0::ServerMessage m;
  *m.mutable_execution_report() = r;
  return m;
}

}  // namespace

GatewayPositions::GatewayPositions(GatewayOrders& orders, QObject* parent) : QObject(parent), _orders(orders) {
  QPointer<GatewayPositions> self(this);
  _orders.onAnswered = [self](GatewayPeer& peer, const v0::ClientMessage& command, const v0::ServerMessage& answer) {
    if (self) self->onAnswered(peer, command, answer);
  };
}

// Writes to the orders object, which therefore has to be alive still.
GatewayPositions::~GatewayPositions() { _orders.onAnswered = nullptr; }

GatewayPositions::Book& GatewayPositions::book(uint64_t accountId) {
  Book& b = _books[accountId];
  if (!b.seeded) {
    // Set even when seeding is off, so switching seeding on later adds nothing to a book already
    // used.
    b.seeded = true;
    if (_seeding) seed(accountId, b);
  }
  return b;
}

std::optional<std::pair<int64_t, int64_t>> GatewayPositions::priceOf(const QString& symbol) const {
  const auto it = _prices.constFind(symbol);
  if (it == _prices.cend()) return std::nullopt;
  return *it;
}

void GatewayPositions::seed(uint64_t accountId, Book& b) {
  // A few trades of each kind, around the prices known now (or fixed ones
  // before any price came): a cross pair (EURJPY, converted through USDJPY)
  // among them.
  const int64_t now = wallNowUs();
  const auto around = [this](const char* symbol, int64_t fallback) {
    // Uses the bid as the reference for buys and sells alike.
    const auto p = priceOf(QString::fromLatin1(symbol));
    return p ? p->first : fallback;
  };
  struct Seed {
    const char* symbol;
    v0::Side side;
    int64_t volume;
    int64_t offset;  // open price below (buy) or above (sell) the price
    int64_t fallback;
    int minutesAgo;
    int64_t slBelow = 0, tpAbove = 0;  // stops from the open price (a sell's mirrored); 0: none
  };
  // The EURUSD buy carries both stops and the USDJPY sell a stop loss, so
  // a chart shows stop lines from the start.
  const Seed positions[] = {
      {"EURUSD", v0::SIDE_BUY, 1'000, 120, 10'012'345, 180, 400, 600},
      {"USDJPY", v0::SIDE_SELL, 2'000, -80, 100'123, 95, 500, 0},
      {"EURJPY", v0::SIDE_BUY, 500, 150, 100'456, 60},
      {"XAUUSD", v0::SIDE_BUY, 100, 350, 10'050, 30},
  };
  for (const Seed& s : positions) {
    v0::Position p;
    p.set_position_id(take(_nextPositionId));
    p.set_symbol(s.symbol);
    p.set_side(s.side);
    p.set_volume(s.volume);
    // With the fixed prices, the EURUSD buy opens at 10'012'345 - 120 = 10'012'225. The USDJPY
    // sell has a negative offset and opens above, at 100'123 + 80 = 100'203.
    p.set_open_price(around(s.symbol, s.fallback) - s.offset);
    // Mirrors the stops for a sell: the EURUSD buy gets its stop loss 400 below the open price,
    // the USDJPY sell 500 above.
    const int64_t toward = s.side == v0::SIDE_SELL ? -1 : 1;
    if (s.slBelow) p.set_sl(p.open_price() - toward * s.slBelow);
    if (s.tpAbove) p.set_tp(p.open_price() + toward * s.tpAbove);
    // Widened before multiplying: 180 minutes are 10'800'000'000 µs, too many for a 32-bit int.
    p.set_open_ts_us(now - int64_t(s.minutesAgo) * 60'000'000);
    b.positions[p.position_id()] = p;
  }
  if (seedsOrders && !seedsOrders(accountId)) return;
  const struct {
    const char* symbol;
    v0::OrderType type;
    int64_t volume, offset, fallback;
    int64_t sl = 0, tp = 0;  // from the order price, by side; 0: none
  } orders[] = {
      {"EURUSD", v0::ORDER_TYPE_BUY_LIMIT, 2'000, -2'000, 10'012'345, 500, 800},
      {"GBPUSD", v0::ORDER_TYPE_SELL_STOP, 1'000, -1'500, 10'054'321},
  };
  for (const auto& o : orders) {
    v0::NewOrder n;
    n.set_symbol(o.symbol);
    n.set_type(o.type);
    n.set_side(sells(o.type) ? v0::SIDE_SELL : v0::SIDE_BUY);
    n.set_volume(o.volume);
    // Here the offset is added, so its sign places the order: the EURUSD buy limit rests 2'000
    // below the price, at 10'010'345 with the fixed one.
    n.set_price(around(o.symbol, o.fallback) + o.offset);
    const int64_t toward = sells(o.type) ? -1 : 1;
    if (o.sl) n.set_sl(n.price() - toward * o.sl);
    if (o.tp) n.set_tp(n.price() + toward * o.tp);
    addOrder(accountId, n);
  }
}

void GatewayPositions::addPosition(uint64_t accountId, v0::Position position) {
  // A given id is kept and replaces a position already stored under it; only 0 draws a new one.
  if (position.position_id() == 0) position.set_position_id(take(_nextPositionId));
  book(accountId).positions[position.position_id()] = position;
}

void GatewayPositions::addOrder(uint64_t accountId, const v0::NewOrder& order) {
  // Reaches the map directly because seed() calls this. An order added before the account's first
  // book() leaves it unseeded, so the seeds still join it later.
  Book& b = _books[accountId];
  v0::ExecutionReport r;
  r.set_order_id(take(_nextOrderId));
  r.set_client_order_id(order.client_order_id());
  r.set_status(v0::ORDER_STATUS_PENDING);
  r.set_symbol(order.symbol());
  r.set_side(order.side());
  r.set_volume(order.volume());
  r.set_requested_price(order.price());
  b.orders[r.order_id()] = r;
  b.placed[r.order_id()] = order;
}

std::optional<uint64_t> GatewayPositions::accountOf(GatewayPeer& peer) const {
  const auto it = _accountOn.constFind(&peer);
  if (it == _accountOn.cend()) return std::nullopt;
  return *it;
}

void GatewayPositions::startSession(GatewayPeer& peer, uint64_t accountId, const v0::AccountUpdate& figures) {
  // Only a peer's first session adds it to the list and connects the cleanup; signing in again
  // just changes its account. The pointer serves as a mere key in the cleanup, and removing it
  // keeps a later peer at the same address from inheriting the account.
  if (!_accountOn.contains(&peer)) {
    _peers.emplace_back(&peer);
    QObject::connect(&peer, &QObject::destroyed, this, [this, p = &peer] { _accountOn.remove(p); });
  }
  _accountOn.insert(&peer, accountId);
  // May seed the book, so a new account's first Snapshot already holds the seeded trades.
  const Book& b = book(accountId);
  v0::ServerMessage m;
  v0::Snapshot* s = m.mutable_snapshot();
  *s->mutable_account() = figures;
  for (const auto& [id, p] : b.positions) *s->add_positions() = p;
  for (const auto& [id, r] : b.orders) *s->add_pending_orders() = r;
  peer.send(m);
}

void GatewayPositions::sendTo(uint64_t accountId, const v0::ServerMessage& message) {
  // Dropping destroyed peers first lets the loop use each pointer without a null check.
  _peers.erase(std::remove_if(_peers.begin(), _peers.end(), [](const auto& p) { return p.isNull(); }), _peers.end());
  for (const auto& p : _peers) {
    if (p->isOpen() && _accountOn.value(p.data()) == accountId) p->send(message);
  }
}

std::vector<uint64_t> GatewayPositions::accounts() const {
  std::vector<uint64_t> out;
  for (const auto& [id, b] : _books) out.push_back(id);
  return out;
}

void GatewayPositions::sendPosition(uint64_t accountId, const v0::Position& position) {
  v0::ServerMessage m;
  *m.mutable_position_update()->mutable_position() = position;
  sendTo(accountId, m);
}

void GatewayPositions::onAnswered(GatewayPeer& peer, const v0::ClientMessage& command,
                                  const v0::ServerMessage& answer) {
  const auto account = accountOf(peer);
  if (!account) return;
  Book& b = book(*account);
  const int64_t now = wallNowUs();
  if (command.has_new_order() && answer.has_execution_report()) {
    const v0::NewOrder& o = command.new_order();
    const v0::ExecutionReport& r = answer.execution_report();
    // Of the reports for a new order, only PENDING, FILLED and PARTIAL change the book; a
    // rejection leaves it as it was.
    if (r.status() == v0::ORDER_STATUS_PENDING) {
      b.orders[r.order_id()] = r;
      b.placed[r.order_id()] = o;
    } else if (r.status() == v0::ORDER_STATUS_FILLED || r.status() == v0::ORDER_STATUS_PARTIAL) {
      int64_t price = r.fill_price();
      // A market order may carry no price. The position then opens at the last quote, ask for a
      // buy and bid for a sell, or stays at 0 when the symbol has none.
      if (price == 0) {
        if (const auto q = priceOf(QString::fromStdString(o.symbol()))) price = o.side() == v0::SIDE_SELL ? q->first : q->second;
      }
      v0::Position p;
      // Prefers the reported id, so the client can name the position by the id it was told.
      p.set_position_id(r.position_id() ? r.position_id() : take(_nextPositionId));
      p.set_symbol(o.symbol());
      p.set_side(o.side());
      p.set_volume(r.filled_volume());
      p.set_open_price(price);
      p.set_sl(o.sl());
      p.set_tp(o.tp());
      p.set_open_ts_us(now);
      b.positions[p.position_id()] = p;
      sendPosition(*account, p);
      if (onFill) onFill(*account, p, true, p.volume(), price, now);
    }
    return;
  }
  if (command.has_close_position() && answer.has_execution_report()) {
    const v0::ClosePosition& c = command.close_position();
    const auto it = b.positions.find(c.position_id());
    const v0::OrderStatus status = answer.execution_report().status();
    if (it == b.positions.end() || (status != v0::ORDER_STATUS_FILLED && status != v0::ORDER_STATUS_PARTIAL)) return;
    v0::Position p = it->second;
    // A volume of 0 or less closes everything, and more than is open is cut down: 1'500 against
    // 1'000 closes 1'000.
    const int64_t closing = c.volume() <= 0 ? p.volume() : std::min(c.volume(), p.volume());
    if (onFill) {
      const auto q = priceOf(QString::fromStdString(p.symbol()));
      // The position is passed as it was before the close. The price is the side a close trades
      // at, bid for a buy and ask for a sell, or the open price without a quote. `it` is used
      // again below, so onFill must leave this position in the book.
      onFill(*account, p, false, closing, q ? (p.side() == v0::SIDE_SELL ? q->second : q->first) : p.open_price(), now);
    }
    if (closing >= p.volume()) {
      p.set_closed(true);
      p.set_close_ts_us(now);
      p.set_close_reason(v0::CLOSE_REASON_CLIENT);
      // Close price and profit are filled in only when the symbol has a quote.
      if (const auto q = priceOf(QString::fromStdString(p.symbol()))) {
        p.set_close_price(p.side() == v0::SIDE_SELL ? q->second : q->first);
        if (profitOf) p.set_profit(profitOf(p, closing, p.close_price()).value_or(0));
      }
      b.positions.erase(it);
    } else {
      // The rest stays open under the same id: closing 400 of 1'000 leaves 600.
      p.set_volume(p.volume() - closing);
      it->second = p;
    }
    sendPosition(*account, p);
    return;
  }
  // Cancels and modifications take effect only on an accepted request result.
  if (!answer.has_request_result() || !answer.request_result().ok()) return;
  if (command.has_cancel_order()) {
    const uint64_t id = command.cancel_order().order_id();
    const auto it = b.orders.find(id);
    if (it == b.orders.end()) return;
    // Copied because the entry is erased before the cancelled report is sent.
    v0::ExecutionReport r = it->second;
    r.set_status(v0::ORDER_STATUS_CANCELLED);
    b.orders.erase(it);
    b.placed.erase(id);
    sendTo(*account, reportMessage(r));
  } else if (command.has_modify_position()) {
    const v0::ModifyPosition& m = command.modify_position();
    const auto it = b.positions.find(m.position_id());
    if (it == b.positions.end()) return;
    // The command's values replace the old ones as they are, so a stop given as 0 ends up as 0.
    it->second.set_sl(m.sl());
    it->second.set_tp(m.tp());
    it->second.set_trailing_points(m.trailing_points());
    sendPosition(*account, it->second);
  } else if (command.has_modify_order()) {
    const v0::ModifyOrder& m = command.modify_order();
    const auto it = b.placed.find(m.order_id());
    if (it == b.placed.end()) return;
    // These are the terms onPrice and trigger read. The new price is first compared when the next
    // quote arrives.
    it->second.set_price(m.price());
    it->second.set_sl(m.sl());
    it->second.set_tp(m.tp());
    it->second.set_expiration_us(m.expiration_us());
  }
}

std::optional<v0::Position> GatewayPositions::close(uint64_t accountId, uint64_t positionId, v0::CloseReason reason,
                                                    int64_t price) {
  Book& b = book(accountId);
  const auto it = b.positions.find(positionId);
  if (it == b.positions.end()) return std::nullopt;
  v0::Position p = it->second;
  // Removed before anyone is told, so a second close of the same id, even from onServerClose,
  // finds nothing and returns none.
  b.positions.erase(it);
  p.set_closed(true);
  p.set_close_reason(reason);
  p.set_close_price(price);
  p.set_close_ts_us(wallNowUs());
  // The profit covers the whole remaining volume at the given price, whatever the last quote is.
  p.set_profit(profitOf ? profitOf(p, p.volume(), price).value_or(0) : 0);
  sendPosition(accountId, p);
  if (onServerClose) onServerClose(accountId, p);
  return p;
}

void GatewayPositions::onPrice(const QString& symbol, int64_t bid, int64_t ask) {
  // Stored before anything triggers, so callers of priceOf see the new quote.
  _prices.insert(symbol, {bid, ask});
  for (auto& [account, b] : _books) {
    // Collected first because trigger() erases from `placed`, which would break the loop running
    // over it.
    std::vector<std::pair<uint64_t, int64_t>> due;
    for (const auto& [id, o] : b.placed) {
      if (QString::fromStdString(o.symbol()) == symbol && crosses(o.type(), o.price(), bid, ask)) {
        // Fills at the quote, not the order's own price: a buy limit at 100 met by an ask of 98
        // opens at 98.
        due.emplace_back(id, sells(o.type()) ? bid : ask);
      }
    }
    for (const auto& [id, price] : due) trigger(account, id, price);
  }
}

void GatewayPositions::trigger(uint64_t accountId, uint64_t orderId, int64_t price) {
  Book& b = _books[accountId];
  const auto r = b.orders.find(orderId);
  const auto o = b.placed.find(orderId);
  if (r == b.orders.end() || o == b.placed.end()) return;
  // Both entries are copied before the erase, as the rest of the method builds on them.
  v0::ExecutionReport report = r->second;
  const v0::NewOrder order = o->second;
  b.orders.erase(r);
  b.placed.erase(o);
  // This goes out before any fill field is set. The same report is sent again below as FILLED,
  // with volume, price and position id.
  report.set_status(v0::ORDER_STATUS_ROUTED);
  sendTo(accountId, reportMessage(report));
  v0::Position p;
  p.set_position_id(take(_nextPositionId));
  p.set_symbol(order.symbol());
  p.set_side(order.side());
  p.set_volume(order.volume());
  p.set_open_price(price);
  p.set_sl(order.sl());
  p.set_tp(order.tp());
  p.set_open_ts_us(wallNowUs());
  // Entered in the book before the filled report names its id, and the position itself is sent
  // last.
  b.positions[p.position_id()] = p;
  report.set_status(v0::ORDER_STATUS_FILLED);
  report.set_filled_volume(order.volume());
  report.set_fill_price(price);
  report.set_position_id(p.position_id());
  sendTo(accountId, reportMessage(report));
  sendPosition(accountId, p);
}

}  // namespace qk::test
