#pragma once

// The demo broker's refusals of new orders that break a symbol's rules:
// volumes off the minimum, maximum or step, and stops or pending prices on
// the wrong side. Test infrastructure only.

#include <optional>
#include <vector>

#include "qk/v0/envelope.pb.h"
#include "test_gateway/gateway_orders.h"

namespace qk::test {

// The refusal `order` earns against `symbols`, or none.
std::optional<v0::RejectCode> orderRefusal(const v0::NewOrder& order, const std::vector<v0::SymbolBrief>& symbols);

// Makes `orders` refuse such orders with an ExecutionReport REJECTED.
void refuseBadOrders(GatewayOrders& orders, std::vector<v0::SymbolBrief> symbols);

}  // namespace qk::test
