#pragma once

// The one-shot sort of the market watch: a new order of the shown rows that
// the watchlist then keeps as the user's own. Favourites stay on top; rows
// without a figure end their group; ties keep the row order.

#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace qk {

class TickCache;

enum class WatchlistSort { symbol, dayDesc, dayAsc, spreadAsc };

// "symbol", "day-desc", "day-asc", "spread": the journal's target text.
QString watchlistSortKey(WatchlistSort sort);

using SymbolFigure = std::function<std::optional<int64_t>(const QString& symbol)>;

std::vector<QString> sortedNames(const std::vector<QString>& names, const SymbolFigure& dayFigure,
                                 const std::function<bool(const QString&)>& isFavourite, WatchlistSort sort,
                                 const SymbolFigure& spreadFigure);

// The figures from the current quotes of the tick cache (seeded ones count):
// the day change in hundredths of a percent, and ask − bid.
SymbolFigure dayFigureIn(TickCache& cache);
SymbolFigure spreadFigureIn(TickCache& cache);

}  // namespace qk
