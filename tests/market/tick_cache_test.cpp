/*
 * Checks how TickCache gathers quotes and hands them to the screen once per frame. put() stores a
 * quote as pending and asks FrameClock for a frame; the flush in that frame updates the notifier
 * of each symbol, the column widths and the count of cached symbols, then calls the hook. Quotes
 * seeded from an earlier run go in through putCached() and give way to live ones. Session calls
 * decide which quotes count as fresh and whose account a price belongs to.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "core/clock.h"
#include "core/frame_clock.h"
#include "market/quote_figures.h"
#include "market/tick_cache.h"
#include "qk_ui/format/money_format.h"

namespace qk {
namespace {

// An ask of 0 means bid + 10, so a real ask of 0 cannot be made with this helper.
QuotePtr tick(const QString& symbol, int64_t bid, int64_t ask = 0, bool stale = false, int digits = 5) {
  return makeQuote({.symbol = symbol, .digits = digits, .bid = bid, .ask = ask ? ask : bid + 10, .tsUs = 1,
                    .stale = stale});
}

// A quote as it would come from storage: stale and cached are both set, and the cached flag is
// what keeps it apart from a live quote gone stale.
QuotePtr seeded(const QString& symbol, int64_t bid) {
  return makeQuote({.symbol = symbol, .digits = 5, .bid = bid, .ask = bid + 10, .tsUs = 1, .stale = true,
                    .cached = true});
}

class TickCacheTest : public ::testing::Test {
 protected:
  // The order matters: the frame clock refers to the clock and the cache to the frame clock, and
  // members are built from top to bottom and destroyed in reverse.
  VirtualClock clock;
  FrameClock frames{clock, false};
  TickCache cache{frames};

  // Gives -1 when the symbol has no quote yet; the bids used here are positive, so the two cannot
  // be confused.
  int64_t bidOf(const QString& s) { return cache.notifierFor(s).value() ? cache.notifierFor(s).value()->bid : -1; }
};

TEST_F(TickCacheTest, CoalescesEachSymbolToOneNotificationPerFrameWithTheLastQuote) {
  QSignalSpy eur(&cache.notifierFor("EURUSD"), &ObservableBase::changed);
  QSignalSpy gbp(&cache.notifierFor("GBPUSD"), &ObservableBase::changed);
  int hooks = 0;
  cache.setFlushHook([&] { ++hooks; });
  cache.put(tick("EURUSD", 100));
  cache.put(tick("GBPUSD", 200));
  cache.put(tick("EURUSD", 101));
  cache.put(tick("EURUSD", 102));
  EXPECT_TRUE(frames.frameDue());
  EXPECT_EQ(eur.count(), 0);  // nothing shows before the frame
  frames.runFrame();
  EXPECT_EQ(eur.count(), 1);
  EXPECT_EQ(gbp.count(), 1);
  // Three EURUSD quotes went in, 100, 101 and 102, and one signal came out with the last. The hook
  // ran once for the whole frame, not once for each symbol.
  EXPECT_EQ(bidOf("EURUSD"), 102);
  EXPECT_EQ(hooks, 1);
  // An empty frame does nothing, not even the hook.
  frames.runFrame();
  EXPECT_EQ(hooks, 1);
  // A quote with the same figures is a new quote: it notifies.
  cache.put(tick("EURUSD", 102));
  frames.runFrame();
  EXPECT_EQ(eur.count(), 2);
}

TEST_F(TickCacheTest, DayStatisticsMergeBeforeAndAfterTicks) {
  // Before any tick: kept and merged into the first tick; a tick with its
  // own day values keeps them.
  cache.putDayStats("EURUSD", 90, 120, 80);
  // Statistics alone give nothing to show, so they ask for no frame.
  EXPECT_FALSE(frames.frameDue());
  cache.put(tick("EURUSD", 100));
  frames.runFrame();
  QuotePtr q = cache.notifierFor("EURUSD").value();
  EXPECT_EQ(q->dayOpen, 90);
  EXPECT_EQ(q->dayHigh, 120);
  EXPECT_EQ(q->dayLow, 80);
  // Only the day open is set on this tick. Merging goes field by field, so 95 stays and the
  // missing high is filled with the 120 kept from before.
  Quote own = *tick("EURUSD", 101);
  own.dayOpen = 95;
  cache.put(makeQuote(own));
  frames.runFrame();
  EXPECT_EQ(cache.notifierFor("EURUSD").value()->dayOpen, 95);
  EXPECT_EQ(cache.notifierFor("EURUSD").value()->dayHigh, 120);

  // After a tick: the shown quote gets them and stays fresh.
  cache.putDayStats("EURUSD", 99, 130, 70);
  frames.runFrame();
  q = cache.notifierFor("EURUSD").value();
  EXPECT_EQ(q->bid, 101);
  EXPECT_EQ(q->dayOpen, 99);
  // Merging must replace the fresh quote along with the shown one, so both lead to the same
  // object.
  EXPECT_EQ(cache.freshQuote("EURUSD"), q);

  // On a seeded quote: still cached and among the cached symbols.
  cache.putCached(seeded("XAUUSD", 2000));
  // Had the merge lost the cached flag, a price from an earlier run would pass as a live one from
  // here on.
  cache.putDayStats("XAUUSD", 1990, 2010, 1980);
  frames.runFrame();
  EXPECT_TRUE(cache.notifierFor("XAUUSD").value()->cached);
  EXPECT_EQ(cache.notifierFor("XAUUSD").value()->dayOpen, 1990);
  EXPECT_TRUE(cache.cachedSymbols().contains("XAUUSD"));
  EXPECT_EQ(cache.cachedCount().value(), 1);
  EXPECT_EQ(cache.freshQuote("XAUUSD"), nullptr);
}

TEST_F(TickCacheTest, FreshnessFollowsStaleFlagsAndSessions) {
  struct Step {
    const char* what;
    std::function<void(TickCache&)> act;
    bool fresh;
  };
  // The steps run in order on one cache, and each builds on the state left by the one before. A
  // stale tick or a lost session ends freshness, and a new session does not bring it back for the
  // old quote; that takes a tick that arrives after the start.
  const std::vector<Step> steps = {
      {"live tick", [](TickCache& c) { c.put(tick("EURUSD", 100)); }, true},
      {"stale tick", [](TickCache& c) { c.put(tick("EURUSD", 101, 0, true)); }, false},
      {"live again", [](TickCache& c) { c.put(tick("EURUSD", 102)); }, true},
      {"session lost", [](TickCache& c) { c.sessionLost(); }, false},
      {"tick while lost", [](TickCache& c) { c.put(tick("EURUSD", 103)); }, false},
      {"session back, old quote", [](TickCache& c) { c.sessionStarted(7); }, false},
      {"tick after start", [](TickCache& c) { c.put(tick("EURUSD", 104)); }, true},
  };
  for (const Step& s : steps) {
    s.act(cache);
    frames.runFrame();
    EXPECT_EQ(cache.freshQuote("EURUSD") != nullptr, s.fresh) << s.what;
    EXPECT_NE(cache.notifierFor("EURUSD").value(), nullptr) << s.what;  // always shown
  }
}

TEST_F(TickCacheTest, SeededQuotesNeverReplaceLiveOnesAndLeaveOnTheirFirstTick) {
  cache.put(tick("EURUSD", 100));
  frames.runFrame();
  cache.putCached(seeded("EURUSD", 50));
  EXPECT_EQ(bidOf("EURUSD"), 100);
  // Pending live quote: the seed is refused too.
  cache.put(tick("GBPUSD", 200));
  cache.putCached(seeded("GBPUSD", 50));
  frames.runFrame();
  EXPECT_EQ(bidOf("GBPUSD"), 200);
  EXPECT_EQ(cache.cachedCount().value(), 0);

  // Seeds take effect without a frame: the count and the notifier are right before any runFrame().
  cache.putCached(seeded("XAUUSD", 2000));
  EXPECT_EQ(cache.cachedCount().value(), 1);
  EXPECT_EQ(cache.liveNotifierFor("XAUUSD").value(), nullptr);  // never a ticket's price
  EXPECT_NE(cache.notifierFor("XAUUSD").value(), nullptr);
  cache.put(tick("XAUUSD", 2001));
  EXPECT_EQ(cache.cachedCount().value(), 1);  // until the flush
  frames.runFrame();
  EXPECT_EQ(cache.cachedCount().value(), 0);
  EXPECT_EQ(cache.liveNotifierFor("XAUUSD").value()->bid, 2001);
}

TEST_F(TickCacheTest, DropCachedWithAndWithoutKeep) {
  cache.put(tick("EURUSD", 100));
  frames.runFrame();
  for (const char* s : {"A", "B", "C"}) cache.putCached(seeded(s, 10));
  // The function names the symbols to keep. Without it every cached quote goes, and the notifiers
  // of dropped symbols remain but hold null.
  cache.dropCached([](const QString& s) { return s == "B"; });
  EXPECT_EQ(cache.cachedSymbols(), QSet<QString>({"B"}));
  EXPECT_EQ(cache.cachedCount().value(), 1);
  EXPECT_EQ(cache.notifierFor("A").value(), nullptr);
  EXPECT_NE(cache.notifierFor("B").value(), nullptr);
  cache.dropCached();
  EXPECT_TRUE(cache.cachedSymbols().isEmpty());
  EXPECT_EQ(cache.cachedCount().value(), 0);
  EXPECT_EQ(cache.notifierFor("B").value(), nullptr);
  EXPECT_EQ(bidOf("EURUSD"), 100);  // a live price stays
}

TEST_F(TickCacheTest, ShownQuotesLeaveOutAnotherAccountsPricesUntilTheirNextTick) {
  cache.sessionStarted(1);
  cache.put(tick("EURUSD", 100));
  cache.put(tick("GBPUSD", 200));
  frames.runFrame();
  // Account 0 changes nothing but the live flag.
  cache.sessionLost();
  cache.sessionStarted(0);
  // Both prices came in under account 1 and still show after the start with account 0. NONE has no
  // quote, so it is left out and the size is two.
  EXPECT_EQ(cache.shownQuotes({"EURUSD", "GBPUSD", "NONE"}).size(), 2u);
  cache.sessionLost();
  cache.sessionStarted(2);
  // Account 2 is a real change, so the prices from account 1 are held back one by one until their
  // symbol ticks again, as GBPUSD does next.
  EXPECT_TRUE(cache.shownQuotes({"EURUSD", "GBPUSD"}).empty());
  cache.put(tick("GBPUSD", 201));
  frames.runFrame();
  const auto shown = cache.shownQuotes({"EURUSD", "GBPUSD"});
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].first, "GBPUSD");
  EXPECT_EQ(shown[0].second->bid, 201);
}

TEST_F(TickCacheTest, WidthsOnlyGrow) {
  QSignalSpy spy(&cache.widths(), &ObservableBase::changed);
  cache.put(tick("EURUSD", 110000, 110012));
  frames.runFrame();
  // 110000 with five digits reads 1.10000, seven characters, and a spread of 12 takes two. Without
  // a day open there is no change text, hence 0.
  EXPECT_EQ(cache.widths().value(), (QuoteWidths{.change = 0, .price = 7, .spread = 2}));
  // A day open of 0 gives the dash: change widens to 1.
  Quote zero = *tick("EURUSD", 110000, 110012);
  zero.dayOpen = 0;
  cache.put(makeQuote(zero));
  frames.runFrame();
  EXPECT_EQ(cache.widths().value().change, 1);
  // "-12.34%" is seven characters; a narrower quote later changes nothing.
  Quote down = *tick("GBPUSD", 87660, 87670);
  down.dayOpen = 100000;
  cache.put(makeQuote(down));
  frames.runFrame();
  // The price stays at seven because 0.87660 is just as long as 1.10000, and the spread of 10
  // still takes two.
  EXPECT_EQ(cache.widths().value(), (QuoteWidths{.change = 7, .price = 7, .spread = 2}));
  const int changes = spy.count();
  // Price and spread are one character each here, so no width grows and no signal may follow.
  cache.put(tick("X", 1, 2, false, 0));
  frames.runFrame();
  EXPECT_EQ(cache.widths().value(), (QuoteWidths{.change = 7, .price = 7, .spread = 2}));
  EXPECT_EQ(spy.count(), changes);
}

TEST_F(TickCacheTest, DisposeLeavesARequestedFrameWithNothingToDo) {
  int hooks = 0;
  cache.setFlushHook([&] { ++hooks; });
  // This asks for a frame that dispose() does not take back, so the frame still runs afterwards
  // and must find no pending quote and call no hook.
  cache.put(tick("EURUSD", 100));
  cache.dispose();
  frames.runFrame();
  EXPECT_EQ(hooks, 0);
  EXPECT_TRUE(cache.isDisposed());
}

TEST(ScaledPriceLength, MatchesTheFormattedText) {
  // The values cover zero, both signs and both ends of the 64-bit range. The lowest one is written
  // as a subtraction because its digits alone do not fit a signed literal, and its sign cannot
  // simply be turned round. Small values with many digits test the zeros that are filled in front.
  for (int64_t v : {0LL, 5LL, -5LL, 123LL, 110012LL, -110012LL, 9223372036854775807LL, (-9223372036854775807LL - 1)}) {
    for (int d : {0, 1, 2, 5, 8}) EXPECT_EQ(scaledPriceLength(v, d), formatScaledPrice(v, d).size()) << v << " " << d;
  }
}

}  // namespace
}  // namespace qk
