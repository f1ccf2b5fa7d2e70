#pragma once

#include "core/clock.h"

#include <QPointer>
#include <QString>
#include <SQLiteCpp/Database.h>
#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>
#include <qcoro/qcorotask.h>

struct sqlite3;

namespace qk {

// Busy budgets: how long a statement waits for a lock another connection
// holds before it fails with SQLITE_BUSY.
inline constexpr int kSqliteDefaultBusyTimeoutMs = 5000;
inline constexpr int kSqliteOutboxBusyTimeoutMs = 1000;

// One schema step: takes the file from user_version i to i + 1. Runs on the
// file's worker inside a transaction that also stores the new version.
using SqliteMigration = std::function<void(SQLite::Database&)>;

// Thrown by SqliteFile::run once the file was closed (by its owner or at quit).
class SqliteFileClosed : public std::runtime_error {
 public:
  SqliteFileClosed() : std::runtime_error("the database file is closed") {}
};

// SQLite's busy handler for one connection: waits in growing steps (1, 2, 5,
// 10, 15, 20, 25, 50, then every 100 ms) until the budget of one lock wait is
// used up, then gives up so the statement fails with SQLITE_BUSY.
class SqliteBusyHandler {
 public:
  static constexpr int kDelaysMs[9] = {1, 2, 5, 10, 15, 20, 25, 50, 100};
  using ClockMs = std::function<int64_t()>;
  using Pause = std::function<void(int ms)>;

  SqliteBusyHandler(int busyTimeoutMs, ClockMs clockMs, Pause pause);

  // count: how often the handler was already called for this wait. True
  // means "retry" (after the pause), false "give up".
  bool operator()(int count);
  int busyTimeoutMs() const { return _busyTimeoutMs; }

  // The opening of a file (its log switch, its migrations) and the first
  // job share one budget: every wait between these two calls ends at the
  // latest when the budget is used up counted from beginOpening().
  void beginOpening();
  void endOpening() { _opening = false; }

 private:
  int _busyTimeoutMs;
  ClockMs _clockMs;
  Pause _pause;
  int64_t _startMs = 0;
  bool _opening = false;
  int64_t _openingStartMs = 0;
};

// The handler a worker installs: its own stopwatch and a blocking sleep of
// the worker thread.
SqliteBusyHandler sqliteBusyHandler(int busyTimeoutMs);
// Makes `handler` SQLite's busy handler of `db`; it must outlive the handle.
void installSqliteBusyHandler(sqlite3* db, SqliteBusyHandler* handler);

namespace detail {

class SqliteWorker;
struct SqliteWorkerLink;

// Runs fn on the UI thread's event loop later.
void postToUiThread(std::function<void()> fn);
// True once the file is no longer at the path it was opened by (deleted,
// renamed or replaced).
bool sqliteFileHasMoved(SQLite::Database& db);
int64_t sqliteTotalChanges(SQLite::Database& db);
// A job that changed rows of a file that has moved fails: with a
// write-ahead log SQLite would take the write, into a log beside the old
// name that the next opening never reads.
void refuseWritesToAMovedFile(SQLite::Database& db, int64_t changesBefore);
// The worker's database, opened (with busy handler and migrations) on first
// use; throws when it cannot be opened. Worker thread only.
SQLite::Database& workerDatabase(SqliteWorker& worker);

template <typename R>
struct SqliteJobState {
  using Stored = std::conditional_t<std::is_void_v<R>, std::monostate, R>;
  std::optional<Stored> value;  // written on the worker before completion
  std::exception_ptr error;
  bool done = false;  // UI thread only from here on
  std::coroutine_handle<> waiter;

  void complete() {
    done = true;
    if (waiter) std::exchange(waiter, {}).resume();
  }
};

template <typename R>
struct SqliteJobAwaiter {
  std::shared_ptr<SqliteJobState<R>> state;
  bool await_ready() const noexcept { return state->done; }
  void await_suspend(std::coroutine_handle<> h) noexcept { state->waiter = h; }
  R await_resume() {
    if (state->error) std::rethrow_exception(state->error);
    if constexpr (!std::is_void_v<R>) return std::move(*state->value);
  }
};

}  // namespace detail

// One SQLite database file served by its own background worker thread.
// Every job runs on that worker, one after another in the order run() was
// called, so writes to one file are queued in order; each result (or the
// exception the job threw, e.g. SQLite::Exception with SQLITE_BUSY) comes
// back to the UI thread. Jobs prepare their statements with bound values
// (SQLite::Statement + bind) and must not keep statements past their end.
//
//   auto rows = co_await file->run([id](SQLite::Database& db) {
//     SQLite::Statement q(db, "SELECT name FROM t WHERE id = ?");
//     q.bind(1, id);
//     ...
//     return names;
//   });
//
// Callers that are not coroutines use .then() on the returned task.
class SqliteFile {
 public:
  SqliteFile(const SqliteFile&) = delete;
  SqliteFile& operator=(const SqliteFile&) = delete;
  // Closes the file; jobs already queued still run.
  ~SqliteFile();

  const QString& path() const { return _path; }
  int busyTimeoutMs() const { return _busyTimeoutMs; }
  // False once close() was called or the quit closed the file.
  bool isOpen() const;

  // Queues fn (SQLite::Database& -> T) on the worker. The task completes on
  // the UI thread with fn's result or rethrows what fn (or opening) threw;
  // SqliteFileClosed when the file is closed.
  template <typename Fn>
  auto run(Fn fn) -> QCoro::Task<std::invoke_result_t<Fn&, SQLite::Database&>>;

  // Closes the file after the jobs already queued; completes once the
  // worker has ended. Never fails.
  QCoro::Task<void> close();

 private:
  friend std::shared_ptr<SqliteFile> openSqliteFile(const QString&, int,
                                                    std::vector<SqliteMigration>);
  SqliteFile(QString path, int busyTimeoutMs, detail::SqliteWorker* worker,
             std::shared_ptr<detail::SqliteWorkerLink> link);
  bool post(std::function<void(detail::SqliteWorker&)> job);

  QString _path;
  int _busyTimeoutMs;
  QPointer<detail::SqliteWorker> _worker;
  std::shared_ptr<detail::SqliteWorkerLink> _link;
};

// The one way the program opens a database file: relative names live in the
// application support directory. Returns at once; the file is opened on its
// worker by the first job. The file is tracked until its worker ends, so the
// exit hook can close it. While open, the file keeps a write-ahead log
// ("-wal" and "-shm" beside it; synchronous=FULL, so each commit is synced
// once and durable), copied into the file after half a second without work;
// closing puts it back into the rollback form without side files. A file
// that cannot take the log (read-only) keeps its rollback journal.
std::shared_ptr<SqliteFile> openSqliteFile(const QString& file,
                                           int busyTimeoutMs = kSqliteDefaultBusyTimeoutMs,
                                           std::vector<SqliteMigration> migrations = {});

// Closes every tracked file at once, waiting at most 2 s in all, and logs the
// "quit: " outcome. Never fails.
QCoro::Task<void> closeOpenSqliteFiles(Clock& clock = Clock::system());

// Files tracked right now (opened and whose worker has not yet ended).
int openSqliteFileCount();

template <typename Fn>
auto SqliteFile::run(Fn fn) -> QCoro::Task<std::invoke_result_t<Fn&, SQLite::Database&>> {
  using R = std::invoke_result_t<Fn&, SQLite::Database&>;
  static_assert(!std::is_reference_v<R>, "a job returns a value, not a reference");
  auto state = std::make_shared<detail::SqliteJobState<R>>();
  const bool queued = post([state, fn = std::move(fn)](detail::SqliteWorker& worker) mutable {
    try {
      SQLite::Database& db = detail::workerDatabase(worker);
      const int64_t changesBefore = detail::sqliteTotalChanges(db);
      if constexpr (std::is_void_v<R>) {
        fn(db);
        detail::refuseWritesToAMovedFile(db, changesBefore);
        state->value.emplace();
      } else {
        auto value = fn(db);
        detail::refuseWritesToAMovedFile(db, changesBefore);
        state->value.emplace(std::move(value));
      }
    } catch (...) {
      state->error = std::current_exception();
    }
    detail::postToUiThread([state] { state->complete(); });
  });
  if (!queued) {
    state->error = std::make_exception_ptr(SqliteFileClosed());
    state->done = true;
  }
  // A named awaiter: g++ 12 destroys an aggregate temporary in a co_await
  // expression twice, which would drop the state's count once too often.
  detail::SqliteJobAwaiter<R> finished{state};
  if constexpr (std::is_void_v<R>) {
    co_await finished;
  } else {
    co_return co_await finished;
  }
}

}  // namespace qk
