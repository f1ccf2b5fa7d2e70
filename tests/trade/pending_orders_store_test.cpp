/*
 * Drives a PendingOrdersStore from a test gateway and checks its two published lists: the orders
 * still resting and the notes left by orders that have triggered. An order starts as a
 * v0::NewOrder submitted to the outbox; later reports and snapshots carry little more than an id,
 * a client key and a status. Symbol, prices and volume of a listed order therefore come from the
 * outbox entry with that key. Ticks show on the orders once the frame clock is stepped by hand.
 * Each test calls makeStore() first, because the helpers read the store and connection set up
 * there.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "core/frame_clock.h"
#include "test_gateway/gateway_market.h"
#include "trade/outbox_fixture.h"
#include "trade/pending_orders_store.h"

namespace qk::test {
namespace {

class PendingOrdersStoreTest : public OutboxFixture {
 protected:
  // openConnected() has to come first, since both conn and outbox are dereferenced here.
  PendingOrdersStore& makeStore() {
    openConnected();
    store = std::make_unique<PendingOrdersStore>(*conn, &frames);
    store->attachOutbox(*outbox);
    return *store;
  }
  void TearDown() override {
    // The store refers to the fixture's connection, outbox and frame clock, so it goes before the
    // base class takes those down.
    store.reset();
    OutboxFixture::TearDown();
  }

  // The stop levels sit 500 below and above the price for buy and sell types alike: 108'000 gives
  // sl 107'500 and tp 108'500. The side follows from the type, so the two cannot disagree.
  static v0::NewOrder limit(v0::OrderType type, int64_t price, const char* symbol = "EURUSD") {
    v0::NewOrder o;
    o.set_symbol(symbol);
    o.set_side(isSellType(type) ? v0::SIDE_SELL : v0::SIDE_BUY);
    o.set_type(type);
    o.set_volume(2'000);
    o.set_price(price);
    o.set_sl(price - 500);
    o.set_tp(price + 500);
    return o;
  }

  // Places a pending order through the outbox and waits until it rests.
  DisplayPendingOrder place(v0::NewOrder order) {
    // The key returned by the outbox is the only link to the order at this point; the order id is
    // known once the gateway has answered.
    const OutboxEntry e = submit(std::move(order));
    EXPECT_TRUE(waitFor([&] { return orderByKey(e.key) != nullptr; }));
    const auto* found = orderByKey(e.key);
    // After a timeout the expectation has already failed, and an empty order is returned so that
    // the caller does not dereference null.
    return found ? *found : DisplayPendingOrder{};
  }

  // The pointer leads into a record of the list current at the time of the call, so look the order
  // up again after each message instead of keeping it.
  const DisplayPendingOrder* orderByKey(const QString& key) const {
    for (const auto& o : *store->orders().value()) {
      if (o->clientOrderId == key) return o.get();
    }
    return nullptr;
  }

  static v0::ExecutionReport reportOf(uint64_t orderId, const QString& key, v0::OrderStatus status) {
    v0::ExecutionReport r;
    r.set_order_id(orderId);
    r.set_client_order_id(key.toStdString());
    r.set_status(status);
    return r;
  }

  void send(const v0::ServerMessage& m) {
    // Counted before sending, so that a message forwarded earlier cannot satisfy the wait. A
    // failed ASSERT leaves this helper, not the test that called it.
    const int before = forwarded.size();
    peer().send(m);
    ASSERT_TRUE(waitFor([&] { return forwarded.size() > before; }));
  }
  void sendReport(const v0::ExecutionReport& r) {
    v0::ServerMessage m;
    *m.mutable_execution_report() = r;
    send(m);
  }
  void sendSnapshot(const std::vector<v0::ExecutionReport>& orders) {
    v0::ServerMessage m;
    m.mutable_snapshot()->mutable_account()->set_currency("USD");
    for (const auto& o : orders) *m.mutable_snapshot()->add_pending_orders() = o;
    send(m);
  }

  // Keeps the order of the published list, which lets tests compare both content and sequence.
  std::vector<std::pair<uint64_t, TriggeredState>> notes() const {
    std::vector<std::pair<uint64_t, TriggeredState>> out;
    for (const auto& n : *store->triggered().value()) out.emplace_back(n->order.orderId, n->state);
    return out;
  }

  VirtualClock frameTime;
  FrameClock frames{frameTime, false};
  std::unique_ptr<PendingOrdersStore> store;
};

TEST_F(PendingOrdersStoreTest, OrdersPlacedHereAreDescribedOthersAreNot) {
  PendingOrdersStore& s = makeStore();
  const DisplayPendingOrder buy = place(limit(v0::ORDER_TYPE_BUY_LIMIT, 108'000));
  EXPECT_TRUE(buy.described);
  EXPECT_EQ(buy.symbol, "EURUSD");
  EXPECT_EQ(buy.type, v0::ORDER_TYPE_BUY_LIMIT);
  EXPECT_EQ(buy.volume, 2'000);
  EXPECT_EQ(buy.price, 108'000);
  EXPECT_EQ(buy.sl, 107'500);
  EXPECT_EQ(buy.tp, 108'500);
  // The time is the one the outbox recorded at submission; the gateway's reports here carry none.
  EXPECT_EQ(buy.placedUs, outbox->entry(buy.clientOrderId)->createdUs);
  EXPECT_NE(buy.orderId, 0u);
  // No tick has arrived for the symbol yet, so there is no price to show.
  EXPECT_FALSE(buy.currentPrice);
  const DisplayPendingOrder sell = place(limit(v0::ORDER_TYPE_SELL_STOP, 107'000));

  // A snapshot lists both and one placed elsewhere, which is not described.
  const QString elsewhere = QStringLiteral("0190a1b2-0000-7000-8000-000000000001");
  // Four reports give three rows: order 78 is already filled and does not rest, so it must not be
  // listed.
  sendSnapshot({reportOf(buy.orderId, buy.clientOrderId, v0::ORDER_STATUS_PENDING),
                reportOf(sell.orderId, sell.clientOrderId, v0::ORDER_STATUS_PENDING),
                reportOf(77, elsewhere, v0::ORDER_STATUS_PENDING),
                reportOf(78, QString(), v0::ORDER_STATUS_FILLED)});
  ASSERT_EQ(s.orders().value()->size(), 3u);
  const DisplayPendingOrder& other = *s.orders().value()->at(2);
  // Only the two ids are set; comparing whole records proves that every other field of an
  // undescribed order keeps its default.
  DisplayPendingOrder zeros;
  zeros.orderId = 77;
  zeros.clientOrderId = elsewhere;
  EXPECT_EQ(other, zeros);
  EXPECT_EQ(s.symbolsNotifier().value(), std::set<QString>{"EURUSD"}) << "no empty symbol";

  // The current price: the ask for a buy type, the bid for a sell type.
  QSignalSpy changes(&s.orders(), &ObservableBase::changed);
  send(tickOf("EURUSD", 108'100, 108'120));
  send(tickOf("EURUSD", 108'200, 108'220));
  // Two ticks arrive, but nothing is published until the frame runs. The frame then publishes
  // once, with the second tick's 108'200 and 108'220.
  EXPECT_EQ(changes.count(), 0);
  frames.runFrame();
  EXPECT_EQ(changes.count(), 1);
  EXPECT_EQ(orderByKey(buy.clientOrderId)->currentPrice, 108'220);
  EXPECT_EQ(orderByKey(sell.clientOrderId)->currentPrice, 108'200);
  EXPECT_FALSE(orderByKey(elsewhere)->currentPrice);
}

// Reports carry no prices: an accepted modification is what the order now
// is, also after a snapshot; a refused one changes nothing.
TEST_F(PendingOrdersStoreTest, AnAcceptedModificationIsShownAndKeptThroughASnapshot) {
  PendingOrdersStore& s = makeStore();
  const DisplayPendingOrder buy = place(limit(v0::ORDER_TYPE_BUY_LIMIT, 108'000));
  auto modify = [&](int64_t price, int64_t sl, int64_t tp, bool ok) {
    // The gateway's answer has to be scripted before the request is submitted.
    orders.script({OrderStep::result(ok)});
    v0::ModifyOrder m;
    m.set_order_id(buy.orderId);
    m.set_price(price);
    m.set_sl(sl);
    m.set_tp(tp);
    m.set_expiration_us(0);
    const OutboxEntry e = awaitTask(outbox->submitModifyOrder(m));
    ASSERT_TRUE(waitState(e.key, ok ? OutboxState::confirmed : OutboxState::rejected));
  };
  modify(107'900, 107'400, 0, true);
  // The outbox entry being confirmed does not yet prove that the store has taken over the new
  // values, so this waits for the price itself.
  ASSERT_TRUE(waitFor([&] { return orderByKey(buy.clientOrderId)->price == 107'900; }));
  EXPECT_EQ(orderByKey(buy.clientOrderId)->sl, 107'400);
  EXPECT_EQ(orderByKey(buy.clientOrderId)->tp, 0);
  modify(107'000, 106'500, 0, false);
  // A change that must not appear gives nothing to wait for, so pending work gets time to run
  // before the price is checked.
  settle(20);
  EXPECT_EQ(orderByKey(buy.clientOrderId)->price, 107'900) << "a refused change is not shown";
  // This report has no prices, so 107'900 and 107'400 can only survive if the store keeps the
  // accepted change and does not fall back to the 108'000 first placed.
  sendSnapshot({reportOf(buy.orderId, buy.clientOrderId, v0::ORDER_STATUS_PENDING)});
  ASSERT_EQ(s.orders().value()->size(), 1u);
  EXPECT_EQ(orderByKey(buy.clientOrderId)->price, 107'900);
  EXPECT_EQ(orderByKey(buy.clientOrderId)->sl, 107'400);
  EXPECT_EQ(orderByKey(buy.clientOrderId)->volume, 2'000);
}

TEST_F(PendingOrdersStoreTest, TriggeredOrdersLeaveNotesUntilTheyEndOrAreDismissed) {
  PendingOrdersStore& s = makeStore();
  std::vector<DisplayPendingOrder> placed;
  // The prices 109'000 to 109'006 differ only to keep the seven orders apart.
  for (int i = 0; i < 7; ++i) placed.push_back(place(limit(v0::ORDER_TYPE_BUY_STOP, 109'000 + i)));
  const auto id = [&](int i) { return placed[i].orderId; };
  const auto key = [&](int i) { return placed[i].clientOrderId; };

  sendReport(reportOf(id(0), key(0), v0::ORDER_STATUS_ROUTED));
  auto rejected = reportOf(id(1), key(1), v0::ORDER_STATUS_REJECTED);
  rejected.set_reject_code(v0::REJECT_CODE_MARKET_CLOSED);
  sendReport(rejected);
  auto partial = reportOf(id(2), key(2), v0::ORDER_STATUS_PARTIAL);
  partial.set_filled_volume(1'000);
  partial.set_fill_price(109'010);
  sendReport(partial);
  EXPECT_EQ(s.orders().value()->size(), 4u) << "triggered orders no longer rest";
  EXPECT_EQ(notes(), (std::vector<std::pair<uint64_t, TriggeredState>>{
                         {id(0), TriggeredState::routed},
                         {id(1), TriggeredState::rejected},
                         {id(2), TriggeredState::partlyFilled}}));
  // Refers to the list as published now; the checks below read it before the next report is sent.
  const auto& list = *s.triggered().value();
  EXPECT_EQ(list[1]->rejectCode, v0::REJECT_CODE_MARKET_CLOSED);
  EXPECT_EQ(list[2]->filledVolume, 1'000);
  EXPECT_EQ(list[2]->fillPrice, 109'010);
  // The report named no symbol, so the note must have taken it from the order that was resting.
  EXPECT_EQ(list[0]->order.symbol, "EURUSD");

  // At most the five newest, oldest first.
  for (int i = 3; i < 7; ++i) sendReport(reportOf(id(i), key(i), v0::ORDER_STATUS_ROUTED));
  std::vector<uint64_t> shown;
  for (const auto& n : notes()) shown.push_back(n.first);
  EXPECT_EQ(shown, (std::vector<uint64_t>{id(2), id(3), id(4), id(5), id(6)}));

  // Dismissing: a routed note is hidden, and comes back with a new outcome;
  // a rejected or partly filled note is removed; an unknown key is nothing.
  s.dismissInFlight(key(6));
  s.dismissInFlight(key(2));
  s.dismissInFlight(QStringLiteral("unknown"));
  shown.clear();
  for (const auto& n : notes()) shown.push_back(n.first);
  EXPECT_EQ(shown, (std::vector<uint64_t>{id(0), id(1), id(3), id(4), id(5)}));
  // The hidden note 6 returns as the newest, which makes six and pushes 0 out of view again. Once
  // the fill below ends 5, there is room for 0.
  sendReport(reportOf(id(6), key(6), v0::ORDER_STATUS_REJECTED));
  EXPECT_EQ(notes().back(), std::pair(id(6), TriggeredState::rejected));
  // A fill ends a routed note.
  sendReport(reportOf(id(5), key(5), v0::ORDER_STATUS_FILLED));
  shown.clear();
  for (const auto& n : notes()) shown.push_back(n.first);
  EXPECT_EQ(shown, (std::vector<uint64_t>{id(0), id(1), id(3), id(4), id(6)}));
}

TEST_F(PendingOrdersStoreTest, ASnapshotPrunesEndedPlacementsItNoLongerLists) {
  makeStore();
  const DisplayPendingOrder kept = place(limit(v0::ORDER_TYPE_BUY_LIMIT, 108'000));
  const DisplayPendingOrder ended = place(limit(v0::ORDER_TYPE_BUY_LIMIT, 107'000));
  // Makes the first two placements older than a day, so that only the snapshot decides which of
  // them stays.
  outboxClock.advance(std::chrono::hours(25));
  // Placed after the jump: under a day old.
  const DisplayPendingOrder fresh = place(limit(v0::ORDER_TYPE_BUY_LIMIT, 105'000));
  // Lists one of three: the old order it names stays, the old one it omits is pruned, and the new
  // one it omits is protected by its age.
  sendSnapshot({reportOf(kept.orderId, kept.clientOrderId, v0::ORDER_STATUS_PENDING)});
  EXPECT_TRUE(waitFor([&] { return !outbox->entry(ended.clientOrderId); }));
  EXPECT_TRUE(outbox->entry(kept.clientOrderId));
  EXPECT_TRUE(outbox->entry(fresh.clientOrderId)) << "under 24 hours old";
  // Age protects only the outbox entry: the fresh order is missing from the snapshot and so leaves
  // the displayed list.
  EXPECT_EQ(store->orders().value()->size(), 1u);
}

TEST_F(PendingOrdersStoreTest, AnotherAccountStartsWithoutOrdersOrNotes) {
  PendingOrdersStore& s = makeStore();
  const DisplayPendingOrder o = place(limit(v0::ORDER_TYPE_BUY_LIMIT, 108'000));
  const DisplayPendingOrder p = place(limit(v0::ORDER_TYPE_BUY_LIMIT, 108'001));
  sendReport(reportOf(p.orderId, p.clientOrderId, v0::ORDER_STATUS_ROUTED));
  ASSERT_EQ(s.orders().value()->size(), 1u);
  ASSERT_EQ(s.triggered().value()->size(), 1u);
  // Set before reconnecting, so that the next session belongs to the other account. The test sends
  // no snapshot for it: the change of account alone has to empty both lists.
  account = 2;
  reconnect();
  EXPECT_TRUE(s.orders().value()->empty());
  EXPECT_TRUE(s.triggered().value()->empty());
  (void)o;
}

}  // namespace
}  // namespace qk::test
