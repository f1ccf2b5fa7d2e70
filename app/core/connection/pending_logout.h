#pragma once

// The sign-outs still to deliver: refresh tokens whose sign-out the gateway
// has not acknowledged yet, kept in secure storage and delivered over
// short-lived sockets of their own.

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

#include "core/connection/pending_logout_record.h"
#include "core/connection/wire_socket.h"

namespace qk {

class Clock;
class PendingLogoutRecords;
struct AppConfig;

// What the sign-out Login carries from the build besides the device id.
struct PendingLogoutConfig {
  QString token;  // the developer token; empty when the build has none
  QString appVersion;
  QString platform;
  QString appBrandId;

  // The build constants.
  static PendingLogoutConfig fromBuild();
  // The same values as the connection's configuration.
  static PendingLogoutConfig from(const AppConfig& config);
};

class PendingLogout {
 public:
  using List = std::function<QCoro::Task<PendingLogoutListing>()>;
  using Write = std::function<QCoro::Task<void>(QString token, qint64 notedAt)>;
  using Clear = std::function<QCoro::Task<void>(QString token)>;
  using ClearLegacy = std::function<QCoro::Task<void>()>;

  // One delivery run never takes longer than this.
  static constexpr qint64 kRunBudgetUs = 6'000'000;

  PendingLogout(PendingLogoutConfig configuration, QString deviceId, List list,
                SocketOpener opener, Write write, Clear clear, ClearLegacy clearLegacy,
                Clock* clock = nullptr);
  // Over the session store's record operations; `records` is not owned and
  // must outlive the queue.
  PendingLogout(PendingLogoutConfig configuration, QString deviceId, PendingLogoutRecords& records,
                SocketOpener opener, Clock* clock = nullptr);
  ~PendingLogout();
  PendingLogout(const PendingLogout&) = delete;
  PendingLogout& operator=(const PendingLogout&) = delete;

  // Reads the stored records, waiting at most 5 s. Never fails.
  QCoro::Task<void> load();
  // A sign-out was sent with this refresh token: keep it until acknowledged.
  void note(const QString& token);
  // The gateway acknowledged the sign-out of this token.
  void acknowledged(const std::optional<QString>& token);
  // Delivers what is pending, within 6 s; joins a run in progress. Never
  // fails.
  QCoro::Task<void> drain();

  // The pending tokens in insertion order (secrets: for tests only).
  QStringList pendingTokens() const;
  // True once a listing could read everything.
  bool isComplete() const;

 private:
  class Core;
  std::shared_ptr<Core> _core;
};

}  // namespace qk
