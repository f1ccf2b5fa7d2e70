/*
 * Sends alert requests over the connection as coroutines and turns what comes back into a result
 * or a typed exception. The public create, deleteAlert and list run a single attempt, which goes
 * through _ask, and repeat it once after a pause if it was rate limited. _ask registers a Wait in
 * the shared set, and either the answer or close() wakes it. After a suspension the code checks a
 * life token before it touches the object again, because close() or the destructor may have run
 * meanwhile.
 */
#include "alerts/alerts_api.h"

#include <qcoro/qcorosignal.h>

#include "core/clock.h"
#include "core/connection/async_limit.h"
#include "core/connection/connection.h"
#include "core/uuid.h"
#include "core/wire/wire_enum.h"

namespace qk {

// The switch has no default, so a compiler can warn about an enumerator without a case; the return
// after it covers a value outside the enum.
QString alertsFailureName(AlertsFailure failure) {
  switch (failure) {
    case AlertsFailure::offline: return QStringLiteral("offline");
    case AlertsFailure::noAnswer: return QStringLiteral("noAnswer");
    case AlertsFailure::rateLimited: return QStringLiteral("rateLimited");
    case AlertsFailure::limitReached: return QStringLiteral("limitReached");
    case AlertsFailure::unknownSymbol: return QStringLiteral("unknownSymbol");
    case AlertsFailure::refused: return QStringLiteral("refused");
    case AlertsFailure::unavailable: return QStringLiteral("unavailable");
  }
  return QStringLiteral("unavailable");
}

AlertsException::AlertsException(AlertsFailure failure)
    : std::runtime_error(("AlertsException(" + alertsFailureName(failure) + ")").toStdString()), _failure(failure) {}

// The base is initialised before the members, so cause.what() is read before cause is moved away.
// The text nests, as in "ReplaceIncomplete(AlertsException(offline))".
ReplaceIncomplete::ReplaceIncomplete(v0::AlertInfo created, AlertsException cause)
    : std::runtime_error(std::string("ReplaceIncomplete(") + cause.what() + ")"),
      _created(std::move(created)),
      _cause(std::move(cause)) {}

// One request in flight. Shared by _ask, the helper coroutine and the set, so it lives until the
// last of them lets go; it ends with either an answer or closed set.
struct ConnectionAlertsApi::Wait {
  AsyncSignal signal;
  std::optional<RequestAnswer> answer;
  bool closed = false;
};

ConnectionAlertsApi::ConnectionAlertsApi(Connection& connection, std::function<QString()> newRequestId)
    : _connection(connection),
      _newRequestId(newRequestId ? std::move(newRequestId) : std::function<QString()>([] { return newUuidV4(); })),
      _waits(std::make_shared<std::set<std::shared_ptr<Wait>>>()) {}

ConnectionAlertsApi::~ConnectionAlertsApi() { close(); }

AlertsFailure ConnectionAlertsApi::_failureOf(const v0::Error& error) {
  switch (knownOrZero(error.code())) {
    case v0::ERROR_CODE_RATE_LIMITED: return AlertsFailure::rateLimited;
    case v0::ERROR_CODE_UNKNOWN_SYMBOL: return AlertsFailure::unknownSymbol;
    // The gateway has no separate code for a full account, so the message text decides: one that
    // starts with kLimitPrefix is limitReached, any other bad request is refused.
    case v0::ERROR_CODE_BAD_REQUEST:
      return QString::fromStdString(error.message()).startsWith(QLatin1String(kLimitPrefix))
                 ? AlertsFailure::limitReached
                 : AlertsFailure::refused;
    default: return AlertsFailure::unavailable;
  }
}

// Uses the object only up to the first suspension. After that it works on its own copies of wait
// and waits, so it can finish with offline even when close() was called from the destructor.
QCoro::Task<ServerMessagePtr> ConnectionAlertsApi::_ask(v0::ClientMessage envelope, AnswerTest matcher) {
  if (_life.ended()) throw AlertsException(AlertsFailure::offline);
  auto wait = std::make_shared<Wait>();
  auto waits = _waits;
  waits->insert(wait);
  // The request itself runs in the shared request helper; close() ends the
  // wait for it early.
  auto request = requestAnswer(_connection, std::move(envelope), std::move(matcher), kAnswerLimit);
  // The lambda captures nothing and takes its state as parameters, because parameters are copied
  // into the coroutine frame while captures would die with the temporary lambda.
  [](QCoro::Task<RequestAnswer> request, std::shared_ptr<Wait> w) -> QCoro::Task<void> {
    RequestAnswer answer;
    try {
      answer = co_await std::move(request);
    } catch (...) {
      // An exception from the helper counts as no answer; left uncaught, it would end this
      // detached coroutine without waking the waiter.
      answer.outcome = RequestAnswer::Outcome::noAnswer;
    }
    // close() has already woken the waiter, so a late answer is dropped. Otherwise the answer is
    // stored before the signal fires, since the woken coroutine reads it.
    if (w->closed) co_return;
    w->answer = std::move(answer);
    w->signal.fire();
  }(std::move(request), wait);
  // The request may have finished already without suspending; its signal would then have fired
  // before anyone listened, and waiting for it would never end.
  if (!wait->answer && !wait->closed) co_await qCoro(&wait->signal, &AsyncSignal::fired);
  waits->erase(wait);
  if (wait->closed || !wait->answer) throw AlertsException(AlertsFailure::offline);
  const RequestAnswer& a = *wait->answer;
  switch (a.outcome) {
    case RequestAnswer::Outcome::answered: co_return a.message;
    case RequestAnswer::Outcome::error: throw AlertsException(_failureOf(*a.error()));
    case RequestAnswer::Outcome::offline: throw AlertsException(AlertsFailure::offline);
    case RequestAnswer::Outcome::noAnswer: throw AlertsException(AlertsFailure::noAnswer);
  }
  throw AlertsException(AlertsFailure::unavailable);
}

QCoro::Task<void> ConnectionAlertsApi::_retryWait() {
  std::unique_ptr<Timer> timer = _connection.clock().createTimer();
  // The timer belongs to this coroutine's frame and keeps running if close() comes during the
  // pause; the callers check their token afterwards and send nothing.
  timer->start(kRetryWait);
  co_await qCoro(timer.get(), &Timer::timeout);
}

QCoro::Task<v0::AlertInfo> ConnectionAlertsApi::_createOnce(v0::ClientMessage envelope, std::string requestId) {
  // Named, not temporaries: g++ 12 destroys temporaries of a co_await expression twice.
  AnswerTest matcher = [requestId](const v0::ServerMessage& s) {
    // The answer is recognised by the request id echoed in the stored alert's spec, so alert
    // messages for other requests pass by.
    return s.has_alert_info() && s.alert_info().spec().client_request_id() == requestId;
  };
  auto asking = _ask(std::move(envelope), std::move(matcher));
  const ServerMessagePtr m = co_await std::move(asking);
  co_return m->alert_info();
}

QCoro::Task<v0::AlertInfo> ConnectionAlertsApi::create(v0::AlertSet spec) {
  const std::string requestId = _newRequestId().toStdString();
  v0::ClientMessage envelope;
  *envelope.mutable_alert_set() = std::move(spec);
  // Set after the spec is moved in, so the id and the email flag here override whatever the caller
  // had filled in.
  envelope.mutable_alert_set()->set_client_request_id(requestId);
  envelope.mutable_alert_set()->set_email(false);
  const QkLifeToken life = _life.token();
  try {
    // The envelope is passed as a copy because a second attempt may need it again.
    co_return co_await _createOnce(envelope, requestId);
  } catch (const AlertsException& e) {
    // The handler only filters, since co_await is not allowed inside a catch block; the retry
    // follows after it. A second rate limit goes to the caller.
    if (e.failure() != AlertsFailure::rateLimited) throw;
  }
  if (!life) throw AlertsException(AlertsFailure::offline);
  co_await _retryWait();
  if (!life) throw AlertsException(AlertsFailure::offline);
  co_return co_await _createOnce(envelope, requestId);
}

QCoro::Task<void> ConnectionAlertsApi::_deleteOnce(uint64_t alertId) {
  const QString requestId = _newRequestId();
  v0::ClientMessage envelope;
  envelope.mutable_alert_delete()->set_client_request_id(requestId.toStdString());
  envelope.mutable_alert_delete()->set_alert_id(alertId);
  AnswerTest matcher = answeredByRequestId(requestId);
  auto asking = _ask(std::move(envelope), std::move(matcher));
  const ServerMessagePtr m = co_await std::move(asking);
  // The gateway says it did not delete: the alert is still there.
  if (!m->request_result().ok()) throw AlertsException(AlertsFailure::unavailable);
}

QCoro::Task<void> ConnectionAlertsApi::deleteAlert(uint64_t alertId) {
  const QkLifeToken life = _life.token();
  try {
    co_await _deleteOnce(alertId);
    co_return;
  } catch (const AlertsException& e) {
    if (e.failure() != AlertsFailure::rateLimited) throw;
  }
  if (!life) throw AlertsException(AlertsFailure::offline);
  co_await _retryWait();
  if (!life) throw AlertsException(AlertsFailure::offline);
  co_await _deleteOnce(alertId);
}

QCoro::Task<QList<v0::AlertInfo>> ConnectionAlertsApi::_listOnce() {
  v0::ClientMessage envelope;
  // The mutable call alone marks the empty list request as present; without it the envelope would
  // carry no request.
  envelope.mutable_alert_list_request();
  // The request has no id to compare, so the matcher accepts any alert list.
  AnswerTest matcher = [](const v0::ServerMessage& s) { return s.has_alert_list(); };
  auto asking = _ask(std::move(envelope), std::move(matcher));
  const ServerMessagePtr m = co_await std::move(asking);
  QList<v0::AlertInfo> alerts;
  alerts.reserve(m->alert_list().alerts_size());
  for (const v0::AlertInfo& a : m->alert_list().alerts()) alerts.push_back(a);
  co_return alerts;
}

QCoro::Task<QList<v0::AlertInfo>> ConnectionAlertsApi::list() {
  const QkLifeToken life = _life.token();
  try {
    co_return co_await _listOnce();
  } catch (const AlertsException& e) {
    if (e.failure() != AlertsFailure::rateLimited) throw;
  }
  if (!life) throw AlertsException(AlertsFailure::offline);
  co_await _retryWait();
  if (!life) throw AlertsException(AlertsFailure::offline);
  co_return co_await _listOnce();
}

// The order keeps the account covered: when create fails, its exception passes through and the old
// alert has not been touched. Once the new alert exists, failures come as ReplaceIncomplete, which
// carries it to the caller.
QCoro::Task<v0::AlertInfo> ConnectionAlertsApi::replace(uint64_t oldAlertId, v0::AlertSet spec) {
  const QkLifeToken life = _life.token();
  v0::AlertInfo created = co_await create(std::move(spec));
  if (!life) throw ReplaceIncomplete(created, AlertsException(AlertsFailure::offline));
  try {
    co_await deleteAlert(oldAlertId);
  } catch (const AlertsException& e) {
    throw ReplaceIncomplete(created, e);
  }
  co_return created;
}

void ConnectionAlertsApi::close() {
  _life.end();
  // The set is emptied before any signal fires, because a woken _ask erases its own entry, which
  // would disturb a loop over the live set. Waits that already have an answer keep it.
  const auto waits = std::move(*_waits);
  _waits->clear();
  for (const auto& w : waits) {
    if (w->answer || w->closed) continue;
    w->closed = true;
    w->signal.fire();
  }
}

}  // namespace qk
