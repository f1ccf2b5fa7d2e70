#pragma once

// The demo broker's money: the profit and margin of its positions in the
// account currency (10^-8 units), worked out from its symbol list and the
// prices it quotes, and the account figures that follow from them; and ids
// that grow with the wall clock, so a restarted gateway never hands out one
// it used before. Test infrastructure only.

#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "qk/v0/envelope.pb.h"

namespace qk::test {

class DemoMoney {
 public:
  // Bid and ask of a symbol, none before its first price.
  using Prices = std::function<std::optional<std::pair<int64_t, int64_t>>(const QString&)>;

  DemoMoney(std::vector<v0::SymbolBrief> symbols, QString currency, Prices prices);

  // The result of closing `volume` of `p` at `closePrice`; none for an
  // unlisted symbol or a currency with no price to convert it.
  std::optional<int64_t> profitE8(const v0::Position& p, int64_t volume, int64_t closePrice) const;
  // The margin `p` holds at its open price.
  std::optional<int64_t> marginE8(const v0::Position& p) const;
  // The price `p` closes at now: the bid for a buy, the ask for a sell.
  std::optional<int64_t> closePriceOf(const v0::Position& p) const;

  // Equity, margin, free margin and margin level of `base` (which holds the
  // balance) with the given open positions at the present prices.
  v0::AccountUpdate figures(v0::AccountUpdate base, const std::vector<v0::Position>& open) const;

 private:
  const v0::SymbolBrief* brief(const std::string& name) const;
  // An amount in the quote currency of `brief`, in the account currency.
  std::optional<int64_t> toAccount(const v0::SymbolBrief& brief, __int128 amountE8) const;

  std::vector<v0::SymbolBrief> _symbols;
  std::string _currency;
  Prices _prices;
};

// Ids that never repeat across runs: the wall clock in microseconds, or one
// more than the last id when asked faster than that.
class ClockIds {
 public:
  uint64_t next();

 private:
  uint64_t _last = 0;
};

}  // namespace qk::test
