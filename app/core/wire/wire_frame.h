#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <utility>

#include "qk/v0/envelope.pb.h"

namespace qk {

// The error a text frame from the gateway turns into; only binary frames
// carry envelopes.
inline constexpr char kTextFrameError[] = "text frame from the gateway";

// Kind of a received WebSocket frame.
enum class FrameKind { binary, text };

// Outcome of decoding one frame: the envelope, or why there is none.
template <typename Envelope>
class Decoded {
 public:
  static Decoded success(Envelope envelope) {
    Decoded d;
    d._envelope.emplace(std::move(envelope));
    return d;
  }
  static Decoded failure(QString error) {
    Decoded d;
    d._error = std::move(error);
    return d;
  }

  bool ok() const { return _envelope.has_value(); }
  explicit operator bool() const { return ok(); }
  // Valid only when ok().
  const Envelope& envelope() const& { return *_envelope; }
  Envelope&& envelope() && { return std::move(*_envelope); }
  // Empty when ok().
  const QString& error() const { return _error; }

 private:
  Decoded() = default;
  std::optional<Envelope> _envelope;
  QString _error;
};

// One binary frame holds exactly one encoded envelope and nothing else.
QByteArray encodeFrame(const v0::ClientMessage& envelope);
QByteArray encodeFrame(const v0::ServerMessage& envelope);

// A frame from the gateway, decoded with the gateway-to-terminal schema.
// Text frames are refused with kTextFrameError. Safe to call off the UI
// thread.
Decoded<v0::ServerMessage> decodeServerFrame(const QByteArray& bytes,
                                             FrameKind kind = FrameKind::binary);

// Client envelope bytes (stored by the order outbox, or received by a
// peer), decoded with the terminal-to-gateway schema.
Decoded<v0::ClientMessage> decodeClientMessage(const QByteArray& bytes);

}  // namespace qk
