/*
 * Checks the volume arithmetic behind closing a position, without any window. CloseAmount gets the
 * held, minimum and step volumes and says which parts may be closed; CloseChoice holds one such
 * amount and moves through chip, typed text and accepted volume, so its checks depend on their
 * order. partialProfitE8 scales a profit to the part closed. Volumes are integers with 10'000
 * units to the lot.
 */
#include <gtest/gtest.h>

#include "trade/confirm/close_amount.h"

namespace qk::test {
namespace {

constexpr int64_t L = 10'000;  // one lot
// Rounds half away from zero, because a product such as 0.07 * 10'000 may land a hair off the
// integer and a bare cast would drop a unit.
int64_t lots(double v) { return int64_t(v * L + (v >= 0 ? 0.5 : -0.5)); }

TEST(CloseAmountTest, WorkedChipTable) {
  struct Row {
    double held, min, step;
    bool split;
    std::optional<double> c25, c50, c75;
    double top;
  };
  // A chip takes its share of the held volume, rounds down to the step and is capped so that the
  // minimum stays open. For 0.30 held with a 0.10 minimum, 25% gives 0.07, below the minimum, so
  // no chip; 75% gives 0.22, capped at 0.20. With 0.15 held the rest would be 0.05, so no split is
  // possible.
  const Row rows[] = {
      {1.00, 0.01, 0.01, true, 0.25, 0.50, 0.75, 0.99},
      {0.07, 0.01, 0.01, true, 0.01, 0.03, 0.05, 0.06},
      {0.30, 0.10, 0.01, true, std::nullopt, 0.15, 0.20, 0.20},
      {0.25, 0.10, 0.10, true, std::nullopt, 0.10, 0.10, 0.10},
      {0.15, 0.10, 0.01, false, std::nullopt, std::nullopt, std::nullopt, 0.05},
      {0.30, 0.10, 0.25, false, std::nullopt, std::nullopt, std::nullopt, 0.00},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.held);
    const CloseAmount a(lots(r.held), lots(r.min), lots(r.step));
    EXPECT_EQ(a.canSplit(), r.split);
    const auto want = [](std::optional<double> v) { return v ? std::optional<int64_t>(lots(*v)) : std::nullopt; };
    EXPECT_EQ(a.chip(25), want(r.c25));
    EXPECT_EQ(a.chip(50), want(r.c50));
    EXPECT_EQ(a.chip(75), want(r.c75));
    EXPECT_EQ(a.largestPart(), lots(r.top));
  }
}

TEST(CloseAmountTest, TypedAmountsTable) {
  const CloseAmount a(lots(1.0), lots(0.10), lots(0.01));
  struct Row {
    const char* text;
    CloseParse want;
  };
  // The order of the checks shows here: "1.001" is above the held volume and "0.00001" below the
  // minimum, yet both report the step first. "0.95" is on the step but would leave 500 units,
  // under the minimum of 1000.
  const Row rows[] = {
      {"0.5", CloseVolume{5000}},
      {"  0.50 ", CloseVolume{5000}},
      {"0.50000", CloseVolume{5000}},
      {".5", CloseVolume{5000}},
      {"1", CloseVolume{10000}},
      {"1.0000", CloseVolume{10000}},
      {"0.505", CloseOffStep{}},
      {"0.00001", CloseOffStep{}},
      {"0.05", CloseBelowMin{}},
      {"0", CloseBelowMin{}},
      {"2", CloseAboveHeld{}},
      {"1.001", CloseOffStep{}},
      {"0.95", CloseLeavesBelowMin{500}},
      {"", CloseNotANumber{}},
      {".", CloseNotANumber{}},
      {"1,5", CloseNotANumber{}},
      {"-1", CloseNotANumber{}},
      {"abc", CloseNotANumber{}},
      // Any number of integer digits: on the step it is above the held
      // volume, off the step it is off the step.
      {"123456789012345678901234567890", CloseAboveHeld{}},
      {"123456789012345678901234567890.001", CloseOffStep{}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.text);
    EXPECT_EQ(closeParseName(a.parse(QString::fromUtf8(r.text))), closeParseName(r.want));
  }
  // The whole held volume passes even off the step.
  EXPECT_EQ(closeParseName(CloseAmount(10'005, 1000, 1000).parse(QStringLiteral("1.0005"))),
            QStringLiteral("CloseVolume(10005)"));
}

TEST(CloseAmountTest, StepsAndChoice) {
  // From 0.10 the next step, 0.20, would leave 0.05 open, so the increment jumps to the whole
  // 0.25; the decrement comes back to 0.10, the largest part.
  const CloseAmount a(lots(0.25), lots(0.10), lots(0.10));
  EXPECT_EQ(a.decrement(lots(0.25)), lots(0.10));
  EXPECT_EQ(a.decrement(lots(0.10)), lots(0.10));
  EXPECT_EQ(a.increment(lots(0.10)), lots(0.25));
  EXPECT_EQ(a.increment(lots(0.25)), lots(0.25));
  // This position cannot be split, so the decrement has nowhere to go and keeps the whole volume.
  const CloseAmount tiny(lots(0.15), lots(0.10), lots(0.01));
  EXPECT_EQ(tiny.increment(lots(0.10)), lots(0.15));
  EXPECT_EQ(tiny.decrement(lots(0.15)), lots(0.15));

  CloseChoice c(CloseAmount(lots(1.0), lots(0.10), lots(0.01)));
  EXPECT_EQ(c.volume(), lots(1.0));
  EXPECT_EQ(c.chip(), 100);
  // Zero stands for the whole position; a part is sent as its own volume.
  EXPECT_EQ(c.volumeToSend(), 0);
  EXPECT_TRUE(c.pick(25));
  EXPECT_EQ(c.volume(), lots(0.25));
  EXPECT_EQ(c.volumeToSend(), lots(0.25));
  c.type(QStringLiteral("0.95"));
  EXPECT_TRUE(c.error().has_value());
  EXPECT_EQ(c.volume(), lots(0.25));  // the volume stays
  EXPECT_FALSE(c.chip().has_value());
  c.commitTyped();  // an error keeps the text
  EXPECT_EQ(c.typed(), QStringLiteral("0.95"));
  c.type(QStringLiteral("1"));
  EXPECT_FALSE(c.error().has_value());
  c.commitTyped();
  EXPECT_EQ(c.chip(), 100);
  EXPECT_FALSE(c.typed().has_value());
  // A volume set directly lights no chip, while a reset goes back to the whole of the new amount.
  c.use(lots(0.90));
  EXPECT_EQ(c.volume(), lots(0.90));
  EXPECT_FALSE(c.chip().has_value());
  c.reset(CloseAmount(lots(0.15), lots(0.10), lots(0.01)));
  EXPECT_EQ(c.volume(), lots(0.15));
  EXPECT_EQ(c.chip(), 100);
  EXPECT_FALSE(c.pick(25));
  EXPECT_TRUE(c.pick(100));
}

TEST(CloseAmountTest, PartialProfitRoundsHalfAwayAndNeverOverflows) {
  EXPECT_EQ(partialProfitE8(1000, 1, 3), 333);
  // -2.5 becomes -3 and 2.5 becomes 3. A whole volume of zero, or a part equal to the whole, gives
  // the profit back unchanged.
  EXPECT_EQ(partialProfitE8(-5, 1, 2), -3);
  EXPECT_EQ(partialProfitE8(5, 1, 2), 3);
  EXPECT_EQ(partialProfitE8(77, 5, 0), 77);
  EXPECT_EQ(partialProfitE8(77, 9, 9), 77);
  // profit × volume is far beyond 64 bits here.
  const int64_t big = int64_t(4e18);
  EXPECT_EQ(partialProfitE8(big, 3'000'000'000LL, 6'000'000'000LL), big / 2);
}

}  // namespace
}  // namespace qk::test
