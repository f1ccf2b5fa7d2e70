#pragma once

// How the order ticket sits in the shell's ticket dock: the builder the
// dock is shown with, and the middle block the dock builds for it.

#include "shell/ticket_dock.h"
#include "trade/ticket/order_ticket.h"
#include "trade/ticket/symbol_now.h"

namespace qk {

// A builder for TicketDockController::show: the ticket with the dock's
// close action, its middle block and its symbol-changed action.
TicketDockController::Builder orderTicketForDock(OrderTicketInputs inputs);

// The dock's middle builder: a SymbolNow for the symbol, from `base` with
// the symbol and the note filled in.
TicketDockController::Middle symbolNowMiddle(SymbolNowInputs base);

}  // namespace qk
