#pragma once

// Every write of the order outbox, one at a time: inserts first, then state
// changes, then retries of failed stores gathered into one batch. Inserts
// are awaited by the outbox; changes are stored in the background with the
// entry's newest state and retried after 200 ms, 500 ms and 1 s.

#include <QObject>
#include <QString>
#include <QTimer>
#include <chrono>
#include <coroutine>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>
#include <qcoro/qcorotask.h>

#include "trade/outbox_entry.h"

namespace qk {

class Clock;
class OutboxDb;
class Timer;

class OutboxWriter : public std::enable_shared_from_this<OutboxWriter> {
 public:
  using Lookup = std::function<std::optional<OutboxEntry>(const QString& key)>;
  static constexpr std::chrono::milliseconds kRetryDelays[3] = {std::chrono::milliseconds(200),
                                                                std::chrono::milliseconds(500),
                                                                std::chrono::milliseconds(1000)};
  static constexpr int kOneLineMax = 160;

  // A writer lives on while work it accepted is left, even after its owner
  // let it go; make it with std::make_shared.
  OutboxWriter(std::shared_ptr<OutboxDb> db, Lookup lookup, Clock& clock);
  ~OutboxWriter();

  // Completes when the row is stored; fails with the database's error.
  // Accepted also after close().
  QCoro::Task<void> insert(OutboxEntry entry);
  // Stores the key's newest entry in the background.
  void changed(const QString& key);
  // Failed keys are tried again at once.
  void sessionStarted();
  // No new changes or batches; queued jobs still run.
  void close();

  bool isClosed() const { return _closed; }
  // Nothing to do until a retry falls due.
  bool isIdle() const;
  // The keys whose last store failed (tests and diagnostics).
  std::vector<QString> failedKeys() const { return _failed; }

  // The error's text on one line, cut after 160 characters.
  static QString oneLine(const std::exception_ptr& error);

 private:
  struct Completion {
    bool done = false;
    std::exception_ptr error;
    std::coroutine_handle<> waiter;
    void finish(std::exception_ptr e) {
      done = true;
      error = std::move(e);
      if (waiter) std::exchange(waiter, {}).resume();
    }
  };
  struct Job {
    std::function<QCoro::Task<void>()> work;
    std::shared_ptr<Completion> done;
  };

  void _wake();
  void _startInsert();
  QCoro::Task<void> _runNext(std::shared_ptr<OutboxWriter> self);
  static QCoro::Task<void> _runJob(Job job);
  QCoro::Task<void> _runInserts();
  QCoro::Task<void> _store(QString key, uint64_t generation);
  QCoro::Task<void> _storeBatch();
  void _tryFailed(const OutboxEntry& entry, const std::exception_ptr& error);
  void _forget(const QString& key);
  void _cancelRetry(const QString& key);
  void _addDue(const QString& key);
  bool _workLeft() const;

  std::shared_ptr<OutboxDb> _db;
  Lookup _lookup;
  Clock& _clock;
  QObject _context;
  std::deque<Job> _inserts;
  std::deque<Job> _changes;
  std::vector<QString> _due;
  std::vector<QString> _failed;
  std::map<QString, std::unique_ptr<Timer>> _retryTimers;
  std::map<QString, int> _failures;
  std::map<QString, uint64_t> _generations;
  bool _running = false;
  QTimer _batchTimer;
  bool _batchDue = false;
  bool _closed = false;
};

}  // namespace qk
