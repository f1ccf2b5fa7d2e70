#pragma once

// Texts of order entry's numbers.

#include <QString>
#include <cstdint>

namespace qk {

// A volume in 1/10,000 lot as lots: 2 to 4 decimals, trailing zeros dropped
// down to two (10,000 gives "1.00", 1,000 "0.10", 12,345 "1.2345"); "-" in
// front when negative; no grouping.
QString formatLots(int64_t volume);

}  // namespace qk
