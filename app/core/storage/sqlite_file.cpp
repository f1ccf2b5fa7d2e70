#include "core/storage/sqlite_file.h"

#include "core/log.h"
#include "core/platform/app_folders.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>
#include <SQLiteCpp/Transaction.h>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <sqlite3.h>
#include <string>

namespace qk {

// ---- busy handler ----------------------------------------------------------

SqliteBusyHandler::SqliteBusyHandler(int busyTimeoutMs, ClockMs clockMs, Pause pause)
    : _busyTimeoutMs(busyTimeoutMs), _clockMs(std::move(clockMs)), _pause(std::move(pause)) {}

void SqliteBusyHandler::beginOpening() {
  _opening = true;
  _openingStartMs = _clockMs();
}

bool SqliteBusyHandler::operator()(int count) {
  if (count <= 0) _startMs = _clockMs();
  const int64_t now = _clockMs();
  int64_t remaining = int64_t(_busyTimeoutMs) - (now - _startMs);
  if (_opening) remaining = std::min(remaining, int64_t(_busyTimeoutMs) - (now - _openingStartMs));
  if (remaining <= 0) return false;
  const int delay = kDelaysMs[std::min(count, 8)];
  _pause(int(std::min<int64_t>(remaining, delay)));
  return true;
}

namespace {

// Each worker thread has its own stopwatch, started at its first use.
int64_t workerClockMs() {
  thread_local QElapsedTimer stopwatch;
  if (!stopwatch.isValid()) stopwatch.start();
  return stopwatch.elapsed();
}

extern "C" int busyCallback(void* context, int count) {
  return (*static_cast<SqliteBusyHandler*>(context))(count) ? 1 : 0;
}

}  // namespace

SqliteBusyHandler sqliteBusyHandler(int busyTimeoutMs) {
  return SqliteBusyHandler(busyTimeoutMs, &workerClockMs,
                           [](int ms) { QThread::msleep(static_cast<unsigned long>(ms)); });
}

void installSqliteBusyHandler(sqlite3* db, SqliteBusyHandler* handler) {
  sqlite3_busy_handler(db, &busyCallback, handler);
}

// ---- worker ----------------------------------------------------------------

namespace detail {

// The UI side of one worker: learns of the worker's end. UI thread only.
struct SqliteWorkerLink {
  bool ended = false;
  QString closeError;
  std::vector<std::function<void()>> onEnded;

  void markEnded(QString error) {
    if (ended) return;
    ended = true;
    closeError = std::move(error);
    auto callbacks = std::exchange(onEnded, {});
    for (auto& cb : callbacks) cb();
  }
  // Runs cb when the worker has ended (at once when it has).
  void whenEnded(std::function<void()> cb) {
    if (ended) {
      cb();
    } else {
      onEnded.push_back(std::move(cb));
    }
  }
};

void postToUiThread(std::function<void()> fn) {
  if (auto* app = QCoreApplication::instance()) {
    QMetaObject::invokeMethod(app, std::move(fn), Qt::QueuedConnection);
  }
}

namespace {

void migrate(SQLite::Database& db, const std::vector<SqliteMigration>& steps) {
  const int version = db.execAndGet("PRAGMA user_version").getInt();
  for (int i = version; i < int(steps.size()); ++i) {
    SQLite::Transaction transaction(db);
    steps[size_t(i)](db);
    // PRAGMA takes no bound values; the number is our own.
    db.exec("PRAGMA user_version = " + std::to_string(i + 1));
    transaction.commit();
  }
}

// A write-ahead log: a commit appends to the log and syncs it once, where
// a rollback journal syncs the journal, the file and the folder; FULL keeps
// every commit durable. A file that cannot switch (read-only, say) keeps
// its rollback journal; a file that is no database fails the first
// statement after this, as before.
void useWriteAheadLog(SQLite::Database& db) {
  try {
    db.execAndGet("PRAGMA journal_mode = WAL");
  } catch (const SQLite::Exception&) {
  }
  try {
    db.exec("PRAGMA synchronous = FULL");
  } catch (const SQLite::Exception&) {
  }
}

bool inWriteAheadLog(SQLite::Database& db) {
  try {
    return db.execAndGet("PRAGMA journal_mode").getString() == "wal";
  } catch (const SQLite::Exception&) {
    return false;
  }
}

// Closing: the log goes into the file and the file back to its rollback
// form, so that at rest it stands alone (a read-only folder can still read
// it). Without waiting: a file another connection holds stays as it is.
void restoreRollbackJournal(SQLite::Database& db) {
  if (!inWriteAheadLog(db) || sqliteFileHasMoved(db)) return;
  sqlite3_busy_handler(db.getHandle(), nullptr, nullptr);
  try {
    db.execAndGet("PRAGMA journal_mode = DELETE");
  } catch (const SQLite::Exception&) {
  }
}

// Connections SQLite refused to close because statements still live on
// them; they stay open, and reachable, until the process ends.
struct LeftOpen {
  std::mutex mutex;
  std::vector<std::pair<std::unique_ptr<SQLite::Database>, std::unique_ptr<SqliteBusyHandler>>> connections;
};
LeftOpen& leftOpen() {
  static LeftOpen* kept = new LeftOpen;
  return *kept;
}

}  // namespace

bool sqliteFileHasMoved(SQLite::Database& db) {
  int moved = 0;
  if (sqlite3_file_control(db.getHandle(), "main", SQLITE_FCNTL_HAS_MOVED, &moved) != SQLITE_OK) return false;
  return moved != 0;
}

void refuseWritesToAMovedFile(SQLite::Database& db, int64_t changesBefore) {
  if (sqlite3_total_changes64(db.getHandle()) == changesBefore || !sqliteFileHasMoved(db)) return;
  throw SQLite::Exception(
      "attempt to write a readonly database: the database file was moved or deleted while open",
      SQLITE_READONLY_DBMOVED);
}

int64_t sqliteTotalChanges(SQLite::Database& db) { return sqlite3_total_changes64(db.getHandle()); }

class SqliteWorker final : public QThread {
 public:
  using Job = std::function<void(SqliteWorker&)>;
  static constexpr std::chrono::milliseconds kIdleCheckpoint{500};

  SqliteWorker(QString path, int busyTimeoutMs, std::vector<SqliteMigration> migrations,
               std::shared_ptr<SqliteWorkerLink> link)
      : _path(std::move(path)),
        _busyTimeoutMs(busyTimeoutMs),
        _migrations(std::move(migrations)),
        _link(std::move(link)) {}

  // False once the worker is closing: the job is not queued.
  bool post(Job job) {
    {
      std::lock_guard lock(_mutex);
      if (_closing) return false;
      _jobs.push_back(std::move(job));
    }
    _wake.notify_one();
    return true;
  }

  // The worker ends after the jobs queued so far.
  void requestClose() {
    {
      std::lock_guard lock(_mutex);
      _closing = true;
    }
    _wake.notify_one();
  }

  bool closing() const {
    std::lock_guard lock(_mutex);
    return _closing;
  }

  SQLite::Database& database() {
    if (!_db) open();
    return *_db;
  }

 protected:
  void run() override {
    for (;;) {
      Job job;
      bool idle = false;
      {
        std::unique_lock lock(_mutex);
        const auto ready = [this] { return _closing || !_jobs.empty(); };
        if (logPending()) {
          idle = !_wake.wait_for(lock, kIdleCheckpoint, ready);
        } else {
          _wake.wait(lock, ready);
        }
        if (!idle) {
          if (_jobs.empty()) break;
          job = std::move(_jobs.front());
          _jobs.pop_front();
        }
      }
      if (idle) {
        checkpoint();
        continue;
      }
      try {
        job(*this);
      } catch (...) {
        // Jobs catch their own errors; nothing may end the worker early.
      }
      // The job that opened the file has ended: later waits have the
      // budget each.
      if (_busy) _busy->endOpening();
    }
    QString error;
    try {
      error = closeDatabase();
    } catch (const std::exception& e) {
      error = QString::fromUtf8(e.what());
    }
    postToUiThread([link = _link, error] { link->markEnded(error); });
  }

 private:
  void open() {
    QDir().mkpath(QFileInfo(_path).absolutePath());
    auto db = std::make_unique<SQLite::Database>(_path.toStdString(),
                                                 SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    auto busy = std::make_unique<SqliteBusyHandler>(sqliteBusyHandler(_busyTimeoutMs));
    // A lock another connection holds now would otherwise cost a budget
    // for the log switch, another for the migrations and a third for the
    // job that opened the file.
    busy->beginOpening();
    installSqliteBusyHandler(db->getHandle(), busy.get());
    useWriteAheadLog(*db);
    migrate(*db, _migrations);
    _logged = inWriteAheadLog(*db);
    _changesCheckpointed = sqliteTotalChanges(*db);
    _busy = std::move(busy);
    _db = std::move(db);
  }

  // Rows changed since the last checkpoint of the log.
  bool logPending() const { return _db && _logged && sqliteTotalChanges(*_db) != _changesCheckpointed; }

  // After a pause the log is copied into the file, so a commit seldom pays
  // for that itself (SQLite otherwise does it inside the commit that fills
  // the log to 1000 pages) and the file alone holds what was stored before
  // the pause. Passive: it never waits for another connection.
  void checkpoint() {
    if (!_db) return;
    _changesCheckpointed = sqliteTotalChanges(*_db);
    sqlite3_wal_checkpoint_v2(_db->getHandle(), nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
  }

  // Empty when the file closed cleanly.
  QString closeDatabase() {
    if (!_db) return {};
    if (sqlite3_next_stmt(_db->getHandle(), nullptr) != nullptr) {
      // SQLite refuses to close a connection with live statements, and the
      // statements' owners may still finalize them: leave the connection to
      // the process's end rather than pull it from under them.
      LeftOpen& kept = leftOpen();
      const std::lock_guard lock(kept.mutex);
      kept.connections.emplace_back(std::move(_db), std::move(_busy));
      return QStringLiteral("statements were still open when it closed");
    }
    restoreRollbackJournal(*_db);
    _db.reset();
    _busy.reset();
    return {};
  }

  const QString _path;
  const int _busyTimeoutMs;
  const std::vector<SqliteMigration> _migrations;
  const std::shared_ptr<SqliteWorkerLink> _link;

  mutable std::mutex _mutex;
  std::condition_variable _wake;
  std::deque<Job> _jobs;
  bool _closing = false;

  // Worker thread only; the handler outlives the connection that uses it.
  std::unique_ptr<SqliteBusyHandler> _busy;
  std::unique_ptr<SQLite::Database> _db;
  bool _logged = false;
  int64_t _changesCheckpointed = 0;
};

SQLite::Database& workerDatabase(SqliteWorker& worker) { return worker.database(); }

}  // namespace detail

// ---- registry --------------------------------------------------------------

namespace {

struct OpenFile {
  std::shared_ptr<detail::SqliteWorkerLink> link;
  QPointer<detail::SqliteWorker> worker;
};

// In opening order; UI thread only.
std::vector<OpenFile>& openFiles() {
  static std::vector<OpenFile> files;
  return files;
}

void track(const std::shared_ptr<detail::SqliteWorkerLink>& link, detail::SqliteWorker* worker) {
  openFiles().push_back({link, worker});
  std::weak_ptr<detail::SqliteWorkerLink> weak = link;
  link->whenEnded([weak] {
    auto ended = weak.lock();
    auto& files = openFiles();
    files.erase(std::remove_if(files.begin(), files.end(),
                               [&](const OpenFile& f) { return f.link == ended; }),
                files.end());
  });
}

// Completion of all closes at quit, or of the 2 s limit, whichever is first.
struct CloseBatch {
  size_t remaining = 0;
  bool finished = false;
  bool allClosed = false;
  std::coroutine_handle<> waiter;

  void finish(bool closed) {
    if (finished) return;
    finished = true;
    allClosed = closed;
    if (waiter) std::exchange(waiter, {}).resume();
  }
  void oneClosed() {
    if (remaining > 0 && --remaining == 0) finish(true);
  }

  struct Awaiter {
    CloseBatch* batch;
    bool await_ready() const noexcept { return batch->finished; }
    void await_suspend(std::coroutine_handle<> h) noexcept { batch->waiter = h; }
    bool await_resume() const noexcept { return batch->allClosed; }
  };
  Awaiter wait() { return Awaiter{this}; }
};

// Closes one file and waits for its worker to end.
void closeOne(const OpenFile& file, const std::shared_ptr<CloseBatch>& batch) {
  if (file.worker) file.worker->requestClose();
  file.link->whenEnded([link = file.link, batch] {
    if (!link->closeError.isEmpty()) {
      logLine(QStringLiteral("quit: WARNING: a database file did not close cleanly (") +
              link->closeError + QStringLiteral("); going on."));
    }
    batch->oneClosed();
  });
}

}  // namespace

QCoro::Task<void> closeOpenSqliteFiles(Clock& clock) {
  try {
    const std::vector<OpenFile> files = std::exchange(openFiles(), {});
    if (files.empty()) co_return;
    const int64_t startUs = clock.monotonicUs();
    auto batch = std::make_shared<CloseBatch>();
    batch->remaining = files.size();
    auto limit = clock.createTimer();
    QObject::connect(limit.get(), &Timer::timeout, [batch] { batch->finish(false); });
    limit->start(std::chrono::milliseconds(2000));
    for (const OpenFile& f : files) closeOne(f, batch);
    const bool allClosed = co_await batch->wait();
    // The limit may be the sender that resumed us: let it go later.
    limit->stop();
    limit.release()->deleteLater();
    if (allClosed) {
      const int64_t elapsedMs = (clock.monotonicUs() - startUs) / 1000;
      logLine(QStringLiteral("quit: %1 database file(s) closed in %2 ms.")
                  .arg(files.size())
                  .arg(elapsedMs));
    } else {
      logLine(QStringLiteral(
          "quit: WARNING: the databases did not all close within 2000 ms; quitting anyway."));
    }
  } catch (const std::exception& e) {
    logLine(QStringLiteral("quit: WARNING: closing the databases failed (") +
            QString::fromUtf8(e.what()) + QStringLiteral("); quitting anyway."));
  } catch (...) {
    logLine(QStringLiteral("quit: WARNING: closing the databases failed (unknown error); quitting anyway."));
  }
}

int openSqliteFileCount() { return int(openFiles().size()); }

// ---- SqliteFile ------------------------------------------------------------

SqliteFile::SqliteFile(QString path, int busyTimeoutMs, detail::SqliteWorker* worker,
                       std::shared_ptr<detail::SqliteWorkerLink> link)
    : _path(std::move(path)), _busyTimeoutMs(busyTimeoutMs), _worker(worker), _link(std::move(link)) {}

SqliteFile::~SqliteFile() {
  if (_worker) _worker->requestClose();
}

bool SqliteFile::isOpen() const { return _worker && !_link->ended && !_worker->closing(); }

bool SqliteFile::post(std::function<void(detail::SqliteWorker&)> job) {
  if (!_worker || _link->ended) return false;
  return _worker->post(std::move(job));
}

QCoro::Task<void> SqliteFile::close() {
  if (_worker) _worker->requestClose();
  struct Awaiter {
    std::shared_ptr<detail::SqliteWorkerLink> link;
    bool await_ready() const noexcept { return link->ended; }
    void await_suspend(std::coroutine_handle<> h) {
      link->whenEnded([h] { h.resume(); });
    }
    void await_resume() const noexcept {}
  };
  Awaiter ended{_link};  // named: see SqliteFile::run
  co_await ended;
}

std::shared_ptr<SqliteFile> openSqliteFile(const QString& file, int busyTimeoutMs,
                                           std::vector<SqliteMigration> migrations) {
  const QString path =
      QDir::isAbsolutePath(file) ? file : QDir(appSupportDirectory()).filePath(file);
  auto link = std::make_shared<detail::SqliteWorkerLink>();
  auto* worker = new detail::SqliteWorker(path, busyTimeoutMs, std::move(migrations), link);
  QObject::connect(worker, &QThread::finished, worker, &QObject::deleteLater);
  worker->start();
  track(link, worker);
  return std::shared_ptr<SqliteFile>(new SqliteFile(path, busyTimeoutMs, worker, link));
}

}  // namespace qk
