// Wire enums are open: an unknown number reads as the zero member and is
// written back unchanged.

#include "core/wire/wire_enum.h"

#include <gtest/gtest.h>

#include <functional>

#include "core/proto/wire_bytes.h"
#include "qk/v0/envelope.pb.h"

namespace qk {
namespace {

using google::protobuf::Message;
using test::hex;
using test::wireBytes;

// One row of the table. The caller owns what make returns, and read must cast to the very type
// that make creates, since nothing checks the two against each other.
struct UnknownEnumCase {
  const char* what;
  std::function<Message*()> make;
  // Also the expected output after serializing, so it must be written as protobuf writes it, with
  // the shortest varints; a longer spelling of the same number would parse but fail the
  // comparison.
  const char* bytes;  // the enum field holding a number that is no member
  // Reads the field the way callers must: through knownOrZero.
  std::function<int(const Message&)> read;
};

// An unchecked downcast: naming a type other than the message's real one is undefined behaviour,
// not a test failure.
template <typename M>
const M& as(const Message& m) {
  return static_cast<const M&>(m);
}

// Each row is a field tag followed by the unknown number. In "98 01 03" the tag is the varint 152
// = 19 * 8 + 0, so field 19 as a varint, holding 3. The last row is negative: protobuf
// sign-extends an enum to 64 bits, so -1 takes ten bytes.
const UnknownEnumCase kCases[] = {
    {"Error.code 13", [] { return new v0::Error; }, "08 0D",
     [](const Message& m) { return int(knownOrZero(as<v0::Error>(m).code())); }},
    {"RequestResult.rejectCode 23", [] { return new v0::RequestResult; }, "18 17",
     [](const Message& m) { return int(knownOrZero(as<v0::RequestResult>(m).reject_code())); }},
    {"ExecutionReport.rejectCode 25", [] { return new v0::ExecutionReport; }, "30 19",
     [](const Message& m) { return int(knownOrZero(as<v0::ExecutionReport>(m).reject_code())); }},
    {"ExecutionReport.status 10", [] { return new v0::ExecutionReport; }, "18 0A",
     [](const Message& m) { return int(knownOrZero(as<v0::ExecutionReport>(m).status())); }},
    {"ExecutionReport.side 3", [] { return new v0::ExecutionReport; }, "98 01 03",
     [](const Message& m) { return int(knownOrZero(as<v0::ExecutionReport>(m).side())); }},
    {"NewOrder.type 6", [] { return new v0::NewOrder; }, "20 06",
     [](const Message& m) { return int(knownOrZero(as<v0::NewOrder>(m).type())); }},
    {"BarsRequest.timeframe 10", [] { return new v0::BarsRequest; }, "18 0A",
     [](const Message& m) { return int(knownOrZero(as<v0::BarsRequest>(m).timeframe())); }},
    {"SymbolBrief.priceOrigin 3", [] { return new v0::SymbolBrief; }, "58 03",
     [](const Message& m) { return int(knownOrZero(as<v0::SymbolBrief>(m).price_origin())); }},
    {"AccountProfile.apiAccess 3", [] { return new v0::AccountProfile; }, "20 03",
     [](const Message& m) { return int(knownOrZero(as<v0::AccountProfile>(m).api_access())); }},
    {"Withdrawal.state 6", [] { return new v0::Withdrawal; }, "10 06",
     [](const Message& m) { return int(knownOrZero(as<v0::Withdrawal>(m).state())); }},
    {"WithdrawalResult.refusal 11", [] { return new v0::WithdrawalResult; }, "20 0B",
     [](const Message& m) { return int(knownOrZero(as<v0::WithdrawalResult>(m).refusal())); }},
    {"HistoryRequest.kind 6", [] { return new v0::HistoryRequest; }, "10 06",
     [](const Message& m) { return int(knownOrZero(as<v0::HistoryRequest>(m).kind())); }},
    {"AccountSettings.priceDelayPolicy 4", [] { return new v0::AccountSettings; }, "48 04",
     [](const Message& m) {
       return int(knownOrZero(as<v0::AccountSettings>(m).price_delay_policy()));
     }},
    {"PositionRow.closeReason 8", [] { return new v0::PositionRow; }, "70 08",
     [](const Message& m) { return int(knownOrZero(as<v0::PositionRow>(m).close_reason())); }},
    {"AccountUpdate.status 7", [] { return new v0::AccountUpdate; }, "48 07",
     [](const Message& m) { return int(knownOrZero(as<v0::AccountUpdate>(m).status())); }},
    {"AccountEvent.kind 6", [] { return new v0::AccountEvent; }, "08 06",
     [](const Message& m) { return int(knownOrZero(as<v0::AccountEvent>(m).kind())); }},
    {"AlertSet.condition 5", [] { return new v0::AlertSet; }, "18 05",
     [](const Message& m) { return int(knownOrZero(as<v0::AlertSet>(m).condition())); }},
    {"Error.code -1", [] { return new v0::Error; }, "08 FF FF FF FF FF FF FF FF FF 01",
     [](const Message& m) { return int(knownOrZero(as<v0::Error>(m).code())); }},
};

// Runs each row through parse, read, serialize and copy. For "08 0D", Error.code is stored as 13,
// reads as 0 and still serializes as 08 0D.
TEST(WireEnum, UnknownNumberReadsAsZeroMemberAndIsWrittenBack) {
  for (const UnknownEnumCase& c : kCases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<Message> m(c.make());
    const QByteArray bytes = wireBytes(c.bytes);
    // A failed parse ends the whole test, so later rows are not run; the trace names the row that
    // stopped it.
    ASSERT_TRUE(m->ParseFromArray(bytes.constData(), int(bytes.size())));
    EXPECT_EQ(c.read(*m), 0);
    // Comes after the read on purpose: mapping to zero happens only in the returned value, and the
    // message still holds the number it received.
    EXPECT_EQ(hex(QByteArray::fromStdString(m->SerializeAsString())), hex(bytes));
    // New() makes an empty message of the same concrete type, so the copy works through the base
    // class. The unknown number has to survive copying as well as parsing.
    std::unique_ptr<Message> copy(m->New());
    copy->CopyFrom(*m);
    EXPECT_EQ(hex(QByteArray::fromStdString(copy->SerializeAsString())), hex(bytes));
  }
}

// The counterpart of the test above: a knownOrZero that returned zero for everything would pass
// there but fail here, as these members are not the zero ones.
TEST(WireEnum, KnownNumbersReadAsThemselves) {
  v0::Error e;
  e.set_code(v0::ERROR_CODE_NOT_ALLOWED);
  EXPECT_EQ(knownOrZero(e.code()), v0::ERROR_CODE_NOT_ALLOWED);
  v0::AlertSet a;
  a.set_condition(v0::AlertSet::CONDITION_ASK_BELOW);
  EXPECT_EQ(knownOrZero(a.condition()), v0::AlertSet::CONDITION_ASK_BELOW);
  v0::RequestResult r;
  r.set_reject_code(v0::REJECT_CODE_DEALER_BUSY);
  EXPECT_EQ(knownOrZero(r.reject_code()), v0::REJECT_CODE_DEALER_BUSY);
}

// enumValueOf tells a missing number from the zero member: 0 yields a value, while a number that
// is no member yields nullopt.
TEST(WireEnum, ValueOfErrorCode) {
  EXPECT_EQ(enumValueOf<v0::ErrorCode>(14), v0::ERROR_CODE_NOT_ALLOWED);
  EXPECT_EQ(enumValueOf<v0::ErrorCode>(12), v0::ERROR_CODE_UNKNOWN_BRAND);
  EXPECT_EQ(enumValueOf<v0::ErrorCode>(0), v0::ERROR_CODE_UNSPECIFIED);
  // 13 lies in a gap between the members 12 and 14, so a check of the lowest and highest number
  // would wrongly accept it. 15 and -1 cover the two outer sides.
  EXPECT_EQ(enumValueOf<v0::ErrorCode>(13), std::nullopt);
  EXPECT_EQ(enumValueOf<v0::ErrorCode>(15), std::nullopt);
  EXPECT_EQ(enumValueOf<v0::ErrorCode>(-1), std::nullopt);
  // The same gap in another enum: 23 is no member although 24 is.
  EXPECT_EQ(enumValueOf<v0::RejectCode>(23), std::nullopt);
  EXPECT_EQ(enumValueOf<v0::RejectCode>(24), v0::REJECT_CODE_TRADING_DISABLED);
}

}  // namespace
}  // namespace qk
