#pragma once

// What the working area and order entry need of the main window: its state,
// the layout operations the regions and dividers call, and the stores it was
// built with. The main window implements it, so the shell's parts never reach
// into the program's wiring.

#include <QList>
#include <QString>
#include <optional>
#include <set>

#include "shell/desktop_layout.h"
#include "shell/shell_toolbox_header.h"
#include "shell/toolbox_fit.h"

class QWidget;

namespace qk {

class Clock;
class Connection;
class JournalLog;
class MarketWatchColumnsStore;
class PendingOrdersStore;
class PositionsStore;
class QuoteCache;
class SettingsController;
class SharedOutbox;
class TicketDockController;
class Watchlist;

// What order entry needs of the program: the outbox holder, the order
// settings, and the positions and pending orders the ticket tells of.
struct ShellOrderEntry {
  SharedOutbox* outbox = nullptr;
  SettingsController* settings = nullptr;
  PositionsStore* positions = nullptr;
  PendingOrdersStore* pendingOrders = nullptr;
};

// The stores the working area builds its panels from.
struct ShellPanelInputs {
  Connection* connection = nullptr;
  Clock* clock = nullptr;  // null: the system clock
  JournalLog* journal = nullptr;
  // Without a watchlist the Market Watch panel stays a placeholder.
  Watchlist* watchlist = nullptr;
  MarketWatchColumnsStore* marketWatchColumns = nullptr;
  QuoteCache* quoteCache = nullptr;
  ShellOrderEntry orderEntry;
};

class ShellHost {
 public:
  // The main window itself: the context for scopes and the object whose end
  // ends every call through this host.
  virtual QWidget& hostWidget() = 0;
  virtual ShellPanelInputs panelInputs() const = 0;
  // Builds the chart panel in `parent`; null: a placeholder.
  virtual QWidget* _makeChartArea(QWidget* parent) = 0;

  // ---- state ----
  virtual const DesktopLayout& currentLayout() const = 0;
  virtual bool animatePanels() const = 0;
  virtual Connection& connection() const = 0;
  virtual Clock& clock() const = 0;
  virtual ToolboxTab toolboxTab() const = 0;
  virtual ToolboxFitSink* fitSink(ToolboxTab tab) const = 0;
  virtual TicketDockController& ticketDock() = 0;
  virtual std::optional<double> marketWatchFitWidth() const = 0;
  virtual bool tabOpened(ToolboxTab tab) const = 0;
  virtual QList<ShellToolboxTab> _toolboxTabs(bool withCount) const = 0;
  virtual QWidget* _tabContent(ToolboxTab tab, QWidget* parent) = 0;
  virtual std::set<QString> _positionSymbols() const = 0;
  virtual std::set<QString> _pendingOrderSymbols() const = 0;
  virtual bool _chartHasTab(const QString& symbol) const = 0;

  // ---- layout operations ----
  virtual void _slideMarketWatch() = 0;
  virtual void _resetMarketWatch() = 0;
  virtual void _resizeMarketWatch(const PanelResize& resize) = 0;
  virtual void _slideToolbox() = 0;
  virtual void _resetToolbox() = 0;
  virtual void _resizeToolbox(const PanelResize& resize) = 0;
  virtual void _toggleToolbox() = 0;
  virtual void _widenMarketWatch(double wanted) = 0;
  virtual void _setInfoOpen(bool open) = 0;
  virtual void _setInfoHeight(std::optional<double> height) = 0;
  virtual void _panelsSettled() = 0;
  virtual void _commitLayout() = 0;
  virtual void _selectToolboxTab(ToolboxTab tab) = 0;
  // Called by the regions on each layout pass.
  virtual void _noteLayoutPass(double width, bool docked) = 0;

  // ---- actions ----
  virtual void _showChart(const QString& symbol) = 0;
  virtual void _openChart(const QString& symbol) = 0;
  virtual void _showTrade() = 0;

 protected:
  ~ShellHost() = default;
};

}  // namespace qk
