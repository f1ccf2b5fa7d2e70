/*
 * Turns outbox entries into table rows and back, and runs the SQL that keeps them. On the way in,
 * an entry is first flattened to an OutboxRow, its protobuf messages serialized to bytes; the row
 * is then captured by a job that runs on the SQLite file, and the coroutine waits for that job. On
 * the way out, loadAll rebuilds the entries inside its job, so a row that cannot be decoded fails
 * the whole load. The statements name columns that older tables lack, which is why the schema
 * steps are handed over when the file is opened.
 */
#include "trade/outbox_db.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <set>

#include "core/platform/app_folders.h"
#include "core/wire/wire_enum.h"

namespace qk {

namespace {

// Which schema steps belong to this opening. The steps run one after another
// on the file's worker: the first creates the table whole when the file is
// new, and the later ones then have nothing to do; on an older file the
// column names are read once, before the first upgrade step.
struct SchemaSteps {
  // Stays false when the first step does not run in this opening; the later steps then do their
  // own work.
  bool created = false;
  std::optional<std::set<std::string>> columns;

  // The set is a snapshot and is not refreshed after an ALTER. That is enough because a step asks
  // only about the column it adds itself, never about one an earlier step added.
  const std::set<std::string>& columnsOf(SQLite::Database& db) {
    if (!columns) {
      columns.emplace();
      SQLite::Statement q(db, "PRAGMA table_info(outbox)");
      while (q.executeStep()) columns->insert(q.getColumn("name").getString());
    }
    return *columns;
  }
  bool has(SQLite::Database& db, const char* column) { return columnsOf(db).count(column) > 0; }
};

std::vector<SqliteMigration> schemaSteps() {
  // The lambdas outlive this function, so each holds a shared pointer to the same state; separate
  // copies would hide `created` from the later steps.
  auto steps = std::make_shared<SchemaSteps>();
  return {
      [steps](SQLite::Database& db) {
        db.exec(OutboxDb::kCreateTable);
        steps->created = true;
      },
      [steps](SQLite::Database& db) {
        if (steps->created || steps->has(db, "account_id")) return;
        // SQLite adds a NOT NULL column only with a non-null default. Rows stored before this step
        // therefore read back with account -1.
        db.exec("ALTER TABLE outbox ADD COLUMN account_id INTEGER NOT NULL DEFAULT -1");
      },
      [steps](SQLite::Database& db) {
        if (steps->created || steps->has(db, "result")) return;
        db.exec("ALTER TABLE outbox ADD COLUMN result BLOB");
      },
      [steps](SQLite::Database& db) {
        if (steps->created) return;
        // Takes the snapshot before the table changes, for a file whose upgrade starts at this
        // step; the next step then looks into the same set.
        steps->columnsOf(db);
        db.exec("ALTER TABLE outbox ADD COLUMN server TEXT NOT NULL DEFAULT ''");
      },
      [steps](SQLite::Database& db) {
        if (steps->created || steps->has(db, "error_message")) return;
        db.exec("ALTER TABLE outbox ADD COLUMN error_message TEXT");
      },
  };
}

// An absent message becomes NULL, while a present message with no fields set becomes a blob of
// zero bytes, so the two stay distinct in the table.
template <typename M>
std::optional<std::string> encodedOrNone(const std::shared_ptr<const M>& message) {
  if (!message) return std::nullopt;
  std::string bytes;
  if (!message->SerializeToString(&bytes)) throw std::runtime_error("outbox: a message could not be encoded");
  return bytes;
}

template <typename M>
std::shared_ptr<const M> decodedOrNone(const std::optional<std::string>& bytes, const char* what) {
  if (!bytes) return nullptr;
  auto message = std::make_shared<M>();
  if (!message->ParseFromString(*bytes)) {
    throw std::runtime_error(std::string("outbox: a stored ") + what + " could not be decoded");
  }
  return message;
}

void bindOptional(SQLite::Statement& q, int index, const std::optional<std::string>& blob) {
  if (blob) {
    q.bind(index, blob->data(), int(blob->size()));
  } else {
    // Binding an index without a value stores NULL.
    q.bind(index);
  }
}

void bindOptionalInt(SQLite::Statement& q, int index, const std::optional<int>& value) {
  if (value) {
    q.bind(index, *value);
  } else {
    q.bind(index);
  }
}

void bindOptionalText(SQLite::Statement& q, int index, const std::optional<std::string>& text) {
  if (text) {
    q.bind(index, *text);
  } else {
    q.bind(index);
  }
}

// The length comes from the column, not from a terminator, so zero bytes inside a message survive.
// The copy is needed because SQLite's own buffer is good only until the statement moves on.
std::optional<std::string> blobOrNone(const SQLite::Column& c) {
  if (c.isNull()) return std::nullopt;
  return std::string(static_cast<const char*>(c.getBlob()), size_t(c.getBytes()));
}

// Key, account, command, creation time and server are fixed at insertion and are not written here.
void saveRow(SQLite::Database& db, const OutboxRow& row) {
  SQLite::Statement q(db,
                      "UPDATE outbox SET state = ?, resent = ?, report = ?, error_code = ?, result = ?, "
                      "error_message = ? WHERE key = ?");
  q.bind(1, row.state);
  q.bind(2, row.resent ? 1 : 0);
  bindOptional(q, 3, row.report);
  bindOptionalInt(q, 4, row.errorCode);
  bindOptional(q, 5, row.result);
  bindOptionalText(q, 6, row.errorMessage);
  q.bind(7, row.key);
  // The key is the primary key, so the count is 1 or 0; 0 means the row was never inserted or is
  // already deleted.
  if (q.exec() != 1) {
    throw OutboxStateError(QStringLiteral("outbox: no stored entry ") + QString::fromStdString(row.key) +
                           QStringLiteral(" to update"));
  }
}

}  // namespace

OutboxRow OutboxRow::of(const OutboxEntry& e) {
  OutboxRow row;
  row.key = e.key.toStdString();
  row.accountId = e.accountId;
  if (!e.command || !e.command->SerializeToString(&row.command)) {
    throw std::runtime_error("outbox: the command could not be encoded");
  }
  // The state is stored by name, and entry() throws on a name it does not know. Renaming a state
  // therefore makes rows already on disk unreadable unless they are migrated.
  row.state = outboxStateName(e.state).toStdString();
  row.createdUs = e.createdUs;
  row.resent = e.resent;
  row.report = encodedOrNone(e.report);
  if (e.errorCode) row.errorCode = int(*e.errorCode);
  row.result = encodedOrNone(e.result);
  row.server = e.server.toStdString();
  if (e.errorMessage) row.errorMessage = e.errorMessage->toStdString();
  return row;
}

OutboxEntry OutboxRow::entry() const {
  OutboxEntry e;
  e.key = QString::fromStdString(key);
  e.accountId = accountId;
  e.server = QString::fromStdString(server);
  e.createdUs = createdUs;
  auto envelope = std::make_shared<v0::ClientMessage>();
  if (!envelope->ParseFromString(command)) throw std::runtime_error("outbox: a stored command could not be decoded");
  e.command = std::move(envelope);
  const auto named = outboxStateNamed(QString::fromStdString(state));
  if (!named) throw std::runtime_error("outbox: a stored state is not known: " + state);
  e.state = *named;
  e.resent = resent;
  e.report = decodedOrNone<v0::ExecutionReport>(report, "report");
  e.result = decodedOrNone<v0::RequestResult>(result, "result");
  if (errorCode) e.errorCode = enumValueOf<v0::ErrorCode>(*errorCode);
  if (errorMessage) e.errorMessage = QString::fromStdString(*errorMessage);
  return e;
}

QCoro::Task<std::shared_ptr<OutboxDb>> OutboxDb::openDefault() {
  const QString folder = appSupportDirectory();
  // Without this check an empty folder would give the path "/outbox.sqlite", at the root of the
  // file system.
  if (folder.isEmpty()) throw std::runtime_error("outbox: the application support directory is not known");
  co_return file(folder + QStringLiteral("/") + QString::fromLatin1(kFileName));
}

std::shared_ptr<OutboxDb> OutboxDb::file(const QString& file) {
  // Compares with a literal, not with the length of schemaSteps(); a new version needs its step
  // and this number changed together.
  static_assert(kSchemaVersion == 5, "one schema step per version");
  return std::make_shared<OutboxDb>(openSqliteFile(file, kSqliteOutboxBusyTimeoutMs, schemaSteps()));
}

// A plain INSERT: a key that is already stored violates the primary key and throws instead of
// overwriting the earlier command.
void OutboxDb::insertRow(SQLite::Database& db, const OutboxRow& row) {
  SQLite::Statement q(db,
                      "INSERT INTO outbox (key, account_id, command, state, created_us, resent, report, "
                      "error_code, result, server, error_message) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
  q.bind(1, row.key);
  q.bind(2, row.accountId);
  q.bind(3, row.command.data(), int(row.command.size()));
  q.bind(4, row.state);
  q.bind(5, row.createdUs);
  q.bind(6, row.resent ? 1 : 0);
  bindOptional(q, 7, row.report);
  bindOptionalInt(q, 8, row.errorCode);
  bindOptional(q, 9, row.result);
  q.bind(10, row.server);
  bindOptionalText(q, 11, row.errorMessage);
  q.exec();
}

QCoro::Task<void> OutboxDb::insert(OutboxEntry entry) {
  // The row is encoded before the job is queued, so an entry that cannot be encoded fails here and
  // nothing reaches the database.
  auto job = [row = OutboxRow::of(entry)](SQLite::Database& db) { insertRow(db, row); };
  auto stored = _file->run(std::move(job));
  co_await std::move(stored);
}

QCoro::Task<void> OutboxDb::save(OutboxEntry entry) {
  auto stored = _file->run([row = OutboxRow::of(entry)](SQLite::Database& db) { saveRow(db, row); });
  co_await std::move(stored);
}

QCoro::Task<void> OutboxDb::saveAll(std::vector<OutboxEntry> entries) {
  std::vector<OutboxRow> rows;
  rows.reserve(entries.size());
  for (const OutboxEntry& e : entries) rows.push_back(OutboxRow::of(e));
  auto stored = _file->run([rows = std::move(rows)](SQLite::Database& db) {
    // Rolls back on destruction unless committed. With three entries of which the second has no
    // row, saveRow throws and the first update is undone too.
    SQLite::Transaction transaction(db);
    for (const OutboxRow& row : rows) saveRow(db, row);
    transaction.commit();
  });
  co_await std::move(stored);
}

QCoro::Task<std::vector<OutboxEntry>> OutboxDb::loadAll() {
  auto loaded = _file->run([](SQLite::Database& db) {
    SQLite::Statement q(db,
                        "SELECT key, account_id, command, state, created_us, resent, report, error_code, result, "
                        "server, error_message FROM outbox ORDER BY created_us, key");
    std::vector<OutboxEntry> entries;
    // Columns are read by position from 0, in the order of the SELECT list, whereas bind positions
    // start at 1; a column added to the list shifts those after it.
    while (q.executeStep()) {
      OutboxRow row;
      row.key = q.getColumn(0).getString();
      row.accountId = q.getColumn(1).getInt64();
      row.command = blobOrNone(q.getColumn(2)).value_or(std::string());
      row.state = q.getColumn(3).getString();
      row.createdUs = q.getColumn(4).getInt64();
      row.resent = q.getColumn(5).getInt64() != 0;
      row.report = blobOrNone(q.getColumn(6));
      if (!q.getColumn(7).isNull()) {
        const int64_t code = q.getColumn(7).getInt64();
        // A number no int can hold names no code either.
        row.errorCode = (code >= 0 && code <= 1'000'000) ? int(code) : -1;
      }
      row.result = blobOrNone(q.getColumn(8));
      row.server = q.getColumn(9).getString();
      if (!q.getColumn(10).isNull()) row.errorMessage = q.getColumn(10).getString();
      entries.push_back(row.entry());
    }
    return entries;
  });
  co_return co_await std::move(loaded);
}

QCoro::Task<void> OutboxDb::deleteKeys(std::vector<QString> keys) {
  std::vector<std::string> stored;
  stored.reserve(keys.size());
  for (const QString& k : keys) stored.push_back(k.toStdString());
  auto deleted = _file->run([stored = std::move(stored)](SQLite::Database& db) {
    // Each DELETE commits by itself, so a failure midway leaves the earlier keys deleted. A key
    // with no row is passed over without an error.
    for (const std::string& key : stored) {
      SQLite::Statement q(db, "DELETE FROM outbox WHERE key = ?");
      q.bind(1, key);
      q.exec();
    }
  });
  co_await std::move(deleted);
}

QCoro::Task<void> OutboxDb::forgetAccount(int64_t accountId, QString server) {
  auto forgotten = _file->run([accountId, server = server.toStdString()](SQLite::Database& db) {
    // Both columns must match, so the same account number on another server keeps its rows.
    SQLite::Statement q(db, "DELETE FROM outbox WHERE account_id = ? AND server = ?");
    q.bind(1, accountId);
    q.bind(2, server);
    q.exec();
  });
  co_await std::move(forgotten);
}

}  // namespace qk
