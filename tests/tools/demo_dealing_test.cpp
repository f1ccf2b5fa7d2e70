// The demo broker's dealing rules: requotes of instant execution, the
// expected volume of a close, and stops that close a position, seen by the
// real positions store over the pinned socket.
#include "test_gateway/demo_dealing.h"

#include "core/connection/connection_fixture.h"
#include "core/frame_clock.h"
#include "test_gateway/demo_broker.h"
#include "test_gateway/gateway_dealer.h"
#include "test_gateway/gateway_market.h"
#include "test_gateway/gateway_positions.h"
#include "trade/positions_store.h"

namespace qk::test {
namespace {

// Joins a broker and a market on one gateway, so that a tick sent by a test moves the prices the
// broker deals at. The market and dealing tables start from the same two quotes in every test.
class DemoDealingTest : public ConnectionFixture {
 protected:
  void SetUp() override {
    ConnectionFixture::SetUp();
    // The hook passes each price to the positions and to the dealing rules. It must be set before
    // the ticks below, or those first quotes would not reach the broker through it.
    market.onPrice = [this](const QString& s, int64_t bid, int64_t ask) {
      broker.positions().onPrice(s, bid, ask);
      broker.dealing().onPrice(s, bid, ask);
    };
    // Prices are whole points: 110,000 is 1.10000, so EURUSD starts with a spread of 10 points.
    market.sendTick("EURUSD", 110'000, 110'010);
    market.sendTick("XAUUSD", 250'000, 250'050);
  }
  void TearDown() override {
    // The store was built on the connection, so it is released before the base fixture tears down.
    positions.reset();
    ConnectionFixture::TearDown();
  }
  // The price is the one the client claims to have seen. Volume 1000 is 0.01, on the same scale as
  // the 2000 for 0.02 below.
  static v0::ClientMessage order(const char* symbol, v0::Side side, int64_t price) {
    v0::ClientMessage m;
    auto* o = m.mutable_new_order();
    o->set_client_order_id("k");
    o->set_symbol(symbol);
    o->set_side(side);
    o->set_type(v0::ORDER_TYPE_MARKET);
    o->set_volume(1000);
    o->set_price(price);
    return m;
  }
  // Signs in as demo and gives the book position 4242: a 0.02 buy at
  // 1.10000 with its stop loss at 1.09500.
  void signInWithPosition(Connection& c) {
    // The store is created before the connection starts, so it is there for the whole sign-in.
    positions = std::make_unique<PositionsStore>(c, &frames);
    c.start();
    ASSERT_TRUE(waitKind(Kind::authFailed));
    c.submitLogin(QStringLiteral("demo"), broker.settings().password);
    ASSERT_TRUE(waitKind(Kind::connected));
    ASSERT_TRUE(waitFor([&] { return positions->view().value()->state == PositionsLoadState::ready; }));
    v0::Position p;
    p.set_position_id(4242);
    p.set_symbol("EURUSD");
    p.set_side(v0::SIDE_BUY);
    p.set_volume(2000);
    p.set_open_price(110'000);
    p.set_sl(109'500);
    // The position goes straight into the broker's book under the demo account's id; no order is
    // sent, so no execution report precedes the ones a test collects.
    broker.positions().addPosition(broker.settings().accountId, p);
  }

  DemoBroker broker{gateway};
  GatewayMarket market{gateway};
  VirtualClock frameTime;
  // Declared after frameTime, from which it is built; members are initialised in the order of
  // declaration.
  FrameClock frames{frameTime, false};
  std::unique_ptr<PositionsStore> positions;
};

TEST_F(DemoDealingTest, InstantRequotesBeyondTheDeviationMarketDoesNot) {
  struct Row {
    const char* name;
    v0::ClientMessage command;
    // Empty means that the order would be accepted.
    std::optional<v0::RejectCode> refusal;
  };
  // The rows are judged against bid 110,000 and ask 110,010. A buy at 109,990 is 20 points off and
  // passes, while 109,989 is 21 off and does not; a sell at 110,030 is 30 above the bid. The gold
  // order is 50,050 points off and still passes. order() sets no deviation itself.
  const Row rows[] = {
      {"buy at the ask", order("EURUSD", v0::SIDE_BUY, 110'010), std::nullopt},
      {"buy 20 points worse is still filled", order("EURUSD", v0::SIDE_BUY, 109'990), std::nullopt},
      {"buy 21 points worse", order("EURUSD", v0::SIDE_BUY, 109'989), v0::REJECT_CODE_REQUOTE},
      {"sell above the bid", order("EURUSD", v0::SIDE_SELL, 110'030), v0::REJECT_CODE_REQUOTE},
      {"a better price fills", order("EURUSD", v0::SIDE_SELL, 109'900), std::nullopt},
      {"market execution takes any price", order("XAUUSD", v0::SIDE_BUY, 200'000), std::nullopt},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // The rules are asked directly, so this test needs no connection.
    EXPECT_EQ(broker.dealing().refusal(r.command), r.refusal);
  }
}

TEST_F(DemoDealingTest, ACloseNamesThePresentVolumeAndItsReportWhatItClosed) {
  Connection& c = make();
  ASSERT_NO_FATAL_FAILURE(signInWithPosition(c));
  v0::ClientMessage close;
  close.mutable_close_position()->set_position_id(4242);
  close.mutable_close_position()->set_volume(1000);
  close.mutable_close_position()->set_expected_volume(3000);
  // The client believes 3000 is open while the book holds 2000. Closing 1000 would be possible,
  // but the outdated view alone is enough for a refusal.
  EXPECT_EQ(broker.dealing().refusal(close), v0::REJECT_CODE_POSITION_CHANGED);
  close.mutable_close_position()->set_expected_volume(2000);
  EXPECT_EQ(broker.dealing().refusal(close), std::nullopt);

  // A filled close tells what it closed: a part, then the rest as a whole
  // close (volume 0) with the position's remaining volume, at the bid.
  std::vector<v0::ExecutionReport> reports;
  // The call returns a function that ends the listening. It is run before the test returns,
  // because the handler writes to a local vector by reference.
  auto reported = serverMessagesOf(c)([&](const v0::ServerMessage& m) {
    if (m.has_execution_report()) reports.push_back(m.execution_report());
  });
  for (const int64_t asked : {int64_t(500), int64_t(0)}) {
    v0::ClientMessage part;
    part.mutable_close_position()->set_client_order_id(asked ? "close-part" : "close-rest");
    part.mutable_close_position()->set_position_id(4242);
    // 500 of 2000 leaves 1500, which the second pass closes by asking for 0. No expected volume is
    // given, and both closes are still filled.
    part.mutable_close_position()->set_volume(asked);
    const size_t before = reports.size();
    ASSERT_TRUE(c.sendCommand(part));
    ASSERT_TRUE(waitFor([&] { return reports.size() > before; }));
    const v0::ExecutionReport& r = reports.back();
    EXPECT_EQ(r.status(), v0::ORDER_STATUS_FILLED);
    EXPECT_EQ(r.filled_volume(), asked ? 500 : 1500);
    // Closing a buy is a sell, so it fills at the bid of 110,000 and not at the ask of 110,010.
    EXPECT_EQ(r.fill_price(), 110'000);
    EXPECT_EQ(r.symbol(), "EURUSD");
    EXPECT_EQ(r.side(), v0::SIDE_SELL);
  }
  reported();
  EXPECT_EQ(broker.positions().book(broker.settings().accountId).positions.count(4242), 0u);
}

TEST_F(DemoDealingTest, AStopClosesThePosition) {
  Connection& c = make();
  ASSERT_NO_FATAL_FAILURE(signInWithPosition(c));
  // A count rather than a flag, so the wait below asks for exactly one closing update with the
  // stop loss as its reason.
  int closedBySl = 0;
  auto stop = serverMessagesOf(c)([&](const v0::ServerMessage& m) {
    if (m.has_position_update() && m.position_update().position().position_id() == 4242 &&
        m.position_update().position().closed() &&
        m.position_update().position().close_reason() == v0::CLOSE_REASON_SL)
      ++closedBySl;
  });
  // The bid of 109,400 is 100 points below the stop at 109,500. The hook from SetUp() carries this
  // tick to the broker's positions.
  market.sendTick("EURUSD", 109'400, 109'410);
  ASSERT_TRUE(waitFor([&] { return closedBySl == 1; }));
  EXPECT_EQ(broker.positions().book(broker.settings().accountId).positions.count(4242), 0u);
  stop();
}

// The dealer's "requote-next": the next instant-execution market order or
// close is refused as requoted with a new price; a market-execution order
// passes by, a key sent again gets the same requote, the next order fills.
TEST_F(DemoDealingTest, TheDealerRequotesTheNextInstantOrderOrCloseOnDemand) {
  Connection& c = make();
  ASSERT_NO_FATAL_FAILURE(signInWithPosition(c));
  std::vector<v0::ExecutionReport> reports;
  auto reported = serverMessagesOf(c)([&](const v0::ServerMessage& m) {
    if (m.has_execution_report()) reports.push_back(m.execution_report());
  });
  // Sends a command and returns the report that follows it. If none arrives, the expectation fails
  // and the last earlier report, or an empty one, is returned.
  const auto answer = [&](v0::ClientMessage m) {
    const size_t before = reports.size();
    EXPECT_TRUE(c.sendCommand(m));
    EXPECT_TRUE(waitFor([&] { return reports.size() > before; }));
    return reports.empty() ? v0::ExecutionReport() : reports.back();
  };
  // Replaces the fixed key "k" of order(), since a repeated key is answered as a duplicate.
  const auto keyed = [](v0::ClientMessage m, const char* key) {
    m.mutable_new_order()->set_client_order_id(key);
    return m;
  };
  EXPECT_TRUE(broker.dealer().run(QStringLiteral("requote-next 30")).contains(QStringLiteral("30 points")));
  EXPECT_EQ(answer(keyed(order("XAUUSD", v0::SIDE_BUY, 250'050), "gold")).status(), v0::ORDER_STATUS_FILLED)
      << "market execution is not requoted";

  v0::ExecutionReport r = answer(keyed(order("EURUSD", v0::SIDE_BUY, 110'010), "buy-1"));
  EXPECT_EQ(r.status(), v0::ORDER_STATUS_REJECTED);
  EXPECT_EQ(r.reject_code(), v0::REJECT_CODE_REQUOTE);
  EXPECT_EQ(r.client_order_id(), "buy-1");
  EXPECT_EQ(r.requested_price(), 110'010);
  // Both sides move by the 30 points: 110,000 to 110,030 and 110,010 to 110,040.
  EXPECT_EQ(r.requote_bid(), 110'030) << "a buy is requoted higher";
  EXPECT_EQ(r.requote_ask(), 110'040);
  r = answer(keyed(order("EURUSD", v0::SIDE_BUY, 110'010), "buy-1"));
  EXPECT_EQ(r.reject_code(), v0::REJECT_CODE_REQUOTE) << "the same key again";
  EXPECT_TRUE(r.duplicate());
  // The price is unchanged and the order now fills, so the requote was used up by "buy-1" and its
  // repeat did not set a new one.
  EXPECT_EQ(answer(keyed(order("EURUSD", v0::SIDE_BUY, 110'010), "buy-2")).status(), v0::ORDER_STATUS_FILLED);

  // Without a number the command uses 30 points, as the bid checked below shows.
  broker.dealer().run(QStringLiteral("requote-next"));
  v0::ClientMessage close;
  close.mutable_close_position()->set_client_order_id("close-1");
  close.mutable_close_position()->set_position_id(4242);
  // The true volume is named, so the refusal can only come from the requote and not from a changed
  // position.
  close.mutable_close_position()->set_expected_volume(2000);
  r = answer(close);
  EXPECT_EQ(r.status(), v0::ORDER_STATUS_REJECTED);
  EXPECT_EQ(r.reject_code(), v0::REJECT_CODE_REQUOTE);
  EXPECT_EQ(r.side(), v0::SIDE_SELL);
  EXPECT_EQ(r.requote_bid(), 110'000 - 30) << "closing a buy sells: requoted lower";
  EXPECT_EQ(broker.positions().book(broker.settings().accountId).positions.count(4242), 1u);
  // A new key is needed to try again, as the old one belongs to the refused close.
  close.mutable_close_position()->set_client_order_id("close-2");
  EXPECT_EQ(answer(close).status(), v0::ORDER_STATUS_FILLED);
  reported();
}

}  // namespace
}  // namespace qk::test
