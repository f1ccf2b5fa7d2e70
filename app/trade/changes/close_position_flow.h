#pragma once

// Where the chart and the Trade tab act on one trade: the close of a
// position through the confirmation window in close mode, and the modify
// dialog of a pending order.

#include <QRect>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include "core/observable.h"
#include "qk/v0/envelope.pb.h"
#include "trade/pending_orders_store.h"
#include "trade/positions_store.h"

namespace qk {

class Connection;
class OrderOutbox;

// What the close-mode confirmation window is opened with.
struct PositionCloseRequest {
  QWidget* context = nullptr;
  std::optional<QRect> anchor;
  Connection* connection = nullptr;
  Observable<PositionsViewPtr>* positions = nullptr;
  OrderOutbox* outbox = nullptr;
  v0::Position position;
  v0::Side side = v0::SIDE_SELL;  // the opposite of the position's
  v0::SymbolBrief brief;
  int64_t volume = 0;             // the whole position
  QString accountCurrency;        // may be empty
};

// The confirmation window and the close notice live with order sending;
// the root fills these once both exist. Unfilled, openPositionClose does
// nothing.
struct CloseFlowHooks {
  std::function<void(const PositionCloseRequest&)> openConfirmWindow;
  std::function<void(QWidget* context, const QString& symbol, bool notListed)> showCloseNotice;
};
CloseFlowHooks& closeFlowHooks();

// The first listed symbol of exactly that name, or none.
std::optional<v0::SymbolBrief> briefFor(Connection& connection, const QString& symbol);

// The account currency a close is shown in: the positions view's figures,
// else the connection's, else empty.
QString closeAccountCurrency(Connection& connection, Observable<PositionsViewPtr>& positions);

void openPositionClose(QWidget* context, std::optional<QRect> anchor, Connection& connection,
                       Observable<PositionsViewPtr>& positions, OrderOutbox& outbox, const v0::Position& position);

void openPendingOrderEdit(QWidget* context, Connection& connection, const DisplayPendingOrder& order,
                          OrderOutbox& outbox);

}  // namespace qk
