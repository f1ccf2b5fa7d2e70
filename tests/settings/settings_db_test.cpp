/*
 * Runs the settings store against a real SQLite file in the test's own folder. Each call on the
 * store gives a task, and awaitTask() waits for its result or rethrows its failure. Where the
 * stored form matters, a test looks past the store: through a second read-only connection once the
 * store is closed, or with SQL run on the store's own connection by file()->run(). The last two
 * tests cover SettingsDbOpening, which wraps an opening function and hands its one outcome to
 * every caller.
 */
#include "settings/settings_db.h"

#include "core/log.h"
#include "core/platform/app_folders.h"
#include "core/storage/sqlite_file.h"
#include "support/app_support_dir.h"
#include "support/await_task.h"
#include "settings/settings_printers.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <SQLiteCpp/SQLiteCpp.h>
#include <string>
#include <tuple>
#include <vector>

namespace qk {
namespace {

const QString kServer = QStringLiteral("wss://gw.example:7443/");

class SettingsDbTest : public test::AppSupportDirTest {
 protected:

  // Waits for the opening to end, so a failed one throws out of this call;
  // OpenFailsWhenTheFileCannotBeADatabase counts on that.
  std::shared_ptr<SettingsDb> open() { return test::awaitTask(SettingsDb::openDefault()); }
  // Has to name the file that openDefault() uses: the raw connections read it, and the failure
  // tests put a folder in its place.
  QString path() const { return dir.filePath(QStringLiteral("settings.sqlite")); }

};

// One column as SQLite describes it. Equality covers all four fields, so a changed type,
// nullability or key position fails the schema test.
struct Column {
  std::string name;
  std::string type;
  bool notNull;
  int pk;  // position in the primary key, 0 when not part of it
  friend bool operator==(const Column&, const Column&) = default;
};

// Used by gtest when a comparison fails: {"server", "TEXT", true, 1} prints as "server TEXT NOT
// NULL pk1".
std::ostream& operator<<(std::ostream& out, const Column& c) {
  return out << c.name << " " << c.type << (c.notNull ? " NOT NULL" : "") << " pk" << c.pk;
}

std::vector<Column> columnsOf(SQLite::Database& db, const std::string& table) {
  std::vector<Column> columns;
  SQLite::Statement q(db, "SELECT name, type, \"notnull\", pk FROM pragma_table_info(?)");
  q.bind(1, table);
  while (q.executeStep()) {
    columns.push_back({q.getColumn(0).getString(), q.getColumn(1).getString(),
                       q.getColumn(2).getInt() != 0, q.getColumn(3).getInt()});
  }
  return columns;
}

TEST_F(SettingsDbTest, NewFileGetsBothTablesAtVersionOne) {
  auto db = open();
  test::awaitTask(db->close());

  SQLite::Database raw(path().toStdString(), SQLite::OPEN_READONLY);
  // SQLite starts a new file at user_version 0, so 1 shows that creating the tables also set the
  // version.
  EXPECT_EQ(raw.execAndGet("PRAGMA user_version").getInt(), 1);

  // Compared by position, so column order counts too; the INSERT without column names in
  // RowsWrittenByOthersReadLeniently relies on the same order. The last number gives the key
  // order: server first, then account_id.
  const std::vector<Column> cache = {
      {"server", "TEXT", true, 1},
      {"account_id", "INTEGER", true, 2},
      {"order_style_desktop", "TEXT", true, 0},
      {"order_style_phone", "TEXT", true, 0},
      {"one_click_consent_us", "INTEGER", true, 0},
      {"confirm_above_volume", "INTEGER", true, 0},
      {"locale", "TEXT", true, 0},
      {"theme", "TEXT", true, 0},
      {"one_click_allowed", "INTEGER", true, 0},
      {"theme_dirty", "INTEGER", true, 0},
      {"updated_us", "INTEGER", true, 0},
  };
  EXPECT_EQ(columnsOf(raw, "account_settings_cache"), cache);
  // The key column reads as nullable although it is the primary key: in an ordinary SQLite table a
  // TEXT primary key does not imply NOT NULL.
  const std::vector<Column> prefs = {{"key", "TEXT", false, 1}, {"value", "TEXT", true, 0}};
  EXPECT_EQ(columnsOf(raw, "device_prefs"), prefs);

  // Ordering by rowid lists the tables as they were created, and comparing the whole list also
  // rules out extra tables.
  SQLite::Statement tables(raw, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY rowid");
  std::vector<std::string> names;
  while (tables.executeStep()) names.push_back(tables.getColumn(0).getString());
  EXPECT_EQ(names, (std::vector<std::string>{"account_settings_cache", "device_prefs"}));
}

TEST_F(SettingsDbTest, ReopeningKeepsTheVersionAndTheRows) {
  auto db = open();
  test::awaitTask(db->setPref(QStringLiteral("density"), QStringLiteral("compact")));
  test::awaitTask(db->close());

  // This opening meets a file that already has its tables: it must keep the row and leave the
  // version at 1.
  db = open();
  EXPECT_EQ(test::awaitTask(db->pref(QStringLiteral("density"))), QStringLiteral("compact"));
  test::awaitTask(db->close());
  SQLite::Database raw(path().toStdString(), SQLite::OPEN_READONLY);
  EXPECT_EQ(raw.execAndGet("PRAGMA user_version").getInt(), 1);
}

TEST_F(SettingsDbTest, PrefsRoundTripAndTheLastWriteWins) {
  auto db = open();
  // A key never written gives nullopt, which differs from the stored empty text further down.
  EXPECT_EQ(test::awaitTask(db->pref(QStringLiteral("language"))), std::nullopt);

  // Issued back to back without waiting: they run in order.
  auto first = db->setPref(QStringLiteral("language"), QStringLiteral("en"));
  auto second = db->setPref(QStringLiteral("language"), QStringLiteral("zh-Hant"));
  // Asked for before either write has been awaited, so reading "zh-Hant" proves that the read
  // queued behind both.
  auto read = db->pref(QStringLiteral("language"));
  EXPECT_EQ(test::awaitTask(std::move(read)), QStringLiteral("zh-Hant"));
  // The writes are awaited as well, so that a failure in one of them would reach the test.
  test::awaitTask(std::move(first));
  test::awaitTask(std::move(second));

  // Empty and non-ASCII values are kept as written.
  test::awaitTask(db->setPref(QStringLiteral("desktop_layout"), QString()));
  // An empty QString equals a null one, so this checks that a value is present and empty, not
  // which of the two it is.
  EXPECT_EQ(test::awaitTask(db->pref(QStringLiteral("desktop_layout"))), QString());
  test::awaitTask(db->setPref(QStringLiteral("x'); DROP TABLE device_prefs; --"), QStringLiteral("繁體")));
  // The key holds a quote and SQL text. It comes back only if it was treated as plain data, and
  // the count below still needs the table to exist.
  EXPECT_EQ(test::awaitTask(db->pref(QStringLiteral("x'); DROP TABLE device_prefs; --"))),
            QStringLiteral("繁體"));

  const int rows = test::awaitTask(db->file()->run([](SQLite::Database& raw) {
    return raw.execAndGet("SELECT COUNT(*) FROM device_prefs WHERE key = 'language'").getInt();
  }));
  // Two writes to "language" leave one row: the second replaced the first.
  EXPECT_EQ(rows, 1);
}

TEST_F(SettingsDbTest, CachedRowsRoundTripEveryField) {
  auto db = open();
  // The consent time is far beyond 32 bits (about 2.1 billion), so a narrowing anywhere on the way
  // to the file and back would show.
  const AccountSettingsValue value(OrderStyle::oneClick, OrderStyle::ticket, 1700000000123456,
                                   25000, QStringLiteral("zh-Hant"), QStringLiteral("light"), false);
  // The account comes before the server here, while loadSettings() and forgetSettings() take the
  // server first. The 100 is the write time that loadLatest() ranks by.
  test::awaitTask(db->saveSettings(42, kServer, true, 100, value));

  const auto row = test::awaitTask(db->loadSettings(kServer, 42));
  ASSERT_TRUE(row);
  EXPECT_EQ(*row, (CachedSettings{42, value, true}));
  EXPECT_EQ(test::awaitTask(db->loadLatest(kServer)), row);

  // Both halves of the key must match: neither another account on this server nor this account on
  // another server finds the row.
  EXPECT_EQ(test::awaitTask(db->loadSettings(kServer, 43)), std::nullopt);
  EXPECT_EQ(test::awaitTask(db->loadSettings(QStringLiteral("wss://other/"), 42)), std::nullopt);
  EXPECT_EQ(test::awaitTask(db->loadLatest(QStringLiteral("wss://other/"))), std::nullopt);

  // Saving the same key again replaces the row.
  const AccountSettingsValue clean;
  test::awaitTask(db->saveSettings(42, kServer, false, 200, clean));
  // The dirty flag goes from true to false along with the value, so no part of the old row is
  // left.
  EXPECT_EQ(test::awaitTask(db->loadSettings(kServer, 42)), (CachedSettings{42, clean, false}));
}

TEST_F(SettingsDbTest, LoadLatestTakesTheMostRecentlyWrittenAccountOfThatServer) {
  auto db = open();
  const AccountSettingsValue a = AccountSettingsValue().copyWith({.theme = QStringLiteral("dark")});
  const AccountSettingsValue b = AccountSettingsValue().copyWith({.theme = QStringLiteral("light")});
  // Account 7 is written first but carries the later time, 500 against 300, so picking the last
  // inserted row would wrongly give 8. The 900 belongs to another server and must not count.
  test::awaitTask(db->saveSettings(7, kServer, false, 500, a));
  test::awaitTask(db->saveSettings(8, kServer, false, 300, b));
  test::awaitTask(db->saveSettings(9, QStringLiteral("wss://other/"), false, 900, b));

  auto latest = test::awaitTask(db->loadLatest(kServer));
  ASSERT_TRUE(latest);
  EXPECT_EQ(latest->accountId, 7);
  EXPECT_EQ(latest->value, a);

  // Saving account 8 again at 600 moves it past the 500 of account 7.
  test::awaitTask(db->saveSettings(8, kServer, false, 600, b));
  latest = test::awaitTask(db->loadLatest(kServer));
  ASSERT_TRUE(latest);
  EXPECT_EQ(latest->accountId, 8);
}

TEST_F(SettingsDbTest, RowsWrittenByOthersReadLeniently) {
  auto db = open();
  test::awaitTask(db->file()->run([](SQLite::Database& raw) {
    // Values go in by column position. Row 1 has desktop style 'ONE_CLICK', an empty phone style,
    // one_click_allowed 7, theme_dirty 2 and updated_us 10. Row 2 has the exact text 'one_click',
    // an unknown phone style and zeros for both flags.
    raw.exec(
        "INSERT INTO account_settings_cache VALUES "
        "('s', 1, 'ONE_CLICK', '', 5, 6, 'en', 'dark', 7, 2, 10), "
        "('s', 2, 'one_click', 'sideways', 0, 0, '', '', 0, 0, 9)");
  }));
  const auto first = test::awaitTask(db->loadSettings(QStringLiteral("s"), 1));
  ASSERT_TRUE(first);
  EXPECT_EQ(first->value.orderStyleDesktop(), OrderStyle::confirm);  // texts are exact
  EXPECT_EQ(first->value.orderStylePhone(), OrderStyle::confirm);
  EXPECT_TRUE(first->value.oneClickAllowed());  // any non-zero is true
  EXPECT_TRUE(first->themeDirty);               // 2 reads as true

  const auto second = test::awaitTask(db->loadSettings(QStringLiteral("s"), 2));
  ASSERT_TRUE(second);
  // The lower-case text is recognised, so it was the upper case that made row 1 fall back to
  // confirm. The unknown 'sideways' falls back the same way.
  EXPECT_EQ(second->value.orderStyleDesktop(), OrderStyle::oneClick);
  EXPECT_EQ(second->value.orderStylePhone(), OrderStyle::confirm);
  EXPECT_FALSE(second->value.oneClickAllowed());
  EXPECT_FALSE(second->themeDirty);
}

TEST_F(SettingsDbTest, ForgetRemovesOnlyThatAccountOfThatServer) {
  auto db = open();
  const AccountSettingsValue value;
  // The rows overlap on purpose: two share the server and two share account 1, so deleting by one
  // half of the key alone would remove a row too many.
  test::awaitTask(db->saveSettings(1, kServer, false, 1, value));
  test::awaitTask(db->saveSettings(2, kServer, false, 2, value));
  test::awaitTask(db->saveSettings(1, QStringLiteral("wss://other/"), false, 3, value));

  test::awaitTask(db->forgetSettings(kServer, 1));
  EXPECT_EQ(test::awaitTask(db->loadSettings(kServer, 1)), std::nullopt);
  EXPECT_TRUE(test::awaitTask(db->loadSettings(kServer, 2)));
  EXPECT_TRUE(test::awaitTask(db->loadSettings(QStringLiteral("wss://other/"), 1)));
}

TEST_F(SettingsDbTest, ClosedDatabaseFailsItsOperations) {
  auto db = open();
  test::awaitTask(db->close());
  // Using the store after close() is an error the caller can catch by type, for reads and writes
  // alike, not an empty result.
  EXPECT_THROW(test::awaitTask(db->pref(QStringLiteral("density"))), SqliteFileClosed);
  EXPECT_THROW(test::awaitTask(db->setPref(QStringLiteral("density"), QStringLiteral("compact"))),
               SqliteFileClosed);
}

TEST_F(SettingsDbTest, OpenFailsWhenTheFileCannotBeADatabase) {
  // SQLite cannot open a folder as a database file, so this makes the opening fail without
  // touching permissions.
  ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("settings.sqlite")));
  EXPECT_ANY_THROW(open());
}

TEST_F(SettingsDbTest, OneOpeningPerRunSharedByEveryCaller) {
  // The lambda captures this by reference, so it is declared before the opening that keeps the
  // lambda.
  int opens = 0;
  SettingsDbOpening opening([&] {
    ++opens;
    return SettingsDb::openDefault();
  });
  // Constructing the object opens nothing; the first get() does.
  EXPECT_FALSE(opening.started());
  auto a = opening.get();
  auto b = opening.get();  // while the first is still opening
  EXPECT_TRUE(opening.started());
  const auto dbA = test::awaitTask(std::move(a));
  const auto dbB = test::awaitTask(std::move(b));
  ASSERT_TRUE(dbA);
  // Compares the pointers: both callers hold the same store, not two stores on one file.
  EXPECT_EQ(dbA, dbB);
  EXPECT_EQ(test::awaitTask(opening.get()), dbA);
  EXPECT_EQ(opening.current(), dbA);
  EXPECT_EQ(opens, 1);
}

TEST_F(SettingsDbTest, AFailedOpeningIsLoggedOnceAndNeverRetried) {
  ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("settings.sqlite")));
  // Captures from before the first get(), so that the line logged by the failure is caught.
  LogCapture log;
  int opens = 0;
  SettingsDbOpening opening([&] {
    ++opens;
    return SettingsDb::openDefault();
  });
  auto a = opening.get();
  auto b = opening.get();
  // Unlike open() above, which throws, the shared opening turns a failure into a null pointer for
  // everyone waiting.
  EXPECT_EQ(test::awaitTask(std::move(a)), nullptr);
  EXPECT_EQ(test::awaitTask(std::move(b)), nullptr);

  // The folder is gone: a second attempt would now succeed, but none is made.
  ASSERT_TRUE(QDir(dir.path()).rmdir(QStringLiteral("settings.sqlite")));
  EXPECT_EQ(test::awaitTask(opening.get()), nullptr);
  EXPECT_EQ(opens, 1);
  EXPECT_EQ(opening.current(), nullptr);
  // Three calls to get() saw the failure, yet there is one line. Only its start is compared,
  // leaving the reason after it open.
  ASSERT_EQ(log.lines().size(), 1);
  EXPECT_TRUE(log.lines().first().startsWith(QStringLiteral("settings: local store not available: ")))
      << log.lines().first().toStdString();
}

}  // namespace
}  // namespace qk
