/*
 * Feeds stamped ticks and heartbeats through a ServerClock into a PriceDelayGuard and checks when
 * its flag moves. The lag is the clock's estimate of server time minus the stamp. A tick more than
 * 1 s late starts a run, a late tick 2 s or more into that run raises the flag, and an on-time
 * tick or heartbeat lowers it. PricesDelayedLimit follows the flag and calls back once it has been
 * up for 30 s. Time moves only through VirtualClock, so the limits are met to the millisecond.
 */
#include "core/connection/price_delay.h"

#include <gtest/gtest.h>

#include "core/clock.h"
#include "core/connection/server_clock.h"
#include "l10n/app_localizations.h"

namespace qk {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

class PriceDelayTest : public ::testing::Test {
 protected:
  // Declared first: members are built in this order, and the other two are constructed from it.
  VirtualClock clock;
  ServerClock server{clock};
  PriceDelayGuard guard{clock};

  // The helpers below dereference server.nowUs(), which is nullopt until a first sample.
  void SetUp() override { server.sync(clock.nowUs()); }
  // A tick stamped `lag` before the gateway's time now.
  void tick(milliseconds lag) { _tickLag(server, guard, *server.nowUs() - lag.count() * 1000); }
  // _caughtUp also hands the stamp to the server clock as a sample. A stamp in the past gives a
  // smaller offset than the one from SetUp, and the largest wins, so these heartbeats leave the
  // estimate alone.
  void heartbeat(milliseconds lag) { _caughtUp(server, guard, *server.nowUs() - lag.count() * 1000); }
};

TEST_F(PriceDelayTest, RisesAfterTwoSecondsOfLateTicks) {
  tick(milliseconds(1500));
  for (int i = 0; i < 19; ++i) {
    clock.advance(milliseconds(100));
    tick(milliseconds(1500));
  }
  EXPECT_FALSE(guard.delayed().value());  // 1.9 s of late ticks
  clock.advance(milliseconds(100));
  tick(milliseconds(1500));
  EXPECT_TRUE(guard.delayed().value());  // the late tick at 2.0 s
  tick(milliseconds(900));
  EXPECT_FALSE(guard.delayed().value());  // 0.9 s late lowers it at once
}

// The limit is exclusive: a lag of exactly 1000 ms counts as on time, so two such ticks 3 s apart
// start no run.
TEST_F(PriceDelayTest, ExactlyOneSecondIsNotLate) {
  tick(milliseconds(1000));
  clock.advance(seconds(3));
  tick(milliseconds(1000));
  EXPECT_FALSE(guard.delayed().value());
}

TEST_F(PriceDelayTest, AnOnTimeTickRestartsTheRun) {
  tick(milliseconds(1500));
  clock.advance(milliseconds(1500));
  // This tick ends a run that is 1.5 s old. The next run starts at 1.6 s, so the late tick at 3.1
  // s is only 1.5 s into it and the flag stays down; the one at 3.6 s reaches 2.0 s and raises it.
  tick(milliseconds(500));
  clock.advance(milliseconds(100));
  tick(milliseconds(1500));
  clock.advance(milliseconds(1500));
  tick(milliseconds(1500));
  EXPECT_FALSE(guard.delayed().value());
  clock.advance(milliseconds(500));
  tick(milliseconds(1500));
  EXPECT_TRUE(guard.delayed().value());
}

TEST_F(PriceDelayTest, HeartbeatsOnlyLowerTheFlag) {
  tick(milliseconds(1500));
  // Two late ticks are enough, since the run is measured by the clock and not by the number of
  // ticks.
  clock.advance(seconds(2));
  tick(milliseconds(1500));
  ASSERT_TRUE(guard.delayed().value());
  heartbeat(milliseconds(3000));  // 3 s late: neither raises nor lowers
  EXPECT_TRUE(guard.delayed().value());
  heartbeat(milliseconds(200));
  EXPECT_FALSE(guard.delayed().value());

  // A late heartbeat alone never raises it.
  heartbeat(milliseconds(5000));
  // Had the late heartbeat before this opened a run, the one 5 s later would raise the flag.
  clock.advance(seconds(5));
  heartbeat(milliseconds(5000));
  EXPECT_FALSE(guard.delayed().value());
}

TEST_F(PriceDelayTest, CaughtUpMeasuresBeforeTakingItsSample) {
  // A heartbeat stamped ahead of the clock's estimate moves the offset, but
  // its own lag is measured against the old estimate (here -5 s: caught up).
  tick(milliseconds(1500));
  clock.advance(seconds(2));
  tick(milliseconds(1500));
  ASSERT_TRUE(guard.delayed().value());
  const int64_t before = *server.offset().value();
  _caughtUp(server, guard, *server.nowUs() + 5'000'000);
  EXPECT_FALSE(guard.delayed().value());
  // The new sample's offset is 5 s larger than the one held, so it becomes the estimate.
  EXPECT_EQ(*server.offset().value(), before + 5'000'000);
}

// Does without the fixture, whose SetUp would already give the server clock a sample.
TEST(PriceDelayGuardNoClock, TicksWithoutASampleNeverRaise) {
  VirtualClock clock;
  ServerClock server(clock);
  PriceDelayGuard guard(clock);
  // Fifty ticks 100 ms apart span 5 s, well over the 2 s that raise the flag, but without an
  // estimate of server time there is no lag to judge.
  for (int i = 0; i < 50; ++i) {
    _tickLag(server, guard, clock.nowUs() - 10'000'000);
    clock.advance(milliseconds(100));
  }
  EXPECT_FALSE(guard.delayed().value());
  _tickLag(server, guard, 0);
  EXPECT_FALSE(guard.delayed().value());
}

TEST_F(PriceDelayTest, ThirtySecondsRaisedDropsTheSocket) {
  // Declared before limit, so that it outlives the callback that refers to it.
  QStringList drops;
  PricesDelayedLimit limit(guard, clock, [&](const QString& reason) { drops << reason; });
  // Ticks begin to lag; the flag rises 2 s later, the drop 30 s after that.
  tick(milliseconds(1500));
  for (int i = 0; i < 20; ++i) {
    clock.advance(milliseconds(100));
    tick(milliseconds(1500));
  }
  ASSERT_TRUE(guard.delayed().value());
  EXPECT_TRUE(limit.armed());
  // No more ticks are needed: the flag stays up and the clock alone runs the countdown, first to 1
  // ms short of 30 s and then onto it.
  clock.advance(milliseconds(29'999));
  EXPECT_TRUE(drops.isEmpty());
  clock.advance(milliseconds(1));
  EXPECT_EQ(drops, QStringList{QStringLiteral("prices delayed for 30 s")});
}

TEST_F(PriceDelayTest, LoweringTheFlagCancelsTheDrop) {
  QStringList drops;
  PricesDelayedLimit limit(guard, clock, [&](const QString& reason) { drops << reason; });
  tick(milliseconds(1500));
  clock.advance(seconds(2));
  tick(milliseconds(1500));
  ASSERT_TRUE(limit.armed());
  clock.advance(seconds(29));
  // Arrives with 1 s of the countdown left. The 60 s that follow pass both that moment and a whole
  // new 30 s, so a drop merely postponed would show as well.
  tick(milliseconds(100));
  EXPECT_FALSE(limit.armed());
  clock.advance(seconds(60));
  EXPECT_TRUE(drops.isEmpty());

  // Raised again: a fresh 30 s.
  tick(milliseconds(1500));
  clock.advance(seconds(2));
  tick(milliseconds(1500));
  clock.advance(seconds(29));
  EXPECT_TRUE(drops.isEmpty());
  // Lowers the flag 29 s into the second countdown; the 5 s after it pass the moment the drop was
  // due.
  guard.reset();  // a state change
  clock.advance(seconds(5));
  EXPECT_TRUE(drops.isEmpty());
}

TEST(PriceDelayPolicy, PausesAndTextForm) {
  using P = PriceDelayPolicy;
  struct Case {
    bool delayed;
    P policy;
    bool newOrders;
    bool closes;
  };
  // The rows are all six pairs of flag and policy. A pause needs the flag up and a policy that
  // asks for it, and pauseAll alone stops closes.
  for (const Case& c : std::vector<Case>{{true, P::warnOnly, false, false},
                                         {true, P::pauseNewOrders, true, false},
                                         {true, P::pauseAll, true, true},
                                         {false, P::warnOnly, false, false},
                                         {false, P::pauseNewOrders, false, false},
                                         {false, P::pauseAll, false, false}}) {
    SCOPED_TRACE(toString(c.policy).toStdString() + (c.delayed ? " delayed" : ""));
    EXPECT_EQ(newOrdersPaused(c.delayed, c.policy), c.newOrders);
    EXPECT_EQ(closesPaused(c.delayed, c.policy), c.closes);
  }
  EXPECT_EQ(toString(P::warnOnly), QStringLiteral("PriceDelayPolicy.warnOnly"));
  EXPECT_EQ(toString(P::pauseNewOrders), QStringLiteral("PriceDelayPolicy.pauseNewOrders"));
  EXPECT_EQ(toString(P::pauseAll), QStringLiteral("PriceDelayPolicy.pauseAll"));
  // The numbers are pinned as well as the names, so reordering the enumerators fails here.
  EXPECT_EQ(int(P::warnOnly), 0);
  EXPECT_EQ(int(P::pauseNewOrders), 1);
  EXPECT_EQ(int(P::pauseAll), 2);
}

TEST(PriceDelayPolicy, TextsInBothLanguages) {
  using P = PriceDelayPolicy;
  struct Case {
    P policy;
    QString reasonEn, reasonZh, bodyEn, bodyZh;
  };
  // Both texts depend on the policy: they name just what is paused, and warnOnly names no pause at
  // all.
  const std::vector<Case> cases = {
      {P::pauseAll, "Prices delayed. New orders and closes are paused.",
       QStringLiteral(u"價格延遲。新訂單及平倉已暫停。"),
       "Prices are reaching this device late. New orders and closes are paused while they are.",
       QStringLiteral(u"此裝置收到的價格有延遲，期間暫停新訂單及平倉。")},
      {P::pauseNewOrders, "Prices delayed. New orders are paused.",
       QStringLiteral(u"價格延遲。新訂單已暫停。"),
       "Prices are reaching this device late. New orders are paused while they are.",
       QStringLiteral(u"此裝置收到的價格有延遲，期間暫停新訂單。")},
      {P::warnOnly, "Prices delayed.", QStringLiteral(u"價格延遲。"),
       "Prices are reaching this device late.", QStringLiteral(u"此裝置收到的價格有延遲。")},
  };
  const AppLocalizationsEn en;
  const AppLocalizationsZhHant zhHant;
  const AppLocalizationsZh zhSimplified;  // not Traditional: English
  for (const Case& c : cases) {
    SCOPED_TRACE(toString(c.policy).toStdString());
    EXPECT_EQ(pricesDelayedReason(en, c.policy), c.reasonEn);
    EXPECT_EQ(pricesDelayedBody(en, c.policy), c.bodyEn);
    EXPECT_EQ(pricesDelayedReason(zhHant, c.policy), c.reasonZh);
    EXPECT_EQ(pricesDelayedBody(zhHant, c.policy), c.bodyZh);
    EXPECT_EQ(pricesDelayedReason(zhSimplified, c.policy), c.reasonEn);
    EXPECT_EQ(pricesDelayedBody(zhSimplified, c.policy), c.bodyEn);
  }
}

}  // namespace
}  // namespace qk
