/*
 * Runs SqliteFile against real database files in a temporary support directory: threads, job
 * order, migrations, closing, the write-ahead log, damaged or read-only files and locks held by
 * other connections. A file queues its jobs for one worker thread, opens on the first job and
 * applies missing migrations before that job runs. Results and errors come back through the event
 * loop, so a test has to await a task or pump events to see them. The busy handler that limits
 * waiting for a lock is tested last, on a simulated clock, so those tests take no real time.
 */
#include "support/app_support_dir.h"
#include "support/await_task.h"
#include "core/platform/app_folders.h"
#include "core/storage/sqlite_file.h"
#include "support/qt_wait.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <SQLiteCpp/SQLiteCpp.h>
#include <atomic>
#include <functional>
#include <set>
#include <sqlite3.h>
#include <thread>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace qk {
namespace {

class SqliteFileTest : public test::AppSupportDirTest {
 protected:

  // Returns the task without awaiting it, so a caller may either wait for the table or just queue
  // its creation ahead of other jobs. IF NOT EXISTS makes repeated calls harmless.
  static QCoro::Task<void> createTable(SqliteFile& file) {
    return file.run([](SQLite::Database& db) {
      db.exec("CREATE TABLE IF NOT EXISTS t (id INTEGER PRIMARY KEY, v INTEGER)");
    });
  }

};

TEST_F(SqliteFileTest, EachFileRunsOnItsOwnWorkerAndResultsComeBackOnTheUiThread) {
  std::vector<std::shared_ptr<SqliteFile>> files;
  for (const char* name : {"a.sqlite", "b.sqlite", "c.sqlite"}) files.push_back(openSqliteFile(name));

  const auto ui = std::this_thread::get_id();
  // Thread ids may be reused once a thread has ended. The three files stay alive in the vector, so
  // three different ids here do mean three workers at the same time.
  std::set<std::thread::id> workers;
  for (auto& file : files) {
    auto threadOf = [](SQLite::Database&) { return std::this_thread::get_id(); };
    const auto first = test::awaitTask(file->run(threadOf));
    const auto second = test::awaitTask(file->run(threadOf));
    EXPECT_EQ(first, second) << "one file, one worker";
    EXPECT_NE(first, ui);
    workers.insert(first);
  }
  EXPECT_EQ(workers.size(), 3u);

  // The result arrives later, on the UI thread, never inside run().
  bool delivered = false;
  std::thread::id deliveredOn;
  files[0]->run([](SQLite::Database&) { return 1; }).then([&](int) {
    delivered = true;
    deliveredOn = std::this_thread::get_id();
  });
  // No event has been processed since the call, so a result seen here would have been delivered
  // from inside run() or from another thread.
  EXPECT_FALSE(delivered);
  ASSERT_TRUE(test::waitFor([&] { return delivered; }));
  EXPECT_EQ(deliveredOn, ui);
}

TEST_F(SqliteFileTest, OpensInTheSupportDirectoryOnFirstUse) {
  auto file = openSqliteFile("nested/first_use.sqlite");
  const QString expected = dir.filePath("nested/first_use.sqlite");
  EXPECT_EQ(file->path(), expected);
  EXPECT_EQ(file->busyTimeoutMs(), kSqliteDefaultBusyTimeoutMs);
  // Gives a worker that opened its file too early the time to create it before the check.
  test::pump(20);
  EXPECT_FALSE(QFileInfo::exists(expected)) << "nothing is opened before the first job";
  // The folder "nested" is not made by the test, so the first job has to create it along with the
  // file.
  test::awaitTask(createTable(*file));
  EXPECT_TRUE(QFileInfo::exists(expected));
}

TEST_F(SqliteFileTest, JobsRunInTheOrderTheyWereQueued) {
  auto file = openSqliteFile("order.sqlite");
  // Dropping the task does not cancel the job. The inserts below rely on this table, so they would
  // fail if the order were not kept.
  createTable(*file);  // queued first, not awaited
  std::vector<QCoro::Task<void>> writes;
  for (int i = 0; i < 50; ++i) {
    writes.push_back(file->run([i](SQLite::Database& db) {
      SQLite::Statement insert(db, "INSERT INTO t (v) VALUES (?)");
      insert.bind(1, i);
      insert.exec();
    }));
  }
  // Only this last job is awaited. Since jobs run in queue order, its result also proves that the
  // 50 inserts before it are done.
  const auto values = test::awaitTask(file->run([](SQLite::Database& db) {
    std::vector<int> out;
    // Rowids grow with each insert, so ordering by id gives back the order in which the rows were
    // written.
    SQLite::Statement select(db, "SELECT v FROM t ORDER BY id");
    while (select.executeStep()) out.push_back(select.getColumn(0).getInt());
    return out;
  }));
  ASSERT_EQ(values.size(), 50u);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(values[size_t(i)], i);
}

TEST_F(SqliteFileTest, MigrationsStepUserVersionAndRunOnlyOnce) {
  // The steps count on the worker thread and the test reads on its own, hence atomics. The steps
  // hold a reference to this array, so it is declared before the files that run them.
  std::atomic<int> ran[3] = {0, 0, 0};
  auto step = [&](int i, std::string sql) {
    return [&ran, i, sql](SQLite::Database& db) {
      ++ran[i];
      db.exec(sql);
    };
  };
  const std::vector<SqliteMigration> two = {step(0, "CREATE TABLE a (x INTEGER)"),
                                            step(1, "ALTER TABLE a ADD COLUMN y TEXT")};
  auto userVersion = [](SQLite::Database& db) {
    return db.execAndGet("PRAGMA user_version").getInt();
  };
  {
    auto file = openSqliteFile("schema.sqlite", kSqliteDefaultBusyTimeoutMs, two);
    EXPECT_EQ(test::awaitTask(file->run(userVersion)), 2);
    // The close is awaited so that the first connection is gone before the same path is opened
    // again with a longer list.
    test::awaitTask(file->close());
  }
  auto three = two;
  // The user version is the number of steps already applied, so new steps belong at the end of the
  // list. With version 2 stored, the steps at index 0 and 1 are skipped and only index 2 runs,
  // which brings the version to 3.
  three.push_back(step(2, "CREATE TABLE b (z INTEGER)"));
  auto file = openSqliteFile("schema.sqlite", kSqliteDefaultBusyTimeoutMs, three);
  EXPECT_EQ(test::awaitTask(file->run(userVersion)), 3);
  EXPECT_EQ(ran[0], 1);
  EXPECT_EQ(ran[1], 1);
  EXPECT_EQ(ran[2], 1);
}

TEST_F(SqliteFileTest, AFailingMigrationFailsTheJobAndIsRetriedByTheNext) {
  std::atomic<int> attempts = 0;
  const std::vector<SqliteMigration> steps = {
      [](SQLite::Database& db) { db.exec("CREATE TABLE a (x INTEGER)"); },
      [&attempts](SQLite::Database& db) {
        // Without IF NOT EXISTS this statement works on the second attempt only if the first
        // attempt's table was rolled back with its step.
        db.exec("CREATE TABLE b (x INTEGER)");
        if (++attempts == 1) throw std::runtime_error("disk hiccup");
      }};
  auto file = openSqliteFile("retry.sqlite", kSqliteDefaultBusyTimeoutMs, steps);
  auto userVersion = [](SQLite::Database& db) {
    return db.execAndGet("PRAGMA user_version").getInt();
  };
  // The job itself is sound and never gets to run; its caller receives the error of the migration
  // that had to come first.
  EXPECT_THROW(test::awaitTask(file->run(userVersion)), std::runtime_error);
  // The failed step rolled back, so it can run again from version 1.
  EXPECT_EQ(test::awaitTask(file->run(userVersion)), 2);
  // The first step is not repeated, since its version 1 was already stored: its plain CREATE TABLE
  // would fail on a table that exists.
  EXPECT_EQ(attempts, 2);
}

TEST_F(SqliteFileTest, AJobsErrorReachesItsCallerAndTheFileGoesOn) {
  auto file = openSqliteFile("errors.sqlite");
  try {
    test::awaitTask(file->run([](SQLite::Database& db) { db.exec("INSERT INTO missing VALUES (1)"); }));
    FAIL() << "expected an error";
  } catch (const SQLite::Exception& e) {
    // The exception crosses from the worker with its type and SQLite code intact, so callers can
    // tell one kind of failure from another.
    EXPECT_EQ(e.getErrorCode(), SQLITE_ERROR);
  }
  // The same object takes further jobs after an error; nothing has to be reopened.
  test::awaitTask(createTable(*file));
  EXPECT_EQ(test::awaitTask(file->run([](SQLite::Database& db) {
              return db.execAndGet("SELECT count(*) FROM t").getInt();
            })),
            0);
}

TEST_F(SqliteFileTest, AClosedFileRefusesJobsAndLeavesTheRegistry) {
  // The registry covers the whole process, so the counts below are compared with this start value
  // rather than with fixed numbers.
  const int before = openSqliteFileCount();
  auto kept = openSqliteFile("kept.sqlite");
  auto closed = openSqliteFile("closed.sqlite");
  auto dropped = openSqliteFile("dropped.sqlite");
  EXPECT_EQ(openSqliteFileCount(), before + 3);
  test::awaitTask(createTable(*closed));

  // Jobs queued before the close still run.
  auto queued = closed->run([](SQLite::Database& db) { db.exec("INSERT INTO t (v) VALUES (7)"); });
  auto closing = closed->close();
  // Closing takes effect for new jobs at once, even while the insert queued before it may still be
  // waiting for its turn.
  EXPECT_FALSE(closed->isOpen());
  test::awaitTask(std::move(queued));
  test::awaitTask(std::move(closing));
  EXPECT_THROW(test::awaitTask(closed->run([](SQLite::Database&) { return 0; })), SqliteFileClosed);

  dropped.reset();  // the owner let go: its worker ends too
  // Of the three files only "kept" remains in the count. The closed one has left although its
  // handle is still held here, and the dropped one leaves a little later, when its worker is done,
  // hence the wait.
  ASSERT_TRUE(test::waitFor([&] { return openSqliteFileCount() == before + 1; }));
  EXPECT_TRUE(kept->isOpen());

  // A separate plain connection reads the row, which shows that the insert queued before the close
  // reached the disk.
  SQLite::Database check(dir.filePath("closed.sqlite").toStdString());
  EXPECT_EQ(check.execAndGet("SELECT v FROM t").getInt(), 7);
}

// A file that cannot be opened gives an empty array, the same as an empty file.
QByteArray fileBytes(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Bytes 18 and 19 of a database's header: 1 for a rollback journal, 2 for
// a write-ahead log.
int headerFormat(const QString& path) {
  const QByteArray head = fileBytes(path).left(20);
  // Gives -1 when the file is shorter than 20 bytes, or missing, and when the two bytes differ.
  // The size is tested first so that no byte is read past the end.
  return head.size() == 20 && head[18] == head[19] ? int(head[18]) : -1;
}

TEST_F(SqliteFileTest, WhileOpenEachCommitGoesToASyncedLogAndAtRestTheFileStandsAlone) {
  auto file = openSqliteFile("logged.sqlite");
  const QString path = dir.filePath("logged.sqlite");
  test::awaitTask(createTable(*file));
  const auto modes = test::awaitTask(file->run([](SQLite::Database& db) {
    db.exec("INSERT INTO t (v) VALUES (5)");
    // Both settings are asked on the worker's own connection, because synchronous belongs to a
    // connection and is not stored in the file.
    return std::make_pair(db.execAndGet("PRAGMA journal_mode").getString(),
                          db.execAndGet("PRAGMA synchronous").getInt());
  }));
  EXPECT_EQ(modes.first, "wal");
  EXPECT_EQ(modes.second, 2) << "FULL: the log is synced at every commit";
  EXPECT_GT(QFileInfo(path + "-wal").size(), 0) << "the commit sits in the log";

  test::awaitTask(file->close());
  // Closed: everything is in the file itself, which is back in the rollback
  // form, so it reads without side files (in a read-only folder too).
  EXPECT_FALSE(QFileInfo::exists(path + "-wal"));
  EXPECT_FALSE(QFileInfo::exists(path + "-shm"));
  // A file left in the write-ahead form would need its side files again for the next reader, so
  // closing has to switch the header back as well as empty the log.
  EXPECT_EQ(headerFormat(path), 1);
  SQLite::Database check(path.toStdString(), SQLite::OPEN_READONLY);
  EXPECT_EQ(check.execAndGet("SELECT v FROM t").getInt(), 5);
}

// A backup that takes the file without its log while the program runs.
TEST_F(SqliteFileTest, AfterAPauseTheFileAloneHoldsWhatWasStored) {
  auto file = openSqliteFile("copied.sqlite");
  test::awaitTask(createTable(*file));
  test::awaitTask(file->run([](SQLite::Database& db) { db.exec("INSERT INTO t (v) VALUES (9)"); }));
  const QString copy = dir.filePath("copy.sqlite");
  // Copies the database file alone, without its log, and counts the rows found there. The old copy
  // is removed first because QFile::copy does not overwrite. A failed copy or a table not there
  // yet gives -1, so the caller can simply try again.
  auto rowsInCopy = [&] {
    QFile::remove(copy);
    if (!QFile::copy(dir.filePath("copied.sqlite"), copy)) return -1;
    try {
      SQLite::Database db(copy.toStdString(), SQLite::OPEN_READONLY);
      return db.execAndGet("SELECT count(*) FROM t").getInt();
    } catch (const SQLite::Exception&) {
      return -1;
    }
  };
  // The file is never closed here, so the row can reach the copy only if the log is written back
  // into the main file while the program runs.
  EXPECT_TRUE(test::waitFor([&] { return rowsInCopy() == 1; }, 5s));
  EXPECT_TRUE(file->isOpen());
}

TEST_F(SqliteFileTest, AFileThatIsNoDatabaseFailsItsJobsAndIsLeftAsItWas) {
  const QString path = dir.filePath("not_a_db.sqlite");
  const QByteArray bytes("not a database, and it holds the user's data");
  {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  }
  auto file = openSqliteFile("not_a_db.sqlite");
  // The second round shows that a failed opening is neither remembered as success nor followed by
  // replacing the file: each job fails with the same code.
  for (int attempt = 0; attempt < 2; ++attempt) {
    try {
      test::awaitTask(createTable(*file));
      FAIL() << "expected an error";
    } catch (const SQLite::Exception& e) {
      EXPECT_EQ(e.getErrorCode(), SQLITE_NOTADB);
    }
  }
  test::awaitTask(file->close());
  EXPECT_EQ(fileBytes(path), bytes);
  // The pattern also matches side files such as a log or journal, and any renamed copy, so none of
  // these may have been left behind.
  EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("not_a_db.sqlite*")}, QDir::Files),
            QStringList{QStringLiteral("not_a_db.sqlite")});
}

// Makes a file or folder read-only for this process: permissions for a
// plain user, the immutable flag for root (whom permissions do not stop).
class ReadOnly {
 public:
  explicit ReadOnly(QString path) : _path(std::move(path)) { _on = set(true); }
  // Undone only if it was applied. A folder left read-only could not be emptied when the temporary
  // directory is removed.
  ~ReadOnly() {
    if (_on) set(false);
  }
  bool on() const { return _on; }

 private:
  // Returns whether the change was made. Going back sets the usual modes 0755 or 0644, not the
  // ones found before.
  bool set(bool readOnly) {
    const QByteArray name = QFile::encodeName(_path);
    const bool folder = QFileInfo(_path).isDir();
    // A read-only folder keeps its execute bits (0555), since without them the files inside could
    // not be reached at all.
    if (::geteuid() != 0) return ::chmod(name.constData(), readOnly ? (folder ? 0555 : 0444) : (folder ? 0755 : 0644)) == 0;
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK);
    if (fd < 0) return false;
    int flags = 0;
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    // The current flags are read first and only the immutable bit is changed, so other attributes
    // of the file survive. If reading them failed, nothing is written back.
    flags = readOnly ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    ok = ok && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    ::close(fd);
    return ok;
  }

  QString _path;
  bool _on = false;
};

// As with a rollback journal: what is there reads, every write fails, and
// nothing new appears beside the file.
TEST_F(SqliteFileTest, AReadOnlyFileOrFolderStillReadsAndRefusesWrites) {
  // In the folder round the database file itself stays writable, but no journal or log can be
  // created beside it, which is enough to make a write fail.
  for (const bool wholeFolder : {false, true}) {
    SCOPED_TRACE(wholeFolder ? "folder" : "file");
    const QString name = QStringLiteral("%1/kept.sqlite").arg(wholeFolder ? "folder" : "file");
    const QString path = dir.filePath(name);
    {
      auto file = openSqliteFile(name);
      test::awaitTask(createTable(*file));
      test::awaitTask(file->run([](SQLite::Database& db) { db.exec("INSERT INTO t (v) VALUES (3)"); }));
      // The file must be closed before it is made read-only, so that it rests in its rollback form
      // with no side files, as the last check expects.
      test::awaitTask(file->close());
    }
    // Declared before the file handle, so it is destroyed after it, and the permissions come back
    // at the end of each round.
    ReadOnly readOnly(wholeFolder ? QFileInfo(path).absolutePath() : path);
    if (!readOnly.on()) GTEST_SKIP() << "this file system cannot make a file read-only here";
    auto file = openSqliteFile(name);
    EXPECT_EQ(test::awaitTask(file->run([](SQLite::Database& db) {
                return db.execAndGet("SELECT v FROM t").getInt();
              })),
              3);
    EXPECT_THROW(test::awaitTask(file->run([](SQLite::Database& db) { db.exec("INSERT INTO t (v) VALUES (4)"); })),
                 SQLite::Exception);
    test::awaitTask(file->close());
    EXPECT_EQ(QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files), QStringList{QStringLiteral("kept.sqlite")});
  }
}

// With a write-ahead log SQLite itself would go on writing to a file that
// is no longer where it was opened (the log beside the old name), and the
// next start would not see those rows: a write there fails as it does with
// a rollback journal.
TEST_F(SqliteFileTest, AWriteToAFileDeletedOrMovedWhileOpenFails) {
  struct Case {
    const char* name;
    std::function<void(const QString& path)> take;
  };
  const Case cases[] = {
      {"deleted",
       [](const QString& path) {
         // The empty suffix stands for the database itself, so the file and both side files go.
         // The "moved" case renames only the database and leaves the side files under the old
         // name.
         for (const char* side : {"", "-wal", "-shm"}) QFile::remove(path + side);
       }},
      {"moved", [](const QString& path) { ASSERT_TRUE(QFile::rename(path, path + ".moved")); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString name = QStringLiteral("taken_%1.sqlite").arg(QLatin1String(c.name));
    auto file = openSqliteFile(name);
    test::awaitTask(createTable(*file));
    auto insert = [](SQLite::Database& db) { db.exec("INSERT INTO t (v) VALUES (1)"); };
    test::awaitTask(file->run(insert));
    c.take(dir.filePath(name));
    // Tried twice because the refusal has to last: a second write must not slip through after the
    // first was turned down.
    for (int attempt = 0; attempt < 2; ++attempt) {
      try {
        test::awaitTask(file->run(insert));
        FAIL() << "a write to a file that is gone reported success";
      } catch (const SQLite::Exception& e) {
        // An extended code keeps its primary code in the low byte. SQLITE_READONLY_DBMOVED, for
        // example, is 1032, and 1032 & 0xff is 8, which is SQLITE_READONLY.
        EXPECT_EQ(e.getErrorCode() & 0xff, SQLITE_READONLY);
        EXPECT_NE(std::string(e.what()).find("moved or deleted"), std::string::npos) << e.what();
      }
    }
    // Reading what the connection holds still works.
    EXPECT_GE(test::awaitTask(file->run([](SQLite::Database& db) {
                return db.execAndGet("SELECT count(*) FROM t").getInt();
              })),
              1);
    test::awaitTask(file->close());
  }
}

// A second connection holds an exclusive lock for 3 s while the file's
// worker tries to write.
class SqliteLockTest : public SqliteFileTest {
 protected:
  // What became of the one insert. The error code stays 0 when it succeeded or failed with
  // something other than an SQLite error.
  struct Outcome {
    bool ok = false;
    int errorCode = 0;
    qint64 elapsedMs = 0;
    bool lockStillHeld = false;
  };

  Outcome writeWhileLocked(int busyTimeoutMs) {
    auto file = openSqliteFile("locked.sqlite", busyTimeoutMs);
    test::awaitTask(createTable(*file));

    SQLite::Database other(dir.filePath("locked.sqlite").toStdString(), SQLite::OPEN_READWRITE);
    // Taken only after the table was created and that job awaited, so the insert below is the job
    // that meets the lock.
    other.exec("BEGIN EXCLUSIVE");
    bool held = true;
    // The timer fires from this thread's event loop, so the lock ends only while waitFor pumps
    // events. A blocking wait here would keep it forever.
    QTimer::singleShot(3000, Qt::PreciseTimer, [&] {
      other.exec("COMMIT");
      held = false;
    });

    Outcome outcome;
    QElapsedTimer stopwatch;
    stopwatch.start();
    bool done = false;
    file->run([](SQLite::Database& db) { db.exec("INSERT INTO t (v) VALUES (1)"); })
        .then(
            [&] {
              outcome.ok = true;
              done = true;
            },
            [&](const std::exception& e) {
              if (auto* s = dynamic_cast<const SQLite::Exception*>(&e)) outcome.errorCode = s->getErrorCode();
              done = true;
            });
    EXPECT_TRUE(test::waitFor([&] { return done; }, 10s));
    outcome.elapsedMs = stopwatch.elapsed();
    // Read before the wait for the timer below; after that wait it would be false in every case.
    outcome.lockStillHeld = held;
    // The timer's callback refers to locals of this function, so the function must not return
    // before it has fired.
    EXPECT_TRUE(test::waitFor([&] { return !held; }, 10s));
    return outcome;
  }
};

// The default budget has to be longer than the 3 s lock for this to hold.
TEST_F(SqliteLockTest, WithTheDefaultBudgetTheWriterWaitsOutAThreeSecondLock) {
  const Outcome outcome = writeWhileLocked(kSqliteDefaultBusyTimeoutMs);
  EXPECT_TRUE(outcome.ok);
  EXPECT_FALSE(outcome.lockStillHeld) << "it can only have written once the lock was gone";
}

TEST_F(SqliteLockTest, WithTheOutboxBudgetTheWriterFailsBusyAfterAboutOneSecond) {
  const Outcome outcome = writeWhileLocked(kSqliteOutboxBusyTimeoutMs);
  EXPECT_FALSE(outcome.ok);
  EXPECT_EQ(outcome.errorCode, SQLITE_BUSY);
  EXPECT_TRUE(outcome.lockStillHeld) << "gave up before the lock went away";
  // A little under one second leaves room for timer rounding, while still showing that the writer
  // did wait and did not fail at once.
  EXPECT_GE(outcome.elapsedMs, 950);
}

// A lock another connection already holds when the file is first opened:
// the log switch, the migrations and the first job wait within the file's
// one budget together, not a budget each.
TEST_F(SqliteLockTest, ALockHeldBeforeTheFirstOpeningCostsTheOpeningOneBudget) {
  const QString path = dir.filePath("held.sqlite");
  {
    // A plain connection makes the file, so it starts in rollback form with user version 0. The
    // first opening then has both the log switch and the migrations to do.
    SQLite::Database seed(path.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    seed.exec("CREATE TABLE t (id INTEGER PRIMARY KEY, v INTEGER)");
  }
  // On a file in rollback form an exclusive lock keeps readers out too, while an immediate one
  // lets them in and stops only writers. The opening can therefore get stuck at different steps,
  // and either way one budget must cover it.
  for (const char* lock : {"BEGIN EXCLUSIVE", "BEGIN IMMEDIATE"}) {
    SCOPED_TRACE(lock);
    SQLite::Database other(path.toStdString(), SQLite::OPEN_READWRITE);
    other.exec(lock);
    bool held = true;
    QTimer::singleShot(3000, Qt::PreciseTimer, [&] {
      other.exec("COMMIT");
      held = false;
    });
    std::vector<SqliteMigration> steps = {
        [](SQLite::Database& db) { db.exec("CREATE TABLE IF NOT EXISTS t (id INTEGER PRIMARY KEY, v INTEGER)"); },
        [](SQLite::Database& db) { db.exec("CREATE TABLE IF NOT EXISTS u (id INTEGER PRIMARY KEY)"); }};
    auto file = openSqliteFile(path, kSqliteOutboxBusyTimeoutMs, steps);
    QElapsedTimer stopwatch;
    stopwatch.start();
    bool done = false;
    int errorCode = 0;
    qint64 elapsedMs = 0;
    file->run([](SQLite::Database& db) { db.exec("INSERT INTO t (v) VALUES (1)"); })
        .then(
            [&] {
              elapsedMs = stopwatch.elapsed();
              done = true;
            },
            [&](const std::exception& e) {
              if (auto* s = dynamic_cast<const SQLite::Exception*>(&e)) errorCode = s->getErrorCode();
              elapsedMs = stopwatch.elapsed();
              done = true;
            });
    ASSERT_TRUE(test::waitFor([&] { return done; }, 10s));
    EXPECT_EQ(errorCode, SQLITE_BUSY);
    EXPECT_TRUE(held) << "gave up before the lock went away";
    // A failed opening that did not wait would end far below this, and one with a fresh budget for
    // each step would pass the upper bound.
    EXPECT_GE(elapsedMs, 950);
    // Two budgets or more would be 2000 ms; the rest is the machine's slack.
    EXPECT_LT(elapsedMs, 1800);
    // The next job needs the lock gone, and the timer's callback needs the locals of this round
    // still alive.
    ASSERT_TRUE(test::waitFor([&] { return !held; }, 10s));
    // Once the lock is gone the file opens, migrates and writes.
    test::awaitTask(file->run([](SQLite::Database& db) { db.exec("INSERT INTO t (v) VALUES (2)"); }));
    test::awaitTask(file->close());
    SQLite::Database check(path.toStdString(), SQLite::OPEN_READONLY);
    // Version 2 shows that both steps were applied in the end, although the first opening failed.
    EXPECT_EQ(check.execAndGet("PRAGMA user_version").getInt(), 2);
    // The job that failed with SQLITE_BUSY was reported to its caller and must not be run later
    // behind its back, so no row with 1 may exist.
    EXPECT_EQ(check.execAndGet("SELECT count(*) FROM t WHERE v = 1").getInt(), 0);
  }
}

// The handler's steps, on a clock and sleep of our own.
struct BusyScript {
  int64_t nowMs = 0;
  std::vector<int> pauses;
  // Its two callbacks hold a pointer to this object, so a BusyScript must stay where it was made
  // and not be copied or moved. The clock and the list are declared earlier and so are ready when
  // the handler is built.
  SqliteBusyHandler handler;
  explicit BusyScript(int budgetMs)
      : handler(budgetMs, [this] { return nowMs; }, [this](int ms) {
          pauses.push_back(ms);
          // Sleeping only moves the simulated clock forward, so time passes by the pauses asked
          // for and by what a test adds itself.
          nowMs += ms;
        }) {}
};

TEST(SqliteBusyHandlerTest, WaitsInGrowingStepsThenEvery100Ms) {
  BusyScript script(5000);
  // Counts as SQLite does for its busy callback: the number of earlier calls for the same lock,
  // starting at 0.
  int count = 0;
  while (script.handler(count)) ++count;
  const std::vector<int> first = {1, 2, 5, 10, 15, 20, 25, 50, 100, 100, 100};
  // The range built on the next line reads this many elements, so the test stops here if there are
  // fewer.
  ASSERT_GT(script.pauses.size(), first.size());
  EXPECT_EQ(std::vector<int>(script.pauses.begin(), script.pauses.begin() + long(first.size())), first);
  for (size_t i = 8; i + 1 < script.pauses.size(); ++i) EXPECT_EQ(script.pauses[i], 100) << i;
  // The whole wait is the budget itself; the last pause is cut to what is left.
  EXPECT_EQ(script.nowMs, 5000);
  // The eight growing steps add up to 128 ms and 48 full steps to 4800 ms, which makes 4928 ms.
  // The last pause is the 72 ms left of 5000.
  EXPECT_EQ(script.pauses.back(), 5000 - (1 + 2 + 5 + 10 + 15 + 20 + 25 + 50) - 100 * 48);
}

TEST(SqliteBusyHandlerTest, GivesUpOnceTheBudgetIsUsedAndStartsAfreshForTheNextLock) {
  BusyScript script(1000);
  EXPECT_TRUE(script.handler(0));
  // The first pause took 1 ms, so the clock now stands at 999 and 1 ms of the 1000 is left.
  script.nowMs += 998;  // time spent elsewhere counts too
  EXPECT_TRUE(script.handler(1));
  EXPECT_EQ(script.pauses.back(), 1) << "only the millisecond left, not the step of 2";
  EXPECT_FALSE(script.handler(2));
  // A new wait (count 0) gets the whole budget again.
  EXPECT_TRUE(script.handler(0));
  EXPECT_EQ(script.pauses.back(), 1);
}

TEST(SqliteBusyHandlerTest, TheOpeningAndItsFirstJobShareOneBudget) {
  BusyScript script(1000);
  // From here until endOpening() a count of 0 does not start a new budget; the waits draw on the
  // same 1000 ms.
  script.handler.beginOpening();
  // The log switch waits 600 ms and gets its lock.
  EXPECT_TRUE(script.handler(0));
  // 1 ms of pause plus 599 ms makes 600 ms, the time after which the lock is taken to be free.
  script.nowMs += 599;
  EXPECT_TRUE(script.handler(1));
  // The first job's wait has only what the opening left.
  EXPECT_TRUE(script.handler(0));
  // Set directly to 999, so that 1 ms of the shared budget is left. With a budget of its own this
  // wait would pause for the full step of 2 ms.
  script.nowMs = 999;
  EXPECT_TRUE(script.handler(1));
  EXPECT_EQ(script.pauses.back(), 1);
  EXPECT_FALSE(script.handler(2));
  EXPECT_FALSE(script.handler(0)) << "a new wait within the opening starts with nothing left";
  // After the opening every wait has the whole budget again.
  script.handler.endOpening();
  EXPECT_TRUE(script.handler(0));
  // The new wait began at 1000 and paused 1 ms, so the clock reaches 1999. Of its own 1000 ms, 999
  // are used and the next pause is cut to 1.
  script.nowMs += 998;
  EXPECT_TRUE(script.handler(1));
  EXPECT_EQ(script.pauses.back(), 1);
}

}  // namespace
}  // namespace qk
