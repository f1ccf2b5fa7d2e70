// Dealer-held orders on a real connection and a real outbox: one scripted
// run of reports and snapshots, the caps, and the answers written once.
#include <QSignalSpy>
#include <gtest/gtest.h>

#include "trade/changes/changes_fixture.h"
#include "test_gateway/gateway_dealer.h"
#include "test_gateway/gateway_positions.h"
#include "trade/changes/held_orders_store.h"

namespace qk::test {
namespace {

class HeldOrdersStoreTest : public ChangesFixture {
 protected:
  // The store was built on the base fixture's connection and outbox, so it is disposed and
  // destroyed before the base class takes those down. The null check covers a test that ended
  // before start().
  void TearDown() override {
    if (store) store->dispose();
    store.reset();
    ChangesFixture::TearDown();
  }

  // The connection has to be open first because the store takes *conn, and the symbols are listed
  // before the store exists. With attach set to false the store has no outbox, and a cancel or an
  // answer cannot be written.
  HeldOrdersStore& start(bool attach = true) {
    openConnected();
    listSymbols();
    store = std::make_unique<HeldOrdersStore>(*conn);
    if (attach) store->attachOutbox(*outbox);
    return *store;
  }

  // Returns a copy of the list as it is now, so a test has to call it again after each event to
  // see the change.
  std::vector<HeldCard> cards() const { return *store->cards().value(); }
  // Gives nullopt when the list holds no card for the id, which is how the tests check that an
  // order is not shown. Reading through an empty result is undefined, hence the ASSERT_TRUE before
  // some of the reads.
  std::optional<HeldCard> card(uint64_t id) const {
    for (const auto& c : cards())
      if (c.order.orderId == id) return c;
    return std::nullopt;
  }
  std::vector<uint64_t> ids() const {
    std::vector<uint64_t> out;
    for (const auto& c : cards()) out.push_back(c.order.orderId);
    return out;
  }

  std::unique_ptr<HeldOrdersStore> store;
};

// One long run in which later steps build on earlier ones: orders 1 and 5 end with cards that must
// still be there at the snapshots, and order 6 is still live by then. Changing an early step
// changes the id lists expected at the end.
TEST_F(HeldOrdersStoreTest, AScriptedRunOfReportsAndSnapshots) {
  HeldOrdersStore& s = start();
  try {
    s.attachOutbox(*outbox);
    ADD_FAILURE() << "a second outbox must be refused";
  } catch (const OutboxStateError& e) {
    EXPECT_STREQ(e.what(), "HeldOrdersStore already has an outbox");
  }

  auto waiting = report(1, v0::ORDER_STATUS_AWAITING_DEALER);
  waiting.set_decide_by_us(5'000'000);
  sendReport(waiting);
  ASSERT_TRUE(card(1));
  EXPECT_EQ(card(1)->order.phase, HeldPhase::waiting);
  EXPECT_EQ(card(1)->order.decideByUs, 5'000'000);
  EXPECT_EQ(card(1)->order.digits, 5u) << "digits from the symbol list";

  auto requote = report(1, v0::ORDER_STATUS_REQUOTED);
  requote.set_dealer_price(108'100);
  requote.set_answer_by_us(9'000'000);
  sendReport(requote);
  EXPECT_EQ(card(1)->order.phase, HeldPhase::requoted);
  EXPECT_TRUE(card(1)->order.canShowPrice());
  sendReport(waiting);
  EXPECT_EQ(card(1)->order.phase, HeldPhase::requoted) << "phases only move forward";
  requote.set_dealer_price(108'200);
  sendReport(requote);
  EXPECT_EQ(card(1)->order.dealerPrice, 108'200) << "a second requote replaces the first";

  // Order 2 was never reported as held, so routing it is of no interest here. Order 1 gets the
  // same status next, but it already has a card, and that card moves on to routed.
  sendReport(report(2, v0::ORDER_STATUS_ROUTED));
  EXPECT_FALSE(card(2)) << "a routed report alone makes no card";

  sendReport(report(1, v0::ORDER_STATUS_ROUTED));
  EXPECT_EQ(card(1)->order.phase, HeldPhase::routed);
  sendReport(requote);
  EXPECT_EQ(card(1)->order.phase, HeldPhase::routed) << "no held report after routed";
  auto filled = report(1, v0::ORDER_STATUS_FILLED);
  filled.set_filled_volume(1000);
  filled.set_fill_price(108'150);
  sendReport(filled);
  ASSERT_TRUE(card(1));
  EXPECT_EQ(card(1)->order.phase, HeldPhase::ended);
  EXPECT_EQ(card(1)->order.result->status, v0::ORDER_STATUS_FILLED);
  EXPECT_FALSE(card(1)->request) << "an ended card has no request";
  sendReport(requote);
  // The same requote was taken while the order was requoted; from routed and from ended it no
  // longer has any effect.
  EXPECT_EQ(card(1)->order.phase, HeldPhase::ended) << "late reports after the end change nothing";

  sendReport(report(3, v0::ORDER_STATUS_AWAITING_DEALER));
  sendReport(report(3, v0::ORDER_STATUS_EXPIRED));
  EXPECT_FALSE(card(3)) << "an expired order leaves no card";

  // Neither the report nor this device's outbox names these orders.
  sendReport(report(4, v0::ORDER_STATUS_AWAITING_DEALER, ""));
  EXPECT_EQ(card(4)->order.symbol, "");
  auto partial = report(4, v0::ORDER_STATUS_PARTIAL, "");
  partial.set_filled_volume(500);
  sendReport(partial);
  EXPECT_FALSE(card(4)) << "a fill that cannot be told";
  sendReport(report(5, v0::ORDER_STATUS_AWAITING_DEALER, ""));
  sendReport(report(5, v0::ORDER_STATUS_CANCELLED, ""));
  ASSERT_TRUE(card(5)) << "a plain cancel can be told";
  EXPECT_EQ(card(5)->order.result->status, v0::ORDER_STATUS_CANCELLED);

  // Hiding: a waiting card stays as a chip; other phases go until they move.
  sendReport(report(6, v0::ORDER_STATUS_AWAITING_DEALER));
  s.hide(6, HeldPhase::requoted);
  EXPECT_FALSE(card(6)->hidden) << "the phase shown must be the current one";
  s.hide(6, HeldPhase::waiting);
  EXPECT_TRUE(card(6)->hidden);
  sendReport(report(6, v0::ORDER_STATUS_REQUOTED));
  EXPECT_FALSE(card(6)->hidden) << "a new phase shows in full";
  s.hide(6, HeldPhase::requoted);
  EXPECT_FALSE(card(6));
  sendReport(report(6, v0::ORDER_STATUS_ROUTED));
  ASSERT_TRUE(card(6));
  EXPECT_FALSE(card(6)->hidden);

  // A snapshot replaces the live orders; ended cards stay.
  sendSnapshot(account, {report(7, v0::ORDER_STATUS_AWAITING_DEALER), report(6, v0::ORDER_STATUS_ROUTED)});
  // Orders 1 and 5 are not in the snapshot but have ended, so they stay. Order 6 is kept although
  // it is only routed, since it was seen as held before. The ids come back ascending even though
  // the snapshot names 7 first.
  EXPECT_EQ(ids(), (std::vector<uint64_t>{1, 5, 6, 7}));
  sendSnapshot(account, {report(7, v0::ORDER_STATUS_AWAITING_DEALER)});
  EXPECT_EQ(ids(), (std::vector<uint64_t>{1, 5, 7})) << "gone without an ended card";

  // Reconnecting to the same account keeps the cards.
  reconnect();
  EXPECT_EQ(ids(), (std::vector<uint64_t>{1, 5, 7}));

  // Another account in a snapshot clears everything, ended cards too.
  sendSnapshot(account + 1, {});
  EXPECT_TRUE(cards().empty());
}

// Three limits are at work: ended cards shown, ended cards kept, and held orders remembered. The
// ids are grouped by hundreds so that the ended orders and the later held ones do not mix.
TEST_F(HeldOrdersStoreTest, CapsOfTheEndedAndSeenMaps) {
  start();
  for (uint64_t id = 100; id < 125; ++id) {
    sendReport(report(id, v0::ORDER_STATUS_AWAITING_DEALER));
    sendReport(report(id, v0::ORDER_STATUS_CANCELLED));
  }
  EXPECT_EQ(ids(), (std::vector<uint64_t>{122, 123, 124})) << "the 3 newest of 25 ended";
  // Hiding runs from the newest down, so each id is among the three shown when its turn comes:
  // hiding 124 brings up 121, hiding 123 brings up 120, and hiding 122 brings up 119.
  for (uint64_t id = 124; id >= 122; --id) store->hide(id, HeldPhase::ended);
  EXPECT_EQ(ids(), (std::vector<uint64_t>{119, 120, 121})) << "20 were kept: the next ones show";

  // 51 held orders seen: the oldest is forgotten.
  for (uint64_t id = 200; id <= 250; ++id) sendReport(report(id, v0::ORDER_STATUS_AWAITING_DEALER));
  // The empty snapshot takes away the live cards but not the memory of which orders were held. A
  // routed report makes a card only for a remembered order, so it shows which ids are still known.
  sendSnapshot(account, {});
  sendReport(report(200, v0::ORDER_STATUS_ROUTED));
  sendReport(report(250, v0::ORDER_STATUS_ROUTED));
  std::vector<uint64_t> live;
  // Ended cards survive the snapshot and would still be in the list, so they are left out of the
  // comparison.
  for (const auto& c : cards())
    if (c.order.phase != HeldPhase::ended) live.push_back(c.order.orderId);
  EXPECT_EQ(live, (std::vector<uint64_t>{250})) << "200 was forgotten; 250 is still known";
}

TEST_F(HeldOrdersStoreTest, AnswersAndCancelsAreWrittenOncePerPress) {
  HeldOrdersStore& s = start();
  // Four orders, each able to do something different: 10 has no dealer price, 11 has a price but
  // no digits to show it with, 12 can be accepted, and 13 is still waiting and can be cancelled.
  sendReport(report(10, v0::ORDER_STATUS_REQUOTED));
  auto blind = report(11, v0::ORDER_STATUS_REQUOTED, "XAUUSD");  // not in the symbol list
  blind.set_dealer_price(200'000);
  sendReport(blind);
  auto priced = report(12, v0::ORDER_STATUS_REQUOTED);
  priced.set_dealer_price(108'100);
  sendReport(priced);
  sendReport(report(13, v0::ORDER_STATUS_AWAITING_DEALER));

  // Both tasks are created before either is awaited, as when a button is pressed twice quickly.
  // The second must find the first under way and write nothing.
  auto first = s.answer(12, true);
  auto second = s.answer(12, true);  // while the first is being written
  awaitTask(std::move(first));
  awaitTask(std::move(second));
  ASSERT_TRUE(waitFor([&] { return gateway.countOf(Body::kRequoteAnswer) == 1; }));
  EXPECT_TRUE(gateway.receivedOf(Body::kRequoteAnswer)[0].requote_answer().accept());
  ASSERT_TRUE(waitFor([&] { return card(12)->request.has_value(); }));
  EXPECT_EQ(card(12)->request->kind, HeldRequestKind::accept);
  awaitTask(s.answer(12, false));
  // A wait for a count of 1 would succeed at once, so the pause gives a wrong second answer time
  // to reach the gateway before the count is checked.
  settle(50);
  EXPECT_EQ(gateway.countOf(Body::kRequoteAnswer), 1) << "the card cannot act while its request is open";

  awaitTask(s.answer(10, true));  // no dealer price: cannot be shown
  awaitTask(s.answer(11, true));  // no digits on this device
  settle(50);
  EXPECT_EQ(gateway.countOf(Body::kRequoteAnswer), 1);
  // Order 11 could not be accepted because its price cannot be shown, but declining needs no price
  // and does go out.
  awaitTask(s.answer(11, false));
  ASSERT_TRUE(waitFor([&] { return gateway.countOf(Body::kRequoteAnswer) == 2; }));
  EXPECT_FALSE(gateway.receivedOf(Body::kRequoteAnswer)[1].requote_answer().accept());
  EXPECT_EQ(gateway.receivedOf(Body::kRequoteAnswer)[1].requote_answer().order_id(), 11u);

  awaitTask(s.answer(13, false));  // not requoted: nothing
  // The same double press for a cancel: two tasks, one message at the gateway.
  auto c1 = s.cancel(13);
  auto c2 = s.cancel(13);
  awaitTask(std::move(c1));
  awaitTask(std::move(c2));
  ASSERT_TRUE(waitFor([&] { return gateway.countOf(Body::kCancelOrder) == 1; }));
  settle(50);
  EXPECT_EQ(gateway.countOf(Body::kCancelOrder), 1);
  EXPECT_EQ(gateway.receivedOf(Body::kCancelOrder)[0].cancel_order().order_id(), 13u);
  ASSERT_TRUE(waitFor([&] { return card(13)->request && card(13)->request->kind == HeldRequestKind::cancel; }));
}

TEST_F(HeldOrdersStoreTest, AWriteWithoutAnOutboxMarksTheCard) {
  LogCapture log;
  HeldOrdersStore& s = start(false);
  sendReport(report(20, v0::ORDER_STATUS_AWAITING_DEALER));
  // With no outbox the press is not lost silently: the card is marked, a warning is logged, and no
  // request is left on it that would block the next press.
  awaitTask(s.cancel(20));
  EXPECT_TRUE(card(20)->writeFailed);
  EXPECT_TRUE(card(20)->canAct()) << "the trader may press again";
  EXPECT_TRUE(log.containsPrefix(QStringLiteral("held orders: WARNING: held orders: the order outbox is not open yet")));
  s.attachOutbox(*outbox);
  awaitTask(s.cancel(20));
  // The next press that can be written clears the mark, and a single cancel reaches the gateway,
  // so the failed one was not kept and sent later.
  EXPECT_FALSE(card(20)->writeFailed);
  ASSERT_TRUE(waitFor([&] { return gateway.countOf(Body::kCancelOrder) == 1; }));
}

TEST_F(HeldOrdersStoreTest, TheDemoDealerHoldsRequotesAndFillsAnAcceptedOrder) {
  GatewayPositions book(orders);
  // The check for exactly one position at the end relies on a book that starts out empty.
  book.setSeeding(false);
  // The dealer is given the book and so is declared after it: locals are destroyed in reverse
  // order, and the dealer goes first.
  GatewayDealer dealer(gateway, orders, book, account, [this] {
    v0::AccountUpdate a;
    a.set_account_id(account);
    a.set_currency("USD");
    return a;
  });
  HeldOrdersStore& s = start();
  // Holding is switched on before the order is submitted, so the order comes back as waiting and
  // not as a direct fill.
  dealer.run(QStringLiteral("hold 30"));
  const OutboxEntry placed = submit(marketOrder());
  ASSERT_TRUE(waitFor([&] { return cards().size() == 1; }));
  EXPECT_EQ(cards()[0].order.phase, HeldPhase::waiting);
  // The outbox key doubles as the client order id, which ties the card to the order placed on this
  // device.
  EXPECT_EQ(cards()[0].order.clientOrderId, placed.key);
  EXPECT_GT(cards()[0].order.decideByUs, 0);
  const uint64_t id = cards()[0].order.orderId;
  EXPECT_TRUE(dealer.run(QStringLiteral("requote %1 20 10").arg(id)).contains("requoted"));
  ASSERT_TRUE(waitFor([&] { return card(id) && card(id)->order.phase == HeldPhase::requoted; }));
  // The price is in points at 5 digits: 108'000 plus the 20 from the command gives 108'020, or
  // 1.08020. The fill below must be at this price and not at the one first asked for.
  EXPECT_EQ(card(id)->order.dealerPrice, 108'020) << "20 points worse than the order's price";
  awaitTask(s.answer(id, true));
  ASSERT_TRUE(waitFor([&] { return card(id) && card(id)->order.phase == HeldPhase::ended; }, std::chrono::milliseconds(6000)));
  EXPECT_EQ(card(id)->order.result->status, v0::ORDER_STATUS_FILLED);
  EXPECT_EQ(card(id)->order.result->fillPrice, 108'020);
  EXPECT_EQ(book.book(account).positions.size(), 1u);

  // Trading off: modifications are refused by reject code.
  dealer.run(QStringLiteral("trading-off"));
  v0::ModifyPosition m;
  // Takes the id of the position that the fill above opened, so this part depends on the accepted
  // order having gone through.
  m.set_position_id(book.book(account).positions.begin()->first);
  const OutboxEntry refused = awaitTask(outbox->submitModifyPosition(m));
  ASSERT_TRUE(waitState(refused.key, OutboxState::rejected));
  // The entry is read from the outbox again, because the copy returned by the submit was taken
  // before the gateway's refusal came in.
  EXPECT_EQ(outbox->entry(refused.key)->result->reject_code(), v0::REJECT_CODE_TRADING_DISABLED);
}

TEST_F(HeldOrdersStoreTest, OnlyARealChangeIsPublished) {
  HeldOrdersStore& s = start();
  sendReport(report(40, v0::ORDER_STATUS_AWAITING_DEALER));
  ASSERT_EQ(ids(), std::vector<uint64_t>{40});
  // Keeps the pointer to the current list, so the later comparison asks whether it is the same
  // object and not merely whether the contents are equal.
  const HeldCards before = s.cards().value();
  // The spy is created after the card is in place, so its count starts at zero and leaves out the
  // change that added the card.
  QSignalSpy published(&s.cards(), &ObservableBase::changed);

  // Another order's progress in the outbox leaves the cards as they were.
  const OutboxEntry other = submit(marketOrder());
  // Waiting for the confirmed state lets the other order pass through its outbox states before the
  // count is read; an earlier check could miss a needless publish.
  ASSERT_TRUE(waitState(other.key, OutboxState::confirmed));
  EXPECT_EQ(published.count(), 0);
  EXPECT_EQ(s.cards().value(), before) << "the very same list";

  // A request for the held order is a real change.
  awaitTask(s.cancel(40));
  ASSERT_TRUE(waitFor([&] { return card(40)->request.has_value(); }));
  // At least one and not exactly one, since the request may move through more than one state by
  // the time this is read.
  EXPECT_GE(published.count(), 1);
}

}  // namespace
}  // namespace qk::test
