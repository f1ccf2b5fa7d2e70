/*
 * Checks how ServerClock estimates the gateway's time. Each sync() keeps the stamp minus the
 * monotonic clock as a sample, offset() is the largest sample kept, and nowUs() adds it to the
 * monotonic clock. Lag is measured against that estimate.
 */
#include "core/connection/server_clock.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

#include "core/clock.h"

namespace qk {
namespace {

using std::chrono::seconds;

class ServerClockTest : public ::testing::Test {
 protected:
  VirtualClock clock;
  ServerClock server{clock};
  // A server time whose offset to the monotonic clock now is `offsetUs`.
  void syncWithOffset(int64_t offsetUs) { server.sync(clock.monotonicUs() + offsetUs); }
};

TEST_F(ServerClockTest, NoOffsetUntilTheFirstSample) {
  EXPECT_EQ(server.offset().value(), std::nullopt);
  EXPECT_EQ(server.nowUs(), std::nullopt);
  EXPECT_EQ(server.now(), std::nullopt);
  EXPECT_EQ(server._lagUs(5), std::nullopt);
}

// Time spent in transit makes a stamp older on arrival and its offset smaller, so the largest
// offset is the one least delayed.
TEST_F(ServerClockTest, LargestOffsetWins) {
  clock.advance(seconds(1));
  syncWithOffset(1000);
  clock.advance(seconds(1));
  syncWithOffset(1500);
  clock.advance(seconds(1));
  syncWithOffset(1200);
  EXPECT_EQ(server.offset().value(), 1500);
  EXPECT_EQ(server.nowUs(), clock.monotonicUs() + 1500);
  clock.advance(seconds(2));
  EXPECT_EQ(server.nowUs(), clock.monotonicUs() + 1500);  // follows the monotonic clock
}

TEST_F(ServerClockTest, SamplesOlderThanTenMinutesGoOnlyWithANewSample) {
  clock.advance(seconds(1));
  syncWithOffset(1500);
  clock.advance(seconds(100));
  syncWithOffset(1000);
  clock.advance(seconds(500));  // the 1500 sample is exactly 600 s old: kept
  syncWithOffset(900);
  EXPECT_EQ(server.offset().value(), 1500);
  clock.advance(seconds(1));  // now 601 s old, but nothing removes it yet
  EXPECT_EQ(server.offset().value(), 1500);
  // This sample drops the 1500 one, now 601 s old. Left are 1000 (501 s old), 900 and 800, so 1000
  // wins.
  syncWithOffset(800);
  EXPECT_EQ(server.offset().value(), 1000);
}

TEST_F(ServerClockTest, ZeroOrNegativeServerTimeIsIgnored) {
  syncWithOffset(1000);
  server.sync(0);
  server.sync(-5);
  EXPECT_EQ(server.offset().value(), 1000);
}

TEST_F(ServerClockTest, ClearKeepsSamplesForgetDropsThem) {
  syncWithOffset(2000);
  QSignalSpy changes(&server.offset(), &ObservableBase::changed);
  server.clear();
  EXPECT_EQ(server.offset().value(), std::nullopt);
  clock.advance(seconds(10));
  syncWithOffset(500);
  EXPECT_EQ(server.offset().value(), 2000);  // combined with the kept sample
  server.forget();
  EXPECT_EQ(server.offset().value(), std::nullopt);
  syncWithOffset(500);
  EXPECT_EQ(server.offset().value(), 500);
  // To nullopt by clear(), to 2000, to nullopt by forget(), to 500. The first sync came before the
  // spy.
  EXPECT_EQ(changes.count(), 4);
}

TEST_F(ServerClockTest, NowAndLag) {
  const int64_t gatewayNow = 1'767'225'600'123'456;
  server.sync(gatewayNow);
  EXPECT_EQ(server.now()->toMSecsSinceEpoch(), gatewayNow / 1000);
  EXPECT_EQ(server.now()->timeSpec(), Qt::UTC);
  clock.advance(seconds(3));
  EXPECT_EQ(server._lagUs(gatewayNow), 3'000'000);
  // A zero stamp gives no lag, even with an estimate at hand.
  EXPECT_EQ(server._lagUs(0), std::nullopt);
}

}  // namespace
}  // namespace qk
