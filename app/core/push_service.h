#pragma once

// Registers the device's push token with the gateway for the signed-in
// account, in the interface language, and follows the notification
// permission. On the desktop the platform has no push, so nothing is ever
// registered and the permission shows as unsupported.

#include <QMetaObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <vector>

#include "core/observable.h"
#include "core/platform/push_platform.h"
#include "qk_ui/components/qk_lifetime.h"

namespace qk {

class Connection;

struct PushState {
  PushPermission permission = PushPermission::notAsked;
  // Push is switched off for this build.
  bool unsupported = false;
  friend bool operator==(const PushState&, const PushState&) = default;
};

class PushService : public Observable<PushState> {
 public:
  using LanguageTag = std::function<QString()>;
  using OpenedLink = std::function<void(const QString& link)>;

  // `start` completes once (the start-up's after-first-price signal); the
  // service does nothing before. Without a platform the desktop's
  // NoPushPlatform is used.
  PushService(Connection& connection, LanguageTag language, OpenedLink onOpenedLink,
              QCoro::Task<void> start, bool unsupported,
              std::unique_ptr<PushPlatform> platform = nullptr);
  ~PushService() override;
  PushService(const PushService&) = delete;
  PushService& operator=(const PushService&) = delete;

  QCoro::Task<PushPermission> ensurePermission();
  QCoro::Task<void> recheck();
  QCoro::Task<void> openSystemSettings();
  void languageChanged();
  void unregister();
  void dispose();

  bool isStarted() const { return _started; }
  bool isDisposed() const { return _disposed; }

 private:
  QCoro::Task<void> _awaitStart(QCoro::Task<void> start);
  QCoro::Task<void> _start();
  void _onSession();
  void _onToken(const QString& token);
  QCoro::Task<void> _register(std::optional<QString> token = std::nullopt);
  QCoro::Task<void> _refreshPermission();
  void _set(PushPermission permission);
  void _forgetRegistration();
  bool _connectedAccount() const;

  template <typename T>
  QCoro::Task<std::optional<T>> _safe(QCoro::Task<T> call);
  QCoro::Task<bool> _safeVoid(QCoro::Task<void> call);

  bool _started = false;
  std::unique_ptr<PushPlatform> _platform;
  Connection& _connection;
  LanguageTag _language;
  OpenedLink _onOpenedLink;
  std::vector<QMetaObject::Connection> _subscriptions;
  QMetaObject::Connection _sessionListener;
  std::optional<QString> _token;
  std::optional<QString> _accountId;
  std::optional<QString> _languageTag;
  bool _disposed = false;
  // Last: ends before the other members go.
  QkLifetime _life;
};

}  // namespace qk
