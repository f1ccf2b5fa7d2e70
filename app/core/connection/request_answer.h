#pragma once

// The one request-answer pattern over the session. Every request adapter
// (statements, devices, withdrawals, history, alerts, ...) goes through
// requestAnswer():
//
//   v0::ClientMessage m;
//   m.mutable_statement_fetch()->set_id(id);
//   RequestAnswer a = co_await requestAnswer(connection, std::move(m),
//       [&](const v0::ServerMessage& s) { return s.has_statement() && s.statement().id() == id; });
//   if (!a.answered()) throw StatementsError(a.failureKind());   // offline, noAnswer, refused, unavailable
//   use(a.message->statement());
//
// For commands answered by RequestResult, make a fresh id with newUuidV4(),
// put it in the command and pass answeredByRequestId(id). A feature with
// codes of its own reads a.error()->code() before falling back to
// failureKind(). The listener is attached before sending and removed in
// every case; only the first matching message counts. A disposed connection
// ends the requests still waiting as noAnswer.

#include <chrono>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

#include "core/connection/connection.h"

namespace qk {

inline constexpr std::chrono::milliseconds kRequestLimit{10000};

enum class RequestFailureKind { offline, noAnswer, refused, unavailable };

struct RequestAnswer {
  enum class Outcome {
    answered,  // the expected answer arrived: message
    error,     // an Error with our refClientSeq arrived: message
    offline,   // nothing was sent
    noAnswer,  // the time limit passed
  };
  Outcome outcome = Outcome::offline;
  ServerMessagePtr message;
  std::optional<uint64_t> clientSeq;

  bool answered() const { return outcome == Outcome::answered; }
  // The Error body, or null.
  const v0::Error* error() const { return outcome == Outcome::error ? &message->error() : nullptr; }
  // The general failure kind: an Error with ERROR_CODE_BAD_REQUEST is
  // refused, any other code unavailable. Meaningless when answered().
  RequestFailureKind failureKind() const;
};

using AnswerTest = std::function<bool(const v0::ServerMessage&)>;

// A RequestResult echoing this client request id.
AnswerTest answeredByRequestId(const QString& clientRequestId);

// Sends `command` through the connection and waits for its answer (see above).
QCoro::Task<RequestAnswer> requestAnswer(Connection& connection, v0::ClientMessage command,
                                         AnswerTest isAnswer,
                                         std::chrono::milliseconds limit = kRequestLimit);

// Ends every request still waiting on `channel` as noAnswer. The connection
// calls it once disposed: nothing will answer them any more, and a wait
// must not outlive its session. The waiting coroutines resume on a later
// turn of the event loop.
void endRequestWaits(const MessageChannel& channel);

}  // namespace qk
