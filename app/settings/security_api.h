/*
 * Declares the call that switches two-step verification off, together with the typed failure it
 * can report. Callers hold the abstract MfaSwitchApi, so the dialog works the same with the
 * connection-backed class or with another implementation. A normal return of the awaited task
 * means success; a MfaDisableException carries the reason for a failure.
 */
#pragma once

// Switching two-step verification off with a current or recovery code.

#include <QString>
#include <chrono>
#include <functional>
#include <stdexcept>
#include <qcoro/qcorotask.h>

#include "core/connection/request_answer.h"

namespace qk {

class Connection;

enum class MfaDisableFailure { offline, noAnswer, wrongCode, rateLimited, notOn, unavailable };

QString mfaDisableFailureName(MfaDisableFailure failure);

class MfaDisableException : public std::runtime_error {
 public:
  explicit MfaDisableException(MfaDisableFailure failure);
  MfaDisableFailure failure() const { return _failure; }
  QString toString() const { return QString::fromStdString(what()); }

 private:
  MfaDisableFailure _failure;
};

class MfaSwitchApi {
 public:
  virtual ~MfaSwitchApi() = default;
  virtual QCoro::Task<void> disable(QString code) = 0;
};

class ConnectionMfaSwitchApi : public MfaSwitchApi {
 public:
  explicit ConnectionMfaSwitchApi(Connection& connection, std::chrono::milliseconds limit = kRequestLimit,
                                  std::function<QString()> newRequestId = {});
  QCoro::Task<void> disable(QString code) override;
  static MfaDisableFailure failureOf(v0::ErrorCode code);

 private:
  // Held by reference, so the Connection has to outlive this object.
  Connection& _connection;
  std::chrono::milliseconds _limit;
  std::function<QString()> _newRequestId;
};

}  // namespace qk
