#pragma once

// Order entry in the main window: the ticket the Market Watch opens in the
// dock, and the dock's middle block telling what the account holds in the
// ticket's symbol.

#include <cstdint>
#include <optional>

#include "qk/v0/envelope.pb.h"
#include "shell/ticket_dock.h"

namespace qk {

class ShellHost;
class MarketWatchScreen;

// Opens the order ticket for `brief` in the shell's dock.
void showShellTicket(ShellHost& shell, MarketWatchScreen* marketWatch, const v0::SymbolBrief& brief,
                     std::optional<v0::Side> side, std::optional<int64_t> volumeUnits);

// The dock's middle builder; none without the positions and pending orders.
TicketDockController::Middle shellTicketMiddle(ShellHost& shell);

}  // namespace qk
