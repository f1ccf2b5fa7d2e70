// The demo dealer's own fills (a held order routed or its requote accepted,
// a pending order triggered) and its stop-outs reach the notification
// centre over the pinned socket.
#include "notifications/notifications_fixture.h"
#include "test_gateway/gateway_dealer.h"
#include "test_gateway/gateway_orders.h"
#include "test_gateway/gateway_positions.h"

namespace qk {
namespace {

// Matches the default account of stored(), so the rows read back belong to the account that the
// book and the dealer act on.
constexpr uint64_t kAccount = 1;

class DealerNotificationsTest : public test::NotificationsFixture {
 protected:
  void SetUp() override {
    NotificationsFixture::SetUp();
    // With seeding off the book holds just what a test puts there; the count of two positions and
    // the stop-out that finds nothing to close both rest on this.
    book.setSeeding(false);
  }

  // The price 110'020 is 1.10020 at EURUSD's five digits. The key must differ between the orders
  // of a test, as it is their client order id.
  static v0::NewOrder order(const char* key, v0::OrderType type = v0::ORDER_TYPE_MARKET, int64_t volume = 20000) {
    v0::NewOrder o;
    o.set_client_order_id(key);
    o.set_symbol("EURUSD");
    o.set_side(v0::SIDE_BUY);
    o.set_type(type);
    o.set_volume(volume);
    o.set_price(110'020);
    return o;
  }
  // Sends a market order the dealer holds; its order id.
  uint64_t held(const char* key) {
    dealer.run(QStringLiteral("hold 30"));
    v0::ClientMessage m;
    *m.mutable_new_order() = order(key);
    conn->sendCommand(m);
    // Waits for exactly one held order, so an earlier one must have been routed or answered before
    // the next call; begin() is then the new order. EXPECT does not leave the function, hence the
    // 0 below when nothing was held.
    EXPECT_TRUE(test::waitFor([&] { return dealer.held().size() == 1; }));
    return dealer.held().empty() ? 0 : dealer.held().begin()->first;
  }
  // Reads the controller's own list, not the database, so it needs ready() to have run.
  QList<NotificationEntry> fills() const {
    QList<NotificationEntry> out;
    for (const auto& e : controller->entries())
      if (e.kind == NotificationKind::fill) out << e;
    return out;
  }

  // The order of these three matters: the book is built on orders, and the dealer on both. Members
  // are constructed from top to bottom and destroyed in reverse.
  test::GatewayOrders orders{gateway};
  test::GatewayPositions book{orders};
  test::GatewayDealer dealer{gateway, orders, book, kAccount, [] {
                               v0::AccountUpdate a;
                               a.set_account_id(kAccount);
                               a.set_currency("USD");
                               return a;
                             }};
};

TEST_F(DealerNotificationsTest, HeldOrdersThatFillAreFiledEachWithADealOfItsOwn) {
  ready();
  // Routed by the dealer.
  const uint64_t routed = held("k-routed");
  EXPECT_TRUE(dealer.run(QStringLiteral("route %1").arg(routed)).contains("routed"));
  ASSERT_TRUE(test::waitFor([&] { return fills().size() == 1; }, std::chrono::seconds(6)));
  // Requoted, and the requote accepted.
  const uint64_t requoted = held("k-requoted");
  EXPECT_TRUE(dealer.run(QStringLiteral("requote %1 20 10").arg(requoted)).contains("requoted"));
  v0::ClientMessage answer;
  answer.mutable_requote_answer()->set_order_id(requoted);
  answer.mutable_requote_answer()->set_accept(true);
  answer.mutable_requote_answer()->set_client_request_id("answer-1");
  conn->sendCommand(answer);
  ASSERT_TRUE(test::waitFor([&] { return fills().size() == 2; }, std::chrono::seconds(6)));
  drain();

  const QList<NotificationEntry> filed = fills();
  ASSERT_EQ(filed.size(), 2);
  EXPECT_NE(filed[0].dedupeKey, filed[1].dedupeKey);
  for (const NotificationEntry& e : filed) {
    EXPECT_TRUE(e.dedupeKey.startsWith(QStringLiteral("deal:"))) << e.dedupeKey.toStdString();
    // deal:0 would be the key of a report that carries no deal id, and every such fill would then
    // share one key.
    EXPECT_NE(e.dedupeKey, QStringLiteral("deal:0"));
    EXPECT_EQ(e.symbol, QStringLiteral("EURUSD"));
    EXPECT_EQ(e.volume, 20000);
    EXPECT_NE(e.positionId, 0);
  }
  EXPECT_EQ(stored().size(), 2);
}

TEST_F(DealerNotificationsTest, TriggeredPendingOrdersAreFiledWithTheirPositions) {
  book.addOrder(kAccount, order("k-limit", v0::ORDER_TYPE_BUY_LIMIT));
  book.addOrder(kAccount, order("k-stop", v0::ORDER_TYPE_BUY_STOP, 30000));
  ready();
  EXPECT_TRUE(dealer.run(QStringLiteral("trigger route")).contains("route"));
  ASSERT_TRUE(test::waitFor([&] { return fills().size() == 1; }));
  // The limit order is gone from the pending ones by now, so this takes the stop order and fills
  // 15000 of its 30000.
  EXPECT_TRUE(dealer.run(QStringLiteral("trigger partial")).contains("partial"));
  ASSERT_TRUE(test::waitFor([&] { return fills().size() == 2; }));
  drain();
  QList<int64_t> volumes;
  QSet<QString> keys;
  for (const NotificationEntry& e : fills()) {
    volumes << e.volume;
    keys << e.dedupeKey;
    EXPECT_EQ(e.symbol, QStringLiteral("EURUSD"));
    EXPECT_NE(e.positionId, 0);
  }
  // Sorted so that the check does not depend on the order in which the list holds the two fills.
  std::sort(volumes.begin(), volumes.end());
  EXPECT_EQ(volumes, (QList<int64_t>{15000, 20000})) << "the whole limit order, half the stop order";
  EXPECT_EQ(keys.size(), 2);
  EXPECT_FALSE(keys.contains(QStringLiteral("deal:0")));
  // Each fill opened a position of its own, the partial one included.
  EXPECT_EQ(book.book(kAccount).positions.size(), 2u);
}

TEST_F(DealerNotificationsTest, AStopOutWithNothingToCloseClosesNothingAndTellsItsMarginLevel) {
  ready();
  EXPECT_EQ(dealer.run(QStringLiteral("stop-out")), QStringLiteral("stop-out: no such position"));
  ASSERT_TRUE(test::waitFor([&] {
    for (const auto& e : controller->entries())
      if (e.kind == NotificationKind::stopOut) return true;
    return false;
  }));
  // Gives a second entry time to arrive, so that the count of one below means something.
  drain();
  const QList<NotificationEntry> rows = stored();
  ASSERT_EQ(rows.size(), 1);
  EXPECT_EQ(rows[0].kind, NotificationKind::stopOut);
  EXPECT_EQ(rows[0].count, 0) << "no position was closed";
  // The command named no level, so this figure comes from the dealer's side and has to survive the
  // trip to the database.
  EXPECT_EQ(rows[0].levelBp, 5'000);
}

}  // namespace
}  // namespace qk
