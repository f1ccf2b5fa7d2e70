/*
 * Splits the names into favourites and others, sorts each group by the same rule and joins them
 * with the favourites first. The figures come from callbacks, which dayFigureIn and spreadFigureIn
 * build over the tick cache. Each figure is fetched once before sorting, so a quote that changes
 * cannot upset the comparisons.
 */
#include "market/watchlist_sort.h"

#include <algorithm>

#include "market/quote_figures.h"
#include "market/tick_cache.h"

namespace qk {

QString watchlistSortKey(WatchlistSort sort) {
  switch (sort) {
    case WatchlistSort::symbol: return QStringLiteral("symbol");
    case WatchlistSort::dayDesc: return QStringLiteral("day-desc");
    case WatchlistSort::dayAsc: return QStringLiteral("day-asc");
    case WatchlistSort::spreadAsc: return QStringLiteral("spread");
  }
  return QString();
}

std::vector<QString> sortedNames(const std::vector<QString>& names, const SymbolFigure& dayFigure,
                                 const std::function<bool(const QString&)>& isFavourite, WatchlistSort sort,
                                 const SymbolFigure& spreadFigure) {
  struct Item {
    QString name;
    std::optional<int64_t> figure;
  };
  const auto figureOf = [&](const QString& n) -> std::optional<int64_t> {
    switch (sort) {
      // Sorting by name needs no figure; the constant 0 keeps these rows from counting as ones
      // without a figure.
      case WatchlistSort::symbol: return 0;
      case WatchlistSort::dayDesc:
      case WatchlistSort::dayAsc: return dayFigure ? dayFigure(n) : std::nullopt;
      case WatchlistSort::spreadAsc: return spreadFigure ? spreadFigure(n) : std::nullopt;
    }
    return std::nullopt;
  };
  std::vector<Item> favourites, others;
  // Without an isFavourite callback all names land in others.
  for (const QString& n : names) ((isFavourite && isFavourite(n)) ? favourites : others).push_back({n, figureOf(n)});
  const auto before = [sort](const Item& a, const Item& b) {
    // Rows without a figure go last in both directions: with figures 50, none and -20, dayDesc
    // gives 50, -20, none and dayAsc gives -20, 50, none. Two rows without one compare as equal,
    // so the stable sort leaves them in place.
    if (!a.figure || !b.figure) return a.figure.has_value() && !b.figure.has_value();
    switch (sort) {
      case WatchlistSort::symbol: return a.name < b.name;  // code units, case-sensitive
      case WatchlistSort::dayDesc: return *a.figure > *b.figure;
      case WatchlistSort::dayAsc:
      case WatchlistSort::spreadAsc: return *a.figure < *b.figure;
    }
    return false;
  };
  std::stable_sort(favourites.begin(), favourites.end(), before);
  std::stable_sort(others.begin(), others.end(), before);
  std::vector<QString> out;
  out.reserve(names.size());
  for (const Item& i : favourites) out.push_back(i.name);
  for (const Item& i : others) out.push_back(i.name);
  return out;
}

SymbolFigure dayFigureIn(TickCache& cache) {
  // The function holds a reference, so the cache must outlive it. The quote is read at each call,
  // not when the function is made.
  return [&cache](const QString& s) -> std::optional<int64_t> {
    const QuotePtr q = cache.notifierFor(s).value();
    if (!q) return std::nullopt;
    return dailyChangePercentScaled(q->bid, q->dayOpen);
  };
}

SymbolFigure spreadFigureIn(TickCache& cache) {
  return [&cache](const QString& s) -> std::optional<int64_t> {
    const QuotePtr q = cache.notifierFor(s).value();
    if (!q) return std::nullopt;
    // With a bid of 110010 and an ask of 110025 the figure is 15.
    return q->ask - q->bid;
  };
}

}  // namespace qk
