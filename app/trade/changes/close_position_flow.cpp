/*
 * Opens the windows that close a position or edit a pending order, and looks up a symbol's brief
 * and the account currency.
 */
#include "trade/changes/close_position_flow.h"

#include "core/connection/connection.h"
#include "trade/changes/modify_dialog.h"

namespace qk {

std::optional<v0::SymbolBrief> briefFor(Connection& connection, const QString& symbol) {
  return connection.symbolDirectory().brief(symbol);
}

QString closeAccountCurrency(Connection& connection, Observable<PositionsViewPtr>& positions) {
  // Both a null view and a view without an account fall through to the connection. An account with
  // an empty currency doesn't: the empty string is returned.
  if (const auto view = positions.value(); view && view->account) {
    return QString::fromStdString(view->account->currency());
  }
  return connection.accountCurrency().value().value_or(QString());
}

ConfirmHandlePtr openPositionClose(QWidget* context, std::optional<QRect> anchor, Connection& connection,
                                   Observable<PositionsViewPtr>& positions, OrderOutbox& outbox,
                                   const v0::Position& position) {
  return showPositionCloseWindow(context, anchor, connection, positions, outbox, position);
}

void openPendingOrderEdit(QWidget* context, Connection& connection, const DisplayPendingOrder& order,
                          OrderOutbox& outbox) {
  ModifyDialogInputs in;
  in.target = ModifyTarget::pendingOrder;
  in.order = order;
  in.outbox = &outbox;
  // An unlisted symbol gives no brief either, and the dialog is still shown.
  if (!order.symbol.isEmpty()) in.brief = briefFor(connection, order.symbol);
  showModifyDialog(context, std::move(in));
}

}  // namespace qk
