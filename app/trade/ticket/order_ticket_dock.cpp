/*
 * Adapts the order ticket and its middle block to the builder types of the dock, with the ticket's
 * callbacks reaching the dock through weak pointers so that they do nothing once it is gone.
 */
#include "trade/ticket/order_ticket_dock.h"

#include <QPointer>

namespace qk {

TicketDockController::Builder orderTicketForDock(OrderTicketInputs inputs) {
  return [inputs](QWidget* parent, TicketDockController& dock) -> QWidget* {
    // The captured inputs are const in here, and a copy for this call lets the same builder make
    // another ticket later.
    OrderTicketInputs in = inputs;
    QPointer<TicketDockController> d(&dock);
    in.close = [d] {
      if (d) d->close();
    };
    in.symbolChanged = [d](const QString& symbol) {
      if (d) d->symbolChanged(symbol);
    };
    if (dock.middle()) {
      in.middle = [d](QWidget* p, const QString& symbol, const std::optional<QString>&) -> QWidget* {
        return d && d->middle() ? d->middle()(symbol, p) : nullptr;
      };
    }
    return new OrderTicket(std::move(in), parent);
  };
}

TicketDockController::Middle symbolNowMiddle(SymbolNowInputs base) {
  return [base](const QString& symbol, QWidget* parent) -> QWidget* {
    SymbolNowInputs in = base;
    in.symbol = symbol;
    return new SymbolNow(std::move(in), parent);
  };
}

}  // namespace qk
