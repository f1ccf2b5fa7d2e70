#pragma once

#include "qk/v0/trading.pb.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace qk {

class ObservableBase;
struct Quote;
class OrderOutbox;
class PendingOrdersStore;
class PositionsStore;
class QuickVolumes;

// What a chart needs to show and change the account's trades: the pending
// orders, the order outbox and the open positions. Any of them may be missing.
struct ChartTrading {
  PendingOrdersStore* pendingOrders = nullptr;
  OrderOutbox* outbox = nullptr;
  PositionsStore* positions = nullptr;
};

// What the quick panel over a chart needs besides the trading stores.
struct ChartQuickTrading {
  std::function<void()> orderSettings;  // none: no settings button
  // Opens the order ticket for a symbol with a side and a volume (units).
  std::function<void(const QString& symbol, std::optional<v0::Side>, std::optional<int64_t>)> openTicket;
  QuickVolumes* volumes = nullptr;
  // The fresh quote of a symbol and where its quote changes are told; none:
  // the panel shows no prices.
  std::function<std::shared_ptr<const Quote>(const QString& symbol)> freshQuote;
  std::function<ObservableBase*(const QString& symbol)> quoteChanged;
};

}  // namespace qk
