// outbox.sqlite: its schema and upgrades, the row codec and the statements.

#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>

#include "support/app_support_dir.h"
#include "trade/outbox_db.h"

namespace qk::test {
namespace {

// Checks OutboxDb on a real SQLite file in the test's own folder. Entries go in through insert,
// save and saveAll and are read back with loadAll; raw SQL run through db->sqlite() inspects the
// file or puts in values that the codec would not write. The upgrade test first builds its file by
// hand, over a separate connection that is closed before OutboxDb opens the same path.
class OutboxDbTest : public AppSupportDirTest {
 protected:
  QString path() const { return dir.filePath(QStringLiteral("outbox.sqlite")); }

  // The smallest entry that can be stored: no report, result or error, so a test can see that
  // these come back absent. The key is also written into the command, as in a submitted one.
  static OutboxEntry entry(const QString& key, int64_t createdUs = 100) {
    OutboxEntry e;
    e.key = key;
    e.accountId = 42;
    e.server = QStringLiteral("wss://gateway.test/");
    auto m = std::make_shared<v0::ClientMessage>();
    m->mutable_close_position()->set_client_order_id(key.toStdString());
    m->mutable_close_position()->set_position_id(9);
    e.command = m;
    e.state = OutboxState::sending;
    e.createdUs = createdUs;
    return e;
  }

  // The file as an older version of the program left it.
  void writeOldFile(int version) {
    SQLite::Database raw(path().toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    std::string create =
        "CREATE TABLE outbox (key TEXT NOT NULL PRIMARY KEY, command BLOB NOT NULL, state TEXT NOT NULL, "
        "created_us INTEGER NOT NULL, resent INTEGER NOT NULL, report BLOB, error_code INTEGER";
    // Each version adds to the one before: version 1 has seven columns, version 4 has ten. The
    // added NOT NULL columns have defaults, which the insert below relies on, as it names neither
    // of them.
    if (version >= 2) create += ", account_id INTEGER NOT NULL DEFAULT -1";
    if (version >= 3) create += ", result BLOB";
    if (version >= 4) create += ", server TEXT NOT NULL DEFAULT ''";
    raw.exec(create + ")");
    v0::ClientMessage m;
    m.mutable_new_order()->set_symbol("EURUSD");
    std::string bytes;
    m.SerializeToString(&bytes);
    SQLite::Statement q(raw, "INSERT INTO outbox (key, command, state, created_us, resent) VALUES (?, ?, ?, ?, 0)");
    q.bind(1, "k-old");
    q.bind(2, bytes.data(), int(bytes.size()));
    q.bind(3, "unknown");
    q.bind(4, int64_t(5));
    q.exec();
    raw.exec("PRAGMA user_version = " + std::to_string(version));
  }

  static std::vector<std::string> columnsOf(SQLite::Database& d) {
    std::vector<std::string> names;
    SQLite::Statement q(d, "PRAGMA table_info(outbox)");
    while (q.executeStep()) names.push_back(q.getColumn("name").getString());
    return names;
  }
};

TEST_F(OutboxDbTest, ANewFileHasTheTableExactlyAtVersionFiveWithFullSync) {
  auto db = OutboxDb::file(path());
  // The questions run on OutboxDb's own connection because synchronous is a setting of the
  // connection and is not kept in the file; a second connection would report its own value.
  const auto facts = awaitTask(db->sqlite().run([](SQLite::Database& d) {
    return std::make_tuple(d.execAndGet("SELECT sql FROM sqlite_master WHERE name = 'outbox'").getString(),
                           d.execAndGet("PRAGMA user_version").getInt(), d.execAndGet("PRAGMA synchronous").getInt(),
                           d.execAndGet("SELECT count(*) FROM sqlite_master").getInt(),
                           d.execAndGet("PRAGMA journal_mode").getString());
  }));
  // SQLite keeps the text of CREATE TABLE as written, so even a change of spacing in the schema
  // fails this comparison.
  const std::string expected =
      "CREATE TABLE outbox (\n  key TEXT NOT NULL PRIMARY KEY,\n  account_id INTEGER NOT NULL,\n"
      "  command BLOB NOT NULL,\n  state TEXT NOT NULL,\n  created_us INTEGER NOT NULL,\n"
      "  resent INTEGER NOT NULL,\n  report BLOB,\n  error_code INTEGER,\n  result BLOB,\n"
      "  server TEXT NOT NULL,\n  error_message TEXT\n)";
  EXPECT_EQ(std::get<0>(facts), expected);
  EXPECT_EQ(std::get<1>(facts), 5);
  EXPECT_EQ(std::get<2>(facts), 2);  // FULL: a stored insert survives a power cut
  EXPECT_EQ(std::get<3>(facts), 2);  // the table and its primary key index
  EXPECT_EQ(std::get<4>(facts), "wal");  // one sync of the log per commit
  EXPECT_EQ(db->sqlite().busyTimeoutMs(), 1000);
}

TEST_F(OutboxDbTest, OlderFilesGainTheMissingColumnsAndKeepTheirRows) {
  // Version 1 needs every added column, version 4 only error_message.
  for (int version : {1, 4}) {
    SCOPED_TRACE(version);
    // The second round would otherwise fail at CREATE TABLE, as the table from the first is still
    // there. The close() at the end of a round lets go of the file before it is removed.
    QFile::remove(path());
    writeOldFile(version);
    auto db = OutboxDb::file(path());
    const auto rows = awaitTask(db->loadAll());
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].key, QStringLiteral("k-old"));
    // The row was written without an account, so it reads as -1.
    EXPECT_EQ(rows[0].accountId, -1);
    EXPECT_EQ(rows[0].server, QString());
    EXPECT_EQ(rows[0].state, OutboxState::unknown);
    EXPECT_FALSE(rows[0].errorMessage);
    const auto columns = awaitTask(db->sqlite().run([](SQLite::Database& d) {
      return std::make_pair(columnsOf(d), d.execAndGet("PRAGMA user_version").getInt());
    }));
    EXPECT_EQ(columns.second, 5);
    // Added columns land at the end, so account_id is eighth here but second in a new file.
    // Statements therefore have to name their columns and not count on positions.
    const std::vector<std::string> v1Order = {"key",        "command",    "state",  "created_us", "resent", "report",
                                              "error_code", "account_id", "result", "server",     "error_message"};
    EXPECT_EQ(columns.first, v1Order);
    awaitTask(db->close());
  }
}

// Inserted as b, a, 0 and read back as a, b, 0. The first two share time 7 and are ordered by key;
// "0" would sort before both as text but comes last, because its time is 9.
TEST_F(OutboxDbTest, RowsComeBackAsTheyWereStoredOldestFirstTiesByKey) {
  auto db = OutboxDb::file(path());
  OutboxEntry full = entry(QStringLiteral("b"), 7);
  full.resent = true;
  full.state = OutboxState::rejected;
  auto report = std::make_shared<v0::ExecutionReport>();
  report->set_order_id(5);
  report->set_status(v0::ORDER_STATUS_REJECTED);
  full.report = report;
  auto result = std::make_shared<v0::RequestResult>();
  result->set_ok(false);
  full.result = result;
  full.errorCode = v0::ERROR_CODE_RATE_LIMITED;
  full.errorMessage = QStringLiteral("slow down");
  awaitTask(db->insert(full));
  awaitTask(db->insert(entry(QStringLiteral("a"), 7)));
  awaitTask(db->insert(entry(QStringLiteral("0"), 9)));
  const auto rows = awaitTask(db->loadAll());
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].key, QStringLiteral("a"));
  EXPECT_EQ(rows[1].key, QStringLiteral("b"));
  EXPECT_EQ(rows[2].key, QStringLiteral("0"));
  const OutboxEntry& b = rows[1];
  EXPECT_EQ(b.accountId, 42);
  EXPECT_EQ(b.server, full.server);
  EXPECT_EQ(b.command->SerializeAsString(), full.command->SerializeAsString());
  EXPECT_EQ(b.state, OutboxState::rejected);
  EXPECT_TRUE(b.resent);
  EXPECT_EQ(b.report->order_id(), 5u);
  EXPECT_FALSE(b.result->ok());
  EXPECT_EQ(b.errorCode, v0::ERROR_CODE_RATE_LIMITED);
  EXPECT_EQ(b.errorMessage, QStringLiteral("slow down"));
  // Fields that were not set come back as absent, not as empty messages or a zero code.
  EXPECT_FALSE(rows[0].report);
  EXPECT_FALSE(rows[0].errorCode);
}

TEST_F(OutboxDbTest, ErrorCodesThatNameNoCodeReadAsNone) {
  auto db = OutboxDb::file(path());
  awaitTask(db->insert(entry(QStringLiteral("k"))));
  // 13 lies below the valid code 14, so a simple upper limit would let it through; the reader has
  // to know which numbers name a code.
  for (int code : {13, 15, -1}) {
    awaitTask(db->sqlite().run([code](SQLite::Database& d) {
      SQLite::Statement q(d, "UPDATE outbox SET error_code = ?");
      q.bind(1, code);
      q.exec();
    }));
    EXPECT_FALSE(awaitTask(db->loadAll()).front().errorCode) << code;
  }
  awaitTask(db->sqlite().run([](SQLite::Database& d) { d.exec("UPDATE outbox SET error_code = 14"); }));
  EXPECT_EQ(awaitTask(db->loadAll()).front().errorCode, v0::ERROR_CODE_NOT_ALLOWED);
}

TEST_F(OutboxDbTest, UpdatesOfAMissingRowFailAndABatchIsAllOrNothing) {
  auto db = OutboxDb::file(path());
  OutboxEntry stored = entry(QStringLiteral("here"));
  awaitTask(db->insert(stored));
  try {
    // Saving only updates: a key without a row is an error that names the key, not a silent
    // insert.
    awaitTask(db->save(entry(QStringLiteral("gone"))));
    FAIL();
  } catch (const OutboxStateError& e) {
    EXPECT_STREQ(e.what(), "outbox: no stored entry gone to update");
  }
  stored.state = OutboxState::confirmed;
  // The existing row comes first in the batch, so its change could already be made when the
  // missing one fails. The state still reads sending afterwards, which shows that the whole batch
  // was rolled back.
  EXPECT_THROW(awaitTask(db->saveAll({stored, entry(QStringLiteral("gone"))})), OutboxStateError);
  EXPECT_EQ(awaitTask(db->loadAll()).front().state, OutboxState::sending);
  awaitTask(db->saveAll({stored}));
  EXPECT_EQ(awaitTask(db->loadAll()).front().state, OutboxState::confirmed);
}

// Each entry tests one condition. a goes by key, and the unknown key beside it is no error; b
// matches both account and gateway; c has the same account on another gateway and d another
// account on the same gateway, so both stay.
TEST_F(OutboxDbTest, DeletesByKeyAndByAccountOfAGateway) {
  auto db = OutboxDb::file(path());
  OutboxEntry a = entry(QStringLiteral("a"));
  OutboxEntry b = entry(QStringLiteral("b"));
  OutboxEntry c = entry(QStringLiteral("c"));
  c.server = QStringLiteral("wss://other/");
  OutboxEntry d = entry(QStringLiteral("d"));
  d.accountId = 43;
  for (const auto& e : {a, b, c, d}) awaitTask(db->insert(e));
  awaitTask(db->deleteKeys({QStringLiteral("a"), QStringLiteral("missing")}));
  awaitTask(db->forgetAccount(42, QStringLiteral("wss://gateway.test/")));
  std::vector<QString> left;
  for (const auto& e : awaitTask(db->loadAll())) left.push_back(e.key);
  EXPECT_EQ(left, (std::vector<QString>{QStringLiteral("c"), QStringLiteral("d")}));
}

TEST_F(OutboxDbTest, AnUndecodableRowFailsTheWholeLoad) {
  auto db = OutboxDb::file(path());
  awaitTask(db->insert(entry(QStringLiteral("k"))));
  // Overwrites the report with bytes that do not parse as a message. The load must throw and not
  // skip the row, since a skipped row would make an order vanish unnoticed.
  awaitTask(db->sqlite().run([](SQLite::Database& d) { d.exec("UPDATE outbox SET report = x'ffffffff'"); }));
  EXPECT_THROW(awaitTask(db->loadAll()), std::runtime_error);
}

}  // namespace
}  // namespace qk::test
