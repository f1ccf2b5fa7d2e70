/*
 * Decides which orders and closes are refused, at what price a close fills, and when a stop loss
 * or take profit closes a position. The constructor hooks the refusal check and two position
 * lookups into the orders object, which calls them back while it handles trading commands. Prices
 * arrive separately through onPrice, which closes the due positions directly. Both roads read the
 * same books, searched account by account.
 */
#include "test_gateway/demo_dealing.h"

#include <cstdlib>

#include "test_gateway/gateway_order_checks.h"
#include "test_gateway/gateway_orders.h"
#include "test_gateway/gateway_positions.h"

namespace qk::test {

DemoDealing::DemoDealing(GatewayOrders& orders, GatewayPositions& positions, std::vector<v0::SymbolBrief> symbols)
    : _orders(orders), _positions(positions), _symbols(std::move(symbols)) {
  // The callbacks capture this, so the object must stay alive at the same address for as long as
  // the orders may call them.
  _orders.setCheck([this](const v0::ClientMessage& m) -> std::optional<OrderStep> {
    const auto code = refusal(m);
    if (!code) return std::nullopt;
    OrderStep step = OrderStep::report(v0::ORDER_STATUS_REJECTED);
    step.rejectCode = *code;
    return step;
  });
  // A close fills at the bid (a buy) or the ask (a sell) of the moment.
  _orders.closePrice = [this](const v0::ClosePosition& c) -> int64_t {
    for (uint64_t account : _positions.accounts()) {
      const auto& book = _positions.book(account).positions;
      const auto it = book.find(c.position_id());
      if (it == book.end()) continue;
      const auto price = _positions.priceOf(QString::fromStdString(it->second.symbol()));
      // Zero means no price, just as it does below for an unknown position id.
      if (!price) return 0;
      return it->second.side() == v0::SIDE_BUY ? price->first : price->second;
    }
    return 0;
  };
  _orders.closedPosition = [this](const v0::ClosePosition& c) -> std::optional<v0::Position> {
    for (uint64_t account : _positions.accounts()) {
      const auto& book = _positions.book(account).positions;
      if (const auto it = book.find(c.position_id()); it != book.end()) return it->second;
    }
    return std::nullopt;
  };
  if (const char* hold = std::getenv("QK_DEMO_HOLD_ANSWERS"); hold && QByteArray(hold) == "1") holdAnswers(true);
}

const v0::SymbolBrief* DemoDealing::brief(const std::string& symbol) const {
  for (const auto& b : _symbols) {
    if (b.name() == symbol) return &b;
  }
  return nullptr;
}

std::optional<v0::RejectCode> DemoDealing::refusal(const v0::ClientMessage& m) const {
  if (m.has_new_order()) {
    const v0::NewOrder& o = m.new_order();
    // The general checks come first, so a requote is considered only for an order that passed
    // them.
    if (auto code = orderRefusal(o, _symbols)) return code;
    const v0::SymbolBrief* b = brief(o.symbol());
    const auto price = _positions.priceOf(QString::fromStdString(o.symbol()));
    // Instant execution (the fx symbols): the order's price or up to the
    // maximum deviation worse, else a requote.
    if (o.type() == v0::ORDER_TYPE_MARKET && b && b->asset_class() == "fx" && price && o.price() > 0) {
      const int64_t now = o.side() == v0::SIDE_BUY ? price->second : price->first;
      // Positive when the market moved against the order: a buy at 100 with the ask now 103 gives
      // 3, with the ask at 98 it gives -2 and passes.
      const int64_t worse = o.side() == v0::SIDE_BUY ? now - o.price() : o.price() - now;
      if (worse > kFxMaxDeviationPoints) return v0::REJECT_CODE_REQUOTE;
    }
    return std::nullopt;
  }
  if (m.has_close_position()) {
    const v0::ClosePosition& c = m.close_position();
    for (uint64_t account : _positions.accounts()) {
      const auto& book = _positions.book(account).positions;
      const auto it = book.find(c.position_id());
      if (it == book.end()) continue;
      // An expected volume of zero skips this comparison.
      if (c.expected_volume() > 0 && c.expected_volume() != it->second.volume()) return v0::REJECT_CODE_POSITION_CHANGED;
      if (c.volume() < 0 || c.volume() > it->second.volume()) return v0::REJECT_CODE_VOLUME_ABOVE_MAX;
      return std::nullopt;
    }
  }
  // A close with an unknown position id also ends here, without a refusal.
  return std::nullopt;
}

void DemoDealing::onPrice(const QString& symbol, int64_t bid, int64_t ask) {
  const std::string name = symbol.toStdString();
  for (uint64_t account : _positions.accounts()) {
    struct Due {
      uint64_t id;
      v0::CloseReason reason;
      int64_t at;
    };
    // Collected first and closed after the loop, since a close that erases from the book would
    // invalidate the iteration.
    std::vector<Due> due;
    for (const auto& [id, p] : _positions.book(account).positions) {
      // A buy closes at the bid, a sell at the ask.
      const bool buy = p.side() == v0::SIDE_BUY;
      const int64_t at = buy ? bid : ask;
      // A level of zero means none is set. A buy with its stop at 100 and a bid of 97 closes at
      // 97, not at 100.
      const bool sl = p.symbol() == name && p.sl() != 0 && (buy ? at <= p.sl() : at >= p.sl());
      const bool tp = p.symbol() == name && p.tp() != 0 && (buy ? at >= p.tp() : at <= p.tp());
      // The stop loss wins if both levels are met.
      if (sl || tp) due.push_back({id, sl ? v0::CLOSE_REASON_SL : v0::CLOSE_REASON_TP, at});
    }
    for (const Due& d : due) _positions.close(account, d.id, d.reason, d.at);
  }
}

void DemoDealing::holdAnswers(bool on) { _orders.hold(on); }

}  // namespace qk::test
