#pragma once

// One request over a socket of its own, before anyone has signed in: open a
// pinned socket, send one envelope, take the first answer or error, close.

#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

#include "core/connection/wire_socket.h"
#include "qk/v0/envelope.pb.h"

namespace qk {

class Clock;

struct OneOffOutcome {
  enum class Kind {
    answered,     // message carries an answer body or an error
    closed,       // the frames ended first
    timedOut,     // the limit passed first
    notVerified,  // the opener raised ServerNotVerified (error holds its text)
    failed,       // any other failure (error holds its text)
  };
  Kind kind = Kind::failed;
  std::optional<v0::ServerMessage> message;
  QString error;            // the failure's text
  QString notVerifiedMessage;  // ServerNotVerified's own message
};

// `isAnswer` picks the answer bodies; an error message always ends the
// reading. The first such message counts, unmatched by id. The socket is
// closed (code 1000) in every outcome; one that opens after the limit is
// closed at once and unused.
QCoro::Task<OneOffOutcome> oneOffExchange(SocketOpener open, Clock& clock, std::chrono::milliseconds limit,
                                          v0::ClientMessage envelope,
                                          std::function<bool(const v0::ServerMessage&)> isAnswer);

}  // namespace qk
