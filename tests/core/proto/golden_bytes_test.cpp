// Envelopes encoded by hand from the field tables, byte by byte. A field
// that moves, changes wire type or loses zig-zag encoding changes these
// bytes. Tags are (field number << 3) | wire type; wire type 0 is a varint,
// 2 a length-delimited run.

#include <gtest/gtest.h>

#include <google/protobuf/util/message_differencer.h>

#include <functional>
#include <memory>

#include "core/proto/wire_bytes.h"
#include "qk/v0/envelope.pb.h"

namespace qk {
namespace {

using google::protobuf::Message;
using google::protobuf::util::MessageDifferencer;
using test::hex;
using test::wireBytes;

// Pins the wire format of client and server envelopes against bytes written by hand. Each table
// row pairs a function that builds a message with the text of its expected bytes, and two
// parameterized tests run over the rows: one serializes the built message, the other parses the
// bytes and compares the result with it. A separate test covers body numbers whose meaning depends
// on the envelope type. The builder and the byte text of a row have to change together, or both
// directions fail.
constexpr int64_t kJan1Us = 1'767'225'600'000'000;  // 2026-01-01T00:00:00Z

// Rows are copied into the test parameters, so each member has to be copyable; the text pointers
// refer to string literals, which live as long as the program.
struct Golden {
  // The part before the first colon becomes the test name, and the whole text is printed on
  // failure.
  const char* name;
  // A function rather than a finished message, because a unique_ptr can't be copied with the row.
  // Each call yields a new message that the caller owns.
  std::function<std::unique_ptr<Message>()> build;
  // Read up to the terminating NUL, so a zero byte in the message must be spelled as the hex pair
  // 00.
  const char* bytes;
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter; without it a
// failure would show the raw bytes of the struct.
void PrintTo(const Golden& g, std::ostream* os) { *os << g.name; }

// The callback runs before the function returns, and the result converts to the common Message
// base, so the tests handle both envelope types alike.
std::unique_ptr<Message> server(const std::function<void(v0::ServerMessage&)>& fill) {
  auto m = std::make_unique<v0::ServerMessage>();
  fill(*m);
  return m;
}

// Which helper a row uses is part of what it checks, since body numbers overlap: 12 is tick in a
// server envelope and subscribe in a client one.
std::unique_ptr<Message> client(const std::function<void(v0::ClientMessage&)>& fill) {
  auto m = std::make_unique<v0::ClientMessage>();
  fill(*m);
  return m;
}

// The position of a row becomes the suffix of its test name, so a row inserted in the middle
// renames those after it.
const Golden kGolden[] = {
    {"tick: sint64 prices (one negative), int64 times, bool",
     [] {
       return server([](v0::ServerMessage& m) {
         m.set_seq(7);
         auto* t = m.mutable_tick();
         t->set_symbol("EURUSD");
         // 246912 splits into the 7-bit groups 0, 9 and 15, lowest first. Each byte but the last
         // has its high bit set, which gives 80 89 0F.
         t->set_bid(123456);  // 1.23456 on a 5-digit symbol
         // Zig-zag sends n >= 0 to 2n and n < 0 to -2n - 1, so -5 becomes 9 and fits in one byte.
         // As a plain int64 it would take ten.
         t->set_ask(-5);
         t->set_ts_us(kJan1Us);
         // 1000 is 7 * 128 + 104, so only the two lowest groups differ from tsUs: 80 80 becomes E8
         // 87.
         t->set_gw_ts_us(kJan1Us + 1000);
         t->set_stale(true);
       });
     },
     "08 07"                        // seq 7
     "62 22"                        // 12 tick, 34 bytes
     "0A 06 'EURUSD'"               // 1 symbol
     "10 80 89 0F"                  // 2 bid: zig-zag 246912
     "18 09"                        // 3 ask: zig-zag of -5 is 9
     "20 80 80 81 B1 84 E9 91 03"   // 4 tsUs
     "28 E8 87 81 B1 84 E9 91 03"   // 5 gwTsUs
     "30 01"},                      // 6 stale

    {"newOrder: enums, int64 volume, sint64 prices, uint32 points",
     [] {
       return client([](v0::ClientMessage& m) {
         m.set_client_seq(3);
         auto* o = m.mutable_new_order();
         o->set_client_order_id("o-1");
         o->set_symbol("XAUUSD");
         o->set_side(v0::SIDE_SELL);
         o->set_type(v0::ORDER_TYPE_SELL_LIMIT);
         // A plain varint, not zig-zag: 5000 is 39 * 128 + 8, hence 88 27. The same 5000 in the
         // sint64 withdrawableE8 below is doubled first and reads 90 4E.
         o->set_volume(5000);  // 0.5 lot
         o->set_price(123456);
         o->set_sl(125000);
         o->set_tp(122000);
         o->set_trailing_points(15);
       });
     },
     "08 03"            // clientSeq 3
     "72 22"            // 14 newOrder, 34 bytes
     "0A 03 'o-1'"      // 1 clientOrderId
     "12 06 'XAUUSD'"   // 2 symbol
     "18 02"            // 3 side SIDE_SELL
     "20 03"            // 4 type ORDER_TYPE_SELL_LIMIT
     "28 88 27"         // 5 volume 5000
     "30 80 89 0F"      // 6 price
     "38 90 A1 0F"      // 7 sl: zig-zag 250000
     "40 A0 F2 0E"      // 8 tp: zig-zag 244000
     "58 0F"},          // 11 trailingPoints (9 and 10 are 0, absent)

    {"accountUpdate: money, uint64 id, present zero margin-warning level",
     [] {
       return server([](v0::ServerMessage& m) {
         // The body number 18 needs a two-byte tag: 18 << 3 | 2 is 146, written 92 01. Numbers up
         // to 15 fit in one byte.
         m.set_seq(2);
         auto* a = m.mutable_account_update();
         a->set_account_id(42);
         a->set_currency("USD");
         a->set_balance(1'050'000'000);  // 10.50
         // The negated balance has a zig-zag value one lower, 2099999999 against 2100000000, so
         // the varints differ only in their first two bytes.
         a->set_equity(-1'050'000'000);
         a->set_free_margin(-50'000);
         a->set_margin_level_bp(-1);
         a->set_status(v0::ACCOUNT_STATUS_ACTIVE);
         // This field tracks presence, so setting it to 0 still writes 58 00. A scalar without
         // presence would vanish from the bytes when set to 0.
         a->set_margin_warning_call_level_pct(0);
         a->set_withdrawable_e8(5000);
       });
     },
     "08 02"                // seq 2
     "92 01 20"             // 18 accountUpdate, 32 bytes
     "08 2A"                // 1 accountId 42
     "12 03 'USD'"          // 2 currency
     "18 80 EA AD E9 07"    // 3 balance: zig-zag 2100000000
     "28 FF E9 AD E9 07"    // 5 equity: zig-zag 2099999999
     "38 9F 8D 06"          // 7 freeMargin: zig-zag 99999
     "40 01"                // 8 marginLevelBp -1
     "48 01"                // 9 status ACCOUNT_STATUS_ACTIVE
     "58 00"                // 11 marginWarningCallLevelPct, present as 0
     "60 90 4E"},           // 12 withdrawableE8 5000: zig-zag 10000

    {"bars: packed int64 and sint64 columns",
     [] {
       return server([](v0::ServerMessage& m) {
         m.set_seq(3);
         auto* b = m.mutable_bars();
         b->set_request_id("r1");
         b->set_symbol("BTCUSD");
         b->set_timeframe(v0::TIMEFRAME_H1);
         // A packed column has one tag, then the length in bytes, not the number of elements: two
         // values of two bytes each give 22 04.
         b->add_open_us(1000);
         b->add_open_us(2000);
         b->add_open(-1);
         b->add_open(2);
         b->add_high(3);
         b->add_high(-2);
         // The encoder doesn't require columns of equal length: close gets one value here, open
         // two, and low none, so low leaves no tag behind.
         b->add_close(-10);
         b->add_tick_volume(3);
         b->add_tick_volume(4);
         b->set_next_to_us(1000);
       });
     },
     "08 03"              // seq 3
     "B2 01 26"           // 22 bars, 38 bytes
     "0A 02 'r1'"         // 1 requestId
     "12 06 'BTCUSD'"     // 2 symbol
     "18 05"              // 3 timeframe TIMEFRAME_H1
     "22 04 E8 07 D0 0F"  // 4 openUs packed: 1000, 2000
     "2A 02 01 04"        // 5 open packed zig-zag: -1, 2
     "32 02 06 03"        // 6 high packed zig-zag: 3, -2
     "42 01 13"           // 8 close packed zig-zag: -10 (7 low empty, absent)
     "4A 02 03 04"        // 9 tickVolume packed: 3, 4
     "50 E8 07"},         // 10 nextToUs 1000

    {"accountEvent: packed uint64 ids",
     [] {
       return server([](v0::ServerMessage& m) {
         m.set_seq(4);
         auto* e = m.mutable_account_event();
         e->set_kind(v0::ACCOUNT_EVENT_KIND_STOP_OUT);
         e->set_margin_level_bp(5000);
         e->add_closed_position_ids(1);
         // 300 is 2 * 128 + 44, written AC 02. With the single byte for id 1 the run is 3 bytes
         // long, though it holds two ids.
         e->add_closed_position_ids(300);
         e->set_margin_call_level_pct(50);
       });
     },
     "08 04"              // seq 4
     "AA 01 0C"           // 21 accountEvent, 12 bytes
     "08 03"              // 1 kind ACCOUNT_EVENT_KIND_STOP_OUT
     "10 90 4E"           // 2 marginLevelBp: zig-zag 10000
     "1A 03 01 AC 02"     // 3 closedPositionIds packed: 1, 300
     "28 32"},            // 5 marginCallLevelPct 50

    {"login: strings, uint64, bytes, two-byte tag of field 20",
     [] {
       return client([](v0::ClientMessage& m) {
         m.set_client_seq(1);
         auto* l = m.mutable_login();
         l->set_token("dev");
         l->set_device_id("d1");
         l->set_app_version("1.1.3");
         l->set_platform("macos");
         l->set_last_server_seq(300);
         l->set_login("alice");
         l->set_password("pw");
         // The length is passed explicitly because the data starts with a NUL. Built from the bare
         // literal the string would be empty, and field 11 would be missing from the bytes.
         l->set_device_key(std::string("\x00\xFF", 2));
         l->set_app_brand_id("demo");
       });
     },
     "08 01"              // clientSeq 1
     "52 30"              // 10 login, 48 bytes
     "0A 03 'dev'"        // 1 token
     "12 02 'd1'"         // 2 deviceId
     "1A 05 '1.1.3'"      // 3 appVersion
     "22 05 'macos'"      // 4 platform
     "28 AC 02"           // 5 lastServerSeq 300
     "32 05 'alice'"      // 6 login
     "3A 02 'pw'"         // 7 password (8 to 10 empty, absent)
     "5A 02 00 FF"        // 11 deviceKey
     "A2 01 04 'demo'"},  // 20 appBrandId

    {"loginAck: uint64 above the int64 range, empty but present profile",
     [] {
       return server([](v0::ServerMessage& m) {
         m.set_seq(1);
         auto* a = m.mutable_login_ack();
         a->set_session_id("s");
         a->set_server_time_us(kJan1Us);
         a->set_heartbeat_interval_ms(5000);
         // The cast comes before the shift, since 1 << 63 doesn't fit an int. Nine groups of 7
         // bits cover bits 0 to 62, so bit 63 needs a tenth byte, the final 01.
         a->set_account_id((uint64_t(1) << 63) + 5);
         // The call alone makes the profile present, even with nothing set in it, and a present
         // empty message is written as its tag and length 0.
         a->mutable_profile();
         a->set_login("alice");
       });
     },
     "08 01"                                 // seq 1
     "52 23"                                 // 10 loginAck, 35 bytes
     "0A 01 's'"                             // 1 sessionId
     "10 80 80 81 B1 84 E9 91 03"            // 2 serverTimeUs
     "18 88 27"                              // 3 heartbeatIntervalMs 5000
     "38 85 80 80 80 80 80 80 80 80 01"      // 7 accountId 2^63 + 5
     "72 00"                                 // 14 profile, present and empty
     "7A 05 'alice'"},                       // 15 login

    {"executionReport: nested stage times, fields 16 to 20",
     [] {
       return server([](v0::ServerMessage& m) {
         m.set_seq(5);
         auto* r = m.mutable_execution_report();
         r->set_order_id(9);
         r->set_client_order_id("o-1");
         r->set_status(v0::ORDER_STATUS_FILLED);
         r->set_filled_volume(5000);
         r->set_fill_price(-123456);
         r->set_deal_id(11);
         r->set_position_id(12);
         // Reaching through mutable_ts creates the nested message. Its 9 bytes are the tag 30 and
         // an 8-byte varint, in which the added 123456 changes the three lowest groups.
         r->mutable_ts()->set_filled_us(kJan1Us + 123456);
         r->set_requested_price(123456);
         r->set_slippage_points(-2);
         // From field 16 on, scalar tags take two bytes as well: 16 << 3 | 0 is 128, written 80
         // 01.
         r->set_answer_by_us(1000);
         r->set_dealer_price(123456);
         r->set_symbol("XAUUSD");
         r->set_side(v0::SIDE_BUY);
         r->set_volume(5000);
       });
     },
     "08 05"                             // seq 5
     "82 01 3E"                          // 16 executionReport, 62 bytes
     "08 09"                             // 1 orderId
     "12 03 'o-1'"                       // 2 clientOrderId
     "18 02"                             // 3 status ORDER_STATUS_FILLED
     "20 88 27"                          // 4 filledVolume 5000
     "28 FF 88 0F"                       // 5 fillPrice: zig-zag of -123456
     "38 0B"                             // 7 dealId
     "40 0C"                             // 8 positionId
     "4A 09 30 C0 C4 88 B1 84 E9 91 03"  // 9 ts { 6 filledUs }
     "58 80 89 0F"                       // 11 requestedPrice
     "60 03"                             // 12 slippagePoints -2
     "80 01 E8 07"                       // 16 answerByUs 1000
     "88 01 80 89 0F"                    // 17 dealerPrice
     "92 01 06 'XAUUSD'"                 // 18 symbol
     "98 01 01"                          // 19 side SIDE_BUY
     "A0 01 88 27"},                     // 20 volume 5000

    {"requoteAnswer: body field 81",
     [] {
       return client([](v0::ClientMessage& m) {
         m.set_client_seq(9);
         // 81 << 3 | 2 is 650, or 5 * 128 + 10, so the tag is 8A 05.
         auto* a = m.mutable_requote_answer();
         a->set_client_request_id("q");
         a->set_order_id(9);
         a->set_accept(true);
       });
     },
     "08 09"          // clientSeq 9
     "8A 05 07"       // 81 requoteAnswer, 7 bytes
     "0A 01 'q'"      // 1 clientRequestId
     "10 09"          // 2 orderId
     "18 01"},        // 3 accept

    {"appVersionCheck: body field 82",
     [] {
       return client([](v0::ClientMessage& m) {
         m.set_client_seq(1);
         auto* c = m.mutable_app_version_check();
         c->set_platform("macos");
         c->set_app_version("1.1.3");
       });
     },
     "08 01"            // clientSeq 1
     "92 05 0E"         // 82 appVersionCheck, 14 bytes
     "0A 05 'macos'"    // 1 platform
     "12 05 '1.1.3'"},  // 2 appVersion

    {"deleteAccountResult: body field 83",
     [] {
       return server([](v0::ServerMessage& m) {
         m.set_seq(6);
         auto* r = m.mutable_delete_account_result();
         r->set_client_request_id("x");
         r->set_deleted(true);
       });
     },
     "08 06"        // seq 6
     "9A 05 05"     // 83 deleteAccountResult, 5 bytes
     "0A 01 'x'"    // 1 clientRequestId
     "10 01"},      // 2 deleted

    {"apiLoginAck: repeated strings are not packed",
     [] {
       return server([](v0::ServerMessage& m) {
         m.set_seq(8);
         auto* a = m.mutable_api_login_ack();
         a->set_key_id("k");
         a->set_account_id(42);
         // Only numeric scalars, bools and enums can be packed. Strings repeat the tag for each
         // element, so 1A appears twice, in the order the values were added.
         a->add_scopes("read");
         a->add_scopes("trade");
       });
     },
     "08 08"            // seq 8
     "D2 03 12"         // 58 apiLoginAck, 18 bytes
     "0A 01 'k'"        // 1 keyId
     "10 2A"            // 2 accountId
     "1A 04 'read'"     // 3 scopes
     "1A 05 'trade'"},  // 3 scopes

    {"setAccountSettings: changed fields keep presence even when empty or 0",
     [] {
       return client([](v0::ClientMessage& m) {
         m.set_client_seq(4);
         auto* s = m.mutable_set_account_settings();
         s->set_client_request_id("u");
         // Assigning an empty string still marks the field as set, so a locale changed to empty
         // stays distinct from an unchanged one.
         s->mutable_settings()->set_locale("");
         s->mutable_settings()->set_confirm_above_volume(0);
       });
     },
     "08 04"      // clientSeq 4
     "DA 02 09"   // 43 setAccountSettings, 9 bytes
     "0A 01 'u'"  // 1 clientRequestId
     "12 04"      // 2 settings, 4 bytes
     "12 00"      //   2 locale, present and empty
     "38 00"},    //   7 confirmAboveVolume, present as 0

    {"accountSettings: no field 1, gateway-set fields 8 and 9",
     [] {
       return server([](v0::ServerMessage& m) {
         m.set_seq(9);
         auto* s = m.mutable_account_settings();
         s->set_locale("zh-Hant");
         s->set_theme("dark");
         s->set_order_style_desktop("one_click");
         // Fields 5 to 7 are not set in this row and leave no bytes, so tag 40 follows directly
         // after orderStyleDesktop.
         s->set_one_click_allowed(true);
         s->set_price_delay_policy(v0::PRICE_DELAY_POLICY_PAUSE_ALL);
       });
     },
     "08 09"              // seq 9
     "BA 02 1E"           // 39 accountSettings, 30 bytes
     "12 07 'zh-Hant'"    // 2 locale
     "1A 04 'dark'"       // 3 theme
     "22 09 'one_click'"  // 4 orderStyleDesktop
     "40 01"              // 8 oneClickAllowed
     "48 03"},            // 9 priceDelayPolicy PRICE_DELAY_POLICY_PAUSE_ALL

    {"demoOptions: nested groups, packed sint64 deposits, repeated strings",
     [] {
       return server([](v0::ServerMessage& m) {
         m.set_seq(10);
         auto* o = m.mutable_demo_options();
         // The returned pointer belongs to the options message, so the group is filled in place
         // and must not be deleted.
         auto* g = o->add_groups();
         g->set_group_id("g");
         g->set_currency("USD");
         g->set_leverage(100);
         o->add_deposits_e8(100'000'000'000);  // 1000.00
         // Elements of a packed run may differ in width: the first deposit takes 6 bytes and this
         // one 3, which makes the length 9.
         o->add_deposits_e8(-50'000);
         o->add_countries("HK");
         o->add_countries("TW");
         o->set_terms_version("v2");
       });
     },
     "08 0A"                          // seq 10
     "FA 01 23"                       // 31 demoOptions, 35 bytes
     "0A 0A"                          // 1 groups, 10 bytes
     "0A 01 'g' 12 03 'USD' 18 64"    //   1 groupId, 2 currency, 3 leverage 100
     "12 09"                          // 2 depositsE8 packed, 9 bytes
     "80 A0 B7 87 E9 05"              //   zig-zag 200000000000
     "9F 8D 06"                       //   zig-zag 99999
     "1A 02 'HK' 1A 02 'TW'"          // 3 countries
     "2A 02 'v2'"},                   // 5 termsVersion

    {"withdrawalRequest: sint64 amount, body field 61",
     [] {
       return client([](v0::ClientMessage& m) {
         m.set_client_seq(2);
         auto* w = m.mutable_withdrawal_request();
         w->set_client_request_id("w");
         // The same amount as the balance in the accountUpdate row, so the same five varint bytes
         // follow a different tag.
         w->set_amount_e8(1'050'000'000);
         // A string field carries the digits as ASCII, so a leading zero would survive; a numeric
         // field would drop it.
         w->set_totp_code("123456");
       });
     },
     "08 02"              // clientSeq 2
     "EA 03 11"           // 61 withdrawalRequest, 17 bytes
     "0A 01 'w'"          // 1 clientRequestId
     "10 80 EA AD E9 07"  // 2 amountE8: zig-zag 2100000000
     "1A 06 '123456'"},   // 3 totpCode

    {"historyRequest: nested Kind enum",
     [] {
       return client([](v0::ClientMessage& m) {
         m.set_client_seq(5);
         auto* h = m.mutable_history_request();
         h->set_request_id("h");
         // An enum declared inside a message is encoded like any other, as a plain varint of its
         // number.
         h->set_kind(v0::HistoryRequest::KIND_POSITIONS);
         h->set_from_us(1000);
         h->set_to_us(2000);
         h->set_limit(100);
       });
     },
     "08 05"        // clientSeq 5
     "AA 02 0D"     // 37 historyRequest, 13 bytes
     "0A 01 'h'"    // 1 requestId
     "10 05"        // 2 kind KIND_POSITIONS
     "18 E8 07"     // 3 fromUs
     "20 D0 0F"     // 4 toUs
     "38 64"},      // 7 limit 100

    {"alertSet: nested Condition enum, bools",
     [] {
       return client([](v0::ClientMessage& m) {
         m.set_client_seq(6);
         auto* a = m.mutable_alert_set();
         a->set_client_request_id("a");
         a->set_symbol("EURUSD");
         a->set_condition(v0::AlertSet::CONDITION_ASK_BELOW);
         a->set_price(108000);
         // Field 6 stays at its default false and is omitted, so tag 28 is followed by 38 and not
         // by 30.
         a->set_push(true);
         a->set_sound(true);
       });
     },
     "08 06"            // clientSeq 6
     "B2 02 15"         // 38 alertSet, 21 bytes
     "0A 01 'a'"        // 1 clientRequestId
     "12 06 'EURUSD'"   // 2 symbol
     "18 04"            // 3 condition CONDITION_ASK_BELOW
     "20 C0 97 0D"      // 4 price: zig-zag 216000
     "28 01"            // 5 push (6 email unset)
     "38 01"},          // 7 sound

    {"subscribe built from an empty list",
     [] {
       return client([](v0::ClientMessage& m) {
         // mutable_subscribe selects the body even though the 0 leaves nothing to write inside it.
         // Without that call the envelope would hold only its sequence number.
         m.set_client_seq(1);
         m.mutable_subscribe()->set_conflation_hz(0);
       });
     },
     "08 01"     // clientSeq 1
     "62 00"},   // 12 subscribe, empty: no symbols, conflationHz 0 absent
};

class GoldenBytes : public testing::TestWithParam<Golden> {};

TEST_P(GoldenBytes, EncodesToTheHandWrittenBytes) {
  const auto message = GetParam().build();
  // Builders may set fields in any order, but the expected text must list them by field number,
  // the order in which the serializer writes them. Comparing hex text keeps a mismatch readable.
  EXPECT_EQ(hex(QByteArray::fromStdString(message->SerializeAsString())),
            hex(wireBytes(GetParam().bytes)));
}

TEST_P(GoldenBytes, DecodesTheHandWrittenBytesToTheSameMessage) {
  const auto expected = GetParam().build();
  // New() creates an empty message of the same concrete type as the built one, so this test
  // needn't know which envelope it holds. The caller owns the result.
  std::unique_ptr<Message> decoded(expected->New());
  // Kept in a named variable so that the pointer passed to the parser stays valid during the call.
  const QByteArray bytes = wireBytes(GetParam().bytes);
  ASSERT_TRUE(decoded->ParseFromArray(bytes.constData(), int(bytes.size())));
  std::string diff;
  MessageDifferencer differ;
  // Has to be set before Compare, which writes its findings into diff. The string is declared
  // ahead of the differ and so outlives it.
  differ.ReportDifferencesToString(&diff);
  EXPECT_TRUE(differ.Compare(*expected, *decoded)) << diff;
  // Counts unknown fields of the envelope itself, not of the nested body. A body number that the
  // schema doesn't know would show up here.
  EXPECT_EQ(decoded->GetReflection()->GetUnknownFields(*decoded).field_count(), 0);
}

// Test names may hold only letters, digits and underscores and must be unique, so other characters
// are dropped and the row index is appended: the first row becomes tick_0.
INSTANTIATE_TEST_SUITE_P(Envelopes, GoldenBytes, testing::ValuesIn(kGolden),
                         [](const testing::TestParamInfo<Golden>& info) {
                           std::string name;
                           // A name without a colon is used in full, so the last row becomes
                           // subscribebuiltfromanemptylist_18.
                           for (const char* c = info.param.name; *c && *c != ':'; ++c) {
                             // The cast matters because isalnum is undefined for negative values,
                             // which a plain char can hold.
                             if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                           }
                           return name + "_" + std::to_string(info.index);
                         });

// The same body number means different messages in the two directions.
TEST(GoldenBytesDirection, Fields55And56DependOnTheEnvelope) {
  // 55 << 3 | 2 is 442, written BA 03; 56 gives 450, written C2 03. The body is 4 bytes: tag,
  // length and the two characters.
  const QByteArray b55 = wireBytes("08 01 BA 03 04 0A 02 'k1'");  // 55, { 1: "k1" }
  const QByteArray b56 = wireBytes("08 01 C2 03 04 0A 02 'k1'");  // 56, { 1: "k1" }

  v0::ServerMessage s;
  ASSERT_TRUE(s.ParseFromArray(b55.constData(), int(b55.size())));
  // Checked before the body is read, because the getter of an unset body returns a default message
  // instead of failing.
  ASSERT_TRUE(s.has_logout_ack());
  EXPECT_EQ(s.logout_ack().client_request_id(), "k1");
  // Parsing clears the message first, so nothing of the previous body remains when the object is
  // used again.
  ASSERT_TRUE(s.ParseFromArray(b56.constData(), int(b56.size())));
  ASSERT_TRUE(s.has_session_renewed());
  EXPECT_EQ(s.session_renewed().session_token(), "k1");

  // The same two byte strings now go through the client envelope, where field 1 of each body is
  // again a string and reads as k1.
  v0::ClientMessage c;
  ASSERT_TRUE(c.ParseFromArray(b55.constData(), int(b55.size())));
  ASSERT_TRUE(c.has_api_login());
  EXPECT_EQ(c.api_login().key_id(), "k1");
  ASSERT_TRUE(c.ParseFromArray(b56.constData(), int(b56.size())));
  ASSERT_TRUE(c.has_logout_request());
  EXPECT_EQ(c.logout_request().client_request_id(), "k1");

  // And the terminal's own sign-out request encodes to field 56.
  v0::ClientMessage out;
  // b56 starts with 08 01, so the sequence number has to be 1 for the bytes to match.
  out.set_client_seq(1);
  out.mutable_logout_request()->set_client_request_id("k1");
  EXPECT_EQ(hex(QByteArray::fromStdString(out.SerializeAsString())), hex(b56));
}

}  // namespace
}  // namespace qk
