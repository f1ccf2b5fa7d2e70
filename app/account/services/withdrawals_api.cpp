/*
 * Turns each withdrawal call into one message on the connection and a wait, bounded by the limit,
 * for the reply carrying the same id. Both calls follow one path: build the command, await
 * requestAnswer, let throwUnanswered raise a WithdrawalsException for anything but an answer, then
 * return the typed part of the message. The object keeps no state per request, so the id is what
 * ties a reply to its call.
 */
#include "account/services/withdrawals_api.h"

#include "core/connection/request_answer.h"
#include "core/uuid.h"
#include "core/wire/wire_enum.h"

namespace qk {

namespace {

// Must run before answer.message is used: it returns normally only for the answered outcome. An
// error reply is translated by failureOf, so callers see one exception type for lost connections,
// silence and server errors.
void throwUnanswered(const RequestAnswer& answer) {
  switch (answer.outcome) {
    case RequestAnswer::Outcome::offline: throw WithdrawalsException(WithdrawalsFailure::offline);
    case RequestAnswer::Outcome::noAnswer: throw WithdrawalsException(WithdrawalsFailure::noAnswer);
    case RequestAnswer::Outcome::error:
      throw WithdrawalsException(ConnectionWithdrawalsApi::failureOf(answer.error()->code()));
    case RequestAnswer::Outcome::answered: break;
  }
}

}  // namespace

QString withdrawalsFailureName(WithdrawalsFailure failure) {
  switch (failure) {
    case WithdrawalsFailure::offline: return QStringLiteral("offline");
    case WithdrawalsFailure::noAnswer: return QStringLiteral("noAnswer");
    case WithdrawalsFailure::mfaOff: return QStringLiteral("mfaOff");
    case WithdrawalsFailure::wrongCode: return QStringLiteral("wrongCode");
    case WithdrawalsFailure::rateLimited: return QStringLiteral("rateLimited");
    // Leaves the switch for the shared return below, which also gives a value outside the enum a
    // name.
    case WithdrawalsFailure::unavailable: break;
  }
  return QStringLiteral("unavailable");
}

WithdrawalsException::WithdrawalsException(WithdrawalsFailure failure)
    : std::runtime_error(("WithdrawalsException(" + withdrawalsFailureName(failure) + ")").toStdString()),
      _failure(failure) {}

ConnectionWithdrawalsApi::ConnectionWithdrawalsApi(Connection& connection, std::chrono::milliseconds limit,
                                                   std::function<QString()> newRequestId)
    : _connection(connection), _limit(limit), _newRequestId(std::move(newRequestId)) {
  // An empty function would throw std::bad_function_call when called in list(), so it is replaced
  // here once.
  if (!_newRequestId) _newRequestId = [] { return newUuidV4(); };
}

// Three codes get a failure of their own and everything else becomes unavailable. For example,
// ERROR_CODE_MFA_INVALID gives wrongCode, while a code without a case here takes the default.
WithdrawalsFailure ConnectionWithdrawalsApi::failureOf(v0::ErrorCode code) {
  switch (knownOrZero(code)) {
    case v0::ERROR_CODE_MFA_REQUIRED: return WithdrawalsFailure::mfaOff;
    case v0::ERROR_CODE_MFA_INVALID: return WithdrawalsFailure::wrongCode;
    case v0::ERROR_CODE_RATE_LIMITED: return WithdrawalsFailure::rateLimited;
    default: return WithdrawalsFailure::unavailable;
  }
}

// The caller supplies the id, unlike in list(), so it can recognise the request later. The amount
// is passed on unchecked by this method.
QCoro::Task<v0::WithdrawalResult> ConnectionWithdrawalsApi::request(int64_t amountE8, QString code,
                                                                    QString clientRequestId) {
  v0::ClientMessage command;
  auto* body = command.mutable_withdrawal_request();
  body->set_client_request_id(clientRequestId.toStdString());
  body->set_amount_e8(amountE8);
  body->set_totp_code(code.toStdString());
  // The matcher captures its own copy of the id. A result carrying another id is passed over, so
  // an answer to a different withdrawal cannot complete this call.
  const std::string id = clientRequestId.toStdString();
  auto awaited1 = requestAnswer(
      _connection, std::move(command),
      [id](const v0::ServerMessage& m) {
        return m.has_withdrawal_result() && m.withdrawal_result().client_request_id() == id;
      },
      _limit);
  const RequestAnswer answer = co_await std::move(awaited1);
  throwUnanswered(answer);
  // A refusal arrives here as well and is returned like any other result; callers must look inside
  // it.
  co_return answer.message->withdrawal_result();
}

QCoro::Task<v0::WithdrawalList> ConnectionWithdrawalsApi::list() {
  // A fresh id per call keeps two overlapping list requests from taking each other's reply.
  const std::string id = _newRequestId().toStdString();
  v0::ClientMessage command;
  command.mutable_withdrawal_list_request()->set_request_id(id);
  auto awaited2 = requestAnswer(
      _connection, std::move(command),
      [id](const v0::ServerMessage& m) { return m.has_withdrawal_list() && m.withdrawal_list().request_id() == id; },
      _limit);
  const RequestAnswer answer = co_await std::move(awaited2);
  throwUnanswered(answer);
  co_return answer.message->withdrawal_list();
}

}  // namespace qk
