/*
 * Checks that whichBody reports which member of the body oneof a ServerMessage holds, and that
 * toString gives its printable name. One test walks the oneof by reflection; the others build
 * envelopes with setters or from raw bytes, covering no body, a replaced body and numbers that
 * depend on direction.
 */
#include <gtest/gtest.h>

#include <google/protobuf/descriptor.h>

#include <set>

#include "core/proto/wire_bytes.h"
#include "core/wire/server_message_body.h"

namespace qk {
namespace {

using google::protobuf::FieldDescriptor;

TEST(ServerMessageBody, EveryBodyMemberMapsToItsKindAndName) {
  const auto* oneof = v0::ServerMessage::descriptor()->FindOneofByName("body");
  ASSERT_NE(oneof, nullptr);
  std::set<int> seen;
  for (int i = 0; i < oneof->field_count(); ++i) {
    const FieldDescriptor* f = oneof->field(i);
    SCOPED_TRACE(f->name());
    v0::ServerMessage m;
    m.set_seq(1);
    m.GetReflection()->MutableMessage(&m, f);  // sets the member, empty
    const ServerMessage_Body body = whichBody(m);
    // The enum value is the field number itself, so no separate table of numbers is needed here.
    EXPECT_EQ(int(body), f->number());
    EXPECT_EQ(toString(body).toStdString(), "ServerMessage_Body." + f->json_name());
    seen.insert(int(body));
  }
  // The loop follows whatever the schema holds, so only this fixed number notices a member added
  // or removed.
  EXPECT_EQ(seen.size(), 39u);
  EXPECT_EQ(seen.count(0), 0u);
}

TEST(ServerMessageBody, NoBodyIsNotSetAndKeepsItsSeq) {
  v0::ServerMessage m;
  ASSERT_TRUE(m.ParseFromString(test::wireBytes("08 2A").toStdString()));
  EXPECT_EQ(m.seq(), 42u);
  EXPECT_EQ(whichBody(m), ServerMessage_Body::notSet);
  EXPECT_EQ(toString(ServerMessage_Body::notSet), "ServerMessage_Body.notSet");
  EXPECT_EQ(toString(ServerMessage_Body::tick), "ServerMessage_Body.tick");
}

TEST(ServerMessageBody, SettingAMemberReplacesThePreviousOne) {
  v0::ServerMessage m;
  m.mutable_tick()->set_symbol("EURUSD");
  m.mutable_error()->set_ref_client_seq(7);
  EXPECT_EQ(whichBody(m), ServerMessage_Body::error);
  EXPECT_FALSE(m.has_tick());
}

TEST(ServerMessageBody, ClientOnlyNumbersAreNotServerBodies) {
  // 63 is withdrawalListRequest upstream; downstream it is no member, so
  // the envelope has no body and the field is kept as unknown.
  v0::ServerMessage m;
  // FA 03 is the varint 506 = 63 * 8 + 2: field 63, length-delimited, with 00 as its length. BA 03
  // and C2 03 below give 55 and 56 the same way.
  ASSERT_TRUE(m.ParseFromString(test::wireBytes("08 03 FA 03 00").toStdString()));
  EXPECT_EQ(whichBody(m), ServerMessage_Body::notSet);
  EXPECT_EQ(m.seq(), 3u);
  EXPECT_EQ(m.GetReflection()->GetUnknownFields(m).field_count(), 1);

  // 55 and 56 exist both ways with different meanings.
  ASSERT_TRUE(m.ParseFromString(test::wireBytes("08 04 BA 03 00").toStdString()));
  EXPECT_EQ(whichBody(m), ServerMessage_Body::logoutAck);
  ASSERT_TRUE(m.ParseFromString(test::wireBytes("08 05 C2 03 00").toStdString()));
  EXPECT_EQ(whichBody(m), ServerMessage_Body::sessionRenewed);
}

}  // namespace
}  // namespace qk
