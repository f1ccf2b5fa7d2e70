/*
 * Checks NotificationsDb against a real SQLite file in a temporary support folder: its schema, the
 * one-row-per-key rule, the trimming to 200 rows and the updates. The tests write through the
 * class and read back with load(), which gives the newest first, so rows[0] has the latest created
 * time. Rows belong to a pair of account and server, and several tests keep a row of another
 * account to show that it is left alone. Each task is awaited to its end before the next begins,
 * so the steps run in the order written.
 */
#include "notifications/notifications_db.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>

#include "core/storage/sqlite_file.h"
#include "support/app_support_dir.h"

namespace qk {
namespace {

using test::awaitTask;

class NotificationsDbTest : public test::AppSupportDirTest {
 protected:
  void SetUp() override {
    // The base class must set up the folder first, because openDefault() creates its file there.
    AppSupportDirTest::SetUp();
    db = awaitTask(NotificationsDb::openDefault());
  }

  // Entries share position 77 and have no symbol unless a test changes that; the symbol updates
  // look for exactly such rows.
  static NotificationEntry entry(const QString& key, int64_t createdUs, NotificationKind kind = NotificationKind::fill,
                                 int64_t account = 1, const QString& server = QStringLiteral("wss://a/")) {
    NotificationEntry e;
    e.accountId = account;
    e.server = server;
    e.dedupeKey = key;
    e.kind = kind;
    e.createdUs = createdUs;
    e.positionId = 77;
    e.volume = 10000;
    return e;
  }
  // True when the row was new, false when its key was already there for that account and server.
  // True does not mean that the row stayed: one older than the newest 200 is trimmed at once.
  bool insert(const NotificationEntry& e) { return awaitTask(db->insert(e)); }
  QList<NotificationEntry> load(int64_t account = 1, const QString& server = QStringLiteral("wss://a/")) {
    return awaitTask(db->load(account, server));
  }
  // Runs fn on the database that db has open and returns its result, for reading or planting what
  // the methods of the class do not offer.
  template <typename Fn>
  auto raw(Fn fn) {
    return awaitTask(db->sqlite().run(fn));
  }

  std::shared_ptr<NotificationsDb> db;
};

TEST_F(NotificationsDbTest, TheFileHoldsTheOneTableAtVersionOne) {
  EXPECT_TRUE(QFile::exists(dir.path() + "/notifications.sqlite"));
  EXPECT_EQ(raw([](SQLite::Database& d) { return d.execAndGet("PRAGMA user_version").getInt(); }), 1);
  const auto columns = raw([](SQLite::Database& d) {
    QStringList out;
    // Of each result row, column 1 is the name, 2 the type, 3 the not-null flag and 5 the place in
    // the primary key. A column is thus written as "server TEXT NOT NULL", and the key as "id
    // INTEGER PK".
    SQLite::Statement q(d, "PRAGMA table_info(notifications)");
    while (q.executeStep()) {
      out << QString::fromStdString(q.getColumn(1).getString() + " " + q.getColumn(2).getString() +
                                    (q.getColumn(3).getInt() ? " NOT NULL" : "") + (q.getColumn(5).getInt() ? " PK" : ""));
    }
    return out;
  });
  // The lists are compared in order, so moving a column fails here just as adding or renaming one
  // does.
  EXPECT_EQ(columns, (QStringList{"id INTEGER PK", "account_id INTEGER NOT NULL", "server TEXT NOT NULL",
                                  "dedupe_key TEXT NOT NULL", "kind TEXT NOT NULL", "symbol TEXT NOT NULL",
                                  "price INTEGER NOT NULL", "digits INTEGER NOT NULL", "volume INTEGER NOT NULL",
                                  "level_bp INTEGER NOT NULL", "count INTEGER NOT NULL",
                                  "position_id INTEGER NOT NULL", "created_us INTEGER NOT NULL",
                                  "read INTEGER NOT NULL"}));
  const auto objects = raw([](SQLite::Database& d) {
    QStringList out;
    SQLite::Statement q(d, "SELECT type || ':' || name FROM sqlite_master ORDER BY name");
    while (q.executeStep()) out << QString::fromStdString(q.getColumn(0).getString());
    return out;
  });
  // The unique constraint's own index and AUTOINCREMENT's counter table only.
  EXPECT_EQ(objects, (QStringList{"table:notifications", "index:sqlite_autoindex_notifications_1",
                                  "table:sqlite_sequence"}));
  // table_info shows neither the UNIQUE constraint nor AUTOINCREMENT, so they are looked for in
  // the stored CREATE text. The match is literal, down to the spaces.
  const std::string sql = raw([](SQLite::Database& d) {
    return d.execAndGet("SELECT sql FROM sqlite_master WHERE name = 'notifications'").getString();
  });
  EXPECT_NE(sql.find("UNIQUE (account_id, server, dedupe_key)"), std::string::npos);
  EXPECT_NE(sql.find("id INTEGER PRIMARY KEY AUTOINCREMENT"), std::string::npos);
}

TEST_F(NotificationsDbTest, OneRowPerKeyAccountAndServer) {
  EXPECT_TRUE(insert(entry("deal:1", 10)));
  // The second insert is dropped rather than replacing the first, which is why the row read below
  // still has created time 10 and not 11.
  EXPECT_FALSE(insert(entry("deal:1", 11)));
  EXPECT_TRUE(insert(entry("deal:1", 12, NotificationKind::fill, 2)));
  EXPECT_TRUE(insert(entry("deal:1", 13, NotificationKind::fill, 1, "wss://b/")));
  const auto rows = load();
  ASSERT_EQ(rows.size(), 1);
  EXPECT_EQ(rows[0].createdUs, 10);
  EXPECT_EQ(rows[0].volume, 10000);
  EXPECT_FALSE(rows[0].read);
  EXPECT_GT(rows[0].id, 0);
  EXPECT_EQ(load(2).size(), 1);
  EXPECT_EQ(load(1, "wss://b/").size(), 1);
}

TEST_F(NotificationsDbTest, TheNewest200StayAndAnOlderEventIsTrimmedAtOnce) {
  // Created times run from 1001 to 1201. The last insert makes one row too many, and deal:1 with
  // the time 1001 goes.
  for (int i = 1; i <= 201; ++i) ASSERT_TRUE(insert(entry(QStringLiteral("deal:%1").arg(i), 1000 + i)));
  // Another account's rows are not counted.
  ASSERT_TRUE(insert(entry("deal:1", 5, NotificationKind::fill, 9)));
  auto rows = load();
  ASSERT_EQ(rows.size(), 200);
  EXPECT_EQ(rows.front().dedupeKey, "deal:201");
  EXPECT_EQ(rows.back().dedupeKey, "deal:2");
  // Newest means by created time, not by insertion: this row comes last but has time 1, so it is
  // written and trimmed again in the same call.
  EXPECT_TRUE(insert(entry("deal:old", 1)));
  rows = load();
  ASSERT_EQ(rows.size(), 200);
  EXPECT_EQ(rows.back().dedupeKey, "deal:2");
  // Its time of 5 is older than all the rows of account 1, so a trim across accounts would have
  // removed it.
  EXPECT_EQ(load(9).size(), 1);
}

TEST_F(NotificationsDbTest, EachUpdateTouchesOnlyItsRows) {
  insert(entry("deal:1", 10));
  insert(entry("alert:5", 11, NotificationKind::alert));
  insert(entry("marginCall:12", 12, NotificationKind::marginCall));
  insert(entry("deal:2", 13, NotificationKind::fill, 2));
  // The result is the number of rows changed: 1 for the fill, 0 once it is closed by the broker,
  // and 0 for an alert, which is no fill.
  EXPECT_EQ(awaitTask(db->markClosedByBroker(1, "wss://a/", "deal:1")), 1);
  EXPECT_EQ(awaitTask(db->markClosedByBroker(1, "wss://a/", "deal:1")), 0);
  EXPECT_EQ(awaitTask(db->markClosedByBroker(1, "wss://a/", "alert:5")), 0);
  // Position 77 holds the broker close, the alert and the margin call: only
  // the fill-kind row without a symbol takes it.
  EXPECT_EQ(awaitTask(db->setFillSymbol(1, "wss://a/", 77, "EURUSD", 5)), 1);
  // The row took EURUSD just before, and a symbol once set is not overwritten.
  EXPECT_EQ(awaitTask(db->setFillSymbol(1, "wss://a/", 77, "GBPUSD", 5)), 0);
  auto rows = load();
  ASSERT_EQ(rows.size(), 3);
  // The oldest row, created at 10, comes last. It kept its new kind when the symbol was set.
  EXPECT_EQ(rows[2].kind, NotificationKind::closedByBroker);
  EXPECT_EQ(rows[2].symbol, "EURUSD");
  EXPECT_EQ(rows[2].digits, 5);
  EXPECT_EQ(rows[1].symbol, "");
  EXPECT_EQ(rows[0].symbol, "");
  awaitTask(db->markAllRead(1, "wss://a/"));
  rows = load();
  EXPECT_TRUE(std::all_of(rows.begin(), rows.end(), [](const NotificationEntry& e) { return e.read; }));
  // Account 2 has an entry on the same server; neither marking as read nor forgetting account 1
  // may touch it.
  EXPECT_FALSE(load(2).front().read);
  awaitTask(db->forgetAccount(1, "wss://a/"));
  EXPECT_TRUE(load().isEmpty());
  EXPECT_EQ(load(2).size(), 1);
}

// Many positions at once (a Snapshot): each fill without a symbol takes its
// own position's, in one job; a row that has one keeps it.
TEST_F(NotificationsDbTest, FillSymbolsForManyPositionsInOneJob) {
  NotificationEntry a = entry("deal:1", 10);
  NotificationEntry b = entry("deal:2", 11);
  b.positionId = 78;
  NotificationEntry c = entry("deal:3", 12);
  c.positionId = 79;
  // Gives deal:3 a symbol before it is stored, so the EURJPY offered for position 79 must be
  // refused.
  c = c.withSymbol("USDJPY", 3);
  for (const auto& e : {a, b, c}) ASSERT_TRUE(insert(e));
  // Only 77 and 78 meet a row without a symbol; 79 already has one and 80 has no row at all, so
  // two rows change.
  std::vector<NotificationsDb::FillSymbol> symbols{{77, "EURUSD", 5}, {78, "GBPUSD", 5}, {79, "EURJPY", 3}, {80, "X", 1}};
  EXPECT_EQ(awaitTask(db->setFillSymbols(1, "wss://a/", symbols)), 2);
  const auto rows = load();
  ASSERT_EQ(rows.size(), 3);
  EXPECT_EQ(rows[2].symbol, "EURUSD");
  EXPECT_EQ(rows[1].symbol, "GBPUSD");
  EXPECT_EQ(rows[0].symbol, "USDJPY");
  // A second run finds no bare rows, and account 2 has no rows to begin with, so both give 0.
  EXPECT_EQ(awaitTask(db->setFillSymbols(1, "wss://a/", symbols)), 0);
  EXPECT_EQ(awaitTask(db->setFillSymbols(2, "wss://a/", symbols)), 0);
}

TEST_F(NotificationsDbTest, ARowOfAnUnknownKindIsLeftOut) {
  insert(entry("deal:1", 10));
  // Planted with plain SQL because entry() takes a NotificationKind and cannot express a kind such
  // as payout. load() has to skip the row and still return the good one.
  raw([](SQLite::Database& d) {
    d.exec("INSERT INTO notifications (account_id, server, dedupe_key, kind, symbol, price, digits, volume, level_bp, "
           "count, position_id, created_us, read) VALUES (1, 'wss://a/', 'x:1', 'payout', '', 0, 0, 0, 0, 0, 0, 20, 7)");
  });
  const auto rows = load();
  ASSERT_EQ(rows.size(), 1);
  EXPECT_EQ(rows[0].dedupeKey, "deal:1");
}

}  // namespace
}  // namespace qk
