/*
 * Sends a command and suspends the caller until a matching message, the time limit, an exception
 * or the end of the channel settles the wait. One shared AnswerWait links the listener, the timer
 * and endRequestWaits: whichever comes first sets done, fills in the outcome and fires the signal,
 * and the others then do nothing. A list of weak references lets endRequestWaits find the waits of
 * one channel.
 */
#include "core/connection/request_answer.h"

#include <QPointer>
#include <memory>
#include <vector>
#include <qcoro/qcorosignal.h>

#include "core/clock.h"
#include "core/connection/async_limit.h"
#include "core/wire/wire_enum.h"

namespace qk {

RequestFailureKind RequestAnswer::failureKind() const {
  switch (outcome) {
    case Outcome::offline: return RequestFailureKind::offline;
    case Outcome::noAnswer: return RequestFailureKind::noAnswer;
    case Outcome::error:
      // Reads message unchecked, so whoever sets the error outcome must set message too.
      return knownOrZero(message->error().code()) == v0::ERROR_CODE_BAD_REQUEST ? RequestFailureKind::refused
                                                                                 : RequestFailureKind::unavailable;
    case Outcome::answered: break;
  }
  return RequestFailureKind::unavailable;
}

AnswerTest answeredByRequestId(const QString& clientRequestId) {
  return [id = clientRequestId.toStdString()](const v0::ServerMessage& m) {
    return m.has_request_result() && m.request_result().client_request_id() == id;
  };
}

namespace {

struct AnswerWait {
  AsyncSignal signal;
  RequestAnswer answer;
  bool done = false;
  std::optional<uint64_t> seq;
};

// The requests waiting for an answer, with the channel each listens to. All
// on the UI thread.
struct Waiting {
  // Compared by address only and never dereferenced, so it may outlive the channel.
  const MessageChannel* channel;
  std::weak_ptr<AnswerWait> wait;
};
std::vector<Waiting>& waiting() {
  static std::vector<Waiting> list;
  return list;
}

void stopWaiting(const AnswerWait* wait) {
  std::erase_if(waiting(), [wait](const Waiting& w) {
    const auto locked = w.wait.lock();
    // Entries whose wait is already gone are swept out as well.
    return !locked || locked.get() == wait;
  });
}

}  // namespace

void endRequestWaits(const MessageChannel& channel) {
  // Collected first because a resumed request erases its entry from waiting(), which must not
  // happen during the loop over it. The strong references also keep each wait alive while it is
  // fired.
  std::vector<std::shared_ptr<AnswerWait>> ending;
  for (const Waiting& w : waiting()) {
    if (w.channel != &channel) continue;
    if (auto locked = w.wait.lock()) ending.push_back(std::move(locked));
  }
  for (const auto& wait : ending) {
    if (wait->done) continue;
    wait->done = true;
    wait->answer.outcome = RequestAnswer::Outcome::noAnswer;
    // The waiting coroutine resumes on a later turn of the event loop,
    // after whoever ends the waits is done.
    wait->signal.fire();
  }
}

QCoro::Task<RequestAnswer> requestAnswer(Connection& connection, v0::ClientMessage command,
                                         AnswerTest isAnswer, std::chrono::milliseconds limit) {
  auto state = std::make_shared<AnswerWait>();
  // Listen before sending so that no answer can be missed.
  // The connection may be gone when the wait ends.
  const QPointer<MessageChannel> channel = &connection.messages();
  const MessageChannel::ListenerId listening = channel->listen(
      &state->signal, [state, isAnswer](const ServerMessagePtr& m) {
        // Until sendCommand has returned a sequence number nothing can match; after the first
        // match later messages are ignored.
        if (state->done || !state->seq) return;
        // Tested before isAnswer, so an error for this command wins even if the caller's test
        // would accept it.
        if (m->has_error() && m->error().ref_client_seq() == *state->seq) {
          state->answer.outcome = RequestAnswer::Outcome::error;
        } else if (isAnswer && isAnswer(*m)) {
          state->answer.outcome = RequestAnswer::Outcome::answered;
        } else {
          return;
        }
        state->answer.message = m;
        state->done = true;
        state->signal.fire();
      });
  RequestAnswer result;
  try {
    state->seq = connection.sendCommand(command);
    state->answer.clientSeq = state->seq;
    if (!state->seq) {
      // The wait is not in the list yet, so the listener is all there is to undo.
      if (channel) channel->unlisten(listening);
      result.outcome = RequestAnswer::Outcome::offline;
      co_return result;
    }
    // A disposed connection answers nothing more: it ends this wait.
    waiting().push_back({channel.data(), state});
    std::unique_ptr<Timer> timer = connection.clock().createTimer();
    QObject::connect(timer.get(), &Timer::timeout, &state->signal, [state] {
      if (state->done) return;
      state->done = true;
      state->answer.outcome = RequestAnswer::Outcome::noAnswer;
      state->signal.fire();
    });
    timer->start(limit);
    // A signal fired before the await would go unnoticed, hence the look at done.
    if (!state->done) co_await qCoro(&state->signal, &AsyncSignal::fired);
    timer->stop();
  } catch (...) {
    // An exception from sending or waiting reaches the caller as an outcome, not as a throw.
    state->answer.outcome = RequestAnswer::Outcome::noAnswer;
  }
  stopWaiting(state.get());
  // The channel may have been destroyed during the wait; the QPointer is then null.
  if (channel) channel->unlisten(listening);
  co_return std::move(state->answer);
}

}  // namespace qk
