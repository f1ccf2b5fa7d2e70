#pragma once

#include "core/storage/sqlite_file.h"
#include "qk/v0/market.pb.h"

#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>
#include <qcoro/qcorotask.h>

namespace qk {

// One row of a shown quote list. bid, ask and tsUs are each nothing when
// unknown.
struct CachedRow {
  v0::SymbolBrief brief;
  bool favourite = false;
  std::optional<int64_t> bid;
  std::optional<int64_t> ask;
  std::optional<int64_t> tsUs;
};

// A saved quote list of one account, in display order.
struct CachedList {
  int64_t accountId = 0;
  std::vector<CachedRow> rows;
  int64_t savedUs = 0;  // UTC microseconds of the save
};

// quote_cache.sqlite: the last shown list per gateway (the server key) and
// account, and which account of each gateway was saved last.
class QuoteCacheDb {
 public:
  static constexpr const char* kFileName = "quote_cache.sqlite";
  static constexpr int kSchemaVersion = 1;

  // The database on "quote_cache.sqlite" in the application support
  // directory, opened; throws when it cannot be opened.
  static QCoro::Task<std::shared_ptr<QuoteCacheDb>> openDefault();
  // The database on `file` (relative names live in the support directory);
  // opened by its first job.
  static std::shared_ptr<QuoteCacheDb> file(const QString& file);

  // One transaction: replaces the list of (server, accountId) and makes
  // accountId the server's last account. A quote is stored only when bid,
  // ask and time are all known.
  QCoro::Task<void> save(int64_t accountId, std::vector<CachedRow> rows, int64_t savedUs,
                         QString server);
  // The list of the server's last account; nothing when there is none.
  QCoro::Task<std::optional<CachedList>> loadLast(QString server);
  QCoro::Task<std::optional<CachedList>> load(QString server, int64_t accountId);
  // One transaction deleting everything of the server.
  QCoro::Task<void> clear(QString server);

  // Completes once the file is closed; never fails.
  QCoro::Task<void> close();
  bool isOpen() const { return _file->isOpen(); }
  SqliteFile& sqlite() { return *_file; }

  explicit QuoteCacheDb(std::shared_ptr<SqliteFile> file) : _file(std::move(file)) {}

 private:
  std::shared_ptr<SqliteFile> _file;
};

}  // namespace qk
