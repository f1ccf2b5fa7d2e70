/*
 * Checks how the choice of market watch columns is turned into stored text, read back and kept in
 * the settings database. MarketWatchColumnsStore gets its database through an opener coroutine,
 * which lets the fixture hold the opening back or give no database. A save shows in columns() at
 * once and is written once the database is there, so a slow first read must not undo it.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "core/log.h"
#include "market/market_watch_columns_store.h"
#include "settings/settings_db.h"
#include "support/app_support_dir.h"
#include "support/await_task.h"

namespace qk {
namespace {

using test::awaitTask;
using C = MwColumn;

TEST(MarketWatchColumnsCodec, StoredFormAndItsFallbacks) {
  // The order of the input does not matter. Names are written as day, spread, highLow, time, so
  // {time, day} is stored as day first.
  EXPECT_EQ(encodeMarketWatchColumns({C::time, C::day}), R"(["day","time"])");
  EXPECT_EQ(encodeMarketWatchColumns({}), "[]");
  EXPECT_EQ(encodeMarketWatchColumns({C::highLow, C::spread, C::time, C::day}), R"(["day","spread","highLow","time"])");
  // An empty list is a choice of its own and stays empty, while absent text, broken JSON or an
  // object gives the day column. A repeated name counts once.
  const struct {
    std::optional<QString> text;
    MwColumns expected;
  } cases[] = {
      {std::nullopt, {C::day}},
      {"[]", {}},
      {R"(["time","day"])", {C::day, C::time}},
      {R"(["spread","spread"])", {C::spread}},
      {R"(["day","volume"])", {C::day}},
      {R"(["day",1])", {C::day}},
      {"not json", {C::day}},
      {R"({"day":true})", {C::day}},
  };
  for (const auto& c : cases) EXPECT_EQ(decodeMarketWatchColumns(c.text), c.expected) << c.text.value_or("none").toStdString();
}

class ColumnsStoreTest : public test::AppSupportDirTest {
 protected:
  std::shared_ptr<SettingsDb> db() {
    if (!_db) _db = awaitTask(SettingsDb::openDefault());
    return _db;
  }
  MarketWatchColumnsStore::Opener opener() {
    return [this]() -> QCoro::Task<std::shared_ptr<SettingsDb>> {
      // The gate is looked at when the opener runs, not when it is made. Without one the database
      // is opened straight away.
      if (gate) {
        auto waiting = awaitDone(gate);
        co_await std::move(waiting);
      }
      std::shared_ptr<SettingsDb> d = db();
      co_return d;
    };
  }
  std::shared_ptr<AsyncDone> gate;
  std::shared_ptr<SettingsDb> _db;
  LogCapture logs;
};

TEST_F(ColumnsStoreTest, LoadsTheStoredChoiceAndSavesEveryChange) {
  MarketWatchColumnsStore store(opener());
  QSignalSpy changes(&store.columns(), &ObservableBase::changed);
  awaitTask(store.load());
  EXPECT_EQ(store.columns().value(), MwColumns{C::day});  // nothing stored
  awaitTask(store.save({C::time, C::spread}));
  EXPECT_EQ(awaitTask(db()->pref(MarketWatchColumnsStore::kPrefKey)), R"(["spread","time"])");

  MarketWatchColumnsStore next(opener());
  awaitTask(next.load());
  EXPECT_EQ(next.columns().value(), (MwColumns{C::spread, C::time}));
  awaitTask(next.save({}));
  MarketWatchColumnsStore third(opener());
  awaitTask(third.load());
  awaitTask(third.load());  // one read, however often asked
  EXPECT_TRUE(third.columns().value().empty());
  // The spy listens to the first store only. Its load finds nothing and keeps the default, so the
  // one signal comes from its save.
  EXPECT_EQ(changes.count(), 1);
}

TEST_F(ColumnsStoreTest, ASaveDuringTheStartUpReadWins) {
  awaitTask(db()->setPref(MarketWatchColumnsStore::kPrefKey, R"(["time"])"));
  gate = std::make_shared<AsyncDone>();
  MarketWatchColumnsStore store(opener());
  auto loading = store.load();
  // Load and save are both under way while the gate holds the opener. Once it opens, the stored
  // "time" must not replace highLow, and highLow must still reach the database.
  auto saving = store.save({C::highLow});
  EXPECT_EQ(store.columns().value(), MwColumns{C::highLow});  // at once
  gate->complete();
  awaitTask(std::move(loading));
  awaitTask(std::move(saving));
  EXPECT_EQ(store.columns().value(), MwColumns{C::highLow});
  EXPECT_EQ(awaitTask(db()->pref(MarketWatchColumnsStore::kPrefKey)), R"(["highLow"])");
}

TEST_F(ColumnsStoreTest, WithoutADatabaseTheChoiceStaysInMemory) {
  MarketWatchColumnsStore none([]() -> QCoro::Task<std::shared_ptr<SettingsDb>> { co_return std::shared_ptr<SettingsDb>(); });
  awaitTask(none.load());
  awaitTask(none.save({C::spread}));
  EXPECT_EQ(none.columns().value(), MwColumns{C::spread});
  EXPECT_TRUE(logs.contains("market watch columns: could not save the choice: no local store on this device"));

  auto memory = MarketWatchColumnsStore::memory();
  awaitTask(memory->load());
  awaitTask(memory->save({C::time}));
  EXPECT_EQ(memory->columns().value(), MwColumns{C::time});
  EXPECT_FALSE(memory->hasOpener());
  // The test never calls db(), so a settings file could only have come from one of the two stores.
  EXPECT_FALSE(QFile::exists(dir.filePath("settings.sqlite")));
}

}  // namespace
}  // namespace qk
