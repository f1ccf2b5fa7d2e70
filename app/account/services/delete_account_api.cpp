/*
 * Sends a delete request over the connection and turns the reply, a refusal or a time-out into a
 * normal return or a DeleteAccountException. deleteAccount starts the listener, records the
 * request in _pending and suspends on a Wait; _onMessage matches replies against _pending and
 * passes them to _settle, which completes the open Wait or, with none open, acts on the answer
 * itself. Both paths to success meet in _forget, where _done keeps the forget step to a single
 * run. The listener stops when that happens, or when no wait and no pending request remain.
 */
#include "account/services/delete_account_api.h"

#include <algorithm>

#include "core/connection/async_limit.h"
#include "core/connection/connection.h"
#include "core/log.h"
#include "core/uuid.h"
#include "core/wire/wire_enum.h"

namespace qk {

// Shared by the suspended coroutine, _current and the timer's handler. The first answer wins, so a
// time-out firing after a reply changes nothing.
struct ConnectionDeleteAccountApi::Wait {
  bool completed = false;
  Answer answer;
  AsyncSignal signal;
  void complete(Answer a) {
    if (completed) return;
    completed = true;
    answer = std::move(a);
    signal.fire();
  }
};

QString deleteAccountFailureName(DeleteAccountFailure failure) {
  switch (failure) {
    case DeleteAccountFailure::offline: return QStringLiteral("offline");
    case DeleteAccountFailure::noAnswer: return QStringLiteral("noAnswer");
    case DeleteAccountFailure::codeRequired: return QStringLiteral("codeRequired");
    case DeleteAccountFailure::wrongCode: return QStringLiteral("wrongCode");
    case DeleteAccountFailure::wrongPassword: return QStringLiteral("wrongPassword");
    case DeleteAccountFailure::rateLimited: return QStringLiteral("rateLimited");
    case DeleteAccountFailure::unavailable: break;
  }
  return QStringLiteral("unavailable");
}

DeleteAccountException::DeleteAccountException(DeleteAccountFailure failure)
    : std::runtime_error(("DeleteAccountException(" + deleteAccountFailureName(failure) + ")").toStdString()),
      _failure(failure) {}

std::shared_ptr<ConnectionDeleteAccountApi> ConnectionDeleteAccountApi::create(Connection& connection,
                                                                               ForgetStep forget,
                                                                               std::chrono::milliseconds limit,
                                                                               std::function<QString()> newRequestId) {
  // The constructor is private, so make_shared could not reach it. Shared ownership is required
  // because _watch and deleteAccount call shared_from_this.
  return std::shared_ptr<ConnectionDeleteAccountApi>(
      new ConnectionDeleteAccountApi(connection, std::move(forget), limit, std::move(newRequestId)));
}

ConnectionDeleteAccountApi::ConnectionDeleteAccountApi(Connection& connection, ForgetStep forget,
                                                       std::chrono::milliseconds limit,
                                                       std::function<QString()> newRequestId)
    : _connection(&connection), _forgetStep(std::move(forget)), _limit(limit), _newRequestId(std::move(newRequestId)) {
  if (!_newRequestId) _newRequestId = [] { return newUuidV4(); };
}

ConnectionDeleteAccountApi::~ConnectionDeleteAccountApi() {
  // The connection may be destroyed first; the QPointer is then null and there is nothing to
  // unlisten from.
  if (_listener && _connection) _connection->messages().unlisten(_listener);
}

DeleteAccountFailure ConnectionDeleteAccountApi::failureOf(v0::ErrorCode code, const QString& message) {
  switch (knownOrZero(code)) {
    case v0::ERROR_CODE_MFA_REQUIRED: return DeleteAccountFailure::codeRequired;
    case v0::ERROR_CODE_MFA_INVALID: return DeleteAccountFailure::wrongCode;
    case v0::ERROR_CODE_RATE_LIMITED: return DeleteAccountFailure::rateLimited;
    case v0::ERROR_CODE_BAD_REQUEST:
      // The server's text must match exactly: a bad request with any other wording becomes
      // unavailable.
      return message == QLatin1String("the current password is wrong") ? DeleteAccountFailure::wrongPassword
                                                                         : DeleteAccountFailure::unavailable;
    default: return DeleteAccountFailure::unavailable;
  }
}

void ConnectionDeleteAccountApi::_watch() {
  if (_listener || !_connection) return;
  _self = shared_from_this();
  // The handler holds a weak reference so that _self alone decides the lifetime. Locking it keeps
  // the object alive through _onMessage even if _end drops _self on the way.
  std::weak_ptr<ConnectionDeleteAccountApi> weak = _self;
  _listener = _connection->messages().listen([weak](const ServerMessagePtr& m) {
    if (auto self = weak.lock()) self->_onMessage(m);
  });
}

void ConnectionDeleteAccountApi::_end() {
  if (_listener && _connection) _connection->messages().unlisten(_listener);
  _listener = 0;
  // Dropping the self reference last: this may be the final owner.
  auto keep = std::move(_self);
}

void ConnectionDeleteAccountApi::_stopIfIdle() {
  if (!_current && _pending.empty()) _end();
}

void ConnectionDeleteAccountApi::_onMessage(const ServerMessagePtr& message) {
  if (_done) return;
  if (message->has_delete_account_result()) {
    const v0::DeleteAccountResult& r = message->delete_account_result();
    // A result without the deleted flag settles nothing; the wait goes on until another reply or
    // the time-out.
    if (!r.deleted()) return;
    const bool pending = std::any_of(_pending.begin(), _pending.end(),
                                     [&](const auto& e) { return e.second == r.client_request_id(); });
    if (pending) _settle({true, std::nullopt});
    return;
  }
  if (message->has_error()) {
    // Errors are matched by sequence number, confirmations by request id. With 7 and 9 pending and
    // no wait open, an error for 7 removes that entry, and listening goes on for 9.
    const uint64_t seq = message->error().ref_client_seq();
    auto it = std::find_if(_pending.begin(), _pending.end(), [&](const auto& e) { return e.first == seq; });
    if (it == _pending.end()) return;
    _pending.erase(it);
    _settle({false, message->error()});
  }
}

void ConnectionDeleteAccountApi::_settle(Answer answer) {
  if (_current && !_current->completed) {
    _current->complete(std::move(answer));
  } else if (answer.ok) {
    // A confirmation after its wait had ended.
    _forget();
  } else {
    _stopIfIdle();
  }
}

QCoro::Task<void> ConnectionDeleteAccountApi::_forget() {
  if (_done) co_return;
  // Set before the first suspension, so a second confirmation arriving while the step runs returns
  // early.
  _done = true;
  auto keep = shared_from_this();
  _end();
  if (!_forgetStep) co_return;
  try {
    auto awaited1 = _forgetStep();
    co_await std::move(awaited1);
  } catch (...) {
    // A failing step is only logged, so deleteAccount still completes normally: the server has
    // already confirmed the deletion.
    logLine(QStringLiteral("delete account: the forget step failed: ") + describeError(std::current_exception()));
  }
}

QCoro::Task<void> ConnectionDeleteAccountApi::deleteAccount(QString code, QString password) {
  if (_done || !_connection) co_return;
  auto keep = shared_from_this();
  const QString id = _newRequestId();
  auto wait = std::make_shared<Wait>();
  _current = wait;
  _watch();
  std::optional<uint64_t> seq;
  {
    v0::ClientMessage command;
    auto* body = command.mutable_delete_account_request();
    body->set_client_request_id(id.toStdString());
    body->set_current_password(password.toStdString());
    body->set_mfa_code(code.toStdString());
    seq = _connection->sendCommand(command);
  }
  if (!seq) {
    _current.reset();
    // Nothing was sent, but _watch has already run. The listener stays only if earlier requests
    // are still pending.
    _stopIfIdle();
    throw DeleteAccountException(DeleteAccountFailure::offline);
  }
  _pending.emplace_back(*seq, id.toStdString());
  // A signal that has already fired would not wake a later await, so a completed wait skips it.
  if (!wait->completed) {
    std::unique_ptr<Timer> timer = _connection->clock().createTimer();
    QObject::connect(timer.get(), &Timer::timeout, &wait->signal, [wait] { wait->complete({false, std::nullopt}); });
    timer->start(_limit);
    co_await qCoro(&wait->signal, &AsyncSignal::fired);
    timer->stop();
  }
  // A later call may have put its own wait in _current, which must stay.
  if (_current == wait) _current.reset();
  const Answer answer = wait->answer;
  if (!answer.ok) {
    // The request stays in _pending and the listener stays on, so a late confirmation can still be
    // matched.
    if (!answer.error) throw DeleteAccountException(DeleteAccountFailure::noAnswer);
    _stopIfIdle();
    throw DeleteAccountException(failureOf(answer.error->code(), QString::fromStdString(answer.error->message())));
  }
  auto awaited2 = _forget();
  co_await std::move(awaited2);
}

}  // namespace qk
