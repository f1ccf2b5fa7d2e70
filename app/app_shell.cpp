/*
 * Builds the desktop window around the trading regions and owns the state they are laid out from:
 * the panel layout, the open ticket, the toolbox tab and the settings view. Nothing but a waiting
 * box shows until the layout store has settled; then _becomeReady() builds the frame once and
 * connects the listeners. Layout edits mostly run through _change(), which alters _layout and then
 * has the regions lay themselves out again. Keyboard focus is the other shared concern: most
 * shortcuts work only while the focus lies inside _windowFocus, so the code that opens or closes a
 * ticket or the settings also hands the focus back.
 */
#include "app_shell.h"
#include "settings/security_screen.h"
#include "l10n/texts_at.h"

#include "market/view/market_watch_screen.h"

#include <QApplication>
#include <QDateTime>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QShortcut>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

#include "account/saved_accounts.h"
#include "account/services/account_actions.h"
#include "account/services/account_screen.h"
#include "brand/brand_scope.h"
#include "core/clock.h"
#include "core/connection/connection.h"
#include "core/public_demo/public_demo.h"
#include "core/routing/gate_routes.h"
#include "core/update/update_banner.h"
#include "core/widgets/connection_banner.h"
#include "core/widgets/window_banner_scope.h"
#include "l10n/app_localizations.h"
#include "qk_ui/components/qk_button.h"
#include "qk_ui/components/qk_routes.h"
#include "qk_ui/components/qk_text_view.h"
#include "qk_ui/components/qk_toast_host.h"
#include "qk_ui/theme/qk_density.h"
#include "qk_ui/theme/qk_motion.h"
#include "qk_ui/theme/qk_style_context.h"
#include "qk_ui/theme/qk_text.h"
#include "settings/settings_controller.h"
#include "settings/settings_scope.h"
#include "shell/desktop_layout_store.h"
#include "shell/layout_toast.h"
#include "shell/shell_order_entry.h"
#include "shell/shell_regions.h"
#include "shell/shell_texts.h"
#include "shell/ticket_dock.h"
#include "alerts/alerts_scope.h"
#include "qk_ui/components/qk_icon_button.h"
#include "shell/shell_status_bar.h"
#include "shell/shell_title_row.h"
#include "shell/shell_toolbar.h"
#include "trade/positions_store.h"
#include "trade/shared_outbox.h"

namespace qk {

namespace {

namespace ls = layout_sizes;


// A box in the bg colour role.
class BgBox : public QWidget {
 public:
  BgBox(const QString& key, QWidget* parent) : QWidget(parent) { setObjectName(key); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), QkStyleContext::color(this, QkColorRole::bg));
  }
};

// Where a Tab stop lies in the window's reading order: the title row and
// banners, the toolbar, the Market Watch, the chart (with the floating
// ticket after it), the toolbox, the docked ticket, the status bar.
int regionRank(const QWidget* w, const QWidget* window) {
  // The nearest matching ancestor decides, starting with the widget itself. A control that meets
  // no match on the way up, such as one in the title row, gets 0 and sorts before the toolbar's
  // 10.
  for (; w && w != window; w = w->parentWidget()) {
    if (qobject_cast<const FloatingTicketPanel*>(w)) return 40;
    if (qobject_cast<const DockedTicketPanel*>(w)) return 60;
    const QString& key = w->objectName();
    if (key == QLatin1String("shell-toolbar")) return 10;
    if (key == QLatin1String("market-watch-panel") || key == QLatin1String("market-watch-rail")) return 20;
    // Each divider follows the panel it resizes.
    if (key == QLatin1String("market-watch-divider")) return 25;
    if (key == QLatin1String("chart-pane")) return 30;
    if (key == QLatin1String("toolbox-panel")) return 50;
    if (key == QLatin1String("toolbox-divider")) return 55;
    if (key == QLatin1String("shell-status-bar")) return 70;
  }
  return 0;
}

// The window: holds the focus the bindings sit above. It takes the focus
// when nothing else holds it, but is no Tab stop itself.
class WindowFocus : public BgBox {
 public:
  explicit WindowFocus(QWidget* parent) : BgBox(QStringLiteral("shell-window"), parent) {
    setFocusPolicy(Qt::ClickFocus);
  }

  // The window's Tab stops in reading order; within a region, in the focus
  // chain's order.
  QList<QWidget*> tabStops() const {
    QList<std::pair<int, QWidget*>> ranked;
    // Ends the walk should the chain not lead back to this widget.
    int guard = 0;
    for (QWidget* w = nextInFocusChain(); w && w != this && guard < 100000; w = w->nextInFocusChain(), ++guard) {
      // A scrolled region is no stop: its controls are.
      if (!isAncestorOf(w) || !(w->focusPolicy() & Qt::TabFocus) || w->focusProxy() || !w->isEnabled() ||
          !w->isVisible() || qobject_cast<QScrollArea*>(w))
        continue;
      ranked << std::pair{regionRank(w, this), w};
    }
    // The sort has to be stable, because stops of equal rank rely on keeping the order they were
    // found in.
    std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QList<QWidget*> out;
    for (const auto& [rank, w] : ranked) out << w;
    return out;
  }

 protected:
  // Tab moves through the window's stops and never out of the window;
  // Shift+Tab walks the same stops back.
  bool focusNextPrevChild(bool next) override {
    const QList<QWidget*> stops = tabStops();
    if (stops.isEmpty()) return false;
    QWidget* focus = QApplication::focusWidget();
    qsizetype at = stops.indexOf(focus);
    if (at < 0 && focus) {
      // Inside a stop that is no stop itself (a part of a compound control).
      for (qsizetype i = 0; i < stops.size(); ++i)
        if (stops[i]->isAncestorOf(focus)) at = i;
    }
    qsizetype to;
    // With no current stop, Tab enters at the first and Shift+Tab at the last. Adding the size
    // keeps the remainder from going negative: with 5 stops, stepping back from 0 gives (0 - 1 +
    // 5) % 5 = 4.
    if (at < 0) to = next ? 0 : stops.size() - 1;
    else to = (at + (next ? 1 : -1) + stops.size()) % stops.size();
    stops[to]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
  }
};

}  // namespace

// ---- ShellWindowBanner ----

ShellWindowBanner::ShellWindowBanner(Connection& connection, Clock* clock, QWidget* parent)
    : QWidget(parent), _connection(&connection), _clock(clock) {
  setObjectName(QStringLiteral("shell-window-banner"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  ConnectionBannerParams params;
  params.state = &connection.state();
  params.pricesDelayed = &connection.pricesDelayed();
  params.delayPolicy = &connection.priceDelayPolicy();
  _banner = new ConnectionBanner(params, this);
  _banner->setObjectName(QStringLiteral("window-connection-banner"));
  layout->addWidget(_banner);
  connect(&connection.state(), &ObservableBase::changed, this, [this] { _rebuild(); });
  _rebuild();
}

// Parameters are made afresh on each state change, so frozenAsOf is unset again as soon as the
// session is no longer reconnecting.
void ShellWindowBanner::_rebuild() {
  if (!_connection) return;
  Connection* c = _connection;
  ConnectionBannerParams params;
  params.state = &c->state();
  params.pricesDelayed = &c->pricesDelayed();
  params.delayPolicy = &c->priceDelayPolicy();
  // The banner keeps the retry callback, so it holds a weak pointer and does nothing once the
  // connection is gone.
  QPointer<Connection> guard(c);
  params.onRetry = [guard] {
    if (guard) guard->retryNow();
  };
  if (c->currentState().is(SessionState::Kind::reconnecting)) {
    // Tick times are in microseconds and Qt takes milliseconds, hence the division: 1500000
    // becomes 1500. Without a tick so far no time is given.
    if (auto last = c->lastTickUs()) {
      params.frozenAsOf =
          QDateTime::fromMSecsSinceEpoch(*last / 1000, Qt::UTC).toLocalTime().toString(QStringLiteral("HH:mm:ss"));
    }
  }
  params.padding = QMargins(12, 8, 12, 8);
  params.clock = _clock;
  params.compact = true;
  _banner->setParams(std::move(params));
}

void ShellWindowBanner::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), QkStyleContext::color(this, QkColorRole::bg));
}

// ---- AppShell ----

AppShell::AppShell(AppShellInputs inputs, QWidget* parent)
    : QWidget(parent), _in(std::move(inputs)), _clock(_in.clock ? _in.clock : &Clock::system()) {
  setObjectName(QStringLiteral("shell"));
  for (ToolboxTab tab : {ToolboxTab::trade, ToolboxTab::history, ToolboxTab::alerts, ToolboxTab::journal}) {
    // The sinks exist before the regions do, so their handler has to check _regions.
    auto* sink = new ToolboxFitSink(this);
    _fitSinks[tab] = sink;
    connect(sink, &ToolboxFitSink::changed, this, [this] {
      if (_regions) _regions->relayout();
    });
  }
  auto* stack = new QStackedLayout(this);
  stack->setContentsMargins(0, 0, 0, 0);
  _waiting = new BgBox(QStringLiteral("shell-waiting-for-layout"), this);
  stack->addWidget(_waiting);

  DesktopLayoutStore* store = _in.layoutStore;
  _layout = store ? store->layout() : DesktopLayout::defaults();
  // Without a store, or with one already loaded, the desktop is built inside this constructor and
  // the waiting box is replaced at once.
  if (!store || store->loaded()) {
    _becomeReady();
  } else {
    // Connected before load() is called, so that a store settling during that call is not missed.
    // The _layoutReady check keeps a repeated signal from building the desktop twice.
    _listeners << connect(store, &DesktopLayoutStore::settled, this, [this] {
      if (_disposed || _layoutReady) return;
      _layout = _in.layoutStore->layout();
      _becomeReady();
    });
    store->load();
  }
  // The check waits for the next turn of the event loop, when the focus move that sent the signal
  // is finished.
  _listeners << connect(qApp, &QApplication::focusChanged, this, [this] {
    QTimer::singleShot(0, this, [this] { _keepShortcutsLive(); });
  });
}

AppShell::~AppShell() {
  // Set before anything is torn down, because deferred calls and link handlers test it.
  _disposed = true;
  if (_in.menuHost) _in.menuHost->withdraw(this);
  if (_toastMessenger && _resetToast) _resetToast->close();
  for (const auto& l : _listeners) disconnect(l);
  for (auto& [tab, sink] : _fitSinks) sink->dispose();
  // The regions are deleted here by hand. Left to QWidget's destructor they would go only after
  // the members, the ticket dock among them. The exchange clears _regions first, so a handler that
  // runs during the deletion finds null.
  if (_regions) {
    // The ticket panels hand the ticket back before the dock goes.
    delete std::exchange(_regions, nullptr);
  }
  _ticketDock.reset();
}

ShellPanelInputs AppShell::panelInputs() const {
  ShellPanelInputs in;
  in.connection = _in.connection;
  in.clock = _in.clock;
  in.journal = _in.journal;
  in.watchlist = _in.watchlist;
  in.marketWatchColumns = _in.marketWatchColumns;
  in.quoteCache = _in.quoteCache;
  in.orderEntry = _in.orderEntry;
  return in;
}

ToolboxFitSink* AppShell::fitSink(ToolboxTab tab) const {
  const auto it = _fitSinks.find(tab);
  return it == _fitSinks.end() ? nullptr : it->second;
}

TicketDockController& AppShell::ticketDock() {
  // Made on first use. Code that only asks about the ticket tests _ticketDock instead of calling
  // this, so that asking does not create a dock.
  if (!_ticketDock) {
    _ticketDock = std::make_unique<TicketDockController>(shellTicketMiddle(*this));
    connect(_ticketDock.get(), &TicketDockController::changed, this, [this] {
      // Comes before the relayout, so that the opener is read before the layout pass can change
      // what holds the focus.
      _followTicketFocus();
      if (_regions) _regions->relayout();
    });
  }
  return *_ticketDock;
}

namespace {

bool insideTicketPanel(const QWidget* w) {
  for (; w; w = w->parentWidget())
    if (qobject_cast<const DockedTicketPanel*>(w) || qobject_cast<const FloatingTicketPanel*>(w)) return true;
  return false;
}

bool canTakeFocus(const QWidget* w) {
  return w && w->isVisible() && w->isEnabled() && w->focusPolicy() != Qt::NoFocus;
}

}  // namespace

void AppShell::_followTicketFocus() {
  // The ticket is a route of its own: it takes the focus when it opens (the
  // ticket does), and gives it back to its opener when it closes.
  const TicketDockController& dock = *_ticketDock;
  if (dock.isOpen()) {
    // The same slot means this ticket has been dealt with already; the dock also signals changes
    // that do not open another ticket.
    if (dock.slot() == _ticketFocusSlot) return;
    _ticketFocusSlot = dock.slot();
    QWidget* focus = QApplication::focusWidget();
    // Focus inside a ticket panel is not taken as an opener. Going from one ticket straight to the
    // next therefore keeps the control that opened the first.
    if (focus && isAncestorOf(focus) && !insideTicketPanel(focus)) _ticketOpener = focus;
    return;
  }
  // A negative slot means that no open ticket was being followed, so there is no focus to give
  // back.
  if (_ticketFocusSlot < 0) return;
  _ticketFocusSlot = -1;
  // Cleared before the early return below, so that an old opener cannot be used for a later
  // ticket.
  QWidget* back = std::exchange(_ticketOpener, nullptr);
  QWidget* focus = QApplication::focusWidget();
  // Only when the focus is the ticket's or was lost; a control chosen
  // meanwhile keeps it.
  if (focus && focus != _windowFocus && !insideTicketPanel(focus)) return;
  if (canTakeFocus(back)) back->setFocus(Qt::OtherFocusReason);
  else if (_windowFocus) _windowFocus->setFocus(Qt::OtherFocusReason);
}

QWidget* AppShell::chartFocus() const { return _regions ? _regions->chartPane() : nullptr; }

void AppShell::_becomeReady() {
  _layoutReady = true;
  _buildDesktop();
  // Sent after the build, so a listener finds the toolbar and regions in place. With a layout that
  // was loaded beforehand it goes out during construction, before a caller can connect to it.
  emit layoutReadyNow();
}

void AppShell::_buildDesktop() {
  _frame = new QWidget(this);
  _frame->setObjectName(QStringLiteral("shell-frame"));
  QkDensityScope::install(_frame, SettingsScope::densityOf(this));
  if (SettingsController* settings = SettingsScope::maybeOf(this)) {
    _listeners << connect(settings, &SettingsController::changed, this, [this] {
      // The density scope is updated in place; the frame is not rebuilt when settings change.
      if (auto* scope = QkDensityScope::nearest(_frame)) scope->setDensity(SettingsScope::densityOf(this));
    });
  }
  auto* frameLayout = new QVBoxLayout(_frame);
  frameLayout->setContentsMargins(0, 0, 0, 0);
  _windowFocus = new WindowFocus(_frame);
  frameLayout->addWidget(_windowFocus);
  auto* column = new QVBoxLayout(_windowFocus);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  _titleRow = new ShellTitleRow(_windowFocus);
  column->addWidget(_titleRow);
  column->addWidget(new ShellWindowBanner(*_in.connection, _clock, _windowFocus));
  if (_in.updates) column->addWidget(new UpdateBanner(*_in.updates, QMargins(12, 8, 12, 8), true, {}, _windowFocus));
  _body = new QWidget(_windowFocus);
  _body->setObjectName(QStringLiteral("shell-body"));
  new WindowBannerScope(_body);
  column->addWidget(_body, 1);
  auto* bodyStack = new QStackedLayout(_body);
  bodyStack->setStackingMode(QStackedLayout::StackAll);
  bodyStack->setContentsMargins(0, 0, 0, 0);
  _underlay = new QWidget(_body);
  _underlay->setObjectName(QStringLiteral("shell-underlay"));
  auto* under = new QVBoxLayout(_underlay);
  under->setContentsMargins(0, 0, 0, 0);
  under->setSpacing(0);
  _toolbar = new ShellToolbar(_life.guard([this] { _newOrder(); }), _underlay);
  under->addWidget(_toolbar);
  _regions = new ShellRegions(*this, _underlay);
  // The account notices sit below the toolbar, around the regions only, so
  // the settings view covers them with the rest of the working area.
  under->addWidget(_in.withNotices ? _in.withNotices(_regions, _underlay) : _regions, 1);
  bodyStack->addWidget(_underlay);
  {
    // A state that has no status bar form starts the bar with an empty ShellConnection, which
    // _refreshStatusBar() can replace later.
    const ShellConnection c =
        ShellConnection::of(_in.connection->currentState(), textsAt(this)).value_or(ShellConnection{});
    _statusBar = new ShellStatusBar(c, shellShortcutHints(textsAt(this)), _in.connection->serverClock(),
                                    _in.connection->ping(), *_clock, _windowFocus);
    column->addWidget(_statusBar);
  }

  _settingsView = new SettingsView(_body);
  SettingsScreenInputs settings;
  settings.onAccount = _life.guard([this] { _openAccount(); });
  settings.onLogOut = _life.guard([this] { _logOut(); });
  settings.onResetLayout = _life.guard([this] { _resetLayoutFromSettings(); });
  settings.symbols = &_in.connection->symbols();
  settings.openLicences = _in.openLicences;
  if (const BrandPack* brand = BrandScope::maybeOf(this)) settings.brand = *brand;
  settings.publicDemo = PublicDemoScope::isOn(this);
  settings.appVersion = _in.appVersion;
  _settingsView->setInputs(std::move(settings));
  connect(_settingsView, &SettingsView::closed, this, [this] { _settingsClosed(); });

  QkToastHost::install(this, _clock);
  _bindKeys();
  // The cast holds because the constructor gave the shell a QStackedLayout. The frame must be made
  // current by hand, since the waiting box was added first and would stay on top.
  auto* stack = static_cast<QStackedLayout*>(layout());
  stack->addWidget(_frame);
  stack->setCurrentWidget(_frame);
  _buildOverlays();
  _rememberAccount();
  _countTrades();
  _retranslate();
  followShellTexts(this, [this] { _retranslate(); });
  Connection* c = _in.connection;
  // Connections to objects from outside are kept in _listeners, so that the destructor can cut
  // them before the panels and members they use go.
  _listeners << connect(&c->state(), &ObservableBase::changed, this, [this] {
    _rememberAccount();
    _refreshTitleRow();
    _refreshStatusBar();
    _schedulePublish();
  });
  _listeners << connect(&c->accountCurrency(), &ObservableBase::changed, this, [this] { _refreshTitleRow(); });
  _listeners << connect(&c->symbols(), &ObservableBase::changed, this, [this] {
    _followFirstSymbols();
    _schedulePublish();
  });
  if (SavedAccounts* saved = _savedAccounts()) {
    _listeners << connect(saved, &SavedAccounts::changed, this, [this] { _refreshTitleRow(); });
  }
  // The alerts scope, like the settings and saved accounts, is optional; without it the title row
  // is simply not refreshed from there.
  if (AlertsScope* alerts = AlertsScope::maybeOf(this)) {
    _listeners << connect(alerts, &AlertsScope::changed, this, [this] { _refreshTitleRow(); });
  }
  if (SettingsController* settings = SettingsScope::maybeOf(this)) {
    _listeners << connect(settings, &SettingsController::changed, this, [this] {
      _refreshTitleRow();
      _schedulePublish();
    });
  }
  if (PositionsStore* positions = _in.orderEntry.positions) {
    _listeners << connect(&positions->view(), &ObservableBase::changed, this, [this] { _countTrades(); });
  }
  if (_in.outbox) {
    _listeners << connect(_in.outbox, &SharedOutbox::changed, this, [this] {
      if (_regions) _regions->relayout();
    });
  }
  if (_in.links) {
    // In-app links ("qk://chart/<symbol>", "qk://trade") open here while the
    // shell lives; after it the router keeps them for the next shell.
    _in.links->attach(
        this,
        _life.guard([this](const QString& symbol) {
          if (!_disposed) _openChart(symbol);
        }),
        _life.guard([this] {
          if (!_disposed) _showTrade();
        }));
  }
  if (auto* nav = qobject_cast<Navigator*>(parentWidget())) {
    _listeners << connect(nav, &Navigator::routesChanged, this, [this] { _schedulePublish(); });
  }
  if (QkRouteStack* routes = QkRouteStack::of(window())) {
    _listeners << connect(routes, &QkRouteStack::changed, this, [this] { _schedulePublish(); });
  }
  _regions->relayout();
  // Gives the shortcuts a focus to work from right after the build, before the trader has clicked
  // anything.
  _windowFocus->setFocus(Qt::OtherFocusReason);
}

void AppShell::_retranslate() {
  _refreshTitleRow();
  _refreshStatusBar();
  _schedulePublish();
  if (_regions) _regions->relayout();
  if (_notifications) {
    const AppLocalizations& l = textsAt(this);
    if (auto* title = _notifications->findChild<QkTextView*>(QStringLiteral("notifications-title"))) {
      title->setText(l.shellNotifications());
    }
    if (auto* close = _notifications->findChild<QkIconButton*>(QStringLiteral("notifications-close"))) {
      close->setSemanticLabel(l.shellCloseNotifications());
      close->setToolTip(l.shellCloseNotifications());
    }
  }
}

void AppShell::_signOut() {
  if (_settingsView && _settingsView->isOpen()) _settingsView->close();
  if (Connection* c = _in.connection) AccountActions::logOut(this, *c, _savedAccounts());
}

void AppShell::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  _placeOverlays();
}

void AppShell::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  _refreshTitleRow();
  _schedulePublish();
}

// ---- keys ----

QKeySequence AppShell::toggleToolboxKeys() { return QKeySequence(Qt::CTRL | Qt::Key_T); }
QKeySequence AppShell::toggleMarketWatchKeys() { return QKeySequence(Qt::CTRL | Qt::Key_M); }

QString AppShell::bindingLabel(const QKeySequence& keys) { return keys.toString(QKeySequence::NativeText); }

// Creates one shortcut for each binding, all as children of _windowFocus, whose focus state
// decides whether most of them react.
void AppShell::_bindKeys() {
  // Qt's Ctrl is the platform's primary modifier: Command on macOS,
  // Control elsewhere. Control+Tab stays on the Control key everywhere.
#ifdef Q_OS_MACOS
  const QKeyCombination nextChart = Qt::META | Qt::Key_Tab;
#else
  const QKeyCombination nextChart = Qt::CTRL | Qt::Key_Tab;
#endif
  const std::pair<QKeySequence, void (AppShell::*)()> bindings[] = {
      {QKeySequence(Qt::Key_F9), &AppShell::_newOrder},
      {toggleToolboxKeys(), &AppShell::_toggleToolbox},
      {toggleMarketWatchKeys(), &AppShell::_toggleMarketWatch},
      {QKeySequence(Qt::CTRL | Qt::Key_F), &AppShell::_findSymbol},
      {QKeySequence(Qt::CTRL | Qt::Key_Comma), &AppShell::_openSettingsFromKey},
      {QKeySequence(nextChart), &AppShell::_nextChart},
      {QKeySequence(Qt::Key_Escape), &AppShell::_escape},
  };
  for (const auto& [keys, action] : bindings) {
    auto* shortcut = new QShortcut(keys, _windowFocus);
    // Settings opens from anywhere in the window, a page shown over the
    // shell included (a dialog on top holds it back: _openSettingsFromKey).
    const bool windowWide = keys == QKeySequence(Qt::CTRL | Qt::Key_Comma);
    // WidgetWithChildrenShortcut reacts only while _windowFocus or a descendant has the focus.
    // That is why _keepShortcutsLive() brings a lost focus back.
    shortcut->setContext(windowWide ? Qt::WindowShortcut : Qt::WidgetWithChildrenShortcut);
    shortcut->setAutoRepeat(true);
    // Portable text gives the same object name on every platform, for example shell-key-Ctrl+T,
    // where native text would differ on macOS.
    shortcut->setObjectName(QStringLiteral("shell-key-") + keys.toString(QKeySequence::PortableText));
    connect(shortcut, &QShortcut::activated, this, action);
    _shortcuts << shortcut;
  }
}

// Each press closes one layer, in the order search, notifications, settings, ticket. With the
// search and a ticket open, the first press closes the search and the second the ticket.
void AppShell::_escape() {
  if (_searchText) {
    _closeSearch();
    return;
  }
  if (_notificationsOpen) {
    _toggleNotifications();
    return;
  }
  if (_settingsSection) {
    _closeSettings();
    return;
  }
  if (_ticketDock) _ticketDock->close();
}

// Puts a lost focus back on the window, but only when the shell is the page on show with no route
// above it. Otherwise it would take the focus away from a dialog or another page.
void AppShell::_keepShortcutsLive() {
  if (_disposed || !_windowFocus || !_windowFocus->isVisible() || !_windowFocus->isEnabled()) return;
  // A dialog or sheet on top, or another route of the navigator shown.
  if (QkRouteStack* routes = QkRouteStack::of(window()); routes && routes->top()) return;
  if (auto* nav = qobject_cast<Navigator*>(parentWidget()); nav && nav->currentPage() != this) return;
  QWidget* focus = QApplication::focusWidget();
  if (focus == _windowFocus) return;
  if (focus && _windowFocus->isAncestorOf(focus)) return;
  // The focus fell back to nothing or to a container around the window.
  if (!focus || focus->isAncestorOf(_windowFocus)) _windowFocus->setFocus(Qt::OtherFocusReason);
}

// ---- overlays ----

void AppShell::_openSettings(SettingsSection section) {
  if (!_settingsView) return;
  // Search and notifications are cleared directly and placed once, so that neither stays above the
  // settings view.
  if (_notificationsOpen || _searchText) {
    _notificationsOpen = false;
    _searchText.reset();
    _placeOverlays();
    _refreshTitleRow();
  }
  // Noted only when the view opens. On a change of section the focus is already in the settings,
  // and recording it again would lose the place to return to.
  if (!_settingsSection) {
    // Where the focus was, to be given back when the view closes.
    QWidget* focus = QApplication::focusWidget();
    _settingsOpener = focus && _underlay->isAncestorOf(focus) ? focus : nullptr;
  }
  _settingsSection = section;
  // Pages shown over the shell (the account page, a statement) wait hidden
  // while the settings view shows, and come back when it closes.
  for (QWidget* page : shownCoveringPages(this)) {
    page->hide();
    // Held as a weak pointer, since a page may be destroyed while it waits hidden.
    _pagesUnderSettings << page;
  }
  _settingsView->open(section);
  // The layer below stays built but is hidden and out of the focus chain.
  _underlay->setVisible(false);
}

// Both branches end in _settingsClosed(), so the section is reset and the layer below returns even
// when the view itself was not open.
void AppShell::_closeSettings() {
  if (!_settingsView) return;
  if (_settingsView->isOpen()) _settingsView->close();  // closed() follows
  else _settingsClosed();
}

void AppShell::_settingsClosed() {
  _settingsSection.reset();
  // Must come before the focus is given back: canTakeFocus() refuses a widget that is not visible,
  // and the opener lies inside this hidden layer.
  _underlay->setVisible(true);
  _showPagesUnderSettings();
  // The focus goes back to where it was before the view opened, else to the
  // window, so that keys typed next reach the shell.
  QWidget* back = _settingsOpener;
  _settingsOpener = nullptr;
  if (canTakeFocus(back)) back->setFocus(Qt::OtherFocusReason);
  else if (_windowFocus)
    _windowFocus->setFocus(Qt::OtherFocusReason);
}

void AppShell::_showPagesUnderSettings() {
  // The list is emptied before any page shows, so the next opening of the settings starts with
  // none. Pages destroyed meanwhile read as null and are skipped.
  const QList<QPointer<QWidget>> pages = std::exchange(_pagesUnderSettings, {});
  for (const QPointer<QWidget>& page : pages) {
    // Hiding kept their order among the pages.
    if (page) page->show();
  }
}

// ---- layout changes ----

void AppShell::_change(const std::function<void()>& mutate) {
  // The change has to be complete before the relayout, which works from the state it leaves
  // behind.
  mutate();
  if (_regions) _regions->relayout();
}

// Records the width and docking of the latest layout pass, which _widenMarketWatch() uses later.
// It also decides whether to say that a docked ticket has squeezed the Market Watch.
void AppShell::_noteLayoutPass(double width, bool docked) {
  _regionsWidth = width;
  _ticketDocked = docked;
  // Rearmed whenever no ticket is open, so the notice comes at most once while a ticket stays
  // open, however many passes run.
  if (!_ticketDock || !_ticketDock->isOpen()) _narrowNoticeShown = false;
  if (!docked || !_ticketDock || !_ticketDock->isOpen() || !_layout.marketWatchOpen || _narrowNoticeShown) return;
  // No notice when the panel still gets its full chosen width. If 300 is chosen and 240 fits, the
  // notice follows; if 300 fits, it does not.
  if (marketWatchShownWidth(docked, _layout.marketWatchWidth, width) >= _layout.marketWatchWidth) return;
  _narrowNoticeShown = true;
  // Deferred so that the toast is not built in the middle of the layout pass that called this.
  QTimer::singleShot(0, this, [this] {
    if (!_disposed) _noticeNarrowed();
  });
}

void AppShell::_commitLayout() {
  if (_in.layoutStore) _in.layoutStore->save(_layout);
}

void AppShell::_slideMarketWatch() {
  _change([this] {
    _animatePanels = true;
    _layout = _layout.copyWith({.marketWatchOpen = !_layout.marketWatchOpen});
    _commitLayout();
  });
}

void AppShell::_resetMarketWatch() {
  _change([this] {
    _animatePanels = true;
    _layout = _layout.copyWith({.marketWatchWidth = ls::marketWatchDefault, .marketWatchOpen = true});
    _commitLayout();
  });
}

// Takes a new size without animation, so the panel keeps up with the resize. A collapse clears
// only the open flag: a panel 280 wide that is collapsed still has 280 stored for when it opens
// again. The layout is not saved in this step.
void AppShell::_resizeMarketWatch(const PanelResize& r) {
  _change([this, r] {
    _animatePanels = false;
    _layout = r.collapse ? _layout.copyWith({.marketWatchOpen = false})
                         : _layout.copyWith({.marketWatchWidth = r.size, .marketWatchOpen = true});
  });
}

void AppShell::_slideToolbox() {
  _change([this] {
    _animatePanels = true;
    _layout = _layout.copyWith({.toolboxOpen = !_layout.toolboxOpen});
    _commitLayout();
  });
}

void AppShell::_resetToolbox() {
  _change([this] {
    _animatePanels = true;
    _layout = _layout.copyWith({.toolboxHeight = ls::toolboxDefault, .toolboxOpen = true});
    _commitLayout();
  });
}

// Follows the same rules as _resizeMarketWatch(), with the height in place of the width.
void AppShell::_resizeToolbox(const PanelResize& r) {
  _change([this, r] {
    _animatePanels = false;
    _layout = r.collapse ? _layout.copyWith({.toolboxOpen = false})
                         : _layout.copyWith({.toolboxHeight = r.size, .toolboxOpen = true});
  });
}

// Stores and saves the flag but does not lay out the regions, so _toggleMarketWatch() calls it
// inside _change().
void AppShell::_setMarketWatchVisible(bool open) {
  _layout = _layout.copyWith({.marketWatchOpen = open});
  _commitLayout();
}

void AppShell::_setToolboxVisible(bool open) {
  _layout = _layout.copyWith({.toolboxOpen = open});
  _commitLayout();
}

void AppShell::_toggleMarketWatch() {
  _change([this] {
    _animatePanels = true;
    _setMarketWatchVisible(!_marketWatchVisible());
  });
}

void AppShell::_toggleToolbox() {
  _change([this] { _setToolboxVisible(!_toolboxVisible()); });
}

void AppShell::_widenMarketWatch(double wanted) {
  // A width of 0 or less means no layout pass has reported a size yet, so there is nothing to
  // measure the wish against.
  if (_disposed || !_layout.marketWatchOpen || _regionsWidth <= 0) return;
  const double next = widenedMarketWatchWidth(_ticketDocked, wanted, _layout.marketWatchWidth, _regionsWidth);
  // An unchanged width causes no relayout, no animation and no write to the store.
  if (next == _layout.marketWatchWidth) return;
  _change([this, next] {
    _animatePanels = true;
    _layout = _layout.copyWith({.marketWatchWidth = next});
  });
  _commitLayout();
}

void AppShell::_setInfoOpen(bool open) {
  _change([this, open] { _layout = _layout.copyWith({.infoOpen = open}); });
}

void AppShell::_setInfoHeight(std::optional<double> height) {
  _change([this, height] {
    // A field left out of copyWith() keeps its present value, so going back to no set height needs
    // a flag of its own.
    _layout = height ? _layout.copyWith({.infoHeight = height}) : _layout.copyWith({.clearInfoHeight = true});
  });
}

void AppShell::_onFitWidth() {
  // The empty change alters nothing in the layout; it is there for the relayout that follows.
  if (!_disposed) _change([] {});
}

// Choosing a tab also opens a closed toolbox and closes the overlays that would cover it, all
// ahead of a single relayout.
void AppShell::_selectToolboxTab(ToolboxTab tab) {
  _change([this, tab] {
    _toolboxTab = tab;
    _openedTabs.insert(tab);
    _animatePanels = false;
    _setToolboxVisible(true);
    _closeCoveringOverlays();
  });
}

void AppShell::_noticeNarrowed() {
  const QString text = textsAt(this).shellMarketWatchNarrowed();
  _showLayoutToast(text);
  if (_in.journalNote) _in.journalNote(text);
}

// ---- layout reset ----

bool AppShell::_panelsDiffer(const DesktopLayout& a, const DesktopLayout& b) {
  // Compares only what can be seen, to decide whether a reset or undo should animate. The size of
  // a closed panel is ignored: two layouts with the toolbox closed at 200 and at 300 count as
  // equal.
  if (a.marketWatchOpen != b.marketWatchOpen || a.toolboxOpen != b.toolboxOpen) return true;
  if (a.marketWatchOpen && a.marketWatchWidth != b.marketWatchWidth) return true;
  if (a.toolboxOpen && a.toolboxHeight != b.toolboxHeight) return true;
  return false;
}

void AppShell::_resetLayout() {
  // Has to run before _layout is overwritten. It is also given the layout still held from an
  // earlier reset, for the case where a second reset comes while that Undo is on offer.
  _restoreLayout = layoutToRestoreAfterReset(_layout, _restoreLayout);
  _change([this] {
    _animatePanels = _panelsDiffer(_layout, DesktopLayout::defaults());
    _layout = DesktopLayout::defaults();
    _commitLayout();
  });
  const AppLocalizations& l = textsAt(this);
  if (_in.journalNote) _in.journalNote(l.shellLayoutResetNote());
  auto* undo = new QkButton(l.shellUndo(), QkButtonVariant::ghost);
  undo->setObjectName(QStringLiteral("layout-reset-undo"));
  undo->setSizes(28, 12.5, 8);
  undo->setOnPressed(_life.guard([this] { _undoLayoutReset(); }));
  // The toast this one replaces no longer carries the Undo offer.
  _resetToast = nullptr;
  QkToastHandle* toast = _showLayoutToast(l.shellLayoutResetToast(), undo, true);
  // Without a toast there is no Undo button, so the layout kept for it is dropped.
  if (!toast) {
    _restoreLayout.reset();
    return;
  }
  _resetToast = toast;
  connect(toast, &QkToastHandle::closed, this, [this, toast] {
    // The toast of an earlier reset may close after a newer one has taken its place. Its signal
    // must not drop the layout that the newer Undo needs.
    if (_resetToast != toast) return;
    _resetToast = nullptr;
    _restoreLayout.reset();
  });
}

void AppShell::_resetLayoutFromSettings() {
  // The settings view goes first, so that the working area is back on show when the panels change
  // and the toast appears.
  _closeSettings();
  _resetLayout();
}

void AppShell::_undoLayoutReset() {
  // Copied out before the toast is closed. Clearing _resetToast ahead of close() also makes the
  // toast's closed handler return early.
  const std::optional<DesktopLayout> taken = _restoreLayout;
  _restoreLayout.reset();
  if (QkToastHandle* toast = _resetToast) {
    _resetToast = nullptr;
    toast->close();
  }
  if (!taken || _disposed) return;
  _change([this, &taken] {
    _animatePanels = _panelsDiffer(_layout, *taken);
    _layout = *taken;
    _commitLayout();
  });
}

// Takes over the action widget: it goes into the toast, or is deleted when there is no host. A
// null result tells the caller that no toast was shown.
QkToastHandle* AppShell::_showLayoutToast(const QString& text, QWidget* action, bool countdown) {
  QkToastHost* host = QkToastHost::of(this);
  if (!host) {
    delete action;
    return nullptr;
  }
  const double w = host->widget()->width();
  const bool held = _ticketDock && _ticketDock->holdsTicket();
  // The toast keeps 16 clear of the right edge, or of the docked ticket if there is one. At a host
  // width of 1200 without a docked ticket the edge is 1184.
  const bool docked = ticketDocks(held, _layout, w);
  const double edge = docked ? w - ls::dockedTicketWidth - 16 : w - 16;
  const LayoutToastGeometry g = layoutToastGeometry(w, edge);
  _toastMessenger = host;
  // The toast on show is removed first, so that layout messages replace one another instead of
  // queueing.
  host->hideCurrent();
  const auto entrance = QkMotion::of(this, kLayoutToastMotion);
  const QString separator = textsAt(this).qkUiSentenceGap();
  auto* toast = new LayoutToast(text, action, countdown, entrance, *_clock, separator);
  QkToastHost::Options options;
  options.left = int(std::lround(g.left));
  options.right = int(std::lround(g.right));
  options.bottom = int(g.bottom);
  options.entrance = kLayoutToastMotion;
  options.exit = kLayoutToastMotion;
  return host->show(toast, options);
}

MarketWatchScreen* AppShell::marketWatch() const {
  return _regions ? qobject_cast<MarketWatchScreen*>(_regions->marketWatchScreen()) : nullptr;
}

// Empty both when there is no Market Watch screen and when the screen has no fit width to give.
std::optional<double> AppShell::marketWatchFitWidth() const {
  MarketWatchScreen* mw = marketWatch();
  return mw ? mw->fitWidth().value() : std::nullopt;
}

}  // namespace qk
