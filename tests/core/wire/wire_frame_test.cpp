/*
 * Checks encodeFrame and the two decoders, decodeServerFrame and decodeClientMessage. Envelopes
 * are encoded, decoded with the schema of their direction and compared; malformed bytes and text
 * frames must come back as a result whose ok() is false. An empty frame is the edge case that
 * still succeeds.
 */
#include <gtest/gtest.h>

#include "core/proto/wire_bytes.h"
#include "core/wire/server_message_body.h"
#include "core/wire/wire_frame.h"

namespace qk {
namespace {

using test::hex;
using test::wireBytes;

TEST(WireFrame, ServerEnvelopeRoundTripsThroughOneBinaryFrame) {
  v0::ServerMessage m;
  m.set_seq(12);
  m.mutable_tick()->set_symbol("EURUSD");
  m.mutable_tick()->set_bid(-123456);
  const QByteArray frame = encodeFrame(m);
  // 62 is field 12, length-delimited, and 0C its length: 8 bytes for the symbol and 4 for the bid.
  // The bid is zigzag encoded: -123456 becomes 246911, written FF 88 0F.
  EXPECT_EQ(hex(frame), hex(wireBytes("08 0C 62 0C 0A 06 'EURUSD' 10 FF 88 0F")));

  const auto decoded = decodeServerFrame(frame);
  ASSERT_TRUE(decoded.ok()) << decoded.error().toStdString();
  EXPECT_TRUE(decoded.error().isEmpty());
  EXPECT_EQ(decoded.envelope().seq(), 12u);
  EXPECT_EQ(whichBody(decoded.envelope()), ServerMessage_Body::tick);
  EXPECT_EQ(decoded.envelope().tick().bid(), -123456);
}

TEST(WireFrame, StoredClientEnvelopeDecodesWithTheClientSchema) {
  v0::ClientMessage m;
  m.set_client_seq(7);
  auto* close = m.mutable_close_position();
  close->set_client_order_id("0190a0b1-0000-7000-8000-000000000001");
  close->set_position_id(12);
  close->set_volume(0);  // whole position
  close->set_expected_volume(5000);
  const QByteArray stored = encodeFrame(m);

  const auto decoded = decodeClientMessage(stored);
  ASSERT_TRUE(decoded.ok());
  ASSERT_TRUE(decoded.envelope().has_close_position());
  EXPECT_EQ(decoded.envelope().client_seq(), 7u);
  EXPECT_EQ(decoded.envelope().close_position().volume(), 0);
  EXPECT_EQ(decoded.envelope().close_position().expected_volume(), 5000);
  // Encoding again must give the stored bytes, so decoding lost or changed nothing.
  EXPECT_EQ(encodeFrame(decoded.envelope()), stored);
}

TEST(WireFrame, TextFrameIsAnErrorWhateverItHolds) {
  v0::ServerMessage m;
  m.set_seq(1);
  // The payload is a valid binary envelope, so the frame kind alone causes the refusal.
  const auto decoded = decodeServerFrame(encodeFrame(m), FrameKind::text);
  EXPECT_FALSE(decoded.ok());
  EXPECT_EQ(decoded.error(), "text frame from the gateway");
}

TEST(WireFrame, UndecodableBytesAreAFailureValue) {
  struct Case {
    const char* why;
    const char* bytes;
  };
  // The bytes break the wire format itself, so both schemas must refuse them. In the first row, 62
  // 05 promises five bytes and one follows; in the second, the tenth varint byte still has its
  // continuation bit set.
  const Case cases[] = {
      {"length beyond the end", "08 01 62 05 0A"},
      {"varint never ends", "08 FF FF FF FF FF FF FF FF FF FF"},
      {"field number 0", "00 01"},
      {"end-group without start", "0C"},
      {"invalid UTF-8 in a string", "62 03 0A 01 FF"},
      {"garbage inside a body", "62 02 FF FF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const auto server = decodeServerFrame(wireBytes(c.bytes));
    EXPECT_FALSE(server.ok());
    EXPECT_FALSE(server.error().isEmpty());
    const auto client = decodeClientMessage(wireBytes(c.bytes));
    EXPECT_FALSE(client.ok());
  }
}

TEST(WireFrame, EmptyBinaryFrameIsAnEnvelopeWithSeqZero) {
  // Nothing to decode is still a valid envelope; its seq 0 fails the
  // sequence check downstream.
  const auto decoded = decodeServerFrame(QByteArray());
  // Zero bytes parse as a message with all fields at their defaults.
  ASSERT_TRUE(decoded.ok());
  EXPECT_EQ(decoded.envelope().seq(), 0u);
  EXPECT_EQ(whichBody(decoded.envelope()), ServerMessage_Body::notSet);
}

}  // namespace
}  // namespace qk
