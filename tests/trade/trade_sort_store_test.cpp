/*
 * Checks the stored text of a trade sort, the store that keeps it in the settings database, and
 * the local date and time format. The codec cases work on strings alone. The store test runs
 * several stores in turn over one database, so what one saves the next must load. Text that cannot
 * be read must give the natural order, not an error.
 */
#include <gtest/gtest.h>

#include "core/log.h"
#include "market/zone_guard.h"
#include "settings/settings_db.h"
#include "support/app_support_dir.h"
#include "support/await_task.h"
#include "trade/date_time_format.h"
#include "trade/trade_sort_store.h"

namespace qk {
namespace {

using test::awaitTask;

TEST(TradeSortCodec, StoredFormAndEveryBadValueReadsAsNaturalOrder) {
  // The first member sorts the positions, the second the orders, and true means descending.
  const TradeSort both{SectionSort{"profit", true}, SectionSort{"symbol", false}};
  EXPECT_EQ(encodeTradeSort(both),
            R"({"orders":{"column":"symbol","direction":"ascending"},"positions":{"column":"profit","direction":"descending"},"version":1})");
  EXPECT_EQ(decodeTradeSort(encodeTradeSort(both)), both);
  EXPECT_EQ(decodeTradeSort(encodeTradeSort({})), TradeSort{});
  // In the last row only the orders are stored: they are still read, and the missing positions
  // fall back alone.
  const struct {
    std::optional<QString> text;
    TradeSort expected;
  } cases[] = {
      {std::nullopt, {}},
      {"not json", {}},
      {"[]", {}},
      {R"({"positions":{"column":"profit","direction":"descending"}})", {}},             // no version
      {R"({"version":2,"positions":{"column":"profit","direction":"descending"}})", {}},  // another version
      {R"({"version":"1","positions":{"column":"profit","direction":"descending"}})", {}},
      {R"({"version":1,"positions":{"column":"colour","direction":"descending"}})", {}},
      {R"({"version":1,"positions":{"column":"profit","direction":"down"}})", {}},
      {R"({"version":1,"positions":{"column":1,"direction":"ascending"}})", {}},
      {R"({"version":1,"positions":"profit"})", {}},
      {R"({"version":1,"orders":{"column":"time","direction":"descending"}})", {std::nullopt, SectionSort{"time", true}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(decodeTradeSort(c.text), c.expected) << c.text.value_or("none").toStdString();
  }
}

class TradeSortStoreTest : public test::AppSupportDirTest {
 protected:
  std::shared_ptr<SettingsDb> db() {
    // Opened on first use and then shared, so every store of a test sees the same data.
    if (!_db) _db = awaitTask(SettingsDb::openDefault());
    return _db;
  }
  TradeSortStore::Opener opener() {
    return [this]() -> QCoro::Task<std::shared_ptr<SettingsDb>> { co_return db(); };
  }
  std::shared_ptr<SettingsDb> _db;
  LogCapture logs;
};

TEST_F(TradeSortStoreTest, TheSortIsKeptAcrossStartsAndABadStoredValueIsNaturalOrder) {
  TradeSortStore store(opener());
  awaitTask(store.load());
  EXPECT_EQ(store.sort().value(), TradeSort{});
  const TradeSort chosen{SectionSort{"volume", false}, SectionSort{"volume", false}};
  awaitTask(store.save(chosen));

  // A new store has nothing in memory, so the sort can only come from the database.
  TradeSortStore next(opener());
  awaitTask(next.load());
  EXPECT_EQ(next.sort().value(), chosen);

  // Good JSON of the right version, but positions is a number where an object belongs.
  awaitTask(db()->setPref(TradeSortStore::kPrefKey, QStringLiteral("{\"version\":1,\"positions\":7}")));
  TradeSortStore third(opener());
  awaitTask(third.load());
  EXPECT_EQ(third.sort().value(), TradeSort{});
}

// Times are microseconds since 1970 and parts of a second are dropped, not rounded: 999'999 extra
// microseconds still show 19:00:00. Before 1970 the rounding goes down, so -1 is 23:59:59 of the
// day before.
TEST(FormatDateTimeLocal, LocalTimeWithTwoDigitParts) {
  const struct {
    const char* zone;
    int64_t us;
    const char* expected;
  } cases[] = {
      {"UTC", 1'767'225'600'000'000LL, "2026.01.01 00:00:00"},
      {"Asia/Taipei", 1'767'225'600'000'000LL, "2026.01.01 08:00:00"},
      {"America/New_York", 1'767'225'600'999'999LL, "2025.12.31 19:00:00"},
      {"UTC", 1'772'608'329'000'000LL, "2026.03.04 07:12:09"},
      {"UTC", -1, "1969.12.31 23:59:59"},
  };
  for (const auto& c : cases) {
    test::ZoneGuard zone(c.zone);
    EXPECT_EQ(formatDateTimeLocal(c.us), c.expected) << c.zone << " " << c.us;
  }
}

}  // namespace
}  // namespace qk
