/*
 * Builds the date text from its numbers without a locale, so 5 March 2024 gives 2024.03.05.
 */
#include "history/history_date.h"

namespace qk {

QString formatHistoryDate(const QDate& date) {
  return QString::number(date.year()) + QLatin1Char('.') + QStringLiteral("%1").arg(date.month(), 2, 10, QLatin1Char('0')) +
         QLatin1Char('.') + QStringLiteral("%1").arg(date.day(), 2, 10, QLatin1Char('0'));
}

}  // namespace qk
