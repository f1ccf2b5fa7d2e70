/*
 * Runs the outbox's database writes as a chain of single steps on the event loop. _running marks a
 * step as posted or in progress; _runNext takes one insert, one change or one batch, then starts
 * or posts the next step. A failed store arms a retry timer, whose key later moves to _due and is
 * stored with the others there. _generations numbers the changes of a key, so that a failure of an
 * older store does not schedule a retry over a newer one.
 */
#include "trade/outbox_writer.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QRegularExpression>
#include <SQLiteCpp/Exception.h>
#include <sqlite3.h>
#include <algorithm>

#include "core/clock.h"
#include "core/log.h"
#include "trade/outbox_db.h"

namespace qk {

namespace {

void removeFrom(std::vector<QString>& keys, const QString& key) {
  keys.erase(std::remove(keys.begin(), keys.end(), key), keys.end());
}

bool contains(const std::vector<QString>& keys, const QString& key) {
  return std::find(keys.begin(), keys.end(), key) != keys.end();
}

// The file was locked for the whole busy budget: another try now would only
// wait that budget again.
bool lockedOut(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const SQLite::Exception& e) {
    // Extended result codes keep the primary code in the low byte: SQLITE_BUSY_SNAPSHOT is 517,
    // and 517 & 0xff gives 5, SQLITE_BUSY.
    const int code = e.getErrorCode() & 0xff;
    return code == SQLITE_BUSY || code == SQLITE_LOCKED;
  } catch (...) {
    return false;
  }
}

}  // namespace

OutboxWriter::OutboxWriter(std::shared_ptr<OutboxDb> db, Lookup lookup, Clock& clock)
    : _db(std::move(db)), _lookup(std::move(lookup)), _clock(clock) {
  _batchTimer.setSingleShot(true);
  // Zero delay fires once control is back in the event loop, so retries falling due together share
  // one batch.
  _batchTimer.setInterval(0);
  QObject::connect(&_batchTimer, &QTimer::timeout, &_context, [this] {
    _batchDue = true;
    _wake();
  });
}

OutboxWriter::~OutboxWriter() = default;

QString OutboxWriter::oneLine(const std::exception_ptr& error) {
  static const QRegularExpression space(QStringLiteral("\\s+"));
  QString text = describeError(error);
  text.replace(space, QStringLiteral(" "));
  text = text.trimmed();
  // The dots come on top of the limit, so the result has at most 163 characters.
  if (text.size() > kOneLineMax) text = text.left(kOneLineMax) + QStringLiteral("...");
  return text;
}

// Armed retry timers do not count as work, and after close() neither do due keys.
bool OutboxWriter::isIdle() const {
  return !_running && _inserts.empty() && _changes.empty() && (_due.empty() || _closed) && !_batchTimer.isActive();
}

QCoro::Task<void> OutboxWriter::insert(OutboxEntry entry) {
  auto done = std::make_shared<Completion>();
  std::shared_ptr<OutboxDb> db = _db;
  _inserts.push_back(Job{[db, entry = std::move(entry)]() { return db->insert(entry); }, done});
  _startInsert();
  struct Awaiter {
    std::shared_ptr<Completion> c;
    // The store may have ended, or failed, before the caller gets here; suspending then would wait
    // for a resume that has already been missed.
    bool await_ready() const noexcept { return c->done; }
    void await_suspend(std::coroutine_handle<> h) noexcept { c->waiter = h; }
    void await_resume() const {
      if (c->error) std::rethrow_exception(c->error);
    }
  };
  Awaiter stored{done};  // named: g++ 12 and aggregate temporaries in co_await
  co_await stored;
}

// A change starts the key afresh: the pending retry goes and the failure count returns to zero, so
// the new state gets the full set of tries. Two quick changes queue two jobs, and both read the
// newest entry when they run.
void OutboxWriter::changed(const QString& key) {
  if (_closed) return;
  const uint64_t generation = ++_generations[key];
  _cancelRetry(key);
  removeFrom(_due, key);
  removeFrom(_failed, key);
  _failures.erase(key);
  _changes.push_back(Job{[this, key, generation]() { return _store(key, generation); },
                         std::make_shared<Completion>()});
  _wake();
}

void OutboxWriter::sessionStarted() {
  if (_closed) return;
  // Keys stay in _failed until a store succeeds, the key changes or its entry is gone, so this
  // also revives those whose retries ran out.
  for (const QString& key : _failed) {
    _cancelRetry(key);
    _failures.erase(key);
    _addDue(key);
  }
  if (!_due.empty()) _wake();
}

void OutboxWriter::close() {
  _closed = true;
  _batchTimer.stop();
  _batchDue = false;
  // Collect the keys before clearing: these had a retry ahead of them that will now not happen,
  // and the log is the only trace of it.
  std::vector<QString> keys;
  for (const auto& [key, timer] : _retryTimers) keys.push_back(key);
  for (const QString& key : _due) {
    if (!contains(keys, key)) keys.push_back(key);
  }
  _retryTimers.clear();
  _due.clear();
  for (const QString& key : keys) {
    const std::optional<OutboxEntry> entry = _lookup(key);
    logLine(QStringLiteral("outbox: closed before ") + key + QStringLiteral(" could be stored as ") +
            (entry ? outboxStateName(entry->state) : QStringLiteral("null")) +
            QStringLiteral("; a stored `sending` is read as `unknown` at the next start"));
  }
}

// A new order's store begins now, not after the events already queued:
// nothing goes before an insert anyway, and the press waits for it.
void OutboxWriter::_startInsert() {
  // The step in progress looks at _inserts when it ends and starts the next one itself.
  if (_running) return;
  _running = true;
  std::shared_ptr<OutboxWriter> self = shared_from_this();
  self->_runNext(self);
}

void OutboxWriter::_wake() {
  if (_running) return;
  // Set when posting, not when running, so that further calls before the run add no second one.
  _running = true;
  // Keeps the writer alive until the run; the run keeps it alive to its end.
  // Posted to the application, not to a member, so that the last reference
  // never sits in an event addressed to the writer itself.
  QObject* target = QCoreApplication::instance();
  QMetaObject::invokeMethod(
      target ? target : &_context, [self = shared_from_this()] { self->_runNext(self); }, Qt::QueuedConnection);
}

bool OutboxWriter::_workLeft() const {
  if (!_inserts.empty() || !_changes.empty()) return true;
  // While the batch timer is active its timeout does the waking; counting the due keys as work
  // then would post empty steps in a loop.
  return !_due.empty() && !_closed && (_batchDue || !_batchTimer.isActive());
}

// Takes the job by value, so the entry captured in its function lives until the write ends. Errors
// go to the completion and not to the caller. finish() resumes a waiting insert right here, while
// _running is still true, so whatever that code asks of the writer is queued for the next step.
QCoro::Task<void> OutboxWriter::_runJob(Job job) {
  try {
    auto work = job.work();
    co_await std::move(work);
    job.done->finish(nullptr);
  } catch (...) {
    job.done->finish(std::current_exception());
  }
}

QCoro::Task<void> OutboxWriter::_runInserts() {
  while (!_inserts.empty()) {
    Job job = std::move(_inserts.front());
    _inserts.pop_front();
    auto run = _runJob(std::move(job));
    co_await std::move(run);
  }
}

QCoro::Task<void> OutboxWriter::_runNext(std::shared_ptr<OutboxWriter> self) {
  try {
    if (!_inserts.empty()) {
      Job job = std::move(_inserts.front());
      _inserts.pop_front();
      auto run = _runJob(std::move(job));
      co_await std::move(run);
    } else if (!_changes.empty()) {
      Job job = std::move(_changes.front());
      _changes.pop_front();
      auto run = _runJob(std::move(job));
      co_await std::move(run);
    } else if (_due.empty() || _closed) {
      _batchDue = false;
    } else if (_batchDue) {
      _batchDue = false;
      auto batch = _storeBatch();
      co_await std::move(batch);
    } else if (!_batchTimer.isActive()) {
      // A due key takes two steps: this one starts the timer, and the step after its timeout finds
      // _batchDue set and stores the batch.
      _batchTimer.start();
    }
  } catch (...) {
    logLine(QStringLiteral("outbox: a write step failed (") + oneLine(std::current_exception()) +
            QStringLiteral(")"));
  }
  // Must come before the calls below, which return at once while it is set. Inserts go on
  // directly; other work is posted, so the event loop gets a turn between writes.
  _running = false;
  if (!_inserts.empty()) {
    _startInsert();
  } else if (_workLeft()) {
    _wake();
  }
}

// Looks the entry up when the job runs, so a job that waited in the queue stores the state of now.
QCoro::Task<void> OutboxWriter::_store(QString key, uint64_t generation) {
  const std::optional<OutboxEntry> entry = _lookup(key);
  if (!entry) {
    _forget(key);
    co_return;
  }
  std::exception_ptr failure;
  try {
    auto saved = _db->save(*entry);
    co_await std::move(saved);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!failure) co_return;
  // After changes 1 and 2 of a key, a failure of job 1 finds the number at 2 and arms no retry,
  // since job 2 is still to run.
  if (_generations[key] == generation) _tryFailed(*entry, failure);
  // Ends in _runJob; nothing awaits the completion of a change.
  std::rethrow_exception(failure);
}

QCoro::Task<void> OutboxWriter::_storeBatch() {
  std::vector<QString> keys = std::move(_due);
  _due.clear();
  std::vector<OutboxEntry> batch;
  // Runs parallel to `batch`: noted[i] is the number batch[i] had when read, to tell after an
  // await whether the key changed meanwhile.
  std::vector<uint64_t> noted;
  for (const QString& key : keys) {
    std::optional<OutboxEntry> entry = _lookup(key);
    if (!entry) {
      _forget(key);
      continue;
    }
    batch.push_back(std::move(*entry));
    noted.push_back(_generations[key]);
  }
  if (batch.empty()) co_return;
  std::exception_ptr batchFailure;
  try {
    auto all = _db->saveAll(batch);
    co_await std::move(all);
  } catch (...) {
    batchFailure = std::current_exception();
  }
  if (!batchFailure) {
    for (const OutboxEntry& e : batch) {
      removeFrom(_failed, e.key);
      _failures.erase(e.key);
    }
    co_return;
  }
  // A batch of one has had its try, and a locked file fails every row alike.
  if (batch.size() == 1 || lockedOut(batchFailure)) {
    for (size_t i = 0; i < batch.size(); ++i) {
      if (_generations[batch[i].key] == noted[i]) _tryFailed(batch[i], batchFailure);
    }
    co_return;
  }
  // One bad row (a lost key, say) must not keep the others off disk: store
  // the batch's entries one by one. A new order waits for one row at most.
  for (size_t i = 0; i < batch.size(); ++i) {
    auto inserts = _runInserts();
    co_await std::move(inserts);
    const OutboxEntry& e = batch[i];
    // The key changed since the batch was read: its own queued job stores the newer state.
    if (_generations[e.key] != noted[i]) continue;
    std::exception_ptr failure;
    try {
      auto one = _db->save(e);
      co_await std::move(one);
    } catch (...) {
      failure = std::current_exception();
    }
    if (!failure) {
      removeFrom(_failed, e.key);
      _failures.erase(e.key);
    } else if (_generations[e.key] == noted[i]) {
      _tryFailed(e, failure);
    }
  }
}

void OutboxWriter::_tryFailed(const OutboxEntry& entry, const std::exception_ptr& error) {
  const QString& key = entry.key;
  if (!contains(_failed, key)) _failed.push_back(key);
  const int n = ++_failures[key];
  const QString text = oneLine(error);
  const QString head = QStringLiteral("outbox: could not store ") + key + QStringLiteral(" as ") +
                       outboxStateName(entry.state);
  if (_closed) {
    logLine(head + QStringLiteral(" (") + text + QStringLiteral("); the outbox is closed, so it is not retried"));
    return;
  }
  // Four tries in all: the failures 1, 2 and 3 wait 200, 500 and 1000 ms, the fourth gives up. The
  // limit must match the length of kRetryDelays, which n - 1 indexes below.
  if (n > 3) {
    logLine(head + QStringLiteral(" after ") + QString::number(n) + QStringLiteral(" tries (") + text +
            QStringLiteral("); it stays pending until its next change or the next session"));
    return;
  }
  _cancelRetry(key);
  std::unique_ptr<Timer> timer = _clock.createTimer(&_context);
  QObject::connect(timer.get(), &Timer::timeout, &_context, [this, key] {
    // The timer is dropped after its signal has returned.
    if (auto it = _retryTimers.find(key); it != _retryTimers.end()) it->second.release()->deleteLater();
    _retryTimers.erase(key);
    _addDue(key);
    _wake();
  });
  timer->start(kRetryDelays[n - 1]);
  _retryTimers[key] = std::move(timer);
}

// Leaves the key's generation alone: counting from 1 again could let an old job's number match a
// new change.
void OutboxWriter::_forget(const QString& key) {
  _cancelRetry(key);
  removeFrom(_due, key);
  removeFrom(_failed, key);
  _failures.erase(key);
}

void OutboxWriter::_cancelRetry(const QString& key) { _retryTimers.erase(key); }

void OutboxWriter::_addDue(const QString& key) {
  if (!contains(_due, key)) _due.push_back(key);
}

}  // namespace qk
