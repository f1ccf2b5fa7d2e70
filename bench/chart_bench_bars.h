#pragma once

// The M1 bars the chart benchmarks feed their pages: a small random walk
// that starts at 1.08000 (five digits), one bar a minute.

#include "qk/v0/market.pb.h"

#include <QString>

#include <algorithm>
#include <cstdint>

namespace qk::bench {

constexpr int64_t kBarsStartUs = 1'600'000'000'000'000LL;
constexpr int64_t kMinuteUs = 60'000'000LL;

inline v0::Bars chartBars(const QString& symbol, int n) {
  v0::Bars b;
  b.set_symbol(symbol.toStdString());
  b.set_timeframe(v0::TIMEFRAME_M1);
  int64_t price = 108'000;
  for (int i = 0; i < n; ++i) {
    const int64_t close = price + ((i * 7919) % 41) - 20;
    b.add_open_us(kBarsStartUs + i * kMinuteUs);
    b.add_open(price);
    b.add_high(std::max(price, close) + 6);
    b.add_low(std::min(price, close) - 6);
    b.add_close(close);
    b.add_tick_volume(50 + i % 37);
    price = close;
  }
  return b;
}

}  // namespace qk::bench
