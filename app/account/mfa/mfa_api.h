#pragma once

// Turning on two-step verification over the session: MfaEnrollStart with the
// current password is answered by the authenticator key, MfaEnrollConfirm
// with the first code by the recovery codes.

#include <QString>
#include <QStringList>
#include <chrono>
#include <stdexcept>
#include <qcoro/qcorotask.h>

#include "qk/v0/envelope.pb.h"

namespace qk {

class Connection;

enum class MfaFailure { offline, noAnswer, wrongCode, rateLimited, wrongPassword, refused, unavailable };

// "MfaFailure.offline", ...
QString mfaFailureName(MfaFailure failure);

class MfaException : public std::runtime_error {
 public:
  explicit MfaException(MfaFailure failure);
  MfaFailure failure() const { return _failure; }
  // "MfaException(MfaFailure.<name>)"
  QString toString() const;

 private:
  MfaFailure _failure;
};

struct MfaChallenge {
  QString uri;     // the otpauth URI for the QR code, exactly as the gateway sent it
  QString secret;  // the same key in Base32
};

class MfaApi {
 public:
  virtual ~MfaApi() = default;
  virtual QCoro::Task<MfaChallenge> start(QString currentPassword) = 0;
  // The recovery codes in the order received.
  virtual QCoro::Task<QStringList> confirm(QString code) = 0;
};

class ConnectionMfaApi : public MfaApi {
 public:
  explicit ConnectionMfaApi(Connection& connection, std::chrono::milliseconds limit = std::chrono::seconds(10));

  QCoro::Task<MfaChallenge> start(QString currentPassword) override;
  QCoro::Task<QStringList> confirm(QString code) override;

  static MfaFailure failureOf(v0::ErrorCode code);

 private:
  Connection& _connection;
  std::chrono::milliseconds _limit;
};

}  // namespace qk
