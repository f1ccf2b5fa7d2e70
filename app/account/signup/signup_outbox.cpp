/*
 * Moves one observable status through sending, waiting and the final outcomes, with the request
 * carried inside the status itself. submit() and retryNow() both go through _send, which disarms a
 * scheduled retry before it starts sendTask. A network failure leads to _wait, whose timer or a
 * returning network leads back to _send. The password is kept beside the status for one later
 * login.
 */
#include "account/signup/signup_outbox.h"

#include "core/clock.h"
#include "core/log.h"
#include "core/platform/reachability.h"

namespace qk {

namespace {

template <typename... T>
bool holds(const SignupStatus& s) {
  return (std::holds_alternative<T>(s) || ...);
}

}  // namespace

SignupOutbox::SignupOutbox(SignupApi& api, Reachability* networkEvents, Clock* clock, QObject* parent)
    : QObject(parent), _api(api), _networkEvents(networkEvents), _clock(clock ? clock : &Clock::system()) {}

// Defined here because the header only declares Timer, and unique_ptr needs the complete type to
// destroy it.
SignupOutbox::~SignupOutbox() = default;

void SignupOutbox::submit(v0::SignupRequest request) {
  // After a failure, a pause or a finished sign-up a new request is taken and replaces the old
  // one, password included.
  if (holds<SignupSending, SignupWaiting, SignupNotVerified>(_status.value())) return;
  _password = QString::fromStdString(request.password());
  _send(std::make_shared<const v0::SignupRequest>(std::move(request)));
}

void SignupOutbox::retryNow() {
  SignupRequestPtr request = pendingRequest();
  if (!request || holds<SignupSending>(_status.value())) return;
  _send(std::move(request));
}

SignupRequestPtr SignupOutbox::pendingRequest() const {
  const SignupStatus& s = _status.value();
  if (auto* v = std::get_if<SignupSending>(&s)) return v->request;
  if (auto* v = std::get_if<SignupWaiting>(&s)) return v->request;
  if (auto* v = std::get_if<SignupNotVerified>(&s)) return v->request;
  // An internal error is the one refusal that stays retryable. The same request object is sent
  // again, so its client_request_id is unchanged.
  if (auto* v = std::get_if<SignupFailed>(&s); v && v->code == v0::ERROR_CODE_INTERNAL) return v->request;
  return nullptr;
}

std::optional<v0::SignupRequest> SignupOutbox::pending() const {
  if (SignupRequestPtr r = pendingRequest()) return *r;
  return std::nullopt;
}

void SignupOutbox::reset() {
  if (holds<SignupSending, SignupWaiting>(_status.value())) return;
  _password.reset();
  _set(SignupIdle{});
}

std::optional<QString> SignupOutbox::takePassword() { return std::exchange(_password, std::nullopt); }

void SignupOutbox::_send(SignupRequestPtr request) {
  // The timer goes first, or a retry by hand would be followed by a second send when it fires.
  // Sending is set before sendTask starts, because the coroutine runs at once and may set a later
  // status itself.
  _stopWaiting();
  _set(SignupSending{request});
  sendTask(std::move(request));
}

void SignupOutbox::endRun() {
  _backoff.reset();
  _firstFailureUs.reset();
}

QCoro::Task<> SignupOutbox::sendTask(SignupRequestPtr request) {
  // The outbox may be destroyed during the await; each path checks the token before it touches a
  // member.
  const QkLifeToken life = _life.token();
  try {
    auto sending = _api.signup(*request);
    v0::SignupResult result = co_await std::move(sending);
    if (!life) co_return;
    endRun();
    _set(SignupDone{std::make_shared<const v0::SignupResult>(std::move(result))});
  } catch (const ServerNotVerified& e) {
    if (!life) co_return;
    logLine(QStringLiteral("signup: server not verified (") + e.message() + QStringLiteral("); kept for Retry"));
    endRun();
    _set(SignupNotVerified{request});
  } catch (const SignupRefused& e) {
    if (!life) co_return;
    endRun();
    // The password survives only a refusal that can be retried; any other needs a new submit(),
    // which sets it again.
    if (e.code() != v0::ERROR_CODE_INTERNAL) _password.reset();
    if (e.code() == v0::ERROR_CODE_SIGNUP_PAUSED) {
      _set(SignupPaused{});
    } else {
      _set(SignupFailed{request, e.code(), e.message()});
    }
  } catch (const SignupNetworkError& e) {
    if (!life) co_return;
    logLine(QStringLiteral("signup: no answer (") + e.message() + QStringLiteral("); kept in the outbox"));
    _wait(request);
  }
}

void SignupOutbox::_wait(SignupRequestPtr request) {
  _set(SignupWaiting{request});
  const int64_t now = _clock->monotonicUs();
  // The backoff is given the time since the first failure of this run: 0 at the first, 3,000,000
  // for one that comes 3 s later. endRun() clears the mark.
  if (!_firstFailureUs) _firstFailureUs = now;
  const auto delay = _backoff.next(std::chrono::microseconds(now - *_firstFailureUs));
  _retryTimer = _clock->createTimer();
  connect(_retryTimer.get(), &Timer::timeout, this, [this, request] {
    // The timer may not be destroyed inside its own signal.
    _retryTimer.release()->deleteLater();
    _send(request);
  });
  // Rounded up so the timer is not set shorter than the backoff asked: 1,500 microseconds become 2
  // ms.
  _retryTimer->start(std::chrono::ceil<std::chrono::milliseconds>(delay));
  // Connected once for the life of the outbox; the handler checks the status itself, so it does
  // nothing unless a retry is waiting.
  if (!_subscribed && _networkEvents) {
    _subscribed = true;
    connect(_networkEvents, &Reachability::networkAvailable, this, [this] {
      if (holds<SignupWaiting>(_status.value())) retryNow();
    });
  }
}

void SignupOutbox::_set(SignupStatus status) { _status.set(std::move(status)); }

void SignupOutbox::_stopWaiting() {
  if (_retryTimer) {
    _retryTimer->stop();
    _retryTimer.release()->deleteLater();
  }
}

}  // namespace qk
