#pragma once

// Putting a demo account back to its start: one ResetDemoRequest over the
// session, answered by a RequestResult with its client request id or an
// Error for its sequence number within 20 s.

#include <QString>
#include <chrono>
#include <stdexcept>
#include <qcoro/qcorotask.h>

#include "qk/v0/envelope.pb.h"

namespace qk {

class Connection;

enum class DemoResetFailure { offline, noAnswer, refused, notAllowed, unavailable };

QString demoResetFailureName(DemoResetFailure failure);

class DemoResetException : public std::runtime_error {
 public:
  DemoResetException(DemoResetFailure failure, v0::RejectCode code = v0::REJECT_CODE_NONE);
  DemoResetFailure failure() const { return _failure; }
  // The gateway's reason, for `refused` only.
  v0::RejectCode code() const { return _code; }

 private:
  DemoResetFailure _failure;
  v0::RejectCode _code;
};

class DemoResetApi {
 public:
  virtual ~DemoResetApi() = default;
  // Completes when the gateway accepted the reset; throws DemoResetException.
  virtual QCoro::Task<void> reset(QString clientRequestId) = 0;
};

class ConnectionDemoResetApi final : public DemoResetApi {
 public:
  static constexpr std::chrono::milliseconds kLimit{20000};
  explicit ConnectionDemoResetApi(Connection& connection, std::chrono::milliseconds limit = kLimit)
      : _connection(connection), _limit(limit) {}
  QCoro::Task<void> reset(QString clientRequestId) override;

 private:
  Connection& _connection;
  std::chrono::milliseconds _limit;
};

}  // namespace qk
