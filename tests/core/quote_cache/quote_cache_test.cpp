/*
 * Drives a QuoteCache over real SQLite files, with a virtual clock for its timing. A test hands
 * changed() a source callback, lets the 5 s delay, flush() or a lifecycle change trigger the save,
 * and then reads the result through a second connection or a fresh cache that calls load().
 * Advancing the clock only makes timers due; the event loop must also turn, through pump, waitFor
 * or awaitTask, before queued database work shows its result. Custom openers passed to makeCache()
 * count, fail or delay the opening of the file.
 */
#include "core/quote_cache.h"

#include "core/log.h"
#include "core/platform/app_folders.h"
#include "core/storage/fake_app_lifecycle.h"
#include "support/app_support_dir.h"
#include "support/await_task.h"
#include "support/qt_wait.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <SQLiteCpp/SQLiteCpp.h>
#include <coroutine>
#include <stdexcept>

using namespace std::chrono_literals;

namespace qk {
namespace {

const QString kServer = QStringLiteral("wss://127.0.0.1:7443/ws");
const QString kOtherServer = QStringLiteral("wss://gateway.example/ws");

// An empty bid, ask or tsUs stands for a value that is not known. Whether the row then keeps any
// quote on disk is checked in the schema test.
CachedRow row(const char* symbol, bool favourite, std::optional<int64_t> bid,
              std::optional<int64_t> ask, std::optional<int64_t> tsUs) {
  CachedRow r;
  r.brief.set_name(symbol);
  r.brief.set_digits(5);
  r.brief.set_description(std::string(symbol) + " description");
  r.brief.set_contract_size(100000);
  r.favourite = favourite;
  r.bid = bid;
  r.ask = ask;
  r.tsUs = tsUs;
  return r;
}

// Builds new rows at each call, so a test can alter its copy. The order matters, as it becomes the
// stored position: EURUSD 0, USDJPY 1.
std::vector<CachedRow> sampleRows() {
  return {row("EURUSD", true, 108123, 108135, 1'767'225'000'000'000),
          row("USDJPY", false, 15712, 15715, 1'767'225'000'100'000)};
}

// A gate a test opens by hand: lets an opener hang until then.
struct Gate {
  bool open = false;
  std::vector<std::coroutine_handle<>> waiters;
  // Opens the gate before resuming, so a coroutine that waits again passes straight through. The
  // list is moved out first, which keeps it from changing under the loop and keeps a handle from
  // being resumed twice.
  void release() {
    open = true;
    for (auto h : std::exchange(waiters, {})) h.resume();
  }
  struct Awaiter {
    // Not owned: the gate has to outlive the coroutines that wait on it.
    Gate* gate;
    // With the gate already open the coroutine does not suspend at all, so waiting after release()
    // is harmless.
    bool await_ready() const noexcept { return gate->open; }
    void await_suspend(std::coroutine_handle<> h) { gate->waiters.push_back(h); }
    void await_resume() const noexcept {}
  };
  Awaiter wait() { return Awaiter{this}; }
};

class QuoteCacheTest : public test::AppSupportDirTest {
 protected:

  // The default opener uses the real file. The server name is captured by value, so the callback
  // stays valid after this function returns.
  std::unique_ptr<QuoteCache> makeCache(QuoteCache::Opener opener = &QuoteCacheDb::openDefault,
                                        QString server = kServer) {
    return std::make_unique<QuoteCache>([server] { return server; }, clock, std::move(opener));
  }

  QString dbPath() const { return dir.filePath(QStringLiteral("quote_cache.sqlite")); }

  // Rows as another connection sees them on disk.
  int storedRowCount(const QString& server = kServer) const {
    // A separate read-only connection sees only committed rows, so this count proves what is on
    // disk and not what the cache holds in memory.
    SQLite::Database db(dbPath().toStdString(), SQLite::OPEN_READONLY);
    SQLite::Statement q(db, "SELECT COUNT(*) FROM cached_rows WHERE server = ?");
    q.bind(1, server.toStdString());
    // COUNT(*) yields exactly one row, zero matches included, so the result of the step needs no
    // check.
    q.executeStep();
    return q.getColumn(0).getInt();
  }

  // Keeps the UI thread turning until the cache's worker has answered.
  void settle(const std::function<bool()>& done) { ASSERT_TRUE(test::waitFor(done)); }

  // Stands still unless a test advances it, which is why save times can be compared exactly with
  // nowUs(). Caches made one after another in a test share it.
  VirtualClock clock;
  LogCapture log;
};

TEST_F(QuoteCacheTest, TenChangesInABurstSaveOnceFiveSecondsAfterTheFirst) {
  auto cache = makeCache();
  int snapshots = 0;
  auto source = [&]() -> std::optional<QuoteSnapshot> {
    // Counts when the cache asks for the list. It stays 0 through the burst, since changed() only
    // stores the callback and the rows are read when the save is due.
    ++snapshots;
    return QuoteSnapshot{42, sampleRows()};
  };
  const int64_t firstChangeUs = clock.nowUs();
  for (int i = 0; i < 10; ++i) {
    cache->changed(source);
    clock.advance(400ms);  // the last change comes 3.6 s after the first
  }
  // The loop left the clock at 10 × 400 ms = 4000 ms, so this moves it to 4999 ms, one millisecond
  // before the save is due.
  clock.advance(4999ms - 4000ms);
  // Gives a save that came too early the chance to show itself; without it the zero counts would
  // prove little.
  test::pump(50);
  EXPECT_EQ(snapshots, 0) << "later changes neither save nor move the save";
  EXPECT_EQ(cache->saveCount(), 0);

  clock.advance(1ms);
  settle([&] { return cache->saveCount() == 1; });
  EXPECT_EQ(snapshots, 1);

  // A save that had been moved by the later changes would fall due in this span, so the count must
  // still be 1 after it.
  clock.advance(30s);
  test::pump(50);
  EXPECT_EQ(cache->saveCount(), 1);
  EXPECT_EQ(snapshots, 1);

  SQLite::Database db(dbPath().toStdString(), SQLite::OPEN_READONLY);
  SQLite::Statement q(db, "SELECT DISTINCT saved_us FROM cached_rows");
  ASSERT_TRUE(q.executeStep());
  // The time is stamped when the delay ends, not when the list changed: the first change plus
  // 5,000,000 µs.
  EXPECT_EQ(q.getColumn(0).getInt64(), firstChangeUs + 5'000'000);
  EXPECT_FALSE(q.executeStep()) << "one save, one time";

  // The next burst starts its own 5 s.
  cache->changed(source);
  // The clock stands 35 s after the first burst. Four seconds are not enough and the fifth
  // triggers the save, so the delay is counted from this new change.
  clock.advance(4s);
  test::pump(20);
  EXPECT_EQ(cache->saveCount(), 1);
  clock.advance(1s);
  settle([&] { return cache->saveCount() == 2; });
  test::awaitTask(cache->dispose());
}

TEST_F(QuoteCacheTest, TheFileHasItsSchemaAndStoresRowsInListOrder) {
  auto cache = makeCache();
  std::vector<CachedRow> rows = sampleRows();
  // Bid and ask are given but the time is missing, which is the half-known quote that the null
  // checks below look at.
  rows.push_back(row("XAUUSD", false, 265012, 265050, std::nullopt));  // no tick time
  rows.push_back(row("GBPUSD", true, std::nullopt, std::nullopt, std::nullopt));
  cache->changed([&] { return std::optional<QuoteSnapshot>(QuoteSnapshot{42, rows}); });
  // Can be read before the flush because the clock does not move; flush() saves at once and does
  // not wait for the 5 s.
  const int64_t savedUs = clock.nowUs();
  test::awaitTask(cache->flush());
  ASSERT_EQ(cache->saveCount(), 1);
  test::awaitTask(cache->dispose());

  SQLite::Database db(dbPath().toStdString(), SQLite::OPEN_READONLY);
  // The schema version the file carries; a change of the tables below and this number belong
  // together.
  EXPECT_EQ(db.execAndGet("PRAGMA user_version").getInt(), 1);

  struct Column {
    std::string name, type;
    bool notNull;
    // Position of the column within the primary key, counted from 1; 0 means it is not part of the
    // key.
    int pk;
  };
  auto columns = [&](const char* table) {
    std::vector<Column> out;
    SQLite::Statement q(db, std::string("PRAGMA table_info(") + table + ")");
    while (q.executeStep()) {
      out.push_back({q.getColumn(1).getString(), q.getColumn(2).getString(),
                     q.getColumn(3).getInt() != 0, q.getColumn(5).getInt()});
    }
    return out;
  };
  // The key is server, account and position. The symbol is not part of it, so the order of the
  // list identifies a row.
  const std::vector<Column> expectedRows = {
      {"server", "TEXT", true, 1},     {"account_id", "INTEGER", true, 2},
      {"position", "INTEGER", true, 3}, {"symbol", "TEXT", true, 0},
      {"brief", "BLOB", true, 0},      {"favourite", "INTEGER", true, 0},
      {"bid", "INTEGER", false, 0},    {"ask", "INTEGER", false, 0},
      {"ts_us", "INTEGER", false, 0},  {"saved_us", "INTEGER", true, 0},
  };
  // The server alone is the key, so a gateway has at most one entry here, and saving another
  // account replaces it.
  const std::vector<Column> expectedAccount = {
      {"server", "TEXT", true, 1},
      {"account_id", "INTEGER", true, 0},
  };
  for (const auto& [table, expected] :
       {std::pair{"cached_rows", expectedRows}, std::pair{"cached_account", expectedAccount}}) {
    const auto actual = columns(table);
    // Must stop the test on a mismatch, because the loop indexes both lists with the same i.
    ASSERT_EQ(actual.size(), expected.size()) << table;
    for (size_t i = 0; i < expected.size(); ++i) {
      SCOPED_TRACE(std::string(table) + "." + expected[i].name);
      EXPECT_EQ(actual[i].name, expected[i].name);
      EXPECT_EQ(actual[i].type, expected[i].type);
      EXPECT_EQ(actual[i].notNull, expected[i].notNull);
      EXPECT_EQ(actual[i].pk, expected[i].pk);
    }
  }

  SQLite::Statement q(db,
                      "SELECT server, account_id, position, symbol, brief, favourite, bid, ask, ts_us,"
                      " saved_us FROM cached_rows ORDER BY position");
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(rows[i].brief.name());
    ASSERT_TRUE(q.executeStep());
    EXPECT_EQ(q.getColumn(0).getString(), kServer.toStdString());
    EXPECT_EQ(q.getColumn(1).getInt64(), 42);
    EXPECT_EQ(q.getColumn(2).getInt64(), int64_t(i));
    EXPECT_EQ(q.getColumn(3).getString(), rows[i].brief.name());
    v0::SymbolBrief brief;
    ASSERT_TRUE(brief.ParseFromArray(q.getColumn(4).getBlob(), q.getColumn(4).getBytes()));
    // The messages are compared through their serialized bytes, which covers the fields of the
    // brief without naming them one by one.
    EXPECT_EQ(brief.SerializeAsString(), rows[i].brief.SerializeAsString());
    EXPECT_EQ(q.getColumn(5).getInt(), rows[i].favourite ? 1 : 0);
    // A quote counts only when all three parts are there. XAUUSD has bid 265012 and ask 265050 but
    // no time, so its three columns must be null, just like those of GBPUSD, which has none.
    const bool quoteKnown = rows[i].bid && rows[i].ask && rows[i].tsUs;
    EXPECT_EQ(q.getColumn(6).isNull(), !quoteKnown);
    EXPECT_EQ(q.getColumn(7).isNull(), !quoteKnown) << "bid, ask and time are stored together";
    EXPECT_EQ(q.getColumn(8).isNull(), !quoteKnown);
    if (quoteKnown) {
      EXPECT_EQ(q.getColumn(6).getInt64(), *rows[i].bid);
      EXPECT_EQ(q.getColumn(7).getInt64(), *rows[i].ask);
      EXPECT_EQ(q.getColumn(8).getInt64(), *rows[i].tsUs);
    }
    EXPECT_EQ(q.getColumn(9).getInt64(), savedUs);
  }
  // Together with the loop this fixes the row count: four rows went in and a fifth would fail
  // here.
  EXPECT_FALSE(q.executeStep());
  SQLite::Statement account(db, "SELECT server, account_id FROM cached_account");
  ASSERT_TRUE(account.executeStep());
  EXPECT_EQ(account.getColumn(0).getString(), kServer.toStdString());
  EXPECT_EQ(account.getColumn(1).getInt64(), 42);
  EXPECT_FALSE(account.executeStep());
}

TEST_F(QuoteCacheTest, TheNextStartLoadsTheLastListOfItsGateway) {
  {
    // The inner scope plays the previous run of the app: its cache is disposed and destroyed
    // before the next one opens the same file.
    auto cache = makeCache();
    cache->changed([] { return std::optional<QuoteSnapshot>(QuoteSnapshot{7, sampleRows()}); });
    // Flushing after each change makes two separate saves, first account 7 and then account 8, so
    // there really is an older list that must not be chosen.
    test::awaitTask(cache->flush());
    // A later save of another account of the same gateway becomes its last.
    cache->changed([] { return std::optional<QuoteSnapshot>(QuoteSnapshot{8, {sampleRows()[1]}}); });
    test::awaitTask(cache->flush());
    test::awaitTask(cache->dispose());
  }
  auto cache = makeCache();
  EXPECT_FALSE(cache->last().has_value()) << "nothing is loaded at first";
  test::awaitTask(cache->load());
  ASSERT_TRUE(cache->last().has_value());
  EXPECT_EQ(cache->last()->accountId, 8);
  // Account 8 was saved with the second sample row only; two rows here would mean that the list of
  // account 7 was loaded.
  ASSERT_EQ(cache->last()->rows.size(), 1u);
  const CachedRow& r = cache->last()->rows[0];
  EXPECT_EQ(r.brief.name(), "USDJPY");
  EXPECT_EQ(r.brief.contract_size(), 100000);
  EXPECT_FALSE(r.favourite);
  EXPECT_EQ(r.bid, 15712);
  EXPECT_EQ(r.ask, 15715);
  EXPECT_EQ(r.tsUs, 1'767'225'000'100'000);
  // Equal because the clock has not been advanced since the save.
  EXPECT_EQ(cache->last()->savedUs, clock.nowUs());

  auto other = makeCache(&QuoteCacheDb::openDefault, kOtherServer);
  test::awaitTask(other->load());
  EXPECT_FALSE(other->last().has_value()) << "each gateway keeps its own list";
  // Covers both loads: finding no list for a gateway is an ordinary start and logs nothing.
  EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join('\n').toStdString();
  test::awaitTask(cache->dispose());
  test::awaitTask(other->dispose());
}

TEST_F(QuoteCacheTest, AListSavedMoreThanSevenDaysAgoIsDroppedWithItsLine) {
  // 7 × 24 × 3600 s = 604,800 s, in microseconds. The limit is inclusive: a list of exactly this
  // age is shown, and one microsecond more drops it.
  const int64_t sevenDaysUs = 604'800'000'000;
  struct Case {
    const char* name;
    int64_t ageUs;
    bool shown;
  } cases[] = {
      {"exactly seven days", sevenDaysUs, true},
      {"a microsecond older", sevenDaysUs + 1, false},
  };
  auto db = QuoteCacheDb::file(QStringLiteral("quote_cache.sqlite"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The log is shared by both cases; without this a line from one case could satisfy or break
    // the check in the next.
    log.clear();
    // Written directly through the database, because the cache stamps its own saves with the
    // current time and could not produce an old one.
    test::awaitTask(db->save(5, sampleRows(), clock.nowUs() - c.ageUs, kServer));
    auto cache = makeCache();
    test::awaitTask(cache->load());
    EXPECT_EQ(cache->last().has_value(), c.shown);
    const QString line =
        QStringLiteral("quote cache: the last list is older than 7 days; starting without it.");
    EXPECT_EQ(log.contains(line), !c.shown) << log.lines().join('\n').toStdString();
    test::awaitTask(cache->dispose());
  }
  test::awaitTask(db->close());
}

TEST_F(QuoteCacheTest, RowsWithoutAnAccountEntryYieldNoList) {
  auto db = QuoteCacheDb::file(QStringLiteral("quote_cache.sqlite"));
  test::awaitTask(db->save(5, sampleRows(), clock.nowUs(), kServer));
  // Leaves rows without the entry that names the last account. loadLast() needs that entry, while
  // load() is given the account and finds the rows without it.
  test::awaitTask(db->sqlite().run(
      [](SQLite::Database& d) { d.exec("DELETE FROM cached_account"); }));
  EXPECT_FALSE(test::awaitTask(db->loadLast(kServer)).has_value());
  EXPECT_TRUE(test::awaitTask(db->load(kServer, 5)).has_value()) << "the rows are still there";
  EXPECT_FALSE(test::awaitTask(db->load(kServer, 6)).has_value());
  test::awaitTask(db->close());
}

TEST_F(QuoteCacheTest, KeepOnlyForDropsAnotherAccountsListWithItsLine) {
  auto db = QuoteCacheDb::file(QStringLiteral("quote_cache.sqlite"));
  test::awaitTask(db->save(5, sampleRows(), clock.nowUs(), kServer));
  struct Case {
    const char* name;
    std::optional<int64_t> account;
    const char* line;  // nullptr: kept
  } cases[] = {
      {"the same account", 5, nullptr},
      {"another account", 6,
       "quote cache: the last list is not the stored session's account's (another account); not shown."},
      {"no account", std::nullopt,
       "quote cache: the last list is not the stored session's account's (account not known); not shown."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log.clear();
    auto cache = makeCache();
    test::awaitTask(cache->load());
    ASSERT_TRUE(cache->last().has_value());
    // Drops only the list in memory. The file is written once, before the loop, and the later
    // cases still load it after an earlier case has dropped its copy.
    cache->keepOnlyFor(c.account);
    EXPECT_EQ(cache->last().has_value(), c.line == nullptr);
    if (c.line) {
      // Compares the whole log, so it also fails on a second line; loading itself must have logged
      // nothing.
      EXPECT_EQ(log.lines(), QStringList{QString::fromUtf8(c.line)});
    } else {
      EXPECT_TRUE(log.lines().isEmpty());
    }
    test::awaitTask(cache->dispose());
  }
  test::awaitTask(db->close());
}

TEST_F(QuoteCacheTest, LeavingTheForegroundFlushesAndResumingDoesNot) {
  auto cache = makeCache();
  test::FakeAppLifecycle lifecycle;
  cache->flushWhenLeavingForeground(lifecycle);
  cache->changed([] { return std::optional<QuoteSnapshot>(QuoteSnapshot{42, sampleRows()}); });

  lifecycle.setState(AppLifecycle::State::resumed);
  test::pump(50);
  EXPECT_EQ(cache->saveCount(), 0) << "resuming is not leaving";

  // inactive already triggers the flush, with no need to wait for hidden or paused, and the clock
  // has not moved, so this save is not the delayed one.
  lifecycle.setState(AppLifecycle::State::inactive);
  settle([&] { return cache->saveCount() == 1; });
  EXPECT_EQ(storedRowCount(), 2);

  // The pending 5 s save was cancelled by the flush.
  clock.advance(10s);
  test::pump(50);
  EXPECT_EQ(cache->saveCount(), 1);

  // Nothing changed since: leaving again writes nothing.
  lifecycle.setState(AppLifecycle::State::hidden);
  test::pump(50);
  EXPECT_EQ(cache->saveCount(), 1);

  cache->changed([] { return std::optional<QuoteSnapshot>(QuoteSnapshot{42, {sampleRows()[0]}}); });
  lifecycle.setState(AppLifecycle::State::paused);
  settle([&] { return cache->saveCount() == 2; });
  // The new list has one row and the old one had two, so a count of 1 shows that a save replaces
  // the stored list and does not add to it.
  EXPECT_EQ(storedRowCount(), 1);
  test::awaitTask(cache->dispose());
}

TEST_F(QuoteCacheTest, FlushWritesOnlyWhatChangedAndOnlyALiveList) {
  auto cache = makeCache();
  test::awaitTask(cache->flush());
  EXPECT_EQ(cache->saveCount(), 0) << "no source was ever given";

  bool live = false;
  auto source = [&]() -> std::optional<QuoteSnapshot> {
    // An empty optional means there is no live list to store, which differs from a snapshot with
    // no rows.
    if (!live) return std::nullopt;
    return QuoteSnapshot{42, sampleRows()};
  };
  cache->changed(source);
  test::awaitTask(cache->flush());
  EXPECT_EQ(cache->saveCount(), 0) << "the market watch shows no live list";
  // The change counts as handled although nothing was written, so the next flush does not ask
  // again. Only a new call of changed() makes the cache dirty.
  EXPECT_FALSE(cache->isDirty());
  test::awaitTask(cache->flush());
  EXPECT_EQ(cache->saveCount(), 0);

  live = true;
  cache->changed(source);
  test::awaitTask(cache->flush());
  EXPECT_EQ(cache->saveCount(), 1);
  test::awaitTask(cache->flush());
  EXPECT_EQ(cache->saveCount(), 1) << "no change since the last save";
  test::awaitTask(cache->dispose());
}

// The open database is shared by every later step, not given away by the
// first one that asks for it.
TEST_F(QuoteCacheTest, SavesAfterTheFirstReuseTheOpenFile) {
  int opens = 0;
  auto cache = makeCache([&opens]() -> QCoro::Task<std::shared_ptr<QuoteCacheDb>> {
    ++opens;
    return QuoteCacheDb::openDefault();
  });
  auto source = [&]() -> std::optional<QuoteSnapshot> { return QuoteSnapshot{42, sampleRows()}; };
  for (int i = 1; i <= 3; ++i) {
    cache->changed(source);
    test::awaitTask(cache->flush());
    EXPECT_EQ(cache->saveCount(), i);
  }
  // Three saves with one opening: the first flush opens the file, and the following two use the
  // same database.
  EXPECT_EQ(opens, 1);
  test::awaitTask(cache->dispose());
}

TEST_F(QuoteCacheTest, ClearForgetsTheListAndStopsAPendingSave) {
  {
    auto cache = makeCache();
    cache->changed([] { return std::optional<QuoteSnapshot>(QuoteSnapshot{42, sampleRows()}); });
    test::awaitTask(cache->flush());
    test::awaitTask(cache->dispose());
  }
  auto cache = makeCache();
  test::awaitTask(cache->load());
  ASSERT_TRUE(cache->last().has_value());
  // Leaves a save pending when clear() is called. If it survived, it would write the list back 5 s
  // later, after the user's list was meant to be gone.
  cache->changed([] { return std::optional<QuoteSnapshot>(QuoteSnapshot{42, sampleRows()}); });

  EXPECT_TRUE(test::awaitTask(cache->clear()));
  EXPECT_FALSE(cache->last().has_value());
  clock.advance(10s);
  test::pump(50);
  // saveCount() belongs to one cache object, so the save made by the first cache in the inner
  // scope does not count here.
  EXPECT_EQ(cache->saveCount(), 0) << "the pending save was dropped";
  EXPECT_EQ(storedRowCount(), 0);

  auto db = QuoteCacheDb::file(QStringLiteral("quote_cache.sqlite"));
  // Checks the other table as well: a remaining account entry is not enough to give a list once
  // the rows are gone.
  EXPECT_FALSE(test::awaitTask(db->loadLast(kServer)).has_value());
  test::awaitTask(db->close());
  test::awaitTask(cache->dispose());
}

TEST_F(QuoteCacheTest, ClearWaitsForTheSavesQueuedBeforeIt) {
  auto cache = makeCache();
  cache->changed([] { return std::optional<QuoteSnapshot>(QuoteSnapshot{42, sampleRows()}); });
  // QCoro tasks start at the call, so the save is already in the queue when clear() is called. The
  // task is kept and awaited at the end.
  auto flushed = cache->flush();  // queued, not awaited
  EXPECT_TRUE(test::awaitTask(cache->clear()));
  EXPECT_EQ(cache->saveCount(), 1) << "the save ran first";
  // In the opposite order the save would have written its two rows after the clear, so 1 save and
  // 0 rows prove the sequence.
  EXPECT_EQ(storedRowCount(), 0) << "and the clear after it";
  test::awaitTask(std::move(flushed));
  test::awaitTask(cache->dispose());
}

TEST_F(QuoteCacheTest, AFailedSaveIsLoggedAndWrittenAgainByTheNextFlush) {
  int opens = 0;
  auto cache = makeCache([&]() -> QCoro::Task<std::shared_ptr<QuoteCacheDb>> {
    // This lambda has no co_await or co_return and so is not a coroutine: the exception leaves the
    // opener call itself, not a task, and the cache has to handle that too.
    if (++opens == 1) throw std::runtime_error("disk unavailable");
    return QuoteCacheDb::openDefault();
  });
  cache->changed([] { return std::optional<QuoteSnapshot>(QuoteSnapshot{42, sampleRows()}); });
  test::awaitTask(cache->flush());
  EXPECT_EQ(cache->saveCount(), 0);
  EXPECT_TRUE(log.contains(QStringLiteral("quote cache: saving the list failed: disk unavailable")))
      << log.lines().join('\n').toStdString();
  // A failed save keeps the change pending, unlike a source without a live list, so the next flush
  // writes it without a new changed().
  EXPECT_TRUE(cache->isDirty());

  test::awaitTask(cache->flush());
  EXPECT_EQ(cache->saveCount(), 1) << "the open is tried again";
  // A failed opening is not remembered; the second flush calls the opener again, and from then on
  // the file stays open.
  EXPECT_EQ(opens, 2);
  EXPECT_EQ(storedRowCount(), 2);
  test::awaitTask(cache->dispose());
}

TEST_F(QuoteCacheTest, FailuresToReadOrClearAreLoggedAndNeverThrown) {
  auto failing = []() -> QCoro::Task<std::shared_ptr<QuoteCacheDb>> {
    throw std::runtime_error("file is not a database");
  };
  auto cache = makeCache(failing);
  test::awaitTask(cache->load());
  // load() completes normally after a failure and just leaves last() empty, so a caller sees the
  // failure only in the log.
  EXPECT_FALSE(cache->last().has_value());
  EXPECT_TRUE(log.contains(QStringLiteral(
      "quote cache: WARNING: the last list could not be read (file is not a database); starting without it.")))
      << log.lines().join('\n').toStdString();

  // The result tells the caller that the rows may still be on disk; true is returned only when the
  // clear went through.
  EXPECT_FALSE(test::awaitTask(cache->clear()));
  EXPECT_TRUE(log.contains(QStringLiteral("quote cache: ERROR: clearing the list of ") + kServer +
                           QStringLiteral(" failed: file is not a database; it stays on this device.")));
  test::awaitTask(cache->dispose());
}

TEST_F(QuoteCacheTest, ALoadThatTakesLongerThanFiveSecondsStartsWithoutTheList) {
  {
    // Stores a good, recent list first, so the empty result further down can only come from the
    // timeout.
    auto db = QuoteCacheDb::file(QStringLiteral("quote_cache.sqlite"));
    test::awaitTask(db->save(5, sampleRows(), clock.nowUs(), kServer));
    test::awaitTask(db->close());
  }
  // Declared before the cache, and so destroyed after it, because the opener refers to it while it
  // hangs.
  Gate gate;
  auto cache = makeCache([&]() -> QCoro::Task<std::shared_ptr<QuoteCacheDb>> {
    co_await gate.wait();
    co_return co_await QuoteCacheDb::openDefault();
  });
  bool loaded = false;
  // Not awaited, since the load cannot finish until the clock has moved; the flag records when it
  // does.
  cache->load().then([&] { loaded = true; });
  // One millisecond short of the limit, so the load must still be waiting. The next millisecond
  // ends it with the gate still closed.
  clock.advance(4999ms);
  test::pump(20);
  EXPECT_FALSE(loaded);
  clock.advance(1ms);
  ASSERT_TRUE(test::waitFor([&] { return loaded; }));
  EXPECT_TRUE(log.contains(QStringLiteral(
      "quote cache: WARNING: the last list could not be read (timed out after 5 s); starting without it.")))
      << log.lines().join('\n').toStdString();

  // The late answer is dropped.
  gate.release();
  // The opening now succeeds and the stored list could be read. This gives the late result time to
  // arrive, so the check below would notice if it were taken over.
  test::pump(100);
  EXPECT_FALSE(cache->last().has_value());
  test::awaitTask(cache->dispose());
}

TEST_F(QuoteCacheTest, DisposeWaitsForQueuedWritesThenClosesAndIgnoresLaterChanges) {
  auto cache = makeCache();
  cache->changed([] { return std::optional<QuoteSnapshot>(QuoteSnapshot{42, sampleRows()}); });
  auto flushed = cache->flush();
  // Taken after the flush has started, so it includes the cache's own file. The later check
  // expects one file fewer rather than zero, which leaves any other open files out of it.
  const int before = openSqliteFileCount();
  test::awaitTask(cache->dispose());
  EXPECT_EQ(cache->saveCount(), 1) << "the queued save ran";
  ASSERT_TRUE(test::waitFor([&] { return openSqliteFileCount() == before - 1; }));

  // An empty list on purpose: had the change been accepted, the stored count below would have
  // fallen from 2 to 0.
  cache->changed([] { return std::optional<QuoteSnapshot>(QuoteSnapshot{42, {}}); });
  EXPECT_FALSE(cache->isDirty());
  clock.advance(10s);
  test::pump(50);
  EXPECT_EQ(cache->saveCount(), 1);
  EXPECT_EQ(storedRowCount(), 2);
  test::awaitTask(std::move(flushed));
}

}  // namespace
}  // namespace qk
