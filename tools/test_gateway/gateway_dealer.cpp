/*
 * Plays the broker's dealer on demand: commands hold, requote, route or refuse orders, change the
 * account's state and close positions, and the outcome goes to the connected peers as messages.
 * Client messages come in through two hooks on the orders object: intercept, which may answer a
 * message itself, and the check, which may refuse one. A held order stays in _held until _end or
 * _fill removes it, and its time limit runs as a timer in _deadlines. Commands go through run,
 * called directly or for each new line of a polled file. Times are microseconds on the wallNowUs
 * clock.
 */
#include "test_gateway/gateway_dealer.h"

#include <QFile>
#include <QTimer>

#include "test_gateway/gateway_market.h"
#include "test_gateway/gateway_messages.h"
#include "test_gateway/gateway_orders.h"
#include "test_gateway/gateway_positions.h"
#include "test_gateway/test_gateway.h"

namespace qk::test {

namespace {

constexpr int64_t kSecond = 1'000'000;
// The margin level at which the broker stops an account out (50.00%).
constexpr int64_t kStopOutLevelBp = 5'000;

// Knows the pending sell types alone and gives false for a market sell, so it suits resting
// orders, not an order of any type.
bool sells(v0::OrderType t) {
  return t == v0::ORDER_TYPE_SELL_LIMIT || t == v0::ORDER_TYPE_SELL_STOP;
}

// The demo's instant-execution symbols are its forex pairs.
bool instant(const std::string& symbol) {
  for (const auto& b : demoMarketSymbols()) {
    if (b.name() == symbol) return b.asset_class() == "fx";
  }
  return false;
}

}  // namespace

GatewayDealer::GatewayDealer(TestGateway& gateway, GatewayOrders& orders, GatewayPositions& positions,
                             uint64_t accountId, std::function<v0::AccountUpdate()> figures, QObject* parent)
    : QObject(parent),
      _gateway(gateway),
      _orders(orders),
      _positions(positions),
      _accountId(accountId),
      _figures(std::move(figures)) {
  _orders.intercept = [this](GatewayPeer& peer, const v0::ClientMessage& m) { return _intercept(peer, m); };
  // Stop changes on the wrong side of the market are refused, and while
  // trading is off everything but closes and cancels.
  auto before = _orders.check();
  // The check that was set before is kept in `before` and runs last, so this one adds refusals and
  // does not replace the earlier rules. A message that passes both gives no step at all.
  _orders.setCheck([this, before](const v0::ClientMessage& m) -> std::optional<OrderStep> {
    auto refuse = [](v0::RejectCode code) { return OrderStep{.ok = false, .rejectCode = code}; };
    if (_tradingOff && (m.has_modify_position() || m.has_modify_order())) {
      return refuse(v0::REJECT_CODE_TRADING_DISABLED);
    }
    // A new order is refused through its order status, while the changes above are refused with ok
    // = false.
    if (_tradingOff && m.has_new_order()) {
      return OrderStep{.status = v0::ORDER_STATUS_REJECTED, .rejectCode = v0::REJECT_CODE_TRADING_DISABLED};
    }
    if (m.has_modify_position()) {
      const auto& mp = m.modify_position();
      const auto& book = _positions.book(_accountId).positions;
      const auto it = book.find(mp.position_id());
      if (it == book.end()) return refuse(v0::REJECT_CODE_POSITION_NOT_FOUND);
      const bool buy = it->second.side() != v0::SIDE_SELL;
      // A position closes on the opposite side, so a buy's stops are measured against the bid and
      // a sell's against the ask. For a buy with the bid at 1000, a stop loss of 1000 is wrong and
      // 999 passes, and a take profit must be at least 1001. Zero means no stop, and without a
      // quote the test is skipped.
      if (const auto now = _price(QString::fromStdString(it->second.symbol()), buy ? v0::SIDE_SELL : v0::SIDE_BUY)) {
        const bool slWrong = mp.sl() != 0 && (buy ? mp.sl() >= *now : mp.sl() <= *now);
        const bool tpWrong = mp.tp() != 0 && (buy ? mp.tp() <= *now : mp.tp() >= *now);
        if (slWrong || tpWrong) return refuse(v0::REJECT_CODE_INVALID_STOPS);
      }
    }
    if (m.has_modify_order()) {
      const auto& mo = m.modify_order();
      const auto& placed = _positions.book(_accountId).placed;
      const auto it = placed.find(mo.order_id());
      if (it == placed.end()) return refuse(v0::REJECT_CODE_POSITION_NOT_FOUND);
      const bool buy = !sells(it->second.type());
      // A resting order's stops are measured against the new order price in the same message, not
      // against the market. A price of zero or less is refused with the same code as a wrong stop.
      const bool slWrong = mo.sl() != 0 && (buy ? mo.sl() >= mo.price() : mo.sl() <= mo.price());
      const bool tpWrong = mo.tp() != 0 && (buy ? mo.tp() <= mo.price() : mo.tp() >= mo.price());
      if (mo.price() <= 0 || slWrong || tpWrong) return refuse(v0::REJECT_CODE_INVALID_STOPS);
    }
    return before ? before(m) : std::nullopt;
  });
}

GatewayDealer::~GatewayDealer() { _orders.intercept = nullptr; }

// Gives the price at which an order of this side trades: the bid for a sell, the ask for anything
// else. To price the closing of a position, pass the side opposite to the position's. Empty when
// the symbol has no quote, so callers choose their own fallback.
std::optional<int64_t> GatewayDealer::_price(const QString& symbol, v0::Side side) const {
  const auto q = _positions.priceOf(symbol);
  if (!q) return std::nullopt;
  return side == v0::SIDE_SELL ? q->first : q->second;
}

// Goes to every open peer, not just to the one that sent the order, so all connected terminals see
// the same state. Direct answers to a request use peer.send instead.
void GatewayDealer::_broadcast(const v0::ServerMessage& m) {
  for (const auto& p : _gateway.peers())
    if (p && p->isOpen()) p->send(m);
}

// Builds a report from the held order alone, so it must be made while the entry still exists or
// from a copy. The two deadlines and the dealer's price are filled in just for the status they
// belong to; fill and reject fields are left to the caller.
v0::ExecutionReport GatewayDealer::_report(const Held& h, v0::OrderStatus status) const {
  v0::ExecutionReport r;
  r.set_order_id(h.orderId);
  r.set_client_order_id(h.key.toStdString());
  r.set_status(status);
  r.set_symbol(h.order.symbol());
  r.set_side(h.order.side());
  r.set_volume(h.order.volume());
  r.set_requested_price(h.order.price());
  if (status == v0::ORDER_STATUS_AWAITING_DEALER) r.set_decide_by_us(h.decideByUs);
  if (status == v0::ORDER_STATUS_REQUOTED) {
    r.set_answer_by_us(h.answerByUs);
    r.set_dealer_price(h.dealerPrice);
  }
  return r;
}

// The next instant-execution market order or close is refused as requoted,
// with the present price moved the given points against it as the new
// price. A requoted key sent again gets the same answer.
bool GatewayDealer::_requote(GatewayPeer& peer, const v0::ClientMessage& m) {
  const QString key = GatewayOrders::keyOf(m);
  // The stored answers are searched before _requoteNext is looked at, so a resend is still
  // answered after the one-shot is spent and does not use up one armed since. The duplicate flag
  // is set on a copy, and the stored answer stays as first sent.
  if (const auto it = _requoted.constFind(key); it != _requoted.constEnd() && !key.isEmpty()) {
    v0::ServerMessage again = *it;
    again.mutable_execution_report()->set_duplicate(true);
    peer.send(again);
    return true;
  }
  // The one-shot is cleared further down, once a message qualifies. A pending order, a symbol that
  // is not instant or an unknown position returns false and leaves it armed for a later message.
  if (!_requoteNext || key.isEmpty()) return false;
  v0::ExecutionReport r;
  if (m.has_new_order() && m.new_order().type() == v0::ORDER_TYPE_MARKET && instant(m.new_order().symbol())) {
    const v0::NewOrder& o = m.new_order();
    r.set_symbol(o.symbol());
    r.set_side(o.side());
    r.set_volume(o.volume());
    r.set_requested_price(o.price());
  } else if (m.has_close_position()) {
    const v0::ClosePosition& c = m.close_position();
    const auto& book = _positions.book(_accountId).positions;
    const auto it = book.find(c.position_id());
    if (it == book.end() || !instant(it->second.symbol())) return false;
    r.set_position_id(c.position_id());
    r.set_symbol(it->second.symbol());
    // Closing a buy is a sell, so the report carries the side opposite to the position's. A close
    // without a volume means the whole position.
    r.set_side(it->second.side() == v0::SIDE_BUY ? v0::SIDE_SELL : v0::SIDE_BUY);
    r.set_volume(c.volume() > 0 ? c.volume() : it->second.volume());
  } else {
    return false;
  }
  const int points = *_requoteNext;
  _requoteNext.reset();
  if (const auto q = _positions.priceOf(QString::fromStdString(r.symbol()))) {
    // Both prices move by the same amount, so the spread stays. With 30 points and a quote of
    // 1000/1002, a sell is offered 970/972 and a buy 1030/1032, each worse for the client. Without
    // a quote the report has no new prices.
    const int64_t moved = r.side() == v0::SIDE_SELL ? -points : points;
    r.set_requote_bid(q->first + moved);
    r.set_requote_ask(q->second + moved);
  }
  // Numbers come from `ids` when it is set, otherwise from the dealer's own counter.
  r.set_order_id((ids ? ids() : _nextOrderId++));
  r.set_client_order_id(key.toStdString());
  r.set_status(v0::ORDER_STATUS_REJECTED);
  r.set_reject_code(v0::REJECT_CODE_REQUOTE);
  v0::ServerMessage out;
  *out.mutable_execution_report() = r;
  _requoted.insert(key, out);
  peer.send(out);
  std::printf("qk-test-gateway: dealer: %s requoted at %lld/%lld\n", qPrintable(key), (long long)r.requote_bid(),
              (long long)r.requote_ask());
  std::fflush(stdout);
  return true;
}

bool GatewayDealer::_intercept(GatewayPeer& peer, const v0::ClientMessage& m) {
  // The requote goes first: with both one-shots armed, a market order in a forex pair is requoted
  // and the hold waits for the next market order.
  if (_requote(peer, m)) return true;
  // While trading is off the order is not held and the hold stays armed; returning false leaves
  // the order to the check set in the constructor.
  if (m.has_new_order() && _holdNext && m.new_order().type() == v0::ORDER_TYPE_MARKET && !_tradingOff) {
    Held h;
    h.orderId = (ids ? ids() : _nextOrderId++);
    h.key = QString::fromStdString(m.new_order().client_order_id());
    h.order = m.new_order();
    h.decideByUs = wallNowUs() + *_holdNext * kSecond;
    _holdNext.reset();
    _held[h.orderId] = h;
    v0::ServerMessage out;
    *out.mutable_execution_report() = _report(h, v0::ORDER_STATUS_AWAITING_DEALER);
    peer.send(out);
    _armDeadline(h.orderId);
    return true;
  }
  if (m.has_new_order()) {
    // The same order sent again: the report it has now.
    for (const auto& [id, h] : _held) {
      if (h.key == QString::fromStdString(m.new_order().client_order_id())) {
        v0::ServerMessage out;
        *out.mutable_execution_report() =
            _report(h, h.requoted ? v0::ORDER_STATUS_REQUOTED : v0::ORDER_STATUS_AWAITING_DEALER);
        peer.send(out);
        return true;
      }
    }
    return false;
  }
  auto answer = [&](const std::string& key, bool ok, v0::RejectCode code) {
    v0::ServerMessage out = requestResult(QString::fromStdString(key), ok);
    out.mutable_request_result()->set_reject_code(code);
    peer.send(out);
  };
  if (m.has_requote_answer()) {
    const auto& a = m.requote_answer();
    const auto it = _held.find(a.order_id());
    // An answer to an order that is not held, or that has no offer open, fails without a reject
    // code and changes nothing.
    if (it == _held.end() || !it->second.requoted) {
      answer(a.client_request_id(), false, v0::REJECT_CODE_NONE);
      return true;
    }
    // The deadline timer fires half a second after answerByUs, so a late answer can still find the
    // order here. It is refused and the order ends at once, without waiting for the timer.
    if (wallNowUs() > it->second.answerByUs) {
      answer(a.client_request_id(), false, v0::REJECT_CODE_REQUOTE_NOT_ACCEPTED);
      _end(a.order_id(), v0::ORDER_STATUS_REJECTED, v0::REJECT_CODE_REQUOTE_NOT_ACCEPTED);
      return true;
    }
    answer(a.client_request_id(), true, v0::REJECT_CODE_NONE);
    if (!a.accept()) {
      _end(a.order_id(), v0::ORDER_STATUS_REJECTED, v0::REJECT_CODE_REQUOTE_NOT_ACCEPTED);
      return true;
    }
    // The id and the price are copied because the fill runs 1.5 s later and must not hold a
    // reference into _held. Dropping the deadline keeps it from refusing the order in the
    // meantime. A cancel can still come in that time: _end then removes the order, and _fill finds
    // nothing and does nothing.
    const uint64_t id = a.order_id();
    const int64_t price = it->second.dealerPrice;
    _deadlines.erase(id);
    v0::ServerMessage routed;
    *routed.mutable_execution_report() = _report(it->second, v0::ORDER_STATUS_ROUTED);
    _broadcast(routed);
    QTimer::singleShot(1500, this, [this, id, price] { _fill(id, price); });
    return true;
  }
  if (m.has_cancel_order() && _held.count(m.cancel_order().order_id())) {
    answer(m.cancel_order().client_request_id(), true, v0::REJECT_CODE_NONE);
    _end(m.cancel_order().order_id(), v0::ORDER_STATUS_CANCELLED);
    return true;
  }
  return false;
}

// Expects the order's requoted flag and the matching deadline to be set already, as it picks the
// time limit from them. Storing the new timer destroys the order's earlier one, so after a requote
// the dealer's own limit no longer runs.
void GatewayDealer::_armDeadline(uint64_t orderId) {
  const auto it = _held.find(orderId);
  if (it == _held.end()) return;
  const int64_t deadline = it->second.requoted ? it->second.answerByUs : it->second.decideByUs;
  auto timer = std::make_unique<QTimer>();
  timer->setSingleShot(true);
  // Captured by value, so the reject code tells which limit ran out when this timer was armed.
  const bool requoted = it->second.requoted;
  connect(timer.get(), &QTimer::timeout, this, [this, orderId, requoted] {
    // Unanswered in time: the dealer refuses it.
    _end(orderId, v0::ORDER_STATUS_REJECTED,
         requoted ? v0::REJECT_CODE_REQUOTE_NOT_ACCEPTED : v0::REJECT_CODE_DEALER_TIMEOUT);
  });
  // Microseconds become milliseconds, plus 500 of grace: a limit 10 s away gives about 10,500 ms.
  // A limit already past counts as zero and still gets the 500 ms.
  timer->start(int(std::max<int64_t>(0, (deadline - wallNowUs()) / 1000) + 500));
  _deadlines[orderId] = std::move(timer);
}

// Takes a held order out for good and tells all peers why. The report is built before the erase
// because it reads the entry. An id that is no longer held is ignored.
void GatewayDealer::_end(uint64_t orderId, v0::OrderStatus status, v0::RejectCode code) {
  const auto it = _held.find(orderId);
  if (it == _held.end()) return;
  v0::ServerMessage out;
  *out.mutable_execution_report() = _report(it->second, status);
  out.mutable_execution_report()->set_reject_code(code);
  _held.erase(it);
  _deadlines.erase(orderId);
  _broadcast(out);
}

void GatewayDealer::_fill(uint64_t orderId, int64_t price) {
  const auto it = _held.find(orderId);
  if (it == _held.end()) return;
  // A copy, since the entry is erased next while the position and the report are still built from
  // it. Erasing first also means that a second fill of this id finds nothing.
  const Held h = it->second;
  _held.erase(it);
  _deadlines.erase(orderId);
  v0::Position p;
  p.set_symbol(h.order.symbol());
  p.set_side(h.order.side());
  p.set_volume(h.order.volume());
  p.set_open_price(price);
  p.set_sl(h.order.sl());
  p.set_tp(h.order.tp());
  p.set_open_ts_us(wallNowUs());
  _positions.addPosition(_accountId, p);
  const auto& book = _positions.book(_accountId).positions;
  v0::ServerMessage filled;
  auto* r = filled.mutable_execution_report();
  *r = _report(h, v0::ORDER_STATUS_FILLED);
  r->set_filled_volume(h.order.volume());
  r->set_fill_price(price);
  r->set_deal_id(_orders.takeDealId());
  // The new position's id is found by looking in the book for the open time and symbol just given
  // to it. The fill report goes out before the position update, and when no position matches it
  // goes out alone, without a position id.
  for (const auto& [id, pos] : book) {
    if (pos.open_ts_us() == p.open_ts_us() && pos.symbol() == p.symbol()) {
      r->set_position_id(id);
      v0::ServerMessage update;
      *update.mutable_position_update()->mutable_position() = pos;
      _broadcast(filled);
      _broadcast(update);
      return;
    }
  }
  _broadcast(filled);
}

// Puts the status and warning level last set by a command into figures made elsewhere, so that an
// ordinary account update does not undo them. With no warning in force the field is cleared, not
// left as it came.
void GatewayDealer::applyState(v0::AccountUpdate& figures) const {
  figures.set_status(_status);
  if (_warnPct) figures.set_margin_warning_call_level_pct(*_warnPct);
  else figures.clear_margin_warning_call_level_pct();
}

// Remembers the status and warning for applyState before it sends. Passing no warnPct therefore
// ends an earlier warning, and a negative levelBp keeps the level that the figures already have.
void GatewayDealer::_sendFigures(v0::AccountStatus status, std::optional<uint32_t> warnPct, int64_t levelBp) {
  _status = status;
  _warnPct = warnPct;
  v0::AccountUpdate a = _figures();
  a.set_status(status);
  if (warnPct) a.set_margin_warning_call_level_pct(*warnPct);
  if (levelBp >= 0) {
    a.set_margin_level_bp(levelBp);
    // With no margin in use, one is derived that fits the level: equity 10,000 at 8,000 bp gives
    // 10,000 * 10,000 / 8,000 = 12,500. The lower bound of 1 avoids a division by zero at level 0.
    if (a.margin() == 0) a.set_margin(a.equity() * 10'000 / std::max<int64_t>(levelBp, 1));
  }
  v0::ServerMessage m;
  *m.mutable_account_update() = a;
  _broadcast(m);
}

QStringList GatewayDealer::_closeBy(v0::CloseReason reason, const QStringList& ids) {
  auto& book = _positions.book(_accountId).positions;
  // A stop loss or take profit closes at its own level, and only a
  // position that has one.
  const auto level = [reason](const v0::Position& p) -> int64_t {
    if (reason == v0::CLOSE_REASON_SL) return p.sl();
    if (reason == v0::CLOSE_REASON_TP) return p.tp();
    return -1;
  };
  std::vector<uint64_t> chosen;
  for (const QString& s : ids) chosen.push_back(s.toULongLong());
  // With no ids named, just the first position in the book that qualifies is taken. For sl and tp
  // that is the first one with such a level, which need not be the first in the book.
  if (chosen.empty()) {
    for (const auto& [id, p] : book) {
      if (level(p) == 0) continue;
      chosen.push_back(id);
      break;
    }
  }
  QStringList closed;
  for (uint64_t id : chosen) {
    const auto it = book.find(id);
    if (it == book.end() || level(it->second) == 0) continue;
    const v0::Position& p = it->second;
    // Without a level of its own, a buy closes at the bid and a sell at the ask; with no quote it
    // closes at its open price. The price is worked out before the close, while the position is
    // still in the book.
    const int64_t at = level(p) > 0 ? level(p)
                                    : _price(QString::fromStdString(p.symbol()),
                                             p.side() == v0::SIDE_SELL ? v0::SIDE_BUY : v0::SIDE_SELL)
                                          .value_or(p.open_price());
    // The book closes it, with its profit, and tells the account.
    if (_positions.close(_accountId, id, reason, at)) closed << QString::number(id);
  }
  return closed;
}

namespace {

QString closedText(const QStringList& closed) {
  return closed.isEmpty() ? QStringLiteral("no such position") : QStringLiteral("closed ") + closed.join(u' ');
}

}  // namespace

QString GatewayDealer::_trigger(const QString& how, const QStringList& ids) {
  auto& b = _positions.book(_accountId);
  // With no pending orders the id becomes 0, which the lookups below then report as not found.
  uint64_t id = ids.isEmpty() ? (b.orders.empty() ? 0 : b.orders.begin()->first) : ids.first().toULongLong();
  const auto r = b.orders.find(id);
  const auto o = b.placed.find(id);
  if (r == b.orders.end() || o == b.placed.end()) return QStringLiteral("no such pending order");
  // Both entries are copied before the erase, which ends the life of what r and o point to. The
  // order leaves the book whichever way it is triggered.
  v0::ExecutionReport report = r->second;
  const v0::NewOrder order = o->second;
  b.orders.erase(r);
  b.placed.erase(o);
  v0::ServerMessage m;
  if (how == QLatin1String("fail")) {
    report.set_status(v0::ORDER_STATUS_REJECTED);
    report.set_reject_code(v0::REJECT_CODE_LP_TIMEOUT);
    *m.mutable_execution_report() = report;
    _broadcast(m);
    return QStringLiteral("order %1 failed").arg(id);
  }
  const int64_t price = _price(QString::fromStdString(order.symbol()), order.side()).value_or(order.price());
  const bool partial = how == QLatin1String("partial");
  // Half the volume, rounded down but at least 1: a volume of 5 fills 2, and a volume of 1 fills
  // 1.
  const int64_t filled = partial ? std::max<int64_t>(order.volume() / 2, 1) : order.volume();
  v0::Position p;
  p.set_symbol(order.symbol());
  p.set_side(order.side());
  p.set_volume(filled);
  p.set_open_price(price);
  p.set_sl(order.sl());
  p.set_tp(order.tp());
  p.set_open_ts_us(wallNowUs());
  _positions.addPosition(_accountId, p);
  std::optional<v0::Position> opened;
  for (const auto& [pid, pos] : b.positions)
    if (pos.open_ts_us() == p.open_ts_us() && pos.symbol() == p.symbol()) opened = pos;
  // A partial fill reports its deal at once; a routed order then fills whole.
  report.set_status(partial ? v0::ORDER_STATUS_PARTIAL : v0::ORDER_STATUS_ROUTED);
  report.set_filled_volume(partial ? filled : 0);
  report.set_fill_price(partial ? price : 0);
  if (partial) {
    report.set_deal_id(_orders.takeDealId());
    if (opened) report.set_position_id(opened->position_id());
  }
  *m.mutable_execution_report() = report;
  _broadcast(m);
  // The same report object is sent a second time, so the fields set for ROUTED carry over and only
  // the fill is added. Both messages go out at once, unlike a held order, which fills 1.5 s after
  // it is routed.
  if (!partial) {
    report.set_status(v0::ORDER_STATUS_FILLED);
    report.set_filled_volume(filled);
    report.set_fill_price(price);
    report.set_deal_id(_orders.takeDealId());
    if (opened) report.set_position_id(opened->position_id());
    *m.mutable_execution_report() = report;
    _broadcast(m);
  }
  // The position update comes last, after the reports that name the position.
  if (opened) {
    v0::ServerMessage update;
    *update.mutable_position_update()->mutable_position() = *opened;
    _broadcast(update);
  }
  return QStringLiteral("order %1 %2").arg(id).arg(how);
}

QString GatewayDealer::help() {
  return QStringLiteral(
      "dealer commands (one a line):\n"
      "  hold [S]                 hold the next market order; the dealer decides within S s (30)\n"
      "  requote [ID] [POINTS] [S]  offer the held order POINTS (20) worse, answer within S s (10)\n"
      "  route [ID] | reject [ID]   the dealer routes and fills it, or refuses it\n"
      "  requote-next [POINTS]    requote the next instant-execution order or close, POINTS (30) worse\n"
      "  warning [PCT] | margin-call [BP] | margin-clear | stop-out [IDS] | negative-balance\n"
      "  trading-off | trading-on\n"
      "  close sl|tp|dealer|expiry [IDS]   the server closes positions (the oldest when none named;\n"
      "                           sl and tp: at its stop loss or take profit, only one that has it)\n"
      "  trigger route|fail|partial [ID]   a resting pending order triggers (the oldest when none named)");
}

QString GatewayDealer::run(const QString& line) {
  QStringList w = line.simplified().split(u' ', Qt::SkipEmptyParts);
  if (w.isEmpty()) return {};
  const QString cmd = w.takeFirst().toLower();
  // Words are taken from the front, so each command must read its arguments in the order they are
  // typed, the id before any number. "requote 7 25 15" is order 7, 25 points and 15 s, while
  // "requote 25" takes 25 as the id. With no word left, the held order with the highest id is
  // meant.
  auto latest = [&]() -> uint64_t {
    if (!w.isEmpty()) return w.takeFirst().toULongLong();
    return _held.empty() ? 0 : _held.rbegin()->first;
  };
  auto number = [&](int fallback) { return w.isEmpty() ? fallback : w.takeFirst().toInt(); };
  if (cmd == QLatin1String("hold")) {
    _holdNext = number(30);
    return QStringLiteral("the next market order waits for the dealer (%1 s)").arg(*_holdNext);
  }
  if (cmd == QLatin1String("requote")) {
    const uint64_t id = latest();
    const auto it = _held.find(id);
    if (it == _held.end()) return QStringLiteral("no held order");
    const int points = number(20);
    const int seconds = number(10);
    Held& h = it->second;
    const int64_t market = _price(QString::fromStdString(h.order.symbol()), h.order.side()).value_or(h.order.price());
    // Worse for the client on either side: with the market at 1000 and 20 points, a sell is
    // offered 980 and a buy 1020.
    h.dealerPrice = h.order.side() == v0::SIDE_SELL ? market - points : market + points;
    h.answerByUs = wallNowUs() + seconds * kSecond;
    // Must be set, along with answerByUs, before the deadline is armed below, or the timer would
    // run on the dealer's limit and give the wrong reject code.
    h.requoted = true;
    v0::ServerMessage m;
    *m.mutable_execution_report() = _report(h, v0::ORDER_STATUS_REQUOTED);
    _broadcast(m);
    _armDeadline(id);
    return QStringLiteral("order %1 requoted at %2, answer within %3 s").arg(id).arg(h.dealerPrice).arg(seconds);
  }
  if (cmd == QLatin1String("requote-next")) {
    _requoteNext = number(30);
    return QStringLiteral("the next instant-execution order or close is requoted %1 points worse").arg(*_requoteNext);
  }
  if (cmd == QLatin1String("route")) {
    const uint64_t id = latest();
    const auto it = _held.find(id);
    if (it == _held.end()) return QStringLiteral("no held order");
    v0::ServerMessage m;
    *m.mutable_execution_report() = _report(it->second, v0::ORDER_STATUS_ROUTED);
    _broadcast(m);
    _deadlines.erase(id);
    // The price is fixed now, at routing, and is not read again when the fill runs. Without a
    // quote it is the price the order asked for.
    const int64_t price =
        _price(QString::fromStdString(it->second.order.symbol()), it->second.order.side()).value_or(it->second.order.price());
    QTimer::singleShot(1500, this, [this, id, price] { _fill(id, price); });
    return QStringLiteral("order %1 routed").arg(id);
  }
  if (cmd == QLatin1String("reject")) {
    const uint64_t id = latest();
    if (!_held.count(id)) return QStringLiteral("no held order");
    _end(id, v0::ORDER_STATUS_REJECTED, v0::REJECT_CODE_DEALER_REJECTED);
    return QStringLiteral("order %1 refused").arg(id);
  }
  if (cmd == QLatin1String("warning")) {
    // The warning tells the account's own level; 150 % when no margin is in use.
    const v0::AccountUpdate now = _figures();
    // The status stays active, as a warning is no margin call; the percentage is the threshold,
    // and the level beside it is where the account stands.
    _sendFigures(v0::ACCOUNT_STATUS_ACTIVE, uint32_t(number(100)), now.margin() > 0 ? now.margin_level_bp() : 15'000);
    return QStringLiteral("margin warning sent");
  }
  if (cmd == QLatin1String("margin-call")) {
    // In basis points of a percent level: 8,000 is 80 %. The event is sent first, then the figures
    // with the new status and level.
    const int bp = number(8'000);
    v0::ServerMessage m;
    m.mutable_account_event()->set_kind(v0::ACCOUNT_EVENT_KIND_MARGIN_CALL);
    m.mutable_account_event()->set_margin_level_bp(bp);
    _broadcast(m);
    _sendFigures(v0::ACCOUNT_STATUS_MARGIN_CALL, std::nullopt, bp);
    return QStringLiteral("margin call sent");
  }
  if (cmd == QLatin1String("margin-clear")) {
    v0::ServerMessage m;
    m.mutable_account_event()->set_kind(v0::ACCOUNT_EVENT_KIND_MARGIN_CALL_CLEARED);
    _broadcast(m);
    _sendFigures(v0::ACCOUNT_STATUS_ACTIVE);
    return QStringLiteral("margin call cleared");
  }
  if (cmd == QLatin1String("stop-out")) {
    // Positions are closed first because the event lists the ids that were really closed; named
    // ids that are not in the book are left out.
    const QStringList closed = _closeBy(v0::CLOSE_REASON_STOP_OUT, w);
    v0::ServerMessage m;
    m.mutable_account_event()->set_kind(v0::ACCOUNT_EVENT_KIND_STOP_OUT);
    m.mutable_account_event()->set_margin_level_bp(kStopOutLevelBp);
    for (const QString& id : closed) m.mutable_account_event()->add_closed_position_ids(id.toLongLong());
    _broadcast(m);
    return QStringLiteral("stop-out: ") + closedText(closed);
  }
  if (cmd == QLatin1String("negative-balance")) {
    v0::ServerMessage m;
    m.mutable_account_event()->set_kind(v0::ACCOUNT_EVENT_KIND_NEGATIVE_BALANCE_RESET);
    _broadcast(m);
    return QStringLiteral("negative balance reset sent");
  }
  if (cmd == QLatin1String("trading-off") || cmd == QLatin1String("trading-on")) {
    // The flag is what the check and the hold read; the status only tells the terminals. Turning
    // trading on sets the account active, which also ends a margin call status.
    _tradingOff = cmd == QLatin1String("trading-off");
    _sendFigures(_tradingOff ? v0::ACCOUNT_STATUS_TRADING_DISABLED : v0::ACCOUNT_STATUS_ACTIVE);
    return _tradingOff ? QStringLiteral("trading disabled") : QStringLiteral("trading enabled");
  }
  if (cmd == QLatin1String("close")) {
    const QString how = w.isEmpty() ? QString() : w.takeFirst().toLower();
    const std::map<QString, v0::CloseReason> reasons{{QStringLiteral("sl"), v0::CLOSE_REASON_SL},
                                                     {QStringLiteral("tp"), v0::CLOSE_REASON_TP},
                                                     {QStringLiteral("dealer"), v0::CLOSE_REASON_DEALER_CLOSE},
                                                     {QStringLiteral("expiry"), v0::CLOSE_REASON_EXPIRY}};
    const auto it = reasons.find(how);
    if (it == reasons.end()) return help();
    return closedText(_closeBy(it->second, w));
  }
  if (cmd == QLatin1String("trigger")) {
    const QString how = w.isEmpty() ? QString() : w.takeFirst().toLower();
    if (how != QLatin1String("route") && how != QLatin1String("fail") && how != QLatin1String("partial")) return help();
    return _trigger(how, w);
  }
  return help();
}

bool GatewayDealer::followFile(const QString& path) {
  QFile f(path);
  // Opening for writing creates the file when it is missing, so commands can be appended later. It
  // fails only if the file cannot be created.
  if (!f.exists() && !f.open(QIODevice::WriteOnly)) return false;
  _file = path;
  // Starts at the present end, so commands left in the file from before are not run again.
  _offset = QFile(path).size();
  _poll = new QTimer(this);
  connect(_poll, &QTimer::timeout, this, [this] { _readFile(); });
  _poll->start(200);
  return true;
}

void GatewayDealer::_readFile() {
  QFile f(_file);
  if (!f.open(QIODevice::ReadOnly)) return;
  if (f.size() < _offset) _offset = 0;  // truncated: start again
  f.seek(_offset);
  // Text after the last newline waits here for the next poll: "hol" followed later by "d 5" and a
  // newline runs as one command, "hold 5".
  _partial += QString::fromUtf8(f.readAll());
  _offset = f.pos();
  qsizetype nl;
  while ((nl = _partial.indexOf(u'\n')) >= 0) {
    const QString line = _partial.left(nl);
    _partial.remove(0, nl + 1);
    const QString out = run(line);
    if (!out.isEmpty()) std::printf("qk-test-gateway: dealer: %s\n", qPrintable(out));
    std::fflush(stdout);
  }
}

}  // namespace qk::test
