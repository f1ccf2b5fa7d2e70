/*
 * Sends one password change as a coroutine and turns each outcome into a plain return or a
 * ChangePasswordException. The request id put into the command is also what its answer is matched
 * by. Error replies go through failureOf, which sorts them by code and, for bad requests, by
 * message text.
 */
#include "account/security/change_password_api.h"

#include "account/password_rules.h"
#include "core/connection/connection.h"
#include "core/connection/request_answer.h"
#include "core/uuid.h"
#include "core/wire/wire_enum.h"

namespace qk {

QString changePasswordFailureName(ChangePasswordFailure failure) {
  // The preset name covers a value outside the enum. Without a default case, compilers can warn
  // when a new enumerator is not handled here.
  const char* name = "unavailable";
  switch (failure) {
    case ChangePasswordFailure::offline: name = "offline"; break;
    case ChangePasswordFailure::noAnswer: name = "noAnswer"; break;
    case ChangePasswordFailure::rateLimited: name = "rateLimited"; break;
    case ChangePasswordFailure::codeRequired: name = "codeRequired"; break;
    case ChangePasswordFailure::wrongCode: name = "wrongCode"; break;
    case ChangePasswordFailure::wrongCurrent: name = "wrongCurrent"; break;
    case ChangePasswordFailure::tooShort: name = "tooShort"; break;
    case ChangePasswordFailure::missingKinds: name = "missingKinds"; break;
    case ChangePasswordFailure::common: name = "common"; break;
    case ChangePasswordFailure::unavailable: name = "unavailable"; break;
  }
  return QStringLiteral("ChangePasswordFailure.") + QLatin1String(name);
}

// The full text is built once for the base class, which keeps its own copy; toString reads it back
// through what(), so the two agree.
ChangePasswordException::ChangePasswordException(ChangePasswordFailure failure)
    : std::runtime_error(("ChangePasswordException(" + changePasswordFailureName(failure) + ")").toStdString()),
      _failure(failure) {}

QString ChangePasswordException::toString() const { return QString::fromStdString(what()); }

// The connection is held by reference and must outlive this object.
ConnectionChangePasswordApi::ConnectionChangePasswordApi(Connection& connection, std::chrono::milliseconds limit,
                                                         std::function<QString()> newRequestId)
    : _connection(connection), _limit(limit), _newRequestId(std::move(newRequestId)) {
  // Calling an empty std::function throws, so a missing generator is replaced here and change can
  // call it unchecked.
  if (!_newRequestId) _newRequestId = [] { return newUuidV4(); };
}

ChangePasswordFailure ConnectionChangePasswordApi::failureOf(v0::ErrorCode code, const QString& message) {
  switch (knownOrZero(code)) {
    case v0::ERROR_CODE_MFA_REQUIRED: return ChangePasswordFailure::codeRequired;
    case v0::ERROR_CODE_MFA_INVALID: return ChangePasswordFailure::wrongCode;
    case v0::ERROR_CODE_RATE_LIMITED: return ChangePasswordFailure::rateLimited;
    case v0::ERROR_CODE_BAD_REQUEST:
      // One code covers several refusals, so only the message tells them apart. The comparison is
      // exact: a text that differs by a single character ends as unavailable.
      if (message == QLatin1String("the current password is wrong")) return ChangePasswordFailure::wrongCurrent;
      if (message == kGatewayPasswordTooShort) return ChangePasswordFailure::tooShort;
      if (message == kGatewayPasswordKinds) return ChangePasswordFailure::missingKinds;
      if (message == kGatewayPasswordCommon) return ChangePasswordFailure::common;
      return ChangePasswordFailure::unavailable;
    default: return ChangePasswordFailure::unavailable;
  }
}

// The strings are taken by value, so the coroutine frame owns them and the caller's may go away
// while it is suspended.
QCoro::Task<void> ConnectionChangePasswordApi::change(QString currentPassword, QString newPassword, QString mfaCode) {
  const QString requestId = _newRequestId();
  v0::ClientMessage command;
  auto* body = command.mutable_change_password();
  body->set_client_request_id(requestId.toStdString());
  body->set_current_password(currentPassword.toStdString());
  body->set_new_password(newPassword.toStdString());
  // An empty code is put in as it is; if two-step then asks for one, the error comes back as
  // codeRequired.
  body->set_mfa_code(mfaCode.toStdString());
  auto request = requestAnswer(_connection, std::move(command), answeredByRequestId(requestId), _limit);
  const RequestAnswer answer = co_await std::move(request);
  switch (answer.outcome) {
    case RequestAnswer::Outcome::offline: throw ChangePasswordException(ChangePasswordFailure::offline);
    case RequestAnswer::Outcome::noAnswer: throw ChangePasswordException(ChangePasswordFailure::noAnswer);
    case RequestAnswer::Outcome::error: {
      const v0::Error& e = *answer.error();
      throw ChangePasswordException(failureOf(e.code(), QString::fromStdString(e.message())));
    }
    case RequestAnswer::Outcome::answered:
      // A matching answer can still be a refusal. It is reported as unavailable, without looking
      // for a closer reason; only an ok result lets the coroutine finish normally.
      if (!answer.message->request_result().ok()) throw ChangePasswordException(ChangePasswordFailure::unavailable);
      co_return;
  }
}

}  // namespace qk
