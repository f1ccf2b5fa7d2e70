#include "trade/ticket/order_formats.h"

namespace qk {

QString formatLots(int64_t volume) {
  const bool negative = volume < 0;
  const uint64_t magnitude = negative ? uint64_t(0) - uint64_t(volume) : uint64_t(volume);
  QString decimals = QString::number(magnitude % 10'000).rightJustified(4, QLatin1Char('0'));
  while (decimals.size() > 2 && decimals.endsWith(QLatin1Char('0'))) decimals.chop(1);
  return (negative ? QStringLiteral("-") : QString()) + QString::number(magnitude / 10'000) + QLatin1Char('.') +
         decimals;
}

}  // namespace qk
