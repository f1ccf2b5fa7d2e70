/*
 * Drives PingMeter on a VirtualClock, so round trips are exact: noteSent records a stamp at the
 * current virtual time, the test advances the clock, and _measurePing with the same stamp turns
 * the time in between into ping(). Stamps that are unknown, already answered or pushed out leave
 * ping() as it was.
 */
#include "core/connection/ping_meter.h"

#include <gtest/gtest.h>

#include "core/clock.h"

namespace qk {
namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;

TEST(PingMeter, MeasuresTheEchoedHeartbeat) {
  VirtualClock clock;
  PingMeter meter(clock);
  EXPECT_EQ(meter.ping().value(), std::nullopt);
  meter.noteSent(111);
  clock.advance(milliseconds(40));
  meter._measurePing(111);
  EXPECT_EQ(meter.ping().value(), microseconds(40'000));
  // Taken out of the map: the same echo again changes nothing.
  clock.advance(milliseconds(40));
  meter._measurePing(111);
  EXPECT_EQ(meter.ping().value(), microseconds(40'000));
}

TEST(PingMeter, KeepsOnlyTheLastThree) {
  VirtualClock clock;
  PingMeter meter(clock);
  for (int64_t ts : {1, 2, 3, 4}) {
    meter.noteSent(ts);
    clock.advance(milliseconds(5));
  }
  EXPECT_EQ(meter.pending(), 3);
  meter._measurePing(1);  // too old
  EXPECT_EQ(meter.ping().value(), std::nullopt);
  meter._measurePing(0);
  meter._measurePing(99);  // unknown
  EXPECT_EQ(meter.ping().value(), std::nullopt);
  // Stamp 2 was noted at 5 ms and four steps of 5 ms put the clock at 20 ms, hence 15 ms.
  meter._measurePing(2);
  EXPECT_EQ(meter.ping().value(), microseconds(15'000));
}

TEST(PingMeter, ForgetEmptiesTheMapAndThePing) {
  VirtualClock clock;
  PingMeter meter(clock);
  meter.noteSent(7);
  meter._measurePing(7);
  meter.noteSent(8);
  meter._forgetPing();
  EXPECT_EQ(meter.ping().value(), std::nullopt);
  EXPECT_EQ(meter.pending(), 0);
  // Stamp 8 was still pending when the map was emptied, so its late echo finds nothing to measure.
  meter._measurePing(8);
  EXPECT_EQ(meter.ping().value(), std::nullopt);
}

}  // namespace
}  // namespace qk
