// The outbox writer on a real file: order of work, retries in virtual time,
// batches, lost entries and closing.

#include <QCoreApplication>
#include <QMetaObject>
#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <atomic>
#include <functional>

#include "core/clock.h"
#include "core/log.h"
#include "core/storage/sqlite_file.h"
#include "support/app_support_dir.h"
#include "trade/outbox_db.h"
#include "trade/outbox_writer.h"

namespace qk::test {
namespace {

using namespace std::chrono_literals;

// Runs an OutboxWriter on a real SQLite file while its retry delays pass on a virtual clock. The
// tests keep the entries in `current`; changed() gives the writer only a key, and the writer
// fetches the entry through the lookup when it comes to store it. A store updates an existing row,
// so a test makes it fail by leaving out insertRow(), or by locking the file. The usual course is
// put(), changed(), settle(), then advancing the clock and settling again, before looking at
// timers, failed keys, log lines and stored rows.
class OutboxWriterTest : public AppSupportDirTest {
 protected:
  void SetUp() override {
    AppSupportDirTest::SetUp();
    db = OutboxDb::file(QStringLiteral("outbox.sqlite"));
    writer = std::make_shared<OutboxWriter>(
        db,
        [this](const QString& key) -> std::optional<OutboxEntry> {
          // Noted even when the entry is missing, so `looked` shows each attempt of the writer to
          // fetch a key.
          looked << key;
          if (onLookup) onLookup(key);
          // An empty result tells the writer that the entry has left the outbox.
          if (!current.contains(key)) return std::nullopt;
          return current.value(key);
        },
        clock);
  }

  // Changes only `current`, replacing an entry of the same key; neither the file nor the writer
  // hears of it. The reference points into the hash, so do not keep it past the next put().
  OutboxEntry& put(const QString& key, OutboxState state = OutboxState::sending) {
    OutboxEntry e;
    e.key = key;
    e.accountId = 1;
    e.server = QStringLiteral("wss://gateway.test/");
    auto m = std::make_shared<v0::ClientMessage>();
    m->mutable_cancel_order()->set_order_id(3);
    e.command = m;
    e.state = state;
    current.insert(key, e);
    return current[key];
  }

  // Goes to the database directly, past the writer. The row takes the state that `current` holds
  // at this moment.
  void insertRow(const QString& key) { awaitTask(db->insert(current.value(key))); }

  // Reads the file, not `current`; an empty result means that the key has no row.
  std::optional<OutboxState> storedState(const QString& key) {
    for (const auto& e : awaitTask(db->loadAll())) {
      if (e.key == key) return e.state;
    }
    return std::nullopt;
  }

  // Lets the writer's queued steps and the worker's answers run.
  void settle() {
    // Real time passes here but virtual time does not: a waiting retry falls due only through
    // clock.advance().
    waitFor([&] { return writer->isIdle(); }, 2s);
    pump(20);
  }

  LogCapture logs;
  VirtualClock clock;
  std::shared_ptr<OutboxDb> db;
  std::shared_ptr<OutboxWriter> writer;
  QHash<QString, OutboxEntry> current;
  QStringList looked;
  std::function<void(const QString& key)> onLookup;
};

// With no row to update, all four tries fail: at once, then 200, 500 and 1000 ms after the failure
// before, that is at 0, 200, 700 and 1700 ms of virtual time. After the fourth no timer is left,
// and the key waits in failedKeys() for its next change or the next session.
TEST_F(OutboxWriterTest, AFailingStoreIsRetriedAfter200And500MsAnd1sThenRestsUntilTheNextSession) {
  put(QStringLiteral("k"), OutboxState::confirmed);  // no row: every store fails
  writer->changed(QStringLiteral("k"));
  settle();
  for (int64_t delayMs : {200, 500, 1000}) {
    SCOPED_TRACE(delayMs);
    ASSERT_EQ(clock.activeTimers(), 1);
    EXPECT_EQ(clock.nextDeadlineUs() - clock.monotonicUs(), delayMs * 1000);
    // One millisecond short of the delay the timer must still be waiting; the next millisecond
    // fires it.
    clock.advance(std::chrono::milliseconds(delayMs - 1));
    EXPECT_EQ(clock.activeTimers(), 1);
    clock.advance(1ms);
    settle();
  }
  EXPECT_EQ(clock.activeTimers(), 0);
  const QString rest =
      QStringLiteral("outbox: could not store k as confirmed after 4 tries (outbox: no stored entry k to update); it "
                     "stays pending until its next change or the next session");
  // The three earlier failures must not log this line, so exactly one is expected.
  EXPECT_EQ(logs.lines().filter(QStringLiteral("outbox: could not store")), QStringList{rest});
  EXPECT_EQ(writer->failedKeys(), std::vector<QString>{QStringLiteral("k")});
  // A new session tries it again; now its row exists.
  insertRow(QStringLiteral("k"));
  writer->sessionStarted();
  settle();
  EXPECT_EQ(storedState(QStringLiteral("k")), OutboxState::confirmed);
  EXPECT_TRUE(writer->failedKeys().empty());
}

// The writer's connection waits out its busy budget on a stopwatch that
// only its own waits move, so a held lock costs no real time and every wait
// is counted in full.
struct CountedBusyWaits {
  // Atomic because the busy handler adds to it on the file's worker while the test reads it on its
  // own thread.
  std::atomic<int64_t> waitedMs{0};
  // Both callbacks hold `this`, so the object must outlive the handler's time on the connection.
  SqliteBusyHandler handler{kSqliteOutboxBusyTimeoutMs, [this] { return waitedMs.load(); },
                            [this](int ms) { waitedMs += ms; }};
};

// Uses a connection of its own, since SQLite's lock holds up other connections and not the one
// that took it.
struct FileLock {
  explicit FileLock(const QString& path) : db(path.toStdString(), SQLite::OPEN_READWRITE) {
    db.exec("BEGIN EXCLUSIVE");
  }
  ~FileLock() { db.exec("ROLLBACK"); }
  SQLite::Database db;
};

// With two entries the first stores wait separately, 2 waits, and each of the three retries is one
// batch with one wait: 5 waits of 1 s plus 1.7 s of delays make 6.7 s. A batch that fails on the
// lock is therefore not repeated row by row, which would add more waits.
TEST_F(OutboxWriterTest, UnderAHeldLockEachTryWaitsTheBusyBudgetOnce) {
  struct Case {
    int entries;
    int64_t busyWaits;  // first stores, then one per retry batch
    int64_t lineAfterMs;
  };
  // One entry: 4 tries of 1 s with 0.2, 0.5 and 1.0 s between = 5.7 s.
  for (const Case& c : {Case{1, 4, 5700}, Case{2, 5, 6700}}) {
    SCOPED_TRACE(c.entries);
    logs.clear();
    QStringList keys;
    for (int i = 0; i < c.entries; ++i) {
      // The cases share one file, so the keys carry the case's size: k1-0, then k2-0 and k2-1.
      keys << QStringLiteral("k%1-%2").arg(c.entries).arg(i);
      put(keys.back(), OutboxState::confirmed);
      insertRow(keys.back());
    }
    CountedBusyWaits busy;
    // Installed through run(), so that it is set on the connection the writer uses, and on that
    // connection's worker.
    awaitTask(db->sqlite().run([&busy](SQLite::Database& d) { installSqliteBusyHandler(d.getHandle(), &busy.handler); }));
    const int64_t startUs = clock.monotonicUs();
    std::optional<int64_t> lineAtMs;
    auto look = [&] {
      // Adds the virtual delays to the counted waits, as neither clock includes the other. For one
      // entry that is 1700 + 4000 = 5700 ms.
      if (!lineAtMs && logs.lines().filter(QStringLiteral("after 4 tries")).size() == c.entries)
        lineAtMs = (clock.monotonicUs() - startUs) / 1000 + busy.waitedMs.load();
    };
    {
      // Taken after the rows are inserted and held over all four tries; the inserts themselves
      // would otherwise wait on it.
      FileLock lock(db->sqlite().path());
      for (const QString& key : keys) writer->changed(key);
      settle();
      look();
      for (int64_t delayMs : {200, 500, 1000}) {
        ASSERT_EQ(clock.activeTimers(), c.entries);
        clock.advance(std::chrono::milliseconds(delayMs));
        settle();
        look();
      }
    }
    EXPECT_EQ(busy.waitedMs.load(), c.busyWaits * kSqliteOutboxBusyTimeoutMs);
    EXPECT_EQ(lineAtMs, c.lineAfterMs);
    EXPECT_EQ(clock.activeTimers(), 0);
    EXPECT_EQ(writer->failedKeys().size(), size_t(c.entries));
    // `busy` ends with this round of the loop, so the connection must let go of its handler first.
    awaitTask(db->sqlite().run([](SQLite::Database& d) { sqlite3_busy_handler(d.getHandle(), nullptr, nullptr); }));
    // The next session stores them once the lock is gone.
    writer->sessionStarted();
    settle();
    for (const QString& key : keys) EXPECT_EQ(storedState(key), OutboxState::confirmed);
    EXPECT_TRUE(writer->failedKeys().empty());
  }
}

// A new change takes the place of the waiting retry: its timer goes, and the entry is looked up
// and stored once, at once.
TEST_F(OutboxWriterTest, AChangeDuringAPendingRetryStoresTheNewestStateOnce) {
  put(QStringLiteral("k"), OutboxState::routed);
  writer->changed(QStringLiteral("k"));
  settle();
  ASSERT_EQ(clock.activeTimers(), 1);
  // The row goes in as routed, so finding confirmed later shows that the writer updated it.
  insertRow(QStringLiteral("k"));
  put(QStringLiteral("k"), OutboxState::confirmed);
  looked.clear();
  writer->changed(QStringLiteral("k"));
  settle();
  EXPECT_EQ(clock.activeTimers(), 0);
  EXPECT_EQ(looked, QStringList{QStringLiteral("k")});
  EXPECT_EQ(storedState(QStringLiteral("k")), OutboxState::confirmed);
  // Five seconds outlast every retry delay; a timer left over from the first failure would show as
  // a second lookup.
  clock.advance(5s);
  settle();
  EXPECT_EQ(looked.size(), 1);
}

// The batch fails as a whole because `lost` has no row, and its rows are then stored singly, so
// `late` gets through.
TEST_F(OutboxWriterTest, ALostRowInABatchDoesNotKeepTheOthersOffDisk) {
  put(QStringLiteral("lost"), OutboxState::confirmed);
  put(QStringLiteral("late"), OutboxState::confirmed);
  writer->changed(QStringLiteral("lost"));
  writer->changed(QStringLiteral("late"));
  settle();
  ASSERT_EQ(clock.activeTimers(), 2);
  // Both retries fall due together; by then one of the rows exists.
  insertRow(QStringLiteral("late"));
  clock.advance(200ms);
  settle();
  EXPECT_EQ(storedState(QStringLiteral("late")), OutboxState::confirmed);
  EXPECT_EQ(writer->failedKeys(), std::vector<QString>{QStringLiteral("lost")});
  EXPECT_EQ(clock.activeTimers(), 1);
  // The batch and the single store after it count as one try, so the next delay is 500 ms and not
  // already 1000.
  EXPECT_EQ(clock.nextDeadlineUs() - clock.monotonicUs(), 500'000);
}

TEST_F(OutboxWriterTest, RetriesThatFallDueTogetherAreStoredInOneTransaction) {
  put(QStringLiteral("a"), OutboxState::confirmed);
  put(QStringLiteral("b"), OutboxState::rejected);
  writer->changed(QStringLiteral("a"));
  writer->changed(QStringLiteral("b"));
  settle();
  ASSERT_EQ(clock.activeTimers(), 2);
  insertRow(QStringLiteral("a"));
  insertRow(QStringLiteral("b"));
  // Counts the commits of the writer's own connection from here on.
  auto commits = std::make_shared<std::atomic<int>>(0);
  // Set after the two rows are inserted, so that their commits are not counted. The hook belongs
  // to this one connection.
  awaitTask(db->sqlite().run([commits](SQLite::Database& d) {
    sqlite3_commit_hook(
        d.getHandle(),
        [](void* n) {
          ++*static_cast<std::atomic<int>*>(n);
          // Zero lets the commit go ahead; any other value would turn it into a rollback.
          return 0;
        },
        commits.get());
  }));
  clock.advance(200ms);
  settle();
  // Storing the two entries separately would count 2.
  EXPECT_EQ(*commits, 1);
  EXPECT_EQ(storedState(QStringLiteral("a")), OutboxState::confirmed);
  EXPECT_EQ(storedState(QStringLiteral("b")), OutboxState::rejected);
  EXPECT_TRUE(writer->failedKeys().empty());
  // The hook holds a bare pointer to the counter, so it is taken off before the counter can go.
  awaitTask(db->sqlite().run([](SQLite::Database& d) { sqlite3_commit_hook(d.getHandle(), nullptr, nullptr); }));
}

// The retry's lookup finds nothing, so the writer drops the key: no failure is kept and no new
// timer is set, although the row never existed.
TEST_F(OutboxWriterTest, AnEntryThatLeftTheOutboxIsForgottenWithoutAWrite) {
  put(QStringLiteral("k"), OutboxState::confirmed);
  writer->changed(QStringLiteral("k"));
  settle();
  ASSERT_EQ(clock.activeTimers(), 1);
  current.remove(QStringLiteral("k"));
  clock.advance(200ms);
  settle();
  EXPECT_TRUE(writer->failedKeys().empty());
  EXPECT_EQ(clock.activeTimers(), 0);
}

// Both changes are handed over before the insert, yet the insert must finish before either key is
// looked up. The text recorded at that point therefore ends with an empty list, and the two
// lookups follow later.
TEST_F(OutboxWriterTest, InsertsGoBeforeQueuedChanges) {
  put(QStringLiteral("a"), OutboxState::confirmed);
  put(QStringLiteral("b"), OutboxState::confirmed);
  insertRow(QStringLiteral("a"));
  insertRow(QStringLiteral("b"));
  QStringList order;
  looked.clear();
  writer->changed(QStringLiteral("a"));
  writer->changed(QStringLiteral("b"));
  put(QStringLiteral("c"));
  // The coroutine takes its data as parameters, which live in its frame. Captures would be lost
  // with the temporary lambda as soon as it is suspended.
  [](OutboxWriter& w, OutboxEntry e, QStringList& order, QStringList& looked) -> QCoro::Task<void> {
    auto stored = w.insert(e);
    co_await std::move(stored);
    order << QStringLiteral("insert c, after looking up ") + looked.join(QLatin1Char(','));
  }(*writer, current.value(QStringLiteral("c")), order, looked);
  settle();
  ASSERT_TRUE(waitFor([&] { return looked.size() == 2; }));
  EXPECT_EQ(order, QStringList{QStringLiteral("insert c, after looking up ")});
  EXPECT_EQ(storedState(QStringLiteral("c")), OutboxState::sending);
}

// The writer's own statements on the outbox table, and the test's marks,
// in the order they ran on the file's worker.
void logWrites(OutboxDb& db) {
  awaitTask(db.sqlite().run([](SQLite::Database& d) {
    // Temporary tables and triggers exist only on this connection, so the file's own schema stays
    // as it is. The growing `n` keeps the order of the writes.
    d.exec("CREATE TEMP TABLE writes (n INTEGER PRIMARY KEY, what TEXT)");
    d.exec("CREATE TEMP TRIGGER inserted AFTER INSERT ON main.outbox BEGIN "
           "INSERT INTO writes (what) VALUES ('insert ' || new.key); END");
    // Fires for each row changed, so an update that finds no row leaves no mark. A transaction
    // that is rolled back takes its marks with it.
    d.exec("CREATE TEMP TRIGGER updated AFTER UPDATE ON main.outbox BEGIN "
           "INSERT INTO writes (what) VALUES ('update ' || new.key); END");
  }));
}

// Runs as a job on the same worker as the writer's statements, so its row falls into place among
// them. The text is copied into the job, which may run after the call has returned.
QCoro::Task<void> mark(OutboxDb& db, std::string what) {
  return db.sqlite().run([what](SQLite::Database& d) {
    SQLite::Statement q(d, "INSERT INTO writes (what) VALUES (?)");
    q.bind(1, what);
    q.exec();
  });
}

QStringList writesOf(OutboxDb& db) {
  return awaitTask(db.sqlite().run([](SQLite::Database& d) {
    QStringList out;
    SQLite::Statement q(d, "SELECT what FROM writes ORDER BY n");
    while (q.executeStep()) out << QString::fromStdString(q.getColumn(0).getString());
    return out;
  }));
}

// The store of a new order does not wait for the events queued before it.
TEST_F(OutboxWriterTest, AnInsertReachesTheFileBeforeEventsAlreadyQueued) {
  logWrites(*db);
  put(QStringLiteral("n"));
  // Posted first, but it can run only when the event loop turns. The insert below must have handed
  // its work to the file's worker by then, within the call itself.
  QMetaObject::invokeMethod(
      QCoreApplication::instance(), [this] { mark(*db, "an event queued before the press"); },
      Qt::QueuedConnection);
  auto stored = writer->insert(current.value(QStringLiteral("n")));
  awaitTask(std::move(stored));
  settle();
  EXPECT_EQ(writesOf(*db), (QStringList{QStringLiteral("insert n"), QStringLiteral("an event queued before the press")}));
}

// A batch that failed stores its rows one by one; a new order that comes
// meanwhile waits for no more than the row being stored.
TEST_F(OutboxWriterTest, AnInsertGoesBetweenTheRowsOfABatchStoredOneByOne) {
  const QStringList later = {QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("z")};
  put(QStringLiteral("lost"), OutboxState::confirmed);
  for (const QString& key : later) put(key, OutboxState::confirmed);
  for (const QString& key : later) writer->changed(key);
  // With no row of its own, this entry is the one that makes the batch of four fail.
  writer->changed(QStringLiteral("lost"));
  settle();
  ASSERT_EQ(clock.activeTimers(), 4);
  for (const QString& key : later) insertRow(key);
  // Started after the three inserts above, so that the log shows only what follows.
  logWrites(*db);
  // The new order arrives while the batch is being made.
  put(QStringLiteral("n"));
  bool stored = false;
  onLookup = [&](const QString& key) {
    if (key != QStringLiteral("lost")) return;
    onLookup = nullptr;
    [](OutboxWriter& w, OutboxEntry e, bool& stored) -> QCoro::Task<void> {
      auto inserting = w.insert(e);
      co_await std::move(inserting);
      stored = true;
    }(*writer, current.value(QStringLiteral("n")), stored);
  };
  clock.advance(200ms);
  settle();
  ASSERT_TRUE(waitFor([&] { return stored; }));
  const QStringList writes = writesOf(*db);
  // The batch's one transaction went back whole; then the insert, then the
  // rows one by one (the lost one has nothing to update).
  EXPECT_EQ(writes, (QStringList{QStringLiteral("insert n"), QStringLiteral("update x"), QStringLiteral("update y"),
                                 QStringLiteral("update z")}));
  EXPECT_EQ(writer->failedKeys(), std::vector<QString>{QStringLiteral("lost")});
  for (const QString& key : later) EXPECT_EQ(storedState(key), OutboxState::confirmed);
}

// Closing stops both timers and logs each store still waiting, with the state the lookup gives at
// that moment; for `gone`, no longer in `current`, that is null. Later changes and sessions must
// not even cause a lookup, while an insert still reaches the file.
TEST_F(OutboxWriterTest, AfterCloseChangesAreRefusedAndWaitingStoresAreLoggedOnce) {
  put(QStringLiteral("k"), OutboxState::confirmed);
  put(QStringLiteral("gone"), OutboxState::confirmed);
  writer->changed(QStringLiteral("k"));
  writer->changed(QStringLiteral("gone"));
  settle();
  ASSERT_EQ(clock.activeTimers(), 2);
  current.remove(QStringLiteral("gone"));
  writer->close();
  EXPECT_EQ(clock.activeTimers(), 0);
  EXPECT_TRUE(logs.contains(QStringLiteral(
      "outbox: closed before k could be stored as confirmed; a stored `sending` is read as `unknown` at the next start")));
  EXPECT_TRUE(logs.contains(QStringLiteral(
      "outbox: closed before gone could be stored as null; a stored `sending` is read as `unknown` at the next start")));
  looked.clear();
  writer->changed(QStringLiteral("k"));
  writer->sessionStarted();
  settle();
  EXPECT_TRUE(looked.isEmpty());
  // An insert is still taken.
  put(QStringLiteral("n"));
  awaitTask(writer->insert(current.value(QStringLiteral("n"))));
  EXPECT_EQ(storedState(QStringLiteral("n")), OutboxState::sending);
}

// Runs of spaces, tabs and line breaks become one space, and those at the ends go. A text of
// exactly 160 characters stays whole; one of 200 keeps its first 160 and gets three dots on top,
// 163 in all.
TEST(OutboxWriterText, ErrorsAreLoggedOnOneLineOfAtMost160Characters) {
  const auto error = [](const std::string& text) { return std::make_exception_ptr(std::runtime_error(text)); };
  EXPECT_EQ(OutboxWriter::oneLine(error("  disk\n\tfull   now ")), QStringLiteral("disk full now"));
  const QString cut = OutboxWriter::oneLine(error(std::string(200, 'x')));
  EXPECT_EQ(cut, QString(160, QLatin1Char('x')) + QStringLiteral("..."));
  EXPECT_EQ(OutboxWriter::oneLine(error(std::string(160, 'y'))), QString(160, QLatin1Char('y')));
}

}  // namespace
}  // namespace qk::test
