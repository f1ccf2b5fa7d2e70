/*
 * Fetches one page of history over the connection and hands it out as typed rows. The public
 * methods differ in the kind they ask for and the row list they read; each passes a Query to
 * retrying, which calls ask once per attempt, and pageOf then converts the answer. Failures leave
 * as HistoryException, and the rate-limited kind alone is tried again. The coroutines hold the
 * connection through a QPointer, because it can be destroyed while they are suspended.
 */
#include "history_api.h"

#include <QPointer>
#include <qcoro/qcorosignal.h>

#include "core/clock.h"
#include "core/connection/async_limit.h"
#include "core/connection/connection.h"
#include "core/connection/request_answer.h"
#include "core/uuid.h"
#include "core/wire/wire_enum.h"

namespace qk {

// The initial name also covers a value outside the enum, which matches no case.
QString historyFailureName(HistoryFailure failure) {
  const char* name = "unavailable";
  switch (failure) {
    case HistoryFailure::offline: name = "offline"; break;
    case HistoryFailure::noAnswer: name = "noAnswer"; break;
    case HistoryFailure::rateLimited: name = "rateLimited"; break;
    case HistoryFailure::unavailable: name = "unavailable"; break;
  }
  return QStringLiteral("HistoryFailure.") + QLatin1String(name);
}

HistoryException::HistoryException(HistoryFailure failure)
    : std::runtime_error(("HistoryException(" + historyFailureName(failure) + ")").toStdString()),
      _failure(failure) {}

namespace {

using Query = ConnectionHistoryApi::Query;

// Suspends the caller until the timer fires. The timer lives in the coroutine frame, so it goes
// away with it, and the clock is used only before the suspension.
QCoro::Task<void> pause(Clock& clock, std::chrono::milliseconds delay) {
  auto signal = std::make_shared<AsyncSignal>();
  std::unique_ptr<Timer> timer = clock.createTimer();
  QObject::connect(timer.get(), &Timer::timeout, signal.get(), [signal] { signal->fire(); });
  timer->start(delay);
  co_await qCoro(signal.get(), &AsyncSignal::fired);
}

// One attempt with its own request id.
QCoro::Task<v0::HistoryPage> ask(QPointer<Connection> connection, HistoryApiSettings settings, Query q) {
  if (!connection) throw HistoryException(HistoryFailure::offline);
  const std::string id = (settings.newId ? settings.newId() : newUuidV4()).toStdString();
  v0::ClientMessage command;
  v0::HistoryRequest* r = command.mutable_history_request();
  r->set_request_id(id);
  r->set_kind(q.kind);
  r->set_from_us(q.fromUs);
  r->set_to_us(q.toUs);
  r->set_symbol(q.symbol.toStdString());
  r->set_cursor(q.cursor.toStdString());
  r->set_limit(q.limit);
  // Named first: g++ 12 destroys temporaries of a co_await expression twice.
  auto request = requestAnswer(*connection, std::move(command),
                               [id](const v0::ServerMessage& m) {
                                 // The id ties the page to this attempt, so a late page for an
                                 // earlier attempt or for a parallel request is not taken as the
                                 // answer.
                                 return m.has_history_page() && m.history_page().request_id() == id;
                               },
                               settings.timeout);
  const RequestAnswer answer = co_await std::move(request);
  switch (answer.outcome) {
    case RequestAnswer::Outcome::offline: throw HistoryException(HistoryFailure::offline);
    case RequestAnswer::Outcome::noAnswer: throw HistoryException(HistoryFailure::noAnswer);
    case RequestAnswer::Outcome::error:
      // An error code this build does not know reads as the zero member and so ends up as
      // unavailable, which is not retried.
      throw HistoryException(knownOrZero(answer.error()->code()) == v0::ERROR_CODE_RATE_LIMITED
                                 ? HistoryFailure::rateLimited
                                 : HistoryFailure::unavailable);
    case RequestAnswer::Outcome::answered: break;
  }
  co_return answer.message->history_page();
}

// Repeats a rate-limited attempt up to `retries` times, `retryDelay` apart.
QCoro::Task<v0::HistoryPage> retrying(QPointer<Connection> connection, HistoryApiSettings settings, Query q) {
  // The first attempt is not a repetition: with retries at 6 there are up to 7 attempts and 6
  // pauses, 1.5 s of waiting at 250 ms each, besides the time the attempts take.
  for (int repetitions = 0;; ++repetitions) {
    try {
      auto attempt = ask(connection, settings, q);
      co_return co_await std::move(attempt);
    } catch (const HistoryException& e) {
      // Rethrows the original exception, so the caller sees the last attempt's failure. The pause
      // comes after the handler because co_await is not allowed inside a catch block.
      if (e.failure() != HistoryFailure::rateLimited || repetitions >= settings.retries) throw;
    }
    // The connection may have gone during the attempt, and its clock is needed next.
    if (!connection) throw HistoryException(HistoryFailure::offline);
    auto waiting = pause(connection->clock(), settings.retryDelay);
    co_await std::move(waiting);
  }
}

// Copies the rows out of the protobuf page, so the result does not depend on the page's lifetime.
// Totals the gateway left out stay at their defaults.
template <typename Row>
HistoryPageOf<Row> pageOf(const v0::HistoryPage& page, const google::protobuf::RepeatedPtrField<Row>& rows) {
  HistoryPageOf<Row> out;
  out.rows = std::make_shared<const std::vector<Row>>(rows.begin(), rows.end());
  out.nextCursor = QString::fromStdString(page.next_cursor());
  if (page.has_totals()) out.totals = page.totals();
  return out;
}

}  // namespace

// The connection is kept as a plain pointer, so it must still exist whenever a method is called;
// from then on the QPointer in retrying tracks it.
ConnectionHistoryApi::ConnectionHistoryApi(Connection& connection, HistoryApiSettings settings)
    : _connection(&connection), _settings(std::move(settings)) {}

QCoro::Task<DealsPage> ConnectionHistoryApi::deals(int64_t fromUs, int64_t toUs, QString symbol, QString cursor,
                                                   uint32_t limit) {
  // The query and settings are passed by value and so live in the coroutine's own frame across its
  // suspensions.
  auto q = retrying(_connection, _settings, {v0::HistoryRequest::KIND_DEALS, fromUs, toUs, symbol, cursor, limit});
  const v0::HistoryPage page = co_await std::move(q);
  co_return pageOf<v0::DealRow>(page, page.deals());
}

QCoro::Task<PositionsPage> ConnectionHistoryApi::positions(int64_t fromUs, int64_t toUs, QString symbol,
                                                           QString cursor, uint32_t limit) {
  auto q =
      retrying(_connection, _settings, {v0::HistoryRequest::KIND_POSITIONS, fromUs, toUs, symbol, cursor, limit});
  const v0::HistoryPage page = co_await std::move(q);
  co_return pageOf<v0::PositionRow>(page, page.positions());
}

QCoro::Task<MoneyPage> ConnectionHistoryApi::money(int64_t fromUs, int64_t toUs, QString cursor, uint32_t limit) {
  auto q = retrying(_connection, _settings, {v0::HistoryRequest::KIND_MONEY, fromUs, toUs, QString(), cursor, limit});
  const v0::HistoryPage page = co_await std::move(q);
  co_return pageOf<v0::LedgerRow>(page, page.ledger());
}

}  // namespace qk
