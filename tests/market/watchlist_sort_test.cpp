/*
 * Checks the sort order with figures taken from plain maps, then the functions that take those
 * figures from a TickCache. Both kinds map a symbol name to an optional number, where nullopt
 * means there is no figure to sort by.
 */
#include <gtest/gtest.h>

#include <QHash>

#include "core/clock.h"
#include "core/frame_clock.h"
#include "market/tick_cache.h"
#include "market/watchlist_sort.h"

namespace qk {
namespace {

using V = std::vector<QString>;

TEST(WatchlistSort, FavouritesStayOnTopAndMissingFiguresEndTheirGroup) {
  const QHash<QString, int64_t> day = {{"A", 50}, {"B", -20}, {"C", 50}, {"F1", 900}, {"F2", 10}};
  const QHash<QString, int64_t> spread = {{"A", 3}, {"B", 1}, {"F1", 2}, {"F2", 2}};
  // A missing key must become nullopt, because QHash::value would give 0 and sort the symbol as if
  // it had a real figure.
  const auto figure = [](const QHash<QString, int64_t>& m) {
    return [m](const QString& s) -> std::optional<int64_t> {
      return m.contains(s) ? std::optional(m.value(s)) : std::nullopt;
    };
  };
  const auto favourite = [](const QString& s) { return s.startsWith('F'); };
  const V rows = {"NOQ", "A", "F2", "B", "C", "F1", "a"};
  // Ties and missing figures keep the order of rows. For spreadAsc, F2 and F1 both have 2 and stay
  // in that order, then come B (1) and A (3), then NOQ, C and a without a figure. By symbol, "a"
  // follows "NOQ" because case counts.
  const struct {
    WatchlistSort sort;
    V expected;
  } cases[] = {
      {WatchlistSort::symbol, {"F1", "F2", "A", "B", "C", "NOQ", "a"}},
      {WatchlistSort::dayDesc, {"F1", "F2", "A", "C", "B", "NOQ", "a"}},
      {WatchlistSort::dayAsc, {"F2", "F1", "B", "A", "C", "NOQ", "a"}},
      {WatchlistSort::spreadAsc, {"F2", "F1", "B", "A", "NOQ", "C", "a"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sortedNames(rows, figure(day), favourite, c.sort, figure(spread)), c.expected)
        << watchlistSortKey(c.sort).toStdString();
  }
}

TEST(WatchlistSort, FiguresComeFromTheTickCacheSeededQuotesIncluded) {
  VirtualClock clock;
  FrameClock frames(clock, false);
  TickCache cache(frames);
  cache.putCached(makeQuote({.symbol = "S", .bid = 100, .ask = 104, .stale = true, .cached = true,
                             .dayOpen = 200}));
  cache.put(makeQuote({.symbol = "L", .bid = 100, .ask = 101, .dayOpen = 0}));
  frames.runFrame();
  // (100 - 200) * 10000 / 200 = -5000, so the figure is in hundredths of a percent.
  EXPECT_EQ(dayFigureIn(cache)("S"), -5000);
  EXPECT_EQ(dayFigureIn(cache)("L"), std::nullopt);  // day open not above 0
  EXPECT_EQ(dayFigureIn(cache)("NONE"), std::nullopt);
  EXPECT_EQ(spreadFigureIn(cache)("S"), 4);
  EXPECT_EQ(spreadFigureIn(cache)("NONE"), std::nullopt);
}

}  // namespace
}  // namespace qk
