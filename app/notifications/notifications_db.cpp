/*
 * Keeps the notification centre's rows in one SQLite table, where a row belongs to an account on a
 * server and is known by its dedupe key. The queries are written as jobs for the SqliteFile, which
 * capture their arguments by value, and the calling coroutine is suspended until its job's result
 * or exception comes back. Rows enter through insert, which drops duplicates and trims the
 * account's list; later updates change the kind, symbol, digits or read flag in place. Kinds are
 * stored as text, so the name functions at the top are part of the file format.
 */
#include "notifications/notifications_db.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <string>

#include "core/storage/sqlite_file.h"

namespace qk {

// These texts are stored in the kind column, and the SQL below spells out 'fill' and
// 'closedByBroker' itself. Changing one leaves existing rows with a name load no longer knows, so
// it skips them.
QString notificationKindName(NotificationKind kind) {
  switch (kind) {
    case NotificationKind::fill: return QStringLiteral("fill");
    case NotificationKind::alert: return QStringLiteral("alert");
    case NotificationKind::marginCall: return QStringLiteral("marginCall");
    case NotificationKind::stopOut: return QStringLiteral("stopOut");
    case NotificationKind::negativeBalanceReset: return QStringLiteral("negativeBalanceReset");
    case NotificationKind::closedByBroker: return QStringLiteral("closedByBroker");
  }
  // Reached only by a value outside the enum.
  return QStringLiteral("fill");
}

// Finds the kind by comparing with notificationKindName, so the two directions cannot drift apart.
// A new kind must also join this list, or load leaves its rows out. The comparison is
// case-sensitive: "Fill" gives nullopt.
std::optional<NotificationKind> notificationKindNamed(const QString& name) {
  for (NotificationKind k : {NotificationKind::fill, NotificationKind::alert, NotificationKind::marginCall,
                             NotificationKind::stopOut, NotificationKind::negativeBalanceReset,
                             NotificationKind::closedByBroker}) {
    if (notificationKindName(k) == name) return k;
  }
  return std::nullopt;
}

// The UNIQUE constraint is what makes a second insert of the same event a no-op. AUTOINCREMENT
// keeps the id of a trimmed row from being given out again, so an id held by the screen never
// comes to mean another entry.
const char* const NotificationsDb::kCreateTable =
    "CREATE TABLE IF NOT EXISTS notifications ("
    "id INTEGER PRIMARY KEY AUTOINCREMENT, "
    "account_id INTEGER NOT NULL, "
    "server TEXT NOT NULL, "
    "dedupe_key TEXT NOT NULL, "
    "kind TEXT NOT NULL, "
    "symbol TEXT NOT NULL, "
    "price INTEGER NOT NULL, "
    "digits INTEGER NOT NULL, "
    "volume INTEGER NOT NULL, "
    "level_bp INTEGER NOT NULL, "
    "count INTEGER NOT NULL, "
    "position_id INTEGER NOT NULL, "
    "created_us INTEGER NOT NULL, "
    "read INTEGER NOT NULL, "
    "UNIQUE (account_id, server, dedupe_key))";

namespace {

// Harmless on a file that already has the table, because of IF NOT EXISTS.
void createSchema(SQLite::Database& db) { db.exec(NotificationsDb::kCreateTable); }

std::string utf8(const QString& s) { return s.toStdString(); }

}  // namespace

QCoro::Task<std::shared_ptr<NotificationsDb>> NotificationsDb::openDefault() {
  auto db = file(QString::fromLatin1(kFileName));
  // An empty job, run just to make the file open now: a failure to open is thrown at the await
  // below instead of at the caller's first query.
  auto opened = db->_file->run([](SQLite::Database&) {});
  co_await std::move(opened);
  co_return db;
}

std::shared_ptr<NotificationsDb> NotificationsDb::file(const QString& file) {
  // Stops the build when the version is raised without a matching step being added to the list
  // below.
  static_assert(kSchemaVersion == 1, "one schema step per version");
  return std::make_shared<NotificationsDb>(openSqliteFile(file, kSqliteDefaultBusyTimeoutMs, {createSchema}));
}

QCoro::Task<bool> NotificationsDb::insert(NotificationEntry e) {
  auto job = _file->run([e](SQLite::Database& db) {
    SQLite::Statement q(db,
                        "INSERT OR IGNORE INTO notifications (account_id, server, dedupe_key, kind, symbol, price, "
                        "digits, volume, level_bp, count, position_id, created_us, read) VALUES (?, ?, ?, ?, ?, ?, "
                        "?, ?, ?, ?, ?, ?, ?)");
    // Bind positions count from 1 and follow the column list above; the two must be changed
    // together.
    q.bind(1, int64_t(e.accountId));
    q.bind(2, utf8(e.server));
    q.bind(3, utf8(e.dedupeKey));
    q.bind(4, utf8(notificationKindName(e.kind)));
    q.bind(5, utf8(e.symbol));
    q.bind(6, int64_t(e.price));
    q.bind(7, e.digits);
    q.bind(8, int64_t(e.volume));
    q.bind(9, int64_t(e.levelBp));
    q.bind(10, e.count);
    q.bind(11, int64_t(e.positionId));
    q.bind(12, int64_t(e.createdUs));
    q.bind(13, e.read ? 1 : 0);
    // A row with the same account, server and dedupe key is ignored and changes 0 rows. Nothing
    // was added then, so there is nothing to trim.
    if (q.exec() != 1) return false;
    // Keeps the newest 200 of this account and server, the number kKeptPerAccount also holds. With
    // 200 rows stored, a 201st pushes out the oldest by created_us, and on a tie the lower id. An
    // entry older than all the others is itself the one removed, and the result is still true.
    SQLite::Statement trim(db,
                           "DELETE FROM notifications WHERE account_id = ? AND server = ? AND id NOT IN (SELECT id "
                           "FROM notifications WHERE account_id = ? AND server = ? ORDER BY created_us DESC, id DESC "
                           "LIMIT 200)");
    trim.bind(1, int64_t(e.accountId));
    trim.bind(2, utf8(e.server));
    trim.bind(3, int64_t(e.accountId));
    trim.bind(4, utf8(e.server));
    trim.exec();
    return true;
  });
  co_return co_await std::move(job);
}

QCoro::Task<QList<NotificationEntry>> NotificationsDb::load(int64_t accountId, QString server) {
  auto job = _file->run([accountId, server](SQLite::Database& db) {
    // The same order as the trim in insert, newest first with the higher id first on a tie. No
    // limit is needed here, as insert has already bounded the list.
    SQLite::Statement q(db,
                        "SELECT id, account_id, server, dedupe_key, kind, symbol, price, digits, volume, level_bp, "
                        "count, position_id, created_us, read FROM notifications WHERE account_id = ? AND server = ? "
                        "ORDER BY created_us DESC, id DESC");
    q.bind(1, int64_t(accountId));
    q.bind(2, utf8(server));
    QList<NotificationEntry> rows;
    while (q.executeStep()) {
      // Column positions count from 0 in the order of the SELECT, unlike bind positions, so kind
      // is 4.
      const auto kind = notificationKindNamed(QString::fromStdString(q.getColumn(4).getString()));
      if (!kind) continue;
      NotificationEntry e;
      e.id = q.getColumn(0).getInt64();
      e.accountId = q.getColumn(1).getInt64();
      e.server = QString::fromStdString(q.getColumn(2).getString());
      e.dedupeKey = QString::fromStdString(q.getColumn(3).getString());
      e.kind = *kind;
      e.symbol = QString::fromStdString(q.getColumn(5).getString());
      e.price = q.getColumn(6).getInt64();
      e.digits = q.getColumn(7).getInt();
      e.volume = q.getColumn(8).getInt64();
      e.levelBp = q.getColumn(9).getInt64();
      e.count = q.getColumn(10).getInt();
      e.positionId = q.getColumn(11).getInt64();
      e.createdUs = q.getColumn(12).getInt64();
      e.read = q.getColumn(13).getInt64() != 0;
      rows.push_back(std::move(e));
    }
    return rows;
  });
  co_return co_await std::move(job);
}

QCoro::Task<void> NotificationsDb::markAllRead(int64_t accountId, QString server) {
  auto job = _file->run([accountId, server](SQLite::Database& db) {
    // The read = 0 condition leaves rows that are already read unwritten.
    SQLite::Statement q(db, "UPDATE notifications SET read = 1 WHERE account_id = ? AND server = ? AND read = 0");
    q.bind(1, int64_t(accountId));
    q.bind(2, utf8(server));
    q.exec();
  });
  co_await std::move(job);
}

QCoro::Task<int> NotificationsDb::markClosedByBroker(int64_t accountId, QString server, QString dedupeKey) {
  auto job = _file->run([accountId, server, dedupeKey](SQLite::Database& db) {
    // Only a row that is still a fill is changed, so a repeated call returns 0, as does a key that
    // is not stored.
    SQLite::Statement q(db,
                        "UPDATE notifications SET kind = 'closedByBroker' WHERE account_id = ? AND server = ? AND "
                        "dedupe_key = ? AND kind = 'fill'");
    q.bind(1, int64_t(accountId));
    q.bind(2, utf8(server));
    q.bind(3, utf8(dedupeKey));
    return q.exec();
  });
  co_return co_await std::move(job);
}

QCoro::Task<int> NotificationsDb::setFillSymbol(int64_t accountId, QString server, int64_t positionId, QString symbol,
                                                int digits) {
  auto job = _file->run([accountId, server, positionId, symbol, digits](SQLite::Database& db) {
    // Fills in only rows still without a symbol, so one already stored is never overwritten. One
    // position can have several such rows, and they are changed together. Symbol and digits are
    // written as a pair, because the price is formatted with the digits.
    SQLite::Statement q(db,
                        "UPDATE notifications SET symbol = ?, digits = ? WHERE account_id = ? AND server = ? AND "
                        "position_id = ? AND kind IN ('fill', 'closedByBroker') AND symbol = ''");
    q.bind(1, utf8(symbol));
    q.bind(2, digits);
    q.bind(3, int64_t(accountId));
    q.bind(4, utf8(server));
    q.bind(5, int64_t(positionId));
    return q.exec();
  });
  co_return co_await std::move(job);
}

QCoro::Task<int> NotificationsDb::setFillSymbols(int64_t accountId, QString server, std::vector<FillSymbol> symbols) {
  auto job = _file->run([accountId, server, symbols = std::move(symbols)](SQLite::Database& db) {
    // Rolled back by its destructor if a statement throws before the commit, so either the whole
    // batch is stored or none of it.
    SQLite::Transaction transaction(db);
    SQLite::Statement q(db,
                        "UPDATE notifications SET symbol = ?, digits = ? WHERE account_id = ? AND server = ? AND "
                        "position_id = ? AND kind IN ('fill', 'closedByBroker') AND symbol = ''");
    int changed = 0;
    for (const FillSymbol& s : symbols) {
      q.bind(1, utf8(s.symbol));
      q.bind(2, s.digits);
      q.bind(3, int64_t(accountId));
      q.bind(4, utf8(server));
      q.bind(5, int64_t(s.positionId));
      changed += q.exec();
      // SQLite refuses new bindings on a statement that has been stepped and not reset, so the
      // next round depends on this.
      q.reset();
    }
    transaction.commit();
    return changed;
  });
  co_return co_await std::move(job);
}

QCoro::Task<void> NotificationsDb::forgetAccount(int64_t accountId, QString server) {
  auto job = _file->run([accountId, server](SQLite::Database& db) {
    // The same account id on another server keeps its rows.
    SQLite::Statement q(db, "DELETE FROM notifications WHERE account_id = ? AND server = ?");
    q.bind(1, int64_t(accountId));
    q.bind(2, utf8(server));
    q.exec();
  });
  co_await std::move(job);
}

}  // namespace qk
