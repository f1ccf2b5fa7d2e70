/*
 * Keeps saved quote lists in SQLite, keyed by server and account, together with the account last
 * saved for each server. Each operation binds its own copy of the inputs into a job and hands it
 * to the shared SqliteFile, then awaits the result. Writing goes through save, which encodes the
 * rows before the job starts and replaces the old list in one transaction. Both loaders end in
 * loadRows, which decodes the rows in their saved order.
 */
#include "core/quote_cache_db.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <stdexcept>
#include <string>

namespace qk {

namespace {

// The position is part of the key, not the symbol, so one list may hold the same symbol twice. The
// quote columns allow NULL for unknown prices.
void createSchema(SQLite::Database& db) {
  db.exec(
      "CREATE TABLE cached_rows ("
      " server TEXT NOT NULL,"
      " account_id INTEGER NOT NULL,"
      " position INTEGER NOT NULL,"
      " symbol TEXT NOT NULL,"
      " brief BLOB NOT NULL,"
      " favourite INTEGER NOT NULL,"
      " bid INTEGER,"
      " ask INTEGER,"
      " ts_us INTEGER,"
      " saved_us INTEGER NOT NULL,"
      " PRIMARY KEY (server, account_id, position))");
  db.exec(
      "CREATE TABLE cached_account ("
      " server TEXT NOT NULL PRIMARY KEY,"
      " account_id INTEGER NOT NULL)");
}

// A row as the worker stores it: the brief already encoded on the UI thread.
struct RowToStore {
  std::string symbol;
  std::string brief;
  bool favourite = false;
  std::optional<int64_t> bid;
  std::optional<int64_t> ask;
  std::optional<int64_t> tsUs;
};

// SQLite reads a NULL column as 0 when asked for an integer, so the null test has to come first to
// tell an unknown price from a real zero.
std::optional<int64_t> optionalInt(const SQLite::Column& column) {
  if (column.isNull()) return std::nullopt;
  return column.getInt64();
}

std::optional<CachedList> loadRows(SQLite::Database& db, const std::string& server,
                                   int64_t accountId) {
  SQLite::Statement q(db,
                      "SELECT brief, favourite, bid, ask, ts_us, saved_us FROM cached_rows"
                      " WHERE server = ? AND account_id = ? ORDER BY position");
  q.bind(1, server);
  q.bind(2, accountId);
  CachedList list;
  list.accountId = accountId;
  bool first = true;
  while (q.executeStep()) {
    CachedRow row;
    const SQLite::Column brief = q.getColumn(0);
    // One undecodable row fails the whole load; the caller gets an exception rather than a list
    // with a gap.
    if (!row.brief.ParseFromArray(brief.getBlob(), brief.getBytes())) {
      throw std::runtime_error("a stored symbol could not be decoded");
    }
    row.favourite = q.getColumn(1).getInt64() != 0;
    row.bid = optionalInt(q.getColumn(2));
    row.ask = optionalInt(q.getColumn(3));
    row.tsUs = optionalInt(q.getColumn(4));
    // save writes the same time into every row of a list, so the first row's value stands for all
    // of them.
    if (first) {
      list.savedUs = q.getColumn(5).getInt64();
      first = false;
    }
    list.rows.push_back(std::move(row));
  }
  // A list saved with no rows therefore loads as nothing, even though save recorded its account as
  // the last one.
  if (list.rows.empty()) return std::nullopt;
  return list;
}

}  // namespace

QCoro::Task<std::shared_ptr<QuoteCacheDb>> QuoteCacheDb::openDefault() {
  auto db = file(QString::fromLatin1(kFileName));
  // The first job opens the file and creates the schema; a failure is the
  // caller's to handle.
  auto opened = db->_file->run([](SQLite::Database&) {});
  co_await std::move(opened);
  co_return db;
}

std::shared_ptr<QuoteCacheDb> QuoteCacheDb::file(const QString& file) {
  // Raising kSchemaVersion stops the build here, a reminder to add the matching step to the list
  // below.
  static_assert(kSchemaVersion == 1, "one schema step per version");
  return std::make_shared<QuoteCacheDb>(
      openSqliteFile(file, kSqliteDefaultBusyTimeoutMs, {createSchema}));
}

QCoro::Task<void> QuoteCacheDb::save(int64_t accountId, std::vector<CachedRow> rows, int64_t savedUs,
                                     QString server) {
  std::vector<RowToStore> stored;
  stored.reserve(rows.size());
  // Encoding happens before the job is handed over, so a brief that cannot be encoded throws while
  // the stored list is still untouched.
  for (const CachedRow& row : rows) {
    RowToStore r;
    r.symbol = row.brief.name();
    if (!row.brief.SerializeToString(&r.brief)) throw std::runtime_error("a symbol could not be encoded");
    r.favourite = row.favourite;
    // The three values are kept together or not at all: a row with bid 5 and ask 6 but no time is
    // stored with three NULLs.
    if (row.bid && row.ask && row.tsUs) {
      r.bid = row.bid;
      r.ask = row.ask;
      r.tsUs = row.tsUs;
    }
    stored.push_back(std::move(r));
  }
  auto job = [account = accountId, saved = savedUs, key = server.toStdString(),
              rowsToStore = std::move(stored)](SQLite::Database& db) {
    // An exception before commit rolls back in the destructor, which leaves the previous list and
    // last account in place.
    SQLite::Transaction transaction(db);
    SQLite::Statement drop(db, "DELETE FROM cached_rows WHERE server = ? AND account_id = ?");
    drop.bind(1, key);
    drop.bind(2, account);
    drop.exec();
    SQLite::Statement insert(db,
                             "INSERT INTO cached_rows (server, account_id, position, symbol, brief,"
                             " favourite, bid, ask, ts_us, saved_us)"
                             " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    for (size_t i = 0; i < rowsToStore.size(); ++i) {
      const RowToStore& r = rowsToStore[i];
      insert.bind(1, key);
      insert.bind(2, account);
      // The index records display order: rows A, B get 0 and 1, and loadRows sorts by it.
      insert.bind(3, int64_t(i));
      insert.bind(4, r.symbol);
      insert.bind(5, r.brief.data(), int(r.brief.size()));
      insert.bind(6, r.favourite ? 1 : 0);
      if (r.bid) insert.bind(7, *r.bid); else insert.bind(7);
      if (r.ask) insert.bind(8, *r.ask); else insert.bind(8);
      if (r.tsUs) insert.bind(9, *r.tsUs); else insert.bind(9);
      insert.bind(10, saved);
      insert.exec();
      // A finished statement must be reset before it can run again for the next row.
      insert.reset();
      insert.clearBindings();
    }
    // The server alone is the key, so this overwrites the account saved before and leaves one row
    // per server.
    SQLite::Statement last(db,
                              "INSERT OR REPLACE INTO cached_account (server, account_id) VALUES (?, ?)");
    last.bind(1, key);
    last.bind(2, account);
    last.exec();
    transaction.commit();
  };
  // The local copy of the pointer keeps the file object alive across the wait, even if this
  // QuoteCacheDb is destroyed meanwhile.
  auto file = _file;
  auto task = file->run(std::move(job));
  co_await std::move(task);
}

QCoro::Task<std::optional<CachedList>> QuoteCacheDb::loadLast(QString server) {
  auto job = [key = server.toStdString()](SQLite::Database& db) {
    SQLite::Statement q(db, "SELECT account_id FROM cached_account WHERE server = ?");
    q.bind(1, key);
    // No account was recorded for this server, which is an ordinary empty result and not an error.
    if (!q.executeStep()) return std::optional<CachedList>();
    const int64_t account = q.getColumn(0).getInt64();
    return loadRows(db, key, account);
  };
  auto file = _file;
  auto task = file->run(std::move(job));
  co_return co_await std::move(task);
}

QCoro::Task<std::optional<CachedList>> QuoteCacheDb::load(QString server, int64_t accountId) {
  auto job = [key = server.toStdString(), account = accountId](SQLite::Database& db) {
    return loadRows(db, key, account);
  };
  auto file = _file;
  auto task = file->run(std::move(job));
  co_return co_await std::move(task);
}

QCoro::Task<void> QuoteCacheDb::clear(QString server) {
  auto job = [key = server.toStdString()](SQLite::Database& db) {
    // Both tables are emptied together, so a failure cannot leave a last account whose rows are
    // gone.
    SQLite::Transaction transaction(db);
    SQLite::Statement rows(db, "DELETE FROM cached_rows WHERE server = ?");
    rows.bind(1, key);
    rows.exec();
    SQLite::Statement account(db, "DELETE FROM cached_account WHERE server = ?");
    account.bind(1, key);
    account.exec();
    transaction.commit();
  };
  auto file = _file;
  auto task = file->run(std::move(job));
  co_await std::move(task);
}

QCoro::Task<void> QuoteCacheDb::close() {
  auto file = _file;
  auto closing = file->close();
  co_await std::move(closing);
}

}  // namespace qk
