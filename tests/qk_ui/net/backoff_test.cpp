/*
 * Checks the reconnect delays, which climb one of two ladders depending on the duration passed to
 * next(): a fast one below two minutes and a slow one from there on. Delays are random within 20
 * percent of each step, so the tests check ranges and repeat the runs.
 */
#include "qk_ui/net/backoff.h"

#include <gtest/gtest.h>

namespace qk {
namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;
using std::chrono::seconds;

void expectWithin(microseconds d, milliseconds low, milliseconds high) {
  EXPECT_GE(d, low);
  EXPECT_LE(d, high);
}

// The steps are 250, 500, 1000 and then 2000 ms for good. For the first, 20 percent either way
// gives 200 to 300 ms. The attempts add up to 3 + 20 + 1 = 24.
TEST(Backoff, FastLadderWithinTwoMinutes) {
  for (int run = 0; run < 200; ++run) {
    Backoff b;
    expectWithin(b.next(seconds(0)), milliseconds(200), milliseconds(300));
    expectWithin(b.next(seconds(1)), milliseconds(400), milliseconds(600));
    expectWithin(b.next(seconds(2)), milliseconds(800), milliseconds(1200));
    for (int i = 0; i < 20; ++i) {
      expectWithin(b.next(seconds(3 + i)), milliseconds(1600), milliseconds(2400));
    }
    expectWithin(b.next(microseconds(119'999'999)), milliseconds(1600), milliseconds(2400));
    EXPECT_EQ(b.attempts(), 24);
  }
}

// The slow steps are 5, 10 and then 30 seconds. attempts() counts across both ladders: 7 fast and
// 12 slow calls make 19.
TEST(Backoff, SlowLadderFromExactlyTwoMinutes) {
  for (int run = 0; run < 200; ++run) {
    Backoff b;
    for (int i = 0; i < 7; ++i) b.next(seconds(i));
    // The slow ladder starts at its first step whatever came before.
    expectWithin(b.next(seconds(120)), milliseconds(4000), milliseconds(6000));
    expectWithin(b.next(seconds(125)), milliseconds(8000), milliseconds(12000));
    for (int i = 0; i < 10; ++i) {
      expectWithin(b.next(seconds(140 + i * 30)), milliseconds(24000), milliseconds(36000));
    }
    EXPECT_EQ(b.attempts(), 19);
  }
}

TEST(Backoff, FirstDelayPastTwoMinutesIsTheSlowFirstStep) {
  Backoff b;
  expectWithin(b.next(seconds(500)), milliseconds(4000), milliseconds(6000));
}

TEST(Backoff, ResetStartsBothLaddersAgain) {
  Backoff b;
  for (int i = 0; i < 5; ++i) b.next(seconds(i));
  for (int i = 0; i < 4; ++i) b.next(seconds(200));
  b.reset();
  EXPECT_EQ(b.attempts(), 0);
  expectWithin(b.next(seconds(0)), milliseconds(200), milliseconds(300));
  expectWithin(b.next(seconds(130)), milliseconds(4000), milliseconds(6000));
  EXPECT_EQ(b.attempts(), 2);
}

TEST(Backoff, JitterIsInWholeThousandthsAndSpreads) {
  Backoff b;
  std::set<int64_t> seen;
  for (int i = 0; i < 300; ++i) {
    // Without the reset the delay would climb, and the values would no longer come from the first
    // step alone.
    b.reset();
    const int64_t us = b.next(seconds(0)).count();
    EXPECT_EQ(us % 250, 0);  // 250 ms × (800 + j) µs
    seen.insert(us);
  }
  EXPECT_GT(seen.size(), 50u);
}

}  // namespace
}  // namespace qk
