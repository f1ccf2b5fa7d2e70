#pragma once

// Which period and symbol the history shows, and the time range that makes.

#include <QDate>
#include <QString>
#include <QTimeZone>
#include <cstdint>
#include <optional>

namespace qk {

enum class HistoryPeriod { today, lastWeek, lastMonth, last3Months, custom };
inline constexpr HistoryPeriod kHistoryPeriods[] = {HistoryPeriod::today, HistoryPeriod::lastWeek,
                                                    HistoryPeriod::lastMonth, HistoryPeriod::last3Months,
                                                    HistoryPeriod::custom};
// The enumeration's own name ("lastWeek"), used in element keys.
QString historyPeriodName(HistoryPeriod period);

enum class HistoryView { positions, deals, money };

// From inclusive, to exclusive; UTC microseconds.
struct HistoryRange {
  int64_t fromUs = 0;
  int64_t toUs = 0;
  friend bool operator==(const HistoryRange&, const HistoryRange&) = default;
  QString toString() const;
};

struct HistoryFilter {
  HistoryPeriod period = HistoryPeriod::lastMonth;
  std::optional<QDate> customFrom;
  std::optional<QDate> customTo;
  QString symbol;

  friend bool operator==(const HistoryFilter&, const HistoryFilter&) = default;

  HistoryFilter withPeriod(HistoryPeriod p) const {
    HistoryFilter f = *this;
    f.period = p;
    return f;
  }
  HistoryFilter withCustom(const QDate& from, const QDate& to) const {
    HistoryFilter f = *this;
    f.period = HistoryPeriod::custom;
    f.customFrom = from;
    f.customTo = to;
    return f;
  }
  HistoryFilter withSymbol(const QString& s) const {
    HistoryFilter f = *this;
    f.symbol = s;
    return f;
  }
  bool hasCustomDates() const { return customFrom && customTo; }

  // The range at `nowUs` in the given zone (the device's by default).
  HistoryRange resolve(int64_t nowUs, const QTimeZone& zone = QTimeZone::systemTimeZone()) const;
};

size_t qHash(const HistoryFilter& filter, size_t seed = 0);

// The local wall time `months` calendar months before `local`, the day cut to
// the target month's length, milliseconds dropped.
QDateTime monthsBack(const QDateTime& local, int months);

}  // namespace qk
