/*
 * Checks how a filter turns a period, the current time and a time zone into a range of
 * microseconds, how filters compare and hash, and how history dates are written. The range test
 * feeds wall times through us(), which gives both the `now` handed to resolve() and the expected
 * ends. The other two tests need no clock or zone.
 */
#include "history/history_filter.h"

#include <gtest/gtest.h>

#include "history/history_date.h"

namespace qk {
namespace {

// The parsed value lends just its date and clock time; the second QDateTime reads them as wall
// time in `zone`. The result is in microseconds but moves in steps of 1000, as it comes from
// milliseconds.
int64_t us(const char* iso, const char* zone) {
  const QDateTime local = QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODateWithMs);
  return QDateTime(local.date(), local.time(), QTimeZone(zone)).toMSecsSinceEpoch() * 1000;
}

TEST(HistoryFilterTest, RangesFollowLocalCalendarTime) {
  // Month steps clamp to the last day of a shorter month: 31 March gives 29 February in 2024 and
  // 28 February in 2023. The start drops the fraction of a second (10:30:00.250 gives 10:30:00),
  // while the open end keeps it.
  const struct {
    const char* zone;
    const char* now;
    HistoryPeriod period;
    const char* customFrom;
    const char* customTo;
    const char* from;  // local wall time in the zone
    const char* to;    // none: now + 60 s
  } cases[] = {
      {"UTC", "2024-03-31T10:30:00.250", HistoryPeriod::lastMonth, "", "", "2024-02-29T10:30:00", nullptr},
      {"UTC", "2023-03-31T10:30:00", HistoryPeriod::lastMonth, "", "", "2023-02-28T10:30:00", nullptr},
      {"UTC", "2024-01-15T08:00:00", HistoryPeriod::last3Months, "", "", "2023-10-15T08:00:00", nullptr},
      {"UTC", "2024-05-31T08:00:00", HistoryPeriod::last3Months, "", "", "2024-02-29T08:00:00", nullptr},
      {"UTC", "2024-03-03T09:15:42.900", HistoryPeriod::lastWeek, "", "", "2024-02-25T09:15:42", nullptr},
      {"UTC", "2023-03-03T09:15:42", HistoryPeriod::lastWeek, "", "", "2023-02-24T09:15:42", nullptr},
      {"Asia/Taipei", "2024-06-03T00:30:00", HistoryPeriod::today, "", "", "2024-06-03T00:00:00", nullptr},
      {"Asia/Taipei", "2024-06-20T12:00:00", HistoryPeriod::custom, "2024-06-03", "2024-06-03", "2024-06-03T00:00:00",
       "2024-06-04T00:00:00"},
      // A custom period without both dates reads as the last month.
      {"Asia/Taipei", "2024-06-20T12:00:00", HistoryPeriod::custom, "2024-06-03", "", "2024-05-20T12:00:00", nullptr},
      // Across the spring change of Central European time.
      {"Europe/Berlin", "2024-03-31T12:00:00", HistoryPeriod::today, "", "", "2024-03-31T00:00:00", nullptr},
      {"Europe/Berlin", "2024-04-02T10:00:00", HistoryPeriod::lastWeek, "", "", "2024-03-26T10:00:00", nullptr},
      {"Europe/Berlin", "2024-04-10T10:00:00", HistoryPeriod::custom, "2024-03-31", "2024-03-31",
       "2024-03-31T00:00:00", "2024-04-01T00:00:00"},
      {"Europe/Berlin", "2024-04-15T09:00:00", HistoryPeriod::lastMonth, "", "", "2024-03-15T09:00:00", nullptr},
  };
  for (const auto& c : cases) {
    HistoryFilter f;
    f.period = c.period;
    // An empty string leaves the field as a new filter has it, which is how the row with one
    // custom date gets its missing end.
    if (*c.customFrom) f.customFrom = QDate::fromString(QString::fromLatin1(c.customFrom), Qt::ISODate);
    if (*c.customTo) f.customTo = QDate::fromString(QString::fromLatin1(c.customTo), Qt::ISODate);
    const int64_t now = us(c.now, c.zone);
    const HistoryRange r = f.resolve(now, QTimeZone(c.zone));
    EXPECT_EQ(r.fromUs, us(c.from, c.zone)) << c.zone << " " << c.now << " " << int(c.period);
    EXPECT_EQ(r.toUs, c.to ? us(c.to, c.zone) : now + 60'000'000) << c.zone << " " << c.now;
  }
  // The Berlin custom day of the change is 23 hours long.
  HistoryFilter day = HistoryFilter{}.withCustom(QDate(2024, 3, 31), QDate(2024, 3, 31));
  const HistoryRange r = day.resolve(us("2024-04-10T10:00:00", "Europe/Berlin"), QTimeZone("Europe/Berlin"));
  // The day starts at 23:00 UTC on the 30th (UTC+1) and ends at 22:00 UTC on the 31st (UTC+2).
  EXPECT_EQ(r.toUs - r.fromUs, 23LL * 3600 * 1'000'000);
  EXPECT_EQ(r.toString(), QStringLiteral("HistoryRange(%1, %2)").arg(r.fromUs).arg(r.toUs));
}

TEST(HistoryFilterTest, FiltersCompareByAllFieldsAndKeepCustomDates) {
  const HistoryFilter custom = HistoryFilter{}.withCustom(QDate(2024, 6, 3), QDate(2024, 6, 9));
  const HistoryFilter today = custom.withPeriod(HistoryPeriod::today);
  EXPECT_NE(custom, today);
  EXPECT_TRUE(today.hasCustomDates());  // offered again when Custom comes back
  // withPeriod() changes the period and leaves the dates in place, so going back to custom gives
  // an equal filter; equal filters must also hash alike to work as keys.
  EXPECT_EQ(today.withPeriod(HistoryPeriod::custom), custom);
  EXPECT_EQ(qHash(custom), qHash(today.withPeriod(HistoryPeriod::custom)));
  EXPECT_NE(custom, custom.withSymbol(QStringLiteral("EURUSD")));
  EXPECT_EQ(HistoryFilter{}.period, HistoryPeriod::lastMonth);
}

TEST(HistoryFilterTest, HistoryDatesAreYearMonthDay) {
  EXPECT_EQ(formatHistoryDate(QDate(2024, 6, 3)), "2024.06.03");
  // Month and day are padded to two digits, the year is not.
  EXPECT_EQ(formatHistoryDate(QDate(999, 1, 5)), "999.01.05");
  EXPECT_EQ(formatHistoryDate(QDate(2024, 12, 31)), "2024.12.31");
}

}  // namespace
}  // namespace qk
