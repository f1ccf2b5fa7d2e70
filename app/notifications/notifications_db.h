#pragma once

#include <vector>

// notifications.sqlite: the notification centre's entries per account and
// server, one row per event, the newest 200 kept. Every operation runs on
// the file's own worker; failures reach the caller unchanged.

#include <QList>
#include <QString>
#include <cstdint>
#include <memory>
#include <qcoro/qcorotask.h>

#include "notifications/notification_entry.h"

namespace qk {

class SqliteFile;

class NotificationsDb {
 public:
  static constexpr const char* kFileName = "notifications.sqlite";
  static constexpr int kSchemaVersion = 1;
  static constexpr int kKeptPerAccount = 200;
  static const char* const kCreateTable;

  // "notifications.sqlite" in the application support directory, opened;
  // throws when it cannot be opened.
  static QCoro::Task<std::shared_ptr<NotificationsDb>> openDefault();
  // The database on `file`, opened by its first job.
  static std::shared_ptr<NotificationsDb> file(const QString& file);

  // True when a row was inserted (then the account's rows are trimmed).
  QCoro::Task<bool> insert(NotificationEntry entry);
  // Newest first; rows of an unknown kind are left out.
  QCoro::Task<QList<NotificationEntry>> load(int64_t accountId, QString server);
  QCoro::Task<void> markAllRead(int64_t accountId, QString server);
  // Rows changed.
  QCoro::Task<int> markClosedByBroker(int64_t accountId, QString server, QString dedupeKey);
  QCoro::Task<int> setFillSymbol(int64_t accountId, QString server, int64_t positionId, QString symbol, int digits);
  struct FillSymbol {
    int64_t positionId = 0;
    QString symbol;
    int digits = 0;
  };
  // setFillSymbol for each, in one transaction; rows changed in all.
  QCoro::Task<int> setFillSymbols(int64_t accountId, QString server, std::vector<FillSymbol> symbols);
  QCoro::Task<void> forgetAccount(int64_t accountId, QString server);

  SqliteFile& sqlite() { return *_file; }
  explicit NotificationsDb(std::shared_ptr<SqliteFile> file) : _file(std::move(file)) {}

 private:
  std::shared_ptr<SqliteFile> _file;
};

}  // namespace qk
