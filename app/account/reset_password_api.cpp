/*
 * Sends a reset request or a new password in a single exchange and reports every refusal as a
 * ResetPasswordException. request() and confirm() only fill in the message; _ask() sends it, waits
 * and returns normally just for a result that is ok. failureOf() turns the server's error code and
 * text into the ResetFailure that the exception carries.
 */
#include "account/reset_password_api.h"

#include "account/signup/one_off_exchange.h"
#include "core/clock.h"

namespace qk {

QString resetFailureName(ResetFailure failure) {
  // Stays in place for a value outside the enum.
  const char* name = "unavailable";
  switch (failure) {
    case ResetFailure::network: name = "network"; break;
    case ResetFailure::unavailable: name = "unavailable"; break;
    case ResetFailure::rateLimited: name = "rateLimited"; break;
    case ResetFailure::locked: name = "locked"; break;
    case ResetFailure::codeRequired: name = "codeRequired"; break;
    case ResetFailure::wrongCode: name = "wrongCode"; break;
    case ResetFailure::linkInvalid: name = "linkInvalid"; break;
    case ResetFailure::notAnEmail: name = "notAnEmail"; break;
    case ResetFailure::tooShort: name = "tooShort"; break;
    case ResetFailure::missingKinds: name = "missingKinds"; break;
    case ResetFailure::common: name = "common"; break;
  }
  return QStringLiteral("ResetFailure.") + QLatin1String(name);
}

// The base class is built before _failure, so the text is made from the parameter and not from the
// member.
ResetPasswordException::ResetPasswordException(ResetFailure failure)
    : std::runtime_error(("ResetPasswordException(" + resetFailureName(failure) + ")").toStdString()),
      _failure(failure) {}

QString ResetPasswordException::toString() const { return QString::fromStdString(what()); }

// A clock passed in is kept as a plain pointer and used by every call, so it must outlive this
// object.
WireResetPasswordApi::WireResetPasswordApi(SocketOpener open, Clock* clock)
    : _open(std::move(open)), _clock(clock ? clock : &Clock::system()) {}

ResetFailure WireResetPasswordApi::failureOf(v0::ErrorCode code, const QString& message) {
  switch (code) {
    case v0::ERROR_CODE_MFA_REQUIRED: return ResetFailure::codeRequired;
    case v0::ERROR_CODE_MFA_INVALID: return ResetFailure::wrongCode;
    case v0::ERROR_CODE_RATE_LIMITED:
      // One code covers both cases, and just the exact text tells them apart. With any other
      // wording a lockout is reported as rateLimited.
      return message == QLatin1String("too many wrong attempts, try again in 15 minutes") ? ResetFailure::locked
                                                                                         : ResetFailure::rateLimited;
    // These refusals also share one code and are told apart by exact text. An unknown text falls
    // through to unavailable, so a changed server text loses its specific message on the screen.
    case v0::ERROR_CODE_BAD_REQUEST:
      if (message == QLatin1String("the reset link was used or has expired")) return ResetFailure::linkInvalid;
      if (message == QLatin1String("that is not an email address")) return ResetFailure::notAnEmail;
      if (message == QLatin1String("password must be at least 8 characters")) return ResetFailure::tooShort;
      if (message == QLatin1String("password needs a capital letter, a small letter, a number and a symbol"))
        return ResetFailure::missingKinds;
      if (message == QLatin1String("password is too common, choose another")) return ResetFailure::common;
      return ResetFailure::unavailable;
    default: return ResetFailure::unavailable;
  }
}

QCoro::Task<void> WireResetPasswordApi::_ask(v0::ClientMessage envelope) {
  // Numbering does not carry over between calls: each envelope sent from here has number 1.
  envelope.set_client_seq(1);
  auto exchange = oneOffExchange(_open, *_clock, kLimit, std::move(envelope),
                                 [](const v0::ServerMessage& m) { return m.has_request_result(); });
  OneOffOutcome outcome = co_await std::move(exchange);
  // Every outcome but an answer counts as network, so the caller can't tell whether the server
  // acted on the message.
  if (outcome.kind != OneOffOutcome::Kind::answered) throw ResetPasswordException(ResetFailure::network);
  const v0::ServerMessage& m = *outcome.message;
  // The error has to be looked at first. On a message without a result, protobuf's
  // request_result() gives a default one with ok false, and the real reason would be lost as
  // unavailable.
  if (m.has_error()) {
    throw ResetPasswordException(failureOf(m.error().code(), QString::fromStdString(m.error().message())));
  }
  if (!m.request_result().ok()) throw ResetPasswordException(ResetFailure::unavailable);
}

// The strings are taken by value because a coroutine keeps its own copies across a wait, while
// references could dangle.
QCoro::Task<void> WireResetPasswordApi::request(QString requestId, QString email) {
  v0::ClientMessage m;
  auto* r = m.mutable_password_reset_request();
  r->set_client_request_id(requestId.toStdString());
  r->set_email(email.toStdString());
  auto asking = _ask(std::move(m));
  co_await std::move(asking);
}

QCoro::Task<void> WireResetPasswordApi::confirm(QString requestId, QString token, QString newPassword,
                                                QString mfaCode) {
  v0::ClientMessage m;
  auto* r = m.mutable_password_reset_confirm();
  r->set_client_request_id(requestId.toStdString());
  r->set_token(token.toStdString());
  r->set_new_password(newPassword.toStdString());
  // Set even when empty, which stands for no code.
  r->set_mfa_code(mfaCode.toStdString());
  auto asking = _ask(std::move(m));
  co_await std::move(asking);
}

}  // namespace qk
