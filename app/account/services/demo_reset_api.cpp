/*
 * Sends one demo reset over the connection and turns whatever comes back into either a normal
 * return or a DemoResetException. The caller's request id goes into the command and also selects
 * the answer to wait for.
 */
#include "account/services/demo_reset_api.h"

#include "core/connection/request_answer.h"
#include "core/wire/wire_enum.h"

namespace qk {

QString demoResetFailureName(DemoResetFailure failure) {
  switch (failure) {
    case DemoResetFailure::offline: return QStringLiteral("offline");
    case DemoResetFailure::noAnswer: return QStringLiteral("noAnswer");
    case DemoResetFailure::refused: return QStringLiteral("refused");
    case DemoResetFailure::notAllowed: return QStringLiteral("notAllowed");
    case DemoResetFailure::unavailable: break;
  }
  // Reached by unavailable and by a value outside the enum, so there is a name for any input.
  return QStringLiteral("unavailable");
}

// The text carries both parts, for example "DemoResetException(offline, REJECT_CODE_NONE)" when no
// code is given.
DemoResetException::DemoResetException(DemoResetFailure failure, v0::RejectCode code)
    : std::runtime_error(("DemoResetException(" + demoResetFailureName(failure) + ", " +
                          QString::fromStdString(v0::RejectCode_Name(code)) + ")")
                             .toStdString()),
      _failure(failure),
      _code(code) {}

QCoro::Task<void> ConnectionDemoResetApi::reset(QString clientRequestId) {
  v0::ClientMessage command;
  command.mutable_reset_demo_request()->set_client_request_id(clientRequestId.toStdString());
  auto request = requestAnswer(_connection, std::move(command), answeredByRequestId(clientRequestId), _limit);
  const RequestAnswer answer = co_await std::move(request);
  switch (answer.outcome) {
    case RequestAnswer::Outcome::offline: throw DemoResetException(DemoResetFailure::offline);
    case RequestAnswer::Outcome::noAnswer: throw DemoResetException(DemoResetFailure::noAnswer);
    case RequestAnswer::Outcome::error: {
      const v0::Error& e = *answer.error();
      // This case is recognised by code and exact message together; the same code with other
      // wording is reported as unavailable.
      if (knownOrZero(e.code()) == v0::ERROR_CODE_BAD_REQUEST && e.message() == "demo reset not accepted")
        throw DemoResetException(DemoResetFailure::notAllowed);
      throw DemoResetException(DemoResetFailure::unavailable);
    }
    case RequestAnswer::Outcome::answered: {
      const v0::RequestResult& r = answer.message->request_result();
      // An answer arrived but says no: the one path that passes on a reject code.
      if (!r.ok()) throw DemoResetException(DemoResetFailure::refused, knownOrZero(r.reject_code()));
      co_return;
    }
  }
}

}  // namespace qk
