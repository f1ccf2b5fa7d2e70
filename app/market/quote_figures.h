#pragma once

// The figures and texts a quote is shown with: spread in points, the day
// change in hundredths of a percent, the tick time, a grouped price and the
// display-rate test. Prices are scaled integers in units of 10^-digits.

#include <QDate>
#include <QString>
#include <cstdint>
#include <optional>

#include "market/quote.h"

namespace qk {

class AppLocalizations;

// ask − bid as a plain decimal integer ("-" in front when negative).
QString formatSpreadPoints(int64_t bid, int64_t ask);

// The change of `price` from the day open in hundredths of a percent,
// rounded half to even; none without a day open above 0. Computed in 128
// bits, so a large price cannot overflow into a wrong change; a result
// beyond the 64-bit range is held at its limit.
std::optional<int64_t> dailyChangePercentScaled(int64_t price, std::optional<int64_t> dayOpen);

// n / d rounded half to even, symmetric about zero; d > 0.
__int128 roundHalfEvenDiv(__int128 n, __int128 d);

// "+0.50%", "−12.34%" (U+2212), "0.00%"; none when there is no change.
std::optional<QString> formatSignedDayChange(int64_t price, std::optional<int64_t> dayOpen);

// The local time of a UTC moment as HH:MM:SS.
QString formatLocalTime(int64_t tsUs);

// The local time alone on today's local date, else the date ("yMMMd", or
// "Md" when compact) in the language of `l`, a blank and the local time.
// `nowUs` is the current time (UTC microseconds).
QString formatQuoteTime(const AppLocalizations& l, int64_t tsUs, int64_t nowUs, bool compact = false);

// A date in the language of `l`: the "yMMMd" form, or "Md" when compact.
// English: "Jan 5, 2026" and "1/5"; Traditional Chinese: "2026年1月5日" and
// "1/5".
QString formatLocalDate(const AppLocalizations& l, const QDate& date, bool compact);

// The scaled price with its integer part grouped by ",".
QString formatScaledPriceGrouped(int64_t value, int digits);

// True when a quote comes or goes or its stale flag flips: such a change
// paints at once, outside the display-rate interval.
bool quoteShownAtOnce(const QuotePtr& previous, const QuotePtr& next);

// Characters of formatScaledPrice(value, digits), without building it.
int scaledPriceLength(int64_t value, int digits);

}  // namespace qk
