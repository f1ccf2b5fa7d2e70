#pragma once

// Changing the account password over the session: one ChangePassword
// command, answered by a RequestResult with its request id or an Error for
// its sequence number within 10 s.

#include <QString>
#include <chrono>
#include <functional>
#include <stdexcept>
#include <qcoro/qcorotask.h>

#include "qk/v0/envelope.pb.h"

namespace qk {

class Connection;

enum class ChangePasswordFailure {
  offline,       // not connected: nothing was sent
  noAnswer,      // no matching answer in time
  rateLimited,
  codeRequired,  // two-step is on and no code was given
  wrongCode,
  wrongCurrent,
  tooShort,
  missingKinds,
  common,
  unavailable,   // any other refusal, or a RequestResult that is not ok
};

// "ChangePasswordFailure.offline", ...
QString changePasswordFailureName(ChangePasswordFailure failure);

class ChangePasswordException : public std::runtime_error {
 public:
  explicit ChangePasswordException(ChangePasswordFailure failure);
  ChangePasswordFailure failure() const { return _failure; }
  // "ChangePasswordException(ChangePasswordFailure.<name>)"
  QString toString() const;

 private:
  ChangePasswordFailure _failure;
};

class ChangePasswordApi {
 public:
  virtual ~ChangePasswordApi() = default;
  // Succeeds or throws ChangePasswordException. An empty code means none.
  virtual QCoro::Task<void> change(QString currentPassword, QString newPassword, QString mfaCode) = 0;
};

class ConnectionChangePasswordApi : public ChangePasswordApi {
 public:
  explicit ConnectionChangePasswordApi(Connection& connection,
                                       std::chrono::milliseconds limit = std::chrono::seconds(10),
                                       std::function<QString()> newRequestId = {});

  QCoro::Task<void> change(QString currentPassword, QString newPassword, QString mfaCode) override;

  static ChangePasswordFailure failureOf(v0::ErrorCode code, const QString& message);

 private:
  Connection& _connection;
  std::chrono::milliseconds _limit;
  std::function<QString()> _newRequestId;
};

}  // namespace qk
