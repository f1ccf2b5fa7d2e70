/*
 * Exercises an AlertsStore over a connection to a test gateway, with a clock the tests move by
 * hand. A test fills or scripts the gateway first, then takes a store whose list has arrived, and
 * from there acts through the store, the connection or raw pushes. Answers and signals come
 * asynchronously, so outcomes are waited for with waitFor() or waitCount(), while settle() gives
 * something that must not happen the time to happen. A scripted reply is set before the request it
 * is meant for.
 */
#include <QSignalSpy>

#include "alerts/alerts_fixture.h"

namespace qk {
namespace {

using test::GatewayAlerts;

class AlertsStoreTest : public test::AlertsFixture {
 protected:
  // Sends the push straight from the peer without touching the gateway's list, so a test can name
  // an id the gateway never listed. A tsUs of 0 acts as a push without a time.
  void pushFired(uint64_t id, const char* symbol, int64_t price, int64_t tsUs) {
    v0::ServerMessage m;
    auto* f = m.mutable_alert_fired();
    f->set_alert_id(id);
    f->set_symbol(symbol);
    f->set_price(price);
    f->set_ts_us(tsUs);
    peer().send(m);
  }
};

TEST_F(AlertsStoreTest, AnotherAccountEmptiesTheListAndALateAnswerIsDropped) {
  // The first socket is account A, every later one account B.
  alerts->accountOf = [this](test::GatewayPeer& p) {
    // Told apart by address: this relies on the first peer staying at the front of peers(), so a
    // socket opened after leaveSession() compares unequal and gets B's alerts.
    return QString(&p == gateway.peers().front().get() ? "A" : "B");
  };
  alerts->add(spec("EURUSD"), clock.nowUs(), 0, "A");
  alerts->add(spec("USDJPY", 15000), clock.nowUs(), 0, "B");
  alerts->add(spec("GBPUSD"), clock.nowUs(), 0, "B");
  AlertsStore& s = loadedStore();
  ASSERT_EQ(s.all().size(), 1);
  EXPECT_EQ(s.accountId(), 1u);

  // A refresh whose answer never comes, then the switch to account 2.
  alerts->list = {GatewayAlerts::Reply::silent, {}, {}, 1};
  s.refresh();
  ASSERT_TRUE(waitCount(Body::kAlertListRequest, 2));
  QList<std::pair<AlertsPhase, int>> seen;
  // Copies the state at each signal, since the empty loading state may be over before a wait could
  // look at it.
  QObject::connect(&s, &AlertsStore::changed, [&] { seen << std::pair{s.phase(), int(s.all().size())}; });
  conn->leaveSession();
  ASSERT_TRUE(waitKind(Kind::authFailed));
  answerLogins({.accountId = 2});
  conn->submitLogin(QStringLiteral("b"), QStringLiteral("pw"));
  ASSERT_TRUE(waitKind(Kind::connected));
  ASSERT_TRUE(test::waitFor([&] { return s.phase() == AlertsPhase::loaded && s.all().size() == 2; }));
  ASSERT_FALSE(seen.isEmpty());
  // The first change after the switch must already show an empty list; A's one alert still on show
  // would appear here as a size of 1.
  EXPECT_EQ(seen.front(), std::pair(AlertsPhase::loading, 0));
  EXPECT_EQ(s.accountId(), 2u);
  // The old request's time limit passing changes nothing.
  clock.advance(std::chrono::milliseconds(10'001));
  settle(50);
  EXPECT_EQ(s.all().size(), 2);
  EXPECT_FALSE(s.refreshFailure());
}

TEST_F(AlertsStoreTest, ANewerRefreshWinsAndAFailedRefreshKeepsTheShownList) {
  alerts->add(spec("EURUSD"), clock.nowUs());
  AlertsStore& s = loadedStore();
  // The first of two refreshes gets no answer; the second's list counts.
  alerts->list = {GatewayAlerts::Reply::silent, {}, {}, 1};
  s.refresh();
  ASSERT_TRUE(waitCount(Body::kAlertListRequest, 2));
  // Added between the two requests, so the wait below cannot be met by the list shown before,
  // which has one alert.
  alerts->add(spec("GBPUSD"), clock.nowUs());
  s.refresh();
  ASSERT_TRUE(test::waitFor([&] { return s.all().size() == 2; }));
  clock.advance(std::chrono::milliseconds(10'001));
  settle(50);
  EXPECT_EQ(s.phase(), AlertsPhase::loaded);
  EXPECT_FALSE(s.refreshFailure());

  alerts->list = {GatewayAlerts::Reply::error, v0::ERROR_CODE_INTERNAL, "down", 1};
  s.refresh();
  ASSERT_TRUE(test::waitFor([&] { return s.refreshFailure().has_value(); }));
  EXPECT_EQ(*s.refreshFailure(), F::unavailable);
  EXPECT_EQ(s.phase(), AlertsPhase::loaded);
  EXPECT_EQ(s.all().size(), 2);
  // The scripted error covered one request, so this one succeeds, and success is what clears the
  // earlier failure.
  s.refresh();
  ASSERT_TRUE(test::waitFor([&] { return !s.refreshFailure().has_value(); }));
}

TEST_F(AlertsStoreTest, AFirstLoadThatFailsShowsTheFailure) {
  // Two errors, because the store retries once by itself; with one, the retry would load the list
  // and the failed phase would not come.
  alerts->list = {GatewayAlerts::Reply::error, v0::ERROR_CODE_RATE_LIMITED, "slow", 2};
  connected();
  store = std::make_unique<AlertsStore>(*conn, [this] { return clock.nowUs(); });
  ASSERT_TRUE(waitCount(Body::kAlertListRequest, 1));
  // Lets the first error arrive before the clock moves. A retry delay that started after the
  // advance would still have its full length to run.
  settle(50);
  clock.advance(std::chrono::milliseconds(250));
  ASSERT_TRUE(test::waitFor([&] { return store->phase() == AlertsPhase::failed; }));
  EXPECT_EQ(store->failure(), F::rateLimited);
  EXPECT_EQ(gateway.countOf(Body::kAlertListRequest), 2);  // the one retry
  store->refresh();
  // Checked with no wait in between: refresh() must set the phase before it returns.
  EXPECT_EQ(store->phase(), AlertsPhase::loading);
  ASSERT_TRUE(test::waitFor([&] { return store->phase() == AlertsPhase::loaded; }));
  EXPECT_FALSE(store->failure());
}

TEST_F(AlertsStoreTest, FiredPushesMoveKnownAlertsAndAreToldAfterTheChange) {
  const int64_t now = clock.nowUs();
  const uint64_t known = alerts->add(spec("EURUSD"), now - 5'000'000);
  const uint64_t other = alerts->add(spec("GBPUSD"), now - 1'000'000);
  AlertsStore& s = loadedStore();
  ASSERT_EQ(s.active().size(), 2);
  EXPECT_EQ(s.active().front().alert_id(), other);  // newest created first

  QList<QString> order;
  QList<FiredAlert> told;
  QObject::connect(&s, &AlertsStore::changed, [&] { order << "changed"; });
  QObject::connect(&s, &AlertsStore::fired, [&](const FiredAlert& f) {
    order << "fired";
    told << f;
  });
  pushFired(known, "EURUSD", 110000, now + 7);
  pushFired(4242, "XAUUSD", 2000, 0);
  pushFired(other, "GBPUSD", 110000, 0);
  ASSERT_TRUE(test::waitFor([&] { return told.size() == 3; }));
  // Two of the pushes match listed alerts and make one change each; 4242 moves nothing and is told
  // all the same. The tellings come after both changes, so a listener to the first one already
  // sees the list with both alerts moved.
  EXPECT_EQ(order, (QList<QString>{"changed", "changed", "fired", "fired", "fired"}));
  ASSERT_TRUE(told[0].info);
  EXPECT_EQ(told[0].info->fired_us(), now + 7);
  EXPECT_FALSE(told[1].info);
  EXPECT_EQ(told[1].event.symbol(), "XAUUSD");
  ASSERT_TRUE(told[2].info);
  EXPECT_EQ(told[2].info->fired_us(), clock.nowUs());  // no time in the push: the store's clock
  EXPECT_EQ(s.activeCount(), 0);
  ASSERT_EQ(s.firedAlerts().size(), 2);
  EXPECT_EQ(s.all().size(), 2);
}

TEST_F(AlertsStoreTest, ExpiryIsJudgedOnTheStoresClock) {
  const int64_t now = clock.nowUs();
  alerts->add(spec("EURUSD", 1, v0::AlertSet::CONDITION_BID_ABOVE, true, now - 1), now - 10);
  alerts->add(spec("GBPUSD", 1, v0::AlertSet::CONDITION_BID_ABOVE, true, 0), now - 5);
  // Creation times set the indexes used below: active() puts the newest first, so [0] is USDJPY
  // (created at now - 1), [1] GBPUSD and [2] EURUSD.
  alerts->add(spec("USDJPY", 1, v0::AlertSet::CONDITION_BID_ABOVE, true, now + 1000), now - 1);
  AlertsStore& s = loadedStore();
  // An expired alert still counts as active; isExpired() is a separate question.
  EXPECT_EQ(s.activeCount(), 3);
  const QList<v0::AlertInfo> active = s.active();
  ASSERT_EQ(active.size(), 3);
  EXPECT_FALSE(s.isExpired(active[0]));
  EXPECT_FALSE(s.isExpired(active[1]));
  EXPECT_TRUE(s.isExpired(active[2]));
  // 1 ms is 1000 us, which brings the clock exactly to USDJPY's expiry of now + 1000: an alert is
  // expired at that instant, not just after it.
  clock.advance(std::chrono::milliseconds(1));
  EXPECT_TRUE(s.isExpired(active[0]));
  EXPECT_FALSE(s.isExpired(active[1]));  // never expires
}

TEST_F(AlertsStoreTest, CreateReplaceAndDeleteChangeTheList) {
  AlertsStore& s = loadedStore();
  auto created = run(s.create(spec("EURUSD")));
  ASSERT_TRUE(created->value);
  EXPECT_EQ(s.all().size(), 1);
  auto replaced = run(s.replace(*created->value, spec("EURUSD", 120000)));
  ASSERT_TRUE(replaced->value);
  ASSERT_EQ(s.all().size(), 1);
  EXPECT_EQ(s.all().front().spec().price(), 120000);

  // A delete the gateway refuses keeps the alert, and the list is read
  // again from the gateway.
  const int lists = gateway.countOf(Body::kAlertListRequest);
  alerts->remove = {GatewayAlerts::Reply::notOk, {}, {}, 1};
  EXPECT_EQ(failureOf(run(s.deleteAlert(*replaced->value))), F::unavailable);
  EXPECT_EQ(s.all().size(), 1);
  ASSERT_TRUE(waitCount(Body::kAlertListRequest, lists + 1));
  ASSERT_TRUE(test::waitFor([&] { return s.phase() == AlertsPhase::loaded && !s.refreshFailure(); }));
  settle(20);
  EXPECT_EQ(s.all().size(), 1) << "the gateway still holds it";
  EXPECT_FALSE(failureOf(run(s.deleteAlert(*replaced->value))));
  EXPECT_TRUE(s.all().isEmpty());
}

// The price may already be there: the gateway answers a create and fires
// the new alert right after, before the create's answer is taken up.
TEST_F(AlertsStoreTest, AnAlertFiredRightAfterItsCreateStaysFired) {
  AlertsStore& s = loadedStore();
  // Nothing is put in the gateway's own list here, so alert 501 disappears from the store at the
  // refresh further down.
  const auto answerAndFire = [this](test::GatewayPeer& p, const v0::ClientMessage& m, uint64_t id) {
    v0::ServerMessage info;
    info.mutable_alert_info()->set_alert_id(id);
    *info.mutable_alert_info()->mutable_spec() = m.alert_set();
    info.mutable_alert_info()->set_created_us(clock.nowUs());
    p.send(info);
    v0::ServerMessage fired;
    fired.mutable_alert_fired()->set_alert_id(id);
    fired.mutable_alert_fired()->set_symbol(m.alert_set().symbol());
    fired.mutable_alert_fired()->set_price(m.alert_set().price());
    fired.mutable_alert_fired()->set_ts_us(clock.nowUs() + 5);
    p.send(fired);
  };
  uint64_t nextId = 501;
  gateway.on(Body::kAlertSet, [&](test::GatewayPeer& p, const v0::ClientMessage& m) { answerAndFire(p, m, nextId++); });
  QList<FiredAlert> told;
  QObject::connect(&s, &AlertsStore::fired, &s, [&](const FiredAlert& f) { told << f; });

  auto created = run(s.create(spec("EURUSD")));
  ASSERT_TRUE(created->value);
  ASSERT_TRUE(test::waitFor([&] { return told.size() == 1; }));
  EXPECT_EQ(s.activeCount(), 0);
  ASSERT_EQ(s.firedAlerts().size(), 1);
  EXPECT_EQ(s.firedAlerts().front().fired_us(), clock.nowUs() + 5);
  ASSERT_TRUE(told[0].info);

  // The same for the new half of a replace (the refresh lists only what
  // the gateway keeps: the old alert).
  const uint64_t kept = alerts->add(spec("USDJPY", 15000), clock.nowUs());
  run(s.refresh());
  ASSERT_EQ(s.activeCount(), 1);
  auto replaced = run(s.replace(s.active().front(), spec("USDJPY", 15100)));
  ASSERT_TRUE(replaced->value);
  ASSERT_TRUE(test::waitFor([&] { return told.size() == 2; }));
  EXPECT_EQ(s.activeCount(), 0);
  // 501 went with the refresh, so the one fired alert is the replacement, 502. Taking up the
  // replace's answer must not turn it back into an active alert.
  ASSERT_EQ(s.firedAlerts().size(), 1);
  EXPECT_EQ(s.firedAlerts().front().spec().price(), 15100);
  for (const auto& a : s.all()) EXPECT_NE(a.alert_id(), kept) << "the old alert was deleted";
}

TEST_F(AlertsStoreTest, AfterDisposeTheStreamIsDoneAndAWaitingCreateFailsOffline) {
  AlertsStore& s = loadedStore();
  QSignalSpy done(&s, &AlertsStore::firedDone);
  alerts->set = {GatewayAlerts::Reply::silent, {}, {}, -1};
  auto out = std::make_shared<test::Running<v0::AlertInfo>>();
  test::runInto(s.create(spec()), out);
  // Disposing before the request has reached the gateway would test a create that never got to
  // wait for an answer.
  ASSERT_TRUE(waitCount(Body::kAlertSet, 1));
  s.dispose();
  ASSERT_TRUE(test::waitFor([&] { return out->done; }));
  EXPECT_EQ(failureOf(out), F::offline);
  EXPECT_EQ(done.count(), 1);
  EXPECT_TRUE(s.all().isEmpty());
}

}  // namespace
}  // namespace qk
