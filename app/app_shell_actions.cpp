// The shell's operations on its toolbox, overlays, account and menus.

#include <QApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>
#include <qcoro/qcorotask.h>

#include "qk_ui/components/qk_corner_clip.h"
#include "qk_ui/components/qk_heading.h"
#include "qk_ui/components/qk_shadow.h"
#include "account/saved_accounts.h"
#include "l10n/texts_at.h"
#include "account/services/account_actions.h"
#include "account/services/account_screen.h"
#include "alerts/alerts_scope.h"
#include "alerts/alerts_screen.h"
#include "core/clock.h"
#include "core/connection/server_clock.h"
#include "core/deep_link/deep_link.h"
#include "notifications/notifications_screen.h"
#include "app_shell.h"
#include "chart/screen/chart_screen.h"
#include "brand/brand_scope.h"
#include "core/connection/connection.h"
#include "core/routing/gate_routes.h"
#include "l10n/app_localizations.h"
#include "qk_ui/components/qk_icon_button.h"
#include "qk_ui/components/qk_routes.h"
#include "qk_ui/components/qk_text_view.h"
#include "qk_ui/theme/qk_fonts.h"
#include "qk_ui/theme/qk_style_context.h"
#include "qk_ui/theme/qk_text.h"
#include "settings/settings_controller.h"
#include "settings/settings_scope.h"
#include "shell/journal_view.h"
#include "shell/shell_regions.h"
#include "shell/ticket_dock.h"
#include "shell/shell_status_bar.h"
#include "shell/shell_texts.h"
#include "shell/shell_title_row.h"
#include "market/view/market_watch_screen.h"
#include "shell/shell_toolbar.h"
#include "trade/pending_orders_store.h"
#include "trade/positions_store.h"
#include "trade/shared_outbox.h"

namespace qk {

namespace {

// Takes every tap in the area it covers and hands it to `onTap`.
class Scrim : public QWidget {
 public:
  // The key becomes the object name. `onTap` may be empty, in which case a release is still
  // swallowed but nothing runs.
  Scrim(const QString& key, std::function<void()> onTap, QWidget* parent) : QWidget(parent), _onTap(std::move(onTap)) {
    setObjectName(key);
  }

 protected:
  // A plain QWidget ignores mouse presses and Qt passes them on to the parent. Accepting the press
  // stops that and makes this widget the one that receives the matching release.
  void mousePressEvent(QMouseEvent* e) override { e->accept(); }
  void mouseReleaseEvent(QMouseEvent* e) override {
    e->accept();
    if (_onTap) _onTap();
  }

 private:
  std::function<void()> _onTap;
};

// A floating box in the overlay colour with a border and rounded corners.
class OverlayBox : public QWidget {
 public:
  OverlayBox(const QString& key, QWidget* parent) : QWidget(parent) {
    setObjectName(key);
    // The widget takes ownership of the effect, so nothing has to delete it.
    setGraphicsEffect(new QkOverlayShadowEffect(this));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QkStyleContext::color(this, QkColorRole::divider), 1));
    p.setBrush(QkStyleContext::color(this, QkColorRole::overlay));
    // A 1 px pen is centred on its path, so the half-pixel inset puts the border on whole pixels:
    // in a box 100 wide the left line covers 0 to 1 and the right one 99 to 100.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
  }
};

// A 1-pixel line in the divider colour.
class DividerLine : public QWidget {
 public:
  DividerLine(const QString& key, QWidget* parent) : QWidget(parent) {
    setObjectName(key);
    setFixedHeight(1);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), QkStyleContext::color(this, QkColorRole::divider));
  }
};

}  // namespace

// The scope found from the widget tree wins over the instance handed in with the shell's inputs.
// Both may be absent, so callers must be ready for null.
SavedAccounts* AppShell::_savedAccounts() const {
  if (SavedAccounts* scoped = SavedAccountsScope::maybeOf(this)) return scoped;
  return _in.savedAccounts;
}

// ---- toolbox ----

QList<ShellToolboxTab> AppShell::_toolboxTabs(bool withCount) const {
  // The order here is the order of the tabs, and the View menu in `_menus` lists them the same
  // way. Alerts appears only inside an AlertsScope. Without `withCount` the Trade tab carries no
  // number even when one is known.
  const AppLocalizations& l = textsAt(this);
  QList<ShellToolboxTab> tabs;
  tabs << ShellToolboxTab{ToolboxTab::trade, l.shellTabTrade(), withCount ? _tradeCount : std::nullopt}
       << ShellToolboxTab{ToolboxTab::history, l.shellTabHistory(), std::nullopt};
  if (AlertsScope::maybeOf(this)) tabs << ShellToolboxTab{ToolboxTab::alerts, l.shellTabAlerts(), std::nullopt};
  tabs << ShellToolboxTab{ToolboxTab::journal, l.shellTabJournal(), std::nullopt};
  return tabs;
}

// Builds the widget for one tab as a child of `parent`. Trade and History come from factories that
// may be unset, and the result is then null, so the caller has to check it.
QWidget* AppShell::_tabContent(ToolboxTab tab, QWidget* parent) {
  switch (tab) {
    case ToolboxTab::trade: return _in.makeTradeView ? _in.makeTradeView(parent) : nullptr;
    case ToolboxTab::journal: return new JournalView(_in.journal, parent);
    case ToolboxTab::alerts: {
      AlertsScope* alerts = AlertsScope::maybeOf(this);
      // With no alert store the tab gets a blank widget instead of null.
      if (!alerts || !alerts->store()) return new QWidget(parent);
      // A new alert starts on the active chart tab's symbol.
      const auto activeSymbol = _life.guard([this]() -> std::optional<QString> {
        // This runs when the alerts screen asks, not when the tab is built, so a chart tab
        // selected later is the one that counts. An unloaded chart area or an empty symbol gives
        // no answer.
        ChartScreen* charts = chartScreen();
        if (!charts || !charts->isLoaded()) return std::nullopt;
        const QString symbol = charts->tabs().active().symbol;
        if (symbol.isEmpty()) return std::nullopt;
        return symbol;
      });
      return new AlertsScreen(alerts->store(), alerts->push(), &_in.connection->symbols(), activeSymbol, parent);
    }
    case ToolboxTab::history:
      if (!_in.makeHistoryView) return nullptr;
      // The id passed by the history view is not used; the callback just brings the Trade tab
      // forward.
      return _in.makeHistoryView(parent, _life.guard([this](uint64_t) { _showTrade(); }));
  }
  return nullptr;
}

// The count stays unset until the positions are ready, so loading shows no number, while a ready
// list without positions gives 0.
void AppShell::_countTrades() {
  std::optional<int> count;
  if (PositionsStore* store = _in.orderEntry.positions) {
    const PositionsViewPtr view = store->view().value();
    if (view && view->state == PositionsLoadState::ready) count = int(view->positions.size());
  }
  // Going from 3 to 3 ends here and spares a relayout. Going from unset to 0 counts as a change
  // and continues.
  if (count == _tradeCount) return;
  _tradeCount = count;
  // The header shows the new count.
  if (_regions) _regions->relayout();
}

// Two positions on one symbol give a single entry. Unlike `_countTrades`, this does not wait for
// the ready state: it takes whatever positions the current view holds.
std::set<QString> AppShell::_positionSymbols() const {
  std::set<QString> out;
  if (PositionsStore* store = _in.orderEntry.positions) {
    if (const PositionsViewPtr view = store->view().value()) {
      for (const DisplayPositionPtr& p : view->positions) out.insert(p->symbol());
    }
  }
  return out;
}

// The counterpart of `_positionSymbols` for pending orders. No store or no list yet gives an empty
// set, the same result as having no orders.
std::set<QString> AppShell::_pendingOrderSymbols() const {
  std::set<QString> out;
  if (PendingOrdersStore* store = _in.orderEntry.pendingOrders) {
    if (const PendingOrdersList list = store->orders().value()) {
      for (const DisplayPendingOrderPtr& o : *list) out.insert(o->symbol);
    }
  }
  return out;
}

// ---- overlays ----

void AppShell::_openSettingsFromKey() {
  // A key press can arrive while another page or route is on top of the shell, so the same test
  // that governs the menus is applied here.
  if (!menusActive()) return;
  if (SettingsScope::maybeOf(this)) _openSettings(SettingsSection::appearance);
}

// Closes the notifications panel and the settings but leaves the symbol search alone. The flag has
// to be cleared before `_placeOverlays`, which derives visibility from it, and the title row is
// refreshed because its bell carries the open state.
void AppShell::_closeCoveringOverlays() {
  if (_notificationsOpen) {
    _notificationsOpen = false;
    _placeOverlays();
    _refreshTitleRow();
  }
  if (_settingsSection) _closeSettings();
}

void AppShell::_toggleNotifications() {
  _notificationsOpen = !_notificationsOpen;
  // Dropping the text is what closes the search, since `_placeOverlays` shows it just while
  // `_searchText` has a value. The panel and the search are therefore not open together after this
  // call. Unlike `_closeSearch`, this does not move the focus to the chart.
  if (_notificationsOpen) _searchText.reset();
  _placeOverlays();
  _refreshTitleRow();
  _schedulePublish();
}

// Looked up on every call instead of being stored, so there is no pointer to go stale when the
// pane's content changes. Only direct children of the pane are considered, and the result is null
// before the regions exist.
ChartScreen* AppShell::chartScreen() const {
  return _regions ? _regions->chartPane()->findChild<ChartScreen*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

// The check to make before using `chartScreen()->tabs()`: a true result means that the screen
// exists and has loaded.
bool AppShell::hasChartTabs() const {
  ChartScreen* charts = chartScreen();
  return charts && charts->isLoaded();
}

// Opens a tab for the symbol and clears the overlays, whereas `_showChart` leaves them as they
// are. Without a chart screen nothing happens, and the overlays stay open too.
void AppShell::_openChart(const QString& symbol) {
  ChartScreen* charts = chartScreen();
  if (!charts) return;
  charts->openSymbolTab(symbol);
  _closeCoveringOverlays();
}

void AppShell::_showChart(const QString& symbol) {
  if (ChartScreen* charts = chartScreen()) charts->showSymbol(symbol);
}

bool AppShell::_chartHasTab(const QString& symbol) const {
  ChartScreen* charts = chartScreen();
  return charts && charts->hasTabFor(symbol);
}

void AppShell::_newChart() {
  if (!hasChartTabs()) return;
  chartScreen()->tabs().addTab();
  if (_settingsSection) _closeSettings();
}

void AppShell::_nextChart() {
  if (!hasChartTabs()) return;
  ChartTabsController& tabs = chartScreen()->tabs();
  // The loop walks its own copy of the list, so `selectTab` cannot disturb it.
  const QList<ChartTabState> list = tabs.tabs();
  for (int i = 0; i < list.size(); ++i) {
    if (list[i].id == tabs.activeId()) {
      // The modulo wraps from the last tab to the first: with three tabs, index 2 leads to (2 + 1)
      // % 3 = 0. A single tab selects itself.
      tabs.selectTab(list[(i + 1) % list.size()].id);
      return;
    }
  }
}

void AppShell::_closeChart() {
  if (hasChartTabs()) chartScreen()->tabs().closeTab(chartScreen()->tabs().activeId());
}

// Creates the overlay widgets; `_placeOverlays` later positions and shows them. `_body` must exist
// by now, and so must `_regions` if the search is to sit on the chart pane and typed letters are
// to reach the event filter.
void AppShell::_buildOverlays() {
  const AppLocalizations& l = textsAt(this);
  _notificationsScrim =
      new Scrim(QStringLiteral("notifications-scrim"), _life.guard([this] { _toggleNotifications(); }), _body);
  // The panel is a sibling of its scrim, not a child, so the stacking order between them decides
  // which one gets a tap.
  _notifications = new OverlayBox(QStringLiteral("notifications-panel"), _body);
  auto* column = new QVBoxLayout(_notifications);
  // Keeps the children off the 1 px border that OverlayBox paints.
  column->setContentsMargins(1, 1, 1, 1);
  column->setSpacing(0);
  auto* header = new QWidget(_notifications);
  header->setObjectName(QStringLiteral("notifications-header"));
  header->setFixedHeight(38);
  auto* row = new QHBoxLayout(header);
  row->setContentsMargins(14, 0, 6, 0);
  auto* title = new QkTextView(l.shellNotifications(), QkText::ui(14, {.weight = 600}), QkColorRole::textPrimary, header);
  title->setObjectName(QStringLiteral("notifications-title"));
  qkMarkHeading(title);
  row->addWidget(title, 1, Qt::AlignVCenter);
  auto* close = new QkIconButton(QkGlyph::close, l.shellCloseNotifications(), header);
  close->setObjectName(QStringLiteral("notifications-close"));
  close->setToolTip(l.shellCloseNotifications());
  close->setIconSize(16);
  close->setFixedSize(28, 28);
  close->setOnPressed(_life.guard([this] { _toggleNotifications(); }));
  row->addWidget(close, 0, Qt::AlignVCenter);
  column->addWidget(header);
  column->addWidget(new DividerLine(QStringLiteral("notifications-header-line"), _notifications));
  // A new notification centre on every opening of the panel.
  _notificationsSlot = new QWidget(_notifications);
  _notificationsSlot->setObjectName(QStringLiteral("notifications-slot"));
  auto* slotLayout = new QVBoxLayout(_notificationsSlot);
  slotLayout->setContentsMargins(0, 0, 0, 0);
  // The stretch gives the slot what the header leaves. In the 480 px panel that is 480 - 2
  // (margins) - 38 (header) - 1 (line) = 439.
  column->addWidget(_notificationsSlot, 1);
  // The list under the header is clipped to the panel's rounded corners
  // (12, less the 1 px border).
  qkClipToCorners(_notificationsSlot, 11, false);

  // Being a child of the chart pane, this scrim covers the charts and leaves the rest of the shell
  // usable. Without regions it falls back to the whole body.
  _search = new Scrim(QStringLiteral("symbol-search-scrim"), _life.guard([this] { _closeSearch(); }),
                      _regions ? _regions->chartPane() : _body);
  // A letter typed on the chart pane opens the search with it.
  if (_regions) _regions->chartPane()->installEventFilter(this);
  _placeOverlays();
}

// Brings the overlays in line with `_notificationsOpen` and `_searchText`. Callers change those
// first and then call this. Repeating the call without a change is harmless, and before the
// overlays are built it does nothing.
void AppShell::_placeOverlays() {
  if (!_body || !_notifications) return;
  // Outside an AlertsScope the panel stays hidden even when the flag is set.
  const bool panel = _notificationsOpen && AlertsScope::maybeOf(this);
  _notificationsScrim->setGeometry(_body->rect());
  _notificationsScrim->setVisible(panel);
  // At most 640 wide, otherwise the shell's width less 8 px on both sides: a width of 1000 gives
  // 640, a width of 500 gives 484.
  const int w = std::min(640, width() - 16);
  // Anchored to the right edge: a body 1000 wide puts a 640 panel at x = 1000 - 8 - 640 = 352.
  // Below a width of 16 `w` turns negative, hence the clamp to 0.
  _notifications->setGeometry(_body->width() - 8 - w, 8, std::max(0, w), 480);
  _notifications->setVisible(panel);
  _showNotificationsScreen(panel);
  if (panel) {
    // The order matters: the panel must be raised last, or the scrim would lie over it and take
    // its taps.
    _notificationsScrim->raise();
    _notifications->raise();
  }
  if (_search) {
    if (QWidget* pane = _search->parentWidget()) _search->setGeometry(pane->rect());
    _search->setVisible(_searchText.has_value());
    if (_searchText) _search->raise();
    // Called for a closed search as well, because that is when the old search panel is thrown
    // away.
    _syncSearchPanel();
  }
}

void AppShell::_showNotificationsScreen(bool shown) {
  if (!_notificationsSlot) return;
  if (!shown) {
    if (_notificationsScreen) {
      _notificationsScreen->hide();
      // The request to close can come from the screen itself, as when a tapped link runs
      // `_openNotificationLink`. Deleting it at once would destroy an object whose code is still
      // on the call stack.
      _notificationsScreen->deleteLater();
      _notificationsScreen = nullptr;
    }
    return;
  }
  // `_placeOverlays` can run repeatedly while the panel is open; the existing screen is kept.
  if (_notificationsScreen) return;
  AlertsScope* alerts = AlertsScope::maybeOf(this);
  if (!alerts || !alerts->notifications()) return;
  // The time callback below captures these two pointers instead of the shell and has no life
  // guard, so both objects must outlive the screen. It gives the server's time when that is known
  // and the local clock's otherwise.
  Connection* c = _in.connection;
  Clock* clock = _clock;
  auto* screen = new NotificationsScreen(
      alerts->notifications(), _life.guard([this](const DeepLink& link) { _openNotificationLink(link); }),
      [c, clock] { return c->serverClock().nowUs().value_or(clock->nowUs()); }, _notificationsSlot);
  // The panel's header titles the list.
  screen->setHeaderShown(false);
  _notificationsSlot->layout()->addWidget(screen);
  _notificationsScreen = screen;
}

// Trade links are handled by the shell itself. Others go to the link handler, and are dropped when
// there is none. The overlays close in every case.
void AppShell::_openNotificationLink(const DeepLink& link) {
  _closeCoveringOverlays();
  if (std::holds_alternative<TradeLink>(link)) {
    _showTrade();
  } else if (_in.links) {
    _in.links->openLink(link);
  }
}

// ---- actions ----

void AppShell::_newOrder() {
  const auto& symbols = _in.connection->symbols().value();
  // Besides giving the user an answer, this check makes the later `front()` valid.
  if (!symbols || symbols->empty()) {
    showShellNotice(this, textsAt(this).shellNoSymbols(), QStringLiteral("shell-no-symbols-toast"));
    return;
  }
  // Placed after the check, so that the notice for an empty list leaves the overlays as they were.
  _closeCoveringOverlays();
  // The active chart's symbol when it is listed, else the first listed one.
  QString symbol = QString::fromStdString(symbols->front().name());
  if (ChartScreen* charts = chartScreen()) {
    const QString active = charts->tabs().active().symbol;
    // A chart may stand on a symbol that the server does not list; the first listed symbol is then
    // kept.
    if (_in.connection->symbolDirectory().contains(active)) symbol = active;
  }
  // An unlisted symbol opens nothing; the answer is not needed here.
  if (MarketWatchScreen* mw = marketWatch()) mw->openTicketFor(symbol);
}

// The side and volume are passed on as given, including when they are unset. Without a Market
// Watch the request has no effect.
void AppShell::_openTicketFromChart(const QString& symbol, std::optional<v0::Side> side,
                                    std::optional<int64_t> volumeUnits) {
  if (MarketWatchScreen* mw = marketWatch()) mw->openTicketFor(symbol, side, volumeUnits);
}

// Selects the tab, records it as opened, shows the toolbox and clears the overlays as one step
// inside `_change`. History, notification links and other callers rely on this to land on a
// visible Trade tab.
void AppShell::_showTrade() {
  _change([this] {
    _toolboxTab = ToolboxTab::trade;
    _openedTabs.insert(ToolboxTab::trade);
    _animatePanels = false;
    _setToolboxVisible(true);
    _closeCoveringOverlays();
  });
}

// The id is never cleared here, so the title row keeps its account while the connection is down.
// An id of 0 is not taken over either.
void AppShell::_rememberAccount() {
  const SessionState& s = _in.connection->currentState();
  if (s.is(SessionState::Kind::connected) && s.accountId() != 0) _accountId = int64_t(s.accountId());
}

void AppShell::_logOut() { _signOut(); }

void AppShell::_openAccount() {
  // The settings view is closed first so that it does not stay open alongside the account screen.
  if (_settingsView && _settingsView->isOpen()) _settingsView->close();
  if (_in.connection) AccountScreen::open(this, *_in.connection, _savedAccounts());
}

void AppShell::_leaveForLogin() { _in.connection->leaveSession(); }

void AppShell::_leaveForDemo() {
  // The host is looked up before the session ends, so finding it does not depend on the shell
  // still having its place in the widget tree afterwards.
  GateHost* host = GateHostScope::maybeOf(this);
  _in.connection->leaveSession();
  if (host) host->navigateTo(QStringLiteral("/open-demo"));
}

// ---- title row and status bar ----

void AppShell::_refreshTitleRow() {
  // Refreshes can be requested before the row is built or once the shell is disposed; both are
  // ignored. Otherwise the parameters are built from scratch and replace the previous ones as a
  // whole.
  if (!_titleRow || _disposed) return;
  const AppLocalizations& l = textsAt(this);
  Connection* c = _in.connection;
  ShellTitleRowParams p;
  if (const BrandPack* brand = BrandScope::maybeOf(this)) {
    p.brandName = brand->displayName;
    p.logoPath = brand->logo;
  }
  p.connection = ShellConnection::of(c->currentState(), l).value_or(ShellConnection{});
  p.accountId = _accountId;
  p.currency = c->accountCurrency().value();
  SavedAccounts* saved = _savedAccounts();
  if (_accountId && saved) {
    // The login and the demo mark come from the saved accounts, so an account that is not saved
    // shows without them.
    if (const auto account = saved->byId(*_accountId)) {
      p.login = account->login;
      p.demo = account->kind == AccountKind::demo;
    }
  }
  if (_accountId && *_accountId != 0) {
    // When no entries come back, the row gets no switcher.
    if (auto entries = AccountSwitcher::entriesOf(saved, *_accountId, l)) {
      AccountSwitcher sw;
      sw.entries = *entries;
      // The title row keeps these callbacks and may run them later. A QPointer turns null when its
      // object is destroyed, which the callbacks test before use.
      QPointer<SavedAccounts> accounts(saved);
      QPointer<Connection> connection(c);
      // This one does not touch the shell, so it needs the two pointer checks but no life guard.
      sw.switchTo = [accounts, connection](int64_t id) {
        if (accounts && connection) AccountActions::switchTo(*connection, *accounts, id);
      };
      sw.addAccount = _life.guard([this, connection] {
        if (connection) AccountActions::addAccount(this, *connection);
      });
      sw.openAccount = _life.guard([this] { _openAccount(); });
      sw.remove = _life.guard([this, accounts](int64_t id) {
        if (!accounts) return;
        // The account is looked up again at the time of the tap, so one that has been removed
        // since the menu was filled is skipped.
        if (const auto account = accounts->byId(id)) AccountActions::offerRemove(this, *accounts, *account);
      });
      p.switcher = std::move(sw);
    }
  }
  p.inset = windowButtonsInset(this);
  // The bell holds a snapshot of the unread count and the open state, so a change to either needs
  // another refresh to show.
  if (AlertsScope* alerts = AlertsScope::maybeOf(this)) {
    p.bell = ShellTitleRowParams::Bell{alerts->unreadCount(), _notificationsOpen,
                                       _life.guard([this] { _toggleNotifications(); })};
  }
  _titleRow->setParams(std::move(p));
}

void AppShell::_refreshStatusBar() {
  if (!_statusBar || _disposed) return;
  const AppLocalizations& l = textsAt(this);
  QList<ShellShortcutHint> hints = shellShortcutHints(l);
  // The keys as this window binds them.
  hints[1].keys = shortcutLabel(shellPrimaryKey(Qt::Key_T));
  hints[2].keys = shortcutLabel(shellPrimaryKey(Qt::Key_F));
  _statusBar->update(ShellConnection::of(_in.connection->currentState(), l).value_or(ShellConnection{}), hints,
                     _in.connection->serverClock(), _in.connection->ping());
}

// ---- menus ----

QList<ShellMenu> AppShell::_menus() const {
  // The result is a snapshot: scopes and chart state are read now, so a later change reaches the
  // menus with the next publish. Alerts entries are left out when unavailable, while chart and
  // settings entries stay listed with a null action.
  const AppLocalizations& l = textsAt(this);
  // The method itself changes nothing, but the actions it hands out call non-const methods later.
  AppShell* shell = const_cast<AppShell*>(this);
  // Wraps a member function in the life guard, since the menu host may hold the action longer than
  // the shell lives.
  auto act = [this, shell](void (AppShell::*fn)()) {
    return std::function<void()>(_life.guard([shell, fn] { (shell->*fn)(); }));
  };
  const bool alerts = AlertsScope::maybeOf(this) != nullptr;
  const bool settings = SettingsScope::maybeOf(const_cast<AppShell*>(this)) != nullptr;
  const bool charts = hasChartTabs();
  auto tab = [this, shell](ToolboxTab t) {
    return std::function<void()>(_life.guard([shell, t] { shell->_selectToolboxTab(t); }));
  };
  ShellMenu file{l.shellMenuFile(), {}, QStringLiteral("menu-file")};
  file.entries << ShellMenuAction{l.shellMenuLogin(), act(&AppShell::_leaveForLogin), {}, QStringLiteral("menu-file-login")}
               << ShellMenuAction{l.shellMenuDemo(), act(&AppShell::_leaveForDemo), {}, QStringLiteral("menu-file-demo")}
               << ShellMenuDivider{}
               << ShellMenuAction{l.shellLogOut(), act(&AppShell::_logOut), {}, QStringLiteral("menu-file-log-out")};
  ShellMenu view{l.shellMenuView(), {}, QStringLiteral("menu-view")};
  view.entries << ShellMenuAction{l.shellMarketWatch(), act(&AppShell::_toggleMarketWatch), shellPrimaryKey(Qt::Key_M),
                                  QStringLiteral("menu-view-market-watch")}
               << ShellMenuAction{l.shellMenuToolbox(), act(&AppShell::_toggleToolbox), shellPrimaryKey(Qt::Key_T),
                                  QStringLiteral("menu-view-toolbox")}
               << ShellMenuAction{l.shellMenuFind(),
                                  std::function<void()>(_life.guard([shell] { shell->_openSymbolSearch(); })),
                                  shellPrimaryKey(Qt::Key_F), QStringLiteral("menu-view-find")}
               << ShellMenuDivider{}
               << ShellMenuAction{l.shellMenuResetLayout(), act(&AppShell::_resetLayout), {},
                                  QStringLiteral("menu-view-reset-layout")}
               << ShellMenuDivider{}
               << ShellMenuAction{l.shellTabTrade(), tab(ToolboxTab::trade), {}, QStringLiteral("menu-view-trade")}
               << ShellMenuAction{l.shellTabHistory(), tab(ToolboxTab::history), {}, QStringLiteral("menu-view-history")};
  if (alerts) {
    view.entries << ShellMenuAction{l.shellTabAlerts(), tab(ToolboxTab::alerts), {}, QStringLiteral("menu-view-alerts")};
  }
  view.entries << ShellMenuAction{l.shellTabJournal(), tab(ToolboxTab::journal), {}, QStringLiteral("menu-view-journal")};
  if (alerts) {
    view.entries << ShellMenuDivider{}
                 << ShellMenuAction{l.shellMenuNotifications(), act(&AppShell::_toggleNotifications), {},
                                    QStringLiteral("menu-view-notifications")};
  }
  ShellMenu chartsMenu{l.shellMenuCharts(), {}, QStringLiteral("menu-charts")};
  // All three actions need loaded charts, so they are null until `hasChartTabs` holds.
  chartsMenu.entries << ShellMenuAction{l.shellMenuNewChart(), charts ? act(&AppShell::_newChart) : nullptr, {},
                                        QStringLiteral("menu-charts-new")}
                     << ShellMenuAction{l.shellMenuNextChart(), charts ? act(&AppShell::_nextChart) : nullptr,
                                        nextChartKey(), QStringLiteral("menu-charts-next")}
                     << ShellMenuAction{l.shellMenuCloseChart(), charts ? act(&AppShell::_closeChart) : nullptr, {},
                                        QStringLiteral("menu-charts-close")};
  ShellMenu tools{l.shellMenuTools(), {}, QStringLiteral("menu-tools")};
  tools.entries << ShellMenuAction{l.shellMenuNewOrder(), act(&AppShell::_newOrder), newOrderKey(),
                                   QStringLiteral("menu-tools-new-order")}
                << ShellMenuDivider{}
                << ShellMenuAction{l.shellMenuSettings(),
                                   settings ? std::function<void()>(_life.guard(
                                                  [shell] { shell->_openSettings(SettingsSection::appearance); }))
                                            : nullptr,
                                   shellPrimaryKey(Qt::Key_Comma), QStringLiteral("menu-tools-settings")};
  ShellMenu help{l.shellMenuHelp(), {}, QStringLiteral("menu-help")};
  // About is a section of the settings, which is why it too depends on the SettingsScope.
  help.entries << ShellMenuAction{l.shellMenuAbout(),
                                  settings ? std::function<void()>(_life.guard(
                                                 [shell] { shell->_openSettings(SettingsSection::about); }))
                                           : nullptr,
                                  {}, QStringLiteral("menu-help-about")};
  return {file, view, chartsMenu, tools, help};
}

// False when the navigator shows another page or a route lies on top of the shell. A parent that
// is not a Navigator skips the first test.
bool AppShell::menusActive() const {
  if (auto* nav = qobject_cast<Navigator*>(parentWidget()); nav && nav->currentPage() != this) return false;
  if (QkRouteStack* routes = QkRouteStack::of(const_cast<AppShell*>(this)->window()); routes && routes->top()) {
    return false;
  }
  return true;
}

// The menus are published even while inactive, with the flag telling the host so.
void AppShell::_publishMenus() {
  if (!_in.menuHost || _disposed) return;
  _in.menuHost->publish(this, _menus(), menusActive());
}

// Merges requests: three changes before control returns to the event loop lead to one publish,
// which reads the state after the last of them.
void AppShell::_schedulePublish() {
  if (_publishQueued || _disposed || !_in.menuHost) return;
  _publishQueued = true;
  // After the current frame, while this shell still stands.
  QTimer::singleShot(0, this, [this] {
    // The shell may have been disposed between queueing and this call.
    if (_disposed) return;
    // Cleared before publishing, so that a change made during the publish can queue another one.
    _publishQueued = false;
    _publishMenus();
  });
}

}  // namespace qk
