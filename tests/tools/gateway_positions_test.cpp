// The demo broker's book of positions and pending orders, as the real
// positions and pending-orders stores see it over the pinned socket.
#include "test_gateway/gateway_positions.h"

#include "core/connection/connection_fixture.h"
#include "core/frame_clock.h"
#include "test_gateway/demo_broker.h"
#include "test_gateway/gateway_market.h"
#include "trade/pending_orders_store.h"
#include "trade/positions_store.h"
#include "trade/server_messages.h"

namespace qk::test {
namespace {

// Puts the real stores on the client's end of the connection, and the demo broker and market on
// the gateway's end. A test acts either by sending a client message or by moving a price with
// market.sendTick, then waits until the stores show the result. The stores are made in signIn, so
// a test must call it before list, find or send.
class GatewayPositionsTest : public ConnectionFixture {
 protected:
  void SetUp() override {
    ConnectionFixture::SetUp();
    // Passes the market's ticks on to the book; this is how a falling GBPUSD price can fill a
    // resting stop order.
    market.onPrice = [this](const QString& s, int64_t bid, int64_t ask) { broker.positions().onPrice(s, bid, ask); };
    // Prices known before sign-in, so the seeded trades sit around them.
    market.sendTick("EURUSD", 110'000, 110'010);
    market.sendTick("GBPUSD", 127'000, 127'010);
    market.sendTick("USDJPY", 150'000, 150'020);
    market.sendTick("EURJPY", 165'000, 165'030);
    market.sendTick("XAUUSD", 250'000, 250'050);
  }
  // The demo login (whose account the dealing desk serves), or another.
  void signIn(const QString& login = QStringLiteral("demo")) {
    Connection& c = make();
    // The stores are made before start, so they are already listening when the first message
    // arrives.
    positions = std::make_unique<PositionsStore>(c, &frames);
    orders = std::make_unique<PendingOrdersStore>(c, &frames);
    c.start();
    // The first attempt is expected to end in authFailed, and the login is submitted from there.
    ASSERT_TRUE(waitKind(Kind::authFailed));
    c.submitLogin(login, broker.settings().password);
    ASSERT_TRUE(waitKind(Kind::connected));
    // Being connected is not enough: the positions may still be loading, and list() would then be
    // read too early.
    ASSERT_TRUE(waitFor([&] { return positions->view().value()->state == PositionsLoadState::ready; }));
  }
  void TearDown() override {
    // Both stores were built on the connection and the frame clock, so they go before the base
    // fixture is torn down.
    positions.reset();
    orders.reset();
    ConnectionFixture::TearDown();
  }
  // Reads the store's current view on each call, so a condition given to waitFor sees later
  // states.
  const std::vector<DisplayPositionPtr>& list() const { return positions->view().value()->positions; }
  // Gives nullptr once the position has left the list, which the tests use to wait for a close.
  DisplayPositionPtr find(uint64_t id) const {
    for (const auto& p : list()) {
      if (p->id() == id) return p;
    }
    return nullptr;
  }
  // An ASSERT that fails here leaves this helper, not the test that called it.
  void send(v0::ClientMessage m) { ASSERT_TRUE(conn->sendCommand(m)); }
  // A volume of 0 closes whatever is left of the position. Each call takes a new client order id,
  // close-1, close-2 and so on, so two closes of one position are separate requests.
  v0::ClientMessage close(uint64_t positionId, int64_t volume) {
    v0::ClientMessage m;
    auto* c = m.mutable_close_position();
    c->set_client_order_id(QStringLiteral("close-%1").arg(++keys).toStdString());
    c->set_position_id(positionId);
    c->set_volume(volume);
    return m;
  }

  DemoBroker broker{gateway};
  GatewayMarket market{gateway};
  VirtualClock frameTime;
  // Work that the stores leave to a frame is done when the test calls runFrame.
  FrameClock frames{frameTime, false};
  std::unique_ptr<PositionsStore> positions;
  std::unique_ptr<PendingOrdersStore> orders;
  int keys = 0;
};

// The login whose book also holds pending orders placed elsewhere.
const QString kOrdersLogin = QStringLiteral("demo-orders");

TEST_F(GatewayPositionsTest, SignInBringsTheBookAndACrossPairIsConvertedThroughAnother) {
  signIn(kOrdersLogin);
  ASSERT_EQ(list().size(), 4u);
  EXPECT_EQ(orders->orders().value()->size(), 2u);
  EXPECT_TRUE(positions->symbolsInUse().count("EURJPY"));
  EXPECT_TRUE(positions->symbolsInUse().count("USDJPY")) << "the pair EURJPY converts through";
  DisplayPositionPtr cross;
  for (const auto& p : list()) {
    if (p->symbol() == "EURJPY") cross = p;
  }
  ASSERT_TRUE(cross);
  // Live profit once both prices are on the client's stream.
  conn->subscribe({"EURJPY", "USDJPY"});
  // The ticks must not be sent ahead of the subscription, so wait until the gateway has it.
  ASSERT_TRUE(waitFor([&] { return market.subscribedOn(peer()).count("USDJPY") > 0; }));
  // The conversion pair goes first. The wait below looks only at the cross's close price, and by
  // then the USDJPY price has arrived as well.
  market.sendTick("USDJPY", 150'000, 150'020);
  market.sendTick("EURJPY", 165'100, 165'130);
  ASSERT_TRUE(waitFor([&] {
    frames.runFrame();
    // Looked up again by id, because cross was taken before the ticks.
    return find(cross->id())->closePrice.has_value();
  }));
  // A buy is closed at the bid, so the expected profit uses 165'100 and not the ask of 165'130.
  const auto expected = positions->profitAtE8("EURJPY", v0::SIDE_BUY, cross->position->volume(),
                                              cross->position->open_price(), 165'100);
  ASSERT_TRUE(expected);
  EXPECT_EQ(find(cross->id())->profitE8, *expected);
  // Without this, two zero profits would pass as equal.
  EXPECT_GT(*expected, 0);
}

// A new user's first book: positions, but no pending order the terminal
// could not describe (none was placed from a device of theirs).
TEST_F(GatewayPositionsTest, TheDefaultDemoLoginOpensWithoutPendingOrdersOfTheGatewayAlone) {
  signIn(QStringLiteral("demo"));
  EXPECT_EQ(list().size(), 4u);
  ASSERT_TRUE(waitFor([&] { return orders->orders().value() != nullptr; }));
  // Gives an unwanted order time to arrive before the list is checked for being empty.
  pump(50);
  EXPECT_TRUE(orders->orders().value()->empty());
  // The gateway's own books confirm it: the two resting orders belong to the other account.
  EXPECT_TRUE(broker.positions().book(broker.settings().accountId).orders.empty());
  EXPECT_EQ(broker.positions().book(broker.settings().ordersAccountId).orders.size(), 2u)
      << "the orders login keeps them";
}

TEST_F(GatewayPositionsTest, ClosesWholeOrPartCancelsAndTriggers) {
  signIn(kOrdersLogin);
  const uint64_t first = list().front()->id();
  const int64_t volume = list().front()->position->volume();
  // Expecting volume / 2 to remain needs an even seeded volume: with 7, closing 3 would leave 4.
  send(close(first, volume / 2));
  // The position is looked up before it is read, as it could be absent while the close is under
  // way.
  ASSERT_TRUE(waitFor([&] { return find(first) && find(first)->position->volume() == volume / 2; }));
  send(close(first, 0));
  ASSERT_TRUE(waitFor([&] { return !find(first); }));
  EXPECT_EQ(list().size(), 3u);

  // A market order opens a position.
  v0::ClientMessage buy;
  auto* o = buy.mutable_new_order();
  o->set_client_order_id("buy-1");
  o->set_symbol("GBPUSD");
  o->set_side(v0::SIDE_BUY);
  o->set_type(v0::ORDER_TYPE_MARKET);
  o->set_volume(300);
  // The ask of the last GBPUSD tick, which a buy pays and which becomes the open price.
  o->set_price(127'010);
  send(buy);
  ASSERT_TRUE(waitFor([&] { return list().size() == 4u; }));
  EXPECT_EQ(list().back()->symbol(), "GBPUSD");
  EXPECT_EQ(list().back()->position->open_price(), 127'010);

  // Cancelling one resting order, then the price crossing the other.
  ASSERT_EQ(orders->orders().value()->size(), 2u);
  // Copies, not references: the list shrinks after the cancel, and index 0 then holds the stop
  // order.
  const DisplayPendingOrder limit = *orders->orders().value()->at(0);  // EURUSD buy limit below the price
  const DisplayPendingOrder stop = *orders->orders().value()->at(1);   // GBPUSD sell stop below the price
  v0::ClientMessage cancel;
  cancel.mutable_cancel_order()->set_client_request_id("cancel-1");
  cancel.mutable_cancel_order()->set_order_id(limit.orderId);
  send(cancel);
  ASSERT_TRUE(waitFor([&] { return orders->orders().value()->size() == 1u; }));
  EXPECT_EQ(orders->orders().value()->at(0)->orderId, stop.orderId);
  // The bid falls from 127'000 to 120'000, through the sell stop, which then opens a sell at that
  // bid. The three positions left, the bought one and this one make five.
  market.sendTick("GBPUSD", 120'000, 120'010);
  // Both sides are awaited together, so the test does not depend on whether the order leaves or
  // the position arrives first.
  ASSERT_TRUE(waitFor([&] { return orders->orders().value()->empty() && list().size() == 5u; }));
  EXPECT_EQ(list().back()->symbol(), "GBPUSD");
  EXPECT_EQ(list().back()->position->side(), v0::SIDE_SELL);
  EXPECT_EQ(list().back()->position->open_price(), 120'000);
  // The routed report left a note, which the fill ended.
  EXPECT_TRUE(orders->triggered().value()->empty());
}

TEST_F(GatewayPositionsTest, SeededStopsAndStopChangesOnTheWrongSideRefused) {
  signIn();
  DisplayPositionPtr eurusd, usdjpy;
  for (const auto& p : list()) {
    if (p->symbol() == "EURUSD") eurusd = p;
    if (p->symbol() == "USDJPY") usdjpy = p;
  }
  ASSERT_TRUE(eurusd && usdjpy);
  // The seeded stops are distances from the open price, so they are checked relative to it: a buy
  // has its stop loss 400 below and its take profit 600 above.
  const int64_t open = eurusd->position->open_price();
  EXPECT_EQ(eurusd->position->sl(), open - 400);
  EXPECT_EQ(eurusd->position->tp(), open + 600);
  EXPECT_EQ(usdjpy->position->sl(), usdjpy->position->open_price() + 500) << "a sell's stop loss is above";
  EXPECT_EQ(usdjpy->position->tp(), 0);

  std::map<std::string, v0::RequestResult> results;
  // The listener writes to results by reference, so stop() at the end of the test is called while
  // the map still exists.
  auto stop = serverMessagesOf(*conn)([&](const v0::ServerMessage& m) {
    if (m.has_request_result()) results[m.request_result().client_request_id()] = m.request_result();
  });
  // Sends one stop change and waits for its result. The key is both the request id and the map
  // key, so it must differ from row to row; with a repeated key the wait would end at once on the
  // older result.
  auto modify = [&](const char* key, int64_t sl, int64_t tp) {
    v0::ClientMessage m;
    auto* c = m.mutable_modify_position();
    c->set_client_request_id(key);
    c->set_position_id(eurusd->id());
    c->set_sl(sl);
    c->set_tp(tp);
    send(m);
    EXPECT_TRUE(waitFor([&] { return results.count(key) > 0; }));
    return results[key];
  };
  // The bid is 1.10000: a buy's stop loss above it or take profit below it is refused.
  const struct {
    const char* key;
    // 110'005 lies between the bid of 110'000 and the ask of 110'010, so the first row tells a
    // check against the bid from one against the ask. A refused row moves one stop and leaves the
    // other at its seeded value.
    int64_t sl, tp;
    bool ok;
  } table[] = {{"sl-above", 110'005, open + 600, false},
               {"tp-below", open - 400, 109'990, false},
               {"both-fine", 109'700, 110'300, true}};
  for (const auto& row : table) {
    SCOPED_TRACE(row.key);
    const v0::RequestResult r = modify(row.key, row.sl, row.tp);
    EXPECT_EQ(r.ok(), row.ok);
    EXPECT_EQ(r.reject_code(), row.ok ? v0::REJECT_CODE_NONE : v0::REJECT_CODE_INVALID_STOPS);
  }
  // The request's result does not show that the store has the new stops, so the position itself is
  // awaited.
  ASSERT_TRUE(waitFor([&] { return find(eurusd->id())->position->sl() == 109'700; }));
  EXPECT_EQ(find(eurusd->id())->position->tp(), 110'300);
  stop();
}

}  // namespace
}  // namespace qk::test
