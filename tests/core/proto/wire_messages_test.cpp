// Decoding rules of the wire messages that callers rely on: presence of
// message fields and of the few optional scalars, packed and unpacked
// repeated scalars, empty lists, fields left off the wire, unknown fields.

#include <google/protobuf/unknown_field_set.h>
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "core/proto/wire_bytes.h"
#include "qk/v0/envelope.pb.h"

namespace qk {
namespace {

using test::hex;
using test::wireBytes;

template <typename M>
M decode(const char* text) {
  const QByteArray bytes = wireBytes(text);
  M m;
  EXPECT_TRUE(m.ParseFromArray(bytes.constData(), int(bytes.size()))) << text;
  return m;
}

template <typename M>
QByteArray encode(const M& m) {
  return QByteArray::fromStdString(m.SerializeAsString());
}

// Top-level field numbers present in encoded bytes, in order.
std::vector<int> fieldNumbers(const QByteArray& bytes) {
  google::protobuf::UnknownFieldSet set;
  EXPECT_TRUE(set.ParseFromArray(bytes.constData(), int(bytes.size())));
  std::vector<int> numbers;
  for (int i = 0; i < set.field_count(); ++i) numbers.push_back(set.field(i).number());
  return numbers;
}

TEST(WireMessages, LoginForAFreshSignInLeavesEmptyFieldsOffTheWire) {
  v0::Login login;
  login.set_token("dev");
  login.set_device_id("d1");
  login.set_app_version("1.1.3");
  login.set_platform("macos");
  login.set_app_brand_id("demo");
  login.set_login("alice");
  login.set_password("pw");
  login.set_last_server_seq(0);
  login.set_session_token("");
  login.set_mfa_code("");
  login.set_refresh_token("");
  // No device key known: field 11 must not travel at all.
  EXPECT_EQ(fieldNumbers(encode(login)), (std::vector<int>{1, 2, 3, 4, 6, 7, 20}));
  EXPECT_TRUE(decode<v0::Login>("").device_key().empty());
}

TEST(WireMessages, LoginAckProfilePresence) {
  const auto mfaOnly = decode<v0::LoginAck>("40 01");  // 8 mfaRequired
  EXPECT_TRUE(mfaOnly.mfa_required());
  EXPECT_FALSE(mfaOnly.has_profile());
  EXPECT_EQ(mfaOnly.account_id(), 0u);
  EXPECT_EQ(mfaOnly.session_token(), "");

  const auto withEmptyProfile = decode<v0::LoginAck>("72 00");  // 14 profile {}
  ASSERT_TRUE(withEmptyProfile.has_profile());
  EXPECT_FALSE(withEmptyProfile.profile().is_demo());
  EXPECT_EQ(withEmptyProfile.profile().api_access(), v0::API_ACCESS_UNSPECIFIED);
  // Presence survives re-encoding.
  EXPECT_EQ(hex(encode(withEmptyProfile)), "72 00");
}

TEST(WireMessages, ExecutionReportWithoutStageTimes) {
  const auto r = decode<v0::ExecutionReport>("08 09 18 04");  // orderId 9, CANCELLED
  EXPECT_FALSE(r.has_ts());
  EXPECT_EQ(r.ts().filled_us(), 0);
  EXPECT_EQ(r.ts().sequenced_us(), 0);
  EXPECT_EQ(r.filled_volume(), 0);
}

TEST(WireMessages, WithdrawalResultWithdrawalPresence) {
  EXPECT_FALSE(decode<v0::WithdrawalResult>("0A 01 'w'").has_withdrawal());
  const auto taken =
      decode<v0::WithdrawalResult>("1A 02 10 02");  // 3 withdrawal { 2 state WAITING }
  ASSERT_TRUE(taken.has_withdrawal());
  EXPECT_FALSE(taken.accepted());
  EXPECT_EQ(taken.withdrawal().state(), v0::WITHDRAWAL_STATE_WAITING);
  EXPECT_EQ(taken.withdrawal().currency(), "");
}

TEST(WireMessages, MarginWarningLevelPresenceDiffersFromZero) {
  const auto absent = decode<v0::AccountUpdate>("08 2A 48 01");
  EXPECT_FALSE(absent.has_margin_warning_call_level_pct());
  EXPECT_EQ(absent.margin_warning_call_level_pct(), 0u);

  const auto zero = decode<v0::AccountUpdate>("08 2A 48 01 58 00");
  ASSERT_TRUE(zero.has_margin_warning_call_level_pct());
  EXPECT_EQ(zero.margin_warning_call_level_pct(), 0u);
  EXPECT_EQ(hex(encode(zero)), "08 2A 48 01 58 00");

  const auto level = decode<v0::AccountUpdate>("58 32");
  ASSERT_TRUE(level.has_margin_warning_call_level_pct());
  EXPECT_EQ(level.margin_warning_call_level_pct(), 50u);
}

TEST(WireMessages, AccountSettingsWriteCarriesOnlyChangedFields) {
  v0::SetAccountSettings write;
  write.set_client_request_id("u");
  auto* s = write.mutable_settings();
  s->set_order_style_desktop("one_click");
  s->set_one_click_consent_us(0);  // changed style without consent: sent as 0
  s->set_confirm_above_volume(0);  // always sent
  EXPECT_EQ(fieldNumbers(encode(write.settings())), (std::vector<int>{4, 6, 7}));

  // Unchanged fields are absent, not empty.
  const auto read = decode<v0::AccountSettings>("22 07 'confirm'");
  EXPECT_FALSE(read.has_locale());
  EXPECT_FALSE(read.has_theme());
  EXPECT_TRUE(read.has_order_style_desktop());
  EXPECT_FALSE(read.has_confirm_above_volume());
}

TEST(WireMessages, AccountSettingsFieldOneIsUnknownAndKept) {
  // 1 "x" (not a field), 2 locale "en"; priceDelayPolicy absent.
  const char* bytes = "0A 01 'x' 12 02 'en'";
  const auto s = decode<v0::AccountSettings>(bytes);
  EXPECT_EQ(s.locale(), "en");
  EXPECT_EQ(s.price_delay_policy(), v0::PRICE_DELAY_POLICY_UNSPECIFIED);
  const auto& unknown = s.GetReflection()->GetUnknownFields(s);
  ASSERT_EQ(unknown.field_count(), 1);
  EXPECT_EQ(unknown.field(0).number(), 1);
  // Written back after the known fields.
  EXPECT_EQ(hex(encode(s)), hex(wireBytes("12 02 'en' 0A 01 'x'")));
}

TEST(WireMessages, UnknownFieldsSurviveReEncoding) {
  // Tick with a field 99 varint and a field 7 string the schema lacks,
  // inside a server envelope that also carries an unknown field 90.
  const char* bytes =
      "08 01"
      "62 0F 0A 04 'EURC' 98 06 05 3A 04 'more'"  // 12 tick {1, 99, 7}
      "D2 05 01 00";                              // 90 (not a body member)
  const auto m = decode<v0::ServerMessage>(bytes);
  ASSERT_TRUE(m.has_tick());
  EXPECT_EQ(m.tick().symbol(), "EURC");
  EXPECT_EQ(m.tick().GetReflection()->GetUnknownFields(m.tick()).field_count(), 2);
  EXPECT_EQ(m.GetReflection()->GetUnknownFields(m).field_count(), 1);
  // Known fields first, then unknown ones: the tick's fields come back in
  // the order they were read.
  EXPECT_EQ(hex(encode(m)), hex(wireBytes(bytes)));

  // A copy keeps them too (the outbox copies a command before stamping it).
  v0::ServerMessage copy = m;
  EXPECT_EQ(hex(encode(copy)), hex(wireBytes(bytes)));
}

TEST(WireMessages, EmptyListsDecodeEmpty) {
  const auto bars = decode<v0::Bars>("0A 01 'r' 12 03 'ABC' 18 01");
  EXPECT_EQ(bars.open_us_size(), 0);
  EXPECT_EQ(bars.open_size(), 0);
  EXPECT_EQ(bars.high_size(), 0);
  EXPECT_EQ(bars.low_size(), 0);
  EXPECT_EQ(bars.close_size(), 0);
  EXPECT_EQ(bars.tick_volume_size(), 0);

  const auto stopOut = decode<v0::AccountEvent>("08 03");
  EXPECT_EQ(stopOut.kind(), v0::ACCOUNT_EVENT_KIND_STOP_OUT);
  EXPECT_EQ(stopOut.closed_position_ids_size(), 0);

  v0::Subscribe subscribe;
  subscribe.set_conflation_hz(0);
  EXPECT_TRUE(encode(subscribe).isEmpty());
}

TEST(WireMessages, RepeatedScalarsDecodeFromPackedAndUnpackedForm) {
  const auto packed = decode<v0::DemoOptions>("12 09 80 A0 B7 87 E9 05 9F 8D 06");
  const auto unpacked = decode<v0::DemoOptions>("10 80 A0 B7 87 E9 05 10 9F 8D 06");
  const auto mixed = decode<v0::DemoOptions>("10 80 A0 B7 87 E9 05 12 03 9F 8D 06");
  for (const auto* o : {&packed, &unpacked, &mixed}) {
    ASSERT_EQ(o->deposits_e8_size(), 2);
    EXPECT_EQ(o->deposits_e8(0), 100'000'000'000);
    EXPECT_EQ(o->deposits_e8(1), -50'000);
    EXPECT_EQ(o->countries_size(), 0);  // empty: every country is offered
  }
  // Written back packed.
  EXPECT_EQ(hex(encode(unpacked)), hex(wireBytes("12 09 80 A0 B7 87 E9 05 9F 8D 06")));

  const auto ids = decode<v0::AccountEvent>("18 01 18 AC 02");  // unpacked uint64
  ASSERT_EQ(ids.closed_position_ids_size(), 2);
  EXPECT_EQ(ids.closed_position_ids(1), 300u);
}

TEST(WireMessages, SignupRequestWithoutTermsVersionHasNoField9) {
  v0::SignupRequest r;
  r.set_client_request_id("c");
  r.set_name("A");
  r.set_email("a@example.com");
  r.set_password("pw");
  r.set_brand_id("demo");
  r.set_deposit_e8(100'000'000'000);
  r.set_app_version("1.1.3");
  EXPECT_EQ(fieldNumbers(encode(r)), (std::vector<int>{1, 2, 3, 4, 6, 8, 10}));
}

TEST(WireMessages, HeartbeatFromTheTerminalCarriesOnlyItsTime) {
  v0::Heartbeat hb;
  hb.set_ts_us(1'767'225'600'000'000);
  EXPECT_EQ(fieldNumbers(encode(hb)), (std::vector<int>{1}));
  EXPECT_EQ(decode<v0::Heartbeat>("08 01").echo_ts_us(), 0);
}

TEST(WireMessages, SignedFieldsRoundTripAtTheirLimits) {
  for (int64_t v : {INT64_MIN, int64_t(-123456), int64_t(-1), int64_t(0), INT64_MAX}) {
    SCOPED_TRACE(v);
    v0::SymbolSpec spec;
    spec.set_swap_long(v);
    spec.set_swap_short(v == INT64_MIN ? INT64_MAX : -v);
    spec.set_tick_size(v);
    v0::BarUpdate bar;
    bar.set_open(v);
    bar.set_high(v);
    bar.set_low(v);
    bar.set_close(v);
    v0::Position pos;
    pos.set_profit(v);
    pos.set_swap(v);
    pos.set_commission(v);

    v0::SymbolSpec spec2;
    ASSERT_TRUE(spec2.ParseFromString(spec.SerializeAsString()));
    EXPECT_EQ(spec2.swap_long(), v);
    EXPECT_EQ(spec2.swap_short(), spec.swap_short());
    EXPECT_EQ(spec2.tick_size(), v);
    v0::BarUpdate bar2;
    ASSERT_TRUE(bar2.ParseFromString(bar.SerializeAsString()));
    EXPECT_EQ(bar2.open(), v);
    EXPECT_EQ(bar2.low(), v);
    v0::Position pos2;
    ASSERT_TRUE(pos2.ParseFromString(pos.SerializeAsString()));
    EXPECT_EQ(pos2.profit(), v);
    EXPECT_EQ(pos2.swap(), v);
    EXPECT_EQ(pos2.commission(), v);
  }
  // Zig-zag keeps small negative numbers short: -1 is one byte.
  v0::Tick t;
  t.set_bid(-1);
  EXPECT_EQ(hex(encode(t)), "10 01");
}

}  // namespace
}  // namespace qk
