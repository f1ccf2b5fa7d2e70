/*
 * Hands the SqliteFile small jobs that take plain strings and numbers in and bring plain strings
 * out. save and load mirror each other: the three lists become JSON texts before the write job is
 * queued, and are decoded only after the read job has ended. file() passes on the schema steps
 * that bring a file up to the current version, and openDefault adds a first job so that a failure
 * to open shows at once.
 */
#include "market/watchlist_db.h"

#include <QHash>
#include <SQLiteCpp/SQLiteCpp.h>
#include <nlohmann/json.hpp>
#include <string>

#include "core/storage/sqlite_file.h"

namespace qk {

// The three list columns hold JSON arrays of names. IF NOT EXISTS leaves an older table as it is,
// so a new column also needs a step of its own, as addHidden shows.
const char* const WatchlistDb::kCreateTable =
    "CREATE TABLE IF NOT EXISTS watchlists (\n"
    "  server TEXT NOT NULL,\n"
    "  account_id INTEGER NOT NULL,\n"
    "  symbols TEXT NOT NULL,\n"
    "  favourites TEXT NOT NULL,\n"
    "  hidden TEXT NOT NULL DEFAULT '[]',\n"
    "  updated_us INTEGER NOT NULL,\n"
    "  PRIMARY KEY (server, account_id)\n"
    ")";

namespace {

bool hasHiddenColumn(SQLite::Database& db) {
  SQLite::Statement q(db, "PRAGMA table_info(watchlists)");
  while (q.executeStep()) {
    if (q.getColumn(1).getString() == "hidden") return true;
  }
  return false;
}

void createSchema(SQLite::Database& db) { db.exec(WatchlistDb::kCreateTable); }

// Version 1 had no hidden column; a file made by createSchema already has it.
void addHidden(SQLite::Database& db) {
  // SQLite has no IF NOT EXISTS for a column, and adding hidden twice would fail. Rows already
  // there need a value because the column is NOT NULL; '[]' decodes to an empty list.
  if (!hasHiddenColumn(db)) db.exec("ALTER TABLE watchlists ADD COLUMN hidden TEXT NOT NULL DEFAULT '[]'");
}

template <typename Names>
std::string encodeNames(const Names& names) {
  // Starting from an explicit array makes an empty list dump as [] and not as null, which
  // decodeNames would refuse.
  nlohmann::json array = nlohmann::json::array();
  for (const QString& n : names) array.push_back(n.toStdString());
  return array.dump();
}

std::vector<QString> decodeNames(const std::string& text) {
  // With exceptions turned off, malformed text comes back as a discarded value, so it ends in a
  // WatchlistDecodeError just as well-formed JSON of the wrong type does.
  const nlohmann::json value = nlohmann::json::parse(text, nullptr, false);
  if (value.is_discarded() || !value.is_array()) throw WatchlistDecodeError("a stored list is not a JSON array");
  std::vector<QString> names;
  for (const auto& e : value) {
    if (!e.is_string()) throw WatchlistDecodeError("a stored list holds something other than names");
    names.push_back(QString::fromStdString(e.get<std::string>()));
  }
  return names;
}

}  // namespace

// Of the favourites only their count is mixed in. Equal lists still hash equally, but lists that
// differ just in which names are favourites collide, and operator== has to tell them apart.
size_t qHash(const SavedWatchlist& list, size_t seed) {
  size_t h = seed;
  for (const QString& s : list.symbols) h = ::qHash(s, h * 31);
  h = h * 31 + list.favourites.size();
  for (const QString& s : list.hidden) h = ::qHash(s, h * 31);
  return h;
}

QCoro::Task<std::shared_ptr<WatchlistDb>> WatchlistDb::openDefault() {
  auto db = file(QString::fromLatin1(kFileName));
  auto opened = db->_file->run([](SQLite::Database&) {});
  co_await std::move(opened);
  co_return db;
}

std::shared_ptr<WatchlistDb> WatchlistDb::file(const QString& file) {
  // Raising kSchemaVersion stops the build here, where the step for the new version has to be
  // added to the list.
  static_assert(kSchemaVersion == 2, "one schema step per version");
  return std::make_shared<WatchlistDb>(openSqliteFile(file, kSqliteDefaultBusyTimeoutMs, {createSchema, addHidden}));
}

QCoro::Task<void> WatchlistDb::save(int64_t accountId, SavedWatchlist list, QString server, int64_t updatedUs) {
  auto job = [account = accountId, key = server.toStdString(), symbols = encodeNames(list.symbols),
              favourites = encodeNames(list.favourites), hidden = encodeNames(list.hidden),
              updated = updatedUs](SQLite::Database& db) {
    // The primary key makes REPLACE swap the account's whole row, so a column left out would lose
    // its old value.
    SQLite::Statement q(db,
                        "INSERT OR REPLACE INTO watchlists (server, account_id, symbols, favourites, hidden, "
                        "updated_us) VALUES (?, ?, ?, ?, ?, ?)");
    q.bind(1, key);
    q.bind(2, account);
    q.bind(3, symbols);
    q.bind(4, favourites);
    q.bind(5, hidden);
    q.bind(6, updated);
    q.exec();
  };
  // This reference lives in the coroutine, so the SqliteFile stays alive during the wait even if
  // the WatchlistDb goes.
  auto file = _file;
  auto task = file->run(std::move(job));
  co_await std::move(task);
}

QCoro::Task<void> WatchlistDb::forget(QString server, int64_t accountId) {
  auto job = [key = server.toStdString(), account = accountId](SQLite::Database& db) {
    SQLite::Statement q(db, "DELETE FROM watchlists WHERE server = ? AND account_id = ?");
    q.bind(1, key);
    q.bind(2, account);
    q.exec();
  };
  auto file = _file;
  auto task = file->run(std::move(job));
  co_await std::move(task);
}

QCoro::Task<std::optional<SavedWatchlist>> WatchlistDb::load(QString server, int64_t accountId) {
  struct Texts {
    std::string symbols, favourites, hidden;
  };
  auto job = [key = server.toStdString(), account = accountId](SQLite::Database& db) {
    SQLite::Statement q(db, "SELECT symbols, favourites, hidden FROM watchlists WHERE server = ? AND account_id = ?");
    q.bind(1, key);
    q.bind(2, account);
    // A missing row is a normal result, distinct from a row that holds three empty lists.
    if (!q.executeStep()) return std::optional<Texts>();
    return std::optional<Texts>(
        Texts{q.getColumn(0).getString(), q.getColumn(1).getString(), q.getColumn(2).getString()});
  };
  auto file = _file;
  auto task = file->run(std::move(job));
  const std::optional<Texts> texts = co_await std::move(task);
  if (!texts) co_return std::nullopt;
  SavedWatchlist list;
  list.symbols = decodeNames(texts->symbols);
  for (QString& f : decodeNames(texts->favourites)) list.favourites.insert(std::move(f));
  list.hidden = decodeNames(texts->hidden);
  co_return list;
}

QCoro::Task<void> WatchlistDb::close() {
  auto file = _file;
  auto closing = file->close();
  co_await std::move(closing);
}

}  // namespace qk
