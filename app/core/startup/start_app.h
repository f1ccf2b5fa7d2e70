#pragma once

// The start-up sequence: from a cold process to the root screen, or to the
// start-up failure screen when the brand pack cannot be loaded.

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

#include "account/session_store.h"
#include "core/app_config.h"
#include "qk_ui/components/qk_lifetime.h"
#include "qk_ui/net/pin_policy.h"

namespace qk {

class ResetPasswordApi;
class SignupApi;
class SignupOutbox;

// The process-wide sign-up outbox and the one-off clients the first
// start-up made; null before it.
SignupOutbox* sharedSignupOutbox();
SignupApi* sharedSignupApi();
ResetPasswordApi* sharedResetPasswordApi();

class AppLifecycle;
class Clock;
class Reachability;
class SecureStorage;

// What the start-up runs on; the runner's services, or a test's.
struct StartupEnv {
  SecureStorage* secureStorage = nullptr;
  Reachability* reachability = nullptr;  // may be null
  AppLifecycle* lifecycle = nullptr;     // null: AppLifecycle::current()
  Clock* clock = nullptr;                // null: the system clock
  std::optional<AppConfig> config;       // none: the build's
  QString brandAsset;                    // empty: the shipped pack
  std::optional<QString> supportDirectory;  // none: the platform's
  // The shell shows the chart panel (web views); off: a placeholder.
  bool chartPanel = false;
};

struct DeviceIdResult {
  QString id;
  bool temporary = false;
};

// The three start-up reads with their 5 s limits and logged fallbacks.
QCoro::Task<DeviceIdResult> deviceIdOrTemporary(SecureStorage& storage, Clock& clock);
QCoro::Task<StartupSession> startupSessionOrNone(SessionStore store, Clock& clock);
QCoro::Task<PinPolicy> pinPolicyOrRefuse(Clock& clock);

// Runs the start-up and answers the root screen: QkApp, or StartupFailedApp
// (whose retry calls `retry`).
QCoro::Task<QWidget*> startApp(StartupEnv env, std::function<void()> retry);

// The start-up failure screen: "Try again" and "Quit".
class StartupFailedApp : public QWidget {
  Q_OBJECT
 public:
  StartupFailedApp(std::function<void()> retry, std::function<void()> quit, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent*) override;
};

// Holds the root screen the start-up answered; "Try again" starts again.
class AppStarter : public QWidget {
  Q_OBJECT
 public:
  explicit AppStarter(StartupEnv env, QWidget* parent = nullptr);
  void start();
  QWidget* root() const { return _root; }
  int starts() const { return _starts; }

 signals:
  void rootShown(QWidget* root);

 private:
  QCoro::Task<void> _run();

  StartupEnv _env;
  QPointer<QWidget> _root;
  int _starts = 0;
  bool _running = false;
  // Last: ends before the other members go.
  QkLifetime _life;
};

}  // namespace qk
