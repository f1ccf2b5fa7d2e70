#pragma once

// The signed-in main window: its state (the layout, the toolbox tab, the
// open overlay, the ticket dock), the frame column (title row, connection
// banner row, update banner, body), the window's key bindings and the
// layout operations the regions, dividers and menus call.

#include <QPointer>
#include <set>
#include <QString>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "chart/tile/chart_trading.h"
#include "qk/v0/envelope.pb.h"
#include "core/deep_link/deep_link.h"
#include "core/platform/window_buttons.h"
#include "qk_ui/components/qk_lifetime.h"
#include "qk_ui/components/qk_toast_host.h"
#include "settings/view/settings_screen.h"
#include "shell/desktop_layout.h"
#include "shell/shell_host.h"
#include "shell/shell_menus.h"
#include "shell/shell_toolbox_header.h"
#include "shell/toolbox_fit.h"

class QKeyEvent;
class QShortcut;

namespace qk {

class MarketWatchColumnsStore;
class PendingOrdersStore;
class PositionsStore;
class SettingsController;
class SharedOutbox;
class MarketWatchScreen;
class QuoteCache;
class Watchlist;

class AppShell;
class ChartScreen;
class SymbolSearch;
class Clock;
class Connection;
class ConnectionBanner;
class DeepLinkRouter;
class DesktopLayoutStore;
class JournalLog;
class SharedOutbox;
class ShellStatusBar;
class ShellTitleRow;
class QkToastHandle;
class QkToastHost;
class SavedAccounts;
class SettingsView;
class ShellRegions;
class TicketDockController;
class UpdateController;

struct AppShellInputs {
  Connection* connection = nullptr;
  DeepLinkRouter* links = nullptr;
  // Writes a note to the session journal; none until the journal exists.
  std::function<void(const QString&)> journalNote;
  DesktopLayoutStore* layoutStore = nullptr;
  UpdateController* updates = nullptr;
  // The saved accounts when no SavedAccountsScope lies above the shell.
  SavedAccounts* savedAccounts = nullptr;
  JournalLog* journal = nullptr;
  SharedOutbox* outbox = nullptr;
  ShellMenuHost* menuHost = nullptr;
  QString appVersion;
  Clock* clock = nullptr;  // null: the system clock
  // Builds the toolbox's Trade view; none: a placeholder.
  std::function<QWidget*(QWidget*)> makeTradeView;
  // Builds the chart panel; none: a placeholder.
  std::function<ChartScreen*(AppShell&, QWidget*)> makeChartScreen;
  // Builds the toolbox's History view; `onTrade` brings the Trade tab to the
  // front. None: a placeholder.
  std::function<QWidget*(QWidget* parent, std::function<void(uint64_t positionId)> onTrade)> makeHistoryView;
  // The Market Watch panel's stores; without a watchlist the panel stays a
  // placeholder.
  Watchlist* watchlist = nullptr;
  MarketWatchColumnsStore* marketWatchColumns = nullptr;
  QuoteCache* quoteCache = nullptr;
  // Opens the third-party notices over the window.
  std::function<void(QWidget* context)> openLicences;
  // None: no quick orders, and the ticket tells nothing of what is held.
  ShellOrderEntry orderEntry;
  // Wraps the working area in the account notices; none: shown alone.
  std::function<QWidget*(QWidget* content, QWidget* parent)> withNotices;
};

// The window's connection banner row.
class ShellWindowBanner : public QWidget {
  Q_OBJECT
 public:
  explicit ShellWindowBanner(Connection& connection, Clock* clock = nullptr, QWidget* parent = nullptr);
  ConnectionBanner* banner() const { return _banner; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  void _rebuild();
  QPointer<Connection> _connection;
  Clock* _clock;
  ConnectionBanner* _banner;
};

class AppShell : public QWidget, public ShellHost {
  Q_OBJECT
 public:
  explicit AppShell(AppShellInputs inputs, QWidget* parent = nullptr);
  ~AppShell() override;

  // ---- what the regions and order entry reach through ----
  QWidget& hostWidget() override { return *this; }
  ShellPanelInputs panelInputs() const override;
  QWidget* _makeChartArea(QWidget* parent) override;

  // ---- state, as the regions and tests read it ----
  const DesktopLayout& currentLayout() const override { return _layout; }
  bool layoutReady() const { return _layoutReady; }
  bool animatePanels() const override { return _animatePanels; }
  double regionsWidth() const { return _regionsWidth; }
  bool ticketDocked() const { return _ticketDocked; }
  bool narrowNoticeShown() const { return _narrowNoticeShown; }
  ToolboxTab toolboxTab() const override { return _toolboxTab; }
  const std::optional<SettingsSection>& settingsSection() const { return _settingsSection; }
  const std::optional<DesktopLayout>& restoreLayout() const { return _restoreLayout; }
  QkToastHandle* resetToast() const { return _resetToast; }
  ToolboxFitSink* fitSink(ToolboxTab tab) const override;
  TicketDockController& ticketDock() override;
  bool hasTicketDock() const { return bool(_ticketDock); }
  ShellRegions* regions() const { return _regions; }
  QWidget* windowFocus() const { return _windowFocus; }
  QWidget* chartFocus() const;
  QWidget* body() const { return _body; }
  SettingsView* settingsView() const { return _settingsView; }
  Connection& connection() const override { return *_in.connection; }
  const AppShellInputs& inputs() const { return _in; }
  Clock& clock() const override { return *_clock; }
  // The Market Watch's fit width; none until the Market Watch publishes one.
  std::optional<double> marketWatchFitWidth() const override;
  // The Market Watch panel, or null while it is a placeholder.
  MarketWatchScreen* marketWatch() const;
  // The shown label of a binding ("Ctrl+T" on Linux, "⌘T" on macOS).
  static QString bindingLabel(const QKeySequence& keys);
  static QKeySequence toggleToolboxKeys();
  static QKeySequence toggleMarketWatchKeys();

  // ---- regions and docking ----
  void _slideMarketWatch() override;
  void _resetMarketWatch() override;
  void _resizeMarketWatch(const PanelResize& resize) override;
  void _slideToolbox() override;
  void _resetToolbox() override;
  void _resizeToolbox(const PanelResize& resize) override;
  void _toggleMarketWatch();
  void _toggleToolbox() override;
  bool _marketWatchVisible() const { return _layout.marketWatchOpen; }
  void _setMarketWatchVisible(bool open);
  bool _toolboxVisible() const { return _layout.toolboxOpen; }
  void _setToolboxVisible(bool open);
  void _widenMarketWatch(double wanted) override;
  void _setInfoOpen(bool open) override;
  void _setInfoHeight(std::optional<double> height) override;
  void _onFitWidth();
  void _panelsSettled() override { _animatePanels = false; }
  void _noticeNarrowed();
  void _commitLayout() override;
  void _selectToolboxTab(ToolboxTab tab) override;
  // Called by the regions on each layout pass.
  void _noteLayoutPass(double width, bool docked) override;

  // ---- layout reset ----
  void _resetLayout();
  void _resetLayoutFromSettings();
  void _undoLayoutReset();
  static bool _panelsDiffer(const DesktopLayout& a, const DesktopLayout& b);
  QkToastHandle* _showLayoutToast(const QString& text, QWidget* action = nullptr, bool countdown = false);

  // ---- frame, keys and overlays ----
  void _escape();
  void _keepShortcutsLive();
  void _openSettings(SettingsSection section);
  void _openSettingsFromKey();
  void _openOrderSettings() { _openSettings(SettingsSection::trading); }
  void _closeSettings();
  void _showPagesUnderSettings();
  void _settingsClosed();
  void _followTicketFocus();
  void _toggleNotifications();
  void _openSymbolSearch(const QString& text = {});
  void _closeSearch();
  void _findSymbol() { _openSymbolSearch(); }
  bool notificationsOpen() const { return _notificationsOpen; }
  const std::optional<QString>& searchText() const { return _searchText; }
  int searchRound() const { return _searchRound; }
  QWidget* notificationsPanel() const { return _notifications; }
  QWidget* searchOverlay() const { return _search; }
  // The open symbol search, or null.
  SymbolSearch* symbolSearch() const;
  // A pick of the search: the active chart tab shows the symbol.
  void _pickSymbol(const QString& symbol);
  // A letter typed on the chart pane opens the search; true when handled.
  bool _onChartKey(QKeyEvent* event);
  // What the chart's quick panels need of the shell.
  ChartQuickTrading chartQuickTrading();

  // ---- toolbox ----
  QList<ShellToolboxTab> _toolboxTabs(bool withCount) const override;
  bool tabOpened(ToolboxTab tab) const override { return _openedTabs.count(tab) > 0; }
  QWidget* _tabContent(ToolboxTab tab, QWidget* parent) override;
  void _countTrades();
  std::optional<int> tradeCount() const { return _tradeCount; }
  // The symbols of the open positions and of the pending orders.
  std::set<QString> _positionSymbols() const override;
  std::set<QString> _pendingOrderSymbols() const override;

  // ---- actions ----
  void _newOrder();
  void _openTicketFromChart(const QString& symbol, std::optional<v0::Side> side, std::optional<int64_t> volumeUnits);
  void _showTrade() override;
  // The first chart's symbol: the first the connection lists, "EURUSD"
  // while the list is empty.
  QString _defaultChartSymbol() const;
  // The symbol the chart area is made with. Made before the list came, the
  // chart shows a placeholder that the first list replaces.
  QString _firstChartSymbol();
  void _followFirstSymbols();
  void _openChart(const QString& symbol) override;
  void _showChart(const QString& symbol) override;
  bool _chartHasTab(const QString& symbol) const override;
  void _newChart();
  void _nextChart();
  void _closeChart();
  bool hasChartTabs() const;
  // The chart panel, or null while the chart area is a placeholder.
  ChartScreen* chartScreen() const;
  void _rememberAccount();
  std::optional<int64_t> accountId() const { return _accountId; }
  void _logOut();
  void _openAccount();
  void _leaveForLogin();
  void _leaveForDemo();

  // ---- menus, title row, status bar ----
  QList<ShellMenu> _menus() const;
  void _publishMenus();
  bool menusActive() const;
  ShellTitleRow* titleRow() const { return _titleRow; }
  ShellStatusBar* statusBar() const { return _statusBar; }
  class ShellToolbar* toolbar() const { return _toolbar; }
  void _refreshTitleRow();
  void _refreshStatusBar();
  static ShellKey newOrderKey() { return ShellKey{.key = Qt::Key_F9}; }
  static ShellKey nextChartKey() { return ShellKey{.key = Qt::Key_Tab, .control = true}; }

 signals:
  void layoutReadyNow();

 protected:
  void resizeEvent(QResizeEvent*) override;
  void showEvent(QShowEvent*) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void _change(const std::function<void()>& mutate);
  void _becomeReady();
  void _buildDesktop();
  void _bindKeys();
  void _retranslate();
  void _signOut();
  void _schedulePublish();
  void _closeCoveringOverlays();
  void _placeOverlays();
  void _syncSearchPanel();
  void _buildOverlays();
  void _showNotificationsScreen(bool shown);
  void _openNotificationLink(const DeepLink& link);
  SavedAccounts* _savedAccounts() const;
  bool _mounted() const { return !_disposed; }

  AppShellInputs _in;
  Clock* _clock;
  DesktopLayout _layout;
  bool _layoutReady = false;
  bool _animatePanels = false;
  double _regionsWidth = 0;
  bool _ticketDocked = false;
  bool _narrowNoticeShown = false;
  std::map<ToolboxTab, ToolboxFitSink*> _fitSinks;
  ToolboxTab _toolboxTab = ToolboxTab::trade;
  std::optional<SettingsSection> _settingsSection;
  QPointer<QWidget> _settingsOpener;
  QPointer<QWidget> _ticketOpener;
  int _ticketFocusSlot = -1;
  std::optional<DesktopLayout> _restoreLayout;
  // The chart area's first tab shows this placeholder until a list comes.
  std::optional<QString> _placeholderChart;
  QPointer<QkToastHandle> _resetToast;
  QPointer<QkToastHost> _toastMessenger;
  std::unique_ptr<TicketDockController> _ticketDock;
  bool _disposed = false;

  QWidget* _waiting = nullptr;
  QWidget* _frame = nullptr;
  QWidget* _windowFocus = nullptr;
  QWidget* _body = nullptr;
  QWidget* _underlay = nullptr;
  ShellRegions* _regions = nullptr;
  SettingsView* _settingsView = nullptr;
  // Covering pages hidden while the settings view shows over them.
  QList<QPointer<QWidget>> _pagesUnderSettings;
  ShellTitleRow* _titleRow = nullptr;
  ShellStatusBar* _statusBar = nullptr;
  class ShellToolbar* _toolbar = nullptr;
  QWidget* _notifications = nullptr;
  QWidget* _notificationsScrim = nullptr;
  QWidget* _notificationsSlot = nullptr;
  QPointer<QWidget> _notificationsScreen;
  QWidget* _search = nullptr;
  QPointer<SymbolSearch> _searchPanel;
  int _searchPanelRound = -1;
  std::set<ToolboxTab> _openedTabs{ToolboxTab::trade};
  std::optional<int> _tradeCount;
  bool _notificationsOpen = false;
  std::optional<QString> _searchText;
  int _searchRound = 0;
  std::optional<int64_t> _accountId;
  bool _publishQueued = false;
  QList<QShortcut*> _shortcuts;
  QList<QMetaObject::Connection> _listeners;
  // Last: ends before the other members go.
  QkLifetime _life;
};

}  // namespace qk
