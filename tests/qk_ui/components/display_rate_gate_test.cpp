#include <QLabel>
#include <QVBoxLayout>

#include "kit_fixture.h"
#include "qk_ui/components/display_rate_gate.h"

namespace qk {
namespace {

using namespace std::chrono_literals;

// A gate over an integer source, recording the value of every repaint with
// the virtual time it happened at.
struct GateRig {
  VirtualClock clock;
  DisplayRateValue rate{DisplayRate::live};
  Observable<int> source{0};
  std::unique_ptr<DisplayRateGate<int>> gate;
  QList<std::pair<int64_t, int>> paints;  // (ms, value)

  explicit GateRig(DisplayRate r, DisplayRateGate<int>::OpenPredicate open = {}) {
    rate.set(r);
    gate = std::make_unique<DisplayRateGate<int>>(&source, &rate, std::move(open), clock);
    QObject::connect(gate.get(), &DisplayRateGateBase::painted,
                     [this] { paints.append({clock.monotonicMs(), gate->value()}); });
  }
  void at(int64_t ms) { clock.advance(std::chrono::milliseconds(ms - clock.monotonicMs())); }
};

TEST(DisplayRateGate, RatesCarryTheirIntervalsAndNames) {
  EXPECT_EQ(displayRateInterval(DisplayRate::live), 0ms);
  EXPECT_EQ(displayRateInterval(DisplayRate::calm), 500ms);
  EXPECT_EQ(displayRateInterval(DisplayRate::calmer), 1000ms);
  for (DisplayRate r : {DisplayRate::live, DisplayRate::calm, DisplayRate::calmer})
    EXPECT_EQ(displayRateFromName(displayRateName(r)), r);
  EXPECT_EQ(displayRateName(DisplayRate::calmer), "calmer");
  EXPECT_EQ(int(DisplayRate::calm), 1);
  EXPECT_FALSE(displayRateFromName("fast").has_value());
}

TEST(DisplayRateGate, LiveRepaintsEveryChangeAndStartsNoTimer) {
  GateRig g(DisplayRate::live);
  for (int i = 1; i <= 5; ++i) {
    g.at(i * 10);
    g.source.set(i);
  }
  EXPECT_EQ(g.paints.size(), 5);
  EXPECT_EQ(g.gate->value(), 5);
  EXPECT_FALSE(g.gate->waiting());
  EXPECT_EQ(g.clock.activeTimers(), 0);
}

// A value changing every 100 ms repaints on the leading edge and then once
// per interval with the newest value; after the changes stop the gate goes
// idle and a lone change after a quiet spell shows at once.
TEST(DisplayRateGate, EachSlowRateRepaintsOncePerInterval) {
  struct Case {
    DisplayRate rate;
    int64_t interval;
  };
  for (const Case c : {Case{DisplayRate::calm, 500}, Case{DisplayRate::calmer, 1000}}) {
    SCOPED_TRACE(displayRateName(c.rate).toStdString());
    GateRig g(c.rate);
    int v = 0;
    // Changes at 0, 100, ..., 2900 ms.
    for (int64_t t = 0; t < 3000; t += 100) {
      g.at(t);
      g.source.set(++v);
    }
    g.at(6000);
    QList<int64_t> times;
    for (auto [ms, value] : g.paints) times << ms;
    QList<int64_t> expected;
    for (int64_t t = 0; t <= 3000; t += c.interval) expected << t;
    EXPECT_EQ(times, expected);
    // The first paint shows the first value; each later one the newest value
    // at its interval end; the last one the final value.
    EXPECT_EQ(g.paints.first().second, 1);
    for (auto [ms, value] : g.paints.mid(1)) EXPECT_EQ(value, std::min<int64_t>(ms / 100, 30));
    EXPECT_EQ(g.gate->value(), 30);
    EXPECT_FALSE(g.gate->waiting());  // idle once nothing differs

    g.paints.clear();
    g.at(8000);
    g.source.set(100);
    ASSERT_EQ(g.paints.size(), 1);
    EXPECT_EQ(g.paints[0], (std::pair<int64_t, int>{8000, 100}));
    EXPECT_TRUE(g.gate->waiting());
  }
}

TEST(DisplayRateGate, UnchangedValueAtIntervalEndStaysIdle) {
  GateRig g(DisplayRate::calm);
  g.source.set(1);  // shown at once
  g.at(100);
  g.source.set(2);
  g.at(200);
  g.source.set(1);  // back to the shown value
  g.at(2000);
  EXPECT_EQ(g.paints.size(), 1);
  EXPECT_EQ(g.gate->value(), 1);
  EXPECT_FALSE(g.gate->waiting());
  EXPECT_EQ(g.clock.activeTimers(), 0);
}

TEST(DisplayRateGate, RateChangeRepaintsAtOnce) {
  GateRig g(DisplayRate::calmer);
  g.source.set(1);
  g.at(100);
  g.source.set(2);  // waits for the end of the 1 s interval
  EXPECT_EQ(g.paints.size(), 1);
  g.at(300);
  g.rate.set(DisplayRate::live);
  ASSERT_EQ(g.paints.size(), 2);
  EXPECT_EQ(g.paints[1], (std::pair<int64_t, int>{300, 2}));
  EXPECT_FALSE(g.gate->waiting());
  // Live from now on.
  g.source.set(3);
  g.source.set(4);
  EXPECT_EQ(g.paints.size(), 4);

  // A change of rate with nothing pending repaints nothing.
  g.rate.set(DisplayRate::calm);
  EXPECT_EQ(g.paints.size(), 4);
  // Calm to calmer while waiting also shows the pending value at once.
  g.source.set(5);
  g.source.set(6);
  g.rate.set(DisplayRate::calmer);
  EXPECT_EQ(g.paints.last(), (std::pair<int64_t, int>{300, 6}));
  EXPECT_FALSE(g.gate->waiting());
}

TEST(DisplayRateGate, OpenPredicateShowsAtOnceWithoutInterval) {
  // Jumps of 10 or more pass straight through.
  GateRig g(DisplayRate::calm, [](int shown, int next) { return std::abs(next - shown) >= 10; });
  g.source.set(1);
  g.at(100);
  g.source.set(2);  // waits
  g.source.set(20);  // opens: shown at once, interval cancelled
  ASSERT_EQ(g.paints.size(), 2);
  EXPECT_EQ(g.paints[1].second, 20);
  EXPECT_FALSE(g.gate->waiting());
  g.at(150);
  g.source.set(21);  // idle again: shown at once, interval starts
  EXPECT_EQ(g.paints.size(), 3);
  EXPECT_TRUE(g.gate->waiting());
}

TEST(DisplayRateGate, ReopenAndDispose) {
  GateRig g(DisplayRate::calm);
  g.source.set(1);
  g.source.set(2);
  g.gate->reopen();
  EXPECT_EQ(g.paints.size(), 2);
  EXPECT_EQ(g.gate->value(), 2);
  EXPECT_FALSE(g.gate->waiting());
  g.gate->reopen();  // nothing pending
  EXPECT_EQ(g.paints.size(), 2);

  g.source.set(3);
  EXPECT_TRUE(g.gate->waiting());
  g.gate->dispose();
  EXPECT_FALSE(g.gate->waiting());
  g.source.set(4);
  g.rate.set(DisplayRate::live);
  g.at(5000);
  EXPECT_EQ(g.paints.size(), 3);
  EXPECT_EQ(g.gate->value(), 3);
}

class DisplayRatedTest : public test::KitWindow {};

TEST_F(DisplayRatedTest, WithoutScopeEveryChangeShows) {
  VirtualClock clock;
  auto* label = new QLabel(window.get());
  auto* rated = new DisplayRated<int>(
      1, [label](QWidget*, int v) { label->setText(QString::number(v)); }, window.get(), {}, true,
      "quote", clock);
  EXPECT_EQ(label->text(), "1");
  rated->setValue(2);
  rated->setValue(3);
  EXPECT_EQ(label->text(), "3");
  EXPECT_EQ(rated->builds(), 3);
  EXPECT_EQ(clock.activeTimers(), 0);
}

TEST_F(DisplayRatedTest, FollowsTheScopeRateAndConnectedFlag) {
  VirtualClock clock;
  DisplayRateValue rate(DisplayRate::calm);
  auto* screen = new QWidget(window.get());
  DisplayRateScope::install(screen, &rate);
  auto* inner = new QWidget(screen);
  auto* label = new QLabel(inner);
  QList<int> built;
  auto* rated = new DisplayRated<int>(
      10,
      [&, label](QWidget*, int v) {
        built << v;
        label->setText(QString::number(v));
      },
      inner, {}, false, {}, clock);
  EXPECT_EQ(&DisplayRateScope::of(rated), &rate);
  EXPECT_EQ(built, QList<int>{10});

  rated->setParameters(11, false);  // first change: shown at once
  clock.advance(100ms);
  rated->setParameters(12, false);  // inside the interval: waits
  rated->setParameters(12, false);  // equal value: nothing new for the gate
  EXPECT_EQ(label->text(), "11");
  EXPECT_EQ(rated->latestValue(), 12);
  // Connecting shows the latest value at once, even inside the interval.
  rated->setParameters(13, true);
  EXPECT_EQ(label->text(), "13");
  EXPECT_FALSE(rated->gate()->waiting());
  EXPECT_EQ(built, (QList<int>{10, 11, 13}));

  // The interval ends with the newest value.
  rated->setParameters(14, true);
  clock.advance(100ms);
  rated->setParameters(15, true);
  EXPECT_EQ(label->text(), "14");
  clock.advance(400ms);
  EXPECT_EQ(label->text(), "15");
  EXPECT_EQ(built, (QList<int>{10, 11, 13, 14, 15}));

  // Replacing the scope's rate does not reach a widget that already started.
  DisplayRateValue other(DisplayRate::live);
  DisplayRateScope::install(screen, &other);
  rate.set(DisplayRate::calmer);
  EXPECT_EQ(rated->gate()->currentRate(), DisplayRate::calmer);

  delete rated;  // disposes the gate and cancels its timer
  EXPECT_EQ(clock.activeTimers(), 0);
}

}  // namespace
}  // namespace qk
