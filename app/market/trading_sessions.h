#pragma once

// A symbol's weekly trading schedule (the SessionWindow list of its
// specification) read as week spans: the market phase at an instant with the
// minutes to the next change, the next opening as a short local-time text,
// and the schedule regrouped by local weekday. Pure functions: callers pass
// the instant (UTC microseconds) and evaluate again on their own schedule.
// Week minutes count from Monday 00:00 UTC; a week has 10,080.

#include <QDateTime>
#include <QHash>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "qk/v0/market.pb.h"

namespace qk {

class AppLocalizations;

inline constexpr int64_t kWeekMinutes = 10'080;

using SessionWindows = google::protobuf::RepeatedPtrField<v0::SessionWindow>;

// A half-open interval of week minutes; end may pass 10,080 (the part beyond
// lies at the start of the next week).
struct WeekSpan {
  int64_t start = 0;
  int64_t end = 0;
  friend bool operator==(const WeekSpan&, const WeekSpan&) = default;
};

enum class SessionPhase { allWeek, open, closed };

// open: minutes until the session ends; closed: until the next one begins.
struct SessionNow {
  SessionPhase phase = SessionPhase::closed;
  int64_t minutes = 0;
  friend bool operator==(const SessionNow&, const SessionNow&) = default;
};

// Open, or closed until the moment its text names. Compared by value.
class MarketState {
 public:
  static MarketState open() { return MarketState(std::nullopt); }
  static MarketState closed(QString nextOpening) { return MarketState(std::move(nextOpening)); }
  bool isOpen() const { return !_until; }
  // The next opening's text; empty while open.
  QString closedUntil() const { return _until.value_or(QString()); }
  friend bool operator==(const MarketState&, const MarketState&) = default;

 private:
  explicit MarketState(std::optional<QString> until) : _until(std::move(until)) {}
  std::optional<QString> _until;
};

inline size_t qHash(const MarketState& s, size_t seed = 0) {
  return s.isOpen() ? seed : ::qHash(s.closedUntil(), seed);
}

// Minutes of one local day, 0 <= open < close <= 1,440.
struct LocalSession {
  int open = 0;
  int close = 0;
  friend bool operator==(const LocalSession&, const LocalSession&) = default;
};

struct LocalDaySessions {
  int weekday = 1;  // 1 = Monday … 7 = Sunday
  std::vector<LocalSession> sessions;
  friend bool operator==(const LocalDaySessions&, const LocalDaySessions&) = default;
};

// Turns a UTC moment into the time it is shown in.
using DisplayTime = std::function<QDateTime(const QDateTime& utc)>;
// The device's local time.
QDateTime localDisplayTime(const QDateTime& utc);

std::vector<WeekSpan> mergedWeekSpans(const SessionWindows& windows);
std::optional<SessionNow> sessionNow(const SessionWindows& windows, int64_t instantUs);
// The texts of `texts` name the weekdays.
std::optional<MarketState> marketStateAt(const SessionWindows& windows, int64_t instantUs, const DisplayTime& display,
                                         const AppLocalizations& texts);
std::optional<QString> closedUntil(const SessionWindows& windows, int64_t instantUs, const DisplayTime& display,
                                   const AppLocalizations& texts);
// The moment `minutes` after the instant (cut to the minute): "HH:MM" on the
// instant's own display day, else the weekday abbreviation and the time.
QString sessionStamp(int64_t instantUs, int64_t minutes, const DisplayTime& display, const AppLocalizations& texts);
// Seven days, Monday first, in the device's local time; none without spans.
std::optional<std::vector<LocalDaySessions>> sessionsByLocalDay(const SessionWindows& windows, int64_t instantUs);
// Sorted by open and merged.
std::vector<LocalSession> joinedLocalSessions(std::vector<LocalSession> sessions);
// "UTC+09:00", "JST, UTC+09:00", "UTC-03:30".
QString zoneLabel(const QString& abbreviation, int64_t offsetSeconds);
// zoneLabel of the device's zone at the instant.
QString deviceZoneLabel(int64_t instantUs);
// A weekday's abbreviated ("E") and full ("EEEE") name in the language of
// `texts`, 1 = Monday.
QString weekdayAbbreviation(int weekday, const AppLocalizations& texts);
QString weekdayName(int weekday, const AppLocalizations& texts);

}  // namespace qk
