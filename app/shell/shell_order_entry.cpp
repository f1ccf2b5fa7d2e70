/*
 * Gathers the shell's connection, stores and callbacks into the inputs of two parts of the ticket
 * dock: the order ticket and the middle block on the account's holdings in a symbol. Both
 * functions read the panel inputs once, when called, and hand over closures that fetch live values
 * later. The closures check guarded pointers first, so one that outlives its object does nothing
 * or returns an empty result.
 */
#include "shell/shell_order_entry.h"

#include <QPointer>

#include "core/connection/connection.h"
#include "core/public_demo/public_demo.h"
#include "market/symbol_holds.h"
#include "market/view/market_watch_screen.h"
#include "shell/shell_host.h"
#include "trade/pending_orders_store.h"
#include "trade/positions_store.h"
#include "trade/shared_outbox.h"
#include "trade/ticket/order_ticket_dock.h"

namespace qk {

void showShellTicket(ShellHost& shell, MarketWatchScreen* marketWatch, const v0::SymbolBrief& brief,
                     std::optional<v0::Side> side, std::optional<int64_t> volumeUnits) {
  Connection& c = shell.connection();
  const ShellOrderEntry entry = shell.panelInputs().orderEntry;
  // The host widget stands guard for the shell: the plain host pointer is used in the callback
  // only while this widget still exists.
  QPointer<QWidget> s(&shell.hostWidget());
  ShellHost* host = &shell;
  QPointer<MarketWatchScreen> mw(marketWatch);
  QPointer<Connection> conn(&c);
  OrderTicketInputs in;
  in.messages = serverMessagesOf(c);
  in.session = &c.state();
  in.outbox = entry.outbox ? entry.outbox->outbox() : nullptr;
  in.brief = brief;
  in.symbols = &c.symbols();
  in.accountCurrency = &c.accountCurrency();
  // With no Market Watch, or once it has been destroyed, the ticket gets an empty live source
  // instead of a dangling tick cache.
  in.liveQuote = [mw](const QString& symbol) {
    return mw ? mw->state().tickCache().liveNotifierFor(symbol) : LiveOnly(nullptr);
  };
  in.showTrade = [s, host] {
    if (s) host->_showTrade();
  };
  in.retryNow = [conn] {
    if (conn) conn->retryNow();
  };
  in.pricesDelayed = &c.pricesDelayed();
  in.policy = &c.priceDelayPolicy();
  in.account = &c.account();
  in.holds = &SymbolHolds::of(c);
  in.side = side;
  in.volumeUnits = volumeUnits;
  if (marketWatch) in.marketStates = &marketWatch->state().marketStates();
  in.demo = PublicDemoScope::isOn(&shell.hostWidget());
  in.clock = &shell.clock();
  shell.ticketDock().show(QString::fromStdString(brief.name()), orderTicketForDock(std::move(in)));
}

TicketDockController::Middle shellTicketMiddle(ShellHost& shell) {
  const ShellOrderEntry entry = shell.panelInputs().orderEntry;
  // Both stores are needed because the addresses of their observables are taken below.
  if (!entry.positions || !entry.pendingOrders) return {};
  Connection& c = shell.connection();
  QPointer<PositionsStore> positions(entry.positions);
  QPointer<PendingOrdersStore> pending(entry.pendingOrders);
  QPointer<QWidget> s(&shell.hostWidget());
  ShellHost* host = &shell;
  SymbolNowInputs in;
  in.symbols = &c.symbols();
  in.positions = &entry.positions->view();
  in.pending = &entry.pendingOrders->orders();
  in.session = &c.state();
  // Signed by side: buys add, sells take away.
  in.openVolume = [positions](const QString& symbol) -> int64_t {
    const PositionsViewPtr view = positions ? positions->view().value() : nullptr;
    if (!view) return 0;
    // Buys of 300 and 100 with a sell of 250 give 150. Equal buys and sells give 0, the same
    // answer as no position or no loaded view.
    int64_t sum = 0;
    for (const DisplayPositionPtr& p : view->positions) {
      if (p->symbol() != symbol) continue;
      sum += p->position->side() == v0::SIDE_SELL ? -p->position->volume() : p->position->volume();
    }
    return sum;
  };
  in.pendingCount = [pending](const QString& symbol) {
    const PendingOrdersList list = pending ? pending->orders().value() : nullptr;
    if (!list) return 0;
    int n = 0;
    // Counts orders, not volume: two pending orders in the symbol give 2 whatever their sizes.
    for (const DisplayPendingOrderPtr& o : *list) n += o->symbol == symbol ? 1 : 0;
    return n;
  };
  in.retryPositions = [positions] {
    if (positions) positions->retry();
  };
  in.showTrade = [s, host] {
    if (s) host->_showTrade();
  };
  return symbolNowMiddle(std::move(in));
}

}  // namespace qk
