/*
 * Runs a table of orders through orderRefusal against the demo broker's first symbol and compares
 * the code that comes back, where nullopt means accepted. The volumes are worked out from that
 * symbol's own limits, so the table holds whatever those limits are set to.
 */
#include <gtest/gtest.h>

#include "test_gateway/demo_broker.h"
#include "test_gateway/gateway_order_checks.h"

namespace qk::test {
namespace {

TEST(GatewayOrderChecks, BadVolumesAndStopsAreRefusedByCode) {
  const auto symbols = DemoBroker::symbols();
  ASSERT_FALSE(symbols.empty());
  const v0::SymbolBrief& b = symbols.front();
  // A symbol without a step counts as having a step of 1.
  const int64_t step = b.volume_step() > 0 ? b.volume_step() : 1;
  auto order = [&](int64_t volume, v0::Side side, int64_t price, int64_t sl, int64_t tp,
                   v0::OrderType type = v0::ORDER_TYPE_MARKET) {
    v0::NewOrder o;
    o.set_symbol(b.name());
    o.set_volume(volume);
    o.set_side(side);
    o.set_price(price);
    o.set_sl(sl);
    o.set_tp(tp);
    o.set_type(type);
    return o;
  };
  // At least one step, even where the symbol's own minimum is smaller.
  const int64_t min = std::max<int64_t>(b.min_volume(), step);
  // A refused row breaks one rule. With a step of 1 the "off step" volume, min + 1, is a valid
  // multiple, so that row then expects acceptance.
  const struct {
    const char* name;
    v0::NewOrder order;
    std::optional<v0::RejectCode> code;
  } cases[] = {
      {"fine", order(min, v0::SIDE_BUY, 1000, 900, 1100), std::nullopt},
      {"below min", order(min - 1, v0::SIDE_BUY, 1000, 0, 0), v0::REJECT_CODE_VOLUME_BELOW_MIN},
      {"above max", order(b.max_volume() + step, v0::SIDE_BUY, 1000, 0, 0), v0::REJECT_CODE_VOLUME_ABOVE_MAX},
      {"off step", order(min + 1, v0::SIDE_BUY, 1000, 0, 0),
       step > 1 ? std::optional(v0::REJECT_CODE_VOLUME_BAD_STEP) : std::nullopt},
      {"buy SL above", order(min, v0::SIDE_BUY, 1000, 1001, 0), v0::REJECT_CODE_INVALID_STOPS},
      {"sell TP above", order(min, v0::SIDE_SELL, 1000, 0, 1001), v0::REJECT_CODE_INVALID_STOPS},
      {"pending without price", order(min, v0::SIDE_BUY, 0, 0, 0, v0::ORDER_TYPE_BUY_LIMIT),
       v0::REJECT_CODE_INVALID_PRICE},
  };
  for (const auto& c : cases) EXPECT_EQ(orderRefusal(c.order, symbols), c.code) << c.name;
  // Acceptable but for its name, so the name must be the reason for the refusal.
  v0::NewOrder unknown = order(min, v0::SIDE_BUY, 1000, 0, 0);
  unknown.set_symbol("NOPE");
  EXPECT_EQ(orderRefusal(unknown, symbols), v0::REJECT_CODE_SYMBOL_NOT_ALLOWED);
}

}  // namespace
}  // namespace qk::test
