#pragma once

// One symbol's latest price. Quotes are immutable and shared; two quotes are
// the same quote only when they are the same object, so handing a new quote
// to an observable always notifies, whatever its figures.

#include <QString>
#include <cstdint>
#include <memory>
#include <optional>

namespace qk {

struct Quote {
  QString symbol;
  int digits = 0;  // decimals of the prices; 0 for a symbol the list lacks
  int64_t bid = 0;  // scaled integers in units of 10^-digits
  int64_t ask = 0;
  int64_t tsUs = 0;  // tick time, UTC microseconds
  bool stale = false;
  bool cached = false;  // seeded from the quote cache: shown, never traded from
  std::optional<int64_t> dayOpen;
  std::optional<int64_t> dayHigh;
  std::optional<int64_t> dayLow;

  // A new quote with these day values and every other field kept.
  std::shared_ptr<const Quote> copyWith(std::optional<int64_t> open, std::optional<int64_t> high,
                                        std::optional<int64_t> low) const {
    auto q = std::make_shared<Quote>(*this);
    q->dayOpen = open;
    q->dayHigh = high;
    q->dayLow = low;
    return q;
  }
};

using QuotePtr = std::shared_ptr<const Quote>;

inline QuotePtr makeQuote(Quote q) { return std::make_shared<const Quote>(std::move(q)); }

}  // namespace qk
