/*
 * Turns protobuf envelopes into the bytes of one binary frame and back. The public functions are
 * thin wrappers over two templates, encode and decode. A failed decode is returned as a value
 * naming the message type and the byte count, and a text frame is refused before any parsing.
 */
#include "core/wire/wire_frame.h"

#include <limits>

namespace qk {

namespace {

template <typename Envelope>
QByteArray encode(const Envelope& envelope) {
  // ByteSizeLong also caches the sizes that SerializeWithCachedSizesToArray relies on, so it must
  // run first.
  const size_t size = envelope.ByteSizeLong();
  QByteArray out(qsizetype(size), Qt::Uninitialized);
  envelope.SerializeWithCachedSizesToArray(reinterpret_cast<uint8_t*>(out.data()));
  return out;
}

template <typename Envelope>
Decoded<Envelope> decode(const QByteArray& bytes) {
  Envelope envelope;
  // ParseFromArray takes an int length; the check keeps the cast from truncating.
  if (bytes.size() > std::numeric_limits<int>::max() ||
      !envelope.ParseFromArray(bytes.constData(), int(bytes.size()))) {
    return Decoded<Envelope>::failure(
        QStringLiteral("cannot decode %1 from %2 bytes")
            .arg(QString::fromStdString(Envelope::descriptor()->full_name()))
            .arg(bytes.size()));
  }
  return Decoded<Envelope>::success(std::move(envelope));
}

}  // namespace

QByteArray encodeFrame(const v0::ClientMessage& envelope) { return encode(envelope); }

QByteArray encodeFrame(const v0::ServerMessage& envelope) { return encode(envelope); }

Decoded<v0::ServerMessage> decodeServerFrame(const QByteArray& bytes, FrameKind kind) {
  if (kind == FrameKind::text) {
    return Decoded<v0::ServerMessage>::failure(QString::fromLatin1(kTextFrameError));
  }
  return decode<v0::ServerMessage>(bytes);
}

Decoded<v0::ClientMessage> decodeClientMessage(const QByteArray& bytes) {
  return decode<v0::ClientMessage>(bytes);
}

}  // namespace qk
