/*
 * Checks the functions that turn a weekly set of session windows into merged spans, a phase with
 * minutes, status texts and sessions per local day. Windows are minutes of a UTC day whose weekday
 * 0 is Monday, so a week has 10080 minutes, and moments are microseconds since the epoch. Small
 * helpers build both, which lets a case read as plain numbers. Cases about texts pass a fixed UTC
 * conversion and don't depend on the device zone, while cases about local days set a zone with a
 * guard first.
 */
#include <gtest/gtest.h>

#include <QTimeZone>

#include "l10n/app_localizations.h"
#include "l10n/app_localizations_lookup.h"
#include "l10n/texts_at.h"
#include "market/trading_sessions.h"
#include "market/zone_guard.h"

namespace qk {
namespace {

struct W {
  uint32_t weekday, open, close;
};

// Copies the numbers unchecked, so a case can pass an empty or reversed window, or one that ends
// after its own day.
SessionWindows windows(std::initializer_list<W> list) {
  SessionWindows out;
  for (const W& w : list) {
    v0::SessionWindow* s = out.Add();
    s->set_weekday(w.weekday);
    s->set_open_minute(w.open);
    s->set_close_minute(w.close);
  }
  return out;
}

// 2026-03-02 is a Monday.
int64_t at(int day, int h, int m, int s = 0) {
  // Day 0 is that Monday and day 6 is Sunday 8 March; milliseconds times 1000 give microseconds.
  return QDateTime(QDate(2026, 3, 2 + day), QTime(h, m, s), QTimeZone::utc()).toMSecsSinceEpoch() * 1000;
}

const DisplayTime kUtc = [](const QDateTime& t) { return t.toUTC(); };

const AppLocalizations& en() { return englishTexts(); }

TEST(TradingSessions, NoUsableWindowGivesNothing) {
  // A window of no length (600 to 600) and one that ends before it starts count as no window at
  // all, so the answers are empty instead of "closed".
  for (const SessionWindows& w : {windows({}), windows({{0, 600, 600}, {1, 700, 100}})}) {
    EXPECT_TRUE(mergedWeekSpans(w).empty());
    EXPECT_EQ(sessionNow(w, at(0, 12, 0)), std::nullopt);
    EXPECT_EQ(marketStateAt(w, at(0, 12, 0), kUtc, en()), std::nullopt);
    EXPECT_EQ(closedUntil(w, at(0, 12, 0), kUtc, en()), std::nullopt);
    EXPECT_EQ(sessionsByLocalDay(w, at(0, 12, 0)), std::nullopt);
  }
}

TEST(TradingSessions, MergingAndTheWeekEnd) {
  EXPECT_EQ(mergedWeekSpans(windows({{0, 0, 720}, {0, 720, 1440}})), (std::vector<WeekSpan>{{0, 1440}}));
  // Sunday 22:00 is minute 6 * 1440 + 1320 = 9960. The span runs on over the week end at 10080 and
  // takes in Monday's 1260 minutes, which gives 11340.
  EXPECT_EQ(mergedWeekSpans(windows({{0, 0, 1260}, {6, 1320, 1440}})), (std::vector<WeekSpan>{{9960, 11340}}));
  const SessionWindows everyDay =
      windows({{0, 0, 1440}, {1, 0, 1440}, {2, 0, 1440}, {3, 0, 1440}, {4, 0, 1440}, {5, 0, 1440}, {6, 0, 1440}});
  // With no gap in the week there is no next change to count down to, so the minutes are 0.
  EXPECT_EQ(sessionNow(everyDay, at(2, 3, 0)), (SessionNow{SessionPhase::allWeek, 0}));
  EXPECT_EQ(sessionNow(windows({{0, 0, 10080}}), at(4, 3, 0)), (SessionNow{SessionPhase::allWeek, 0}));
  EXPECT_EQ(marketStateAt(everyDay, at(2, 3, 0), kUtc, en()), MarketState::open());
}

TEST(TradingSessions, PhaseAndMinutes) {
  const SessionWindows touching = windows({{0, 0, 720}, {0, 720, 1440}});
  const SessionWindows overWeekEnd = windows({{6, 1320, 1440}, {0, 0, 1260}});
  // 1500 is 60 minutes past the end of Sunday, so at Monday 00:30 there are 30 minutes left.
  const SessionWindows intoMonday = windows({{6, 1320, 1500}});
  const SessionWindows weekdays = windows({{0, 0, 1320}, {1, 0, 1320}, {2, 0, 1320}, {3, 0, 1320}, {4, 0, 1320},
                                           {6, 1320, 1440}});
  const SessionWindows toTen = windows({{0, 480, 600}});
  // The expected number is the minutes until the phase changes. A start belongs to its window and
  // an end doesn't: at 10:00 toTen is closed until 08:00 a week later, 10080 - 120 minutes on.
  const struct {
    const char* what;
    const SessionWindows& w;
    int64_t when;
    SessionNow expected;
  } cases[] = {
      {"touching spans", touching, at(0, 12, 0), {SessionPhase::open, 720}},
      {"exact start", toTen, at(0, 8, 0), {SessionPhase::open, 120}},
      {"exact end", toTen, at(0, 10, 0), {SessionPhase::closed, 10080 - 120}},
      {"Monday 00:30", overWeekEnd, at(0, 0, 30), {SessionPhase::open, 1230}},
      {"Sunday 21:00", overWeekEnd, at(6, 21, 0), {SessionPhase::closed, 60}},
      {"past the week end", intoMonday, at(0, 0, 30), {SessionPhase::open, 30}},
      {"Friday night", weekdays, at(4, 22, 0), {SessionPhase::closed, 2880}},
      {"seconds ignored", toTen, at(0, 9, 59, 50), {SessionPhase::open, 1}},
  };
  for (const auto& c : cases) EXPECT_EQ(sessionNow(c.w, c.when), c.expected) << c.what;

  const auto zhHant = lookupAppLocalizations(LocaleId::fromTag(u"zh-Hant"));
  const auto zh = lookupAppLocalizations(LocaleId::fromTag(u"zh"));
  EXPECT_EQ(closedUntil(weekdays, at(4, 22, 0), kUtc, en()), "Sun 22:00");
  EXPECT_EQ(closedUntil(weekdays, at(4, 22, 0), kUtc, *zhHant), QString::fromUtf8("週日 22:00"));
  // Plain zh is expected to give the English weekday, unlike zh-Hant.
  EXPECT_EQ(closedUntil(weekdays, at(4, 22, 0), kUtc, *zh), "Sun 22:00");
  EXPECT_EQ(marketStateAt(toTen, at(0, 7, 30, 40), kUtc, en()), MarketState::closed("08:00"));
  EXPECT_EQ(sessionStamp(at(0, 9, 59, 50), 1, kUtc, en()), "10:00");
  // An open market has no closed text, even though its windows are usable.
  EXPECT_EQ(closedUntil(toTen, at(0, 9, 0), kUtc, en()), std::nullopt);
  EXPECT_NE(MarketState::closed("08:00"), MarketState::closed("09:00"));
  EXPECT_EQ(qHash(MarketState::closed("08:00")), qHash(MarketState::closed("08:00")));
}

// Takes weekdays 1 to 7 from Monday, one more than the numbering in the windows.
std::vector<LocalSession> dayOf(const std::vector<LocalDaySessions>& days, int weekday) {
  return days.at(size_t(weekday - 1)).sessions;
}

TEST(TradingSessions, LocalDaysNineHoursAhead) {
  test::ZoneGuard zone("Asia/Tokyo");
  // Tokyo adds 540 minutes. Monday 1200 to 1380 becomes 1740 to 1920, which is Tuesday 300 to 480.
  const auto days = sessionsByLocalDay(windows({{0, 0, 360}, {0, 1200, 1380}, {2, 720, 1080}}), at(0, 12, 0));
  ASSERT_TRUE(days);
  ASSERT_EQ(days->size(), 7u);
  EXPECT_EQ(days->front().weekday, 1);
  EXPECT_EQ(dayOf(*days, 1), (std::vector<LocalSession>{{540, 900}}));
  EXPECT_EQ(dayOf(*days, 2), (std::vector<LocalSession>{{300, 480}}));
  // Wednesday 12:00 to 18:00 UTC crosses local midnight.
  EXPECT_EQ(dayOf(*days, 3), (std::vector<LocalSession>{{1260, 1440}}));
  EXPECT_EQ(dayOf(*days, 4), (std::vector<LocalSession>{{0, 180}}));
  EXPECT_TRUE(dayOf(*days, 7).empty());
  EXPECT_EQ(deviceZoneLabel(at(0, 12, 0)), "JST, UTC+09:00");
}

TEST(TradingSessions, LocalDaysAcrossADaylightSavingChange) {
  // New York moves to UTC-4 on Sunday 8 March 2026 at 07:00 UTC.
  test::ZoneGuard zone("America/New_York");
  // Each window needs the offset of its own day: one offset of UTC-5 for the whole week would put
  // Sunday's session at 420 instead of 480.
  const auto days = sessionsByLocalDay(windows({{0, 840, 900}, {6, 720, 780}}), at(2, 12, 0));
  ASSERT_TRUE(days);
  EXPECT_EQ(dayOf(*days, 1), (std::vector<LocalSession>{{540, 600}}));  // 09:00 EST
  EXPECT_EQ(dayOf(*days, 7), (std::vector<LocalSession>{{480, 540}}));  // 08:00 EDT
}

TEST(TradingSessions, JoinedAndZoneLabels) {
  // The input is out of order on purpose. Touching sessions join at 100, and overlapping ones join
  // into 600 to 800.
  EXPECT_EQ(joinedLocalSessions({{600, 700}, {0, 100}, {100, 200}, {650, 800}}),
            (std::vector<LocalSession>{{0, 200}, {600, 800}}));
  // Hours and minutes come from the size of the offset, with the sign put in front; rounding -3.5
  // hours down would give -04:30.
  EXPECT_EQ(zoneLabel("", -(3 * 3600 + 1800)), "UTC-03:30");
  EXPECT_EQ(zoneLabel("NST", -(3 * 3600 + 1800)), "NST, UTC-03:30");
  EXPECT_EQ(zoneLabel("", 0), "UTC+00:00");
  // The 59 spare seconds are dropped, not rounded up to 05:46.
  EXPECT_EQ(zoneLabel("", 5 * 3600 + 45 * 60 + 59), "UTC+05:45");
}

}  // namespace
}  // namespace qk
