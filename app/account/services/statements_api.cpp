/*
 * Turns requests for the statement list and for single statements into messages on a connection,
 * and the answers into plain Qt types. Both calls take one path: build the message, wait in
 * requestAnswer with a predicate that picks the answer, let throwUnanswered raise a failure, then
 * convert the payload. Callers get either a complete value or an exception.
 */
#include "account/services/statements_api.h"

#include "core/connection/request_answer.h"

namespace qk {

namespace {

// Gives each transport failure its StatementsFailure and returns quietly for an answered request;
// list and fetch call it before they read answer.message.
void throwUnanswered(const RequestAnswer& answer) {
  if (answer.answered()) return;
  switch (answer.failureKind()) {
    case RequestFailureKind::offline: throw StatementsException(StatementsFailure::offline);
    case RequestFailureKind::noAnswer: throw StatementsException(StatementsFailure::noAnswer);
    case RequestFailureKind::refused: throw StatementsException(StatementsFailure::refused);
    case RequestFailureKind::unavailable: throw StatementsException(StatementsFailure::unavailable);
  }
}

}  // namespace

QString statementsFailureName(StatementsFailure failure) {
  switch (failure) {
    case StatementsFailure::offline: return QStringLiteral("offline");
    case StatementsFailure::noAnswer: return QStringLiteral("noAnswer");
    case StatementsFailure::refused: return QStringLiteral("refused");
    // Leaves the switch so that this kind and a value outside the enum share the final return.
    case StatementsFailure::unavailable: break;
  }
  return QStringLiteral("unavailable");
}

StatementsException::StatementsException(StatementsFailure failure)
    : std::runtime_error(("StatementsException(" + statementsFailureName(failure) + ")").toStdString()),
      _failure(failure) {}

QCoro::Task<StatementsPage> ConnectionStatementsApi::list(QString cursor) {
  v0::ClientMessage command;
  command.mutable_statement_list_request()->set_before_cursor(cursor.toStdString());
  // The list answer carries no request id: the first one counts.
  auto awaited1 = requestAnswer(
      _connection, std::move(command), [](const v0::ServerMessage& m) { return m.has_statement_list(); }, _limit);
  const RequestAnswer answer = co_await std::move(awaited1);
  throwUnanswered(answer);
  const v0::StatementList& list = answer.message->statement_list();
  StatementsPage page;
  for (const v0::StatementInfo& info : list.items())
    page.items << StatementEntry{info.id(), QString::fromStdString(info.period_kind()),
                                 QString::fromStdString(info.period_start()),
                                 QString::fromStdString(info.period_end())};
  page.nextCursor = QString::fromStdString(list.next_cursor());
  co_return page;
}

QCoro::Task<QString> ConnectionStatementsApi::fetch(uint64_t id) {
  v0::ClientMessage command;
  command.mutable_statement_fetch()->set_id(id);
  // Only the statement with the asked id ends the wait, so the answer to another fetch running at
  // the same time is not taken for this one.
  auto awaited2 = requestAnswer(
      _connection, std::move(command),
      [id](const v0::ServerMessage& m) { return m.has_statement() && m.statement().id() == id; }, _limit);
  const RequestAnswer answer = co_await std::move(awaited2);
  throwUnanswered(answer);
  const std::string& html = answer.message->statement().html();
  // An answer without a document counts as a failure, so a fetch that returns has some text.
  if (html.empty()) throw StatementsException(StatementsFailure::unavailable);
  co_return QString::fromStdString(html);
}

}  // namespace qk
