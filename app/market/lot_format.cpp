/*
 * Formats a signed volume by integer arithmetic alone, so no digit is lost to rounding.
 */
#include "market/lot_format.h"

namespace qk {

QString formatLots(int64_t units) {
  const bool negative = units < 0;
  // Subtracting as unsigned gives the magnitude even for the lowest int64_t, whose negation would
  // overflow.
  const uint64_t v = negative ? uint64_t(0) - uint64_t(units) : uint64_t(units);
  QString frac = QString::number(v % 10000).rightJustified(4, QLatin1Char('0'));
  while (frac.size() > 2 && frac.endsWith(QLatin1Char('0'))) frac.chop(1);
  return (negative ? QStringLiteral("-") : QString()) + QString::number(v / 10000) + QLatin1Char('.') + frac;
}

}  // namespace qk
