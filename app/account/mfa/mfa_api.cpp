/*
 * Turns each enrolment step into one request and one answer on a shared Connection. start() and
 * confirm() build a ClientMessage and hand it to ask() with a test for the answer kind they can
 * read; ask() returns that message or throws MfaException. A gateway error code goes through
 * failureOf() first, so it reaches the caller as an MfaFailure. Nothing is kept here between the
 * two steps.
 */
#include "account/mfa/mfa_api.h"

#include "core/connection/connection.h"
#include "core/connection/request_answer.h"
#include "core/wire/wire_enum.h"

namespace qk {

namespace {

// One request: the answer the test accepts, or MfaException.
QCoro::Task<ServerMessagePtr> ask(Connection& connection, v0::ClientMessage command, AnswerTest isAnswer,
                                  std::chrono::milliseconds limit) {
  auto request = requestAnswer(connection, std::move(command), std::move(isAnswer), limit);
  RequestAnswer answer = co_await std::move(request);
  // Every outcome but answered throws, so the code after the switch can rely on having an accepted
  // message.
  switch (answer.outcome) {
    case RequestAnswer::Outcome::offline: throw MfaException(MfaFailure::offline);
    case RequestAnswer::Outcome::noAnswer: throw MfaException(MfaFailure::noAnswer);
    case RequestAnswer::Outcome::error: throw MfaException(ConnectionMfaApi::failureOf(answer.error()->code()));
    case RequestAnswer::Outcome::answered: break;
  }
  co_return std::move(answer.message);
}

}  // namespace

QString mfaFailureName(MfaFailure failure) {
  // The start value covers a number outside the enum, which matches no case.
  const char* name = "unavailable";
  switch (failure) {
    case MfaFailure::offline: name = "offline"; break;
    case MfaFailure::noAnswer: name = "noAnswer"; break;
    case MfaFailure::wrongCode: name = "wrongCode"; break;
    case MfaFailure::rateLimited: name = "rateLimited"; break;
    case MfaFailure::wrongPassword: name = "wrongPassword"; break;
    case MfaFailure::refused: name = "refused"; break;
    case MfaFailure::unavailable: name = "unavailable"; break;
  }
  return QStringLiteral("MfaFailure.") + QLatin1String(name);
}

// The base is built before _failure is set, so the text has to come from the parameter. For
// offline, what() reads "MfaException(MfaFailure.offline)".
MfaException::MfaException(MfaFailure failure)
    : std::runtime_error(("MfaException(" + mfaFailureName(failure) + ")").toStdString()), _failure(failure) {}

QString MfaException::toString() const { return QString::fromStdString(what()); }

ConnectionMfaApi::ConnectionMfaApi(Connection& connection, std::chrono::milliseconds limit)
    : _connection(connection), _limit(limit) {}

MfaFailure ConnectionMfaApi::failureOf(v0::ErrorCode code) {
  // A code without its own case becomes unavailable, so a screen can tell a new gateway error
  // apart only once it is listed here.
  switch (knownOrZero(code)) {
    case v0::ERROR_CODE_MFA_INVALID: return MfaFailure::wrongCode;
    case v0::ERROR_CODE_RATE_LIMITED: return MfaFailure::rateLimited;
    case v0::ERROR_CODE_AUTH_FAILED: return MfaFailure::wrongPassword;
    case v0::ERROR_CODE_BAD_REQUEST: return MfaFailure::refused;
    default: return MfaFailure::unavailable;
  }
}

QCoro::Task<MfaChallenge> ConnectionMfaApi::start(QString currentPassword) {
  v0::ClientMessage command;
  command.mutable_mfa_enroll_start()->set_current_password(currentPassword.toStdString());
  auto request = ask(_connection, std::move(command),
                     [](const v0::ServerMessage& m) { return m.has_mfa_enroll_challenge(); }, _limit);
  const ServerMessagePtr m = co_await std::move(request);
  // c refers into m, so m must stay alive until both strings are copied out.
  const auto& c = m->mfa_enroll_challenge();
  co_return MfaChallenge{QString::fromStdString(c.otpauth_uri()), QString::fromStdString(c.secret_base32())};
}

QCoro::Task<QStringList> ConnectionMfaApi::confirm(QString code) {
  v0::ClientMessage command;
  command.mutable_mfa_enroll_confirm()->set_code(code.toStdString());
  auto request = ask(_connection, std::move(command),
                     [](const v0::ServerMessage& m) { return m.has_mfa_recovery_codes(); }, _limit);
  const ServerMessagePtr m = co_await std::move(request);
  QStringList codes;
  // An answer that carries no codes yields an empty list, not an exception.
  for (const auto& c : m->mfa_recovery_codes().codes()) codes << QString::fromStdString(c);
  co_return codes;
}

}  // namespace qk
