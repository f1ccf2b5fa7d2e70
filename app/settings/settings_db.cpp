/*
 * Stores device preferences as key and value text, and one row of cached settings per server and
 * account, in a single SQLite file. The operations copy their arguments into a job, with loose
 * text as UTF-8, and hand it to the file's run(), whose task the caller awaits. SettingsDbOpening
 * puts a shared, one-time opening in front of this: the first get() starts it, later ones join it,
 * and after a failure they all receive null.
 */
#include "settings/settings_db.h"

#include "core/log.h"
#include "core/platform/app_folders.h"
#include "core/storage/sqlite_file.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <exception>
#include <utility>

namespace qk {

namespace {

// Schema version 1. Both statements run in this order when the file is new.
void createSchema(SQLite::Database& db) {
  // The primary key over server and account is what makes the INSERT OR REPLACE in saveSettings()
  // overwrite the old row instead of adding a second one.
  db.exec(
      "CREATE TABLE IF NOT EXISTS account_settings_cache ("
      "server TEXT NOT NULL, "
      "account_id INTEGER NOT NULL, "
      "order_style_desktop TEXT NOT NULL, "
      "order_style_phone TEXT NOT NULL, "
      "one_click_consent_us INTEGER NOT NULL, "
      "confirm_above_volume INTEGER NOT NULL, "
      "locale TEXT NOT NULL, "
      "theme TEXT NOT NULL, "
      "one_click_allowed INTEGER NOT NULL, "
      "theme_dirty INTEGER NOT NULL, "
      "updated_us INTEGER NOT NULL, "
      "PRIMARY KEY (server, account_id))");
  db.exec("CREATE TABLE IF NOT EXISTS device_prefs (key TEXT PRIMARY KEY, value TEXT NOT NULL)");
}

// readCached() reads these columns by position, 0 to 8, so a change in the order must be made in
// both places. updated_us is not selected; it only serves to sort.
constexpr const char* kCachedColumns =
    "SELECT account_id, order_style_desktop, order_style_phone, one_click_consent_us, "
    "confirm_above_volume, locale, theme, one_click_allowed, theme_dirty "
    "FROM account_settings_cache ";

QString textColumn(SQLite::Statement& q, int i) {
  return QString::fromUtf8(q.getColumn(i).getText());
}

// Reads the first row of a query over kCachedColumns.
std::optional<CachedSettings> readCached(SQLite::Statement& q) {
  // No matching row is a normal result and not an error.
  if (!q.executeStep()) return std::nullopt;
  CachedSettings row;
  row.accountId = q.getColumn(0).getInt64();
  row.value = AccountSettingsValue(orderStyleFromText(textColumn(q, 1)),
                                   orderStyleFromText(textColumn(q, 2)), q.getColumn(3).getInt64(),
                                   q.getColumn(4).getInt64(), textColumn(q, 5), textColumn(q, 6),
                                   q.getColumn(7).getInt64() != 0);
  row.themeDirty = q.getColumn(8).getInt64() != 0;
  return row;
}

std::string utf8(const QString& text) { return text.toStdString(); }

// The value read is dropped. The job is there so that open() meets a failure to open the file or
// create its schema, and not the first real query.
void probe(SQLite::Database& db) { (void)db.execAndGet("PRAGMA user_version"); }

}  // namespace

SettingsDb::SettingsDb(std::shared_ptr<SqliteFile> file) : _file(std::move(file)) {}

QCoro::Task<std::shared_ptr<SettingsDb>> SettingsDb::openDefault() {
  return open(appSupportDirectory() + QLatin1Char('/') + kFileName);
}

QCoro::Task<std::shared_ptr<SettingsDb>> SettingsDb::open(const QString& path) {
  // path is a reference, and openDefault() passes a temporary. It is used here, before the first
  // co_await, while that temporary still lives; using it after a wait would read a dead string.
  auto file = openSqliteFile(path, kSqliteDefaultBusyTimeoutMs, {&createSchema});
  std::exception_ptr failure;
  try {
    // The file opens (and gets its schema) with its first job.
    co_await file->run(&probe);
  } catch (...) {
    // Kept for later because co_await is not allowed inside a handler, and the file has to be
    // closed before the error goes on.
    failure = std::current_exception();
  }
  if (failure) {
    co_await file->close();
    // Under SettingsDbOpening this ends up in runOpening(), which logs it and leaves the database
    // null.
    std::rethrow_exception(failure);
  }
  co_return std::make_shared<SettingsDb>(std::move(file));
}

// The operations hand back run()'s task instead of awaiting it in a coroutine:
// g++ 12 destroys a capturing lambda twice when it is a temporary inside a
// co_await expression.

QCoro::Task<std::optional<QString>> SettingsDb::pref(QString key) {
  // The job owns its key, so it does not depend on the caller's string. A missing key gives no
  // value, which differs from a stored empty text.
  return _file->run([key = utf8(key)](SQLite::Database& db) -> std::optional<QString> {
    SQLite::Statement q(db, "SELECT value FROM device_prefs WHERE key = ?");
    q.bind(1, key);
    if (!q.executeStep()) return std::nullopt;
    return QString::fromUtf8(q.getColumn(0).getText());
  });
}

QCoro::Task<void> SettingsDb::setPref(QString key, QString value) {
  return _file->run([key = utf8(key), value = utf8(value)](SQLite::Database& db) {
    // The key is the primary key, so an existing value is replaced.
    SQLite::Statement q(db, "INSERT OR REPLACE INTO device_prefs (key, value) VALUES (?, ?)");
    q.bind(1, key);
    q.bind(2, value);
    q.exec();
  });
}

QCoro::Task<std::optional<CachedSettings>> SettingsDb::loadLatest(QString server) {
  return _file->run([server = utf8(server)](SQLite::Database& db) {
    // Serves the start-up, when the account is not yet known. Of two rows for this server with
    // updated_us 100 and 250, the second is returned.
    SQLite::Statement q(db, std::string(kCachedColumns) +
                                "WHERE server = ? ORDER BY updated_us DESC LIMIT 1");
    q.bind(1, server);
    return readCached(q);
  });
}

QCoro::Task<std::optional<CachedSettings>> SettingsDb::loadSettings(QString server,
                                                                     int64_t accountId) {
  return _file->run([server = utf8(server), accountId](SQLite::Database& db) {
    // The primary key allows at most one row for this pair.
    SQLite::Statement q(db, std::string(kCachedColumns) + "WHERE server = ? AND account_id = ?");
    q.bind(1, server);
    q.bind(2, accountId);
    return readCached(q);
  });
}

QCoro::Task<void> SettingsDb::saveSettings(int64_t accountId, QString server, bool themeDirty,
                                           int64_t updatedUs, AccountSettingsValue value) {
  return _file->run([accountId, server = utf8(server), themeDirty, updatedUs,
                       value = std::move(value)](SQLite::Database& db) {
    SQLite::Statement q(db,
                        "INSERT OR REPLACE INTO account_settings_cache (server, account_id, "
                        "order_style_desktop, order_style_phone, one_click_consent_us, "
                        "confirm_above_volume, locale, theme, one_click_allowed, theme_dirty, "
                        "updated_us) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    // The numbers follow the column list in the statement, 1 to 11, and have to move with it.
    q.bind(1, server);
    q.bind(2, accountId);
    // bind() copies the text, so the temporary string may end with this line.
    q.bind(3, utf8(orderStyleText(value.orderStyleDesktop())));
    q.bind(4, utf8(orderStyleText(value.orderStylePhone())));
    q.bind(5, value.oneClickConsentUs());
    q.bind(6, value.confirmAboveVolume());
    q.bind(7, utf8(value.locale()));
    q.bind(8, utf8(value.theme()));
    // Flags are stored as 1 or 0; readCached() takes any value but 0 as true.
    q.bind(9, value.oneClickAllowed() ? 1 : 0);
    q.bind(10, themeDirty ? 1 : 0);
    q.bind(11, updatedUs);
    q.exec();
  });
}

QCoro::Task<void> SettingsDb::forgetSettings(QString server, int64_t accountId) {
  return _file->run([server = utf8(server), accountId](SQLite::Database& db) {
    // Deleting a row that does not exist succeeds and changes nothing.
    SQLite::Statement q(db, "DELETE FROM account_settings_cache WHERE server = ? AND account_id = ?");
    q.bind(1, server);
    q.bind(2, accountId);
    q.exec();
  });
}

QCoro::Task<void> SettingsDb::close() { return _file->close(); }

// ---------------------------------------------------------------------------

struct SettingsDbOpening::State {
  Opener opener;
  // started is set before the opener runs, done after it has ended in either way. Done with a null
  // db therefore means that the opening failed.
  bool started = false;
  bool done = false;
  std::shared_ptr<SettingsDb> db;
  std::vector<std::coroutine_handle<>> waiters;
};

namespace {

// Only waits for the end of the opening. It returns nothing, and get() reads the database from the
// state afterwards.
struct OpeningWaiter {
  std::shared_ptr<SettingsDbOpening::State> state;
  bool await_ready() const noexcept { return state->done; }
  void await_suspend(std::coroutine_handle<> h) { state->waiters.push_back(h); }
  void await_resume() const noexcept {}
};

// Owns a share of the state, so the opening can finish even if the SettingsDbOpening is destroyed
// meanwhile. Exceptions end here as a log line, so the waiters are resumed after a failure too.
QCoro::Task<void> runOpening(std::shared_ptr<SettingsDbOpening::State> state) {
  try {
    auto opening = state->opener();
    state->db = co_await opening;
  } catch (const std::exception& e) {
    logLine(QStringLiteral("settings: local store not available: ") + QString::fromUtf8(e.what()));
  } catch (...) {
    logLine(QStringLiteral("settings: local store not available: unknown error"));
  }
  // Set before the waiters run, so a get() called from one of them does not suspend.
  state->done = true;
  for (auto waiter : std::exchange(state->waiters, {})) waiter.resume();
}

}  // namespace

SettingsDbOpening::SettingsDbOpening(Opener opener) : _state(std::make_shared<State>()) {
  _state->opener = std::move(opener);
}

SettingsDbOpening::~SettingsDbOpening() = default;

QCoro::Task<std::shared_ptr<SettingsDb>> SettingsDbOpening::get() {
  auto state = _state;
  if (!state->started) {
    // Set before the call, because runOpening() starts at once and a nested get() must not open
    // the file twice. It is never reset, so a failed opening is not tried again.
    state->started = true;
    runOpening(state);
  }
  OpeningWaiter waiter{state};  // a named awaiter: see the note on g++ 12 above
  co_await waiter;
  // A copy: QCoro's return_value(U&&) moves from a co_returned lvalue.
  std::shared_ptr<SettingsDb> db = state->db;
  co_return db;
}

bool SettingsDbOpening::started() const { return _state->started; }

std::shared_ptr<SettingsDb> SettingsDbOpening::current() const {
  // Null while the opening runs and also after it failed. Unlike get(), this neither starts an
  // opening nor waits for one.
  return _state->done ? _state->db : nullptr;
}

}  // namespace qk
