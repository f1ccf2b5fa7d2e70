/*
 * Opens a socket for a single request, sends one frame and waits until an answer, a failure, the
 * socket's end or the time limit settles the outcome. The socket's signals, the timer and the
 * opening coroutine all report to Exchange::finish, where the first one wins. The waiting
 * coroutine is then woken and returns that outcome.
 */
#include "account/signup/one_off_exchange.h"

#include <QPointer>
#include <exception>

#include "core/clock.h"
#include "core/connection/async_limit.h"
#include "core/wire/wire_frame.h"

namespace qk {

namespace {

struct Exchange {
  OneOffOutcome outcome;
  bool done = false;
  std::unique_ptr<WireSocket> socket;
  std::function<bool(const v0::ServerMessage&)> isAnswer;
  AsyncSignal signal;

  void finish(OneOffOutcome::Kind kind, QString error = {}, std::optional<v0::ServerMessage> message = {}) {
    // Late events, such as a timeout after an answer, must not overwrite an outcome already handed
    // over.
    if (done) return;
    done = true;
    outcome.kind = kind;
    outcome.error = std::move(error);
    outcome.message = std::move(message);
    if (socket) {
      // Cutting the signals first keeps close() from reporting back into this exchange.
      socket->disconnect();
      socket->close();
      // It may be inside one of its own signals.
      socket.release()->deleteLater();
    }
    // Fired last, because the waiting coroutine may resume and move the outcome out.
    signal.fire();
  }

  void onFrame(const QByteArray& frame) {
    if (done) return;
    auto decoded = decodeServerFrame(frame);
    if (!decoded) {
      finish(OneOffOutcome::Kind::failed, decoded.error());
      return;
    }
    const v0::ServerMessage& m = decoded.envelope();
    // A server error ends the exchange whatever isAnswer says. Other messages are ignored and the
    // wait goes on under the same limit.
    if (m.has_error() || isAnswer(m)) finish(OneOffOutcome::Kind::answered, {}, std::move(decoded).envelope());
  }
};

// Shares ownership of the exchange, since opening may outlast the limit and the coroutine that
// waits on it.
QCoro::Task<> openAndSend(SocketOpener open, std::shared_ptr<Exchange> ex, QByteArray frame) {
  std::unique_ptr<WireSocket> socket;
  try {
    auto opening = open();
    socket = co_await std::move(opening);
  } catch (const ServerNotVerified& e) {
    // Set before finish, which wakes the reader of the outcome.
    ex->outcome.notVerifiedMessage = e.message();
    ex->finish(OneOffOutcome::Kind::notVerified, e.toString());
    co_return;
  } catch (const SocketOpenError& e) {
    ex->finish(OneOffOutcome::Kind::failed, e.message());
    co_return;
  } catch (const std::exception& e) {
    ex->finish(OneOffOutcome::Kind::failed, QString::fromUtf8(e.what()));
    co_return;
  }
  if (!socket) {
    ex->finish(OneOffOutcome::Kind::failed, QStringLiteral("no socket"));
    co_return;
  }
  if (ex->done) {
    // Opened after the limit: nobody waits for it.
    socket->close();
    co_return;
  }
  ex->socket = std::move(socket);
  WireSocket* s = ex->socket.get();
  // A raw pointer avoids a cycle: the exchange owns the socket, whose connections would otherwise
  // own the exchange.
  Exchange* raw = ex.get();
  QObject::connect(s, &WireSocket::frameReceived, s, [raw](const QByteArray& f) { raw->onFrame(f); });
  QObject::connect(s, &WireSocket::failed, s, [raw](const QString& e) { raw->finish(OneOffOutcome::Kind::failed, e); });
  QObject::connect(s, &WireSocket::ended, s, [raw] { raw->finish(OneOffOutcome::Kind::closed); });
  // The handlers are connected before anything is sent or read, so no signal is missed. Should
  // sending fail at once, finish only schedules the deletion, so the pointer is still valid for
  // the next call.
  s->send(frame);
  s->startReading();
}

}  // namespace

QCoro::Task<OneOffOutcome> oneOffExchange(SocketOpener open, Clock& clock, std::chrono::milliseconds limit,
                                          v0::ClientMessage envelope,
                                          std::function<bool(const v0::ServerMessage&)> isAnswer) {
  auto ex = std::make_shared<Exchange>();
  ex->isAnswer = std::move(isAnswer);
  std::unique_ptr<Timer> timer = clock.createTimer();
  QObject::connect(timer.get(), &Timer::timeout, &ex->signal,
                   [raw = ex.get()] { raw->finish(OneOffOutcome::Kind::timedOut, QStringLiteral("no answer in time")); });
  // Started before opening, so one limit covers both connecting and waiting for the answer.
  timer->start(limit);
  openAndSend(std::move(open), ex, encodeFrame(envelope));
  // If the exchange settled during the call above, the signal has already fired and waiting for it
  // would never end.
  if (!ex->done) co_await qCoro(&ex->signal, &AsyncSignal::fired);
  timer->stop();
  co_return std::move(ex->outcome);
}

}  // namespace qk
