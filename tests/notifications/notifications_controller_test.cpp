/*
 * Drives a NotificationsController with messages pushed from the gateway's side and checks both
 * the list it shows and the rows it stores. A fill is joined to its position by position id,
 * whichever of the two messages comes first, and waits up to three seconds of virtual time for a
 * symbol. That time moves only when a test advances the clock, so settle() comes first to let a
 * sent message arrive. Entries are looked up by dedupe key, such as deal:501 or alert:5, and
 * drain() goes before checks that nothing more was filed.
 */
#include "notifications/notifications_fixture.h"
#include "test_gateway/gateway_dealer.h"
#include "test_gateway/gateway_orders.h"
#include "test_gateway/gateway_positions.h"

namespace qk {
namespace {

using K = NotificationKind;
using test::awaitTask;
using std::chrono::milliseconds;

class NotificationsControllerTest : public test::NotificationsFixture {
 protected:
  // The pointer leads into the controller's list and holds only until that list changes, so look
  // the key up again after sending more messages. Null when no entry has the key.
  const NotificationEntry* byKey(const QString& key) const {
    for (const auto& e : controller->entries()) {
      if (e.dedupeKey == key) return &e;
    }
    return nullptr;
  }
  // False when the time runs out. Wrap it in ASSERT_TRUE wherever the next lines dereference
  // byKey().
  bool waitKey(const QString& key) {
    return test::waitFor([&] { return byKey(key) != nullptr; });
  }
};

TEST_F(NotificationsControllerTest, AFillTakesItsPositionsSymbolWithinThreeSecondsOrLater) {
  NotificationsController& c = ready();
  // Half a millisecond before the clock's time, so the check of createdUs can tell the fill's own
  // time from the time of arrival.
  const int64_t filledAt = clock.nowUs() - 500;
  peer().send(report(1, 501, 11, 10000, 110005, filledAt));
  // The report has to be received before the clock moves; otherwise its wait would start a second
  // later than the test assumes.
  settle(50);
  clock.advance(milliseconds(1000));
  peer().send(update(position(11, "EURUSD")));
  ASSERT_TRUE(waitKey("deal:501"));
  const NotificationEntry* e = byKey("deal:501");
  EXPECT_EQ(e->symbol, "EURUSD");
  EXPECT_EQ(e->digits, 5);
  EXPECT_EQ(e->createdUs, filledAt);
  EXPECT_EQ(e->price, 110005);
  EXPECT_EQ(e->kind, K::fill);
  EXPECT_EQ(c.unreadCount(), 1);
  // The timer was dropped with the wait: nothing more is written.
  clock.advance(milliseconds(3000));
  drain();
  EXPECT_EQ(stored().size(), 1);

  // No position within 3 s: stored bare, then named by the next message.
  peer().send(report(2, 502, 12, 20000, 15012, 0));
  settle(50);
  // One millisecond short of the three seconds: the entry must still be missing here and appear
  // with the next single millisecond.
  clock.advance(milliseconds(2999));
  drain();
  EXPECT_EQ(byKey("deal:502"), nullptr);
  clock.advance(milliseconds(1));
  ASSERT_TRUE(waitKey("deal:502"));
  EXPECT_EQ(byKey("deal:502")->symbol, "");
  // The report carried no fill time (0), so the entry took the clock's time on arrival, which is
  // 2999 + 1 ms ago by now.
  EXPECT_EQ(byKey("deal:502")->createdUs, clock.nowUs() - 3'000'000);
  peer().send(update(position(12, "USDJPY")));
  ASSERT_TRUE(test::waitFor([&] { return byKey("deal:502") && byKey("deal:502")->symbol == "USDJPY"; }));
  // The digits come with the symbol: digitsOf in the fixture gives 3 for USDJPY.
  EXPECT_EQ(byKey("deal:502")->digits, 3);

  // A Snapshot names every bare fill of its positions at once.
  peer().send(report(3, 503, 13, 10000, 110005, 0));
  settle(50);
  clock.advance(milliseconds(3000));
  ASSERT_TRUE(waitKey("deal:503"));
  EXPECT_EQ(byKey("deal:503")->symbol, "");
  v0::ServerMessage snapshot;
  for (const auto& [id, symbol] : {std::pair{11, "EURUSD"}, {12, "USDJPY"}, {13, "EURUSD"}})
    *snapshot.mutable_snapshot()->add_positions() = position(uint64_t(id), symbol);
  peer().send(snapshot);
  ASSERT_TRUE(test::waitFor([&] { return byKey("deal:503") && byKey("deal:503")->symbol == "EURUSD"; }));
  EXPECT_EQ(byKey("deal:503")->digits, 5);
  // A fill that already had its symbol keeps it when the Snapshot names the position again.
  EXPECT_EQ(byKey("deal:502")->symbol, "USDJPY");
}

TEST_F(NotificationsControllerTest, TwoPartialFillsWaitOnOneTimerThatRestarts) {
  ready();
  peer().send(report(7, 601, 21, 5000, 110000, 0, v0::ORDER_STATUS_PARTIAL));
  settle(50);
  clock.advance(milliseconds(2000));
  peer().send(report(7, 602, 21, 5000, 110001, 0, v0::ORDER_STATUS_PARTIAL));
  settle(50);
  clock.advance(milliseconds(2000));
  // The clock is four seconds past the first fill but only two past the second. A timer that did
  // not restart would have run out at three seconds and filed deal:601 already.
  drain();
  EXPECT_TRUE(controller->entries().isEmpty());
  // Three seconds after the second fill, and both entries come out together, still without a
  // symbol.
  clock.advance(milliseconds(1000));
  ASSERT_TRUE(test::waitFor([&] { return controller->entries().size() == 2; }));
  // What does not make a notification.
  peer().send(report(8, 603, 21, 1, 1, 0, v0::ORDER_STATUS_FILLED, true));
  // Deal id 0 names no deal, and the report after it has a deal id but a rejected status; neither
  // may be filed.
  peer().send(report(8, 0, 21));
  peer().send(report(8, 604, 21, 1, 1, 0, v0::ORDER_STATUS_REJECTED));
  // Sent last on the same connection, so once deal:601 has its symbol the reports before it have
  // been received too.
  peer().send(update(position(21, "EURUSD")));
  ASSERT_TRUE(test::waitFor([&] { return byKey("deal:601") && byKey("deal:601")->symbol == "EURUSD"; }));
  // Long enough for a wait started by one of the ignored reports to run out and show itself as a
  // third row.
  clock.advance(milliseconds(3001));
  drain();
  EXPECT_EQ(stored().size(), 2);
}

TEST_F(NotificationsControllerTest, DealerClosesBeforeAndAfterTheFill) {
  ready();
  // Already closed by the dealer when the fill comes.
  peer().send(update(position(31, "EURUSD", true, v0::CLOSE_REASON_DEALER_CLOSE)));
  peer().send(report(9, 701, 31));
  ASSERT_TRUE(waitKey("deal:701"));
  // The close was known first, so the entry gets this kind when it is made and never appears as a
  // plain fill.
  EXPECT_EQ(byKey("deal:701")->kind, K::closedByBroker);

  // A fill of an open position, then the dealer closes it.
  peer().send(update(position(32, "EURUSD")));
  peer().send(report(10, 702, 32));
  ASSERT_TRUE(waitKey("deal:702"));
  EXPECT_EQ(byKey("deal:702")->kind, K::fill);
  peer().send(update(position(32, "EURUSD", true, v0::CLOSE_REASON_DEALER_CLOSE)));
  // The entry changes its kind in place: its key stays deal:702 and no second entry is added.
  ASSERT_TRUE(test::waitFor([&] { return byKey("deal:702")->kind == K::closedByBroker; }));
  // A client close of the next position changes nothing.
  peer().send(update(position(33, "EURUSD")));
  peer().send(report(11, 703, 33));
  ASSERT_TRUE(waitKey("deal:703"));
  peer().send(update(position(33, "EURUSD", true, v0::CLOSE_REASON_CLIENT)));
  // Nothing is expected to change, so there is no condition to wait for; the update just gets time
  // to take effect.
  drain();
  EXPECT_EQ(byKey("deal:703")->kind, K::fill);
  const auto rows = stored();
  ASSERT_EQ(rows.size(), 3);
  // The middle one of three rows is deal:702, so its later change of kind reached the database and
  // not only the list.
  EXPECT_EQ(rows[1].kind, K::closedByBroker);
}

TEST_F(NotificationsControllerTest, FiredAlertsOfTheLastSevenDaysAreFilledInOnce) {
  const int64_t now = clock.nowUs();
  // The window is in microseconds, like the times here; 86'400'000'000 below is one day. The alert
  // right on the edge is still filed, the one a day older is not.
  const int64_t week = NotificationsController::kReconcileWindowUs;
  alerts->add(spec("EURUSD", 110000), now - 2 * week, now - week);           // exactly 7 days ago
  alerts->add(spec("USDJPY", 15000), now - 2 * week, now - week - 86'400'000'000);  // 8 days ago
  const uint64_t live = alerts->add(spec("EURUSD", 120000), now - 10);
  // As at start-up: the controller follows the store before its first list.
  connected();
  // ready() keeps a store that is already set and skips loadedStore(), which is what puts the
  // controller in place before the first list arrives.
  store = std::make_unique<AlertsStore>(*conn, [this] { return clock.nowUs(); });
  NotificationsController& c = ready();
  ASSERT_TRUE(test::waitFor([&] { return c.entries().size() == 1; }));
  EXPECT_EQ(c.entries().front().createdUs, now - week);
  EXPECT_EQ(c.entries().front().digits, 5);

  // The push and the next refreshed list name the same alert: one entry.
  alerts->fire(QString(), live, now + 5);
  ASSERT_TRUE(test::waitFor([&] { return c.entries().size() == 2; }));
  // The refreshed list now holds the fired alert as well, so the same alert reaches the controller
  // a second time.
  store->refresh();
  drain();
  EXPECT_EQ(c.entries().size(), 2);
  const NotificationEntry* fired = byKey(QStringLiteral("alert:%1").arg(live));
  ASSERT_NE(fired, nullptr);
  EXPECT_EQ(fired->kind, K::alert);
  EXPECT_EQ(fired->price, 120000);
  // The entry keeps the time at which the alert fired, as given to fire().
  EXPECT_EQ(fired->createdUs, now + 5);
  EXPECT_EQ(stored().size(), 2);
}

TEST_F(NotificationsControllerTest, MarginEventsOncePerKindAndTime) {
  ready();
  const int64_t t = clock.nowUs() - 100;
  peer().send(accountEvent(v0::ACCOUNT_EVENT_KIND_MARGIN_CALL, t, 8'050));
  // Same kind and same time as the line before, hence the same key and no new entry.
  peer().send(accountEvent(v0::ACCOUNT_EVENT_KIND_MARGIN_CALL, t, 8'050));
  peer().send(accountEvent(v0::ACCOUNT_EVENT_KIND_MARGIN_WARNING, t + 1, 12'000));
  peer().send(accountEvent(v0::ACCOUNT_EVENT_KIND_MARGIN_CALL_CLEARED, t + 2, 15'000));
  peer().send(accountEvent(v0::ACCOUNT_EVENT_KIND_STOP_OUT, t + 3, 4'000, 3));
  peer().send(accountEvent(v0::ACCOUNT_EVENT_KIND_NEGATIVE_BALANCE_RESET, 0));
  // Six events give three entries: the repeated call, the warning and the cleared call add
  // nothing.
  ASSERT_TRUE(test::waitFor([&] { return controller->entries().size() == 3; }));
  drain();
  EXPECT_EQ(controller->entries().size(), 3);
  const NotificationEntry* margin = byKey(QStringLiteral("marginCall:%1").arg(t));
  ASSERT_NE(margin, nullptr);
  EXPECT_EQ(margin->levelBp, 8'050);
  const NotificationEntry* stop = byKey(QStringLiteral("stopOut:%1").arg(t + 3));
  ASSERT_NE(stop, nullptr);
  EXPECT_EQ(stop->count, 3);
  // The event came with time 0, so the key is built from the clock's time, which has not moved
  // during the test.
  EXPECT_NE(byKey(QStringLiteral("negativeBalanceReset:%1").arg(clock.nowUs())), nullptr);
}

TEST_F(NotificationsControllerTest, TheDemoDealersAccountEventsReachTheList) {
  test::GatewayOrders orders(gateway);
  test::GatewayPositions book(orders);
  // The stop-out below must count exactly one closed position, so nothing but the position added
  // here may be in the book.
  book.setSeeding(false);
  test::GatewayDealer dealer(gateway, orders, book, 1, [] {
    v0::AccountUpdate a;
    a.set_account_id(1);
    a.set_currency("USD");
    return a;
  });
  v0::Position open;
  open.set_symbol("EURUSD");
  open.set_side(v0::SIDE_BUY);
  open.set_volume(10000);
  open.set_open_price(110000);
  book.addPosition(1, open);
  ready();
  // One value serves all the keys below because the clock is never advanced in this test.
  const QString now = QString::number(clock.nowUs());
  dealer.run(QStringLiteral("margin-call 7500"));
  ASSERT_TRUE(waitKey(QStringLiteral("marginCall:") + now));
  EXPECT_EQ(byKey(QStringLiteral("marginCall:") + now)->levelBp, 7'500);
  EXPECT_TRUE(dealer.run(QStringLiteral("stop-out")).startsWith(QStringLiteral("stop-out: closed")));
  ASSERT_TRUE(waitKey(QStringLiteral("stopOut:") + now));
  EXPECT_EQ(byKey(QStringLiteral("stopOut:") + now)->count, 1) << "the one position it closed";
  dealer.run(QStringLiteral("negative-balance"));
  ASSERT_TRUE(waitKey(QStringLiteral("negativeBalanceReset:") + now));
  dealer.run(QStringLiteral("margin-clear"));
  dealer.run(QStringLiteral("warning 90"));
  drain();
  EXPECT_EQ(controller->entries().size(), 3) << "a cleared call and a warning file nothing";
  EXPECT_EQ(stored().size(), 3);
}

TEST_F(NotificationsControllerTest, AnUnopenableDatabaseHoldsEntriesUntilRetry) {
  // ready() is of no use here: it takes the plain inputs() and expects the list to load.
  loadedStore();
  int opens = 0;
  bool broken = true;
  NotificationsInputs in = inputs();
  in.open = [&]() -> QCoro::Task<std::shared_ptr<NotificationsDb>> {
    ++opens;
    // Thrown inside the coroutine, so it reaches the controller where it awaits the task, as a
    // failing open would.
    if (broken) throw std::runtime_error("disk gone");
    co_return co_await NotificationsDb::openDefault();
  };
  controller = std::make_unique<NotificationsController>(std::move(in));
  ASSERT_TRUE(test::waitFor([&] { return controller->phase() == NotificationsPhase::failed; }));
  EXPECT_TRUE(logs.contains("notifications: the list could not be read: disk gone"));
  // Each event is held and tries the file again.
  peer().send(update(position(41, "EURUSD")));
  peer().send(report(12, 801, 41));
  peer().send(accountEvent(v0::ACCOUNT_EVENT_KIND_MARGIN_CALL, 1234, 9000));
  // Two are held, the fill and the margin call; the position update makes no entry but gives the
  // fill its symbol.
  ASSERT_TRUE(test::waitFor([&] { return controller->heldCount() == 2; }));
  // The first attempt is the one at construction; at least one more must come from the events.
  EXPECT_GE(opens, 2);
  broken = false;
  // Opens the file, now with success, and writes the held entries, so the held count drops to 0
  // and both show up in the list and in the database.
  awaitTask(controller->retry());
  EXPECT_EQ(controller->phase(), NotificationsPhase::ready);
  EXPECT_EQ(controller->heldCount(), 0);
  EXPECT_EQ(controller->entries().size(), 2);
  EXPECT_EQ(stored().size(), 2);
}

TEST_F(NotificationsControllerTest, MarkAllReadAndAnAccountSwitch) {
  NotificationsController& c = ready();
  // With nothing unread the returned set is empty; further down it holds one id for each entry
  // that was marked.
  EXPECT_TRUE(awaitTask(c.markAllRead()).isEmpty());
  peer().send(update(position(51, "EURUSD")));
  peer().send(report(13, 901, 51));
  peer().send(report(14, 902, 51));
  ASSERT_TRUE(test::waitFor([&] { return c.unreadCount() == 2; }));
  const QSet<int64_t> marked = awaitTask(c.markAllRead());
  EXPECT_EQ(marked.size(), 2);
  EXPECT_EQ(c.unreadCount(), 0);
  const auto rows = stored();
  EXPECT_TRUE(std::all_of(rows.begin(), rows.end(), [](const NotificationEntry& e) { return e.read; }));

  // Account 2 starts empty; account 1's rows stay on the device.
  conn->leaveSession();
  ASSERT_TRUE(waitKind(Kind::authFailed));
  // Has to be in place before submitLogin(), so that the sign-in is answered with account 2.
  answerLogins({.accountId = 2});
  conn->submitLogin(QStringLiteral("b"), QStringLiteral("pw"));
  ASSERT_TRUE(waitKind(Kind::connected));
  // The phase alone would not do, as it was already ready for account 1; the account id shows that
  // the switch has happened.
  ASSERT_TRUE(test::waitFor([&] { return c.accountId() == 2 && c.phase() == NotificationsPhase::ready; }));
  EXPECT_TRUE(c.entries().isEmpty());
  EXPECT_EQ(stored(1).size(), 2);
  // Account 1 can be forgotten while account 2 is signed in: the rows go by the id passed in.
  awaitTask(c.forgetAccount(1));
  EXPECT_TRUE(stored(1).isEmpty());
}

TEST_F(NotificationsControllerTest, MessagesBeforeTheFirstSessionAreIgnored) {
  make();
  store = std::make_unique<AlertsStore>(*conn, [this] { return clock.nowUs(); });
  // Built before the connection starts, so there is no account yet: the id is 0 and the list stays
  // in loading until the sign-in supplies account 1.
  controller = std::make_unique<NotificationsController>(inputs());
  EXPECT_EQ(controller->phase(), NotificationsPhase::loading);
  EXPECT_EQ(controller->accountId(), 0u);
  answerLogins();
  conn->start();
  ASSERT_TRUE(waitKind(Kind::connected));
  ASSERT_TRUE(test::waitFor([&] { return controller->phase() == NotificationsPhase::ready; }));
  EXPECT_EQ(controller->accountId(), 1u);
}

}  // namespace
}  // namespace qk
