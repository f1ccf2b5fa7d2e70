#pragma once

// watchlist.sqlite: the market watch list (order, favourites, hidden
// symbols) of every server and account, one row each. Every operation runs
// on the file's own worker; failures reach the caller.

#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <vector>
#include <qcoro/qcorotask.h>

namespace qk {

class SqliteFile;

// The list of one (server, account). Values are shared and never changed
// once made: a change makes a new value, so holders can tell by identity.
struct SavedWatchlist {
  std::vector<QString> symbols;  // the user's order
  std::set<QString> favourites;
  std::vector<QString> hidden;  // in the order they were hidden
  friend bool operator==(const SavedWatchlist&, const SavedWatchlist&) = default;
};

using SavedWatchlistPtr = std::shared_ptr<const SavedWatchlist>;

size_t qHash(const SavedWatchlist& list, size_t seed = 0);

// A stored row whose texts are not JSON arrays of strings.
class WatchlistDecodeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class WatchlistDb {
 public:
  static constexpr const char* kFileName = "watchlist.sqlite";
  static constexpr int kSchemaVersion = 2;
  static const char* const kCreateTable;

  // The database on "watchlist.sqlite" in the application support
  // directory, opened; throws when it cannot be opened.
  static QCoro::Task<std::shared_ptr<WatchlistDb>> openDefault();
  // The database on `file`, opened by its first job.
  static std::shared_ptr<WatchlistDb> file(const QString& file);

  QCoro::Task<void> save(int64_t accountId, SavedWatchlist list, QString server, int64_t updatedUs);
  QCoro::Task<void> forget(QString server, int64_t accountId);
  // None when the account has no row; WatchlistDecodeError for a row that
  // does not decode.
  QCoro::Task<std::optional<SavedWatchlist>> load(QString server, int64_t accountId);
  // Closes after the work already queued; never fails.
  QCoro::Task<void> close();

  SqliteFile& sqlite() { return *_file; }

  explicit WatchlistDb(std::shared_ptr<SqliteFile> file) : _file(std::move(file)) {}

 private:
  std::shared_ptr<SqliteFile> _file;
};

}  // namespace qk
