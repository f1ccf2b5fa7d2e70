/*
 * Checks the arithmetic and wording behind the figures of a quote: rounding, day change, spread,
 * grouped prices and times. Prices are whole numbers scaled by their digits, and a day change is
 * counted in hundredths of a percent, so the tests can name exact results. The last test covers
 * which quote changes are shown without waiting.
 */
#include <gtest/gtest.h>

#include <QDateTime>
#include <QTimeZone>

#include "l10n/app_localizations.h"
#include "l10n/app_localizations_lookup.h"
#include "market/quote_figures.h"
#include "market/zone_guard.h"

namespace qk {
namespace {

// Gives microseconds since the epoch, the unit the time functions take; Qt counts in milliseconds,
// hence the factor of 1000.
int64_t utcUs(int y, int mo, int d, int h, int mi, int s = 0) {
  return QDateTime(QDate(y, mo, d), QTime(h, mi, s), QTimeZone::utc()).toMSecsSinceEpoch() * 1000;
}

TEST(QuoteFigures, RoundHalfEvenIsSymmetricAboutZero) {
  // Ties go to the even neighbour on both sides of zero: 2.5 gives 2, 3.5 gives 4, and -2.5 gives
  // -2. Plain integer division would cut 2.6 down to 2 where 3 is wanted.
  const struct {
    int64_t n, d, q;
  } cases[] = {{25, 10, 2}, {35, 10, 4}, {-25, 10, -2}, {-35, 10, -4}, {125, 10, 12}, {135, 10, 14},
               {-125, 10, -12}, {-135, 10, -14}, {26, 10, 3}, {-24, 10, -2}, {0, 7, 0}};
  for (const auto& c : cases) EXPECT_EQ(int64_t(roundHalfEvenDiv(c.n, c.d)), c.q) << c.n << "/" << c.d;
}

TEST(QuoteFigures, DayChangeSignsAndDashes) {
  // 100500 against an open of 100000 is 500 × 10,000 / 100000 = 50, shown as +0.50%. 20025 against
  // 20000 is 12.5 and rounds to 12, while 20027 is 13.5 and rounds to 14. Losses carry the minus
  // sign U+2212, not a hyphen. An open that is absent, zero or negative gives neither number nor
  // text.
  const struct {
    int64_t price;
    std::optional<int64_t> open;
    std::optional<int64_t> scaled;
    std::optional<QString> text;
  } cases[] = {
      {100500, 100000, 50, QStringLiteral("+0.50%")},
      {87660, 100000, -1234, QString(QChar(0x2212)) + "12.34%"},
      {100000, 100000, 0, QStringLiteral("0.00%")},
      // Half a hundredth of a percent goes to the even neighbour.
      {20025, 20000, 12, QStringLiteral("+0.12%")},
      {20027, 20000, 14, QStringLiteral("+0.14%")},
      {19975, 20000, -12, QString(QChar(0x2212)) + "0.12%"},
      {19973, 20000, -14, QString(QChar(0x2212)) + "0.14%"},
      {100, 0, std::nullopt, std::nullopt},
      {100, -5, std::nullopt, std::nullopt},
      {100, std::nullopt, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(dailyChangePercentScaled(c.price, c.open), c.scaled) << c.price;
    EXPECT_EQ(formatSignedDayChange(c.price, c.open), c.text) << c.price;
  }
}

TEST(QuoteFigures, LargeScaledPricesDoNotOverflowTheDayChange) {
  // (price − open) × 10,000 exceeds 64 bits here; the change is +100.00%.
  const int64_t open = 4'000'000'000'000'000'000LL;
  // 2 * open is 8 × 10^18 and still fits in 64 bits, so only the multiplication inside the
  // function needs more room.
  EXPECT_EQ(dailyChangePercentScaled(2 * open, open), 10'000);
  EXPECT_EQ(dailyChangePercentScaled(open / 2, open), -5'000);
}

TEST(QuoteFigures, SpreadAndGroupedPrice) {
  EXPECT_EQ(formatSpreadPoints(110000, 110012), "12");
  EXPECT_EQ(formatSpreadPoints(110012, 110000), "-12");
  EXPECT_EQ(formatSpreadPoints(5, 5), "0");
  // The widest possible spread is 2^64 - 1, which a signed 64-bit subtraction could not hold.
  EXPECT_EQ(formatSpreadPoints(-9223372036854775807LL - 1, 9223372036854775807LL), "18446744073709551615");
  EXPECT_EQ(formatScaledPriceGrouped(123456789, 2), "1,234,567.89");
  // Zeros are filled in up to the digits, so -5 with three digits keeps its place as -0.005.
  EXPECT_EQ(formatScaledPriceGrouped(-5, 3), "-0.005");
}

TEST(QuoteFigures, QuoteTimeShowsTheDateOnlyForAnotherLocalDay) {
  // All three moments fall on 4 March in UTC and only the local zone parts them, so the guard has
  // to live until the last check.
  test::ZoneGuard zone("Asia/Tokyo");  // nine hours ahead, no daylight saving
  const int64_t now = utcUs(2026, 3, 4, 15, 30);  // 00:30 on 5 March in Tokyo
  const int64_t earlier = utcUs(2026, 3, 4, 15, 5, 7);  // 00:05:07, today
  const int64_t lastNight = utcUs(2026, 3, 4, 14, 59, 0);  // 23:59 on 4 March
  const auto en = lookupAppLocalizations(LocaleId::fromTag(u"en"));
  const auto zh = lookupAppLocalizations(LocaleId::fromTag(u"zh"));
  const auto zhHant = lookupAppLocalizations(LocaleId::fromTag(u"zh-Hant"));
  EXPECT_EQ(formatLocalTime(earlier), "00:05:07");
  EXPECT_EQ(formatQuoteTime(*en, earlier, now), "00:05:07");
  EXPECT_EQ(formatQuoteTime(*en, lastNight, now), "Mar 4, 2026 23:59:00");
  // The short form drops the year and reads the same in both languages.
  EXPECT_EQ(formatQuoteTime(*en, lastNight, now, true), "3/4 23:59:00");
  EXPECT_EQ(formatQuoteTime(*zhHant, lastNight, now), QString::fromUtf8("2026年3月4日 23:59:00"));
  EXPECT_EQ(formatQuoteTime(*zhHant, lastNight, now, true), "3/4 23:59:00");
  // The plain Chinese catalogue speaks English.
  EXPECT_EQ(formatQuoteTime(*zh, lastNight, now), "Mar 4, 2026 23:59:00");
}

TEST(QuoteFigures, ShownAtOnceWhenAQuoteComesGoesOrTurnsStale) {
  const QuotePtr a = makeQuote({.symbol = "A", .bid = 1});
  const QuotePtr b = makeQuote({.symbol = "A", .bid = 2});
  const QuotePtr s = makeQuote({.symbol = "A", .bid = 1, .stale = true});
  EXPECT_TRUE(quoteShownAtOnce(nullptr, a));
  EXPECT_TRUE(quoteShownAtOnce(a, nullptr));
  EXPECT_TRUE(quoteShownAtOnce(a, s));
  // Both quotes are fresh and only the bid moved, so this change may wait. The pair before it
  // differs in the stale flag alone, and that is enough.
  EXPECT_FALSE(quoteShownAtOnce(a, b));
}

}  // namespace
}  // namespace qk
