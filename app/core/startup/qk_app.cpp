/*
 * Builds the root widget of the application: it creates the stores around one Connection, puts the
 * scopes and the theme on itself, and shows a Navigator whose stack follows the session. A change
 * of the connection's state runs through _onSessionState and _mapState, which turn it into a gate
 * path, the shell or no move, and _replaceStack carries that out. _currentGate records the gate on
 * view, empty for the shell, and keeps repeated states from rebuilding a screen. Later objects
 * take pointers to earlier ones, so the construction order matters; teardown deletes the screens
 * first, then disposes the stores and frees the connection.
 */
#include "core/startup/qk_app.h"
#include "l10n/texts_at.h"
#include "trade/ticket/quick_volumes.h"

#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>
#include <qcoro/qcorosignal.h>

#include "history/history_screen.h"
#include "account/services/account_offers.h"
#include "account/services/statements_api.h"
#include "account/services/statements_screen.h"
#include "account/account_data.h"
#include "alerts/alert_notice_host.h"
#include "alerts/alerts_scope.h"
#include "alerts/alerts_store.h"
#include "notifications/notifications_controller.h"
#include "app_shell.h"
#include "chart/screen/chart_screen.h"
#include "chart/screen/chart_toolbar_tools.h"
#include "shell/shell_toolbar.h"
#include "account/saved_accounts.h"
#include "brand/brand_scope.h"
#include "core/clock.h"
#include "core/connection/connection.h"
#include "core/connection/connection_scope.h"
#include "core/connection/pending_logout.h"
#include "core/connection/screens/gate_parts.h"
#include "core/deep_link/deep_link.h"
#include "core/deep_link/reset_link_catcher.h"
#include "core/haptics.h"
#include "core/log.h"
#include "core/public_demo/public_demo.h"
#include "core/push_service.h"
#include "core/quote_cache.h"
#include "core/update/app_version_api.h"
#include "core/update/platform_update.h"
#include "trade/changes/close_position_flow.h"
#include "trade/confirm/show_confirm_window.h"
#include "trade/trade_windows.h"
#include "core/update/update_controller.h"
#include "core/update/update_store.h"
#include "l10n/app_localizations.h"
#include "l10n/app_localizations_lookup.h"
#include "l10n/localization_scope.h"
#include "market/market_watch_columns_store.h"
#include "market/watchlist.h"
#include "qk_ui/components/display_rate_gate.h"
#include "qk_ui/components/qk_button.h"
#include "qk_ui/components/qk_list.h"
#include "qk_ui/components/qk_text_view.h"
#include "qk_ui/legal/license_dialog.h"
#include "qk_ui/l10n/live_texts.h"
#include "qk_ui/theme/qk_style_context.h"
#include "qk_ui/theme/qk_theme_controller.h"
#include "settings/reduce_motion_follower.h"
#include "settings/settings_controller.h"
#include "settings/settings_scope.h"
#include "settings/view/settings_screen.h"
#include "shell/journal_log.h"
#include "trade/haptic_moments.h"
#include "trade/pending_orders_store.h"
#include "trade/positions_store.h"
#include "trade/changes/account_notices_controller.h"
#include "trade/changes/account_notices_view.h"
#include "trade/changes/enter_key_tracker.h"
#include "trade/changes/held_orders_store.h"
#include "shell/shell_menus.h"
#include "trade/shared_outbox.h"
#include "shell/desktop_layout_store.h"
#include "shell/navigation_guards.h"
#include "trade/trade_slot.h"
#include "trade/trade_sort_store.h"

namespace qk {

namespace {

// The path of the shell. An empty route target stands for it throughout, and _replaceStack turns
// that empty value into this path.
const QString kShell = QStringLiteral("/");
const QString kLicences = QStringLiteral("/licences");


}  // namespace

// ---- QkApp ----

QkApp::QkApp(QkAppInputs inputs, QWidget* parent)
    : QWidget(parent), _in(std::move(inputs)), _clock(_in.clock ? _in.clock : &Clock::system()) {
  // The steps below stand in dependency order. The settings come before the stores that read
  // settings->database(), and the link router before the push service and the alert toasts that
  // open links through it. Many lambdas copy a raw pointer at the moment they are made, so a block
  // moved above the object it uses would capture null.
  setObjectName(QStringLiteral("qk-app"));
  setWindowTitle(_in.brand.displayName);
  _theme = std::make_unique<QkThemeController>();
  _languages = offeredLanguages(_in.brand.id);
  Connection& conn = *_in.connection;

  // initState, in the order of the stores that exist so far.
  _currentGate = _in.firstRoute;
  // This is a process-wide instance, so _dispose has to disarm it again. The push service further
  // down takes its opened() value.
  AfterFirstPrice::instance().arm(conn.state(), *_clock);
  const QString server = _in.config.gatewayUrl;
  _positions = std::make_unique<PositionsStore>(conn);
  // The outbox is opened through this callback and outbox() can be null, which is why the close
  // window and the chart's trading sources ask for it again at each use instead of keeping the
  // pointer.
  _outbox = std::make_unique<SharedOutbox>([this] { return _openDefaultOutbox(); });
  _notices = std::make_unique<AccountNoticesController>(conn);
  _pendingOrders = std::make_unique<PendingOrdersStore>(conn);
  _heldOrders = std::make_unique<HeldOrdersStore>(conn);
  // The modify dialog asks whether Enter was already down when it opened.
  EnterKeyTracker::install();
  {
    Connection* c = &conn;
    Clock* clock = _clock;
    // Server time wins as soon as the connection knows it; until then the local clock answers.
    // Both the alerts and the notifications get this same function, so their times can be compared
    // with each other.
    const auto nowUs = [c, clock] { return c->serverClock().nowUs().value_or(clock->nowUs()); };
    _alerts = std::make_unique<AlertsStore>(conn, nowUs);
    _notifications = std::make_unique<NotificationsController>(
        NotificationsInputs{.connection = c,
                            .alerts = _alerts.get(),
                            .digitsOf = [this](const QString& symbol) { return _digitsOf(symbol); },
                            .nowUs = nowUs,
                            .serverKey = [server] { return server; },
                            .clock = _clock});
  }
  _journal = std::make_unique<JournalLog>(_clock);
  _journal->watchConnection(conn.state());
  _settings = std::make_unique<SettingsController>(conn, _languages, [server] { return server; }, *_theme);
  // The lambdas below capture this raw pointer, not the root. It stays valid after _dispose, which
  // disposes the controller but leaves the object allocated until the members are destroyed.
  SettingsController* settings = _settings.get();
  _haptics = std::make_shared<Haptics>([settings] { return settings->vibration(); });
  _moments = std::make_unique<HapticMoments>(_haptics, serverMessagesOf(conn));
  _attachOutboxWhenOpen();
  // The database is passed as a callback instead of a value, so a caller gets whatever the
  // settings controller holds at the time of the call. The update, column and sort stores below
  // are given theirs in the same way.
  _layoutStore = std::make_unique<DesktopLayoutStore>([settings] { return settings->database(); }, *_clock);
  _layoutStore->load();

  _updateStore = std::make_unique<DevicePrefsUpdateStore>([settings] { return settings->database(); });
  const QString updateLink = updateLinkFor(_in.brand);
  UpdateControllerInputs up;
  // Points into the connection, so the update controller must be gone before the connection is
  // freed; _dispose resets the two in that order.
  up.updateAnswer = &conn.updateAnswer();
  up.updateLink = updateLink;
  up.defaultAction = linkActionFor(_in.brand);
  Connection* c = &conn;
  Clock* clock = _clock;
  up.now = [c, clock] { return c->serverClock().nowUs().value_or(clock->nowUs()); };
  up.clock = _clock;
  const BrandPack brand = _in.brand;
  // The callback holds its own copy of the brand and works the link out again when it is called,
  // so it does not depend on this root or on the local updateLink.
  up.platform = [brand] { return platformUpdateFor(brand, updateLinkFor(brand)); };
  up.store = _updateStore.get();
  up.whatsNew = [] { return WhatsNewTexts::load(); };
  up.runningVersion = _in.config.appVersion;
  up.tradeWindowsOpen = &TradeWindowsOpen::instance().anyOpen();
  _updates = std::make_unique<UpdateController>(std::move(up));
  _updates->start();
  // The version question before sign-in asks about the build's own version.
  if (_in.versionApi) {
    // Without a version API _preLogin stays null, and the ConnectionScope below passes that null
    // on.
    _preLogin = std::make_unique<PreLoginUpdates>(*_updates, *_in.versionApi, _in.config.platformName,
                                                  _in.config.appVersion);
  }
  _columns = std::make_unique<MarketWatchColumnsStore>([settings] { return settings->database(); });
  _columns->load();
  _tradeSort = std::make_unique<TradeSortStore>([settings] { return settings->database(); });
  _tradeSort->load();
  // The watchlist keeps the symbols of the positions (with their conversion
  // pairs) and of the pending orders subscribed.
  _keepChanged = std::make_unique<ObservableBase>();
  // Both notifiers are relayed into the one _keepChanged signal, so the watchlist has a single
  // object to listen to. The casts give the two list entries the same pointer type, which the
  // braced list needs.
  for (ObservableBase* inUse : {static_cast<ObservableBase*>(&_positions->symbolsInUseNotifier()),
                                static_cast<ObservableBase*>(&_pendingOrders->symbolsNotifier())}) {
    connect(inUse, &ObservableBase::changed, _keepChanged.get(), &ObservableBase::changed);
  }
  PositionsStore* positions = _positions.get();
  PendingOrdersStore* pending = _pendingOrders.get();
  auto keep = [positions, pending] {
    // The result is the union of both sets, without duplicates: positions using EURUSD and USDJPY
    // with a pending order on USDJPY and one on GBPUSD give three symbols. The position set is
    // copied first, so the insert does not touch the store.
    std::set<QString> symbols = positions->symbolsInUse();
    const std::set<QString>& orders = pending->symbolsNotifier().value();
    symbols.insert(orders.begin(), orders.end());
    return symbols;
  };
  _watchlist = std::make_unique<Watchlist>(WatchlistInputs{.sessionState = &conn.state(),
                                                           .quoteCache = _in.quoteCache.get(),
                                                           .serverKey = [server] { return server; },
                                                           .keep = keep,
                                                           .keepChanged = _keepChanged.get(),
                                                           .clock = _clock});
  // The first callback accepts a symbol once the connection's directory can tell its digits. The
  // second says whether a session is in use: it must be connected and have an account id other
  // than 0. The state listener below tries the pending links again after each change.
  _links = std::make_unique<DeepLinkRouter>(
      [this](const QString& symbol) { return _digitsOf(symbol).has_value(); },
      [c] {
        const SessionState& s = c->currentState();
        return s.is(SessionState::Kind::connected) && s.accountId() != 0;
      });
  DeepLinkRouter* links = _links.get();
  _push = std::make_unique<PushService>(
      conn, [settings] { return settings->pushLanguageTag(); }, [links](const QString& link) { links->open(link); },
      AfterFirstPrice::instance().opened(), false);
  PushService* push = _push.get();
  // The scope objects are created without keeping a pointer: each gets this root as its first
  // argument and is found from there by the widgets beneath.
  new AlertsScope(this, {.store = _alerts.get(), .notifications = _notifications.get(), .push = push, .links = links});
  // The fired-alert toasts lie over the whole window, dialogs included.
  _alertNotices = new AlertNoticeHost(this, {.store = _alerts.get(),
                                             .digitsOf = [this](const QString& symbol) { return _digitsOf(symbol); },
                                             .openChart = [links](const QString& symbol) {
                                               // A toast goes through the link router like a link
                                               // from outside, so opening a chart from an alert
                                               // follows the same rules as any other chart link.
                                               links->open(chartLinkFor(symbol));
                                             },
                                             .sound = {},
                                             .connection = &conn});
  // Kept in _listeners because the lambda holds a raw pointer: _dispose cuts the connection before
  // it destroys the push service.
  _listeners << connect(settings, &SettingsController::changed, this, [push] { push->languageChanged(); });

  // The scopes, outermost first, all on this root.
  new PublicDemoScope(this, _in.publicDemo, [this] { _continueFirstLaunch(); });
  new BrandScope(this, _in.brand);
  // An empty link is turned into no value, so the readers of the scope can tell "no update link"
  // without testing for an empty string.
  new ConnectionScope(this, {.connection = &conn,
                             .updateLink = updateLink.isEmpty() ? std::nullopt : std::optional(updateLink),
                             .startRequiredUpdate = [u = _updates.get()] { return u->startRequired(); },
                             .updateAction = &_updates->action(),
                             .preLogin = _preLogin.get()});
  new GateHostScope(this, this);
  new HapticsScope(this, _haptics);
  DisplayRateScope::install(this, &settings->displayRate());
  QuoteCache* cache = _in.quoteCache.get();
  AccountDataStores stores;
  stores.settingsCache = [settings](int64_t id) { return settings->forgetAccount(id); };
  stores.quoteCache = cache;
  stores.watchlist = [w = _watchlist.get()](int64_t id) { return w->forgetAccount(id); };
  stores.notifications = [n = _notifications.get()](int64_t id) { return n->forgetAccount(id); };
  // The guarded pointer makes this callback see null once the shared outbox is gone, where the
  // other callbacks here hold plain pointers to members of this root.
  stores.orderOutbox = [shared = QPointer<SharedOutbox>(_outbox.get())](int64_t id) {
    return forgetOutboxAccount(shared, id);
  };
  // Both callbacks hold their own copy of stores and differ only in the last argument: true for
  // forget, false for remove. A new store with data per account has to be added to stores above,
  // or both of them pass it by.
  new AccountDataScope(this, {.forget = [stores](int64_t id) { return forgetAccountData(id, stores, true); },
                              .remove = [stores](int64_t id) { return forgetAccountData(id, stores, false); },
                              .unconfirmed = [this](int64_t id) { return _unconfirmedOrders(id); }});
  new SavedAccountsScope(this, _in.savedAccounts.get());
  new SettingsScope(this, settings);
  // The scope starts with the language resolved from the platform; _applyLocale then puts the
  // user's own choice over it, and does so again at every settings change.
  _l10n = new LocalizationScope(this, resolveLanguage(LocaleId::platformPreferred(), _languages).locale());
  _applyLocale();
  _listeners << connect(settings, &SettingsController::changed, this, [this] { _applyLocale(); });

  // The brand names a built-in palette; an unknown name falls back to the default one. The brand's
  // overrides for dark and light are laid over whichever was found, so they apply in both cases.
  const QkPalette palette = builtInPalette(_in.brand.palette.name)
                                .value_or(defaultPalette())
                                .withOverrides(_in.brand.palette.darkOverrides, _in.brand.palette.lightOverrides);
  // The host needs a theme to start with and gets the dark one; follow() then ties it to the theme
  // controller with both variants.
  QkThemeHost* host = QkThemeHost::install(this, AppTheme::dark(_in.brand.accentColor, palette));
  host->follow(_theme.get(), AppTheme::light(_in.brand.accentColor, palette),
               AppTheme::dark(_in.brand.accentColor, palette));
  // Pop-ups on the main window and the platform's dialogs lie outside this
  // widget: they take the same theme.
  host->makeApplicationWide();

  // The application: the navigator under the demo band.
  _navigator = new Navigator([this](const QString& name) { return _routeFor(name); });
  // Attached before the first route goes on the navigator, so the net watches the stack from its
  // start.
  _safetyNet = std::make_unique<NavigationSafetyNet>([this] { _restoreRoute(); });
  _safetyNet->attach(_navigator);
  _menuHost = std::make_unique<ShellMenuHost>();
  // The nesting runs from the inside out: navigator, menu closer, menu bar host, demo band. The
  // motion follower wraps the band and is the one widget in the root's layout.
  auto* band = new DemoBandHost(
      &conn.state(), &conn.profile(), _in.publicDemo,
      new ShellMenuBarHost(_menuHost.get(), _in.brand.displayName, new CloseMenusOnTheme(_navigator, _navigator)));
  auto* follower = new ReduceMotionFollower(*settings, band, this);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(follower);
  // The first route is the only route; no shell is built beneath a gate.
  _navigator->replaceAll(_in.firstRoute.value_or(kShell));
  // Until this is set, _onSessionState does not touch the stack and queues itself for a later turn
  // of the event loop instead.
  _navigatorReady = true;

  // The order counts: the route is settled first, so that a pending link is delivered when the
  // stack already fits the new state.
  _listeners << connect(&conn.state(), &ObservableBase::changed, this, [this] {
    _onSessionState();
    _links->deliverPending();
    _loadQuickVolumesAtSignIn();
  });
  // A reset link that came before the root waits for its first frame.
  QTimer::singleShot(0, this, [this] {
    // With this as the timer's context the call is dropped once the root is destroyed. The flag
    // covers the time between _dispose and that point, when attaching would undo the detach made
    // there.
    if (!_disposed) ResetLinkCatcher::instance().attach(*this);
  });
  // The listener above reports later changes only. This queued pass picks up a state that the
  // connection had already reached before the listener was connected.
  _applyAfterFirstFrame();
}

// Deletes the direct child widgets and then runs _dispose, which must not come first, since a
// screen may still use a store while it is being destroyed.
QkApp::~QkApp() {
  // The screens refer to what is held here (the connection, the menu host,
  // the stores): they go first, while all of it still lives. Left to
  // ~QWidget they would be deleted after the members, touching freed ones.
  QList<QPointer<QWidget>> screens;
  // Guarded pointers are collected because deleting one widget may take another one of the list
  // with it; that entry then reads null, and deleting null does nothing.
  for (QWidget* w : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) screens << w;
  // Cleared before the deletes, so that a signal sent by a dying screen finds no navigator:
  // _replaceStack and _restoreRoute both test for it.
  _navigator = nullptr;
  _alertNotices = nullptr;
  for (const QPointer<QWidget>& w : screens) delete w.data();
  _dispose();
}

// Uses the language chosen in the settings, or resolves the platform's preferred ones against the
// languages this brand offers. It resolves anew at each call, so clearing the choice brings the
// platform language back.
void QkApp::_applyLocale() {
  if (!_l10n || !_settings) return;
  std::optional<LocaleId> locale = _settings->appLocale();
  _l10n->setLocale(locale.value_or(resolveLanguage(LocaleId::platformPreferred(), _languages).locale()));
}

// Turns a route name into a page for the navigator. The licence page and the shell are built here,
// the gates by the router's table, and a name that none of them knows gives no route. The lambdas
// run when the page is built, so they read the members as they are then.
std::optional<PageRoute> QkApp::_routeFor(const QString& name) {
  if (name == kLicences) {
    // The full licence page over the whole window; its back control closes it.
    return instantRoute(name, [this](QWidget* parent) -> QWidget* {
      const AppLocalizations& l = textsAt(parent);
      // The version is added only after a brand name: the name "Demo" with version 2.1 gives "Demo
      // 2.1", while an empty name gives the localized title alone.
      const QString title = _in.brand.displayName.isEmpty()
                                ? l.settingsThirdPartyNotices()
                                : _in.brand.displayName + QStringLiteral(" ") + _in.config.appVersion;
      auto* page = new QkLicensePage(title, l.settingsLicencesClose(), parent);
      QPointer<Navigator> navigator(_navigator);
      // Below the strip kept free for the window buttons.
      page->showAsFullPage(
          [navigator] {
            // Pops only with another route beneath; were the licence page the sole route, a pop
            // would leave the window empty.
            if (navigator && navigator->depth() > 1) navigator->pop();
          },
          int(windowButtonsStrip(parent)));
      return page;
    });
  }
  if (name == kShell) {
    return instantRoute(name, [this](QWidget* parent) -> QWidget* {
      // The Trade tab's close in the confirm and ticket styles: the
      // confirmation window in close mode.
      const auto closeWindowFor = [this](QWidget* place) {
        QPointer<QWidget> at(place);
        return std::function<void(const DisplayPosition&, const QRect&)>(
            [this, at](const DisplayPosition& p, const QRect& anchor) {
          // Read at the click, as the outbox may have opened or gone since the tab was built.
          // Without an outbox, a living place widget or a position behind the row, the click does
          // nothing.
          OrderOutbox* outbox = _outbox->outbox();
          if (!at || !outbox || !p.position) return;
          openPositionClose(at, anchor, *_in.connection, _positions->view(), *outbox, *p.position);
        });
      };
      const auto makeTrade = [this, closeWindowFor](QWidget* place) -> QWidget* {
        return new TradeSlot(*_outbox,
                             ToolboxTradeInputs{.connection = _in.connection.get(),
                                                .positions = _positions.get(),
                                                .pendingOrders = _pendingOrders.get(),
                                                .sort = _tradeSort.get(),
                                                .openChart =
                                                    [at = QPointer<QWidget>(place)](const QString& symbol) {
                                                      // The shell holding this Trade tab opens the chart.
                                                      for (QWidget* w = at; w; w = w->parentWidget()) {
                                                        if (auto* shell = qobject_cast<AppShell*>(w)) {
                                                          shell->_openChart(symbol);
                                                          return;
                                                        }
                                                      }
                                                    },
                                                .openCloseWindow = closeWindowFor(place),
                                                .cachedDigitsOf = [this](const QString& s) { return _cachedDigitsOf(s); }},
                             place);
      };
      // The shell gets its stores as plain pointers and stays valid because the destructor deletes
      // the screens before the members. Trade view, chart and history are passed as factories,
      // which the shell calls with the parent it wants.
      return new AppShell({.connection = _in.connection.get(),
                           .links = _links.get(),
                           .journalNote = [journal = QPointer<JournalLog>(_journal.get())](const QString& text) {
                             if (journal) journal->note(text);
                           },
                           .layoutStore = _layoutStore.get(),
                           .updates = _updates.get(),
                           .savedAccounts = _in.savedAccounts.get(),
                           .journal = _journal.get(),
                           .outbox = _outbox.get(),
                           .menuHost = _menuHost.get(),
                           .appVersion = _in.config.appVersion,
                           .clock = _clock,
                           .makeTradeView = makeTrade,
                           .makeChartScreen =
                               !_in.chartPanel ? std::function<ChartScreen*(AppShell&, QWidget*)>() :
                               [this, conn = _in.connection.get(), clock = _clock](AppShell& shell, QWidget* parent) {
                                 // The callbacks on the chart can outlive a shell that is being
                                 // torn down, so they reach it through this guarded pointer and
                                 // test it first.
                                 QPointer<AppShell> owner(&shell);
                                 // The trading sources only while the shared outbox holds its opened outbox.
                                 auto tradingNow = [this]() -> std::optional<ChartTrading> {
                                   // Gives no value while the outbox is not open. The chart is
                                   // then built without trading, and the changed signal connected
                                   // below hands it the sources later.
                                   OrderOutbox* outbox = _outbox->outbox();
                                   if (!outbox) return std::nullopt;
                                   return ChartTrading{_pendingOrders.get(), outbox, _positions.get()};
                                 };
                                 // Read once when the chart is built; each later setTrading call
                                 // passes this same copy along with fresh trading sources.
                                 const ChartQuickTrading quick = shell.chartQuickTrading();
                                 auto* charts = new ChartScreen(
                                     {.connection = conn,
                                      .firstSymbol = shell._firstChartSymbol(),
                                      .typedLetter =
                                          [owner](const QString& letter) {
                                            if (owner) owner->_openSymbolSearch(letter);
                                          },
                                      .trading = tradingNow(),
                                      .quickTrading = quick,
                                      .cachedDigitsOf = [this](const QString& s) { return _cachedDigitsOf(s); },
                                      .clock = clock},
                                     parent);
                                 QPointer<ChartScreen> panel(charts);
                                 // The chart is the context object, so the connection ends with
                                 // it. Both directions are covered: an opened outbox brings the
                                 // trading sources, a missing one takes them away again.
                                 QObject::connect(_outbox.get(), &SharedOutbox::changed, charts,
                                                  [panel, tradingNow, quick] {
                                                    if (panel) panel->setTrading(tradingNow(), quick);
                                                  });
                                 QObject::connect(charts, &ChartScreen::loaded, &shell, [owner, panel] {
                                   if (!owner || !panel) return;
                                   owner->_publishMenus();
                                   // The toolbar may be absent, in which case the menus are
                                   // published and the chart tools are left out. The actions test
                                   // owner at each call, since the toolbar widget keeps them after
                                   // this slot has returned.
                                   if (ShellToolbar* bar = owner->toolbar()) {
                                     LayoutMenuActions actions{
                                         .reset = [owner] { if (owner) owner->_resetLayout(); },
                                         .marketWatchOpen = [owner] { return owner && owner->_marketWatchVisible(); },
                                         .toggleMarketWatch = [owner] { if (owner) owner->_toggleMarketWatch(); },
                                         .marketWatchKeyCap = AppShell::bindingLabel(AppShell::toggleMarketWatchKeys()),
                                         .toolboxOpen = [owner] { return owner && owner->_toolboxVisible(); },
                                         .toggleToolbox = [owner] { if (owner) owner->_toggleToolbox(); },
                                         .toolboxKeyCap = AppShell::bindingLabel(AppShell::toggleToolboxKeys())};
                                     bar->chartSlot()->layout()->addWidget(
                                         new ChartToolbarTools(*panel, std::move(actions), bar->chartSlot()));
                                     bar->chartSlot()->show();
                                   }
                                 });
                                 return charts;
                               },
                           .makeHistoryView =
                               [this](QWidget* place, std::function<void(uint64_t)> onTrade) -> QWidget* {
                             // Statements depend on the account in use: asked again at every
                             // session change, as the tab outlives an account switch.
                             const auto statements = [conn = QPointer<Connection>(_in.connection.get()),
                                                      saved = QPointer<SavedAccounts>(_in.savedAccounts.get()),
                                                      place = QPointer<QWidget>(place)]() -> std::function<void()> {
                               // An empty function means that statements are not on offer for the
                               // current account. The test also fails for a connection that is
                               // gone, so a late state change ends here.
                               if (!conn || !offersStatements(saved, currentAccountId(conn, saved))) return {};
                               return [conn, place] {
                                 if (!conn || !place) return;
                                 // The API object is made at the click and shared with the screen,
                                 // which keeps it as long as it needs it.
                                 StatementsScreen::open(place, std::make_shared<ConnectionStatementsApi>(*conn));
                               };
                             };
                             HistoryScreen* screen =
                                 HistoryScreen::connected(*_in.connection, statements(), std::move(onTrade), place);
                             // The history screen is the context, so the captured raw pointer is
                             // not used after the screen has been deleted.
                             QObject::connect(&_in.connection->state(), &ObservableBase::changed, screen,
                                              [screen, statements] { screen->setOnStatements(statements()); });
                             return screen;
                           },
                           .watchlist = _watchlist.get(),
                           .marketWatchColumns = _columns.get(),
                           .quoteCache = _in.quoteCache.get(),
                           // The notices open as a full page on the window's navigator.
                           .openLicences =
                               [](QWidget* context) {
                                 // Looks for the nearest navigator above the calling widget and
                                 // pushes the page there, which leaves the current route beneath
                                 // it for the way back.
                                 for (QWidget* w = context; w; w = w->parentWidget()) {
                                   if (auto* navigator = qobject_cast<Navigator*>(w)) {
                                     navigator->push(kLicences);
                                     return;
                                   }
                                 }
                               },
                           .orderEntry = {.outbox = _outbox.get(),
                                          .settings = _settings.get(),
                                          .positions = _positions.get(),
                                          .pendingOrders = _pendingOrders.get()},
                           .withNotices =
                               [this](QWidget* content, QWidget* parent) -> QWidget* {
                                 return new AccountNoticesView({.controller = _notices.get(),
                                                                .child = content,
                                                                .heldOrders = _heldOrders.get(),
                                                                .pendingOrders = _pendingOrders.get(),
                                                                .desktop = true},
                                                               parent);
                               }},
                          parent);
    });
  }
  // A name outside the route table ends here without a route. The two pages built above are
  // matched earlier, so they need no row in that table.
  if (!appRouter().paths().contains(name)) return std::nullopt;
  // registerGateScreens leaves this path out, so the root supplies its own screen, unless one has
  // been registered on the router.
  if (name == gate_paths::demoNotice && !appRouter().hasScreen(name)) {
    return instantRoute(name, [](QWidget* parent) -> QWidget* { return new DemoFirstLaunchScreen(parent); });
  }
  // The name is captured by value, because the page can be built after the caller's string is
  // gone.
  return instantRoute(name, [name](QWidget* parent) { return appRouter().build(name, parent); });
}

// Gives three answers through two values: a path means that gate, no path with *keeps false means
// the shell, and no path with *keeps true means stay where you are. A connected session gives the
// second, a reconnecting one the third. Callers must look at *keeps before they read the empty
// path as the shell.
std::optional<QString> QkApp::_mapState(const SessionState& s, bool* keeps) {
  // Only the AuthFailed family writes its notice: any other state leaves
  // the start-up's notice for the next login screen.
  if (s.isAuthFailed()) {
    pendingLoginNotice() = LoginNotice{.expired = s.expired(),
                                       .storeUnreadable = false,
                                       .temporaryId = s.temporaryId(),
                                       .deletedLogin = s.deletedLogin()};
  }
  *keeps = false;
  using K = SessionState::Kind;
  switch (s.kind()) {
    case K::cannotVerify: return gate_paths::cannotVerify;
    case K::unknownBrand: return gate_paths::unknownBrand;
    case K::updateRequired: return gate_paths::updateRequired;
    // A refused login and a rate-limited one share the login screen, but only a state for which
    // isAuthFailed() holds has set a new notice above.
    case K::authFailed:
    case K::loginRateLimited: return gate_paths::login;
    case K::mfaRequired: return gate_paths::twoFactor;
    case K::connected: return std::nullopt;
    case K::connecting:
    case K::reconnecting: *keeps = true; return std::nullopt;
  }
  *keeps = true;
  // Reached by a kind that the switch does not name; the screen on view is then left alone.
  return std::nullopt;
}

// Puts the target in place of the whole stack, so there is no way back from a gate to the page it
// replaced.
void QkApp::_replaceStack(const std::optional<QString>& target) {
  if (_navigator) _navigator->replaceAll(target.value_or(kShell));
}

// Runs at each state change but acts on connected ones only. Once the volumes are ready, a
// reconnect does not read them again.
void QkApp::_loadQuickVolumesAtSignIn() {
  if (_disposed || !_in.connection->currentState().is(SessionState::Kind::connected)) return;
  // Every quick order waits for this one read of the stored volumes.
  QuickVolumes& volumes = QuickVolumes::shared();
  if (!volumes.ready()) volumes.load();
}

// Moves the stack to the place the session state asks for, and does nothing when it is already
// there. The checks before _mapState protect two gates that must not be replaced by a mere change
// of state.
void QkApp::_onSessionState() {
  if (_disposed) return;
  const SessionState& s = _in.connection->currentState();
  // The unlock gate stays until the session is connected. Its other ways out come from the screen
  // itself, through the leave signal or the route's exit, and end in navigateTo.
  if (_currentGate == gate_paths::unlock && !s.is(SessionState::Kind::connected)) return;
  // The demo notice waits for the user; _continueFirstLaunch takes over from it and maps the state
  // that holds by then.
  if (_currentGate == gate_paths::demoNotice) return;
  bool keeps = false;
  const std::optional<QString> target = _mapState(s, &keeps);
  if (keeps) return;
  // Two equal states in a row must not rebuild the screen: a second mfaRequired would wipe a
  // half-typed code, and a second connected would drop pages pushed over the shell.
  if (target == _currentGate) return;
  if (!_navigatorReady) {
    _applyAfterFirstFrame();
    return;
  }
  _currentGate = target;
  _replaceStack(target);
}

// The move asked for by a screen or an exit. It is made without looking at the session state, and
// _currentGate is set along with it so that the next state change compares against what is really
// shown.
void QkApp::navigateTo(const QString& path) {
  _currentGate = appRouter().isGatePath(path) ? std::optional(path) : std::nullopt;
  _replaceStack(path == kShell ? std::nullopt : std::optional(path));
}

// Rebuilds the stack from the session state, even where the target equals _currentGate, since the
// stack itself is what has to be restored. While connecting or reconnecting, the last recorded
// gate is used, and with none recorded the shell comes back.
void QkApp::_restoreRoute() {
  if (!_navigator || _disposed) return;
  const SessionState& s = _in.connection->currentState();
  bool keeps = false;
  std::optional<QString> target = _mapState(s, &keeps);
  if (keeps) target = _currentGate;
  _currentGate = target;
  _replaceStack(target);
}

// Leaves the demo notice, which _onSessionState does not do. A state with a clear target decides;
// while still connecting, the route planned at start-up is taken. Marking the notice is started
// first but not awaited, so slow storage does not hold up the next screen.
void QkApp::_continueFirstLaunch() {
  _markNoticeSeen();
  const SessionState& s = _in.connection->currentState();
  bool keeps = false;
  std::optional<QString> target = _mapState(s, &keeps);
  if (keeps) target = _in.routeAfterNotice;
  _currentGate = target;
  _replaceStack(target);
}

QCoro::Task<void> QkApp::_markNoticeSeen() {
  // The local copy keeps the store alive across the co_await, even if the root is destroyed
  // meanwhile, and no member is read after that point.
  std::shared_ptr<DemoNoticeStore> store = _in.demoNoticeStore;
  if (!store) co_return;
  try {
    auto mark = store->markSeen();
    co_await std::move(mark);
  } catch (const std::exception& e) {
    // A failed write is logged and goes no further: nobody awaits this task, so an exception
    // leaving it would reach no caller.
    logLine(QStringLiteral("demo notice: WARNING: it could not be marked seen (") + QString::fromUtf8(e.what()) +
            QStringLiteral("); it will show again at the next launch."));
  } catch (...) {
    logLine(QStringLiteral("demo notice: WARNING: it could not be marked seen (unknown error); it will show again "
                           "at the next launch."));
  }
}

// Ends the session on this device: push, waiting links, watchlist, cached prices, connection and
// stored session, in that order. The push service is unregistered while the connection still has
// its session, which forgetSession then drops.
void QkApp::clearSession() {
  _push->unregister();
  // A link waiting for the shell is not opened after the next sign-in.
  _links->clearPending();
  _watchlist->dropProvisional();
  if (QuoteCache* cache = _in.quoteCache.get()) {
    // The pointer is a parameter and not a capture, since parameters are copied into the
    // coroutine's frame while captures die with this temporary lambda. The log-out does not wait
    // for the result.
    [](QPointer<QuoteCache> c) -> QCoro::Task<void> {
      auto cleared = c->clear();
      const bool ok = co_await std::move(cleared);
      if (!ok) logLine(QStringLiteral("log out: the cached prices could not be removed; they stay on this device."));
    }(cache);
  }
  _in.connection->forgetSession();
  if (_in.sessionStore) _in.sessionStore->clear();
}

// No value means that the directory does not know the symbol, which differs from 0, a valid answer
// for a price without decimals.
std::optional<int> QkApp::_digitsOf(const QString& symbol) const {
  if (const auto digits = _in.connection->symbolDirectory().digitsOf(symbol)) return int(*digits);
  return std::nullopt;
}

// Answers from the cached quotes, so digits can be had before the directory is filled. It gives no
// value without a cache or a loaded snapshot, and otherwise scans the rows for an exact name.
std::optional<int> QkApp::_cachedDigitsOf(const QString& symbol) const {
  if (!_in.quoteCache || !_in.quoteCache->last()) return std::nullopt;
  const std::string name = symbol.toStdString();
  for (const CachedRow& row : _in.quoteCache->last()->rows) {
    if (row.brief.name() == name) return int(row.brief.digits());
  }
  return std::nullopt;
}

// Queues one _onSessionState for the next turn of the event loop. Further calls before it runs are
// merged into it: three calls in a row give one pass.
void QkApp::_applyAfterFirstFrame() {
  if (_afterFrameQueued) return;
  _afterFrameQueued = true;
  QTimer::singleShot(0, this, [this] {
    // Cleared before the call, because _onSessionState may queue another pass when the navigator
    // is not ready, and a flag still set would swallow it.
    _afterFrameQueued = false;
    _onSessionState();
  });
}

// Shuts everything down once; a second call returns at the flag. The flag is set before anything
// else, so a state change sent out during the steps below is ignored by _onSessionState and
// _restoreRoute.
void QkApp::_dispose() {
  if (_disposed) return;
  _disposed = true;
  ResetLinkCatcher::instance().detach(*this);
  // Cut before the stores are disposed, so that no lambda of this root runs against a store that
  // has already shut down.
  for (const auto& l : _listeners) disconnect(l);
  for (const auto& l : _in.startupListeners) disconnect(l);
  AfterFirstPrice::instance().disarm();
  disconnect(_outboxOpened);
  // The users of the session are disposed ahead of the connection, which follows further down when
  // they have stopped.
  _moments->dispose();
  _notifications->dispose();
  _alerts->dispose();
  _pendingOrders->dispose();
  _heldOrders->dispose();
  _outbox->dispose();
  _positions->dispose();
  _notices->dispose();
  _journal->dispose();
  if (_menuHost) _menuHost->dispose();
  _push->dispose();
  _updates->dispose();
  if (_in.quoteCache) {
    // The cache closes its database after its queued writes; it owns
    // itself until then.
    QuoteCache* cache = _in.quoteCache.release();
    [](QuoteCache* c) -> QCoro::Task<void> {
      auto done = c->dispose();
      co_await std::move(done);
      // Deferred, so the cache is not destroyed from within a call that its own finished dispose
      // may still be making.
      c->deleteLater();
    }(cache);
  }
  _settings->dispose();
  _watchlist->dispose();
  _columns->dispose();
  _safetyNet.reset();
  // Disposed here but freed a few lines on, after the objects that hold pointers into it have been
  // reset.
  _in.connection->dispose();
  _in.savedAccounts->dispose();
  // The sign-out queue outlives the connection that drained it.
  _push.reset();
  // This controller was given a pointer to the connection's updateAnswer, and the push service was
  // built on the connection, so both are destroyed ahead of it.
  _updates.reset();
  _preLogin.reset();
  _in.connection.reset();
  _in.pendingLogout.reset();
}

}  // namespace qk
