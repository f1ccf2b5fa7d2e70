/*
 * Maps a new order that breaks its symbol's rules to a reject code, and hangs this on
 * GatewayOrders as its check, asked when neither a script nor an earlier answer covers the key.
 */
#include "test_gateway/gateway_order_checks.h"

namespace qk::test {

std::optional<v0::RejectCode> orderRefusal(const v0::NewOrder& o, const std::vector<v0::SymbolBrief>& symbols) {
  const v0::SymbolBrief* brief = nullptr;
  for (const auto& b : symbols)
    if (b.name() == o.symbol()) brief = &b;
  if (!brief) return v0::REJECT_CODE_SYMBOL_NOT_ALLOWED;
  // A missing step counts as 1, which keeps the modulo below from dividing by zero.
  const int64_t step = brief->volume_step() > 0 ? brief->volume_step() : 1;
  if (o.volume() < brief->min_volume() || o.volume() <= 0) return v0::REJECT_CODE_VOLUME_BELOW_MIN;
  if (brief->max_volume() > 0 && o.volume() > brief->max_volume()) return v0::REJECT_CODE_VOLUME_ABOVE_MAX;
  if (o.volume() % step != 0) return v0::REJECT_CODE_VOLUME_BAD_STEP;
  if (o.type() != v0::ORDER_TYPE_MARKET && o.price() <= 0) return v0::REJECT_CODE_INVALID_PRICE;
  // Stops against the order's own price: below and above it by side.
  const bool buy = o.side() == v0::SIDE_BUY;
  const int64_t at = o.price();
  // An order without a price, such as a market order at 0, skips both tests. For a buy at 100, a
  // stop loss of 99 passes and 100 is refused.
  if (at > 0) {
    if (o.sl() != 0 && (buy ? o.sl() >= at : o.sl() <= at)) return v0::REJECT_CODE_INVALID_STOPS;
    if (o.tp() != 0 && (buy ? o.tp() <= at : o.tp() >= at)) return v0::REJECT_CODE_INVALID_STOPS;
  }
  return std::nullopt;
}

void refuseBadOrders(GatewayOrders& orders, std::vector<v0::SymbolBrief> symbols) {
  orders.setCheck([symbols = std::move(symbols)](const v0::ClientMessage& m) -> std::optional<OrderStep> {
    if (!m.has_new_order()) return std::nullopt;
    const auto code = orderRefusal(m.new_order(), symbols);
    if (!code) return std::nullopt;
    OrderStep step = OrderStep::report(v0::ORDER_STATUS_REJECTED);
    step.rejectCode = *code;
    return step;
  });
}

}  // namespace qk::test
