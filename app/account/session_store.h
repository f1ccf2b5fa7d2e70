#pragma once

// Everything about the sign-in that must outlive the process, kept in the
// platform's secure storage: the session token, the refresh token with the
// time it was stored, the biometric-unlock flag, the saved-accounts text and
// the sign-outs still to deliver (found again through marker files).

#include <QString>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <variant>

#include "core/connection/connection.h"
#include "core/connection/directory_markers.h"
#include "core/connection/pending_logout_records.h"

namespace qk {

class SecureStorage;

namespace session_keys {
inline const QString sessionToken = QStringLiteral("qk_session_token");
inline const QString refreshToken = QStringLiteral("qk_refresh_token");
inline const QString refreshStoredAtUs = QStringLiteral("qk_refresh_stored_at_us");
inline const QString biometricUnlock = QStringLiteral("qk_biometric_unlock");
inline const QString savedAccounts = QStringLiteral("qk_saved_accounts");
}  // namespace session_keys

// One secure-storage read.
struct StoredValue {
  QString text;  // as stored, not trimmed
};
struct NothingStored {};
struct StoreUnreadable {
  std::exception_ptr error;
};
using StoredRead = std::variant<StoredValue, NothingStored, StoreUnreadable>;

// The start-up decision.
struct UnlockWithBiometric {};
struct ResumeWithRefresh {
  QString refreshToken;
};
struct TemporaryDeviceIdRun {};
struct StoredSessionUnreadable {};
struct IdleExpired {};
struct NoStoredSession {};
using StartupSession = std::variant<UnlockWithBiometric, ResumeWithRefresh, TemporaryDeviceIdRun,
                                    StoredSessionUnreadable, IdleExpired, NoStoredSession>;

// Never stops a flow: a storage failure is reported once per run and the
// operation goes on as if nothing were stored or written; only
// writePendingLogout hands its failure back. Writes and deletes are gated
// on the sign-in persistence predicate, asked at every call.
class SessionStore final : public SessionTokenStore, public PendingLogoutRecords {
 public:
  using Persistence = std::function<bool()>;
  using GiveUp = std::function<bool()>;

  // A refresh token idle longer than this is not resumed (exactly 30 days
  // still is).
  static constexpr int64_t kIdleLimitUs = 2'592'000'000'000LL;

  // `storage` must outlive the store and every operation it started.
  // Without a predicate, persistence is always on.
  explicit SessionStore(SecureStorage& storage, DirectoryMarkers markers = DirectoryMarkers(),
                        Persistence persistSignIn = {});

  // The same storage and marker folder with another predicate.
  SessionStore withSignInPersistence(Persistence persistSignIn) const;
  bool persistSignIn() const;

  // Never fails; read failures become StoredSessionUnreadable. When
  // `giveUp` answers yes after a read, stops at once with
  // StoredSessionUnreadable and clears nothing further.
  QCoro::Task<StartupSession> startupSession(GiveUp giveUp, int64_t nowUs);

  QCoro::Task<StoredRead> tryRead(QString key);

  // Session token operations (gated). write and writeRefreshToken start
  // the write and return; failures are reported, not thrown.
  void write(const QString& sessionToken) override;
  void writeRefreshToken(const QString& refreshToken, int64_t storedAtUs) override;
  QCoro::Task<std::optional<QString>> readRefreshToken() override;
  // The same writes, to wait for.
  QCoro::Task<void> writeSessionTokenNow(QString sessionToken);
  QCoro::Task<void> writeRefreshTokenNow(QString refreshToken, int64_t storedAtUs);
  QCoro::Task<bool> hasRefreshToken();
  // Removes the session token, the refresh token and its time.
  QCoro::Task<void> clear();

  // Not gated.
  QCoro::Task<bool> biometricUnlockEnabled();
  QCoro::Task<void> setBiometricUnlock(bool on);

  // Gated; used for the saved-accounts text.
  QCoro::Task<void> writeValue(QString key, QString text);

  // Sign-outs still to deliver (gated).
  QCoro::Task<void> writePendingLogout(QString token, qint64 notedAt) override;
  QCoro::Task<PendingLogoutsFound> listPendingLogouts() override;
  QCoro::Task<void> clearPendingLogout(QString token) override;
  QCoro::Task<void> clearLegacyPendingLogout() override;

 private:
  struct Core {
    SecureStorage* storage;
    DirectoryMarkers markers;
    Persistence persist;
    bool persisting() const { return !persist || persist(); }
  };
  explicit SessionStore(std::shared_ptr<const Core> core) : _core(std::move(core)) {}

  static QCoro::Task<StoredRead> _tryRead(std::shared_ptr<const Core> core, QString key);
  static QCoro::Task<std::optional<QString>> _read(std::shared_ptr<const Core> core, QString key);
  static QCoro::Task<void> _write(std::shared_ptr<const Core> core, QString key, QString text);
  static QCoro::Task<void> _delete(std::shared_ptr<const Core> core, QString key);
  static QCoro::Task<void> _clearSession(std::shared_ptr<const Core> core, GiveUp giveUp);
  static QCoro::Task<void> _writeRefresh(std::shared_ptr<const Core> core, QString token, int64_t atUs);
  static QCoro::Task<QStringList> _markerIds(std::shared_ptr<const Core> core);
  static QCoro::Task<void> _removeMarker(std::shared_ptr<const Core> core, QString id);

  std::shared_ptr<const Core> _core;
};

}  // namespace qk
