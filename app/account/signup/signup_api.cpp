/*
 * Turns one exchange on a short-lived socket into a typed answer or an exception. options() and
 * signup() each put their request in an envelope and pass it to _ask, which runs the exchange and
 * maps how it ended; the caller then checks that the body is of the kind it asked for. The
 * exceptions build their what() text once, in the constructor.
 */
#include "account/signup/signup_api.h"

#include "account/signup/one_off_exchange.h"
#include "core/clock.h"
#include "core/wire/server_message_body.h"

namespace qk {

namespace {

// ErrorCode_Name gives an empty string for a value the enum does not know, so such a code is shown
// by its number.
QString codeName(v0::ErrorCode code) {
  const std::string& name = v0::ErrorCode_Name(code);
  return name.empty() ? QString::number(int(code)) : QString::fromStdString(name);
}

QString unexpected(const v0::ServerMessage& m) {
  return QStringLiteral("unexpected answer ") + toString(whichBody(m));
}

}  // namespace

// _what is declared last and therefore initialised last: toString() already finds _code and
// _message set.
SignupRefused::SignupRefused(v0::ErrorCode code, QString message)
    : _code(code), _message(std::move(message)), _what(toString().toStdString()) {}

QString SignupRefused::toString() const {
  return QStringLiteral("SignupRefused(") + codeName(_code) + QStringLiteral(", ") + _message + u')';
}

SignupNetworkError::SignupNetworkError(QString message)
    : _message(std::move(message)), _what(toString().toStdString()) {}

QString SignupNetworkError::toString() const { return QStringLiteral("SignupNetworkError: ") + _message; }

WireSignupApi::WireSignupApi(SocketOpener open, Clock* clock)
    : _open(std::move(open)), _clock(clock ? clock : &Clock::system()) {}

QCoro::Task<v0::ServerMessage> WireSignupApi::_ask(v0::ClientMessage envelope) {
  envelope.set_client_seq(1);
  // Either answer body ends the exchange. A body of the wrong kind is thus refused at once by the
  // caller's own check instead of running into the limit.
  auto exchange = oneOffExchange(_open, *_clock, kLimit, std::move(envelope), [](const v0::ServerMessage& m) {
    return m.has_signup_result() || m.has_demo_options();
  });
  OneOffOutcome outcome = co_await std::move(exchange);
  switch (outcome.kind) {
    case OneOffOutcome::Kind::answered:
      // An error message also counts as answered, so it has to be looked for before the body is
      // returned.
      if (outcome.message->has_error()) {
        const v0::Error& e = outcome.message->error();
        throw SignupRefused(e.code(), QString::fromStdString(e.message()));
      }
      co_return std::move(*outcome.message);
    case OneOffOutcome::Kind::closed: throw SignupNetworkError(QStringLiteral("closed before an answer"));
    case OneOffOutcome::Kind::timedOut: throw SignupNetworkError(QStringLiteral("no answer in time"));
    case OneOffOutcome::Kind::notVerified: throw ServerNotVerified(outcome.notVerifiedMessage);
    case OneOffOutcome::Kind::failed: break;
  }
  throw SignupNetworkError(outcome.error);
}

QCoro::Task<v0::DemoOptions> WireSignupApi::options(QString brandId) {
  v0::ClientMessage m;
  m.mutable_demo_options_request()->set_brand_id(brandId.toStdString());
  auto asking = _ask(std::move(m));
  v0::ServerMessage answer = co_await std::move(asking);
  // A wrong body is reported as an internal error. For signup(), that is the code on which
  // SignupOutbox keeps the request and the password for a retry.
  if (!answer.has_demo_options()) throw SignupRefused(v0::ERROR_CODE_INTERNAL, unexpected(answer));
  co_return std::move(*answer.mutable_demo_options());
}

QCoro::Task<v0::SignupResult> WireSignupApi::signup(v0::SignupRequest request) {
  v0::ClientMessage m;
  *m.mutable_signup_request() = std::move(request);
  auto asking = _ask(std::move(m));
  v0::ServerMessage answer = co_await std::move(asking);
  if (!answer.has_signup_result()) throw SignupRefused(v0::ERROR_CODE_INTERNAL, unexpected(answer));
  co_return std::move(*answer.mutable_signup_result());
}

}  // namespace qk
