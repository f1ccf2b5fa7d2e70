/*
 * Works out money from integer prices and volumes. Profit and margin are first computed in the
 * symbol's quote currency with 128-bit arithmetic, then go through one conversion that narrows
 * them to 64 bits or gives none. The account figures add these up per position and count a
 * position without a result as zero. A separate id source follows the wall clock.
 */
#include "test_gateway/demo_money.h"

#include <algorithm>

#include "test_gateway/gateway_messages.h"

namespace qk::test {

namespace {

__int128 tenTo(uint32_t digits) {
  __int128 v = 1;
  for (uint32_t i = 0; i < digits; ++i) v *= 10;
  return v;
}

std::optional<int64_t> fit(__int128 v) {
  if (v > INT64_MAX || v < INT64_MIN) return std::nullopt;
  return int64_t(v);
}

}  // namespace

DemoMoney::DemoMoney(std::vector<v0::SymbolBrief> symbols, QString currency, Prices prices)
    : _symbols(std::move(symbols)), _currency(currency.toStdString()), _prices(std::move(prices)) {}

const v0::SymbolBrief* DemoMoney::brief(const std::string& name) const {
  for (const auto& s : _symbols)
    if (s.name() == name) return &s;
  return nullptr;
}

std::optional<int64_t> DemoMoney::toAccount(const v0::SymbolBrief& b, __int128 amountE8) const {
  const std::string quote = b.quote_currency();
  if (quote == _currency) return fit(amountE8);
  // Through the pair of the two currencies, at its mid price.
  for (const bool accountFirst : {true, false}) {
    const std::string pair = accountFirst ? _currency + quote : quote + _currency;
    const v0::SymbolBrief* p = brief(pair);
    if (!p || !_prices) continue;
    const auto q = _prices(QString::fromStdString(pair));
    if (!q || q->first + q->second <= 0) continue;
    // Twice the mid keeps the half point of an odd sum. For a USD account and a JPY amount, USDJPY
    // at 149'990/150'010 with 3 digits gives twiceMid 300'000 and scale 2'000, so 15'000 JPY
    // become 15'000 × 2'000 / 300'000 = 100 USD.
    const __int128 twiceMid = __int128(q->first) + q->second;
    const __int128 scale = tenTo(p->digits()) * 2;
    return fit(accountFirst ? amountE8 * scale / twiceMid : amountE8 * twiceMid / scale);
  }
  return std::nullopt;
}

std::optional<int64_t> DemoMoney::profitE8(const v0::Position& p, int64_t volume, int64_t closePrice) const {
  const v0::SymbolBrief* b = brief(p.symbol());
  if (!b) return std::nullopt;
  // (close - open) in quote units × contract size × lots.
  __int128 moved = __int128(closePrice) - p.open_price();
  if (p.side() == v0::SIDE_SELL) moved = -moved;
  // Volume counts ten-thousandths of a lot. A move of 50 points at 5 digits, contract size 100'000
  // and volume 10'000 gives 5'000'000'000, which is 50 quote units. The divisions come last so
  // that fractions survive.
  const __int128 quoteE8 = moved * b->contract_size() * volume * 100'000'000 / 10'000 / tenTo(b->digits());
  return toAccount(*b, quoteE8);
}

std::optional<int64_t> DemoMoney::marginE8(const v0::Position& p) const {
  const v0::SymbolBrief* b = brief(p.symbol());
  if (!b) return std::nullopt;
  // Notional in quote units × the margin rate (10^-8 of the notional).
  const __int128 quoteE8 =
      __int128(p.volume()) * b->contract_size() * p.open_price() * b->margin_rate_e8() / 10'000 / tenTo(b->digits());
  return toAccount(*b, quoteE8);
}

std::optional<int64_t> DemoMoney::closePriceOf(const v0::Position& p) const {
  const auto q = _prices ? _prices(QString::fromStdString(p.symbol())) : std::nullopt;
  if (!q) return std::nullopt;
  return p.side() == v0::SIDE_SELL ? q->second : q->first;
}

v0::AccountUpdate DemoMoney::figures(v0::AccountUpdate base, const std::vector<v0::Position>& open) const {
  int64_t floating = 0, margin = 0;
  for (const auto& p : open) {
    if (const auto close = closePriceOf(p)) floating += profitE8(p, p.volume(), *close).value_or(0);
    margin += marginE8(p).value_or(0);
  }
  const int64_t equity = base.balance() + base.credit() + floating;
  base.set_equity(equity);
  base.set_margin(margin);
  base.set_free_margin(equity - margin);
  // Hundredths of a percent; none without margin in use.
  base.set_margin_level_bp(margin > 0 ? int64_t(__int128(equity) * 10'000 / margin) : 0);
  return base;
}

// Taking the larger value keeps ids rising within a run even when the clock is set back: after
// 500, a clock at 480 gives 501.
uint64_t ClockIds::next() {
  _last = std::max<uint64_t>(_last + 1, uint64_t(wallNowUs()));
  return _last;
}

}  // namespace qk::test
