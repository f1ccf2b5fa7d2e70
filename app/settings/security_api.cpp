/*
 * Turns two-step verification off over the connection and reports a failed try as one exception
 * type that carries the reason. disable() sends the code under a new request id, waits for the
 * answer to that id within the limit, and returns normally only when the result is ok. Server
 * error codes go through failureOf(); the other outcomes map straight to a failure.
 */
#include "settings/security_api.h"

#include "core/connection/connection.h"
#include "core/uuid.h"
#include "core/wire/wire_enum.h"

namespace qk {

QString mfaDisableFailureName(MfaDisableFailure failure) {
  // Kept for a value outside the enum.
  const char* name = "unavailable";
  switch (failure) {
    case MfaDisableFailure::offline: name = "offline"; break;
    case MfaDisableFailure::noAnswer: name = "noAnswer"; break;
    case MfaDisableFailure::wrongCode: name = "wrongCode"; break;
    case MfaDisableFailure::rateLimited: name = "rateLimited"; break;
    case MfaDisableFailure::notOn: name = "notOn"; break;
    case MfaDisableFailure::unavailable: name = "unavailable"; break;
  }
  return QStringLiteral("MfaDisableFailure.") + QLatin1String(name);
}

MfaDisableException::MfaDisableException(MfaDisableFailure failure)
    : std::runtime_error(("MfaDisableException(" + mfaDisableFailureName(failure) + ")").toStdString()),
      _failure(failure) {}

ConnectionMfaSwitchApi::ConnectionMfaSwitchApi(Connection& connection, std::chrono::milliseconds limit,
                                               std::function<QString()> newRequestId)
    : _connection(connection), _limit(limit), _newRequestId(std::move(newRequestId)) {
  if (!_newRequestId) _newRequestId = [] { return newUuidV4(); };
}

MfaDisableFailure ConnectionMfaSwitchApi::failureOf(v0::ErrorCode code) {
  // An invalid and a missing code both read as wrongCode, and a bad request as verification not
  // being on; codes without a case become unavailable.
  switch (knownOrZero(code)) {
    case v0::ERROR_CODE_MFA_INVALID:
    case v0::ERROR_CODE_MFA_REQUIRED: return MfaDisableFailure::wrongCode;
    case v0::ERROR_CODE_RATE_LIMITED: return MfaDisableFailure::rateLimited;
    case v0::ERROR_CODE_BAD_REQUEST: return MfaDisableFailure::notOn;
    default: return MfaDisableFailure::unavailable;
  }
}

QCoro::Task<void> ConnectionMfaSwitchApi::disable(QString code) {
  const QString requestId = _newRequestId();
  v0::ClientMessage command;
  auto* body = command.mutable_mfa_disable();
  body->set_client_request_id(requestId.toStdString());
  body->set_code(code.toStdString());
  // The same id goes into the message and the matcher; if they differed, the answer would not be
  // recognised.
  auto request = requestAnswer(_connection, std::move(command), answeredByRequestId(requestId), _limit);
  const RequestAnswer answer = co_await std::move(request);
  switch (answer.outcome) {
    case RequestAnswer::Outcome::offline: throw MfaDisableException(MfaDisableFailure::offline);
    case RequestAnswer::Outcome::noAnswer: throw MfaDisableException(MfaDisableFailure::noAnswer);
    case RequestAnswer::Outcome::error: throw MfaDisableException(failureOf(answer.error()->code()));
    case RequestAnswer::Outcome::answered:
      // A result that arrived can still say no; no error code is read from it, so the reason given
      // is unavailable.
      if (!answer.message->request_result().ok()) throw MfaDisableException(MfaDisableFailure::unavailable);
      co_return;
  }
}

}  // namespace qk
