/*
 * Turns a history filter into a half-open range of UTC microseconds. `resolve` reads now as wall
 * time in the zone, steps back by calendar days or months there, and converts the start back to
 * UTC. Relative periods end one minute after now; custom ones end on a day boundary.
 */
#include "history/history_filter.h"

#include <QHash>

namespace qk {

QString historyPeriodName(HistoryPeriod period) {
  switch (period) {
    case HistoryPeriod::today: return QStringLiteral("today");
    case HistoryPeriod::lastWeek: return QStringLiteral("lastWeek");
    case HistoryPeriod::lastMonth: return QStringLiteral("lastMonth");
    case HistoryPeriod::last3Months: return QStringLiteral("last3Months");
    case HistoryPeriod::custom: return QStringLiteral("custom");
  }
  return {};
}

QString HistoryRange::toString() const {
  return QStringLiteral("HistoryRange(%1, %2)").arg(fromUs).arg(toUs);
}

namespace {

QTime wholeSeconds(const QTime& t) { return QTime(t.hour(), t.minute(), t.second()); }

int64_t usOf(const QDateTime& t) { return t.toMSecsSinceEpoch() * 1000; }

QDateTime midnight(const QDate& date, const QTimeZone& zone) { return date.startOfDay(zone); }

}  // namespace

QDateTime monthsBack(const QDateTime& local, int months) {
  const QDate d = local.date();
  // Months counted from year 0, so borrowing across years needs no special case: 2024-03-31 less
  // one month gives 24289, thus year 2024, month 2, and the day is cut from 31 to 29.
  const int count = d.year() * 12 + (d.month() - 1) - months;
  // Below zero the division must round down: -1 gives year -1, month 12.
  const int year = count >= 0 ? count / 12 : -((-count + 11) / 12);
  const int month = count - year * 12 + 1;
  const QDate first(year, month, 1);
  const QDate day(year, month, std::min(d.day(), first.daysInMonth()));
  return QDateTime(day, wholeSeconds(local.time()), local.timeZone());
}

HistoryRange HistoryFilter::resolve(int64_t nowUs, const QTimeZone& zone) const {
  const QDateTime local = QDateTime::fromMSecsSinceEpoch(nowUs / 1000, zone);
  const int64_t end = nowUs + 60'000'000;
  QDateTime start;
  switch (period) {
    case HistoryPeriod::today: start = midnight(local.date(), zone); break;
    case HistoryPeriod::lastWeek:
      start = QDateTime(local.date().addDays(-7), wholeSeconds(local.time()), zone);
      break;
    case HistoryPeriod::lastMonth: start = monthsBack(local, 1); break;
    case HistoryPeriod::last3Months: start = monthsBack(local, 3); break;
    case HistoryPeriod::custom:
      if (hasCustomDates()) {
        // The end is exclusive, so midnight after `customTo` keeps that whole day in.
        return {usOf(midnight(*customFrom, zone)), usOf(midnight(customTo->addDays(1), zone))};
      }
      // With either date missing, custom acts as the last month.
      start = monthsBack(local, 1);
      break;
  }
  return {usOf(start), end};
}

size_t qHash(const HistoryFilter& f, size_t seed) {
  return qHashMulti(seed, int(f.period), f.customFrom.value_or(QDate()), f.customTo.value_or(QDate()), f.symbol);
}

}  // namespace qk
