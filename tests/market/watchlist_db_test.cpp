/*
 * Checks how a watchlist is stored by working on the same file from both sides: through
 * WatchlistDb, and through raw SQLite connections that plant old or odd contents or read back what
 * was written. Raw connections and WatchlistDb take turns on the file, so one is closed before the
 * other opens it.
 */
#include <gtest/gtest.h>

#include "market/watchlist_fixture.h"

namespace qk {
namespace {

using test::awaitTask;
using test::kWatchServer;

class WatchlistDbTest : public test::WatchlistTest {};

TEST_F(WatchlistDbTest, AVersionOneFileGainsTheHiddenColumn) {
  {
    SQLite::Database raw(path().toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    // The version 1 table has no hidden column. The INSERT below names no columns, so its five
    // values must follow this order.
    raw.exec(
        "CREATE TABLE IF NOT EXISTS watchlists (server TEXT NOT NULL, account_id INTEGER NOT NULL,"
        " symbols TEXT NOT NULL, favourites TEXT NOT NULL, updated_us INTEGER NOT NULL,"
        " PRIMARY KEY (server, account_id))");
    raw.exec("INSERT INTO watchlists VALUES ('" + kWatchServer.toStdString() + "', 3, '[\"B\",\"A\"]', '[\"A\"]', 1)");
    raw.exec("PRAGMA user_version = 1");
  }
  auto db = WatchlistDb::file(path());
  const auto list = awaitTask(db->load(kWatchServer, 3));
  ASSERT_TRUE(list);
  EXPECT_EQ(*list, (SavedWatchlist{{"B", "A"}, {"A"}, {}}));
  awaitTask(db->close());
  ASSERT_TRUE(stored(3));
  // The raw text shows that the upgrade filled the column for the existing row, not just that
  // load() treats a missing value as empty.
  EXPECT_EQ(stored(3)->hidden, "[]");
  SQLite::Database raw(path().toStdString(), SQLite::OPEN_READONLY);
  EXPECT_EQ(raw.execAndGet("PRAGMA user_version").getInt(), 2);
}

TEST_F(WatchlistDbTest, ANewFileIsCreatedWithTheCurrentSchema) {
  auto db = WatchlistDb::file(path());
  EXPECT_EQ(awaitTask(db->load(kWatchServer, 1)), std::nullopt);  // no row: none, not an empty list
  awaitTask(db->close());
  SQLite::Database raw(path().toStdString(), SQLite::OPEN_READONLY);
  // SQLite stores the statement without IF NOT EXISTS, so the expected text is cut after that
  // prefix and gets a plain "CREATE TABLE " in front.
  EXPECT_EQ(raw.execAndGet("SELECT sql FROM sqlite_master WHERE name = 'watchlists'").getString(),
            std::string(WatchlistDb::kCreateTable).substr(std::string("CREATE TABLE IF NOT EXISTS ").size()).insert(
                0, "CREATE TABLE "));
  EXPECT_EQ(raw.execAndGet("PRAGMA user_version").getInt(), 2);
}

TEST_F(WatchlistDbTest, SaveReplacesOneServerAndAccountAndFavouritesAreASet) {
  auto db = WatchlistDb::file(path());
  const QString other = QStringLiteral("wss://other.example/ws");
  awaitTask(db->save(3, SavedWatchlist{{"A"}, {}, {}}, other, 1));
  awaitTask(db->save(3, SavedWatchlist{{"A", "B"}, {"B"}, {"C"}}, kWatchServer, 2));
  // This save has no favourites and no hidden symbols, so the load below would still show B and C
  // if saving merged with the old row.
  awaitTask(db->save(3, SavedWatchlist{{"B", "A"}, {}, {}}, kWatchServer, 3));
  EXPECT_EQ(awaitTask(db->load(kWatchServer, 3)), (SavedWatchlist{{"B", "A"}, {}, {}}));
  EXPECT_EQ(awaitTask(db->load(other, 3)), (SavedWatchlist{{"A"}, {}, {}}));
  awaitTask(db->forget(kWatchServer, 3));
  EXPECT_EQ(awaitTask(db->load(kWatchServer, 3)), std::nullopt);
  EXPECT_TRUE(awaitTask(db->load(other, 3)));
  awaitTask(db->close());
  {
    SQLite::Database raw(path().toStdString(), SQLite::OPEN_READWRITE);
    // No WHERE is needed: after forget() only the other server's row is left. The repeated "A"
    // must collapse when it is read into a set.
    raw.exec("UPDATE watchlists SET favourites = '[\"A\",\"A\",\"B\"]'");
  }
  auto again = WatchlistDb::file(path());
  const auto list = awaitTask(again->load(other, 3));
  ASSERT_TRUE(list);
  EXPECT_EQ(list->favourites, (std::set<QString>{"A", "B"}));
  // Equality of lists ignores the favourites' order, and so does the hash.
  EXPECT_EQ(qHash(SavedWatchlist{{"A"}, {"X", "Y"}, {}}), qHash(SavedWatchlist{{"A"}, {"Y", "X"}, {}}));
  awaitTask(again->close());
}

}  // namespace
}  // namespace qk
