#pragma once

// outbox.sqlite: one row per outbox entry, so a command survives a crash or
// a restart with its state and its answer. Only the outbox writer and the
// outbox's opening and forgetting steps use it.

#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>
#include <qcoro/qcorotask.h>

#include "core/storage/sqlite_file.h"
#include "trade/outbox_entry.h"

namespace qk {

// An entry as the table holds it, column by column.
struct OutboxRow {
  std::string key;
  int64_t accountId = 0;
  std::string command;
  std::string state;
  int64_t createdUs = 0;
  bool resent = false;
  std::optional<std::string> report;
  std::optional<int> errorCode;
  std::optional<std::string> result;
  std::string server;
  std::optional<std::string> errorMessage;

  // Throws when a message cannot be encoded.
  static OutboxRow of(const OutboxEntry& entry);
  // Throws when a message or the state cannot be read.
  OutboxEntry entry() const;
};

class OutboxDb {
 public:
  static constexpr const char* kFileName = "outbox.sqlite";
  static constexpr int kSchemaVersion = 5;
  static constexpr const char* kCreateTable =
      "CREATE TABLE IF NOT EXISTS outbox (\n"
      "  key TEXT NOT NULL PRIMARY KEY,\n"
      "  account_id INTEGER NOT NULL,\n"
      "  command BLOB NOT NULL,\n"
      "  state TEXT NOT NULL,\n"
      "  created_us INTEGER NOT NULL,\n"
      "  resent INTEGER NOT NULL,\n"
      "  report BLOB,\n"
      "  error_code INTEGER,\n"
      "  result BLOB,\n"
      "  server TEXT NOT NULL,\n"
      "  error_message TEXT\n"
      ")";

  // "outbox.sqlite" in the application support directory.
  static QCoro::Task<std::shared_ptr<OutboxDb>> openDefault();
  // The database on `file`, opened by its first statement with the
  // outbox's busy budget; the schema steps run then.
  static std::shared_ptr<OutboxDb> file(const QString& file);

  explicit OutboxDb(std::shared_ptr<SqliteFile> file) : _file(std::move(file)) {}

  QCoro::Task<void> insert(OutboxEntry entry);
  // The insert's statement itself, for a caller already on a connection.
  static void insertRow(SQLite::Database& db, const OutboxRow& row);
  // Stores the entry's changeable fields; fails with an OutboxStateError
  // when no row has its key.
  QCoro::Task<void> save(OutboxEntry entry);
  // One transaction of save for each entry; all or nothing.
  QCoro::Task<void> saveAll(std::vector<OutboxEntry> entries);
  // Oldest first, ties by key.
  QCoro::Task<std::vector<OutboxEntry>> loadAll();
  // One statement per key, in the given order, no transaction.
  QCoro::Task<void> deleteKeys(std::vector<QString> keys);
  QCoro::Task<void> forgetAccount(int64_t accountId, QString server);

  QCoro::Task<void> close() { return _file->close(); }
  SqliteFile& sqlite() { return *_file; }

 private:
  std::shared_ptr<SqliteFile> _file;
};

}  // namespace qk
