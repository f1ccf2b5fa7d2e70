/*
 * Merges a weekly list of session windows into sorted spans of week minutes and answers from them
 * whether trading is open, when it next opens and which sessions fall on a local weekday.
 * mergedWeekSpans feeds both sessionNow and sessionsByLocalDay; marketStateAt builds on sessionNow
 * and passes its minutes to sessionStamp for the text, which closedUntil returns alone. The phase
 * is worked out in UTC, and conversion to display or device time comes last. No state is kept
 * between calls.
 */
#include "market/trading_sessions.h"

#include <QTimeZone>
#include "l10n/app_localizations.h"
#include <algorithm>

namespace qk {

namespace {

constexpr int64_t kDayMinutes = 1'440;

// Rounds down before 1970 as well. Plain division cuts toward zero and would put -1 µs at 0 ms;
// here it gives -((1 + 999) / 1000) = -1 ms.
QDateTime utcOf(int64_t us) {
  const int64_t ms = us >= 0 ? us / 1000 : -((-us + 999) / 1000);
  return QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::utc());
}

QString twoDigits(int v) { return QString::number(v).rightJustified(2, u'0'); }

// A local calendar date and minute of the day, without a zone.
struct Wall {
  QDate date;
  int minute = 0;
  bool operator<(const Wall& o) const { return date < o.date || (date == o.date && minute < o.minute); }
};

// Sorts by the start field (ties keep their order) and merges in one pass
// the items that overlap or touch.
template <typename T, typename F>
std::vector<T> mergedIntervals(std::vector<T> items, F T::*start, F T::*end) {
  std::stable_sort(items.begin(), items.end(), [start](const T& a, const T& b) { return a.*start < b.*start; });
  std::vector<T> merged;
  for (const T& item : items) {
    if (!merged.empty() && item.*start <= merged.back().*end) {
      // The larger end wins because an item can lie inside the previous one: {0, 100} followed by
      // {10, 20} stays {0, 100}.
      merged.back().*end = std::max(merged.back().*end, item.*end);
    } else {
      merged.push_back(item);
    }
  }
  return merged;
}

}  // namespace

QDateTime localDisplayTime(const QDateTime& utc) { return utc.toLocalTime(); }

std::vector<WeekSpan> mergedWeekSpans(const SessionWindows& windows) {
  std::vector<WeekSpan> spans;
  for (const v0::SessionWindow& w : windows) {
    // A close at or before the open is dropped, not wrapped past midnight: 1,320 to 120 adds no
    // span.
    if (w.close_minute() <= w.open_minute()) continue;
    // Weekdays count from 0 = Monday, in step with dayOfWeek() - 1 in sessionNow: weekday 4 begins
    // at minute 5,760.
    const int64_t day = int64_t(w.weekday()) * kDayMinutes;
    spans.push_back({day + w.open_minute(), day + w.close_minute()});
  }
  std::vector<WeekSpan> merged = mergedIntervals(std::move(spans), &WeekSpan::start, &WeekSpan::end);
  // Joins the two sides of the week's seam, or a session running through Sunday midnight would
  // seem to end there: {0, 300} and {9960, 10080} become {9960, 10380}. A lone span from 0 to
  // 10,080 is left alone, and sessionNow reads it as allWeek.
  if (merged.size() >= 2 && merged.front().start == 0 && merged.back().end == kWeekMinutes) {
    const WeekSpan first = merged.front();
    const WeekSpan last = merged.back();
    merged.pop_back();
    merged.erase(merged.begin());
    merged.push_back({last.start, kWeekMinutes + first.end});
  }
  return merged;
}

std::optional<SessionNow> sessionNow(const SessionWindows& windows, int64_t instantUs) {
  const std::vector<WeekSpan> spans = mergedWeekSpans(windows);
  if (spans.empty()) return std::nullopt;
  if (spans.size() == 1 && spans.front().end - spans.front().start >= kWeekMinutes) {
    return SessionNow{SessionPhase::allWeek, 0};
  }
  const QDateTime t = utcOf(instantUs);
  const int64_t c = int64_t(t.date().dayOfWeek() - 1) * kDayMinutes + t.time().hour() * 60 + t.time().minute();
  for (const WeekSpan& s : spans) {
    // The second value finds a span that passes the week's end. Monday 01:00 is c = 60; in {9960,
    // 10380} it matches as 10,140, with 240 minutes left.
    for (const int64_t v : {c, c + kWeekMinutes}) {
      if (s.start <= v && v < s.end) return SessionNow{SessionPhase::open, s.end - v};
    }
  }
  int64_t best = kWeekMinutes;
  for (const WeekSpan& s : spans) {
    // The remainder of a negative difference is negative, so a week is added and the remainder
    // taken again: start 0 seen from c = 9,000 lies 1,080 minutes ahead.
    int64_t d = ((s.start - c) % kWeekMinutes + kWeekMinutes) % kWeekMinutes;
    if (d == 0) d = kWeekMinutes;
    best = std::min(best, d);
  }
  return SessionNow{SessionPhase::closed, best};
}

std::optional<MarketState> marketStateAt(const SessionWindows& windows, int64_t instantUs, const DisplayTime& display,
                                         const AppLocalizations& texts) {
  const std::optional<SessionNow> now = sessionNow(windows, instantUs);
  if (!now) return std::nullopt;
  if (now->phase != SessionPhase::closed) return MarketState::open();
  return MarketState::closed(sessionStamp(instantUs, now->minutes, display, texts));
}

// None stands for an open market as well as for a schedule without spans; marketStateAt tells the
// two apart.
std::optional<QString> closedUntil(const SessionWindows& windows, int64_t instantUs, const DisplayTime& display,
                                   const AppLocalizations& texts) {
  const std::optional<MarketState> state = marketStateAt(windows, instantUs, display, texts);
  if (!state || state->isOpen()) return std::nullopt;
  return state->closedUntil();
}

QString weekdayAbbreviation(int weekday, const AppLocalizations& l) {
  switch (std::clamp(weekday, 1, 7)) {
    case 1: return l.mwWeekdayShortMon();
    case 2: return l.mwWeekdayShortTue();
    case 3: return l.mwWeekdayShortWed();
    case 4: return l.mwWeekdayShortThu();
    case 5: return l.mwWeekdayShortFri();
    case 6: return l.mwWeekdayShortSat();
    default: return l.mwWeekdayShortSun();
  }
}

QString weekdayName(int weekday, const AppLocalizations& l) {
  switch (std::clamp(weekday, 1, 7)) {
    case 1: return l.mwWeekdayMonday();
    case 2: return l.mwWeekdayTuesday();
    case 3: return l.mwWeekdayWednesday();
    case 4: return l.mwWeekdayThursday();
    case 5: return l.mwWeekdayFriday();
    case 6: return l.mwWeekdaySaturday();
    default: return l.mwWeekdaySunday();
  }
}

QString sessionStamp(int64_t instantUs, int64_t minutes, const DisplayTime& display, const AppLocalizations& texts) {
  // Without a display function the device's local time is used. The reference keeps the temporary
  // from this expression alive to the end of the function.
  const DisplayTime& show = display ? display : DisplayTime(&localDisplayTime);
  const QDateTime instant = utcOf(instantUs);
  QDateTime base = instant;
  base.setTime(QTime(instant.time().hour(), instant.time().minute()));
  const QDateTime moment = show(base.addSecs(minutes * 60));
  const QDateTime today = show(instant);
  const QString time = twoDigits(moment.time().hour()) + u':' + twoDigits(moment.time().minute());
  // Both dates are in display time, so an opening past the display zone's midnight gets its
  // weekday even if the UTC date is the same.
  if (moment.date() == today.date()) return time;
  return weekdayAbbreviation(moment.date().dayOfWeek(), texts) + u' ' + time;
}

std::vector<LocalSession> joinedLocalSessions(std::vector<LocalSession> sessions) {
  return mergedIntervals(std::move(sessions), &LocalSession::open, &LocalSession::close);
}

std::optional<std::vector<LocalDaySessions>> sessionsByLocalDay(const SessionWindows& windows, int64_t instantUs) {
  const std::vector<WeekSpan> spans = mergedWeekSpans(windows);
  if (spans.empty()) return std::nullopt;
  const QDateTime instant = utcOf(instantUs);
  // The week is the instant's own UTC week, so local times follow the zone offsets in force during
  // that week.
  const QDateTime monday(instant.date().addDays(-(instant.date().dayOfWeek() - 1)), QTime(0, 0), QTimeZone::utc());
  const auto wall = [&monday](int64_t m) {
    const QDateTime local = monday.addSecs(m * 60).toLocalTime();
    return Wall{local.date(), local.time().hour() * 60 + local.time().minute()};
  };
  std::vector<std::vector<LocalSession>> days(7);
  for (const WeekSpan& s : spans) {
    const Wall stop = s.end - s.start <= kWeekMinutes ? wall(s.end) : wall(s.start + kWeekMinutes);
    Wall cursor = wall(s.start);
    while (cursor < stop) {
      // Cuts the span at local midnights. At UTC+9, Monday 13:00 to 17:00 UTC becomes {1320, 1440}
      // on Monday and {0, 120} on Tuesday.
      const Wall midnight{cursor.date.addDays(1), 0};
      // A stop exactly at midnight counts as not before it: the piece closes at 1,440, the cursor
      // then equals stop and no empty piece follows.
      const bool endsAtStop = stop < midnight;
      const Wall stretchEnd = endsAtStop ? stop : midnight;
      days[size_t(cursor.date.dayOfWeek() - 1)].push_back(
          {cursor.minute, endsAtStop ? stretchEnd.minute : int(kDayMinutes)});
      cursor = stretchEnd;
    }
  }
  std::vector<LocalDaySessions> out;
  // Pieces of different spans can reach one weekday out of order or touching, hence the sort and
  // merge. Days without sessions stay in the list, empty.
  for (int d = 0; d < 7; ++d) out.push_back({d + 1, joinedLocalSessions(std::move(days[size_t(d)]))});
  return out;
}

QString zoneLabel(const QString& abbreviation, int64_t offsetSeconds) {
  const int64_t m = offsetSeconds / 60;  // cut toward zero
  // The sign is taken off before the split, or hours and minutes would both carry it: -12,600 s
  // gives m = -210, a = 210 and "UTC-03:30".
  const int64_t a = m < 0 ? -m : m;
  QString label = QStringLiteral("UTC") + (m < 0 ? u'-' : u'+') + twoDigits(int(a / 60)) + u':' + twoDigits(int(a % 60));
  if (!abbreviation.isEmpty()) label = abbreviation + QStringLiteral(", ") + label;
  return label;
}

QString deviceZoneLabel(int64_t instantUs) {
  const QDateTime local = utcOf(instantUs).toLocalTime();
  return zoneLabel(local.timeZoneAbbreviation(), local.offsetFromUtc());
}

}  // namespace qk
