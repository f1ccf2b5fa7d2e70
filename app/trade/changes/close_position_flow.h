#pragma once

// Where the chart and the Trade tab act on one trade: the close of a
// position through the confirmation window in close mode, and the modify
// dialog of a pending order.

#include <QRect>
#include <QString>
#include <QWidget>
#include <optional>

#include "core/observable.h"
#include "qk/v0/envelope.pb.h"
#include "trade/confirm/show_confirm_window.h"
#include "trade/pending_orders_store.h"
#include "trade/positions_store.h"

namespace qk {

class Connection;
class OrderOutbox;

// The first listed symbol of exactly that name, or none.
std::optional<v0::SymbolBrief> briefFor(Connection& connection, const QString& symbol);

// The account currency a close is shown in: the positions view's figures,
// else the connection's, else empty.
QString closeAccountCurrency(Connection& connection, Observable<PositionsViewPtr>& positions);

// The close of `position` in the confirmation window in close mode (the
// close notice when its symbol is not listed); null when none opened.
ConfirmHandlePtr openPositionClose(QWidget* context, std::optional<QRect> anchor, Connection& connection,
                                   Observable<PositionsViewPtr>& positions, OrderOutbox& outbox,
                                   const v0::Position& position);

void openPendingOrderEdit(QWidget* context, Connection& connection, const DisplayPendingOrder& order,
                          OrderOutbox& outbox);

}  // namespace qk
