/*
 * Takes the application from an empty window to its root screen. AppStarter shows a dark backdrop,
 * runs startApp as a coroutine and makes the widget it returns the current page; a retry takes the
 * same path again. startApp loads the brand, reads the stored state, settles what kind of session
 * this run starts with, then builds the sign-out queue and the connection and moves them into
 * QkApp. Small helpers turn a failed or late read into a fallback value, so startApp returns the
 * failure screen only for the brand pack.
 */
#include "core/startup/start_app.h"
#include "l10n/texts_at.h"

#include <QPainter>
#include <QStackedLayout>
#include <QUuid>
#include <QVBoxLayout>
#include <typeinfo>

#include "account/reset_password_api.h"
#include "account/saved_accounts.h"
#include "account/signup/signup_api.h"
#include "account/signup/signup_outbox.h"
#include "brand/brand_pack.h"
#include "core/clock.h"
#include "core/connection/async_limit.h"
#include "core/connection/connection.h"
#include "core/connection/pending_logout.h"
#include "core/device/device_id.h"
#include "core/device/device_keys.h"
#include "core/log.h"
#include "core/platform/app_folders.h"
#include "core/platform/app_lifecycle.h"
#include "core/platform/secure_storage.h"
#include "core/public_demo/public_demo.h"
#include "core/quote_cache.h"
#include "core/routing/gate_routes.h"
#include "core/startup/qk_app.h"
#include "core/storage/exit_hook.h"
#include "core/update/app_version_api.h"
#include "l10n/app_localizations.h"
#include "l10n/app_localizations_lookup.h"
#include "l10n/localization_scope.h"
#include "qk_ui/components/qk_button.h"
#include "qk_ui/components/qk_heading.h"
#include "qk_ui/components/qk_text_view.h"
#include "qk_ui/l10n/app_language.h"
#include "qk_ui/net/pin_trust.h"
#include "qk_ui/theme/app_theme.h"
#include "qk_ui/theme/qk_style_context.h"
#include "qk/build_config.h"

namespace qk {

namespace {

constexpr std::chrono::milliseconds kReadLimit{5000};

// A failure by its kind only: stored text never reaches a log line.
QString failureKind(const Limited<void>::Value*, const std::exception_ptr& error, bool timedOut) {
  // The timeout is tested first because such a result need not carry an exception. The exception
  // is rethrown only to learn its type; when there is none, the try block does nothing and the
  // last line answers.
  if (timedOut) return QStringLiteral("no answer within 5 s");
  try {
    if (error) std::rethrow_exception(error);
  } catch (const PlatformException& e) {
    return QStringLiteral("platform error ") + e.code();
  } catch (const BrandPackError& e) {
    return e.message();
  } catch (const std::exception& e) {
    return QStringLiteral("failure of kind ") + QString::fromLatin1(typeid(e).name());
  } catch (...) {
  }
  return QStringLiteral("unknown failure");
}

template <typename T>
QString failureOf(const Limited<T>& r) {
  return failureKind(nullptr, r.error, r.timedOut);
}

// Process-wide services made by the first start-up.
std::unique_ptr<WireSignupApi>& signupApiSlot() {
  static std::unique_ptr<WireSignupApi> api;
  return api;
}
std::unique_ptr<SignupOutbox>& signupOutboxSlot() {
  static std::unique_ptr<SignupOutbox> outbox;
  return outbox;
}
std::unique_ptr<WireResetPasswordApi>& resetApiSlot() {
  static std::unique_ptr<WireResetPasswordApi> api;
  return api;
}

// What the window shows before the first root screen: the start-up theme's
// background (dark, as the theme starts), never the toolkit's light grey.
class StartupBackdrop : public QWidget {
 public:
  explicit StartupBackdrop(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("startup-backdrop"));
    // Qt does not clear the background of an opaque widget, so paintEvent has to cover the whole
    // rectangle itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
  }
  static QColor colour() { return QColor::fromRgba(AppTheme::dark(AppTheme::kNeutralAccent).tokens.bg); }

 protected:
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), colour()); }
};

}  // namespace

// Null until startApp has reached step 17 for the first time in this process. The slots keep
// ownership, so callers must not delete the result.
SignupOutbox* sharedSignupOutbox() { return signupOutboxSlot().get(); }
SignupApi* sharedSignupApi() { return signupApiSlot().get(); }
ResetPasswordApi* sharedResetPasswordApi() { return resetApiSlot().get(); }

// Gives the stored id with temporary false or, after an error or 5 s, a fresh UUID with temporary
// true. The caller has to act on that flag, as startApp does by no longer keeping sign-in data.
QCoro::Task<DeviceIdResult> deviceIdOrTemporary(SecureStorage& storage, Clock& clock) {
  auto load = loadDeviceId(storage, currentHostPlatform(), true);
  Limited<QString> r = co_await awaitWithin(clock, kReadLimit, std::move(load));
  if (r.ok()) co_return DeviceIdResult{*r.value, false};
  logLine(QStringLiteral("startup: WARNING: the device id could not be loaded from its store (") + failureOf(r) +
          QStringLiteral("); using a temporary id for this run, not saved.\n") +
          QStringLiteral("  at startApp: the device id read"));
  co_return DeviceIdResult{QUuid::createUuid().toString(QUuid::WithoutBraces), true};
}

QCoro::Task<StartupSession> startupSessionOrNone(SessionStore store, Clock& clock) {
  // The flag is shared with the callback, so the callback can still read it after this coroutine
  // has returned. It turns true only when the wait failed or ran out, which lets a read still
  // under way learn that its answer is no longer wanted.
  auto givenUp = std::make_shared<bool>(false);
  auto read = store.startupSession([givenUp] { return *givenUp; }, clock.nowUs());
  Limited<StartupSession> r = co_await awaitWithin(clock, kReadLimit, std::move(read));
  if (r.ok()) {
    if (std::holds_alternative<StoredSessionUnreadable>(*r.value)) {
      logLine(QStringLiteral("startup: WARNING: the stored session could not be read (the secure storage failed); "
                             "opening the login screen, nothing is cleared."));
    }
    co_return *r.value;
  }
  *givenUp = true;
  logLine(QStringLiteral("startup: WARNING: the stored session could not be read (") + failureOf(r) +
          QStringLiteral("); opening the login screen, nothing is cleared."));
  co_return StoredSessionUnreadable{};
}

// Fails closed: a policy that is late or cannot be loaded becomes NoValidPins, which startApp
// hands to the socket opener, rather than a connection without pins.
QCoro::Task<PinPolicy> pinPolicyOrRefuse(Clock& clock) {
  auto load = loadPinPolicy();
  Limited<PinPolicy> r = co_await awaitWithin(clock, kReadLimit, std::move(load));
  if (r.ok()) co_return *r.value;
  logLine(QStringLiteral("startup: WARNING: the pin policy could not be loaded (") + failureOf(r) +
          QStringLiteral("); every server is refused for this run."));
  co_return NoValidPins{QStringLiteral("the pin policy could not be loaded")};
}

// The returned widget has no parent, so the caller must place it in a layout or delete it. env is
// taken by value and stays in the coroutine frame across the waits. secureStorage must be set, and
// the storage must outlive the root, whose connection callbacks keep its address.
QCoro::Task<QWidget*> startApp(StartupEnv env, std::function<void()> retry) {
  Clock& clock = env.clock ? *env.clock : Clock::system();
  AppLifecycle* lifecycle = env.lifecycle ? env.lifecycle : AppLifecycle::current();
  // 1-2: the exit hook (once per process) and the build's configuration.
  if (lifecycle) installExitHook(*lifecycle, clock);
  const AppConfig config = env.config.value_or(AppConfig::fromBuild());
  if (env.supportDirectory) setAppSupportDirectory(*env.supportDirectory);

  // 3: the quote cache, nothing loaded yet.
  const QString server = config.gatewayUrl;
  auto quoteCache = std::make_unique<QuoteCache>([server] { return server; }, clock);

  // 4: the brand pack; the failure screen when it cannot be loaded.
  BrandPack brand;
  try {
    auto load = env.brandAsset.isEmpty() ? BrandPack::load() : BrandPack::load(env.brandAsset);
    brand = co_await std::move(load);
  } catch (...) {
    logLine(QStringLiteral("startup: ERROR: the brand pack could not be loaded: ") +
            failureKind(nullptr, std::current_exception(), false) + QStringLiteral("\n  at startApp: the brand pack"));
    co_return new StartupFailedApp(std::move(retry), [] {
      // The lifecycle is a parameter, not a capture: parameters are copied into the coroutine
      // frame, while captures would die with this temporary lambda as soon as the call returns,
      // with quitting still under way.
      [](AppLifecycle* l) -> QCoro::Task<void> {
        auto quit = l ? quitApp(*l) : quitApp();
        co_await std::move(quit);
      }(AppLifecycle::current());
    });
  }

  // 5-7: the credential stores, the saved-accounts load (not awaited) and
  // the demo-notice store.
  auto persist = std::make_shared<bool>(true);
  SecureStorage& storage = *env.secureStorage;
  SessionStore base(storage);
  // The shared flag is read at each call of the lambda, so clearing it in step 8 also reaches the
  // stores built here. Nothing sets it back to true.
  SessionStore sessionStore = base.withSignInPersistence([persist] { return *persist; });
  auto savedStorage = std::make_unique<SessionSavedAccountsStorage>(sessionStore);
  auto savedAccounts = std::make_unique<SavedAccounts>([persist] { return *persist; }, *savedStorage, &clock);
  // A QCoro task runs from its creation, so this load goes on beside the steps below. Only a
  // resumed session waits for it, in step 10.
  QCoro::Task<void> savedLoad = savedAccounts->load();
  auto demoNotices = std::make_shared<FileDemoNoticeStore>();

  // 8: the five reads side by side, each within 5 s.
  auto deviceRead = [](SecureStorage& s, Clock& c, std::shared_ptr<bool> p) -> QCoro::Task<DeviceIdResult> {
    auto read = deviceIdOrTemporary(s, c);
    DeviceIdResult id = co_await std::move(read);
    if (id.temporary) *p = false;
    co_return id;
  }(storage, clock, persist);
  auto sessionRead = startupSessionOrNone(sessionStore, clock);
  auto pinRead = pinPolicyOrRefuse(clock);
  auto cacheRead = quoteCache->load();
  auto noticeRead = demoNoticeDue(*demoNotices, clock);
  // All five tasks exist before the first co_await, so their waits overlap: reads of 1, 2 and 4 s
  // take about 4 s, not 7. It also means the session may have been read before the device id
  // turned out to be temporary, which step 9 corrects.
  const DeviceIdResult device = co_await std::move(deviceRead);
  StartupSession session = co_await std::move(sessionRead);
  const PinPolicy pins = co_await std::move(pinRead);
  co_await std::move(cacheRead);
  const bool noticeDue = co_await std::move(noticeRead);

  // 9: a temporary id keeps nothing of a stored sign-in.
  if (device.temporary) {
    // A session that could have been continued becomes TemporaryDeviceIdRun, which has its own
    // login notice. An unreadable store keeps its kind and notice. The rest becomes
    // NoStoredSession: IdleExpired, for instance, then shows no expiry notice, sets no first gate
    // of its own and takes the plain start() in step 16.
    if (std::holds_alternative<UnlockWithBiometric>(session) || std::holds_alternative<ResumeWithRefresh>(session)) {
      session = TemporaryDeviceIdRun{};
    } else if (!std::holds_alternative<StoredSessionUnreadable>(session)) {
      session = NoStoredSession{};
    }
  }

  // 10-11: cached prices only for the resumed saved account.
  std::optional<int64_t> accountId;
  if (const auto* resume = std::get_if<ResumeWithRefresh>(&session)) {
    // The token is looked up among the saved accounts, so their load has to be waited for here.
    // The outcome is not checked: after an error or 5 s start-up goes on.
    co_await awaitWithin(clock, kReadLimit, std::move(savedLoad));
    accountId = savedAccounts->accountIdForToken(resume->refreshToken);
  }
  quoteCache->keepOnlyFor(accountId);

  // 12-13: the one pinned opener and the sign-outs still to deliver.
  const SocketOpener opener = pinnedWebSocketOpener(config.gatewayUrl, pins, &clock);
  // The queue and the connection write through one store that lives as long as the root.
  auto storeHolder = std::make_shared<SessionStore>(sessionStore);
  // The queue is given the store itself, not a share of it, so storeHolder has to live longer. The
  // root's keepAlive member is declared before pendingLogout and therefore destroyed after it.
  auto pendingLogout = std::make_shared<PendingLogout>(PendingLogoutConfig::from(config), device.id, *storeHolder,
                                                       opener, &clock);
  auto loadLogouts = pendingLogout->load();
  co_await std::move(loadLogouts);

  // 14: the connection.
  ConnectionInputs in;
  in.config = config;
  in.deviceId = device.id;
  in.openSocket = opener;
  in.networkAvailable = env.reachability;
  in.clock = &clock;
  in.lifecycle = lifecycle;
  in.useSessionStore(*storeHolder);
  // The sign-out socket may answer after the root is gone: reach the queue
  // only while it lives.
  std::weak_ptr<PendingLogout> weakQueue = pendingLogout;
  in.notePendingLogout = [weakQueue](const QString& token) {
    if (auto q = weakQueue.lock()) q->note(token);
  };
  in.onLogoutAcknowledged = [weakQueue](const std::optional<QString>& token) {
    if (auto q = weakQueue.lock()) q->acknowledged(token);
  };
  in.drainPendingLogouts = [weakQueue]() -> QCoro::Task<void> {
    // q lives in the coroutine frame and keeps the queue alive while its drain is suspended. If
    // the queue is already gone, the task ends with nothing done.
    if (auto q = weakQueue.lock()) {
      auto run = q->drain();
      co_await std::move(run);
    }
  };
  SavedAccounts* saved = savedAccounts.get();
  // The new token goes to both places because a later start takes it from the session store and
  // asks the saved accounts whose it is. The raw pointer stays valid when savedAccounts is moved
  // into the root: only the ownership moves, not the object.
  in.onRefreshToken = [storeHolder, saved, c = &clock](const QString& token) {
    saved->setLatestRefreshToken(token);
    storeHolder->writeRefreshToken(token, c->nowUs());
  };
  in.onSessionToken = [storeHolder](const QString& token) { storeHolder->write(token); };
  in.readRefreshToken = [storeHolder] { return storeHolder->readRefreshToken(); };
  in.loadDeviceKey = [persist, s = &storage](const QString& login) -> QCoro::Task<std::optional<QByteArray>> {
    if (!*persist) co_return std::nullopt;
    auto read = loadDeviceKey(login, *s);
    co_return co_await std::move(read);
  };
  in.saveDeviceKey = [persist, s = &storage](const QString& login, const QByteArray& key) {
    if (*persist) saveDeviceKey(login, key, *s);
  };
  auto connection = std::make_unique<Connection>(std::move(in));

  // 15: deliver sign-outs whenever the session ends in a sign-in gate.
  QkAppInputs app;
  Connection* conn = connection.get();
  PendingLogout* queue = pendingLogout.get();
  // The listener and attach come before start, so the first state change is not missed. conn is
  // the context object, so Qt drops the listener with it; queue is a raw pointer and must outlive
  // the connection.
  app.startupListeners << QObject::connect(&conn->state(), &ObservableBase::changed, conn, [conn, queue] {
    if (conn->currentState().isAuthFailed()) queue->drain();
  });
  savedAccounts->attach(*conn);

  // 16: start by the kind of the stored session.
  if (std::holds_alternative<NoStoredSession>(session)) {
    conn->start();
  } else if (const auto* resume = std::get_if<ResumeWithRefresh>(&session)) {
    // The token is handed over right after start, without waiting here for the connection. The
    // last branch takes the other kinds, such as unlock or expired, and submits nothing.
    conn->start(false);
    conn->submitRefresh(resume->refreshToken);
  } else {
    conn->start(false);
  }

  // 17: the process-wide sign-up outbox; the notice for the login screen.
  if (!signupOutboxSlot()) {
    // The api comes first because the outbox is given a reference to it. A later start in this
    // process skips the block and keeps these objects, with the first start's opener.
    signupApiSlot() = std::make_unique<WireSignupApi>(opener, &clock);
    signupOutboxSlot() = std::make_unique<SignupOutbox>(*signupApiSlot(), env.reachability, &clock);
    resetApiSlot() = std::make_unique<WireResetPasswordApi>(opener, &clock);
  }
  pendingLoginNotice() = LoginNotice{.expired = std::holds_alternative<IdleExpired>(session),
                                     .storeUnreadable = std::holds_alternative<StoredSessionUnreadable>(session),
                                     .temporaryId = std::holds_alternative<TemporaryDeviceIdRun>(session),
                                     .deletedLogin = std::nullopt};

  // 18: the route after the notice, and the first route.
  std::optional<QString> afterNotice;
  if (std::holds_alternative<UnlockWithBiometric>(session)) {
    afterNotice = gate_paths::unlock;
  } else if (std::holds_alternative<TemporaryDeviceIdRun>(session) ||
             std::holds_alternative<StoredSessionUnreadable>(session) || std::holds_alternative<IdleExpired>(session)) {
    afterNotice = gate_paths::login;
  }
  const bool publicDemo = qk::build::kPublicDemo;
  // An unlock session in a public demo with the notice due gives first = demoNotice and
  // afterNotice = unlock; with no notice due both are unlock. For a resumed or absent session
  // afterNotice is empty.
  const std::optional<QString> first = (publicDemo && noticeDue) ? std::optional(gate_paths::demoNotice) : afterNotice;

  // 19-20: the version question's api and the root screen.
  app.config = config;
  app.clock = &clock;
  app.connection = std::move(connection);
  app.brand = brand;
  app.versionApi = std::make_unique<WireAppVersionApi>(opener, &clock);
  app.quoteCache = std::move(quoteCache);
  app.savedAccountsStorage = std::move(savedStorage);
  app.savedAccounts = std::move(savedAccounts);
  app.firstRoute = first;
  app.publicDemo = publicDemo;
  app.demoNoticeStore = demoNotices;
  app.routeAfterNotice = afterNotice;
  app.sessionStore = sessionStore;
  app.pendingLogout = std::move(pendingLogout);
  app.keepAlive = storeHolder;
  app.chartPanel = env.chartPanel;
  auto* root = new QkApp(std::move(app));
  co_return root;
}

StartupFailedApp::StartupFailedApp(std::function<void()> retry, std::function<void()> quit, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("startup-failed"));
  // No brand is loaded: the neutral accent, the languages of no brand.
  QkThemeHost::install(this, AppTheme::dark(AppTheme::kNeutralAccent));
  const AppLanguage language = resolveLanguage(LocaleId::platformPreferred(), offeredLanguages(QString()));
  new LocalizationScope(this, language.locale());
  const AppLocalizations& l = textsAt(this);
  setWindowTitle(l.startupFailedTitle());

  auto* title = new QkTextView(l.startupFailedTitle(), QkText::ui(22, {.color = {}, .height = {}, .letterSpacingEm = 0, .weight = 700}), QkColorRole::textPrimary);
  title->setObjectName(QStringLiteral("startup-failed-title"));
  qkMarkHeading(title);
  auto* body = new QkTextView(l.startupFailedBody(), QkText::ui(14, {.color = {}, .height = 1.4, .letterSpacingEm = 0, .weight = 400}), QkColorRole::textSecondary);
  body->setObjectName(QStringLiteral("startup-failed-body"));
  auto* again = new QkButton(l.startupFailedTryAgain(), QkButtonVariant::primary);
  again->setObjectName(QStringLiteral("startup-failed-retry"));
  again->setOnPressed(std::move(retry));
  auto* quitButton = new QkButton(l.startupFailedQuit(), QkButtonVariant::outlined);
  quitButton->setObjectName(QStringLiteral("startup-failed-quit"));
  quitButton->setOnPressed(std::move(quit));

  auto* column = new QWidget(this);
  column->setMaximumWidth(480);
  auto* col = new QVBoxLayout(column);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(14);
  col->addWidget(title);
  col->addWidget(body);
  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(10);
  buttons->addWidget(again);
  buttons->addWidget(quitButton);
  buttons->addStretch(1);
  col->addLayout(buttons);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(40, 40, 40, 40);
  // The spare height is split 1 to 2, so the column sits above the middle: 300 px to spare puts
  // 100 above it and 200 below.
  layout->addStretch(1);
  layout->addWidget(column, 0, Qt::AlignLeft);
  layout->addStretch(2);
}

void StartupFailedApp::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), QkStyleContext::qk(this).color(QkColorRole::bg));
}

AppStarter::AppStarter(StartupEnv env, QWidget* parent) : QWidget(parent), _env(std::move(env)) {
  setObjectName(QStringLiteral("app-starter"));
  auto* layout = new QStackedLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(new StartupBackdrop(this));
}

void AppStarter::start() {
  // While a start is under way a further call does nothing, so pressing retry twice does not build
  // two roots.
  if (_running) return;
  _run();
}

QCoro::Task<void> AppStarter::_run() {
  _running = true;
  ++_starts;
  // Taken before the wait, because this widget may be destroyed during it. The retry callback is
  // guarded through the same _life, as the failure screen may call it much later.
  const QkLifeToken life = _life.token();
  auto started = startApp(_env, _life.guard([this] { start(); }));
  QWidget* root = co_await std::move(started);
  // The starter is gone here, so no member may be touched, and the parentless root has to be
  // deleted by hand.
  if (!life) {
    delete root;
    co_return;
  }
  _running = false;
  auto* stack = static_cast<QStackedLayout*>(layout());
  if (_root) {
    stack->removeWidget(_root);
    // Deleted later, not at once, because this code may still be running inside the old screen's
    // own retry button handler.
    _root->deleteLater();
  }
  _root = root;
  stack->addWidget(root);
  stack->setCurrentWidget(root);
  if (!root->windowTitle().isEmpty() && window()) window()->setWindowTitle(root->windowTitle());
  emit rootShown(root);
}

}  // namespace qk
