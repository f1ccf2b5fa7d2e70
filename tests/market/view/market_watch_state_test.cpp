#include <gtest/gtest.h>

#include <SQLiteCpp/SQLiteCpp.h>
#include <QDir>

#include "core/quote_cache_db.h"
#include "market/market_watch_state.h"
#include "market/quote_subscriptions.h"
#include "market/view/desktop_quote_row.h"
#include "qk_ui/components/qk_tag.h"
#include "market/view/market_watch_fixture.h"

using namespace std::chrono_literals;

namespace qk {
namespace {

using test::awaitTask;
using test::brief;
using test::Kind;

class MarketWatchStateTest : public test::MarketWatchFixture {
 protected:
  int savedRows() {
    const QString path = QDir(dir.path()).filePath(QStringLiteral("quote_cache.sqlite"));
    if (!QFile::exists(path)) return -1;
    SQLite::Database db(path.toStdString(), SQLite::OPEN_READONLY);
    if (!db.tableExists("cached_rows")) return -1;
    SQLite::Statement q(db, "SELECT COUNT(*) FROM cached_rows");
    q.executeStep();
    return q.getColumn(0).getInt();
  }
};

TEST_F(MarketWatchStateTest, TicksDayStatisticsAndSubscriptionsFlowIntoTheTickCache) {
  online();
  // Day statistics the connection holds before the panel exists are applied at start.
  conn->subscribe({QStringLiteral("EURUSD")});
  ASSERT_TRUE(subscribed("EURUSD"));
  market->sendDayStats(QStringLiteral("EURUSD"), 110000, 112000, 109000);
  ASSERT_TRUE(test::waitFor([&] { return conn->dayStats().count(QStringLiteral("EURUSD")); }));
  build();
  ASSERT_TRUE(ready());
  ASSERT_TRUE(subscribed("XAUUSD"));
  tick("EURUSD", 111000, 111012);
  const QuotePtr q = screen->state().tickCache().notifierFor(QStringLiteral("EURUSD")).value();
  EXPECT_EQ(q->digits, 5);
  EXPECT_EQ(q->dayOpen, 110000);
  EXPECT_EQ(q->dayHigh, 112000);
  // A tick for a symbol the list lacks keeps 0 digits; the newest tick time follows.
  conn->subscribe({QStringLiteral("ZZZ")});
  ASSERT_TRUE(subscribed("ZZZ"));
  tick("ZZZ", 7, 8, false, clock.nowUs() + 5'000'000);
  EXPECT_EQ(screen->state().tickCache().notifierFor(QStringLiteral("ZZZ")).value()->digits, 0);
  EXPECT_EQ(screen->state().newestTickUs(), clock.nowUs() + 5'000'000);
  // The first row is selected and its specification asked for.
  EXPECT_EQ(screen->state().selected(), QStringLiteral("EURUSD"));
  EXPECT_TRUE(test::waitFor([&] { return market->specRequests().contains(QStringLiteral("EURUSD")); }));
  // Ending the panel never unsubscribes.
  window.reset();
  settle(50);
  EXPECT_TRUE(market->unsubscribeFrames().isEmpty());
}

TEST_F(MarketWatchStateTest, TheQuoteCacheIsWrittenAfterTheFirstTickAtOnceOnDeactivationAndNeverWhileProvisional) {
  // A stored list from the last run: the panel starts on it, before the connection.
  {
    auto db = awaitTask(QuoteCacheDb::openDefault());
    CachedList last;
    last.accountId = 1;
    CachedRow a{brief("EURUSD"), false, 110000, 110010, clock.nowUs() - 60'000'000};
    CachedRow b{brief("GONE"), false, 5, 6, clock.nowUs() - 60'000'000};
    CachedRow c{brief("XAUUSD", 2), false, std::nullopt, std::nullopt, std::nullopt};
    last.rows = {a, b, c};
    awaitTask(db->save(1, last.rows, clock.nowUs(), gateway.url()));
    awaitTask(closeOpenSqliteFiles());
  }
  make();
  makeStores();
  ASSERT_TRUE(cache->last());
  build();
  MarketWatchScreenState& s = screen->state();
  EXPECT_TRUE(s.seeded());
  // Seeded rows show their stale cached prices; a row without all three values gets none.
  QuotePtr seeded = s.tickCache().notifierFor(QStringLiteral("EURUSD")).value();
  ASSERT_TRUE(seeded);
  EXPECT_TRUE(seeded->cached && seeded->stale);
  EXPECT_FALSE(s.tickCache().notifierFor(QStringLiteral("XAUUSD")).value());
  EXPECT_FALSE(s.cacheSnapshot()) << "no snapshot while the provisional list shows";
  // The symbol list arrives: prices of symbols no longer offered go, the others stay until their tick.
  answerLogins();
  conn->start();
  ASSERT_TRUE(waitKind(Kind::connected));
  sendSymbols(list);
  settle(20);
  EXPECT_FALSE(s.tickCache().notifierFor(QStringLiteral("GONE")).value());
  ASSERT_TRUE(ready());
  frames->runFrame();
  // The same account's list: a price still offered stays until its first tick.
  ASSERT_TRUE(s.tickCache().notifierFor(QStringLiteral("EURUSD")).value());
  EXPECT_TRUE(s.tickCache().notifierFor(QStringLiteral("EURUSD")).value()->cached);
  const int before = savedRows();
  tick("EURUSD", 111000, 111010);
  EXPECT_FALSE(s.tickCache().notifierFor(QStringLiteral("EURUSD")).value()->cached);
  ASSERT_TRUE(s.cacheSnapshot());
  EXPECT_EQ(s.cacheSnapshot()->rows.front().bid, 111000);
  // Deactivation writes at once, without waiting for the 5 s delay.
  lifecycle.set(AppLifecycle::State::inactive);
  ASSERT_TRUE(test::waitFor([&] { return cache->saveCount() > 0; }));
  EXPECT_GE(savedRows(), std::max(before, 1));
}

TEST_F(MarketWatchStateTest, AClosedMarketGetsItsTagWithinTwentySecondsAndNoneWithoutGatewayTime) {
  // Open only on Monday 00:00–00:01 UTC; the virtual clock starts on a Thursday.
  market->addSpec(test::symbolSpecOf(QStringLiteral("EURUSD"), 5, {{0, 0, 1}}));
  market->addSpec(test::symbolSpecOf(QStringLiteral("GBPUSD"), 5, {{0, 0, 1440}, {1, 0, 1440}, {2, 0, 1440},
                                                                    {3, 0, 1440}, {4, 0, 1440}, {5, 0, 1440},
                                                                    {6, 0, 1440}}));
  online();
  build();
  ASSERT_TRUE(ready());
  MarketWatchScreenState& s = screen->state();
  ASSERT_TRUE(test::waitFor([&] { return s.specOf(QStringLiteral("EURUSD")) && s.specOf(QStringLiteral("GBPUSD")); }));
  settle(20);
  ASSERT_TRUE(conn->serverClock().nowUs());
  EXPECT_TRUE(s.closedTextOf(QStringLiteral("EURUSD")));
  EXPECT_FALSE(s.closedTextOf(QStringLiteral("GBPUSD")));
  EXPECT_FALSE(s.marketStates().value().find(QStringLiteral("EURUSD"))->isOpen());
  EXPECT_TRUE(s.marketStates().value().find(QStringLiteral("GBPUSD"))->isOpen());
  DesktopQuoteRow* row = screen->rowOf(QStringLiteral("EURUSD"));
  ASSERT_TRUE(test::waitFor([&] { return row->closedTag() != nullptr; }));
  EXPECT_FALSE(row->bidCell()->isVisible());
  EXPECT_TRUE(row->semanticLabel().contains(QStringLiteral("market closed, opens")));
  // The row draws the tag where it lies, in the tag's own colour.
  QkTag* tag = row->closedTag();
  const QImage drawn = row->grab(tag->geometry()).toImage();
  const auto count = [&](QRgb colour) {
    int n = 0;
    for (int y = 0; y < drawn.height(); ++y)
      for (int x = 0; x < drawn.width(); ++x) {
        const QRgb p = drawn.pixel(x, y);
        if (std::abs(qRed(p) - qRed(colour)) + std::abs(qGreen(p) - qGreen(colour)) +
                std::abs(qBlue(p) - qBlue(colour)) <= 60)
          ++n;
      }
    return n;
  };
  EXPECT_GT(tag->width(), 20);
  EXPECT_GT(count(tag->contentColor()), 10) << "the tag's icon and text";
  // Without the gateway's time no market is tagged.
  conn->leaveSession();
  EXPECT_TRUE(s.marketStatesNow().isEmpty());
}

TEST_F(MarketWatchStateTest, TheTwentySecondTimerTagsAndUntagsARowWhileThePanelIsOpen) {
  // EURUSD is open on Monday 00:00–00:02 UTC only; the gateway's time starts 30 s before.
  constexpr int64_t mondayUs = 1'767'571'200'000'000LL;  // 2026-01-05 00:00 UTC
  market->addSpec(test::symbolSpecOf(QStringLiteral("EURUSD"), 5, {{0, 0, 2}}));
  answerLogins({.accountId = 1, .serverTimeUs = mondayUs - 30'000'000});
  make().start();
  ASSERT_TRUE(waitKind(Kind::connected));
  sendSymbols(list);
  build();
  ASSERT_TRUE(ready());
  MarketWatchScreenState& s = screen->state();
  ASSERT_TRUE(test::waitFor([&] { return s.specOf(QStringLiteral("EURUSD")) != nullptr; }));
  auto tagged = [&] {
    DesktopQuoteRow* row = screen->rowOf(QStringLiteral("EURUSD"));
    return row && row->closedTag() != nullptr && !row->bidCell()->isVisible();
  };
  auto trading = [&] {
    DesktopQuoteRow* row = screen->rowOf(QStringLiteral("EURUSD"));
    return row && row->closedTag() == nullptr && row->bidCell()->isVisible();
  };
  // GBPUSD keeps ticking, so the connection never falls silent.
  int64_t bid = 127'000;
  auto advance = [&](std::chrono::seconds by) {
    for (auto done = 0s; done < by; done += 5s) {
      clock.advance(5s);
      ++bid;
      tick("GBPUSD", bid, bid + 10);
    }
    frames->runFrame();
    settle(10);
  };
  ASSERT_TRUE(test::waitFor(tagged));
  ASSERT_TRUE(subscribed("GBPUSD"));
  advance(25s);  // 23:59:55
  EXPECT_TRUE(tagged());
  advance(20s);  // 00:00:15: the timer has run since the opening
  EXPECT_TRUE(trading());
  EXPECT_FALSE(s.closedTextOf(QStringLiteral("EURUSD")));
  advance(120s);  // 00:02:15: closed again until next Monday
  EXPECT_TRUE(tagged());
  EXPECT_TRUE(screen->rowOf(QStringLiteral("EURUSD"))->semanticLabel().contains(QStringLiteral("market closed, opens")));
  EXPECT_TRUE(conn->currentState().is(SessionState::Kind::connected));
}

// ---- price state and tick direction ----

QuotePtr q(int64_t bid, bool stale = false, bool cached = false) {
  return makeQuote({.symbol = QStringLiteral("EURUSD"), .digits = 5, .bid = bid, .ask = bid + 10, .tsUs = 1,
                    .stale = stale, .cached = cached});
}

TEST(QuoteRowRules, PriceStateAndTickDirection) {
  const auto connected = SessionState::connected(QStringLiteral("s"), 1);
  const auto reconnecting = SessionState::reconnecting(1, std::nullopt, 0);
  struct StateCase {
    QuotePtr quote;
    const SessionState* session;
    bool delayed;
    QkPriceState want;
  } states[] = {
      {nullptr, connected.get(), false, QkPriceState::none},
      {q(1), connected.get(), false, QkPriceState::live},
      {q(1, true), connected.get(), false, QkPriceState::stale},
      {q(1), connected.get(), true, QkPriceState::stale},
      {q(1), reconnecting.get(), false, QkPriceState::reconnecting},
      {q(1, true, true), connected.get(), false, QkPriceState::reconnecting},
  };
  for (const auto& c : states) EXPECT_EQ(quotePriceState(c.quote, c.session, c.delayed), c.want);

  struct TickCase {
    QkTick current;
    QuotePtr previous, next;
    QkTick want;
  } ticks[] = {
      {QkTick::unchanged, nullptr, q(5), QkTick::unchanged},    // first quote
      {QkTick::unchanged, q(5), q(6), QkTick::up},              // higher bid
      {QkTick::up, q(6), q(6), QkTick::up},                     // same bid keeps it
      {QkTick::up, q(6), q(4), QkTick::down},                   // lower bid
      {QkTick::down, q(4, true, true), q(9), QkTick::down},     // from a cached quote
      {QkTick::down, q(4), nullptr, QkTick::down},              // quote gone
  };
  for (const auto& c : ticks) EXPECT_EQ(nextTickDirection(c.current, c.previous, c.next), c.want);
}

TEST_F(MarketWatchStateTest, TheRowShowsOnlyTheQuotesItsDisplayRateLetsThrough) {
  online();
  DisplayRateValue calmer(DisplayRate::calmer);
  makeStores();
  window = std::make_unique<QWidget>();
  DisplayRateScope::install(window.get(), &calmer);
  QuoteNotifier n(nullptr);
  QuoteRowInputs in;
  in.brief = brief("EURUSD");
  in.notifier = &n;
  in.session = conn->state().value();
  in.columns = DesktopQuoteColumns::measure(QuoteColumnTitles{}, {MwColumn::day}, {in.brief}, 0);
  auto* row = new DesktopQuoteRow(in, {}, clock, window.get());
  row->resize(400, 29);
  n.set(q(100));  // a quote after none shows at once
  EXPECT_EQ(row->shownQuote()->bid, 100);
  n.set(q(101));  // the first change after a quiet spell shows at once
  n.set(q(102));
  n.set(q(99));  // these wait for the interval's end
  EXPECT_EQ(row->shownQuote()->bid, 101);
  EXPECT_EQ(row->tick(), QkTick::up);
  clock.advance(1s);
  EXPECT_EQ(row->shownQuote()->bid, 99);
  EXPECT_EQ(row->tick(), QkTick::down) << "decided between the quotes shown, not every tick";
  n.set(q(99, true));  // a change of the stale flag shows at once
  EXPECT_TRUE(row->shownQuote()->stale);
  EXPECT_EQ(row->priceState(), QkPriceState::stale);
  ASSERT_TRUE(row->staleTag());
  EXPECT_EQ(row->tick(), QkTick::down);
}

// ---- column measurement ----

TEST(DesktopQuoteColumnsTest, WidthsFollowTheRowsTheTitlesAndTheSwapRoom) {
  QuoteColumnTitles t{QStringLiteral("Symbol"), QStringLiteral("Bid"), QStringLiteral("Ask"), QStringLiteral("Day %"),
                      QStringLiteral("Spread"), QStringLiteral("High / Low"), QStringLiteral("Time")};
  const auto empty = DesktopQuoteColumns::measure(t, {}, {}, 0);
  EXPECT_EQ(empty.symbolWidth, 60);
  EXPECT_EQ(empty.priceWidth, std::ceil(QkText::num(14.64, {.weight = 700}).width(QStringLiteral("00")) + 16));
  EXPECT_EQ(empty.minWidth(), empty.symbolWidth + 26 + 2 * empty.priceWidth + 8);
  EXPECT_FALSE(empty.swappable());
  const auto mixed = DesktopQuoteColumns::measure(t, {MwColumn::day}, {brief("EURUSD", 5), brief("XAUUSD", 2)}, 0);
  const QkTextStyle small = QkText::num(12, {.weight = 500});
  EXPECT_EQ(mixed.priceWidth,
            std::ceil(small.width(QStringLiteral("00000")) +
                      QkText::num(14.64, {.weight = 700}).width(QStringLiteral("00")) + 16));
  EXPECT_EQ(mixed.highLowWidth,
            std::ceil(std::max(QkText::num(10, {.height = 1.1}).width(QStringLiteral("0000000")),
                               QkText::ui(11, {.weight = 500}).width(t.highLow))));
  // One of Day % and Spread chosen: swap room in both; both chosen: none.
  EXPECT_TRUE(mixed.swappable());
  const double dayTitle = QkText::ui(11, {.weight = 500}).width(t.day);
  EXPECT_EQ(mixed.dayWidth, std::ceil(std::max(52.0, dayTitle + 14)));
  const auto both = DesktopQuoteColumns::measure(t, {MwColumn::spread, MwColumn::day}, {brief("EURUSD", 5)}, 0);
  EXPECT_EQ(both.dayWidth, std::ceil(std::max(52.0, dayTitle)));
  EXPECT_FALSE(both.swappable());
  EXPECT_EQ(both.order(), (std::vector<MwColumn>{MwColumn::day, MwColumn::spread}));
  // A wider price seen counts; the order of the chosen set never matters.
  EXPECT_GT(DesktopQuoteColumns::measure(t, {}, {brief("EURUSD", 5)}, 12).priceWidth, mixed.priceWidth);
  EXPECT_EQ(DesktopQuoteColumns::measure(t, {MwColumn::time, MwColumn::day}, {}, 0),
            DesktopQuoteColumns::measure(t, {MwColumn::day, MwColumn::time}, {}, 0));
}

}  // namespace
}  // namespace qk
