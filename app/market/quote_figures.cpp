/*
 * Turns a quote's scaled integers and microsecond times into display text, and measures a price's
 * length without building the text. Price differences are taken in 128 bits, so no pair of 64-bit
 * prices can overflow them. The day change stays an integer up to the last step, where it is
 * printed like a price with two decimals. Dates and clock times share one conversion to local
 * time, so the test against today agrees with the time printed.
 */
#include "market/quote_figures.h"

#include <QDateTime>
#include <QLocale>
#include <limits>

#include "l10n/app_localizations.h"
#include "qk_ui/format/money_format.h"

namespace qk {

namespace {

// Negating as unsigned keeps the most negative int64_t defined: it gives 2^63, which int64_t
// cannot hold.
uint64_t magnitude(int64_t v) { return v < 0 ? uint64_t(0) - uint64_t(v) : uint64_t(v); }

int decimalDigits(uint64_t v) {
  int n = 1;
  while (v >= 10) {
    v /= 10;
    ++n;
  }
  return n;
}

QString twoDigits(int v) { return QString::number(v).rightJustified(2, u'0'); }

QDateTime localOf(int64_t tsUs) {
  // Floor to milliseconds so that a moment before 1970 keeps its second.
  const int64_t ms = tsUs >= 0 ? tsUs / 1000 : -((-tsUs + 999) / 1000);
  return QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime);
}

}  // namespace

QString formatSpreadPoints(int64_t bid, int64_t ask) {
  const __int128 d = __int128(ask) - __int128(bid);
  const bool negative = d < 0;
  unsigned __int128 m = negative ? (unsigned __int128)(-d) : (unsigned __int128)d;
  QString digits;
  // The body runs once even for a zero spread, which gives "0" instead of an empty text.
  do {
    digits.prepend(QChar(u'0' + int(m % 10)));
    m /= 10;
  } while (m != 0);
  return negative ? QStringLiteral("-") + digits : digits;
}

__int128 roundHalfEvenDiv(__int128 n, __int128 d) {
  const __int128 a = n < 0 ? -n : n;
  __int128 q = a / d;
  const __int128 r = a - q * d;
  // Doubling the remainder finds the exact half without fractions: 25 / 10 stays at 2, which is
  // even, while 35 / 10 goes from 3 to 4.
  if (2 * r > d || (2 * r == d && (q & 1) != 0)) ++q;
  return n < 0 ? -q : q;
}

std::optional<int64_t> dailyChangePercentScaled(int64_t price, std::optional<int64_t> dayOpen) {
  if (!dayOpen || *dayOpen <= 0) return std::nullopt;
  // A price of 10050 over an open of 10000 gives 50 * 10000 / 10000 = 50, shown as +0.50%.
  const __int128 q = roundHalfEvenDiv((__int128(price) - __int128(*dayOpen)) * 10'000, __int128(*dayOpen));
  if (q > std::numeric_limits<int64_t>::max()) return std::numeric_limits<int64_t>::max();
  if (q < std::numeric_limits<int64_t>::min()) return std::numeric_limits<int64_t>::min();
  return int64_t(q);
}

std::optional<QString> formatSignedDayChange(int64_t price, std::optional<int64_t> dayOpen) {
  const std::optional<int64_t> c = dailyChangePercentScaled(price, dayOpen);
  if (!c) return std::nullopt;
  QString text = formatScaledPrice(*c, 2);
  // The ASCII minus is removed because the sign is put back below as U+2212.
  if (text.startsWith(u'-')) text.remove(0, 1);
  text += u'%';
  if (*c > 0) return QStringLiteral("+") + text;
  if (*c < 0) return QString(QChar(0x2212)) + text;
  return text;
}

QString formatLocalTime(int64_t tsUs) {
  const QTime t = localOf(tsUs).time();
  return twoDigits(t.hour()) + u':' + twoDigits(t.minute()) + u':' + twoDigits(t.second());
}

QString formatLocalDate(const AppLocalizations& l, const QDate& date, bool compact) {
  // The language's pattern; month names (where a pattern has them) are
  // English, the only language whose patterns use them.
  return QLocale(QLocale::English, QLocale::UnitedStates)
      .toString(date, compact ? l.mwQuoteDateCompactPattern() : l.mwQuoteDatePattern());
}

QString formatQuoteTime(const AppLocalizations& l, int64_t tsUs, int64_t nowUs, bool compact) {
  const QDate date = localOf(tsUs).date();
  const QDate today = localOf(nowUs).date();
  if (date == today) return formatLocalTime(tsUs);
  return formatLocalDate(l, date, compact) + u' ' + formatLocalTime(tsUs);
}

QString formatScaledPriceGrouped(int64_t value, int digits) { return withThousands(formatScaledPrice(value, digits)); }

bool quoteShownAtOnce(const QuotePtr& previous, const QuotePtr& next) {
  if (!previous || !next) return true;
  return previous->stale != next->stale;
}

int scaledPriceLength(int64_t value, int digits) {
  if (digits < 0) digits = 0;
  const int sign = value < 0 ? 1 : 0;
  const int n = decimalDigits(magnitude(value));
  if (digits == 0) return sign + n;
  // At least one digit stands before the point: value 5 with 3 digits measures max(1, 4) + 1 = 5,
  // the length of 0.005.
  return sign + std::max(n, digits + 1) + 1;
}

}  // namespace qk
