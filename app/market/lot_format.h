#pragma once

#include <QString>
#include <cstdint>

namespace qk {

// A volume in 1/10,000 lot as lots: "-" for negatives, the whole lots, ".",
// and four decimals with trailing zeros cut down to two (10,000 → "1.00",
// 1,000 → "0.10", 12,345 → "1.2345"); no grouping.
QString formatLots(int64_t units);

}  // namespace qk
