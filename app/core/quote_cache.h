#pragma once

#include "core/clock.h"
#include "core/quote_cache_db.h"
#include "qk_ui/components/qk_lifetime.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <chrono>
#include <coroutine>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>
#include <qcoro/qcorotask.h>

namespace qk {

class AppLifecycle;

// What the market watch shows right now: its account and its rows.
struct QuoteSnapshot {
  int64_t accountId = 0;
  std::vector<CachedRow> rows;
};

// Gives the current snapshot, or nothing while the market watch shows no
// live list.
using QuoteSnapshotSource = std::function<std::optional<QuoteSnapshot>()>;

namespace detail {

// One step of the cache's write chain; done once the step has ended.
struct QuoteCacheLink {
  bool done = false;
  std::vector<std::coroutine_handle<>> waiters;
  void complete();
};

}  // namespace detail

// Keeps the last shown quote list of each gateway so that the next start
// shows prices at once. A change is saved 5 s after the first change of a
// burst (later changes do not move the save), and at once by flush (the
// program leaving the foreground). Never stops a flow: every database error
// becomes one log line.
class QuoteCache : public QObject {
  Q_OBJECT
 public:
  using Opener = std::function<QCoro::Task<std::shared_ptr<QuoteCacheDb>>()>;

  static constexpr std::chrono::milliseconds kWriteDelay{5000};
  static constexpr std::chrono::milliseconds kLoadLimit{5000};
  static constexpr int64_t kMaxAgeUs = 604'800'000'000;  // 7 days

  // `server` gives the gateway URL the lists are kept under.
  explicit QuoteCache(std::function<QString()> server, Clock& clock = Clock::system(),
                      Opener opener = &QuoteCacheDb::openDefault, QObject* parent = nullptr);
  ~QuoteCache() override;

  // The list loaded at start-up, or nothing.
  const std::optional<CachedList>& last() const { return _last; }

  // Reads the server's last list within 5 s; one older than 7 days is
  // ignored. Never fails.
  QCoro::Task<void> load();
  // Drops the loaded list unless it belongs to `accountId`.
  void keepOnlyFor(std::optional<int64_t> accountId);
  // The shown list changed; `source` gives it when the save comes.
  void changed(QuoteSnapshotSource source);
  // Writes the current snapshot now when something changed; completes once
  // every write queued so far has ended. Never fails.
  QCoro::Task<void> flush();
  // Forgets the list in memory and deletes the server's stored list after
  // the earlier writes; true when it was deleted.
  QCoro::Task<bool> clear();
  // Stops the timer, waits for the queued writes and closes the database.
  // Unsaved changes are not written.
  QCoro::Task<void> dispose();

  // Flushes whenever the lifecycle changes to anything but resumed.
  void flushWhenLeavingForeground(AppLifecycle& lifecycle);

  int saveCount() const { return _saves; }
  bool isDirty() const { return _dirty; }

 private:
  QCoro::Task<std::shared_ptr<QuoteCacheDb>> database();
  // Runs `step` after every step queued before it.
  std::shared_ptr<detail::QuoteCacheLink> enqueue(std::function<QCoro::Task<void>()> step);
  void queueSave(QuoteSnapshot snapshot, int64_t savedUs, QString server);
  std::shared_ptr<detail::QuoteCacheLink> queueClear(QString server, std::shared_ptr<bool> cleared);
  static QCoro::Task<std::optional<CachedList>> readLast(QuoteCache* cache, QkLifeToken life, QString server);
  QCoro::Task<void> saveStep(QuoteSnapshot snapshot, int64_t savedUs, QString server);
  QCoro::Task<void> clearStep(QString server, std::shared_ptr<bool> cleared);

  std::function<QString()> _server;
  Clock& _clock;
  Opener _opener;
  std::unique_ptr<Timer> _timer;
  std::optional<CachedList> _last;
  std::shared_ptr<QuoteCacheDb> _db;
  std::shared_ptr<detail::QuoteCacheLink> _opening;
  std::shared_ptr<detail::QuoteCacheLink> _chain;
  QuoteSnapshotSource _source;
  bool _dirty = false;
  bool _disposed = false;
  bool _closed = false;
  int _saves = 0;
  QMetaObject::Connection _lifecycle;
  // Last: ends before the other members go.
  QkLifetime _life;
};

}  // namespace qk
