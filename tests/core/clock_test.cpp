/*
 * Moves a VirtualClock by hand and checks when its timers fire, then checks that an Observable
 * signals real changes alone. Due timeouts run inside advance(), before it returns, so the tests
 * read their counters and recorded times straight after it, with no event loop.
 */
#include "core/clock.h"
#include "core/observable.h"

#include <gtest/gtest.h>

#include <QString>
#include <vector>

using namespace std::chrono_literals;

namespace qk {
namespace {

TEST(VirtualClock, FiresTimersInDeadlineOrderAtTheirDeadline) {
  VirtualClock clock;
  const int64_t wall0 = clock.nowUs();
  std::vector<std::pair<int, int64_t>> fired;
  auto a = clock.createTimer();
  auto b = clock.createTimer();
  QObject::connect(a.get(), &Timer::timeout, [&] { fired.push_back({1, clock.monotonicUs()}); });
  QObject::connect(b.get(), &Timer::timeout, [&] { fired.push_back({2, clock.monotonicUs()}); });
  a->start(300ms);
  b->start(100ms);
  // 250 ms covers b's deadline at 100 ms but not a's at 300 ms. The callback must read 100'000 us,
  // its own deadline, not the end of the advance.
  clock.advance(250ms);
  ASSERT_EQ(fired.size(), 1u);
  EXPECT_EQ(fired[0], std::make_pair(2, int64_t(100'000)));
  EXPECT_FALSE(b->isActive());
  clock.advance(50ms);
  ASSERT_EQ(fired.size(), 2u);
  EXPECT_EQ(fired[1], std::make_pair(1, int64_t(300'000)));
  EXPECT_EQ(clock.nowUs() - wall0, 300'000);
}

TEST(VirtualClock, RepeatingStopAndDestroyedTimers) {
  VirtualClock clock;
  int ticks = 0;
  auto t = clock.createTimer();
  t->setSingleShot(false);
  QObject::connect(t.get(), &Timer::timeout, [&] { ++ticks; });
  t->start(5s);
  // Deadlines at 5, 10 and 15 s fall within 16 s, hence three ticks.
  clock.advance(16s);
  EXPECT_EQ(ticks, 3);
  t->stop();
  clock.advance(10s);
  EXPECT_EQ(ticks, 3);

  int late = 0;
  {
    auto gone = clock.createTimer();
    QObject::connect(gone.get(), &Timer::timeout, [&] { ++late; });
    gone->start(1s);
  }
  clock.advance(2s);
  EXPECT_EQ(late, 0);
  EXPECT_EQ(clock.activeTimers(), 0);
}

TEST(VirtualClock, TimerRestartedFromItsOwnTimeout) {
  VirtualClock clock;
  std::vector<int64_t> at;
  auto t = clock.createTimer();
  QObject::connect(t.get(), &Timer::timeout, [&] {
    at.push_back(clock.monotonicUs() / 1000);
    // The restart happens inside the same advance(), so each new deadline counts from the last
    // one: 250, 500, 750.
    if (at.size() < 3) t->start(250ms);
  });
  t->start(250ms);
  clock.advance(10s);
  EXPECT_EQ(at, (std::vector<int64_t>{250, 500, 750}));
}

TEST(Observable, NotifiesOnlyOnChange) {
  Observable<QString> v(QStringLiteral("a"));
  int changes = 0;
  QObject::connect(&v, &ObservableBase::changed, [&] { ++changes; });
  EXPECT_FALSE(v.set(QStringLiteral("a")));
  EXPECT_TRUE(v.set(QStringLiteral("b")));
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(v.value(), QStringLiteral("b"));
}

}  // namespace
}  // namespace qk
