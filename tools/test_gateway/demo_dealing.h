#pragma once

// The demo broker's dealing rules beyond the plain checks: an instant-
// execution symbol refuses with a requote when the price has moved beyond
// its maximum deviation since the order's price, a close must name the
// position's present volume as its expected volume, answers can be held
// back on demand (the order is then shown as being checked, later as of
// unknown status), and a stop loss or take profit closes its position when
// the price reaches it. Test infrastructure only.

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

#include "qk/v0/envelope.pb.h"

namespace qk::test {

class GatewayOrders;
class GatewayPositions;

class DemoDealing {
 public:
  static constexpr int64_t kFxMaxDeviationPoints = 20;

  // Installs the rules as the orders' check; both must outlive this.
  DemoDealing(GatewayOrders& orders, GatewayPositions& positions, std::vector<v0::SymbolBrief> symbols);

  // The refusal of a command under these rules, or none.
  std::optional<v0::RejectCode> refusal(const v0::ClientMessage& command) const;
  // A new price: positions whose stop loss or take profit it reaches close.
  void onPrice(const QString& symbol, int64_t bid, int64_t ask);
  // While on, answers wait (QK_DEMO_HOLD_ANSWERS=1 turns it on at start).
  void holdAnswers(bool on);

 private:
  const v0::SymbolBrief* brief(const std::string& symbol) const;

  GatewayOrders& _orders;
  GatewayPositions& _positions;
  std::vector<v0::SymbolBrief> _symbols;
};

}  // namespace qk::test
