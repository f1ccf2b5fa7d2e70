#pragma once

// Password reset before sign-in: asking for a reset link by e-mail and
// choosing the new password with the link's token, each over a one-off
// pinned socket answered by a RequestResult or an Error.

#include <QString>
#include <chrono>
#include <stdexcept>
#include <qcoro/qcorotask.h>

#include "core/connection/wire_socket.h"
#include "qk/v0/envelope.pb.h"

namespace qk {

class Clock;

enum class ResetFailure {
  network,       // no answer in time, closed early, socket or frame error, not verified
  unavailable,   // any other refusal, a result that is not ok, or no reset client
  rateLimited,
  locked,        // too many wrong codes
  codeRequired,
  wrongCode,
  linkInvalid,
  notAnEmail,
  tooShort,
  missingKinds,
  common,
};

// "ResetFailure.network", ...
QString resetFailureName(ResetFailure failure);

class ResetPasswordException : public std::runtime_error {
 public:
  explicit ResetPasswordException(ResetFailure failure);
  ResetFailure failure() const { return _failure; }
  // "ResetPasswordException(ResetFailure.<name>)"
  QString toString() const;

 private:
  ResetFailure _failure;
};

class ResetPasswordApi {
 public:
  virtual ~ResetPasswordApi() = default;
  // Each succeeds or throws ResetPasswordException.
  virtual QCoro::Task<void> request(QString requestId, QString email) = 0;
  // An empty code means none.
  virtual QCoro::Task<void> confirm(QString requestId, QString token, QString newPassword, QString mfaCode) = 0;
};

class WireResetPasswordApi final : public ResetPasswordApi {
 public:
  static constexpr std::chrono::milliseconds kLimit{15000};

  // `clock` null: the system clock.
  explicit WireResetPasswordApi(SocketOpener open, Clock* clock = nullptr);

  QCoro::Task<void> request(QString requestId, QString email) override;
  QCoro::Task<void> confirm(QString requestId, QString token, QString newPassword, QString mfaCode) override;

  static ResetFailure failureOf(v0::ErrorCode code, const QString& message);

 private:
  QCoro::Task<void> _ask(v0::ClientMessage envelope);

  SocketOpener _open;
  Clock* _clock;
};

}  // namespace qk
