#pragma once

// The root screen of the application and its state for the whole run: it
// creates and owns the app-wide stores, puts the scopes every screen reaches
// them through above the navigator, and follows the connection's session
// state by replacing the whole stack with the matching gate or the shell.

#include <QMetaObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

#include "account/session_store.h"
#include "brand/brand_pack.h"
#include "core/after_first_price.h"
#include "core/app_config.h"
#include "core/connection/async_limit.h"
#include "core/routing/gate_routes.h"
#include "qk_ui/l10n/app_language.h"

namespace qk {

class AlertNoticeHost;
class AlertsStore;
class Clock;
class NotificationsController;
class Connection;
class DeepLinkRouter;
class DemoNoticeStore;
class DesktopLayoutStore;
class NavigationSafetyNet;
class DevicePrefsUpdateStore;
class Haptics;
class HapticMoments;
class JournalLog;
class ShellMenuHost;
class OrderOutbox;
class SharedOutbox;
class LocalizationScope;
class MarketWatchColumnsStore;
class PendingOrdersStore;
class AccountNoticesController;
class HeldOrdersStore;
class PositionsStore;
class TradeSortStore;
class ObservableBase;
class PendingLogout;
class PreLoginUpdates;
class PushService;
class QkThemeController;
class QuoteCache;
class SavedAccounts;
class SavedAccountsStorage;
class SettingsController;
class Timer;
class UpdateController;
class Watchlist;
class WireAppVersionApi;

// What start-up hands the root screen. The root owns every member.
struct QkAppInputs {
  AppConfig config;
  Clock* clock = nullptr;  // null: the system clock
  std::unique_ptr<Connection> connection;
  BrandPack brand;
  std::unique_ptr<WireAppVersionApi> versionApi;
  std::unique_ptr<QuoteCache> quoteCache;
  std::unique_ptr<SavedAccountsStorage> savedAccountsStorage;
  std::unique_ptr<SavedAccounts> savedAccounts;
  std::optional<QString> firstRoute;
  bool publicDemo = true;
  std::shared_ptr<DemoNoticeStore> demoNoticeStore;
  std::optional<QString> routeAfterNotice;
  std::optional<SessionStore> sessionStore;
  // What the sign-out queue and the connection write through; outlives both.
  std::shared_ptr<void> keepAlive;
  // Kept alive until after the connection is gone.
  std::shared_ptr<PendingLogout> pendingLogout;
  QList<QMetaObject::Connection> startupListeners;
  // The shell shows the chart panel; off: a placeholder.
  bool chartPanel = false;
};

// Waits for the outbox and forgets the account's entries of this gateway.
QCoro::Task<void> forgetOutboxAccount(QPointer<SharedOutbox> shared, int64_t accountId);

class QkApp : public QWidget, public GateHost {
  Q_OBJECT
 public:
  explicit QkApp(QkAppInputs inputs, QWidget* parent = nullptr);
  ~QkApp() override;

  // GateHost
  void navigateTo(const QString& path) override;
  void clearSession() override;

  Connection& connection() const { return *_in.connection; }
  SavedAccounts& savedAccounts() const { return *_in.savedAccounts; }
  SettingsController& settings() const { return *_settings; }
  PreLoginUpdates* preLoginUpdates() const { return _preLogin.get(); }
  Navigator* navigator() const { return _navigator; }
  const std::optional<QString>& currentGateRoute() const { return _currentGate; }
  const std::optional<QString>& routeAfterNotice() const { return _in.routeAfterNotice; }
  const BrandPack& brand() const { return _in.brand; }
  const AppConfig& config() const { return _in.config; }
  DeepLinkRouter& links() const { return *_links; }
  Watchlist& watchlist() const { return *_watchlist; }
  MarketWatchColumnsStore& marketWatchColumns() const { return *_columns; }
  SharedOutbox& sharedOutbox() const { return *_outbox; }
  PositionsStore& positions() const { return *_positions; }
  PendingOrdersStore& pendingOrders() const { return *_pendingOrders; }
  AccountNoticesController& accountNotices() const { return *_notices; }
  HeldOrdersStore& heldOrders() const { return *_heldOrders; }
  AlertsStore& alerts() const { return *_alerts; }
  NotificationsController& notifications() const { return *_notifications; }
  AlertNoticeHost& alertNotices() const { return *_alertNotices; }
  TradeSortStore& tradeSort() const { return *_tradeSort; }
  JournalLog& journal() const { return *_journal; }
  DesktopLayoutStore& layoutStore() const { return *_layoutStore; }
  ShellMenuHost& menuHost() const { return *_menuHost; }

  void _onSessionState();
  void _loadQuickVolumesAtSignIn();
  // The digits of the quote cache's list, for prices shown before the
  // symbol list.
  std::optional<int> _cachedDigitsOf(const QString& symbol) const;
  void _restoreRoute();
  void _continueFirstLaunch();
  std::optional<int> _digitsOf(const QString& symbol) const;
  QCoro::Task<std::unique_ptr<OrderOutbox>> _openDefaultOutbox();
  // The open orders of an account, once the outbox has opened within 3 s.
  QCoro::Task<std::optional<int>> _unconfirmedOrders(int64_t accountId);

 private:
  std::optional<PageRoute> _routeFor(const QString& name);
  // The route of a session state (none for connecting and reconnecting;
  // "/" for connected); also sets the pending login notice.
  std::optional<QString> _mapState(const SessionState& state, bool* keeps);
  void _replaceStack(const std::optional<QString>& target);
  void _applyAfterFirstFrame();
  void _applyLocale();
  void _dispose();
  QCoro::Task<void> _markNoticeSeen();
  // Once the shared outbox holds its outbox: the journal and the haptic
  // moments follow it.
  void _attachOutboxWhenOpen();

  QkAppInputs _in;
  Clock* _clock;
  std::unique_ptr<QkThemeController> _theme;
  QList<AppLanguage> _languages;
  std::unique_ptr<PositionsStore> _positions;
  std::unique_ptr<SharedOutbox> _outbox;
  std::unique_ptr<AccountNoticesController> _notices;
  std::unique_ptr<PendingOrdersStore> _pendingOrders;
  std::unique_ptr<HeldOrdersStore> _heldOrders;
  std::unique_ptr<AlertsStore> _alerts;
  std::unique_ptr<NotificationsController> _notifications;
  AlertNoticeHost* _alertNotices = nullptr;
  std::unique_ptr<JournalLog> _journal;
  std::unique_ptr<SettingsController> _settings;
  std::shared_ptr<const Haptics> _haptics;
  std::unique_ptr<HapticMoments> _moments;
  QMetaObject::Connection _outboxOpened;
  std::unique_ptr<DesktopLayoutStore> _layoutStore;
  std::unique_ptr<ShellMenuHost> _menuHost;
  std::unique_ptr<NavigationSafetyNet> _safetyNet;
  std::unique_ptr<DevicePrefsUpdateStore> _updateStore;
  std::unique_ptr<UpdateController> _updates;
  std::unique_ptr<PreLoginUpdates> _preLogin;
  std::unique_ptr<MarketWatchColumnsStore> _columns;
  std::unique_ptr<TradeSortStore> _tradeSort;
  // Tells the watchlist that the symbols the trade stores use have changed.
  std::unique_ptr<ObservableBase> _keepChanged;
  std::unique_ptr<Watchlist> _watchlist;
  std::unique_ptr<PushService> _push;
  std::unique_ptr<DeepLinkRouter> _links;
  LocalizationScope* _l10n = nullptr;
  Navigator* _navigator = nullptr;
  std::optional<QString> _currentGate;
  bool _navigatorReady = false;
  bool _afterFrameQueued = false;
  bool _disposed = false;
  QList<QMetaObject::Connection> _listeners;
};

}  // namespace qk
